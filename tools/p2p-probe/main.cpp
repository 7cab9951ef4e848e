// p2p-probe <UID> [seconds]
// p2p-probe --card <UID> <day>
// Reads the camera password from stdin, connects through the directory file
// of $P2P_DIRECTORY_FILE, streams for a few seconds printing frame numbers,
// sizes and codecs per lens, then sends each live IOCtrl and prints its reply.
// With --card it plays the memory card's recordings of the day instead
// ("today", "today-N" or "yyyy-MM-dd").
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cardprobe.h"
#include "p2papi.h"

namespace {

// Codec 0, which main passes when no audio arrived, gets "?" unless it equals one of the
// constants.
const char* codecName(int codec)
{
    switch (codec) {
    case P2P_CODEC_H264: return "H264";
    case P2P_CODEC_H265: return "H265";
    case P2P_CODEC_AAC: return "AAC";
    case P2P_CODEC_ALAW: return "A-law";
    default: return "?";
    }
}

// Returns the AV index, or a negative code on failure. The config borrows the password's
// characters, so the string must outlive the call.
int startClient(int sid, int channel, const std::string& password)
{
    AVClientStartInConfig in{};
    in.cbSize = sizeof in;
    in.iotcSessionId = sid;
    in.iotcChannelId = static_cast<uint8_t>(channel);
    in.timeoutSec = 10;
    in.account = "admin";
    in.password = password.c_str();
    in.resend = 1;
    in.securityMode = 2;
    AVClientStartOutConfig out{};
    out.cbSize = sizeof out;
    return avClientStartEx(&in, &out);
}

// Takes the first reply of whatever type and prints its number beside the request's, so the reader
// has to match them. Failures are printed and not returned, so they leave the exit code alone.
void ask(int index, unsigned type, std::vector<uint8_t> payload, const char* what)
{
    const int r = avSendIOCtrl(index, type, reinterpret_cast<const char*>(payload.data()), int(payload.size()));
    if (r < 0) {
        std::printf("ioctrl 0x%X %s: send failed %d\n", type, what, r);
        return;
    }
    char buf[1024];
    unsigned int replyType = 0;
    // Media IOCtrls carry no reply; the others answer within a second.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (std::chrono::steady_clock::now() < until) {
        const int n = avRecvIOCtrl(index, &replyType, buf, sizeof buf, 100);
        if (n >= 0) {
            std::printf("ioctrl 0x%X %s: reply 0x%X, %d bytes:", type, what, replyType, n);
            // Without the cast a byte such as 0xF0 would be sign-extended where char is signed,
            // and print as fffffff0.
            for (int i = 0; i < n; ++i)
                std::printf(" %02x", static_cast<unsigned char>(buf[i]));
            std::printf("\n");
            return;
        }
        if (n != AV_ER_DATA_NOREADY) {
            std::printf("ioctrl 0x%X %s: receive failed %d\n", type, what, n);
            return;
        }
    }
    std::printf("ioctrl 0x%X %s: no reply\n", type, what);
}

// Writes each value as four bytes, lowest first, on any host: 60 becomes 3c 00 00 00, and {60, 70,
// 0} makes 12 bytes.
std::vector<uint8_t> u32s(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> out;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

} // namespace

