#pragma once
// Media of a simulated camera: where its streams take pictures and sound from.

#include "audioencoder.h"
#include "videoencoder.h"

#include <memory>
#include <string>
#include <vector>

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
    // `bitrateKbps`: the detailed picture's rate at 1920x1080, scaled by each lens's area.
    LiveMediaSource(bool h265, int fps, int gop, AudioEncoder::Codec audio, double toneHz,
                    Picture picture = Picture::Flat, int bitrateKbps = 3000);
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
    Picture m_picture;
    int m_bitrateKbps;
    int m_width[2] = {640, 640};
    int m_height[2] = {360, 360};
    uint32_t m_number[2] = {0, 0};
    std::unique_ptr<VideoEncoder> m_video[2];
    AudioEncoder m_audio;
    std::string m_error;
};

