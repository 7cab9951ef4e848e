#pragma once

#include <QString>

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

// Makes the media the cloud simulator serves for cloud events: stamped
// video (the camera simulator's frame stamp, numbered from 1 in display
// order) and a 440 Hz tone, encoded once per format and muxed into MP4
// files, an M4A file and HLS folders.
class ClipMaker
{
public:
    explicit ClipMaker(const QString& dir);
    ~ClipMaker();

    // Every clip of the simulator's README; false with errorText on the first failure.
    bool makeAll(QString* errorText);
    // The benchmark clip: 30 s of 1920×1080 at 30 fps with the tone, "bench-1080p.mp4".
    bool makeBench(QString* errorText);

private:
    struct Video
    {
        const char* encoder = "libx264";
        AVPixelFormat format = AV_PIX_FMT_YUV420P;
        int width = 320;
        int height = 180;
        int fps = 15;
        double seconds = 8;
        bool grain = false; // sensor-like noise, for a bit rate closer to a camera's
    };
    // One encoded stream, its packets in decoding order.
    struct Stream
    {
        AVCodecParameters* parameters = nullptr;
        AVRational timeBase{1, 1};
        std::vector<AVPacket*> packets;
        Stream() = default;
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        ~Stream();
    };
    enum class Order { Interleaved, Blocks };

    bool encodeVideo(const Video& settings, Stream* out);
    bool encodeAudio(double seconds, Stream* out);
    bool writeThumbnail(const QString& path);
    // Muxes the streams into path with the named format; options go to the muxer.
    bool mux(const QString& path, const char* format, const std::vector<const Stream*>& streams, Order order,
             const char* options, int maxDelayUs = -1);
    bool cutAndCorrupt();
    bool fail(const QString& what);

    QString m_dir;
    QString m_error;
};
