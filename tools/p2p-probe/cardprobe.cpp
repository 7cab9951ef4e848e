// p2p-probe --card <UID> <day>: the memory card of one camera. Prints the
// day's recordings and alarm markers, starts playback at the first recording,
// prints the stream indexes and the recorded seconds played at 1x, 4x and 16x
// against the wall clock, then stops and prints the stop answer.
#include "cardprobe.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "p2papi.h"

namespace {

using Clock = std::chrono::steady_clock;

// Local midnight of "today", "today-N" or "yyyy-MM-dd"; -1 when unreadable.
int64_t dayStart(const std::string& day)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    int back = 0;
    // rfind with position 0 is a prefix test, so only text that begins with "today-" takes this
    // branch. atoi reads the number after it, and text without a number counts as 0, which means
    // today.
    if (day.rfind("today-", 0) == 0) {
        back = std::atoi(day.c_str() + 6);
    } else if (day != "today") {
        int y = 0, m = 0, d = 0;
        if (std::sscanf(day.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31)
            return -1;
        tm = std::tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = d;
    }
    // Going below day 1 is fine because mktime normalises the date. On 2 March "today-3" gives day
    // -1, which becomes 27 February, or 28 February in a leap year.
    tm.tm_mday -= back;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    // With -1 mktime works out itself whether summer time applies on the target day. Keeping
    // today's flag could move midnight by an hour across a clock change.
    tm.tm_isdst = -1;
    return int64_t(std::mktime(&tm));
}

// The fixed "yyyy-MM-dd HH:MM:SS" layout matters to callers: substr(11) takes the time of day from
// it and substr(0, 10) the date.
std::string localTime(int64_t secs)
{
    const std::time_t t = std::time_t(secs);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Reads a value in host byte order at any offset. memcpy avoids unaligned access, and a value that
// does not fit whole comes back as 0: in a 12-byte reply an int32_t at offset 8 is read, at offset
// 9 it yields 0. A caller that must tell a real 0 from a missing field has to check the size
// first.
template <typename T>
T at(const std::vector<uint8_t>& b, size_t offset)
{
    T v{};
    if (b.size() >= offset + sizeof v)
        std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

// Bytes 0-3 hold first, bytes 8-15 hold secs, and the rest stays zero. size must be at least 16,
// or the second copy runs past the end.
std::vector<uint8_t> request(uint32_t first, int64_t secs, size_t size)
{
    std::vector<uint8_t> p(size, 0);
    std::memcpy(p.data(), &first, 4);
    std::memcpy(p.data() + 8, &secs, 8);
    return p;
}

// Sends and waits up to 3 s for the reply of the type; other IOCtrls are skipped.
bool ask(int index, unsigned type, const std::vector<uint8_t>& payload, unsigned replyType, std::vector<uint8_t>* out)
{
    if (avSendIOCtrl(index, type, reinterpret_cast<const char*>(payload.data()), int(payload.size())) < 0)
        return false;
    const auto until = Clock::now() + std::chrono::seconds(3);
    char buf[4096];
    while (Clock::now() < until) {
        unsigned got = 0;
        // The short wait per call lets the loop recheck its deadline. No data yet is the one
        // negative code that keeps it going; any other ends the wait at once.
        const int n = avRecvIOCtrl(index, &got, buf, sizeof buf, 100);
        if (n >= 0 && got == replyType) {
            // out is written on success alone, so after a failure it still holds its earlier
            // content. A matching reply may be empty, which is why callers check its size.
            out->assign(buf, buf + n);
            return true;
        }
        if (n < 0 && n != AV_ER_DATA_NOREADY)
            return false;
    }
    return false;
}

// Decoded answer to a control command. While ok is false the numbers are just defaults, and a 0 in
// first or second must not be taken for an AV index.
struct Control
{
    bool ok = false;
    uint32_t command = 0;
    int32_t first = 0;
    int32_t second = 0;
};

Control control(int index, uint32_t command, int64_t secs = 0)
{
    Control c;
    std::vector<uint8_t> reply;
    // The three fields read below need 12 bytes, so a shorter reply counts as no answer.
    if (!ask(index, 0x1031C, request(command, secs, 24), 0x1031D, &reply) || reply.size() < 12)
        return c;
    c.ok = true;
    c.command = at<uint32_t>(reply, 0);
    c.first = at<int32_t>(reply, 4);
    c.second = at<int32_t>(reply, 8);
    return c;
}

// Handles two reply layouts that share the count in byte 10. They differ in where the times begin
// and in whether the type is one byte or four. typeAt must lie before timesAt, since the size
// check covers just the part before the times.
void printMarkers(const char* what, const std::vector<uint8_t>& reply, size_t typeAt, size_t timesAt, bool typeByte)
{
    if (reply.size() < timesAt) {
        std::printf("%s: short reply (%zu bytes)\n", what, reply.size());
        return;
    }
    const size_t claimed = reply[10];
    // The claimed count is cut to what arrived: with times from byte 20, a 32-byte reply yields at
    // most 3 markers even if it claims 5. The size check above keeps the subtraction from
    // wrapping.
    const size_t count = std::min(claimed, (reply.size() - timesAt) / 4);
    const uint32_t type = typeByte ? reply[typeAt] : at<uint32_t>(reply, typeAt);
    std::printf("%s: %zu, type %u:", what, count, type);
    for (size_t i = 0; i < count; ++i)
        std::printf(" %s", localTime(at<uint32_t>(reply, timesAt + 4 * i)).substr(11).c_str());
    std::printf("\n");
}

// Plays for the given wall time and prints the recorded seconds it covered.
void play(const char* speed, const int index[2], double wallSeconds)
{
    std::vector<char> buf(262144);
    // -1 marks that no frame has been seen yet; the first frame from index[0] replaces it.
    int64_t firstMs = -1, lastMs = -1;
    int frames = 0, keys = 0;
    int closed = 0;
    const auto start = Clock::now();
    const auto until = start + std::chrono::milliseconds(int(wallSeconds * 1000));
    while (Clock::now() < until && !closed) {
        bool any = false;
        for (int l = 0; l < 2; ++l) {
            if (index[l] < 0)
                continue;
            int size = 0, expected = 0, infoSize = 0;
            unsigned number = 0;
            P2PFrameInfo fi{};
            const int n = avRecvFrameData2(index[l], buf.data(), int(buf.size()), &size, &expected,
                                           reinterpret_cast<char*>(&fi), sizeof fi, &infoSize, &number);
            // Closing of either stream ends the loop, but the current pass still finishes, so the
            // other stream gets its turn.
            if (n == AV_ER_SESSION_CLOSE_BY_REMOTE || n == IOTC_ER_SESSION_UNUSABLE)
                closed = n;
            if (n >= 0) {
                any = true;
                // The second stream is received as well, but the time span and the frame counts
                // come from the first one alone.
                if (l == 0) {
                    if (firstMs < 0)
                        firstMs = int64_t(fi.timestampMs);
                    lastMs = int64_t(fi.timestampMs);
                    ++frames;
                    keys += (fi.flags & P2P_FRAME_KEY) ? 1 : 0;
                }
            }
        }
        // Sleeps only when neither stream delivered, so waiting frames are taken without delay.
        if (!any)
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (frames == 0) {
        std::printf("%s: no frames%s\n", speed, closed ? " (stream closed)" : "");
        return;
    }
    // The span runs from the first to the last frame received, so a single frame gives 0.0 s.
    // Divided by the measured wall time it shows the real speed: 12 s recorded in 3 s prints 4.0x.
    const double recorded = double(lastMs - firstMs) / 1000.0;
    std::printf("%s: recorded %s to %s, %.1f s in %.1f s (%.1fx), %d frames, %d key\n", speed,
                localTime(firstMs / 1000).substr(11).c_str(), localTime(lastMs / 1000).substr(11).c_str(), recorded,
                wall, wall > 0 ? recorded / wall : 0.0, frames, keys);
    if (closed)
        std::printf("%s: stream closed (%d)\n", speed, closed);
}

} // namespace

int runCardProbe(int sid, const int client[2], const std::string& day)
{
    const int64_t start = dayStart(day);
    if (start < 0) {
        std::printf("unreadable day: %s\n", day.c_str());
        return 2;
    }
    std::printf("day %s, local midnight %lld\n", localTime(start).substr(0, 10).c_str(), (long long)start);
    std::vector<uint8_t> list;
    // The list starts with a 16-byte header, so a shorter reply is treated like none. This check
    // also keeps the subtraction in the count below from wrapping.
    if (!ask(client[0], 0x10318, request(0, start, 24), 0x10319, &list) || list.size() < 16) {
        std::printf("recordings: no reply\n");
        return 1;
    }
    if (at<uint32_t>(list, 4) == 0xFFFFFFFFu)
        std::printf("no memory card\n");
    // Entries are 16 bytes each, with the start time in the first 8 and the length in seconds as
    // two bytes at offset 10. A 64-byte reply has room for 3, whatever byte 10 claims.
    const size_t count = std::min<size_t>(list[10], (list.size() - 16) / 16);
    std::printf("recordings: %zu\n", count);
    int64_t first = -1;
    for (size_t i = 0; i < count; ++i) {
        const int64_t s = at<int64_t>(list, 16 + 16 * i);
        const unsigned seconds = at<uint16_t>(list, 16 + 16 * i + 10);
        // Playback begins at the first entry in reply order; the list is not sorted here.
        if (first < 0)
            first = s;
        std::printf("  %s + %u s\n", localTime(s).c_str(), seconds);
    }
    std::vector<uint8_t> reply;
    std::vector<uint8_t> multi = request(320, start, 16);
    if (ask(client[0], 0x30000005, multi, 0x30000006, &reply))
        printMarkers("multi-detection markers", reply, 16, 20, false);
    if (ask(client[0], 0x50010, request(0, start, 16), 0x50011, &reply))
        printMarkers("alarm markers", reply, 11, 12, true);
    // A day without recordings is a success, and its markers have been printed by now.
    if (first < 0)
        return 0;

    const Control started = control(client[0], 16, first);
    if (!started.ok) {
        std::printf("start: no answer\n");
        return 1;
    }
    std::printf("start at %s: answer [%u, %d, %d]\n", localTime(first).c_str(), started.command, started.first,
                started.second);
    // The answer's two numbers serve as AV indexes from here on. The first is required, while a
    // negative second one just means that play skips it.
    if (started.first < 0)
        return 1;
    const int index[2] = {started.first, started.second};
    for (int l = 0; l < 2; ++l)
        if (index[l] >= 0)
            std::printf("stream lens %d: AV index %d, session %d\n", l, index[l], avStreamOwner(index[l]));
    play("1x", index, 3.0);
    // Both speed changes send command 18 before the new speed and ignore its answer. If the speed
    // command itself gets no answer, 0 is printed and play still runs.
    control(client[0], 18);
    std::printf("4x: answer %u\n", control(client[0], 22).command);
    play("4x", index, 3.0);
    control(client[0], 18);
    std::printf("16x: answer %u\n", control(client[0], 23).command);
    play("16x", index, 3.0);
    const Control stopped = control(client[0], 1);
    if (stopped.ok)
        std::printf("stop: answer [%u, %d, %d]\n", stopped.command, stopped.first, stopped.second);
    else
        std::printf("stop: no answer\n");
    // These indexes came from the start answer and are released here. The ones in client stay
    // open, because the caller stops them.
    for (int l = 0; l < 2; ++l)
        if (index[l] >= 0)
            avClientStop(index[l]);
    // Once playback has started, the stop answer alone decides the result; a speed that delivered
    // no frames does not change it.
    return stopped.ok ? 0 : 1;
}
