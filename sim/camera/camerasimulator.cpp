#include "camerasimulator.h"

#include "mediasource.h"
#include "p2pdevice.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QDateTime>
#include <QFile>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

uint32_t readU32(const uint8_t* data, size_t size, size_t at)
{
    uint32_t v = 0;
    if (size >= at + 4)
        std::memcpy(&v, data + at, 4);
    return v;
}

void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    if (out.size() < at + 4)
        out.resize(at + 4, 0);
    std::memcpy(out.data() + at, &v, 4);
}

constexpr uint32_t kStart = 0x1FF;
constexpr uint32_t kAudioStart = 0x300;
constexpr uint32_t kTalkFormat = 0x32A;
constexpr uint32_t kSpeakerStart = 0x350;
constexpr uint32_t kSpeakerStop = 0x351;
constexpr uint32_t kClaritySet = 0x10320;
constexpr uint32_t kClarityGet = 0x10322;
constexpr uint32_t kPtz = 0x11001;
constexpr uint32_t kKeyFrame = 0x30000007;
constexpr uint32_t kVolumeSet = 0x30000009;
constexpr uint32_t kVolumeGet = 0x3000000B;

} // namespace

class CameraSimulator::Impl : public p2pdevice::Handler
{
public:
    struct Camera
    {
        CameraConfig cfg;
        CameraFaults faults;
        int mic = 50;
        int speaker = 50;
    };

    struct Sim
    {
        p2pdevice::SessionPtr dev;
        QString uid;
        int id = 0;
        std::map<int, uint32_t> lensStream; // channel -> stream
        bool video = false;
        bool audio = false;
        int quality[2] = {1, 1};
        bool key[2] = {false, false};
        bool restart[2] = {false, false};
        bool talkNew = false;
        uint32_t talkClientStream = 0;
        bool talkOpening = false;
        bool ended = false;
        std::atomic<bool> stop{false};
        std::thread media;
        std::thread talk;
    };

    struct Reply
    {
        uint32_t type = 0;
        std::vector<uint8_t> payload;
        int resultAt = -1;
    };

    struct Late
    {
        Clock::time_point due;
        std::weak_ptr<p2pdevice::Session> dev;
        uint32_t stream;
        uint32_t type;
        std::vector<uint8_t> payload;
    };

    using IoHandler = std::function<bool(Sim&, Camera&, const uint8_t*, size_t, Reply*)>;

    Impl();
    ~Impl() override { stop(); }

    // p2pdevice::Handler, on link threads.
    p2pdevice::HelloAnswer onHello(const std::string& uid) override;
    void onSessionOpened(const p2pdevice::SessionPtr& s) override;
    p2pdevice::StartAnswer onClientStart(const p2pdevice::SessionPtr& s, uint8_t channel,
                                         const std::string& account) override;
    void onClientStarted(const p2pdevice::SessionPtr& s, uint32_t stream, uint8_t channel,
                         const std::string& account, bool accepted) override;
    void onIoCtrl(const p2pdevice::SessionPtr& s, uint32_t stream, uint32_t type, const uint8_t* data,
                  size_t size) override;
    void onAudio(const p2pdevice::SessionPtr& s, uint32_t stream, const P2PFrameInfo& info, const uint8_t* data,
                 size_t size) override;
    void onStreamStopped(const p2pdevice::SessionPtr& s, uint32_t stream) override;
    void onChannelOff(const p2pdevice::SessionPtr& s, uint8_t channel) override;
    void onSessionClosed(const p2pdevice::SessionPtr& s, int code) override;

    bool start(const QString& directory, QString* error, int port);
    void stop();
    void recordLocked(Event e);
    void mediaLoop(std::shared_ptr<Sim> sim, CameraConfig cfg);
    void lateLoop();
    void talkOpen(std::shared_ptr<Sim> sim, int channel, std::string password);
    std::vector<std::shared_ptr<Sim>> simsOf(const QString& uid) const;

