// The media thread of each session and the late IOCtrl replies.
#include "camerasimulatorimpl.h"

#include <QDateTime>

using namespace camerasim;

// Runs one session until its stop flag is set, pacing video and audio by separate deadlines in one
// loop. The configuration is a private copy and needs no lock, while switches and faults are
// copied under m on each tick. The lock is never held during encoding or sending, so a slow link
// doesn't block the other users of m.
void CameraSimulator::Impl::mediaLoop(std::shared_ptr<Sim> sim, CameraConfig cfg)
{
    LiveMediaSource source(cfg.h265, cfg.fps, cfg.gop, cfg.aac ? AudioEncoder::Aac : AudioEncoder::Alaw, cfg.tone,
                           cfg.detailedPicture ? Picture::Detailed : Picture::Flat, cfg.bitrateKbps);
    // Needs a frame rate of at least 1, as zero would divide by zero. At 25 frames per second the
    // period is 40000 microseconds.
    const auto framePeriod = std::chrono::microseconds(1000000 / cfg.fps);
    const auto audioPeriod = std::chrono::microseconds(cfg.aac ? 128000 : 40000);
    auto nextVideo = Clock::now();
    auto nextAudio = Clock::now();
    uint32_t audioNumber = 0;
    while (!sim->stop.load()) {
        const auto now = Clock::now();
        if (now >= nextVideo) {
            // Stepping from the old deadline instead of from now keeps small delays from adding
            // up. A thread that is still over 500 ms behind after the step drops the backlog
            // instead of sending a burst: after a 1 s stall at 25 fps it is 960 ms late, so the
            // next frame is set 40 ms from now.
            nextVideo += framePeriod;
            if (now - nextVideo > std::chrono::milliseconds(500))
                nextVideo = now + framePeriod;
            std::map<int, uint32_t> streams;
            bool video = false, key[2] = {false, false}, restart[2] = {false, false};
            int quality[2] = {1, 1};
            CameraFaults f;
            bool keep = false;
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
                // The mere presence of an entry for this camera turns keeping on.
                keep = sentVideo.count(sim->uid) > 0;
                auto cam = cams.find(sim->uid);
                if (cam != cams.end()) {
                    f = cam->second.faults;
                    // The copy in f still holds the flag for this tick, so just one oversized
                    // frame results.
                    cam->second.faults.oversizeFrame = false;
                }
            }
            // The per-lens arrays have two entries, so cfg.lenses must not exceed 2.
            for (int lens = 0; video && !f.videoStalled && lens < cfg.lenses; ++lens) {
                auto st = streams.find(lens);
                if (st == streams.end())
                    continue;
                if (restart[lens])
                    source.restart(lens);
                // Looked up for every frame, so a quality change takes effect with the next one.
                const QSize size = cfg.sizes.value(quality[lens], QSize(640, 360));
                source.setSize(lens, size.width(), size.height());
                EncodedFrame frame;
                if (!source.videoFrame(lens, key[lens], &frame))
                    continue;
                P2PFrameInfo info{};
                info.codecId = cfg.h265 ? P2P_CODEC_H265 : P2P_CODEC_H264;
                info.flags = frame.key ? P2P_FRAME_KEY : 0;
                info.frameNumber = frame.number;
                // Wall-clock time goes to the receiver, while pacing uses the steady clock and
                // isn't disturbed when the system time is changed.
                info.timestampMs = static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch());
                if (f.oversizeFrame && lens == 0) {
                    // Filler NAL units push the frame above 256 KiB.
                    const uint8_t h264[] = {0, 0, 0, 1, 0x0C};
                    const uint8_t h265[] = {0, 0, 0, 1, 0x4C, 0x01};
                    if (cfg.h265)
                        frame.data.insert(frame.data.end(), h265, h265 + sizeof h265);
                    else
                        frame.data.insert(frame.data.end(), h264, h264 + sizeof h264);
                    // Pads with 0xFF up to 300000 bytes, and the 0x80 then closes the filler with
                    // its stop bit. A normal frame thus ends at 300001 bytes, above the 262144 of
                    // 256 KiB.
                    frame.data.resize(300000, 0xFF);
                    frame.data.push_back(0x80);
                }
                // The first matching fault wins, and an interval of 0 disables a fault and avoids
                // a modulo by zero. With lostEvery 10 and emptyVideoEvery 5, frames 10 and 20 are
                // lost while 5 and 15 go out empty. An incomplete frame of 8000 bytes sends 4000
                // of them but passes 8000 as its full size.
                if (f.lostEvery > 0 && frame.number % uint32_t(f.lostEvery) == 0)
                    sim->dev->sendFrame(st->second, info, nullptr, 0, 1);
                else if (f.emptyVideoEvery > 0 && frame.number % uint32_t(f.emptyVideoEvery) == 0)
                    sim->dev->sendFrame(st->second, info, frame.data.data(), 0);
                else if (f.incompleteEvery > 0 && frame.number % uint32_t(f.incompleteEvery) == 0)
                    sim->dev->sendFrame(st->second, info, frame.data.data(), frame.data.size() / 2, 2,
                                        uint32_t(frame.data.size()));
                else
                    sim->dev->sendFrame(st->second, info, frame.data.data(), frame.data.size());
                // Stores the whole encoded frame even where a fault sent none or half of it. The
                // limit of 600 per lens bounds memory; at 25 fps it covers 24 seconds.
                if (keep) {
                    std::lock_guard<std::mutex> lock(m);
                    auto& kept = sentVideo[sim->uid][size_t(lens)];
                    kept.push_back(frame.data);
                    while (kept.size() > 600)
                        kept.pop_front();
                }
            }
        }
        if (now >= nextAudio) {
            nextAudio += audioPeriod;
            if (now - nextAudio > std::chrono::milliseconds(500))
                nextAudio = now + audioPeriod;
            uint32_t stream = 0;
            bool audio = false;
            int emptyEvery = 0;
            {
                std::lock_guard<std::mutex> lock(m);
                // Checking the count first keeps the lookup below from inserting an entry for
                // channel 0.
                audio = sim->audio && sim->lensStream.count(0);
                if (audio)
                    stream = sim->lensStream[0];
                auto cam = cams.find(sim->uid);
                if (cam != cams.end())
                    emptyEvery = cam->second.faults.emptyAudioEvery;
            }
            if (audio) {
                for (auto& a : source.audioFrames()) {
                    P2PFrameInfo info{};
                    info.codecId = cfg.aac ? P2P_CODEC_AAC : P2P_CODEC_ALAW;
                    // Numbering starts at 1 and goes on across audio pauses, since the counter
                    // lives as long as the thread.
                    info.frameNumber = ++audioNumber;
                    info.timestampMs = static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch());
                    // An emptied frame keeps its number and timestamp and loses just its data;
                    // with an interval of 5 these are frames 5, 10, 15.
                    const bool empty = emptyEvery > 0 && info.frameNumber % uint32_t(emptyEvery) == 0;
                    sim->dev->sendAudio(stream, info, a.data(), empty ? 0 : a.size());
                }
            }
        }
        const auto wake = std::min(nextVideo, nextAudio);
        const auto left = wake - Clock::now();
        // Sleeps at most 10 ms at a time so that a stop request is noticed quickly. If a deadline
        // has already passed, the loop goes round at once to catch up.
        if (left > std::chrono::milliseconds(0))
            std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(10)));
    }
}

// Holds m except while sending. Answers still queued when lateStop is set are not sent.
void CameraSimulator::Impl::lateLoop()
{
    std::unique_lock<std::mutex> lock(m);
    while (!lateStop) {
        if (late.empty()) {
            // The 100 ms limit lets the loop see lateStop or a new entry even without a
            // notification.
            cv.wait_for(lock, std::chrono::milliseconds(100));
            continue;
        }
        // A linear search for the earliest due time; the strict comparison lets the one queued
        // first win a tie.
        auto first = late.begin();
        for (auto it = late.begin(); it != late.end(); ++it)
            if (it->due < first->due)
                first = it;
        if (first->due > Clock::now()) {
            // After the wait the search starts over, because an earlier answer may have been
            // queued or the stop flag set meanwhile.
            cv.wait_until(lock, std::min(first->due, Clock::now() + std::chrono::milliseconds(100)));
            continue;
        }
        // The entry must leave the queue before the unlock, since other threads may then change
        // the deque and invalidate the iterator.
        Late l = std::move(*first);
        late.erase(first);
        lock.unlock();
        if (auto dev = l.dev.lock())
            dev->sendIoCtrl(l.stream, l.type, l.payload.data(), l.payload.size());
        lock.lock();
    }
}
