/*
 * Decodes H.264 or HEVC video and AAC or A-law audio through FFmpeg, records frames to a container
 * file as H.264 plus AAC, and encodes PCM to A-law with a lookup table. Compressed data goes in
 * through the decode methods, which return frames owned by the object; writeMp4Frame takes such
 * frames, re-encodes them and hands the packets to the muxer. The two audio decoders share one
 * context, frame and packet, so just one may be open at a time. Each part needs its init call
 * first, and closeMp4Encoder must run for the recording to get its trailer.
 */
#include "decodevideo.h"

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

// Size in bytes, not samples: decodeAacAudio halves it to tell the resampler that 524288 16-bit
// mono samples fit.
constexpr int kAacOutBufferBytes = 1024 * 1024;
constexpr int kMp4AudioFrameSamples = 1024;
// 1024 samples of 2 bytes make 2048 bytes, or 128 ms at 8000 Hz. The recorder queues PCM until it
// has this much, because the AAC encoder takes frames of 1024 samples.
constexpr int kMp4AudioFrameBytes = kMp4AudioFrameSamples * 2; // 16-bit mono
constexpr int kMp4SampleRate = 8000;
// Also fixes the unit of video timestamps: one pts step is 1/15 s, so pts 30 means two seconds.
constexpr int kMp4FrameRate = 15;
// Length of an ADTS header without the optional CRC; writeAudioPacket fills exactly these bytes in
// front of each AAC packet.
constexpr int kAdtsHeaderBytes = 7;

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof(text));
    return QString::fromUtf8(text);
}

// Full-range 4:2:0 has the same planes as the limited-range format; the
// deprecated J variant only makes the scaler complain.
AVPixelFormat plainPixelFormat(int format)
{
    // Any other value passes through unchanged, AV_PIX_FMT_NONE included, so callers that can meet
    // an unset format test for it themselves.
    if (format == AV_PIX_FMT_YUVJ420P)
        return AV_PIX_FMT_YUV420P;
    return static_cast<AVPixelFormat>(format);
}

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
    // EAGAIN means the packet was not consumed, so the same packet can be sent again once a frame
    // has been taken out. The frame fetched into scratch is dropped: the caller's next receive
    // overwrites it. There is one retry, and a second refusal goes back to the caller as an error.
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
    // An open recording is finished by closeMp4Encoder; the release after it covers a recorder
    // that never opened. The two audio releases can follow each other in either order, since each
    // one returns at once while the other decoder is open and otherwise works on null pointers
    // without effect.
    closeVideoCodec();
    releaseAacDecoder();
    releaseG711Decoder();
    closeMp4Encoder();
    releaseMp4Encoder();
}

// ---------------------------------------------------------------- video decoder