    mutable std::mutex m;
    mutable std::condition_variable cv;
    SimulatorConfig config;
    std::map<QString, Camera> cams;
    std::map<int, std::shared_ptr<Sim>> sims;
    std::vector<std::shared_ptr<Sim>> endedSims;
    std::deque<Event> events;
    std::map<uint32_t, IoHandler> handlers;
    std::unique_ptr<p2pdevice::Server> server;
    QString directory;
    int listenPort = 0;
    std::atomic<bool> stopping{false};
    std::thread lateThread;
    std::deque<Late> late;
    bool lateStop = false;
    std::vector<std::thread> finishedThreads;
};

CameraSimulator::Impl::Impl()
{
    // The encoders' statistics are not wanted on the console.
    if (av_log_get_level() > AV_LOG_ERROR)
        av_log_set_level(AV_LOG_ERROR);
    // Answers of the live commands, by type; each fills the reply and says whether there is one.
    handlers[kStart] = [](Sim& s, Camera&, const uint8_t*, size_t, Reply*) {
        s.video = true;
        return false;
    };
    handlers[kAudioStart] = [](Sim& s, Camera&, const uint8_t*, size_t, Reply*) {
        s.audio = true;
        return false;
    };
    handlers[kTalkFormat] = [](Sim&, Camera& c, const uint8_t*, size_t, Reply* r) {
        r->type = 0x32B;
        r->payload.assign(16, 0);
        putU32(r->payload, 0, 138);
        putU32(r->payload, 4, c.cfg.talkMarker);
        r->payload[11] = c.cfg.talkNewMode ? 1 : 0;
        return true;
    };
    handlers[kClaritySet] = [](Sim& s, Camera& c, const uint8_t* d, size_t n, Reply* r) {
        const uint32_t lens = readU32(d, n, 0);
        const int q = n > 4 ? d[4] : -1;
        const bool ok = lens < uint32_t(c.cfg.lenses) && c.cfg.sizes.contains(q);
        if (ok) {
            s.quality[lens] = q;
            s.key[lens] = true;
        }
        r->type = 0x10321;
        r->payload.assign(8, 0);
        putU32(r->payload, 0, ok ? 0 : 1);
        r->resultAt = 0;
        return true;
    };
    handlers[kClarityGet] = [](Sim& s, Camera&, const uint8_t*, size_t, Reply* r) {
        r->type = 0x10323;
        r->payload.assign(8, 0);
        r->payload[4] = static_cast<uint8_t>(s.quality[0]);
        return true;
    };
    handlers[kPtz] = [](Sim&, Camera&, const uint8_t*, size_t, Reply*) { return false; };
    handlers[kSpeakerStart] = [this](Sim& s, Camera& c, const uint8_t* d, size_t n, Reply*) {
        const uint32_t ch = readU32(d, n, 0);
        if (c.cfg.talkNewMode) {
            s.talkNew = true;
        } else if (ch > 31 || int(ch) < c.cfg.lenses || s.lensStream.count(int(ch))) {
            // The older camera opens its client only on a channel of its own.
            Event t;
            t.kind = Event::TalkClient;
            t.uid = s.uid;
            t.session = s.id;
            t.channel = int(ch);
            t.code = -1;
            recordLocked(t);
        } else if (!c.faults.talkClientMissing && !s.talkOpening && !stopping.load()) {
            std::string pw = c.cfg.password.toStdString();
            if (c.faults.talkWrongPassword)
                pw += "-wrong";
            s.talkOpening = true;
            if (s.talk.joinable())
                finishedThreads.push_back(std::move(s.talk)); // it has returned (talkOpening was clear)
            s.talk = std::thread(&Impl::talkOpen, this, sims[s.id], int(ch), pw);
        }
        return false;
    };
    handlers[kSpeakerStop] = [](Sim& s, Camera&, const uint8_t*, size_t, Reply*) {
        s.talkNew = false;
        if (s.talkClientStream) {
            s.dev->stopStream(s.talkClientStream);
            s.talkClientStream = 0;
        }
        return false;
    };
    handlers[kKeyFrame] = [](Sim& s, Camera& c, const uint8_t* d, size_t n, Reply* r) {
        const uint32_t lens = readU32(d, n, 0);
        if (lens < uint32_t(c.cfg.lenses))
            s.key[lens] = true;
        r->type = 0x30000008;
        r->payload.assign(8, 0);
        putU32(r->payload, 0, lens < uint32_t(c.cfg.lenses) ? 0 : 1);
        r->resultAt = 0;
        return true;
    };
    handlers[kVolumeSet] = [](Sim&, Camera& c, const uint8_t* d, size_t n, Reply* r) {
        const uint32_t mic = readU32(d, n, 0), spk = readU32(d, n, 4);
        const bool ok = n >= 8 && mic <= 100 && spk <= 100;
        if (ok) {
            c.mic = int(mic);
            c.speaker = int(spk);
        }
        r->type = 0x3000000A;
        r->payload.assign(8, 0);
        putU32(r->payload, 0, ok ? 0 : 1);
        r->resultAt = 0;
        return true;
    };
    handlers[kVolumeGet] = [](Sim&, Camera& c, const uint8_t*, size_t, Reply* r) {
        r->type = 0x3000000C;
        r->payload.assign(16, 0);
        putU32(r->payload, 0, uint32_t(c.mic));
        putU32(r->payload, 4, uint32_t(c.speaker));
        r->resultAt = 8;
        return true;
    };
}

