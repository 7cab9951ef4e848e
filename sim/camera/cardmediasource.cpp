/*
 * Supplies the video and audio frames of card playback for two lenses. Depending on the settings,
 * videoFrame() either encodes each picture as it is asked for or replays a short clip shared
 * through a process-wide cache. Size changes and restarts drop the state concerned, and the next
 * videoFrame() call rebuilds it. Each lens keeps its own frame counter, which numbers the output
 * in both modes.
 */
#include "cardmediasource.h"

#include <map>
#include <mutex>
#include <tuple>

// Shared as const once cached, and it always starts with a key frame.
struct CardMediaSource::Clip
{
    std::vector<EncodedFrame> frames;
};

CardMediaSource::CardMediaSource(const Settings& settings)
    : m_settings(settings), m_width{settings.width, settings.width}, m_height{settings.height, settings.height},
      m_audio(settings.audio, settings.toneHz)
{
}

void CardMediaSource::setSize(int lens, int width, int height)
{
    // An unchanged size returns early, so repeated calls don't throw away a running encoder. The
    // frame counter is kept across a real change.
    if (lens < 0 || lens > 1 || (m_width[lens] == width && m_height[lens] == height))
        return;
    m_width[lens] = width;
    m_height[lens] = height;
    m_video[lens].reset();
    m_clip[lens].reset();
}

// Applies to pictures encoded from now on; frames replayed from a clip don't take it up.
void CardMediaSource::setStamp(uint32_t second, uint32_t epoch)
{
    m_second = second;
    m_epoch = epoch;
}

void CardMediaSource::restart(int lens)
{
    if (lens < 0 || lens > 1)
        return;
    // The next frame is number 1 and a key frame. The clip itself is kept, as its size hasn't
    // changed.
    m_number[lens] = 0;
    m_video[lens].reset();
    m_clipAt[lens] = 0;
}

std::shared_ptr<const CardMediaSource::Clip> CardMediaSource::clipFor(const Settings& s, int lens, int width,
                                                                      int height, std::string* error)
{
    // Encoded once per process for each kind of clip, then shared.
    using Key = std::tuple<bool, int, int, int, int, int, int, int>;
    static std::mutex mutex;
    static std::map<Key, std::shared_ptr<const Clip>> clips;
    const Key key{s.h265, width, height, s.fps, s.gop, int(s.picture), s.bitrateKbps, lens};
    // Held during the encoding too, so a second caller with the same key waits and then finds the
    // finished clip. Failures aren't stored, and a later call tries again.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = clips.find(key);
    if (it != clips.end())
        return it->second;
    VideoEncoder encoder(s.h265, width, height, s.fps, s.gop, s.picture, s.bitrateKbps);
    if (!encoder.isOpen()) {
        *error = encoder.error();
        return nullptr;
    }
    auto clip = std::make_shared<Clip>();
    // Two groups of pictures: a gop of 30 gives 60 frames, with keys requested at 0 and 30.
    const int frames = 2 * s.gop;
    for (int i = 0; i < frames; ++i) {
        EncodedFrame f;
        if (encoder.encode(uint32_t(i + 1), lens, i % s.gop == 0, &f))
            clip->frames.push_back(std::move(f));
    }
    // videoFrame() searches the clip for a key frame in a loop that would never end without one.
    if (clip->frames.empty() || !clip->frames.front().key) {
        *error = "the clip does not start with a key frame";
        return nullptr;
    }
    clips[key] = clip;
    return clip;
}

bool CardMediaSource::videoFrame(int lens, bool forceKey, EncodedFrame* out)
{
    if (lens < 0 || lens > 1)
        return false;
    if (m_settings.canned) {
        if (!m_clip[lens]) {
            m_clip[lens] = clipFor(m_settings, lens, m_width[lens], m_height[lens], &m_error);
            if (!m_clip[lens])
                return false;
            m_clipAt[lens] = 0;
        }
        const auto& frames = m_clip[lens]->frames;
        // The position may equal the clip's length after the last frame; the remainder wraps it to
        // 0. When a key is needed it moves forward: from 41 in a 60-frame clip with keys at 0 and
        // 30, it goes on to 0.
        int at = m_clipAt[lens] % int(frames.size());
        if (m_number[lens] == 0 || forceKey)
            while (!frames[size_t(at)].key)
                at = (at + 1) % int(frames.size());
        *out = frames[size_t(at)];
        m_clipAt[lens] = at + 1;
        // Replaces the number stored in the clip, so numbering runs on when the clip repeats.
        out->number = ++m_number[lens];
        return true;
    }
    if (!m_video[lens]) {
        m_video[lens].reset(new VideoEncoder(m_settings.h265, m_width[lens], m_height[lens], m_settings.fps,
                                             m_settings.gop, m_settings.picture, m_settings.bitrateKbps));
        if (!m_video[lens]->isOpen()) {
            m_error = m_video[lens]->error();
            m_video[lens].reset();
            return false;
        }
        // A new encoder has no earlier picture to build on, so its first frame must be a key.
        forceKey = true;
    }
    m_video[lens]->setCardRows(true, m_second, m_epoch);
    const uint32_t number = ++m_number[lens];
    // With a gop of 30, frames 1, 31 and 61 are keys; a forced key in between doesn't shift them.
    // The gop must be at least 1, as it is the divisor.
    const bool key = forceKey || (number - 1) % uint32_t(m_settings.gop) == 0;
    return m_video[lens]->encode(number, lens, key, out);
}

std::vector<std::vector<uint8_t>> CardMediaSource::audioFrames()
{
    return m_audio.encodeNext();
}
