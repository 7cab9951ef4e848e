#include "mediasource.h"

LiveMediaSource::LiveMediaSource(bool h265, int fps, int gop, AudioEncoder::Codec audio, double toneHz,
                                 Picture picture, int bitrateKbps)
    : m_h265(h265), m_fps(fps), m_gop(gop), m_picture(picture), m_bitrateKbps(bitrateKbps), m_audio(audio, toneHz)
{
}

void LiveMediaSource::setSize(int lens, int width, int height)
{
    if (lens < 0 || lens > 1)
        return;
    // Drops the encoder only on a real change; the frame count runs on.
    if (m_width[lens] != width || m_height[lens] != height)
        m_video[lens].reset();
    m_width[lens] = width;
    m_height[lens] = height;
}

void LiveMediaSource::restart(int lens)
{
    if (lens < 0 || lens > 1)
        return;
    m_number[lens] = 0;
    m_video[lens].reset();
}

bool LiveMediaSource::videoFrame(int lens, bool forceKey, EncodedFrame* out)
{
    if (lens < 0 || lens > 1)
        return false;
    if (!m_video[lens]) {
        m_video[lens].reset(new VideoEncoder(m_h265, m_width[lens], m_height[lens], m_fps, m_gop, m_picture,
                                            m_bitrateKbps));
        if (!m_video[lens]->isOpen()) {
            m_error = m_video[lens]->error();
            m_video[lens].reset();
            return false;
        }
        forceKey = true;
    }
    const uint32_t number = ++m_number[lens];
    const bool key = forceKey || (number - 1) % static_cast<uint32_t>(m_gop) == 0;
    return m_video[lens]->encode(number, lens, key, out);
}

std::vector<std::vector<uint8_t>> LiveMediaSource::audioFrames()
{
    return m_audio.encodeNext();
}
