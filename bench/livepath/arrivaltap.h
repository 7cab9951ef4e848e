#pragma once
// What the P2P layer hands the sessions' video receive jobs. The bench links
// with --wrap=avRecvFrameData2; the wrapper here passes every call through
// unchanged and, for the AV indexes being watched, notes each frame's number,
// the camera's send time, the arrival time and the session's frames in flight
// at that moment, and each loss or incomplete-frame report. It can also write
// the frames of an index to a file: the stream exactly as the session got it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace livepath {

struct Arrival
{
    enum Kind { Frame, Lost, Incomplete };
    Kind kind = Frame;
    uint32_t number = 0;
    double sendMs = 0;   // the camera's send time (ms since the epoch); 0 for a loss report
    double arriveMs = 0; // when the receive call returned
    int inFlight = 0;    // the session's frames on their way to the GUI thread, at arrival
};

namespace arrivaltap {
// Starts noting the index's frames; inFlight is asked on the receive job's thread.
void watch(int avIndex, std::function<int()> inFlight);
// Stops noting the index and returns what was noted, oldest first.
std::vector<Arrival> take(int avIndex);
// From the next key frame on, appends every whole frame of the index, as it
// arrived, to `path` (an elementary stream). False when it cannot be opened.
bool record(int avIndex, const std::string& path);
struct Recorded
{
    int frames = 0;
    int keyFrames = 0;
    double keyBytes = 0;   // all key frames together
    double otherBytes = 0; // all other frames together
};
// Ends the recording of the index; what was written.
Recorded endRecording(int avIndex);
} // namespace arrivaltap

// Wall clock in ms since the epoch, with the fraction. Called from any thread.
double nowMs();

} // namespace livepath
