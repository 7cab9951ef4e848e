/*
 * Binds a peer-to-peer device server to the state of simulated cameras and their sessions. Impl
 * takes the server's callbacks on link threads, while media, card, talk-back and late-reply
 * threads do the slower work. These threads meet in the Camera and Sim records: the media thread
 * copies settings and flags out under the mutex m, then encodes and sends without it. Delayed
 * answers wait as Late entries until their due time. The two small helpers read and write 32-bit
 * fields of message payloads.
 */
#pragma once
// Inner state of CameraSimulator, shared by its source files.

#include "camerasimulator.h"

#include "mediasource.h"
#include "p2pdevice.h"

#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace camerasim {

using Clock = std::chrono::steady_clock;

// Reads the field in the host's byte order through memcpy, so the offset need not be aligned. A
// buffer too short for all four bytes yields 0, which a caller can't tell from a stored zero: with
// size 6, offset 2 is read but offset 4 gives 0.
inline uint32_t readU32(const uint8_t* data, size_t size, size_t at)
{
    uint32_t v = 0;
    if (size >= at + 4)
        std::memcpy(&v, data + at, 4);
    return v;
}

// Grows the buffer with zero bytes when the field would run past its end and never shrinks it, so
// fields may be written in any order. Writing at offset 8 into an empty vector leaves 12 bytes,
// the first 8 of them zero.
inline void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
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
// In the card pairs from here on, the reply code is the request code plus one, as 0x10318 is
// answered by 0x10319.
constexpr uint32_t kCardDay = 0x10318;
constexpr uint32_t kCardDayReply = 0x10319;
constexpr uint32_t kCardControl = 0x1031C;
constexpr uint32_t kCardControlReply = 0x1031D;
constexpr uint32_t kCardMarkers = 0x30000005;
constexpr uint32_t kCardMarkersReply = 0x30000006;
constexpr uint32_t kCardSignMarkers = 0x50010;
constexpr uint32_t kCardSignMarkersReply = 0x50011;

} // namespace camerasim

class CameraSimulator::Impl : public p2pdevice::Handler
{
public:
    struct Camera
    {
        CameraConfig cfg;
        // Read afresh by the media thread for each video and audio tick, so a change acts on a
        // running session. The oversizeFrame flag works once: the tick that reads it also clears
        // it here.
        CameraFaults faults;
        int mic = 50;
        int speaker = 50;
    };

    // A session's memory-card playback, shared by the link thread (commands)
    // and the session's card thread; under m.
    struct CardPlay
    {
        struct Command
        {
            uint32_t command = 0;
            int64_t secs = 0;
            uint32_t stream = 0; // where the request came from, and its answer goes
        };
        std::deque<Command> commands;
        bool running = false; // the card thread was started
        uint32_t stream[2] = {0, 0};
        int32_t index[2] = {-1, -1};
        bool streaming = false;
        bool paused = false;
        bool audio = false;
        int speed = 1;
        int64_t posMs = 0;
        uint32_t epoch = 0;
        bool key[2] = {false, false};
        int starts = 0;
        int64_t frames[2] = {0, 0};
        int64_t keyFrames[2] = {0, 0};
        int32_t clientIndex[2] = {-1, -1}; // the computer's AV clients on channels 0 and 1
        bool closeRequested = false;
        uint32_t lastRequestStream = 0;
    };

    struct CardRecords
    {
        std::deque<CardStream> streams;
        std::deque<CardFrame> frames[2];
        std::deque<CardAnswer> answers;
    };

    // Held through shared_ptr by the session's threads as well as by the maps below, so it
    // outlives its removal from sims while a thread still runs.
    struct Sim
    {
        p2pdevice::SessionPtr dev;
        QString uid;
        int id = 0;
        // The media thread uses the lens number as the channel, and sends audio on the stream of
        // channel 0. A lens without an entry gets no video.
        std::map<int, uint32_t> lensStream; // channel -> stream
        bool video = false;
        bool audio = false;
        // Index into the camera's configured sizes, per lens. A value with no configured size
        // falls back to 640x360 in mediaLoop.
        int quality[2] = {1, 1};
        // One-shot requests per lens, like restart: set under m, then read and cleared together by
        // the next video tick, so that one request is served once.
        bool key[2] = {false, false};
        bool restart[2] = {false, false};
        bool talkNew = false;
        uint32_t talkClientStream = 0;
        bool talkOpening = false;
        bool ended = false;
        // Atomic because mediaLoop polls it without holding m.
        std::atomic<bool> stop{false};
        // These threads must be joined or detached before the Sim is destroyed, since destroying a
        // joinable std::thread terminates the process.
        std::thread media;
        std::thread talk;
        std::thread card;
        CardPlay cardPlay;
    };

    struct Reply
    {
        uint32_t type = 0;
        std::vector<uint8_t> payload;
        int resultAt = -1;
    };

    // Owns its payload, so the handler that queued it may return long before the answer is sent.
    struct Late
    {
        camerasim::Clock::time_point due;
        // Weak, so a waiting answer doesn't keep a closed session alive; lateLoop drops the answer
        // if the session is gone.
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
    // Runs on the camera's media thread.
    void mediaLoop(std::shared_ptr<Sim> sim, CameraConfig cfg);
    // Runs on the session's card thread, started by its first control command.
    void cardLoop(std::shared_ptr<Sim> sim, CameraConfig cfg);
    void addCardHandlers();
    // Runs on the simulator's late-reply thread.
    void lateLoop();
    // Runs on its own thread for one older-mode talk-back client.
    void talkOpen(std::shared_ptr<Sim> sim, int channel, std::string password, int delayMs);
    std::vector<std::shared_ptr<Sim>> simsOf(const QString& uid) const;

    // Mutable so that const methods can lock it. It guards the camera records, the sessions' flags
    // and streams, the kept video and the late queue.
    mutable std::mutex m;
    // Waited on with m held. Wakeups may concern other state than the waiter's, so each waiter
    // must check its own condition again.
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
    // Kept in no order of due time; lateLoop searches for the earliest entry.
    std::deque<Late> late;
    bool lateStop = false;
    std::vector<std::thread> finishedThreads;
    // Video frames sent per camera and lens, kept for cameras a test asked for.
    std::map<QString, std::array<std::deque<std::vector<uint8_t>>, 2>> sentVideo;
    std::map<QString, CardRecords> cardRecords;
};
