// Throughput of 100 KB frames through one P2P session next to a raw loopback
// TCP pair, and frame latency at 15 fps with 3 ms polling for 1, 9 and 64
// sessions.
#include "p2papi.h"
#include "p2pdevice.h"
#include "p2ptestcontrol.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const char* kUid = "BENCHCAM0001";
const char* kPassword = "bench-pw";

// Microseconds on the steady clock. Sender and readers share one process, so a difference of two
// readings is a true delay with no clocks to match.
uint64_t nowUs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
}

// The device side of the sessions: it answers a client start with the password and keeps each
// successfully started stream. The measuring functions take the streams from started to know where
// to send; both sides hold mutex while touching it.
class Camera : public p2pdevice::Handler
{
public:
    p2pdevice::HelloAnswer onHello(const std::string&) override { return {}; }
    p2pdevice::StartAnswer onClientStart(const p2pdevice::SessionPtr&, uint8_t, const std::string&) override
    {
        p2pdevice::StartAnswer a;
        a.password = kPassword;
        return a;
    }
    void onClientStarted(const p2pdevice::SessionPtr& s, uint32_t stream, uint8_t, const std::string&,
                         bool ok) override
    {
        // A failed start leaves no entry, so started holds only streams that can be sent to.
        if (!ok)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        started.emplace_back(s, stream);
    }
    std::mutex mutex;
    std::vector<std::pair<p2pdevice::SessionPtr, uint32_t>> started;
};

// -1 in either field means that step did not succeed; close relies on it.
struct Client
{
    int sid = -1;
    int index = -1;
};

// Connects by UID, then starts the AV client. On failure the result is only partly filled, for
// example sid set and index still negative, so callers check index and can hand the result to
// close either way.
Client open()
{
    Client c;
    c.sid = IOTC_Get_SessionID();
    if (IOTC_Connect_ByUID_Parallel(kUid, c.sid) < 0)
        return c;
    AVClientStartInConfig in{};
    in.cbSize = sizeof in;
    in.iotcSessionId = c.sid;
    in.timeoutSec = 10;
    in.account = "admin";
    in.password = kPassword;
    AVClientStartOutConfig out{};
    out.cbSize = sizeof out;
    c.index = avClientStartEx(&in, &out);
    return c;
}

// Stops the AV channel before closing the session that carries it. Having this name in the
// namespace is why the socket code writes ::close.
void close(Client& c)
{
    if (c.index >= 0)
        avClientStop(c.index);
    if (c.sid >= 0)
        IOTC_Session_Close(c.sid);
}

double rawTcpMBps(size_t frames, size_t size)
{
    const int ls = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one; getsockname then reads it back for the
    // connect.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(ls, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(ls, 1);
    socklen_t len = sizeof sa;
    ::getsockname(ls, reinterpret_cast<sockaddr*>(&sa), &len);
    // The listen backlog completes the connection, so connect returns before accept is called and
    // one thread can do both.
    const int c = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    const int s = ::accept(ls, nullptr, nullptr);
    std::vector<char> buf(size, 'x');
    const auto t0 = Clock::now();
    std::thread writer([&] {
        for (size_t i = 0; i < frames; ++i) {
            size_t done = 0;
            // send may take only part of the buffer: if it accepts 65536 of 100000 bytes, the next
            // call starts there with 34464 left.
            while (done < size)
                done += size_t(std::max<ssize_t>(0, ::send(s, buf.data() + done, size - done, MSG_NOSIGNAL)));
        }
    });
    std::vector<char> in(size);
    size_t total = 0;
    // TCP keeps no frame boundaries, so the end is found by counting bytes: 3000 frames of 100000
    // are 300 MB. If the connection ends early, the rate is worked out from what arrived.
    while (total < frames * size) {
        const ssize_t n = ::recv(c, in.data(), in.size(), 0);
        if (n <= 0)
            break;
        total += size_t(n);
    }
    writer.join();
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    ::close(c);
    ::close(s);
    ::close(ls);
    // MB here is a million bytes, as in sessionMBps, so the two printed rates compare directly.
    return double(total) / secs / 1e6;
}

// Opens its own client, sends all frames from a second thread and receives them on this one.
// Returns -1 when the client could not be started.
double sessionMBps(Camera& cam, size_t frames, size_t size)
{
    Client c = open();
    if (c.index < 0)
        return -1;
    avClientSetRecvBufMaxSize(c.index, 1024 * 1024);
    p2pdevice::SessionPtr dev;
    uint32_t stream = 0;
    {
        std::lock_guard<std::mutex> lock(cam.mutex);
        // The newest entry is the client just opened. started must not be empty here, so the
        // handler has to have recorded the start by the time open returned.
        dev = cam.started.back().first;
        stream = cam.started.back().second;
    }
    std::vector<uint8_t> data(size, 0x42);
    const auto t0 = Clock::now();
    std::thread sender([&] {
        for (size_t i = 0; i < frames; ++i) {
            P2PFrameInfo info{};
            info.codecId = P2P_CODEC_H264;
            info.frameNumber = uint32_t(i + 1);
            dev->sendFrame(stream, info, data.data(), data.size());
        }
    });
    std::vector<char> buf(262144);
    size_t got = 0, bytes = 0;
    // got counts frames received and frames reported lost, so the loop ends when all are accounted
    // for; only received ones add to bytes. Any other error ends the loop early.
    while (got < frames) {
        int a = 0, e = 0, is = 0;
        unsigned n = 0;
        char info[16];
        const int r = avRecvFrameData2(c.index, buf.data(), int(buf.size()), &a, &e, info, 16, &is, &n);
        if (r > 0) {
            ++got;
            bytes += size_t(r);
        } else if (r == AV_ER_DATA_NOREADY) {
            std::this_thread::yield();
        } else if (r != AV_ER_LOSED_THIS_FRAME) {
            break;
        } else {
            ++got;
        }
    }
    sender.join();
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    close(c);
    {
        // Emptied so that latency, which takes every entry, does not send to this closed session.
        std::lock_guard<std::mutex> lock(cam.mutex);
        cam.started.clear();
    }
    return double(bytes) / secs / 1e6;
}

