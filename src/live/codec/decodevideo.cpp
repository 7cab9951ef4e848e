/*
 * Decodes H.264 or HEVC packets to pictures and AAC or A-law packets to 16-bit PCM through FFmpeg.
 * The open functions build a decoder's state and raise its opened flag last, decoding returns null
 * until that flag is set, and closing frees the state. Returned frames belong to this object: the
 * next decode overwrites them and closing frees them, so callers must be done with them before
 * either and must not free them. Video has its own context, while the two audio decoders share one
 * context, frame and packet and so exclude each other.
 */
#include "live/codec/decodevideo.h"
#include "live/codec/ffmpeghelpers.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kAacOutBufferBytes = 1024 * 1024;

// The packet buffer wraps memory the caller owns; the flag tells whether the
// decoder has let go of it.
void markPacketReleased(void* opaque, uint8_t*)
{
    *static_cast<bool*>(opaque) = true;
}

// Sends one packet, making room first when the decoder still holds an output
// frame that nobody fetched.
int sendPacket(AVCodecContext* ctx, AVPacket* packet, AVFrame* scratch)
{
    // EAGAIN means the decoder takes no input until its output is read. At most one frame is then
    // read into scratch and lost, and the packet is tried once more; a second failure goes back to
    // the caller.
    int ret = avcodec_send_packet(ctx, packet);
    if (ret == AVERROR(EAGAIN)) {
        avcodec_receive_frame(ctx, scratch);
        ret = avcodec_send_packet(ctx, packet);
    }
    return ret;
}

} // namespace

DecodeVideo::DecodeVideo(QObject* parent)
    : QObject(parent)
{
}

DecodeVideo::~DecodeVideo()
{
    closeVideoCodec();
    // Each audio release returns at once while the other decoder is open, so calling both frees
    // whichever one is open.
    releaseAacDecoder();
    releaseG711Decoder();
    closeMp4Encoder();
    releaseMp4Encoder();
}

// ---------------------------------------------------------------- video decoder

