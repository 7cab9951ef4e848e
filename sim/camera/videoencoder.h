#pragma once
// Numbered test pictures of one lens, encoded with libx264/libx265 (Annex B,
// no B-frames, parameter sets with every key frame). A "flat" picture is a
// grey field with a small moving square (tiny frames, for tests); a "detailed"
// one is a panning textured scene with a moving light sweep, a moving object
// and sensor noise, encoded as a camera does at a set bit rate.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

enum class Picture { Flat, Detailed };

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
    // `bitrateKbps` is the detailed picture's rate at 1920x1080, scaled by the
    // picture's area; the flat picture ignores it.
    VideoEncoder(bool h265, int width, int height, int fps, int gop, Picture picture = Picture::Flat,
                 int bitrateKbps = 3000);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;
    bool isOpen() const { return m_ctx != nullptr; }
    const std::string& error() const { return m_error; }
    // Memory-card pictures: the recorded second and the stream epoch go into
    // the rows below the stamp of every later picture (off by default).
    void setCardRows(bool on, uint32_t second = 0, uint32_t epoch = 0)
    {
        m_cardRows = on;
        m_cardSecond = second;
        m_cardEpoch = epoch;
    }
    // Draws and encodes picture `number` of `lens`; false when the encoder held it back.
    bool encode(uint32_t number, int lens, bool forceKey, EncodedFrame* out);
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The rate the encoder was given for this size, in kb/s; 0 for a flat picture.
    int targetKbps() const { return m_targetKbps; }
    static int scaledKbps(int bitrateKbps, int width, int height);

private:
    class Scene;
    void paint(uint32_t number, int lens);
    void paintFlat(uint32_t number, int lens);
    void paintNumber(uint32_t number);

    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_width, m_height;
    Picture m_picture;
    int m_targetKbps = 0;
    std::unique_ptr<Scene> m_scene;
    int64_t m_pts = 0;
    bool m_cardRows = false;
    uint32_t m_cardSecond = 0;
    uint32_t m_cardEpoch = 0;
    std::string m_error;
};