void CameraSimulator::Impl::recordLocked(Event e)
{
    e.timeMs = QDateTime::currentMSecsSinceEpoch();
    events.push_back(std::move(e));
    while (events.size() > 20000)
        events.pop_front();
    cv.notify_all();
}

std::vector<std::shared_ptr<CameraSimulator::Impl::Sim>> CameraSimulator::Impl::simsOf(const QString& uid) const
{
    std::vector<std::shared_ptr<Sim>> out;
    for (auto& e : sims)
        if (e.second->uid == uid && !e.second->ended)
            out.push_back(e.second);
    return out;
}

p2pdevice::HelloAnswer CameraSimulator::Impl::onHello(const std::string& uidText)
{
    const QString uid = QString::fromStdString(uidText);
    p2pdevice::HelloAnswer a;
    CameraFaults f;
    {
        std::lock_guard<std::mutex> lock(m);
        auto it = cams.find(uid);
        if (it == cams.end() || stopping.load()) {
            a.action = p2pdevice::HelloAnswer::Refuse;
            return a;
        }
        f = it->second.faults;
        if (int(simsOf(uid).size()) >= it->second.cfg.maxSessions) {
            a.action = p2pdevice::HelloAnswer::Refuse;
            return a;
        }
        a.mode = static_cast<uint8_t>(it->second.cfg.mode);
        a.version = it->second.cfg.version;
        a.nat = it->second.cfg.nat;
    }
    if (f.connectHang) {
        a.action = p2pdevice::HelloAnswer::Hang;
        return a;
    }
    for (int waited = 0; waited < f.connectDelayMs && !stopping.load(); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (f.connectRefused || stopping.load()) {
        a.action = p2pdevice::HelloAnswer::Refuse;
        return a;
    }
    if (f.wrongUid)
        a.replyUid = uidText + "X";
    return a;
}

void CameraSimulator::Impl::onSessionOpened(const p2pdevice::SessionPtr& s)
{
    std::vector<std::shared_ptr<Sim>> finished;
    std::vector<std::thread> threads;
    {
        // Threads of sessions that ended before are joined here, off the lock.
        std::lock_guard<std::mutex> lock(m);
        finished.swap(endedSims);
        threads.swap(finishedThreads);
    }
    for (auto& t : threads)
        t.join();
    for (auto& f : finished) {
        if (f->media.joinable())
            f->media.join();
        if (f->talk.joinable())
            f->talk.join();
    }
    finished.clear();
    std::lock_guard<std::mutex> lock(m);
    const QString uid = QString::fromStdString(s->uid());
    auto cam = cams.find(uid);
    if (cam == cams.end() || stopping.load())
        return;
    auto sim = std::make_shared<Sim>();
    sim->dev = s;
    sim->uid = uid;
    sim->id = s->id();
    sims[sim->id] = sim;
    if (cam->second.faults.keepAliveStopped)
        s->setKeepAliveStopped(true);
    Event e;
    e.kind = Event::SessionOpened;
    e.uid = uid;
    e.session = sim->id;
    recordLocked(e);
    sim->media = std::thread(&Impl::mediaLoop, this, sim, cam->second.cfg);
}

p2pdevice::StartAnswer CameraSimulator::Impl::onClientStart(const p2pdevice::SessionPtr& s, uint8_t channel,
                                                            const std::string& account)
{
    p2pdevice::StartAnswer a;
    std::lock_guard<std::mutex> lock(m);
    auto cam = cams.find(QString::fromStdString(s->uid()));
    if (cam == cams.end()) {
        a.action = p2pdevice::StartAnswer::Refuse;
        return a;
    }
    const CameraFaults& f = cam->second.faults;
    if (f.clientStartHang) {
        a.action = p2pdevice::StartAnswer::Hang;
        return a;
    }
    bool refused = channel >= cam->second.cfg.lenses;
    for (int ch : f.refusedChannels)
        refused = refused || ch == channel;
    if (refused) {
        a.action = p2pdevice::StartAnswer::Refuse;
        return a;
    }
    a.password = cam->second.cfg.password.toStdString();
    if (f.wrongPassword || account != "admin")
        a.password += "\x01not-this-one";
    a.badProof = f.badProof;
    a.securityMode = 2;
    return a;
}

void CameraSimulator::Impl::onClientStarted(const p2pdevice::SessionPtr& s, uint32_t stream, uint8_t channel,
                                            const std::string& account, bool accepted)
{
    std::lock_guard<std::mutex> lock(m);
    auto it = sims.find(s->id());
    if (it == sims.end())
        return;
    if (accepted) {
        it->second->lensStream[channel] = stream;
        if (channel < 2)
            it->second->restart[channel] = true;
    }
    Event e;
    e.kind = Event::ClientStart;
    e.uid = it->second->uid;
    e.session = s->id();
    e.channel = channel;
    e.account = QString::fromStdString(account);
    e.accepted = accepted;
    recordLocked(e);
}

void CameraSimulator::Impl::onIoCtrl(const p2pdevice::SessionPtr& s, uint32_t stream, uint32_t type,
                                     const uint8_t* data, size_t size)
{
    std::unique_lock<std::mutex> lock(m);
    auto it = sims.find(s->id());
    if (it == sims.end())
        return;
    auto sim = it->second;
    auto cam = cams.find(sim->uid);
    if (cam == cams.end())
        return;
    int channel = -1;
    for (auto& ls : sim->lensStream)
        if (ls.second == stream)
            channel = ls.first;
    Event e;
    e.kind = Event::IoCtrl;
    e.uid = sim->uid;
    e.session = sim->id;
    e.channel = channel;
    e.type = type;
    e.payload = QByteArray(reinterpret_cast<const char*>(data), int(size));
    recordLocked(e);

    Reply reply;
    bool hasReply = false;
    auto h = handlers.find(type);
    if (h != handlers.end())
        hasReply = h->second(*sim, cam->second, data, size, &reply);
    if (!hasReply)
        return;
    auto fault = cam->second.faults.ioctrl.find(type);
    if (fault != cam->second.faults.ioctrl.end()) {
        const IoCtrlFault& f = fault->second;
        if (f.noReply)
            return;
        if (f.hasResult && reply.resultAt >= 0)
            putU32(reply.payload, size_t(reply.resultAt), uint32_t(f.result));
        if (f.cutTo >= 0 && size_t(f.cutTo) < reply.payload.size())
            reply.payload.resize(size_t(f.cutTo));
        if (f.lateMs > 0) {
            if (late.size() < 256)
                late.push_back({Clock::now() + std::chrono::milliseconds(f.lateMs), sim->dev, stream, reply.type,
                                reply.payload});
            cv.notify_all();
            return;
        }
    }
    auto dev = sim->dev;
    lock.unlock();
    dev->sendIoCtrl(stream, reply.type, reply.payload.data(), reply.payload.size());
}

void CameraSimulator::Impl::talkOpen(std::shared_ptr<Sim> sim, int channel, std::string password)
{
    uint32_t stream = 0;
    int32_t peerIndex = -1;
    const int r =
        sim->dev->openClient(static_cast<uint8_t>(channel), "admin", password, 10000, &stream, &peerIndex);
    std::fill(password.begin(), password.end(), '\0');
    std::lock_guard<std::mutex> lock(m);
    sim->talkOpening = false;
    if (r == 0)
        sim->talkClientStream = stream;
    Event e;
    e.kind = Event::TalkClient;
    e.uid = sim->uid;
    e.session = sim->id;
    e.channel = channel;
    e.accepted = r == 0;
    e.code = r;
    if (r == 0)
        e.type = uint32_t(peerIndex); // the computer's AV index for this stream
    recordLocked(e);
}

void CameraSimulator::Impl::onAudio(const p2pdevice::SessionPtr& s, uint32_t stream, const P2PFrameInfo&,
                                    const uint8_t* data, size_t size)
{
    std::lock_guard<std::mutex> lock(m);
    auto it = sims.find(s->id());
    if (it == sims.end())
        return;
    Sim& sim = *it->second;
    const bool onLens = sim.talkNew && sim.lensStream.count(0) && sim.lensStream[0] == stream;
    const bool onClient = sim.talkClientStream && sim.talkClientStream == stream;
    Event e;
    e.kind = Event::TalkPacket;
    e.uid = sim.uid;
    e.session = sim.id;
    e.accepted = onLens || onClient;
    e.code = onClient ? 1 : 0;
    e.payload = QByteArray(reinterpret_cast<const char*>(data), int(size));
    recordLocked(e);
}

void CameraSimulator::Impl::onStreamStopped(const p2pdevice::SessionPtr& s, uint32_t stream)
{
    std::lock_guard<std::mutex> lock(m);
    auto it = sims.find(s->id());
    if (it == sims.end())
        return;
    Sim& sim = *it->second;
    Event e;
    e.kind = Event::StreamStop;
    e.uid = sim.uid;
    e.session = sim.id;
    for (auto ls = sim.lensStream.begin(); ls != sim.lensStream.end();) {
        if (ls->second == stream) {
            e.channel = ls->first;
            ls = sim.lensStream.erase(ls);
        } else {
            ++ls;
        }
    }
    if (sim.talkClientStream == stream)
        sim.talkClientStream = 0;
    recordLocked(e);
}

void CameraSimulator::Impl::onChannelOff(const p2pdevice::SessionPtr& s, uint8_t channel)
{
    std::lock_guard<std::mutex> lock(m);
    auto it = sims.find(s->id());
    if (it == sims.end())
        return;
    Event e;
    e.kind = Event::ChannelOff;
    e.uid = it->second->uid;
    e.session = s->id();
    e.channel = channel;
    recordLocked(e);
}

void CameraSimulator::Impl::onSessionClosed(const p2pdevice::SessionPtr& s, int code)
{
    std::lock_guard<std::mutex> lock(m);
    auto it = sims.find(s->id());
    if (it == sims.end())
        return;
    auto sim = it->second;
    sim->ended = true;
    sim->stop.store(true);
    sims.erase(it);
    endedSims.push_back(sim);
    Event e;
    e.kind = Event::SessionClosed;
    e.uid = sim->uid;
    e.session = sim->id;
    e.code = code;
    recordLocked(e);
    cv.notify_all();
}

void CameraSimulator::Impl::mediaLoop(std::shared_ptr<Sim> sim, CameraConfig cfg)
{
    LiveMediaSource source(cfg.h265, cfg.fps, cfg.gop, cfg.aac ? AudioEncoder::Aac : AudioEncoder::Alaw, cfg.tone);
    const auto framePeriod = std::chrono::microseconds(1000000 / cfg.fps);
    const auto audioPeriod = std::chrono::microseconds(cfg.aac ? 128000 : 40000);
    auto nextVideo = Clock::now();
    auto nextAudio = Clock::now();
    uint32_t audioNumber = 0;
    while (!sim->stop.load()) {
        const auto now = Clock::now();
        if (now >= nextVideo) {
            nextVideo += framePeriod;
            if (now - nextVideo > std::chrono::milliseconds(500))
                nextVideo = now + framePeriod;
            std::map<int, uint32_t> streams;
            bool video = false, key[2] = {false, false}, restart[2] = {false, false};
            int quality[2] = {1, 1};
            CameraFaults f;
            {
                std::lock_guard<std::mutex> lock(m);
                streams = sim->lensStream;
                video = sim->video;
                for (int l = 0; l < 2; ++l) {
                    key[l] = sim->key[l];
                    sim->key[l] = false;
                    restart[l] = sim->restart[l];
                    sim->restart[l] = false;
                    quality[l] = sim->quality[l];
                }
                auto cam = cams.find(sim->uid);
                if (cam != cams.end()) {
                    f = cam->second.faults;
                    cam->second.faults.oversizeFrame = false;
                }
            }
            for (int lens = 0; video && !f.videoStalled && lens < cfg.lenses; ++lens) {
                auto st = streams.find(lens);
                if (st == streams.end())
                    continue;
                if (restart[lens])
                    source.restart(lens);
                const QSize size = cfg.sizes.value(quality[lens], QSize(640, 360));
                source.setSize(lens, size.width(), size.height());
                EncodedFrame frame;
                if (!source.videoFrame(lens, key[lens], &frame))
                    continue;
                P2PFrameInfo info{};
                info.codecId = cfg.h265 ? P2P_CODEC_H265 : P2P_CODEC_H264;
                info.flags = frame.key ? P2P_FRAME_KEY : 0;
                info.frameNumber = frame.number;
                info.timestampMs = static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch());
                if (f.oversizeFrame && lens == 0) {
                    // Filler NAL units push the frame above 256 KiB.
                    const uint8_t h264[] = {0, 0, 0, 1, 0x0C};
                    const uint8_t h265[] = {0, 0, 0, 1, 0x4C, 0x01};
                    if (cfg.h265)
                        frame.data.insert(frame.data.end(), h265, h265 + sizeof h265);
                    else
                        frame.data.insert(frame.data.end(), h264, h264 + sizeof h264);
                    frame.data.resize(300000, 0xFF);
                    frame.data.push_back(0x80);
                }
                if (f.lostEvery > 0 && frame.number % uint32_t(f.lostEvery) == 0)
                    sim->dev->sendFrame(st->second, info, nullptr, 0, 1);
                else if (f.incompleteEvery > 0 && frame.number % uint32_t(f.incompleteEvery) == 0)
                    sim->dev->sendFrame(st->second, info, frame.data.data(), frame.data.size() / 2, 2,
                                        uint32_t(frame.data.size()));
                else
                    sim->dev->sendFrame(st->second, info, frame.data.data(), frame.data.size());
            }
        }
        if (now >= nextAudio) {
            nextAudio += audioPeriod;
            if (now - nextAudio > std::chrono::milliseconds(500))
                nextAudio = now + audioPeriod;
            uint32_t stream = 0;
            bool audio = false;
            {
                std::lock_guard<std::mutex> lock(m);
                audio = sim->audio && sim->lensStream.count(0);
                if (audio)
                    stream = sim->lensStream[0];
            }
            if (audio) {
                for (auto& a : source.audioFrames()) {
                    P2PFrameInfo info{};
                    info.codecId = cfg.aac ? P2P_CODEC_AAC : P2P_CODEC_ALAW;
                    info.frameNumber = ++audioNumber;
                    info.timestampMs = static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch());
                    sim->dev->sendAudio(stream, info, a.data(), a.size());
                }
            }
        }
        const auto wake = std::min(nextVideo, nextAudio);
        const auto left = wake - Clock::now();
        if (left > std::chrono::milliseconds(0))
            std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(10)));
    }
}