bool DecodeVideo::initVideoCodec(const bool& isH265, const int& threadCount)
{
    Q_UNUSED(threadCount);
    if (m_videoOpened)
        return false;

    m_videoCodec = avcodec_find_decoder(isH265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (!m_videoCodec) {
        qWarning() << "DecodeVideo::initVideoCodec" << "no decoder for" << (isH265 ? "HEVC" : "H.264");
        // Every failed step ends in this release: it copes with a half-built state and leaves
        // m_videoOpened false, so a later open can try again.
        releaseVideoDecoder();
        return false;
    }
    m_videoCtx = avcodec_alloc_context3(m_videoCodec);
    if (!m_videoCtx) {
        releaseVideoDecoder();
        return false;
    }
    // Packets are read in place from the caller's buffer, so no decoding thread
    // may keep one past the call.
    m_videoCtx->thread_count = 1;
    // Otherwise FFmpeg's defaults: a damaged frame is concealed and shown, as
    // the picture the camera meant (frames the link reports incomplete never
    // get here).
    const int ret = avcodec_open2(m_videoCtx, m_videoCodec, nullptr);
    if (ret < 0) {
        qWarning() << "DecodeVideo::initVideoCodec" << "open failed:" << avError(ret);
        releaseVideoDecoder();
        return false;
    }
    m_videoFrame = av_frame_alloc();
    if (!m_rgbFrame)
        m_rgbFrame = av_frame_alloc();
    m_videoPacket = av_packet_alloc();
    if (!m_videoFrame || !m_rgbFrame || !m_videoPacket) {
        releaseVideoDecoder();
        return false;
    }
    m_lastWidth = -1;
    m_lastHeight = -1;
    m_videoOpened = true;
    return true;
}

AVFrame* DecodeVideo::decodeVideo(const char* data, const int& size, const bool& toRgb)
{
    if (!m_videoOpened || !data || size <= 0)
        return nullptr;

    // No copy: the buffer is the caller's, padding included (see the header).
    m_packetReleased = false;
    // FFmpeg frees nothing here: when the last reference goes, the callback only sets
    // m_packetReleased. READONLY keeps the decoder from writing into the caller's bytes, while the
    // packet size set below leaves out the padding.
    AVBufferRef* buffer = av_buffer_create(reinterpret_cast<uint8_t*>(const_cast<char*>(data)),
                                           static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE,
                                           markPacketReleased, &m_packetReleased, AV_BUFFER_FLAG_READONLY);
    if (!buffer)
        return nullptr;
    av_packet_unref(m_videoPacket);
    m_videoPacket->buf = buffer;
    m_videoPacket->data = buffer->data;
    m_videoPacket->size = size;
    m_videoPacket->pts = 0;
    m_videoPacket->dts = 0;
    m_videoPacket->flags = 0;

    const int sent = sendPacket(m_videoCtx, m_videoPacket, m_videoFrame);
    // Drops this object's reference. What is left after the receive call is the decoder's own, so
    // the flag is tested only then.
    av_packet_unref(m_videoPacket);
    int received = AVERROR(EAGAIN);
    if (sent >= 0)
        received = avcodec_receive_frame(m_videoCtx, m_videoFrame);
    if (!m_packetReleased) {
        // The decoder kept the packet; the caller's buffer is about to be reused.
        qWarning() << "DecodeVideo::decodeVideo" << "decoder kept the input, resetting it";
        // The flush makes the decoder drop its input and also its reference pictures, so pictures
        // may be missing or damaged until the next key frame. A frame already received stays
        // valid, as it holds its own buffers.
        avcodec_flush_buffers(m_videoCtx);
    }
    // A null result isn't always an error: EAGAIN also ends here, when the decoder needs more
    // packets before it can give a picture.
    if (sent < 0 || received < 0)
        return nullptr;

    m_lastWidth = m_videoFrame->width;
    m_lastHeight = m_videoFrame->height;
    if (!toRgb)
        return m_videoFrame;
    return convertFrameToRgb(m_videoFrame);
}

// Works without an open decoder, since scaler, frame and buffer are made on demand. The result
// lies in m_rgbBuffer, so the next conversion overwrites it.
AVFrame* DecodeVideo::convertFrameToRgb(const AVFrame* frame)
{
    if (!frame || frame->width <= 0 || frame->height <= 0 || !frame->data[0])
        return nullptr;
    const int width = frame->width;
    const int height = frame->height;
    const AVPixelFormat source = plainPixelFormat(frame->format);
    if (source == AV_PIX_FMT_NONE)
        return nullptr;

    m_rgbScaler = sws_getCachedContext(m_rgbScaler, width, height, source, width, height,
                                       AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m_rgbScaler)
        return nullptr;
    if (!m_rgbFrame) {
        m_rgbFrame = av_frame_alloc();
        if (!m_rgbFrame)
            return nullptr;
    }
    // The buffer fits one picture size. 1920 by 1080 needs 1920 * 1080 * 4 = 8294400 bytes, in
    // rows of 7680 bytes without gaps. The old buffer and size are cleared first, so after a
    // failed allocation the next frame tries again.
    if (!m_rgbBuffer || width != m_rgbWidth || height != m_rgbHeight) {
        av_freep(&m_rgbBuffer);
        m_rgbWidth = 0;
        m_rgbHeight = 0;
        const int bytes = av_image_get_buffer_size(AV_PIX_FMT_BGRA, width, height, 1);
        if (bytes <= 0)
            return nullptr;
        m_rgbBuffer = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(bytes)));
        if (!m_rgbBuffer)
            return nullptr;
        // The frame only points into m_rgbBuffer and doesn't own it, so releaseVideoDecoder frees
        // the two separately.
        av_image_fill_arrays(m_rgbFrame->data, m_rgbFrame->linesize, m_rgbBuffer,
                             AV_PIX_FMT_BGRA, width, height, 1);
        m_rgbWidth = width;
        m_rgbHeight = height;
    }
    m_rgbFrame->width = width;
    m_rgbFrame->height = height;
    m_rgbFrame->format = AV_PIX_FMT_BGRA;
    const int lines = sws_scale(m_rgbScaler, frame->data, frame->linesize, 0, height,
                                m_rgbFrame->data, m_rgbFrame->linesize);
    if (lines != height)
        return nullptr;
    return m_rgbFrame;
}

void DecodeVideo::closeVideoCodec()
{
    releaseVideoDecoder();
}

void DecodeVideo::releaseVideoDecoder()
{
    avcodec_free_context(&m_videoCtx);
    av_frame_free(&m_videoFrame);
    av_frame_free(&m_rgbFrame);
    av_packet_free(&m_videoPacket);
    av_freep(&m_rgbBuffer);
    m_rgbWidth = 0;
    m_rgbHeight = 0;
    // Unlike the FFmpeg calls above, this one takes the pointer by value, so the member must be
    // set to null by hand.
    sws_freeContext(m_rgbScaler);
    m_rgbScaler = nullptr;
    m_videoCodec = nullptr;
    m_videoOpened = false;
    m_lastWidth = -1;
    m_lastHeight = -1;
}

// ---------------------------------------------------------------- audio decoders