// Sends one 20000-byte frame per tick to every session, with one polling reader thread per
// session, and prints percentiles of the time from send to receive.
void latency(Camera& cam, int sessions, int seconds)
{
    std::vector<Client> clients;
    for (int i = 0; i < sessions; ++i)
        clients.push_back(open());
    std::vector<std::pair<p2pdevice::SessionPtr, uint32_t>> streams;
    {
        std::lock_guard<std::mutex> lock(cam.mutex);
        // Takes the whole list and empties it, so the next call finds only its own streams.
        streams = cam.started;
        cam.started.clear();
    }
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        std::vector<uint8_t> data(20000, 0x42);
        uint32_t number = 0;
        auto next = Clock::now();
        while (!stop) {
            ++number;
            // The sessions are served one after another, but each frame is stamped just before its
            // own send, so waiting for earlier sessions is not counted.
            for (auto& s : streams) {
                P2PFrameInfo info{};
                info.codecId = P2P_CODEC_H264;
                info.frameNumber = number;
                info.timestampMs = nowUs(); // microseconds here, for the measurement
                s.first->sendFrame(s.second, info, data.data(), data.size());
            }
            // The deadline moves on from the last deadline, not from the present time, so the time
            // spent sending does not lower the rate. 66667 us is 1/15 s; 3 s give about 45 frames
            // per session.
            next += std::chrono::microseconds(66667);
            std::this_thread::sleep_until(next);
        }
    });
    std::mutex m;
    std::vector<double> samples;
    std::vector<std::thread> readers;
    for (auto& c : clients)
        readers.emplace_back([&, idx = c.index] {
            std::vector<char> buf(262144);
            // Each reader collects its samples privately and merges them under the lock once at
            // the end, so readers do not wait for each other while measuring.
            std::vector<double> mine;
            while (!stop) {
                int a = 0, e = 0, is = 0;
                unsigned n = 0;
                P2PFrameInfo info{};
                // The frame info comes back in info, with the sender's microsecond time in
                // timestampMs.
                const int r = avRecvFrameData2(idx, buf.data(), int(buf.size()), &a, &e,
                                               reinterpret_cast<char*>(&info), 16, &is, &n);
                // After a frame the next poll follows at once; otherwise the reader sleeps 3 ms,
                // and that polling delay is part of the measured latency.
                if (r > 0)
                    mine.push_back(double(nowUs() - info.timestampMs) / 1000.0);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
            std::lock_guard<std::mutex> lock(m);
            samples.insert(samples.end(), mine.begin(), mine.end());
        });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    // The sender is joined before the clients are closed, so no frame is sent into a session being
    // torn down.
    sender.join();
    for (auto& t : readers)
        t.join();
    for (auto& c : clients)
        close(c);
    std::sort(samples.begin(), samples.end());
    // Takes the element at the rounded-down position: for 2880 samples p99 is element 2850. With
    // no samples it gives 0.
    auto pct = [&](double p) { return samples.empty() ? 0.0 : samples[size_t(p * double(samples.size() - 1))]; };
    std::printf("latency %2d sessions, 15 fps, 3 ms polling: p50 %.2f ms, p99 %.2f ms (%zu frames)\n", sessions,
                pct(0.5), pct(0.99), samples.size());
}

} // namespace

int main()
{
    Camera cam;
    p2pdevice::Server server(&cam);
    std::string error;
    // Port 0 lets the server choose one; server.port() supplies it for the directory line below.
    if (!server.listen("127.0.0.1", 0, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // mkstemp replaces the X characters in place, so this has to be a writable array.
    char path[] = "/tmp/bench_p2ptransport_XXXXXX";
    const int fd = ::mkstemp(path);
    const std::string line = std::string(kUid) + " 127.0.0.1 " + std::to_string(server.port()) + "\n";
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
    // The file ties the UID to the server's address and port. It is written and closed before the
    // client library is pointed at it.
    p2ptest_set_directory_file(path);
    avInitialize(200);
    IOTC_Initialize2(0);

    const size_t frames = 3000, size = 100 * 1000;
    std::printf("100 KB frames, %zu of them:\n", frames);
    std::printf("  P2P session:      %8.1f MB/s\n", sessionMBps(cam, frames, size));
    std::printf("  raw loopback TCP: %8.1f MB/s\n", rawTcpMBps(frames, size));
    for (int n : {1, 9, 64})
        latency(cam, n, 3);

    avDeInitialize();
    IOTC_DeInitialize();
    server.stop();
    ::unlink(path);
    return 0;
}