void CameraSimulator::Impl::lateLoop()
{
    std::unique_lock<std::mutex> lock(m);
    while (!lateStop) {
        if (late.empty()) {
            cv.wait_for(lock, std::chrono::milliseconds(100));
            continue;
        }
        auto first = late.begin();
        for (auto it = late.begin(); it != late.end(); ++it)
            if (it->due < first->due)
                first = it;
        if (first->due > Clock::now()) {
            cv.wait_until(lock, std::min(first->due, Clock::now() + std::chrono::milliseconds(100)));
            continue;
        }
        Late l = std::move(*first);
        late.erase(first);
        lock.unlock();
        if (auto dev = l.dev.lock())
            dev->sendIoCtrl(l.stream, l.type, l.payload.data(), l.payload.size());
        lock.lock();
    }
}

bool CameraSimulator::Impl::start(const QString& dir, QString* error, int port)
{
    if (server) {
        *error = QStringLiteral("the simulator runs already");
        return false;
    }
    stopping.store(false);
    server.reset(new p2pdevice::Server(this));
    std::string err;
    if (!server->listen(config.listen.toStdString(), port, &err)) {
        *error = QString::fromStdString(err);
        server.reset();
        return false;
    }
    listenPort = server->port();
    lateStop = false;
    lateThread = std::thread(&Impl::lateLoop, this);
    directory = dir;
    if (!dir.isEmpty()) {
        std::vector<std::string> uids;
        for (auto& c : cams)
            uids.push_back(c.first.toStdString());
        if (!p2pdevice::addDirectoryEntries(dir.toStdString(), uids, config.listen.toStdString(), listenPort, &err)) {
            *error = QString::fromStdString(err);
            stop();
            return false;
        }
    }
    return true;
}

