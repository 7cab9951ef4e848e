/*
 * Generates a continuous sine tone and encodes one frame of it per encodeNext call through
 * libavcodec. The constructor opens the encoder and allocates a frame and a packet that are
 * reused; if opening fails, m_ctx stays null and encodeNext returns an empty list. m_sample
 * carries the tone's position between calls, and AAC packets get their header from
 * writeAdtsHeader.
 */
#include "audioencoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstring>

AudioEncoder::AudioEncoder(Codec codec, double toneHz) : m_codec(codec), m_tone(toneHz)
{
    const AVCodec* c = avcodec_find_encoder(codec == Alaw ? AV_CODEC_ID_PCM_ALAW : AV_CODEC_ID_AAC);
    if (!c)
        return;
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    ctx->sample_rate = 8000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->sample_fmt = codec == Alaw ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    ctx->time_base = AVRational{1, 8000};
    if (codec == Aac) {
        ctx->bit_rate = 24000;
        ctx->profile = FF_PROFILE_AAC_LOW;
    }
    if (avcodec_open2(ctx, c, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return;
    }
    m_ctx = ctx;
    m_frame = av_frame_alloc();
    m_frame->format = ctx->sample_fmt;
    m_frame->sample_rate = 8000;
    av_channel_layout_copy(&m_frame->ch_layout, &ctx->ch_layout);
    m_frame->nb_samples = samplesPerFrame();
    av_frame_get_buffer(m_frame, 0);
    m_packet = av_packet_alloc();
}

AudioEncoder::~AudioEncoder()
{
    // These calls accept null pointers, so an encoder that failed to open is destroyed the same
    // way.
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_ctx);
}

std::vector<std::vector<uint8_t>> AudioEncoder::encodeNext()
{
    std::vector<std::vector<uint8_t>> out;
    // The encoder may still hold the last buffer, so the frame must be made writable before it is
    // refilled.
    if (!m_ctx || av_frame_make_writable(m_frame) < 0)
        return out;
    const int n = samplesPerFrame();
    for (int i = 0; i < n; ++i) {
        // The running sample index keeps the phase unbroken across frames. The A-law input peaks
        // at 0.3 * 32767, about 9830.
        const double v = 0.3 * std::sin(2.0 * M_PI * m_tone * double(m_sample + i) / 8000.0);
        if (m_codec == Alaw)
            reinterpret_cast<int16_t*>(m_frame->data[0])[i] = static_cast<int16_t>(v * 32767.0);
        else
            reinterpret_cast<float*>(m_frame->data[0])[i] = static_cast<float>(v);
    }
    m_frame->pts = m_sample;
    m_sample += n;
    if (avcodec_send_frame(m_ctx, m_frame) < 0)
        return out;
    // One frame in may give no packet or several.
    while (avcodec_receive_packet(m_ctx, m_packet) == 0) {
        std::vector<uint8_t> f;
        if (m_codec == Aac) {
            f.resize(7 + size_t(m_packet->size));
            writeAdtsHeader(f.data(), size_t(m_packet->size));
            std::memcpy(f.data() + 7, m_packet->data, size_t(m_packet->size));
        } else {
            f.assign(m_packet->data, m_packet->data + m_packet->size);
        }
        out.push_back(std::move(f));
        av_packet_unref(m_packet);
    }
    return out;
}

void writeAdtsHeader(uint8_t* h, size_t payloadSize)
{
    // The length counts the header too: a payload of 300 gives 307, so h[4] is 38 and h[5] is
    // 0x7F.
    const size_t len = payloadSize + 7;
    const int profile = 1;   // AAC LC (object type 2) - 1
    const int freqIndex = 11; // 8000 Hz
    const int channels = 1;
    h[0] = 0xFF;
    h[1] = 0xF1;
    h[2] = static_cast<uint8_t>((profile << 6) | (freqIndex << 2) | (channels >> 2));
    h[3] = static_cast<uint8_t>(((channels & 3) << 6) | ((len >> 11) & 0x3));
    h[4] = static_cast<uint8_t>((len >> 3) & 0xFF);
    h[5] = static_cast<uint8_t>(((len & 7) << 5) | 0x1F);
    h[6] = 0xFC;
}
