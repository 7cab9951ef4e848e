#pragma once
// Media of a simulated camera: numbered pictures per lens encoded with
// libx264/libx265 (Annex B, no B-frames) and a sine tone in A-law or AAC (ADTS).

#include <cstdint>
#include <memory>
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

class AudioEncoder
{
public:
    enum Codec { Alaw, Aac };
    AudioEncoder(Codec codec, double toneHz);
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;
    bool isOpen() const { return m_ctx != nullptr; }
    // Samples per frame at 8 kHz: 320 for A-law (40 ms), 1024 for AAC.
    int samplesPerFrame() const { return m_codec == Alaw ? 320 : 1024; }
    // The next encoded frame(s); AAC starts after its priming delay.
    std::vector<std::vector<uint8_t>> encodeNext();

private:
    Codec m_codec;
    double m_tone;
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int64_t m_sample = 0;
};

// Where a stream takes its media from; the live camera is the only one so far.
class MediaSource
{
public:
    virtual ~MediaSource() = default;
    virtual bool videoFrame(int lens, bool forceKey, EncodedFrame* out) = 0;
    virtual std::vector<std::vector<uint8_t>> audioFrames() = 0;
};

class LiveMediaSource : public MediaSource
{
public:
    LiveMediaSource(bool h265, int fps, int gop, AudioEncoder::Codec audio, double toneHz);
    // Size of a lens; a change makes a new encoder that starts with a key frame.
    void setSize(int lens, int width, int height);
    // A new stream of the lens: numbers start again from 1 with a key frame.
    void restart(int lens);
    bool videoFrame(int lens, bool forceKey, EncodedFrame* out) override;
    std::vector<std::vector<uint8_t>> audioFrames() override;
    std::string error() const { return m_error; }

private:
    bool m_h265;
    int m_fps, m_gop;
    int m_width[2] = {640, 640};
    int m_height[2] = {360, 360};
    uint32_t m_number[2] = {0, 0};
    std::unique_ptr<VideoEncoder> m_video[2];
    AudioEncoder m_audio;
    std::string m_error;
};

// ADTS header of an AAC-LC frame, 8 kHz mono.
void writeAdtsHeader(uint8_t* out, size_t payloadSize);