void CameraSimulator::Impl::stop()
{
    if (!server)
        return;
    stopping.store(true);
    std::vector<std::shared_ptr<Sim>> all;
    {
        std::lock_guard<std::mutex> lock(m);
        for (auto& e : sims)
            all.push_back(e.second);
        for (auto& s : endedSims)
            all.push_back(s);
        for (auto& s : all)
            s->stop.store(true);
        lateStop = true;
        cv.notify_all();
    }
    server->stop();
    for (auto& s : all) {
        if (s->media.joinable())
            s->media.join();
        if (s->talk.joinable())
            s->talk.join();
    }
    if (lateThread.joinable())
        lateThread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m);
        threads.swap(finishedThreads);
    }
    for (auto& t : threads)
        t.join();
    {
        std::lock_guard<std::mutex> lock(m);
        sims.clear();
        endedSims.clear();
        late.clear();
    }
    all.clear();
    server.reset();
    if (!directory.isEmpty()) {
        std::vector<std::string> uids;
        for (auto& c : cams)
            uids.push_back(c.first.toStdString());
        std::string err;
        p2pdevice::removeDirectoryEntries(directory.toStdString(), uids, listenPort, &err);
    }
}

CameraSimulator::CameraSimulator() : d(new Impl) {}

CameraSimulator::~CameraSimulator()
{
    d->stop();
}

