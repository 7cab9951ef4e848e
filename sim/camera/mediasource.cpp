#include "mediasource.h"

#include "framestamp.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstring>

namespace {
// 3x5 digits for the number drawn under the stamp.
const char* const kDigits[10] = {"111101101101111", "010110010010111", "111001111100111", "111001111001111",
                                 "101101111001001", "111100111001111", "111100111101111", "111001001001001",
                                 "111101111101111", "111101111001111"};
}

VideoEncoder::VideoEncoder(bool h265, int width, int height, int fps, int gop) : m_width(width), m_height(height)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(h265 ? "libx265" : "libx264");
    if (!codec) {
        m_error = h265 ? "libx265 not available" : "libx264 not available";
        return;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->time_base = AVRational{1, fps};
    ctx->framerate = AVRational{fps, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = gop;
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(ctx->priv_data, "forced-idr", "1", 0);
    if (h265)
        av_opt_set(ctx->priv_data, "x265-params",
                   "repeat-headers=1:bframes=0:pools=none:frame-threads=1:log-level=error:keyint=30:min-keyint=30", 0);
    else
        av_opt_set(ctx->priv_data, "x264-params", "bframes=0:sliced-threads=0:scenecut=0", 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        m_error = "cannot open the video encoder";
        return;
    }
    m_ctx = ctx;
    m_frame = av_frame_alloc();
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = width;
    m_frame->height = height;
    av_frame_get_buffer(m_frame, 0);
    m_packet = av_packet_alloc();
}

VideoEncoder::~VideoEncoder()
{
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_ctx);
}

void VideoEncoder::paint(uint32_t number, int lens)
{
    uint8_t* y = m_frame->data[0];
    const int ys = m_frame->linesize[0];
    for (int row = 0; row < m_height; ++row)
        std::memset(y + row * ys, lens ? 96 : 128, static_cast<size_t>(m_width));
    for (int p = 1; p < 3; ++p)
        for (int row = 0; row < m_height / 2; ++row)
            std::memset(m_frame->data[p] + row * m_frame->linesize[p], 128, static_cast<size_t>(m_width / 2));
    // Motion: a square that walks along the bottom half.
    const int sq = std::max(8, m_height / 8);
    const int x0 = static_cast<int>((number * 4u) % static_cast<uint32_t>(std::max(1, m_width - sq)));
    const int y0 = m_height - sq - 2;
    for (int r = 0; r < sq; ++r)
        std::memset(y + (y0 + r) * ys + x0, 220, static_cast<size_t>(sq));
    // Digits of the frame number.
    const int cell = FrameStamp::cellSize(m_width);
    const int px = std::max(2, cell / 4);
    const std::string text = std::to_string(number);
    int cx = 4;
    const int cy = cell + 4;
    for (char ch : text) {
        const char* g = kDigits[ch - '0'];
        for (int gy = 0; gy < 5; ++gy)
            for (int gx = 0; gx < 3; ++gx)
                if (g[gy * 3 + gx] == '1' && cy + (gy + 1) * px < m_height && cx + (gx + 1) * px < m_width)
                    for (int r = 0; r < px; ++r)
                        std::memset(y + (cy + gy * px + r) * ys + cx + gx * px, 16, static_cast<size_t>(px));
        cx += 4 * px;
    }
    FrameStamp::draw(y, ys, m_width, m_height, number, lens);
}

bool VideoEncoder::encode(uint32_t number, int lens, bool forceKey, EncodedFrame* out)
{
    if (!m_ctx)
        return false;
    if (av_frame_make_writable(m_frame) < 0)
        return false;
    paint(number, lens);
    m_frame->pts = m_pts++;
    m_frame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(m_ctx, m_frame) < 0)
        return false;
    bool got = false;
    out->data.clear();
    out->key = false;
    while (avcodec_receive_packet(m_ctx, m_packet) == 0) {
        out->data.insert(out->data.end(), m_packet->data, m_packet->data + m_packet->size);
        out->key = out->key || (m_packet->flags & AV_PKT_FLAG_KEY);
        av_packet_unref(m_packet);
        got = true;
    }
    out->number = number;
    out->width = m_width;
    out->height = m_height;
    return got && !out->data.empty();
}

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
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_ctx);
}

std::vector<std::vector<uint8_t>> AudioEncoder::encodeNext()
{
    std::vector<std::vector<uint8_t>> out;
    if (!m_ctx || av_frame_make_writable(m_frame) < 0)
        return out;
    const int n = samplesPerFrame();
    for (int i = 0; i < n; ++i) {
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

LiveMediaSource::LiveMediaSource(bool h265, int fps, int gop, AudioEncoder::Codec audio, double toneHz)
    : m_h265(h265), m_fps(fps), m_gop(gop), m_audio(audio, toneHz)
{
}

void LiveMediaSource::setSize(int lens, int width, int height)
{
    if (lens < 0 || lens > 1)
        return;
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
        m_video[lens].reset(new VideoEncoder(m_h265, m_width[lens], m_height[lens], m_fps, m_gop));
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