bool DecodeVideo::initVideoCodec(const bool& isH265, const int& threadCount)
{
    Q_UNUSED(threadCount);
    // A second init without a close is refused and leaves the running decoder as it is. Each
    // failure further down goes through releaseVideoDecoder, which copes with a half-built state,
    // so init can be tried again.
    if (m_videoOpened)
        return false;

    m_videoCodec = avcodec_find_decoder(isH265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (!m_videoCodec) {
        qWarning() << "DecodeVideo::initVideoCodec" << "no decoder for" << (isH265 ? "HEVC" : "H.264");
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
    // A damaged or cut frame is refused rather than shown concealed.
    m_videoCtx->err_recognition |= AV_EF_EXPLODE;
    const int ret = avcodec_open2(m_videoCtx, m_videoCodec, nullptr);
    if (ret < 0) {
        qWarning() << "DecodeVideo::initVideoCodec" << "open failed:" << avError(ret);
        releaseVideoDecoder();
        return false;
    }
    m_videoFrame = av_frame_alloc();
    // convertFrameToRgb may have created this frame before the decoder was opened. It is kept
    // then, because its plane pointers already refer to m_rgbBuffer and are set again only when
    // the picture size changes.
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

// Feeds one packet and fetches at most one frame. The result is m_videoFrame, or m_rgbFrame when
// toRgb is set; both stay owned by this object and are overwritten by later calls, so the caller
// must not free them. nullptr stands for an error, but also for a packet that yields no picture
// yet.
AVFrame* DecodeVideo::decodeVideo(const char* data, const int& size, const bool& toRgb)
{
    if (!m_videoOpened || !data || size <= 0)
        return nullptr;

    // No copy: the buffer is the caller's, padding included (see the header).
    m_packetReleased = false;
    // The padding is counted into the buffer size because FFmpeg's bitstream readers may read past
    // the end of the payload. The free callback does not free anything; it sets m_packetReleased
    // once the last reference is gone. READONLY keeps FFmpeg from treating the caller's bytes as
    // writable.
    AVBufferRef* buffer = av_buffer_create(reinterpret_cast<uint8_t*>(const_cast<char*>(data)),
                                           static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE,
                                           markPacketReleased, &m_packetReleased, AV_BUFFER_FLAG_READONLY);
    if (!buffer)
        return nullptr;
    // The packet must be blank before it gets a new buffer, or a reference left in it would leak.
    // From here on the packet owns the buffer reference, and unreferencing the packet drops it.
    av_packet_unref(m_videoPacket);
    m_videoPacket->buf = buffer;
    m_videoPacket->data = buffer->data;
    m_videoPacket->size = size;
    m_videoPacket->pts = 0;
    m_videoPacket->dts = 0;
    m_videoPacket->flags = 0;

    const int sent = sendPacket(m_videoCtx, m_videoPacket, m_videoFrame);
    // Drops this side's reference, so that after the receive below an unset m_packetReleased can
    // only mean that the decoder still holds one.
    av_packet_unref(m_videoPacket);
    int received = AVERROR(EAGAIN);
    if (sent >= 0)
        received = avcodec_receive_frame(m_videoCtx, m_videoFrame);
    if (!m_packetReleased) {
        // The decoder kept the packet; the caller's buffer is about to be reused.
        qWarning() << "DecodeVideo::decodeVideo" << "decoder kept the input, resetting it";
        // Flushing makes the decoder drop its references to the input, and with them its reference
        // pictures. A frame already received into m_videoFrame has its own reference and is still
        // returned below.
        avcodec_flush_buffers(m_videoCtx);
    }
    if (sent < 0 || received < 0)
        return nullptr;
    // The receive can succeed and still deliver a damaged picture, so the frame's own flags are
    // checked as well. The last known size is left untouched in that case.
    if (m_videoFrame->decode_error_flags || (m_videoFrame->flags & AV_FRAME_FLAG_CORRUPT)) {
        av_frame_unref(m_videoFrame);
        return nullptr;
    }

    m_lastWidth = m_videoFrame->width;
    m_lastHeight = m_videoFrame->height;
    if (!toRgb)
        return m_videoFrame;
    return convertFrameToRgb(m_videoFrame);
}

// Converts at the same size into m_rgbFrame, whose pixel order is BGRA despite the method's name.
// The result shares one buffer between calls, so the next conversion overwrites it. It needs no
// open decoder, as the scaler, frame and buffer are created on demand.
AVFrame* DecodeVideo::convertFrameToRgb(const AVFrame* frame)
{
    if (!frame || frame->width <= 0 || frame->height <= 0 || !frame->data[0])
        return nullptr;
    const int width = frame->width;
    const int height = frame->height;
    const AVPixelFormat source = plainPixelFormat(frame->format);
    if (source == AV_PIX_FMT_NONE)
        return nullptr;

    // Returns the old context while size and format stay the same, and otherwise frees it and
    // builds a new one. Because the old pointer may be gone afterwards, the result has to be
    // stored even when it is null.
    m_rgbScaler = sws_getCachedContext(m_rgbScaler, width, height, source, width, height,
                                       AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m_rgbScaler)
        return nullptr;
    if (!m_rgbFrame) {
        m_rgbFrame = av_frame_alloc();
        if (!m_rgbFrame)
            return nullptr;
    }
    if (!m_rgbBuffer || width != m_rgbWidth || height != m_rgbHeight) {
        // The stored size is zeroed before allocating, so a failure here makes the next call try
        // again instead of trusting a missing buffer. With alignment 1 the rows are packed: 1920 x
        // 1080 needs 1920 * 4 * 1080 = 8294400 bytes.
        av_freep(&m_rgbBuffer);
        m_rgbWidth = 0;
        m_rgbHeight = 0;
        const int bytes = av_image_get_buffer_size(AV_PIX_FMT_BGRA, width, height, 1);
        if (bytes <= 0)
            return nullptr;
        m_rgbBuffer = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(bytes)));
        if (!m_rgbBuffer)
            return nullptr;
        // The frame merely points into m_rgbBuffer and holds no reference to it. This is why
        // releaseVideoDecoder frees the frame and the buffer separately.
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
    // sws_scale returns the number of rows written; fewer than the full height would leave rows of
    // an earlier picture in the buffer.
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
    // Works in any state, from never opened to fully open, because these calls accept null. The
    // av_*free calls also reset the pointer they are given, while sws_freeContext takes it by
    // value, so m_rgbScaler has to be nulled by hand.
    avcodec_free_context(&m_videoCtx);
    av_frame_free(&m_videoFrame);
    av_frame_free(&m_rgbFrame);
    av_packet_free(&m_videoPacket);
    av_freep(&m_rgbBuffer);
    m_rgbWidth = 0;
    m_rgbHeight = 0;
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
    // AAC and A-law decoding share m_audioCtx, m_audioFrame and m_audioPacket. Opening one over
    // the other would overwrite pointers still in use.
    if (isAudioCodecOpen())
        return false;
    // The byte size doubles as a validity check on the caller's number: an unknown sample format
    // gives 0.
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

    // Whatever comes in is turned into 16-bit mono at the configured rate. The input side is just
    // a first assumption built from the arguments; decodeAacAudio replaces the resampler when a
    // decoded frame differs from it.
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
    // Remembers what the resampler was built for, so that each decoded frame can be compared with
    // it. m_aacOutRate is kept apart from m_aacInRate because the output rate stays as configured
    // even when the stream's rate turns out different.
    m_aacInFormat = sampleFormat;
    m_aacInRate = sampleRate;
    m_aacInChannels = channels;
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
    // Same exclusion as in initAacAudioCodec, since both store into the same members. No resampler
    // is built here: A-law output goes back in the format the decoder produces.
    if (isAudioCodecOpen())
        return false;
    if (channels <= 0 || sampleRate <= 0)
        return false;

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

// Decodes one packet and rewrites the decoder's frame in place as 16-bit mono PCM. On return
// linesize[0] is the exact number of PCM bytes, which is how writeMp4Frame reads it. The frame
// belongs to this object and lasts until the next audio decode or close.
AVFrame* DecodeVideo::decodeAacAudio(const char* data, const int& size)
{
    if (!m_aacOpened || !data || size <= 0)
        return nullptr;

    // A packet without a buffer is copied by FFmpeg into a padded one.
    av_packet_unref(m_audioPacket);
    m_audioPacket->data = reinterpret_cast<uint8_t*>(const_cast<char*>(data));
    m_audioPacket->size = size;
    m_audioPacket->pts = 0;
    m_audioPacket->dts = 0;
    const int sent = sendPacket(m_audioCtx, m_audioPacket, m_audioFrame);
    // The packet held a bare pointer to the caller's memory. It is cleared so that the reused
    // packet does not keep pointing there after this call.
    m_audioPacket->data = nullptr;
    m_audioPacket->size = 0;
    if (sent < 0 || avcodec_receive_frame(m_audioCtx, m_audioFrame) < 0)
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
            // The impossible values make the next frame differ from them for certain, so the
            // resampler is built again then rather than staying absent.
            swr_free(&m_aacResampler);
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
    // The capacity is counted in samples, not bytes. The sample count can differ from the frame's
    // when the rates differ: 1024 samples at 16000 Hz become about 512 at 8000 Hz. Zero is
    // possible while the resampler is still filling its filter, and counts as no output.
    const int samples = swr_convert(m_aacResampler, out, kAacOutBufferBytes / 2,
                                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (samples <= 0)
        return nullptr;
    const int bytes = samples * 2;
    // The PCM goes back into the frame's first plane, so it must fit there: 1024 float samples
    // occupy 4096 bytes, and the same number of 16-bit samples takes 2048. The frame is made
    // writable first because the decoder may share its buffer, and this must happen while format
    // and layout still describe the old contents.
    if (bytes > frame->linesize[0] || av_frame_make_writable(frame) < 0)
        return nullptr;
    std::memset(frame->data[0], 0, static_cast<size_t>(frame->linesize[0]));
    std::memcpy(frame->data[0], m_aacOutBuffer, static_cast<size_t>(bytes));
    // From here the frame's fields have to describe the new contents together. The old layout is
    // released before being overwritten, since a custom layout can own memory.
    frame->linesize[0] = bytes;
    frame->nb_samples = samples;
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = m_aacOutRate;
    av_channel_layout_uninit(&frame->ch_layout);
    frame->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    return frame;
}

// Decodes like decodeAacAudio but leaves samples, rate and channels as they are; just linesize[0]
// is changed. The frame is again owned by this object.
AVFrame* DecodeVideo::decodeG711aAudio(const char* data, const int& size)
{
    if (!m_g711Opened || !data || size <= 0)
        return nullptr;

    av_packet_unref(m_audioPacket);
    m_audioPacket->data = reinterpret_cast<uint8_t*>(const_cast<char*>(data));
    m_audioPacket->size = size;
    m_audioPacket->pts = 0;
    m_audioPacket->dts = 0;
    const int sent = sendPacket(m_audioCtx, m_audioPacket, m_audioFrame);
    m_audioPacket->data = nullptr;
    m_audioPacket->size = 0;
    if (sent < 0 || avcodec_receive_frame(m_audioCtx, m_audioFrame) < 0)
        return nullptr;

    // The plane is allocated with alignment; the PCM byte count comes from the
    // samples, as on the AAC path.
    AVFrame* frame = m_audioFrame;
    // A packet of 160 mono A-law bytes gives 160 samples of 2 bytes, so bytes is 320, while
    // linesize[0] may be larger through alignment. Without the trim, writeMp4Frame would queue the
    // filler as sound.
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
    // The context, frame and packet belong to the A-law decoder while it is open, so a release of
    // the AAC side must not touch them.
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
    // Mirror of the test in releaseAacDecoder: the shared members are left alone while AAC
    // decoding is open.
    if (m_aacOpened)
        return;
    avcodec_free_context(&m_audioCtx);
    av_frame_free(&m_audioFrame);
    av_packet_free(&m_audioPacket);
    m_audioCodec = nullptr;
    m_g711Opened = false;
}

// ---------------------------------------------------------------- MP4 recorder

bool DecodeVideo::initMp4Encoder(const bool& isH265, const QString& path, const int& width, const int& height)
{
    Q_UNUSED(isH265); // the recording is H.264 whatever the camera sends
    // A recording in progress is not replaced; it has to be closed first. Later failures go
    // through releaseMp4Encoder, so a failed init leaves nothing allocated.
    if (m_mp4Opened || path.isEmpty() || width <= 0 || height <= 0)
        return false;

    m_mp4Path = path;
    const QByteArray fileName = QFile::encodeName(path);
    // The container is chosen by the file name's extension. It must be known before the encoders
    // open, because it decides whether the H.264 parameter sets go into the container's header
    // instead of the stream.
    const AVOutputFormat* format = av_guess_format(nullptr, fileName.constData(), nullptr);
    if (!format) {
        qWarning() << "DecodeVideo::initMp4Encoder" << "no container for" << path;
        releaseMp4Encoder();
        return false;
    }
    const bool globalHeader = (format->flags & AVFMT_GLOBALHEADER) != 0;

    m_mp4VideoPacket = av_packet_alloc();
    m_mp4AudioFrame = av_frame_alloc();
    m_mp4VideoFrame = av_frame_alloc();
    if (!m_mp4VideoPacket || !m_mp4AudioFrame || !m_mp4VideoFrame || !openAudioEncoder()
        || !openVideoEncoder(width, height, globalHeader)) {
        releaseMp4Encoder();
        return false;
    }

    // The encoders are open by now, which the order depends on: the stream parameters copied below
    // include the extradata that an encoder produces when it opens. The output file is not created
    // until later, so an encoder failure leaves no file behind.
    int ret = avformat_alloc_output_context2(&m_mp4Ctx, format, nullptr, fileName.constData());
    if (ret < 0 || !m_mp4Ctx) {
        qWarning() << "DecodeVideo::initMp4Encoder" << "container failed:" << avError(ret);
        releaseMp4Encoder();
        return false;
    }

    // Video is created first and so gets index 0, audio gets 1. These are the numbers
    // writeMp4Frame accepts as streamIndex.
    m_mp4VideoStream = avformat_new_stream(m_mp4Ctx, nullptr);
    m_mp4AudioStream = m_mp4VideoStream ? avformat_new_stream(m_mp4Ctx, nullptr) : nullptr;
    if (!m_mp4AudioStream
        || avcodec_parameters_from_context(m_mp4VideoStream->codecpar, m_h264Ctx) < 0
        || avcodec_parameters_from_context(m_mp4AudioStream->codecpar, m_aacEncCtx) < 0) {
        releaseMp4Encoder();
        return false;
    }
    // These time bases are requests. Writing the header may replace them, so packets are rescaled
    // to the stream's actual value before they are written.
    m_mp4VideoStream->time_base = AVRational{1, kMp4FrameRate};
    m_mp4VideoStream->avg_frame_rate = AVRational{kMp4FrameRate, 1};
    m_mp4VideoStream->r_frame_rate = AVRational{kMp4FrameRate, 1};
    m_mp4AudioStream->time_base = AVRational{1, kMp4SampleRate};

    // This one frame is reused for all audio blocks. Its format, rate and layout must match both
    // the encoder context and the output side of m_mp4Resampler.
    m_mp4AudioFrame->nb_samples = kMp4AudioFrameSamples;
    m_mp4AudioFrame->format = AV_SAMPLE_FMT_FLTP;
    m_mp4AudioFrame->sample_rate = kMp4SampleRate;
    m_mp4AudioFrame->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    if (av_frame_get_buffer(m_mp4AudioFrame, 0) < 0) {
        releaseMp4Encoder();
        return false;
    }

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    // The input side is fixed at 16-bit mono and 8000 Hz, so audio frames given to writeMp4Frame
    // have to carry just that. Each mono sample ends up in both output channels.
    ret = swr_alloc_set_opts2(&m_mp4Resampler, &stereo, AV_SAMPLE_FMT_FLTP, kMp4SampleRate,
                              &mono, AV_SAMPLE_FMT_S16, kMp4SampleRate, 0, nullptr);
    if (ret < 0 || swr_init(m_mp4Resampler) < 0) {
        std::fprintf(stderr, "Could not open resample context\n");
        releaseMp4Encoder();
        return false;
    }

    // Formats flagged NOFILE do their own output, so no file is opened for them; releaseMp4Encoder
    // applies the same test before closing.
    if (!(format->flags & AVFMT_NOFILE)) {
        ret = avio_open(&m_mp4Ctx->pb, fileName.constData(), AVIO_FLAG_WRITE);
        if (ret < 0) {
            qWarning() << "DecodeVideo::initMp4Encoder" << "cannot write" << path << avError(ret);
            releaseMp4Encoder();
            return false;
        }
    }
    ret = avformat_write_header(m_mp4Ctx, nullptr);
    if (ret < 0) {
        qWarning() << "DecodeVideo::initMp4Encoder" << "header failed:" << avError(ret);
        // Released first because that closes the file; path is the caller's name and outlives the
        // reset of m_mp4Path. The unfinished file is then deleted.
        releaseMp4Encoder();
        QFile::remove(path);
        return false;
    }

    m_mp4AudioPacket = av_packet_alloc();
    m_mp4AdtsPacket = av_packet_alloc();
    if (!m_mp4AudioPacket || !m_mp4AdtsPacket) {
        releaseMp4Encoder();
        QFile::remove(path);
        return false;
    }
    m_pcmBuffer.clear();
    m_videoFrameCount = 0;
    // Minus one lets a first picture with pts 0 count as moving forward.
    m_lastVideoPts = -1;
    m_audioSampleCount = 0;
    m_mp4Opened = true;
    return true;
}

// On failure the context stays in m_aacEncCtx, and initMp4Encoder releases it. The profile, rate
// and channel count set here are repeated as fixed bits in the ADTS header of writeAudioPacket, so
// a change to one needs a change to the other.
bool DecodeVideo::openAudioEncoder()
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec || !(m_aacEncCtx = avcodec_alloc_context3(codec))) {
        qWarning() << "DecodeVideo::openAudioEncoder" << "no AAC encoder";
        return false;
    }
    m_aacEncCtx->codec_type = AVMEDIA_TYPE_AUDIO;
    m_aacEncCtx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_aacEncCtx->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    m_aacEncCtx->sample_rate = kMp4SampleRate;
    m_aacEncCtx->bit_rate = 50000;
    m_aacEncCtx->frame_size = kMp4AudioFrameSamples;
    m_aacEncCtx->profile = FF_PROFILE_AAC_LOW;
    m_aacEncCtx->time_base = AVRational{1, kMp4SampleRate};
    m_aacEncCtx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int ret = avcodec_open2(m_aacEncCtx, codec, nullptr);
    if (ret < 0) {
        qWarning() << "DecodeVideo::openAudioEncoder" << "open failed:" << avError(ret);
        return false;
    }
    return true;
}

bool DecodeVideo::openVideoEncoder(int width, int height, bool globalHeader)
{
    // The fallback accepts another H.264 encoder, which may not know the options set below; the
    // check after opening reports that.
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) {
        qWarning() << "DecodeVideo::openVideoEncoder" << "libx264 is missing, no recording";
        return false;
    }
    m_h264Ctx = avcodec_alloc_context3(codec);
    if (!m_h264Ctx)
        return false;
    m_h264Ctx->bit_rate = 5000000;
    m_h264Ctx->width = width;
    m_h264Ctx->height = height;
    m_h264Ctx->time_base = AVRational{1, kMp4FrameRate};
    m_h264Ctx->framerate = AVRational{kMp4FrameRate, 1};
    m_h264Ctx->gop_size = 30;
    // Without B-frames packets leave the encoder in display order, so no reordering delay builds
    // up.
    m_h264Ctx->max_b_frames = 0;
    m_h264Ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    if (globalHeader)
        m_h264Ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    // "veryfast": the slower presets cannot keep up with a 15 frame/s camera.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "profile", "high", 0);
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "level", "5", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    const int ret = avcodec_open2(m_h264Ctx, codec, &options);
    // avcodec_open2 leaves the options nobody consumed in the dictionary, and an empty key with
    // IGNORE_SUFFIX matches the first of them. The entry belongs to the dictionary, so it is
    // logged before the dictionary is freed.
    const AVDictionaryEntry* unused = av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    if (unused)
        qWarning() << "DecodeVideo::openVideoEncoder" << codec->name << "ignores option" << unused->key;
    av_dict_free(&options);
    if (ret < 0) {
        qWarning() << "DecodeVideo::openVideoEncoder" << "open failed:" << avError(ret);
        return false;
    }
    return true;
}

// Stream 0 takes a picture and unreferences it, so the caller's frame is empty afterwards, even on
// failure. Stream 1 copies PCM into a queue and leaves the frame alone. For audio, false can also
// mean that fewer than 2048 bytes have gathered so far, so it is not proof of an error.
bool DecodeVideo::writeMp4Frame(AVFrame* frame, const int& streamIndex, const bool& flush)
{
    if (!m_mp4Opened)
        return false;

    // Flush ignores the frame and encodes all waiting audio, the last piece padded with silence.
    // An empty queue or the video stream gives false.
    if (flush) {
        if (streamIndex != 1 || m_pcmBuffer.isEmpty())
            return false;
        bool ok = true;
        while (!m_pcmBuffer.isEmpty()) {
            const int bytes = std::min(kMp4AudioFrameBytes, static_cast<int>(m_pcmBuffer.size()));
            // The call stands left of && on purpose: once ok is false, the remaining blocks are
            // still encoded and removed.
            ok = encodeAudioFrame(m_pcmBuffer.constData(), bytes) && ok;
            m_pcmBuffer.remove(0, bytes);
        }
        return ok;
    }

    if (!frame)
        return false;
    if (streamIndex == 0) {
        const bool ok = encodeVideoFrame(frame);
        av_frame_unref(frame);
        return ok;
    }
    if (streamIndex != 1)
        return false;

    // Read as the PCM byte count, as the decode methods leave it, and not as an aligned plane
    // size.
    const int bytes = frame->linesize[0];
    if (bytes <= 0 || !frame->data[0])
        return false;
    m_pcmBuffer.append(reinterpret_cast<const char*>(frame->data[0]), bytes);
    // With frames of 320 bytes, six calls gather 1920 bytes and return false. The seventh reaches
    // 2240, encodes 2048 and leaves 192 for the next call.
    if (m_pcmBuffer.size() < kMp4AudioFrameBytes)
        return false;
    // Every whole frame is encoded at once, so at most one frame's bytes wait.
    bool ok = true;
    while (m_pcmBuffer.size() >= kMp4AudioFrameBytes) {
        ok = encodeAudioFrame(m_pcmBuffer.constData(), kMp4AudioFrameBytes) && ok;
        m_pcmBuffer.remove(0, kMp4AudioFrameBytes);
    }
    return ok;
}

bool DecodeVideo::encodeVideoFrame(AVFrame* frame)
{
    if (frame->width <= 0 || frame->height <= 0 || !frame->data[0])
        return false;
    AVFrame* picture = m_mp4VideoFrame;
    av_frame_unref(picture);

    const AVPixelFormat source = plainPixelFormat(frame->format);
    if (frame->width == m_h264Ctx->width && frame->height == m_h264Ctx->height
        && source == AV_PIX_FMT_YUV420P) {
        // Shares the pixels by reference instead of copying them. The full-range format is
        // relabelled afterwards, because the encoder was opened for plain YUV420P.
        if (av_frame_ref(picture, frame) < 0)
            return false;
        picture->format = AV_PIX_FMT_YUV420P;
    } else {
        // The encoder refuses pictures of another size or layout.
        m_mp4Scaler = sws_getCachedContext(m_mp4Scaler, frame->width, frame->height, source,
                                           m_h264Ctx->width, m_h264Ctx->height, AV_PIX_FMT_YUV420P,
                                           SWS_BICUBIC, nullptr, nullptr, nullptr);
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = m_h264Ctx->width;
        picture->height = m_h264Ctx->height;
        if (!m_mp4Scaler || av_frame_get_buffer(picture, 0) < 0) {
            av_frame_unref(picture);
            return false;
        }
        sws_scale(m_mp4Scaler, frame->data, frame->linesize, 0, frame->height,
                  picture->data, picture->linesize);
    }
    // The camera's frame types are no orders for this encoder.
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    picture->sample_aspect_ratio = AVRational{0, 1};
    // A picture's own time (in 1/15) is kept while it moves forward; otherwise
    // the pictures are counted.
    const int64_t pts = (frame->pts != AV_NOPTS_VALUE && frame->pts > m_lastVideoPts)
                            ? frame->pts
                            : m_lastVideoPts + 1;
    picture->pts = pts;
    m_lastVideoPts = pts;
    ++m_videoFrameCount;

    const int ret = avcodec_send_frame(m_h264Ctx, picture);
    av_frame_unref(picture);
    if (ret < 0) {
        qWarning() << "DecodeVideo::writeMp4Frame" << "video frame refused:" << avError(ret);
        return false;
    }
    bool ok = true;
    // One picture can release no packet or several, so the encoder is emptied after each send.
    // Ending on EAGAIN is the normal case and does not affect the result.
    while (avcodec_receive_packet(m_h264Ctx, m_mp4VideoPacket) == 0)
        ok = writeVideoPacket(m_mp4VideoPacket) && ok;
    return ok;
}

bool DecodeVideo::encodeAudioFrame(const char* pcm, int bytes)
{
    // One encoder frame of 16-bit mono, zero-padded when shorter.
    std::array<uint8_t, kMp4AudioFrameBytes> staging{};
    std::memcpy(staging.data(), pcm, static_cast<size_t>(std::min(bytes, kMp4AudioFrameBytes)));
    // The encoder may still hold a reference to the previous block, and writing into the shared
    // buffer would change sound it has not encoded yet.
    if (av_frame_make_writable(m_mp4AudioFrame) < 0)
        return false;
    const uint8_t* input[1] = {staging.data()};
    const int samples = swr_convert(m_mp4Resampler, m_mp4AudioFrame->data, kMp4AudioFrameSamples,
                                    input, kMp4AudioFrameSamples);
    // Input and output rates are equal, so a full block must come out; a shorter one would leave
    // old samples at the end of the reused frame.
    if (samples != kMp4AudioFrameSamples)
        return false;
    // Counted up before use, so the first block carries pts 1024 and the second 2048, in units of
    // 1/8000 s.
    m_audioSampleCount += kMp4AudioFrameSamples;
    m_mp4AudioFrame->pts = m_audioSampleCount;
    if (avcodec_send_frame(m_aacEncCtx, m_mp4AudioFrame) < 0) {
        std::fprintf(stderr, "fail to send frame\n");
        return false;
    }
    // The encoder holds the first frame back; a frame it took is a success.
    bool ok = true;
    while (avcodec_receive_packet(m_aacEncCtx, m_mp4AudioPacket) == 0)
        ok = writeAudioPacket(m_mp4AudioPacket) && ok;
    return ok;
}

bool DecodeVideo::writeVideoPacket(AVPacket* packet)
{
    // Converts from 1/15 s units to whatever time base the muxer settled on. If that is 1/15360,
    // for instance, pts 3 becomes 3072.
    av_packet_rescale_ts(packet, m_h264Ctx->time_base, m_mp4VideoStream->time_base);
    packet->stream_index = m_mp4VideoStream->index;
    const int ret = av_interleaved_write_frame(m_mp4Ctx, packet);
    av_packet_unref(packet);
    if (ret < 0)
        qWarning() << "DecodeVideo::writeMp4Frame" << "video packet not written:" << avError(ret);
    return ret >= 0;
}

// Builds a second packet of header plus AAC data, since the encoder's packet has no room in front.
// The encoder's packet is unreferenced on each path, so the receive loops can reuse it.
bool DecodeVideo::writeAudioPacket(AVPacket* packet)
{
    av_packet_rescale_ts(packet, m_aacEncCtx->time_base, m_mp4AudioStream->time_base);
    const int length = packet->size + kAdtsHeaderBytes;
    // The ADTS length field has 13 bits and includes the header, so 8191 is the largest total and
    // 8184 the largest payload.
    if (length >= (1 << 13) || av_new_packet(m_mp4AdtsPacket, length) < 0) {
        av_packet_unref(packet);
        return false;
    }
    // ADTS header: AAC LC, 8000 Hz (index 11), two channels, no CRC.
    uint8_t* header = m_mp4AdtsPacket->data;
    header[0] = 0xFF;
    header[1] = 0xF1;
    // 0x6C is 01 for AAC LC, 1011 for rate index 11, a private bit of 0 and the top bit of the
    // channel count. The other two channel bits, 10, are the 0x80 in the next byte.
    header[2] = 0x6C;
    // The length is spread over three bytes. For a payload of 200 bytes it is 207: the top two
    // bits are 0, giving 0x80; 207 >> 3 is 25, giving 0x19; the low three bits are 7, giving 0xE0
    // | 0x1F = 0xFF.
    header[3] = static_cast<uint8_t>(0x80 | ((length >> 11) & 0x03));
    header[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
    header[5] = static_cast<uint8_t>(((length & 0x07) << 5) | 0x1F);
    header[6] = 0xFC;
    std::memcpy(header + kAdtsHeaderBytes, packet->data, static_cast<size_t>(packet->size));
    m_mp4AdtsPacket->pts = packet->pts;
    m_mp4AdtsPacket->dts = packet->dts;
    m_mp4AdtsPacket->duration = packet->duration;
    m_mp4AdtsPacket->flags = packet->flags;
    m_mp4AdtsPacket->stream_index = m_mp4AudioStream->index;
    av_packet_unref(packet);
    const int ret = av_interleaved_write_frame(m_mp4Ctx, m_mp4AdtsPacket);
    av_packet_unref(m_mp4AdtsPacket);
    if (ret < 0)
        qWarning() << "DecodeVideo::writeMp4Frame" << "audio packet not written:" << avError(ret);
    return ret >= 0;
}

bool DecodeVideo::drainEncoder(AVCodecContext* ctx, int streamIndex)
{
    // A null frame starts draining, after which the encoder accepts no more input, so this is for
    // closing only. Success requires that the loop ended with AVERROR_EOF and that each packet was
    // written.
    if (avcodec_send_frame(ctx, nullptr) < 0)
        return false;
    AVPacket* packet = streamIndex == 0 ? m_mp4VideoPacket : m_mp4AudioPacket;
    bool ok = true;
    int ret = 0;
    while ((ret = avcodec_receive_packet(ctx, packet)) == 0)
        ok = (streamIndex == 0 ? writeVideoPacket(packet) : writeAudioPacket(packet)) && ok;
    return ok && ret == AVERROR_EOF;
}

void DecodeVideo::closeMp4Encoder()
{
    if (!m_mp4Opened)
        return;
    // Nothing the recorder took may be lost: the waiting PCM, then whatever
    // both encoders still hold, then the index.
    while (!m_pcmBuffer.isEmpty()) {
        // The last block may be short, and encodeAudioFrame fills it up with zeros. This has to
        // precede the draining below, which ends the encoder's input.
        const int bytes = std::min(kMp4AudioFrameBytes, static_cast<int>(m_pcmBuffer.size()));
        encodeAudioFrame(m_pcmBuffer.constData(), bytes);
        m_pcmBuffer.remove(0, bytes);
    }
    if (!drainEncoder(m_aacEncCtx, 1))
        qWarning() << "DecodeVideo::closeMp4Encoder" << "audio encoder not drained";
    if (!drainEncoder(m_h264Ctx, 0))
        qWarning() << "DecodeVideo::closeMp4Encoder" << "video encoder not drained";
    // A null packet pushes out what the muxer still holds back for interleaving. The trailer comes
    // after it, and both need the file and streams that releaseMp4Encoder destroys.
    av_interleaved_write_frame(m_mp4Ctx, nullptr);
    const int ret = av_write_trailer(m_mp4Ctx);
    if (ret < 0)
        qWarning() << "DecodeVideo::closeMp4Encoder" << "trailer failed:" << avError(ret);
    releaseMp4Encoder();
}

void DecodeVideo::releaseMp4Encoder()
{
    // Frees a recorder in any state without writing a trailer, so an open recording has to go
    // through closeMp4Encoder. The file is closed before the context is freed, as pb is reached
    // through it.
    if (m_mp4Ctx) {
        if (m_mp4Ctx->oformat && !(m_mp4Ctx->oformat->flags & AVFMT_NOFILE))
            avio_closep(&m_mp4Ctx->pb);
        // Frees the streams with their parameters.
        avformat_free_context(m_mp4Ctx);
        m_mp4Ctx = nullptr;
    }
    // Both streams were freed with the container context, so these pointers are dropped without a
    // free of their own.
    m_mp4VideoStream = nullptr;
    m_mp4AudioStream = nullptr;
    avcodec_free_context(&m_h264Ctx);
    avcodec_free_context(&m_aacEncCtx);
    av_packet_free(&m_mp4VideoPacket);
    av_packet_free(&m_mp4AudioPacket);
    av_packet_free(&m_mp4AdtsPacket);
    av_frame_free(&m_mp4AudioFrame);
    av_frame_free(&m_mp4VideoFrame);
    sws_freeContext(m_mp4Scaler);
    m_mp4Scaler = nullptr;
    swr_free(&m_mp4Resampler);
    m_pcmBuffer.clear();
    m_mp4Path.clear();
    m_videoFrameCount = 0;
    m_lastVideoPts = -1;
    m_audioSampleCount = 0;
    m_mp4Opened = false;
}

// ---------------------------------------------------------------- G.711 A-law

namespace {

// Level of an A-law code on the 16-bit scale.
int alawLevel(uint8_t code)
{
    // The XOR undoes the inversion of the even bits. Code 0xD5 becomes 0x80, segment 0 and step 0,
    // which is level 8. Code 0xAA becomes 0xFF, segment 7 and step 15, which is 63 << 9 = 32256.
    // Segment 0 has no implicit leading 32, hence its separate formula.
    code ^= 0x55;
    const int step = code & 0x0F;
    const int segment = (code & 0x70) >> 4;
    const int magnitude = segment ? ((step * 2 + 1 + 32) << (segment + 2)) : ((step * 2 + 1) << 3);
    return (code & 0x80) ? magnitude : -magnitude;
}

// Code for every 14-bit input value: each value takes the nearest of the 128
// levels of its sign, the boundaries lying halfway between neighbouring levels.
const std::array<uint8_t, 16384>& alawTable()
{
    // Built once, on first use; C++ guarantees that concurrent first callers wait for it. The
    // index is the 14-bit value plus 8192, so entry 8192 stands for zero.
    static const std::array<uint8_t, 16384> table = [] {
        std::array<uint8_t, 16384> t{};
        constexpr int positive = 0xD5; // sign bit set, even bits inverted
        constexpr int negative = positive ^ 0x80;
        constexpr int zero = 8192;
        t[zero] = positive;
        int j = 1;
        // Fills both signs outward from zero, with j continuing from one level to the next. Levels
        // 0 and 1 are 8 and 24, so the boundary is (8 + 24 + 4) >> 3 = 4 and values 1 to 3 take
        // level 0. The next boundary is (24 + 40 + 4) >> 3 = 8, so 4 to 7 take level 1. A value
        // exactly halfway goes to the larger level.
        for (int level = 0; level < 127; ++level) {
            const int low = alawLevel(static_cast<uint8_t>(level ^ positive));
            const int high = alawLevel(static_cast<uint8_t>((level + 1) ^ positive));
            const int boundary = (low + high + 4) >> 3; // halfway, in 14-bit steps
            for (; j < boundary; ++j) {
                t[zero - j] = static_cast<uint8_t>(level ^ negative);
                t[zero + j] = static_cast<uint8_t>(level ^ positive);
            }
        }
        // Beyond the last boundary, 7936, the remaining values up to 8191 all take the top level.
        for (; j < zero; ++j) {
            t[zero - j] = static_cast<uint8_t>(127 ^ negative);
            t[zero + j] = static_cast<uint8_t>(127 ^ positive);
        }
        // The loops stop at 8191 in both directions, but -8192 exists as well; it gets the code of
        // its neighbour.
        t[0] = t[1];
        return t;
    }();
    return table;
}

} // namespace

// Writes one byte per 16-bit sample and returns that number, so out needs room for bytes / 2. An
// odd last byte is ignored, and a count below 2 gives 0. Null pointers and any law other than 0
// give -1.
int g711Encode(char* out, const short* in, int bytes, int law)
{
    if (!out || !in || law != 0)
        return -1;
    const int samples = bytes > 0 ? bytes / 2 : 0;
    const auto& table = alawTable();
    for (int i = 0; i < samples; ++i)
        out[i] = static_cast<char>(table[static_cast<unsigned>(in[i] + 32768) >> 2]);
    return samples;
}

QByteArray pcmToG711a(const short* pcm, const int& bytes)
{
    if (!pcm || bytes <= 0)
        return QByteArray();
    // The array is left uninitialized because g711Encode fills every byte: both compute the length
    // as bytes / 2.
    QByteArray out(bytes / 2, Qt::Uninitialized);
    g711Encode(out.data(), pcm, bytes, 0);
    return out;
}