bool CameraSimulator::setConfig(const SimulatorConfig& config)
{
    std::lock_guard<std::mutex> lock(d->m);
    if (d->server)
        return false;
    d->config = config;
    d->cams.clear();
    for (const auto& c : config.cameras) {
        Impl::Camera cam;
        cam.cfg = c;
        cam.faults = c.faults;
        d->cams[c.uid] = cam;
    }
    return true;
}

bool CameraSimulator::loadConfig(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    SimulatorConfig cfg;
    if (!parseSimulatorConfig(f.readAll(), &cfg, error))
        return false;
    if (!setConfig(cfg)) {
        *error = QStringLiteral("the simulator runs already");
        return false;
    }
    return true;
}

bool CameraSimulator::start(const QString& directoryFile, QString* error, int port)
{
    return d->start(directoryFile, error, port);
}

void CameraSimulator::stop()
{
    d->stop();
}

int CameraSimulator::port() const
{
    return d->listenPort;
}

QStringList CameraSimulator::uids() const
{
    std::lock_guard<std::mutex> lock(d->m);
    QStringList out;
    for (auto& c : d->cams)
        out << c.first;
    return out;
}

void CameraSimulator::setFaults(const QString& uid, const CameraFaults& faults)
{
    std::lock_guard<std::mutex> lock(d->m);
    auto it = d->cams.find(uid);
    if (it == d->cams.end())
        return;
    it->second.faults = faults;
    for (auto& s : d->simsOf(uid))
        s->dev->setKeepAliveStopped(faults.keepAliveStopped);
}