bool DecodeVideo::initAacAudioCodec(const int& sampleFormat, const int& channels, const int& sampleRate)
{
    // AAC and G.711 use the same m_audioCtx, m_audioFrame and m_audioPacket, so opening one over
    // the other would leak and mix their state.
    if (isAudioCodecOpen())
        return false;
    if (channels <= 0 || sampleRate <= 0 || av_get_bytes_per_sample(static_cast<AVSampleFormat>(sampleFormat)) <= 0)
        return false;

    m_audioCodec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (!m_audioCodec || !(m_audioCtx = avcodec_alloc_context3(m_audioCodec))) {
        releaseAacDecoder();
        return false;
    }
    m_audioCtx->sample_fmt = static_cast<AVSampleFormat>(sampleFormat);
    m_audioCtx->sample_rate = sampleRate;
    av_channel_layout_default(&m_audioCtx->ch_layout, channels);
    int ret = avcodec_open2(m_audioCtx, m_audioCodec, nullptr);
    if (ret < 0) {
        qWarning() << "DecodeVideo::initAacAudioCodec" << "open failed:" << avError(ret);
        releaseAacDecoder();
        return false;
    }
    m_audioFrame = av_frame_alloc();
    m_audioPacket = av_packet_alloc();
    if (!m_audioFrame || !m_audioPacket) {
        releaseAacDecoder();
        return false;
    }

    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    AVChannelLayout input;
    av_channel_layout_default(&input, channels);
    ret = swr_alloc_set_opts2(&m_aacResampler, &mono, AV_SAMPLE_FMT_S16, sampleRate,
                              &input, static_cast<AVSampleFormat>(sampleFormat), sampleRate, 0, nullptr);
    av_channel_layout_uninit(&input);
    if (ret < 0 || swr_init(m_aacResampler) < 0) {
        qWarning() << "DecodeVideo::initAacAudioCodec" << "resampler failed";
        releaseAacDecoder();
        return false;
    }
    m_aacInFormat = sampleFormat;
    m_aacInRate = sampleRate;
    m_aacInChannels = channels;
    // The output rate stays the one given at opening, even if the stream turns out different:
    // opened with 8000, frames of 16000 are brought down to 8000.
    m_aacOutRate = sampleRate;
    m_aacOutBuffer = static_cast<uint8_t*>(av_malloc(kAacOutBufferBytes));
    if (!m_aacOutBuffer) {
        releaseAacDecoder();
        return false;
    }
    m_aacOpened = true;
    return true;
}

bool DecodeVideo::initG711aAudioCodec(const int& sampleFormat, const int& channels, const int& sampleRate)
{
    if (isAudioCodecOpen())
        return false;
    if (channels <= 0 || sampleRate <= 0)
        return false;

    // No resampler is set up here: FFmpeg's A-law decoder itself gives 16-bit samples, and
    // decodeG711aAudio keeps the channel count as it comes.
    m_audioCodec = avcodec_find_decoder(AV_CODEC_ID_PCM_ALAW);
    if (!m_audioCodec || !(m_audioCtx = avcodec_alloc_context3(m_audioCodec))) {
        releaseG711Decoder();
        return false;
    }
    m_audioCtx->sample_fmt = static_cast<AVSampleFormat>(sampleFormat);
    m_audioCtx->sample_rate = sampleRate;
    av_channel_layout_default(&m_audioCtx->ch_layout, channels);
    const int ret = avcodec_open2(m_audioCtx, m_audioCodec, nullptr);
    if (ret < 0) {
        qWarning() << "DecodeVideo::initG711aAudioCodec" << "open failed:" << avError(ret);
        releaseG711Decoder();
        return false;
    }
    m_audioFrame = av_frame_alloc();
    m_audioPacket = av_packet_alloc();
    if (!m_audioFrame || !m_audioPacket) {
        releaseG711Decoder();
        return false;
    }
    m_g711Opened = true;
    return true;
}

bool DecodeVideo::decodeAudioPacket(const char* data, int size)
{
    // A packet without a buffer is copied by FFmpeg into a padded one.
    av_packet_unref(m_audioPacket);
    m_audioPacket->data = reinterpret_cast<uint8_t*>(const_cast<char*>(data));
    m_audioPacket->size = size;
    m_audioPacket->pts = 0;
    m_audioPacket->dts = 0;
    const int sent = sendPacket(m_audioCtx, m_audioPacket, m_audioFrame);
    m_audioPacket->data = nullptr;
    m_audioPacket->size = 0;
    // Fetches at most one frame for each packet, and false also covers a decoder that merely needs
    // more input.
    return sent >= 0 && avcodec_receive_frame(m_audioCtx, m_audioFrame) >= 0;
}

