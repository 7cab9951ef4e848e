// Encoding speed of the simulator's cameras per codec and size, next to the
// ffmpeg command line with the same encoder options on its test source.
#include "mediasource.h"

extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

// Prints one row per codec and size, H.264 sizes first. If an encoder does not open, its row shows
// the error instead and the loop goes on; the exit code stays 0 either way.
int main()
{
    av_log_set_level(AV_LOG_ERROR);
    const int frames = 150;
    std::printf("%-6s %-10s %12s %14s\n", "codec", "size", "simulator", "ffmpeg");
    for (bool h265 : {false, true}) {
        for (auto size : {std::make_pair(320, 180), std::make_pair(640, 360), std::make_pair(1280, 720)}) {
            // The 15 and 30 come back in the command below as rate=15 and the key frame interval
            // of 30, so a change here needs the same change there.
            VideoEncoder enc(h265, size.first, size.second, 15, 30);
            if (!enc.isOpen()) {
                std::printf("%s: %s\n", h265 ? "h265" : "h264", enc.error().c_str());
                continue;
            }
            EncodedFrame f;
            const auto t0 = std::chrono::steady_clock::now();
            // Numbering starts at 1, and only that first call passes true as the third argument.
            for (int i = 1; i <= frames; ++i)
                enc.encode(uint32_t(i), 0, i == 1, &f);
            const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

            // "-f null -" discards the encoded stream, so no file is written, and /dev/null as
            // input keeps ffmpeg off the terminal. libx265 makes its own thread pools, which is
            // why it also needs pools=none and frame-threads=1.
            const std::string cmd =
                std::string(OCL_FFMPEG_EXE) + " -hide_banner -loglevel error -f lavfi -i testsrc2=size=" +
                std::to_string(size.first) + "x" + std::to_string(size.second) + ":rate=15 -frames:v " +
                std::to_string(frames) + " -threads 1 " +
                (h265 ? "-c:v libx265 -preset ultrafast -tune zerolatency -x265-params "
                        "repeat-headers=1:bframes=0:pools=none:frame-threads=1:log-level=error:keyint=30"
                      : "-c:v libx264 -preset ultrafast -tune zerolatency -bf 0 -g 30") +
                " -f null - </dev/null";
            const auto c0 = std::chrono::steady_clock::now();
            // Blocks until the shell and ffmpeg have ended; 0 means success, and 150 frames in 0.5
            // s then print as 300 f/s.
            const int rc = std::system(cmd.c_str());
            const double csecs = std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count();
            char label[32];
            std::snprintf(label, sizeof label, "%dx%d", size.first, size.second);
            if (rc == 0)
                std::printf("%-6s %-10s %8.0f f/s %10.0f f/s\n", h265 ? "h265" : "h264", label, frames / secs,
                            frames / csecs);
            else
                std::printf("%-6s %-10s %8.0f f/s %14s\n", h265 ? "h265" : "h264", label, frames / secs,
                            "(ffmpeg failed)");
        }
    }
    std::printf("(ffmpeg figures include its start-up and encode the busier testsrc2 picture; both on one thread)\n");
    return 0;
}