CameraFaults CameraSimulator::faults(const QString& uid) const
{
    std::lock_guard<std::mutex> lock(d->m);
    auto it = d->cams.find(uid);
    return it == d->cams.end() ? CameraFaults() : it->second.faults;
}

int CameraSimulator::openSessions(const QString& uid) const
{
    std::lock_guard<std::mutex> lock(d->m);
    return int(d->simsOf(uid).size());
}

int CameraSimulator::sendUnsolicited(const QString& uid, uint32_t type, const QByteArray& payload)
{
    std::vector<std::pair<p2pdevice::SessionPtr, uint32_t>> targets;
    {
        std::lock_guard<std::mutex> lock(d->m);
        for (auto& s : d->simsOf(uid))
            if (s->lensStream.count(0))
                targets.emplace_back(s->dev, s->lensStream[0]);
    }
    int sent = 0;
    for (auto& t : targets)
        if (t.first->sendIoCtrl(t.second, type, reinterpret_cast<const uint8_t*>(payload.constData()),
                                size_t(payload.size())) == 0)
            ++sent;
    return sent;
}

void CameraSimulator::closeSessions(const QString& uid)
{
    std::vector<p2pdevice::SessionPtr> targets;
    {
        std::lock_guard<std::mutex> lock(d->m);
        for (auto& s : d->simsOf(uid)) {
            s->stop.store(true);
            targets.push_back(s->dev);
        }
    }
    for (auto& t : targets)
        t->close();
}

