#pragma once
// Numbered test pictures of one lens, encoded with libx264/libx265 (Annex B,
// no B-frames, parameter sets with every key frame).

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

struct EncodedFrame
{
    std::vector<uint8_t> data;
    bool key = false;
    uint32_t number = 0;
    int width = 0;
    int height = 0;
};

class VideoEncoder
{
public:
    VideoEncoder(bool h265, int width, int height, int fps, int gop);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;
    bool isOpen() const { return m_ctx != nullptr; }
    const std::string& error() const { return m_error; }
    // Draws and encodes picture `number` of `lens`; false when the encoder held it back.
    bool encode(uint32_t number, int lens, bool forceKey, EncodedFrame* out);
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    void paint(uint32_t number, int lens);

    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_width, m_height;
    int64_t m_pts = 0;
    std::string m_error;
};
