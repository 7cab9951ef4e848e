// The memory card of the simulated cameras: day lists and alarm markers on
// the link threads, playback control and the recorded streams on each
// session's card thread.
#include <QDateTime>

#include <algorithm>

#include "camerasimulatorimpl.h"
#include "cardmediasource.h"

using namespace camerasim;

namespace {

constexpr size_t kMaxRecordings = 63;   // 16 + 63 * 16 = 1024 bytes
constexpr size_t kMaxMarkers = 251;     // 20 + 251 * 4 = 1024 bytes
constexpr size_t kMaxSignMarkers = 253; // 12 + 253 * 4 = 1024 bytes
constexpr size_t kMaxCommands = 64;

// A request too short for the field reads as 0 instead of running past its end. memcpy is used
// because the field need not be aligned in the buffer.
int64_t readI64(const uint8_t* data, size_t size, size_t at)
{
    int64_t v = 0;
    if (size >= at + 8)
        std::memcpy(&v, data + at, 8);
    return v;
}

// Grows the buffer with zero bytes when the field would not fit.
void putI64(std::vector<uint8_t>& out, size_t at, int64_t v)
{
    if (out.size() < at + 8)
        out.resize(at + 8, 0);
    std::memcpy(out.data() + at, &v, 8);
}

// The time goes through local date and clock time instead of being added to midnight. On a day
// when the clocks change, 36000 still means 10:00 on the clock, though it is not 36000 seconds
// after midnight.
int64_t localSecs(const QDate& date, int secsOfDay)
{
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(secsOfDay * 1000)).toSecsSinceEpoch();
}

int64_t midnight(const QDate& date)
{
    return QDateTime(date, QTime(0, 0)).toSecsSinceEpoch();
}

// The configured day whose local midnight the request names, or null.
const CardDay* dayAt(const CardConfig& card, int64_t dayStart)
{
    // The match is exact to the second: a request naming 00:00:01 finds no day.
    for (const CardDay& d : card.days)
        if (midnight(d.date()) == dayStart)
            return &d;
    return nullptr;
}

// The end is exclusive: playFrom() treats a position equal to the end as already past this
// recording.
struct Span
{
    int64_t start = 0;
    int64_t end = 0;
};

