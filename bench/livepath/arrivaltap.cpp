/*
 * Passes each video receive call on to the P2P library and keeps a record of what came back. The
 * wrapper at the end makes the real call, then gives the result to note, and a whole frame also to
 * write. Both look up the AV index in a map of their own and do nothing when it has no entry, so
 * watching and recording are independent. The functions in arrivaltap add and remove those entries
 * from other threads, and one mutex guards both maps.
 */
#include "arrivaltap.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include "p2papi.h"

namespace livepath {
namespace {

struct Watched
{
    std::function<int()> inFlight;
    std::vector<Arrival> arrivals;
};

// Owns the open file, which is closed when the index is recorded anew or its recording ends.
struct Recording
{
    FILE* file = nullptr;
    bool started = false; // a key frame was written
    arrivaltap::Recorded written;
};

// A bound far above a row's frames (30 fps for a few minutes).
constexpr size_t kMaxArrivals = 200000;

std::mutex g_mutex;
std::map<int, Watched> g_watched;
std::map<int, Recording> g_recordings;

void note(int avIndex, Arrival::Kind kind, uint32_t number, const char* info, int infoSize)
{
    // Read before the lock, so that waiting for another thread does not make the frame look late.
    const double now = nowMs();
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_watched.find(avIndex);
    // Once the bound is reached, later arrivals are dropped and the earliest ones kept.
    if (it == g_watched.end() || it->second.arrivals.size() >= kMaxArrivals)
        return;
    Arrival a;
    a.kind = kind;
    a.number = number;
    a.arriveMs = now;
    if (kind != Arrival::Lost && info && infoSize >= int(sizeof(P2PFrameInfo))) {
        P2PFrameInfo frame;
        // Copied out because a char buffer need not be aligned for the struct. If the info is too
        // short, sendMs stays 0.
        std::memcpy(&frame, info, sizeof frame);
        a.sendMs = double(frame.timestampMs);
    }
    // Called with the mutex held, so the callback must not call back into watch, take, record or
    // endRecording: that would deadlock.
    a.inFlight = it->second.inFlight ? it->second.inFlight() : 0;
    it->second.arrivals.push_back(a);
}

void write(int avIndex, const char* data, int size, const char* info, int infoSize)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_recordings.find(avIndex);
    if (it == g_recordings.end() || !it->second.file || size <= 0)
        return;
    Recording& r = it->second;
    P2PFrameInfo frame{};
    if (!info || infoSize < int(sizeof frame))
        return;
    std::memcpy(&frame, info, sizeof frame);
    const bool key = frame.flags & P2P_FRAME_KEY;
    // Frames before the first key frame depend on pictures the file would not hold, so they are
    // skipped.
    if (!r.started && !key)
        return;
    r.started = true;
    // A frame that is not written in full is left out of the counts.
    if (std::fwrite(data, 1, size_t(size), r.file) != size_t(size))
        return;
    ++r.written.frames;
    if (key) {
        ++r.written.keyFrames;
        r.written.keyBytes += size;
    } else {
        r.written.otherBytes += size;
    }
}

} // namespace

// Uses the real-time clock, not a monotonic one, so that the result can be set against the send
// time in the frame info. 5 s and 250000000 ns give 5250.0.
double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

namespace arrivaltap {

// Watching an index again replaces its callback and discards what was noted so far.
void watch(int avIndex, std::function<int()> inFlight)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Watched& w = g_watched[avIndex];
    w.inFlight = std::move(inFlight);
    w.arrivals.clear();
}

// The callback runs only under the mutex, so once this returns it is not called again and what it
// refers to may go. An unwatched index gives an empty list.
std::vector<Arrival> take(int avIndex)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_watched.find(avIndex);
    if (it == g_watched.end())
        return {};
    std::vector<Arrival> out = std::move(it->second.arrivals);
    g_watched.erase(it);
    return out;
}

bool record(int avIndex, const std::string& path)
{
    // Opened before the map is touched, so a failure leaves a running recording of the index as it
    // was.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    Recording& r = g_recordings[avIndex];
    if (r.file)
        std::fclose(r.file);
    // Clears the counts and the started flag too, so the new file again waits for a key frame.
    r = Recording();
    r.file = file;
    return true;
}

Recorded endRecording(int avIndex)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_recordings.find(avIndex);
    if (it == g_recordings.end())
        return {};
    // Copied before the erase, which destroys the entry.
    const Recorded written = it->second.written;
    if (it->second.file)
        std::fclose(it->second.file);
    g_recordings.erase(it);
    return written;
}

} // namespace arrivaltap
} // namespace livepath

extern "C" {
int __real_avRecvFrameData2(int avIndex, char* buffer, int bufferSize, int* actualSize, int* expectedSize,
                            char* frameInfo, int frameInfoSize, int* frameInfoActualSize, unsigned int* frameNumber);

// Called from the sessions' video receive jobs.
int __wrap_avRecvFrameData2(int avIndex, char* buffer, int bufferSize, int* actualSize, int* expectedSize,
                            char* frameInfo, int frameInfoSize, int* frameInfoActualSize, unsigned int* frameNumber)
{
    const int r = __real_avRecvFrameData2(avIndex, buffer, bufferSize, actualSize, expectedSize, frameInfo,
                                          frameInfoSize, frameInfoActualSize, frameNumber);
    using livepath::Arrival;
    if (r > 0) {
        // Noted before the write, so the time spent on the disk is not part of the arrival time.
        livepath::note(avIndex, Arrival::Frame, *frameNumber, frameInfo, *frameInfoActualSize);
        livepath::write(avIndex, buffer, r, frameInfo, *frameInfoActualSize);
    }
    else if (r == AV_ER_LOSED_THIS_FRAME)
        livepath::note(avIndex, Arrival::Lost, *frameNumber, nullptr, 0);
    else if (r == AV_ER_INCOMPLETE_FRAME)
        livepath::note(avIndex, Arrival::Incomplete, *frameNumber, frameInfo, *frameInfoActualSize);
    return r;
}
}