void CameraSimulator::dropLinks(const QString& uid)
{
    std::vector<p2pdevice::SessionPtr> targets;
    {
        std::lock_guard<std::mutex> lock(d->m);
        for (auto& s : d->simsOf(uid)) {
            s->stop.store(true);
            targets.push_back(s->dev);
        }
    }
    for (auto& t : targets)
        t->drop();
}

void CameraSimulator::setQuality(const QString& uid, int lens, int quality)
{
    std::lock_guard<std::mutex> lock(d->m);
    if (lens < 0 || lens > 1)
        return;
    for (auto& s : d->simsOf(uid)) {
        s->quality[lens] = quality;
        s->key[lens] = true;
    }
}

int CameraSimulator::quality(const QString& uid, int lens) const
{
    std::lock_guard<std::mutex> lock(d->m);
    auto all = d->simsOf(uid);
    return all.empty() || lens < 0 || lens > 1 ? -1 : all.back()->quality[lens];
}

int CameraSimulator::microphone(const QString& uid) const
{
    std::lock_guard<std::mutex> lock(d->m);
    auto it = d->cams.find(uid);
    return it == d->cams.end() ? -1 : it->second.mic;
}

int CameraSimulator::speaker(const QString& uid) const
{
    std::lock_guard<std::mutex> lock(d->m);
    auto it = d->cams.find(uid);
    return it == d->cams.end() ? -1 : it->second.speaker;
}

QVector<CameraSimulator::Event> CameraSimulator::events() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return QVector<Event>(d->events.begin(), d->events.end());
}

void CameraSimulator::clearEvents()
{
    std::lock_guard<std::mutex> lock(d->m);
    d->events.clear();
}

bool CameraSimulator::waitForEvent(Event::Kind kind, const QString& uid, int ms, Event* out) const
{
    return waitForCommand(uid, 0xFFFFFFFFu - uint32_t(kind), ms, out);
}

bool CameraSimulator::waitForCommand(const QString& uid, uint32_t type, int ms, Event* out) const
{
    // Types near 0xFFFFFFFF stand for event kinds (waitForEvent).
    const bool byKind = type > 0xFFFFFF00u;
    const Event::Kind kind = byKind ? Event::Kind(0xFFFFFFFFu - type) : Event::IoCtrl;
    std::unique_lock<std::mutex> lock(d->m);
    const Event* found = nullptr;
    d->cv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        for (auto it = d->events.rbegin(); it != d->events.rend(); ++it)
            if (it->uid == uid && it->kind == kind && (byKind || it->type == type)) {
                found = &*it;
                return true;
            }
        return false;
    });
    if (found && out)
        *out = *found;
    return found != nullptr;
}