// Every recording of the card in time order, in seconds since the epoch.
std::vector<Span> timeline(const CardConfig& card)
{
    std::vector<Span> out;
    for (const CardDay& d : card.days) {
        const QDate date = d.date();
        for (const CardRecording& r : d.recordings) {
            // dayOffset lets a recording listed under one day begin on another date, so the real
            // start is worked out from the shifted date.
            const int64_t start = localSecs(date.addDays(r.dayOffset), r.startSecs);
            out.push_back({start, start + r.seconds});
        }
    }
    // playFrom() returns the first span that ends after the position, which is the right one only
    // if the spans are in order of time. Recordings that overlap are not merged.
    std::sort(out.begin(), out.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    return out;
}

// Where playback from `ms` goes on: inside a recording, else at the start of
// the next one; false when none follows.
bool playFrom(const std::vector<Span>& spans, int64_t ms, int64_t* at)
{
    // With recordings at 10 to 20 s and 30 to 40 s, position 5000 gives 10000, 15000 stays as it
    // is, 20000 jumps to 30000, and 40000 gives false.
    for (const Span& s : spans) {
        if (ms < s.end * 1000) {
            *at = std::max(ms, s.start * 1000);
            return true;
        }
    }
    return false;
}

// Builds a 16-byte head and one 16-byte entry for each recording. The head has the card's state at
// byte 4 and the count at byte 10; an entry has its start at byte 0 and its length at bytes 10 and
// 11. Bytes without a meaning are filled with 0xEE, so they do not read as zeros. A missing card
// or an unknown day gives a head with no entries.
std::vector<uint8_t> dayReply(const CardConfig& card, const CardFaults& f, int64_t dayStart)
{
    std::vector<uint8_t> out(16, 0);
    std::fill(out.begin() + 11, out.end(), 0xEE);
    std::vector<CardRecording> recs;
    if (card.present)
        if (const CardDay* d = dayAt(card, dayStart))
            recs.assign(d->recordings.begin(), d->recordings.end());
    if (recs.size() > kMaxRecordings)
        recs.resize(kMaxRecordings);
    putU32(out, 4, card.present ? 0u : 0xFFFFFFFFu);
    // overClaim changes the count but not the entries. With two recordings and an overClaim of 5
    // the head says 5, while 32 bytes follow it.
    out[10] = uint8_t(f.overClaim >= 0 ? f.overClaim : int(recs.size()));
    const QDate date = QDateTime::fromSecsSinceEpoch(dayStart).date();
    for (const CardRecording& r : recs) {
        std::vector<uint8_t> e(16, 0);
        putI64(e, 0, localSecs(date.addDays(r.dayOffset), r.startSecs));
        // The length goes out low byte first: 300 seconds is 0x012C, sent as 0x2C and then 0x01.
        e[10] = uint8_t(r.seconds & 0xFF);
        e[11] = uint8_t(r.seconds >> 8);
        std::fill(e.begin() + 12, e.end(), 0xEE);
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

} // namespace

// The three list commands are answered inside their handlers. kCardControl only queues its
// request, because starting and stopping playback opens and closes streams, which the card thread
// does.
void CameraSimulator::Impl::addCardHandlers()
{
    handlers[kCardDay] = [](Sim&, Camera& c, const uint8_t* d, size_t n, Reply* r) {
        r->type = kCardDayReply;
        r->payload = dayReply(c.cfg.card, c.faults.card, readI64(d, n, 8));
        return true;
    };
    handlers[kCardMarkers] = [](Sim&, Camera& c, const uint8_t* d, size_t n, Reply* r) {
        const int64_t dayStart = readI64(d, n, 8);
        const CardDay* day = c.cfg.card.present ? dayAt(c.cfg.card, dayStart) : nullptr;
        r->type = kCardMarkersReply;
        r->payload.assign(20, 0);
        std::vector<int> times;
        if (day)
            times.assign(day->markers.times.begin(), day->markers.times.end());
        if (times.size() > kMaxMarkers)
            times.resize(kMaxMarkers);
        // The times follow the 20-byte head. Without a card or a matching day the reply still goes
        // out, with type 6 and no times.
        putU32(r->payload, 16, day ? day->markers.type : 6u);
        const QDate date = QDateTime::fromSecsSinceEpoch(dayStart).date();
        for (size_t i = 0; i < times.size(); ++i)
            putU32(r->payload, 20 + 4 * i, uint32_t(localSecs(date, times[i])));
        r->payload[10] = uint8_t(c.faults.card.overClaim >= 0 ? c.faults.card.overClaim : int(times.size()));
        return true;
    };
    // Works like kCardMarkers with a smaller head: the type is a single byte at 11, 1 when there
    // is no such day, and the times begin at byte 12.
    handlers[kCardSignMarkers] = [](Sim&, Camera& c, const uint8_t* d, size_t n, Reply* r) {
        const int64_t dayStart = readI64(d, n, 8);
        const CardDay* day = c.cfg.card.present ? dayAt(c.cfg.card, dayStart) : nullptr;
        r->type = kCardSignMarkersReply;
        r->payload.assign(12, 0);
        std::vector<int> times;
        if (day)
            times.assign(day->signMarkers.times.begin(), day->signMarkers.times.end());
        if (times.size() > kMaxSignMarkers)
            times.resize(kMaxSignMarkers);
        r->payload[11] = uint8_t(day ? day->signMarkers.type : 1u);
        const QDate date = QDateTime::fromSecsSinceEpoch(dayStart).date();
        for (size_t i = 0; i < times.size(); ++i)
            putU32(r->payload, 12 + 4 * i, uint32_t(localSecs(date, times[i])));
        r->payload[10] = uint8_t(c.faults.card.overClaim >= 0 ? c.faults.card.overClaim : int(times.size()));
        return true;
    };
    handlers[kCardControl] = [this](Sim& s, Camera& c, const uint8_t* d, size_t n, Reply*) {
        // The card thread answers, in the order of the requests.
        CardPlay& p = s.cardPlay;
        // The stream the request came on is stored with it, so the answer can go back the same way
        // even if another request arrives in between. Once 64 requests are waiting, further ones
        // are dropped and get no answer.
        if (p.commands.size() < kMaxCommands)
            p.commands.push_back({readU32(d, n, 0), readI64(d, n, 8), p.lastRequestStream});
        cv.notify_all();
        // The thread starts with the first request and serves the session until it ends. The
        // running flag stops later requests from assigning to s.card again, which would end the
        // program while that thread is joinable. The thread gets its own reference to the session
        // and its own copy of the configuration.
        if (!p.running && !stopping.load() && !s.stop.load()) {
            p.running = true;
            s.card = std::thread(&Impl::cardLoop, this, sims[s.id], c.cfg);
        }
        return false;
    };
}

namespace {

// An answer waiting for its time; answers leave in the order they were made.
struct Outgoing
{
    Clock::time_point due;
    // With stream 0 the answer is recorded but not sent.
    uint32_t stream = 0;
    std::vector<uint8_t> payload;
    // What cardAnswers() will show; its time is filled in when the answer leaves the queue.
    CameraSimulator::CardAnswer record;
    uint32_t closeAfter[2] = {0, 0}; // streams the camera closes once this is out
};

} // namespace

// Runs one session's playback until the session or the simulator stops. Each pass takes over the
// waiting commands and the faults, acts on the commands, sends the answers that are due, handles
// closing, sends video and sound, and then sleeps briefly. The playback state and the records are
// shared and touched under m. Calls on sim->dev are made without it, which is why the helpers
// below hand back stream ids to stop instead of stopping them; keep it so when adding steps.
void CameraSimulator::Impl::cardLoop(std::shared_ptr<Sim> sim, CameraConfig cfg)
{
    const CardConfig& card = cfg.card;
    CardMediaSource::Settings settings;
    // A negative codec follows the live stream; otherwise 1 means H.265 and other values H.264. A
    // frame rate or key frame distance of 0 or less falls back to the live setting in the same
    // way.
    settings.h265 = card.codec < 0 ? cfg.h265 : card.codec == 1;
    settings.width = card.size.width();
    settings.height = card.size.height();
    settings.fps = card.fps > 0 ? card.fps : cfg.fps;
    settings.gop = card.gop > 0 ? card.gop : cfg.gop;
    settings.canned = card.canned;
    settings.picture = cfg.detailedPicture ? Picture::Detailed : Picture::Flat;
    settings.bitrateKbps = cfg.bitrateKbps;
    settings.audio = cfg.aac ? AudioEncoder::Aac : AudioEncoder::Alaw;
    settings.toneHz = cfg.tone;
    CardMediaSource source(settings);
    const int fps = settings.fps;
    const auto audioPeriod = std::chrono::microseconds(cfg.aac ? 128000 : 40000);
    std::deque<Outgoing> outgoing;
    Clock::time_point lastDue = Clock::now();
    auto nextVideo = Clock::now();
    auto nextAudio = Clock::now();
    auto startedAt = Clock::now();
    uint32_t audioNumber = 0;
    std::vector<Span> spans;
    // Due at once, so the first pass builds the timeline before it looks at any command.
    auto spansAt = Clock::now();
    const auto nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };

    // Queues an answer. Lock held.
    auto answerLocked = [&](const CameraFaults& f, uint32_t command, int32_t first, int32_t second, bool asked,
                            uint32_t stream) -> Outgoing* {
        // Returns null when a fault swallows the answer, so callers must test the result. The
        // faults listed by command number apply to requested answers only; those set for
        // kCardControl as a whole also reach the end notice.
        int delay = 0;
        if (asked) {
            if (std::find(f.card.noAnswer.begin(), f.card.noAnswer.end(), int(command)) != f.card.noAnswer.end())
                return nullptr;
            auto late = f.card.lateMs.find(int(command));
            if (late != f.card.lateMs.end())
                delay = late->second;
        }
        Outgoing o;
        // A replaced command number goes into the payload and the record alike, while the look-ups
        // above use the number that was really asked.
        const auto as = f.card.answerAs.find(int(command));
        o.record.command = asked && as != f.card.answerAs.end() ? uint32_t(as->second) : command;
        o.record.first = first;
        o.record.second = second;
        o.record.asked = asked;
        o.payload.assign(16, 0);
        putU32(o.payload, 0, o.record.command);
        putU32(o.payload, 4, uint32_t(first));
        putU32(o.payload, 8, uint32_t(second));
        auto generic = f.ioctrl.find(kCardControl);
        if (generic != f.ioctrl.end()) {
            if (generic->second.noReply)
                return nullptr;
            // The two delays add up: 200 ms for the command and 300 ms for the whole type make
            // 500. A cut shortens the payload but leaves the record complete.
            delay += generic->second.lateMs;
            if (generic->second.cutTo >= 0 && size_t(generic->second.cutTo) < o.payload.size())
                o.payload.resize(size_t(generic->second.cutTo));
        }
        // Without a request stream the answer goes by the live stream of lens 0, or nowhere if
        // that is closed.
        o.stream = stream ? stream : (sim->lensStream.count(0) ? sim->lensStream[0] : 0);
        // An answer is not due before the one queued ahead of it. If one made at 0 ms is delayed
        // to 500, another made at 100 ms without a delay also waits until 500. The queue therefore
        // stays sorted, and looking at its front is enough.
        o.due = std::max(Clock::now() + std::chrono::milliseconds(delay), lastDue);
        lastDue = o.due;
        outgoing.push_back(std::move(o));
        return &outgoing.back();
    };
    // Closes the open card streams. Lock held; the stops are sent by the caller.
    auto closeLocked = [&](std::vector<uint32_t>* stops) {
        // Each id is handed to the caller and cleared at once, so a second call finds nothing to
        // stop. The open record of each stream gets its closing time here.
        CardPlay& p = sim->cardPlay;
        for (int lens = 0; lens < 2; ++lens) {
            if (!p.stream[lens])
                continue;
            stops->push_back(p.stream[lens]);
            for (auto& rec : cardRecords[sim->uid].streams)
                if (rec.session == sim->id && rec.lens == lens && rec.closedMs == 0) {
                    rec.closedMs = nowMs();
                    rec.closedByCamera = true;
                }
            p.stream[lens] = 0;
            p.index[lens] = -1;
        }
        p.streaming = false;
    };
    // The playback has run out: the end notice, then the streams close.
    auto endLocked = [&](const CameraFaults& f) {
        // streaming goes false at once, so no more frames are sent and the end is not announced
        // twice. The stream ids stay in place until the notice has gone out, then the sending loop
        // closes them. If a fault swallows the notice, this leaves the streams open.
        CardPlay& p = sim->cardPlay;
        Outgoing* o = answerLocked(f, 1, 0, 0, false, p.lastRequestStream);
        if (o) {
            o->closeAfter[0] = p.stream[0];
            o->closeAfter[1] = p.stream[1];
        }
        p.streaming = false;
    };

    while (!sim->stop.load() && !stopping.load()) {
        std::vector<CardPlay::Command> commands;
        CameraFaults faults;
        {
            std::lock_guard<std::mutex> lock(m);
            // The commands are taken over in one go and the faults copied, so the pass works
            // without the lock and sees one unchanging set of faults.
            commands.assign(sim->cardPlay.commands.begin(), sim->cardPlay.commands.end());
            sim->cardPlay.commands.clear();
            auto cam = cams.find(sim->uid);
            if (cam != cams.end())
                faults = cam->second.faults;
        }
        if (Clock::now() >= spansAt) {
            // "today" moves at midnight.
            spans = timeline(card);
            spansAt = Clock::now() + std::chrono::seconds(30);
        }
        std::vector<uint32_t> stops;
        for (const auto& c : commands) {
            // Command 16 starts playback. Streams left from an earlier start are closed first, so
            // a start that finds nothing to play still ends the old playback; it is answered with
            // -1 and -1.
            if (c.command == 16) {
                {
                    std::lock_guard<std::mutex> lock(m);
                    closeLocked(&stops);
                }
                for (uint32_t s : stops)
                    sim->dev->stopStream(s);
                stops.clear();
                int64_t at = 0;
                if (!playFrom(spans, c.secs * 1000, &at)) {
                    std::lock_guard<std::mutex> lock(m);
                    answerLocked(faults, 16, -1, -1, true, c.stream);
                    continue;
                }
                // These arrays and those of the playback state hold two lenses, so cfg.lenses must
                // not be above 2. A lens whose stream does not open keeps 0 and -1, and the other
                // one can still play.
                uint32_t stream[2] = {0, 0};
                int32_t index[2] = {-1, -1};
                for (int lens = 0; lens < cfg.lenses; ++lens)
                    if (sim->dev->openStream(uint8_t(lens), 1000, &stream[lens], &index[lens]) != 0)
                        stream[lens] = 0, index[lens] = -1;
                // Taken only after the streams are open, so other threads are not held up while
                // openStream() runs.
                std::lock_guard<std::mutex> lock(m);
                CardPlay& p = sim->cardPlay;
                for (int lens = 0; lens < 2; ++lens) {
                    p.stream[lens] = stream[lens];
                    p.index[lens] = index[lens];
                    // Playback must begin with a key frame, as a decoder has nothing earlier to
                    // build on.
                    p.key[lens] = true;
                    if (!stream[lens])
                        continue;
                    source.restart(lens);
                    CardStream rec;
                    rec.session = sim->id;
                    rec.lens = lens;
                    rec.index = index[lens];
                    rec.openedMs = nowMs();
                    auto& list = cardRecords[sim->uid].streams;
                    list.push_back(rec);
                    while (list.size() > 64)
                        list.pop_front();
                }
                // One open stream is enough to play. Pause, sound and speed go back to their
                // defaults at each start, whatever was set before.
                p.streaming = stream[0] || stream[1];
                p.paused = false;
                p.audio = false;
                p.speed = 1;
                p.posMs = at;
                ++p.epoch;
                ++p.starts;
                startedAt = Clock::now();
                nextVideo = nextAudio = Clock::now();
                // The answer normally carries the index of each lens, with -1 in second place for
                // a camera with one lens.
                int32_t values[2] = {index[0], cfg.lenses > 1 ? index[1] : -1};
                // A fault can put other values in the answer, fixed ones or references resolved
                // now that the indexes are known. With indexes 3 and 4, the references Lens1 and
                // Lens0 give the answer 4 and 3.
                if (faults.card.hasStartValues) {
                    for (int i = 0; i < 2; ++i) {
                        const CardStartValue& v = faults.card.startValues[i];
                        switch (v.ref) {
                        case CardStartValue::Literal:
                            values[i] = v.value;
                            break;
                        case CardStartValue::Lens0:
                            values[i] = index[0];
                            break;
                        case CardStartValue::Lens1:
                            values[i] = index[1];
                            break;
                        case CardStartValue::Client0:
                            values[i] = p.clientIndex[0];
                            break;
                        case CardStartValue::Client1:
                            values[i] = p.clientIndex[1];
                            break;
                        }
                    }
                }
                answerLocked(faults, 16, values[0], values[1], true, c.stream);
                continue;
            }
            std::lock_guard<std::mutex> lock(m);
            CardPlay& p = sim->cardPlay;
            // 0 pauses and 20 resumes; 5, 22 and 23 set the speed to 1, 4 and 16; 17 and 18 switch
            // the sound on and off; 1 stops. Seeking, 6, is handled after the switch because it
            // has its own answer.
            switch (c.command) {
            case 0:
                p.paused = true;
                break;
            case 20:
                p.paused = false;
                nextVideo = nextAudio = Clock::now();
                break;
            case 5:
            case 22:
            case 23:
                p.speed = c.command == 5 ? 1 : c.command == 22 ? 4 : 16;
                // The speed is stored even when nothing plays, but the epoch moves and key frames
                // are asked for only during playback.
                if (p.streaming) {
                    ++p.epoch;
                    p.key[0] = p.key[1] = true;
                }
                break;
            case 17:
                p.audio = true;
                break;
            case 18:
                p.audio = false;
                break;
            case 1:
                // The ids are gathered for the stop calls after this loop, when m is free again.
                // Those calls come before any queued answer is sent.
                closeLocked(&stops);
                break;
            default:
                break;
            }
            if (c.command == 6 && p.streaming) {
                int64_t at = 0;
                // The seek is answered before its outcome is known, so when the target lies after
                // the last recording the end notice follows the answer. The continue keeps the
                // general answer below from being added. A seek while nothing plays falls through
                // to that general answer and moves nothing.
                answerLocked(faults, 6, 0, 0, true, c.stream);
                if (playFrom(spans, c.secs * 1000, &at)) {
                    p.posMs = at;
                    ++p.epoch;
                    p.key[0] = p.key[1] = true;
                } else {
                    endLocked(faults);
                }
                continue;
            }
            // Unknown commands are answered with 0 and 0 too.
            answerLocked(faults, c.command, 0, 0, true, c.stream);
        }
        for (uint32_t s : stops)
            sim->dev->stopStream(s);
        stops.clear();

        // Answers whose time has come, in order.
        for (;;) {
            Outgoing o;
            {
                std::lock_guard<std::mutex> lock(m);
                if (outgoing.empty() || outgoing.front().due > Clock::now())
                    break;
                o = std::move(outgoing.front());
                outgoing.pop_front();
                // Recorded before it is sent, and also when there is no stream to send it on.
                o.record.timeMs = nowMs();
                auto& list = cardRecords[sim->uid].answers;
                list.push_back(o.record);
                while (list.size() > 256)
                    list.pop_front();
            }
            if (o.stream)
                sim->dev->sendIoCtrl(o.stream, kCardControlReply, o.payload.data(), o.payload.size());
            if (o.closeAfter[0] || o.closeAfter[1]) {
                std::lock_guard<std::mutex> lock(m);
                CardPlay& p = sim->cardPlay;
                // Closes only streams that are still the ones the end notice was made for. If a
                // new start was handled while the notice waited, the ids differ and the new
                // playback goes on.
                for (int lens = 0; lens < 2; ++lens)
                    if (o.closeAfter[lens] && p.stream[lens] == o.closeAfter[lens]) {
                        stops.push_back(p.stream[lens]);
                        for (auto& rec : cardRecords[sim->uid].streams)
                            if (rec.session == sim->id && rec.lens == lens && rec.closedMs == 0) {
                                rec.closedMs = nowMs();
                                rec.closedByCamera = true;
                            }
                        p.stream[lens] = 0;
                        p.index[lens] = -1;
                    }
            }
        }

        // A close asked for at run time, and the end after a set time.
        {
            std::lock_guard<std::mutex> lock(m);
            CardPlay& p = sim->cardPlay;
            // Set by closeCardStreams(). The streams close without an end notice.
            if (p.closeRequested) {
                p.closeRequested = false;
                closeLocked(&stops);
            }
            // The time runs from the start by the clock, so pauses and seeks count towards it.
            // endLocked() clears streaming, so this happens once for each start.
            if (p.streaming && faults.card.endAfterSec > 0
                && Clock::now() - startedAt >= std::chrono::seconds(faults.card.endAfterSec))
                endLocked(faults);
        }
        for (uint32_t s : stops)
            sim->dev->stopStream(s);
        stops.clear();

        // Frames and sound of the recordings.
        bool streaming = false, paused = false, audio = false;
        int speed = 1;
        uint32_t stream[2] = {0, 0};
        bool key[2] = {false, false};
        int64_t posMs = 0;
        uint32_t epoch = 0;
        {
            // A copy of the playback state, so that encoding and sending run without the lock.
            std::lock_guard<std::mutex> lock(m);
            CardPlay& p = sim->cardPlay;
            streaming = p.streaming;
            paused = p.paused;
            audio = p.audio;
            speed = p.speed;
            posMs = p.posMs;
            epoch = p.epoch;
            for (int lens = 0; lens < 2; ++lens) {
                stream[lens] = p.stream[lens];
                key[lens] = p.key[lens];
            }
        }
        const auto now = Clock::now();
        const bool keysOnly = card.keysAtSpeed && speed > 1;
        const int step = keysOnly ? settings.gop : 1; // recorded frames each sent frame stands for
        if (!streaming || paused || faults.card.stall) {
            // While nothing is to be sent the due times move along with the clock, so no backlog
            // of frames bursts out when playback goes on.
            nextVideo = nextAudio = now;
        } else if (now >= nextVideo) {
            // At 20 frames a second and speed 4 this is 1000000 / 80 = 12500 microseconds for each
            // frame. With key frames only and 40 frames between them it is 500000, and the
            // position moves on by 40 * 1000 / 20 = 2000 ms: 2 s of recording in half a second,
            // again four times as fast.
            nextVideo += std::chrono::microseconds(int64_t(1000000) * step / (int64_t(fps) * speed));
            // Short delays are caught up by sending faster; a lag of more than half a second is
            // written off.
            if (now - nextVideo > std::chrono::milliseconds(500))
                nextVideo = now;
            // Past the end of a recording playback jumps to the next one.
            int64_t at = 0;
            if (!playFrom(spans, posMs, &at)) {
                std::lock_guard<std::mutex> lock(m);
                endLocked(faults);
                continue;
            }
            if (at != posMs) {
                posMs = at;
                // The picture after a jump does not follow from the one before, so both lenses
                // begin again with a key frame.
                key[0] = key[1] = true;
            }
            source.setStamp(uint32_t(posMs / 1000), epoch);
            for (int lens = 0; lens < 2; ++lens) {
                if (!stream[lens])
                    continue;
                if (faults.card.size.isValid())
                    source.setSize(lens, faults.card.size.width(), faults.card.size.height());
                EncodedFrame frame;
                // When no frame comes out, the key frame request stays set and is tried again with
                // the next frame.
                if (!source.videoFrame(lens, key[lens] || keysOnly, &frame))
                    continue;
                P2PFrameInfo info{};
                info.codecId = settings.h265 ? P2P_CODEC_H265 : P2P_CODEC_H264;
                info.flags = frame.key ? P2P_FRAME_KEY : 0;
                info.frameNumber = frame.number;
                info.timestampMs = uint64_t(posMs);
                const auto& cf = faults.card;
                // A lost frame goes out without data, an incomplete one with its first half and
                // the full size stated. Loss is tested first: with every 5th lost and every 10th
                // incomplete, frame 10 is lost.
                if (cf.lostEvery > 0 && frame.number % uint32_t(cf.lostEvery) == 0)
                    sim->dev->sendFrame(stream[lens], info, nullptr, 0, 1);
                else if (cf.incompleteEvery > 0 && frame.number % uint32_t(cf.incompleteEvery) == 0)
                    sim->dev->sendFrame(stream[lens], info, frame.data.data(), frame.data.size() / 2, 2,
                                        uint32_t(frame.data.size()));
                else
                    sim->dev->sendFrame(stream[lens], info, frame.data.data(), frame.data.size());
                std::lock_guard<std::mutex> lock(m);
                CardPlay& p = sim->cardPlay;
                // Lost and incomplete frames are counted and recorded as well, with the size they
                // had when encoded.
                ++p.frames[lens];
                if (frame.key)
                    ++p.keyFrames[lens];
                p.key[lens] = false;
                CardFrame rec;
                rec.number = frame.number;
                rec.second = posMs / 1000;
                rec.epoch = epoch;
                rec.key = frame.key;
                rec.size = int(frame.data.size());
                rec.width = frame.width;
                rec.height = frame.height;
                rec.speed = speed;
                rec.sentMs = nowMs();
                auto& list = cardRecords[sim->uid].frames[lens];
                list.push_back(rec);
                while (list.size() > 2000)
                    list.pop_front();
            }
            std::lock_guard<std::mutex> lock(m);
            // A seek or start meanwhile has moved the position: keep its.
            if (sim->cardPlay.epoch == epoch)
                sim->cardPlay.posMs = posMs + int64_t(step) * 1000 / fps;
        }
        // Sound is sent at normal speed only, and on the stream of lens 0, so it stops if that
        // stream could not be opened.
        if (streaming && !paused && !faults.card.stall && audio && speed == 1 && stream[0] && now >= nextAudio) {
            nextAudio += audioPeriod;
            if (now - nextAudio > std::chrono::milliseconds(500))
                nextAudio = now + audioPeriod;
            for (auto& a : source.audioFrames()) {
                P2PFrameInfo info{};
                info.codecId = cfg.aac ? P2P_CODEC_AAC : P2P_CODEC_ALAW;
                // The count runs on over new starts and begins with 1.
                info.frameNumber = ++audioNumber;
                info.timestampMs = uint64_t(posMs);
                sim->dev->sendAudio(stream[0], info, a.data(), a.size());
            }
        }
        std::unique_lock<std::mutex> lock(m);
        // The sleep is at most 10 ms, because some changes come without a notification: the stop
        // flag set by closeSessions(), new faults, and the next check of the timeline. A frame or
        // answer due sooner shortens it.
        auto wake = Clock::now() + std::chrono::milliseconds(10);
        if (streaming && !paused)
            wake = std::min(wake, std::min(nextVideo, nextAudio));
        if (!outgoing.empty())
            wake = std::min(wake, outgoing.front().due);
        cv.wait_until(lock, wake, [&] {
            return !sim->cardPlay.commands.empty() || sim->cardPlay.closeRequested || sim->stop.load()
                   || stopping.load();
        });
    }
}

CameraSimulator::CardState CameraSimulator::cardState(const QString& uid) const
{
    std::lock_guard<std::mutex> lock(d->m);
    CardState s;
    auto all = d->simsOf(uid);
    // Without an open session the defaults are returned: not streaming, speed 1 and indexes of -1.
    if (all.empty())
        return s;
    const Impl::CardPlay& p = all.back()->cardPlay;
    s.streaming = p.streaming;
    s.paused = p.paused;
    s.speed = p.speed;
    s.audio = p.audio;
    s.second = p.posMs / 1000;
    s.epoch = p.epoch;
    s.starts = p.starts;
    for (int lens = 0; lens < 2; ++lens) {
        s.index[lens] = p.index[lens];
        s.frames[lens] = p.frames[lens];
        s.keyFrames[lens] = p.keyFrames[lens];
    }
    return s;
}

QVector<CameraSimulator::CardStream> CameraSimulator::cardStreams(const QString& uid) const
{
    // The records are kept by camera and not by session, so they can still be read after the
    // session, or the whole simulator, has stopped.
    std::lock_guard<std::mutex> lock(d->m);
    auto it = d->cardRecords.find(uid);
    if (it == d->cardRecords.end())
        return {};
    return QVector<CardStream>(it->second.streams.begin(), it->second.streams.end());
}

QVector<CameraSimulator::CardFrame> CameraSimulator::cardFrames(const QString& uid, int lens) const
{
    std::lock_guard<std::mutex> lock(d->m);
    auto it = d->cardRecords.find(uid);
    if (it == d->cardRecords.end() || lens < 0 || lens > 1)
        return {};
    const auto& list = it->second.frames[lens];
    return QVector<CardFrame>(list.begin(), list.end());
}

QVector<CameraSimulator::CardAnswer> CameraSimulator::cardAnswers(const QString& uid) const
{
    std::lock_guard<std::mutex> lock(d->m);
    auto it = d->cardRecords.find(uid);
    if (it == d->cardRecords.end())
        return {};
    return QVector<CardAnswer>(it->second.answers.begin(), it->second.answers.end());
}

void CameraSimulator::clearCardRecords(const QString& uid)
{
    std::lock_guard<std::mutex> lock(d->m);
    // The card thread creates the entry again when it next records something. A stream open at
    // this moment loses its record, so its closing will not show up later.
    d->cardRecords.erase(uid);
}

void CameraSimulator::closeCardStreams(const QString& uid)
{
    std::lock_guard<std::mutex> lock(d->m);
    for (auto& s : d->simsOf(uid))
        s->cardPlay.closeRequested = true;
    d->cv.notify_all();
}
