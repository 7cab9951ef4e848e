#pragma once
// Media of a camera's memory-card recordings: pictures of each lens stamped
// with the recorded second and the stream epoch, encoded as they go out
// ("live"), or one clip per lens encoded once and replayed ("canned").

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mediasource.h"

class CardMediaSource : public MediaSource
{
public:
    struct Settings
    {
        bool h265 = false;
        int width = 640;
        int height = 360;
        int fps = 15;
        int gop = 30;
        bool canned = false;
        Picture picture = Picture::Flat;
        int bitrateKbps = 3000;
        AudioEncoder::Codec audio = AudioEncoder::Alaw;
        double toneHz = 440.0;
    };

    explicit CardMediaSource(const Settings& settings);
    // Size of a lens; a change starts a new encoder (or clip) with a key frame.
    void setSize(int lens, int width, int height);
    // Stamp of the next pictures ("live" only).
    void setStamp(uint32_t second, uint32_t epoch);
    // A new stream of the lens: numbers start again from 1 with a key frame.
    void restart(int lens);
    // The next frame of the lens; forceKey makes it a key frame (a canned
    // clip goes on from its next key frame).
    bool videoFrame(int lens, bool forceKey, EncodedFrame* out) override;
    std::vector<std::vector<uint8_t>> audioFrames() override;
    std::string error() const { return m_error; }

    // Frames in a canned clip: two key-frame intervals.
    int clipFrames() const { return 2 * m_settings.gop; }

private:
    struct Clip;
    static std::shared_ptr<const Clip> clipFor(const Settings& settings, int lens, int width, int height,
                                               std::string* error);

    Settings m_settings;
    int m_width[2];
    int m_height[2];
    uint32_t m_number[2] = {0, 0};
    uint32_t m_second = 0;
    uint32_t m_epoch = 0;
    std::unique_ptr<VideoEncoder> m_video[2];
    std::shared_ptr<const Clip> m_clip[2];
    int m_clipAt[2] = {0, 0};
    AudioEncoder m_audio;
    std::string m_error;
};