int main(int argc, char* argv[])
{
    // The flag shifts the arguments by one: the UID is then argv[2] and the day argv[3], which is
    // why card mode needs argc of at least 4.
    const bool card = argc > 1 && std::strcmp(argv[1], "--card") == 0;
    if (argc < 2 || (card && argc < 4)) {
        std::fprintf(stderr, "usage: p2p-probe <UID> [seconds] | p2p-probe --card <UID> <day> (password on stdin)\n");
        return 2;
    }
    const std::string uid = argv[card ? 2 : 1];
    const std::string day = card ? argv[3] : std::string();
    // Text that is not a number gives 0, which skips the streaming loop and goes straight to the
    // IOCtrls.
    const int seconds = !card && argc > 2 ? std::atoi(argv[2]) : 3;
    std::string password;
    std::getline(std::cin, password);
    // getline removes the newline but keeps the carriage return of a CRLF line, which would
    // otherwise become part of the password.
    if (!password.empty() && password.back() == '\r')
        password.pop_back();

    avInitialize(200);
    if (IOTC_Initialize2(0) != 0) {
        std::printf("IOTC_Initialize2 failed\n");
        return 1;
    }
    // Failure is the default: each early break below leaves 1, and just a finished live run or
    // runCardProbe replaces it.
    int rc = 1;
    const int sid = IOTC_Get_SessionID();
    // -1 means not started, so the cleanup can run after a break at any step and stops just what
    // was opened.
    int lens[2] = {-1, -1};
    // The loop body runs once. It is there so that break can jump from any failed step to the
    // shared cleanup; a plain return would skip it.
    do {
        if (sid < 0) {
            std::printf("IOTC_Get_SessionID failed: %d\n", sid);
            break;
        }
        const int c = IOTC_Connect_ByUID_Parallel(uid.c_str(), sid);
        if (c < 0) {
            std::printf("IOTC_Connect_ByUID_Parallel failed: %d\n", c);
            break;
        }
        P2PSessionInfo info{};
        info.cbSize = sizeof info;
        // The session details are for display, so a failure here does not end the run. The mode is
        // checked before it indexes the table.
        if (IOTC_Session_Check_Ex(sid, &info) == 0) {
            static const char* modes[] = {"P2P", "RLY", "LAN"};
            std::printf("Device is from %s:%d[%s] Mode=%s\n", info.remoteIP, info.remotePort, info.uid,
                        info.mode < 3 ? modes[info.mode] : "?");
            std::printf("Device info VER[%X] NAT[%d]\n", info.version, info.natType);
        }
        // The first lens is required, and its index also carries every IOCtrl and the audio. The
        // second is optional: a negative result is kept in lens[1] and marks a camera with one
        // lens.
        lens[0] = startClient(sid, 0, password);
        if (lens[0] < 0) {
            std::printf("avClientStartEx failed: %d\n", lens[0]);
            break;
        }
        lens[1] = startClient(sid, 1, password);
        std::printf("lenses: %d\n", lens[1] >= 0 ? 2 : 1);
        // Card mode leaves before the two IOCtrls and the live loop below, but still passes
        // through the cleanup.
        if (card) {
            rc = runCardProbe(sid, lens, day);
            break;
        }
        const std::vector<uint8_t> zeros(8, 0);
        avSendIOCtrl(lens[0], 0x1FF, reinterpret_cast<const char*>(zeros.data()), 8);
        avSendIOCtrl(lens[0], 0x300, reinterpret_cast<const char*>(zeros.data()), 8);
        std::vector<char> buf(262144);
        int audioFrames = 0, audioCodec = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            bool any = false;
            for (int l = 0; l < 2; ++l) {
                if (lens[l] < 0)
                    continue;
                int size = 0, expected = 0, infoSize = 0;
                unsigned int number = 0;
                P2PFrameInfo fi{};
                const int n = avRecvFrameData2(lens[l], buf.data(), int(buf.size()), &size, &expected,
                                               reinterpret_cast<char*>(&fi), sizeof fi, &infoSize, &number);
                // A positive result is the frame's size in bytes. No data yet passes silently,
                // while other codes are printed and count as activity, so they skip the sleep.
                if (n > 0) {
                    any = true;
                    std::printf("lens %d frame %u size %d codec %s%s\n", l, number, n, codecName(fi.codecId),
                                (fi.flags & P2P_FRAME_KEY) ? " key" : "");
                } else if (n != AV_ER_DATA_NOREADY) {
                    std::printf("lens %d frame %u: code %d\n", l, number, n);
                    any = true;
                }
            }
            char abuf[1024];
            P2PFrameInfo ai{};
            unsigned int an = 0;
            // Audio is polled once per pass, on the first lens. Frames are only counted, and the
            // summary names the codec of the last one.
            const int a = avRecvAudioData(lens[0], abuf, sizeof abuf, reinterpret_cast<char*>(&ai), sizeof ai, &an);
            if (a > 0) {
                ++audioFrames;
                audioCodec = ai.codecId;
                any = true;
            }
            if (!any)
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        std::printf("audio: %d frames, codec %s\n", audioFrames, codecName(audioCodec));
        // The requests run one after another, each waiting up to a second, so seven silent ones
        // add about 7 seconds. Not all are queries: clarity, volume and pan-tilt commands act on
        // the camera being probed.
        ask(lens[0], 0x32A, u32s({0, 0}), "talk format");
        ask(lens[0], 0x10322, u32s({0, 0}), "clarity query");
        // The bytes are two little-endian 32-bit values, 0 and 1, the same as u32s({0, 1}).
        ask(lens[0], 0x10320, {0, 0, 0, 0, 1, 0, 0, 0}, "clarity set (lens 0, quality 1)");
        ask(lens[0], 0x11001, {2, 0, 0, 0}, "pan-tilt up");
        ask(lens[0], 0x30000007, u32s({0, 0}), "key frame");
        ask(lens[0], 0x30000009, u32s({60, 70, 0}), "volume set (60, 70)");
        // The first value is the local AV index itself, not a lens number. The query follows the
        // volume set, so its reply can be compared with 60 and 70.
        ask(lens[0], 0x3000000B, u32s({uint32_t(lens[0]), 0}), "volume query");
        rc = 0;
    } while (false);
    // Teardown goes from the inside out: AV clients first, then the session that carries them,
    // then the two libraries.
    for (int l = 0; l < 2; ++l)
        if (lens[l] >= 0)
            avClientStop(lens[l]);
    if (sid >= 0)
        IOTC_Session_Close(sid);
    avDeInitialize();
    IOTC_DeInitialize();
    std::fflush(stdout);
    return rc;
}