AVFrame* DecodeVideo::decodeAacAudio(const char* data, const int& size)
{
    if (!m_aacOpened || !data || size <= 0)
        return nullptr;

    if (!decodeAudioPacket(data, size))
        return nullptr;

    AVFrame* frame = m_audioFrame;
    if (frame->nb_samples <= 0 || !frame->data[0])
        return nullptr;
    // The resampler follows what the stream really carries.
    if (frame->format != m_aacInFormat || frame->sample_rate != m_aacInRate
        || frame->ch_layout.nb_channels != m_aacInChannels) {
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        swr_free(&m_aacResampler);
        if (swr_alloc_set_opts2(&m_aacResampler, &mono, AV_SAMPLE_FMT_S16, m_aacOutRate,
                                &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                                frame->sample_rate, 0, nullptr) < 0
            || swr_init(m_aacResampler) < 0) {
            swr_free(&m_aacResampler);
            // No decoded frame has format -1, so the next frame differs and the resampler is built
            // again instead of staying absent.
            m_aacInFormat = -1;
            m_aacInRate = 0;
            m_aacInChannels = 0;
            return nullptr;
        }
        m_aacInFormat = frame->format;
        m_aacInRate = frame->sample_rate;
        m_aacInChannels = frame->ch_layout.nb_channels;
    }
    if (!m_aacResampler)
        return nullptr;

    uint8_t* out[1] = {m_aacOutBuffer};
    // At an unchanged rate, a stereo float frame of 1024 samples gives 1024 mono samples, so 2048
    // bytes. extended_data is used since it lists the planes of all channels, while data holds
    // only the first eight.
    const int samples = swr_convert(m_aacResampler, out, kAacOutBufferBytes / 2,
                                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (samples <= 0)
        return nullptr;
    const int bytes = samples * 2;
    // The PCM goes back into the first plane, so it must fit there, and the plane must be made
    // writable first because the decoder may share its buffer.
    if (bytes > frame->linesize[0] || av_frame_make_writable(frame) < 0)
        return nullptr;
    std::memset(frame->data[0], 0, static_cast<size_t>(frame->linesize[0]));
    std::memcpy(frame->data[0], m_aacOutBuffer, static_cast<size_t>(bytes));
    frame->linesize[0] = bytes;
    frame->nb_samples = samples;
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = m_aacOutRate;
    // A custom layout can own memory, which overwriting it would leak.
    av_channel_layout_uninit(&frame->ch_layout);
    frame->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    return frame;
}

AVFrame* DecodeVideo::decodeG711aAudio(const char* data, const int& size)
{
    if (!m_g711Opened || !data || size <= 0)
        return nullptr;

    if (!decodeAudioPacket(data, size))
        return nullptr;

    // The plane is allocated with alignment; the PCM byte count comes from the
    // samples, as on the AAC path.
    AVFrame* frame = m_audioFrame;
    // 160 mono samples of 16 bits give 160 * 1 * 2 = 320 bytes, while linesize[0] may be larger
    // through alignment.
    const int bytes = frame->nb_samples * frame->ch_layout.nb_channels
                      * av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
    if (bytes <= 0 || bytes > frame->linesize[0])
        return nullptr;
    frame->linesize[0] = bytes;
    return frame;
}

void DecodeVideo::closeAacAudioCodec()
{
    if (m_aacOpened)
        releaseAacDecoder();
}

void DecodeVideo::closeG711aAudioCodec()
{
    if (m_g711Opened)
        releaseG711Decoder();
}

void DecodeVideo::releaseAacDecoder()
{
    // An open G.711 decoder owns the shared context, so it must survive this call. The guard tests
    // the other decoder's flag, not this one's, because a failed open comes here before
    // m_aacOpened is set.
    if (m_g711Opened)
        return;
    avcodec_free_context(&m_audioCtx);
    av_frame_free(&m_audioFrame);
    av_packet_free(&m_audioPacket);
    swr_free(&m_aacResampler);
    av_freep(&m_aacOutBuffer);
    m_aacInFormat = -1;
    m_aacInRate = 0;
    m_aacInChannels = 0;
    m_aacOutRate = 0;
    m_audioCodec = nullptr;
    m_aacOpened = false;
}

void DecodeVideo::releaseG711Decoder()
{
    // Mirrors releaseAacDecoder: with AAC open, the shared context, frame and packet are in its
    // use and must stay.
    if (m_aacOpened)
        return;
    avcodec_free_context(&m_audioCtx);
    av_frame_free(&m_audioFrame);
    av_packet_free(&m_audioPacket);
    m_audioCodec = nullptr;
    m_g711Opened = false;
}
