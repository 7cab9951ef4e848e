// The MP4 recorder of DecodeVideo: H.264 and AAC whatever the camera sends.
#include "live/codec/decodevideo.h"
#include "live/codec/ffmpeghelpers.h"

#include <QDebug>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {
// Records decoded pictures and 16-bit mono PCM as H.264 and AAC, and also encodes PCM to A-law.
// initMp4Encoder builds the encoders, the container and its header; writeMp4Frame then encodes
// pictures at once and collects PCM until an AAC frame is full, and finished packets go to the
// muxer on their stream's time scale. closeMp4Encoder has to end a recording, because it empties
// the encoders and writes the trailer. m_mp4Opened is set as the last step of opening, so a
// half-built recorder takes no frames. The A-law functions share no state with the recorder and
// look codes up in a table built on first use.
constexpr int kMp4AudioFrameSamples = 1024;
// 1024 samples of two bytes make 2048 bytes, which is 128 ms of sound at 8000 Hz.
constexpr int kMp4AudioFrameBytes = kMp4AudioFrameSamples * 2; // 16-bit mono
constexpr int kMp4SampleRate = 8000;
constexpr int kMp4FrameRate = 15;
constexpr int kAdtsHeaderBytes = 7;
// One value for all recorders of the process, atomic because it may be set while a job thread is
// writing.
std::atomic<int> mp4WriteDelayMs{0};
} // namespace

void DecodeVideo::setMp4WriteDelayForTest(int ms)
{
    // A negative time becomes 0, since the writer casts the number to an unsigned sleep time.
    mp4WriteDelayMs = ms > 0 ? ms : 0;
}

// Builds everything in dependency order and undoes it through releaseMp4Encoder on failure, which
// copes with a recorder at any stage of building. A call while a recording is open returns false
// before anything is touched, so the running recording goes on.
bool DecodeVideo::initMp4Encoder(const bool& isH265, const QString& path, const int& width, const int& height)
{
    Q_UNUSED(isH265); // the recording is H.264 whatever the camera sends
    if (m_mp4Opened || path.isEmpty() || width <= 0 || height <= 0)
        return false;

    m_mp4Path = path;
    const QByteArray fileName = QFile::encodeName(path);
    // The container is guessed from the file name's extension, so a path without a known one fails
    // here, before any file exists.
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
    // Both encoders are opened before the streams are made, because the streams copy their
    // parameters, including the global headers that opening the encoder produces.
    if (!m_mp4VideoPacket || !m_mp4AudioFrame || !m_mp4VideoFrame || !openAudioEncoder()
        || !openVideoEncoder(width, height, globalHeader)) {
        releaseMp4Encoder();
        return false;
    }

    int ret = avformat_alloc_output_context2(&m_mp4Ctx, format, nullptr, fileName.constData());
    if (ret < 0 || !m_mp4Ctx) {
        qWarning() << "DecodeVideo::initMp4Encoder" << "container failed:" << avError(ret);
        releaseMp4Encoder();
        return false;
    }

    m_mp4VideoStream = avformat_new_stream(m_mp4Ctx, nullptr);
    m_mp4AudioStream = m_mp4VideoStream ? avformat_new_stream(m_mp4Ctx, nullptr) : nullptr;
    if (!m_mp4AudioStream
        || avcodec_parameters_from_context(m_mp4VideoStream->codecpar, m_h264Ctx) < 0
        || avcodec_parameters_from_context(m_mp4AudioStream->codecpar, m_aacEncCtx) < 0) {
        releaseMp4Encoder();
        return false;
    }
    // Only a wish: the muxer may choose another time base when it writes the header. For that
    // reason the packet writers rescale from the encoder's time base to whatever the stream holds
    // by then.
    m_mp4VideoStream->time_base = AVRational{1, kMp4FrameRate};
    m_mp4VideoStream->avg_frame_rate = AVRational{kMp4FrameRate, 1};
    m_mp4VideoStream->r_frame_rate = AVRational{kMp4FrameRate, 1};
    m_mp4AudioStream->time_base = AVRational{1, kMp4SampleRate};

    // Sample count, format and layout must be set before av_frame_get_buffer, which derives the
    // buffer size from them. This one frame is reused for all audio.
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
    // Changes mono 16-bit to stereo planar float at the same rate, so 1024 samples in give 1024
    // out and no remainder builds up. encodeAudioFrame relies on that.
    ret = swr_alloc_set_opts2(&m_mp4Resampler, &stereo, AV_SAMPLE_FMT_FLTP, kMp4SampleRate,
                              &mono, AV_SAMPLE_FMT_S16, kMp4SampleRate, 0, nullptr);
    if (ret < 0 || swr_init(m_mp4Resampler) < 0) {
        std::fprintf(stderr, "Could not open resample context\n");
        releaseMp4Encoder();
        return false;
    }

    if (!(format->flags & AVFMT_NOFILE)) {
        // Never write over an existing file: create it here, or give up.
        QFile reserve(path);
        if (!reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            qWarning() << "DecodeVideo::initMp4Encoder" << "cannot create" << path << reserve.errorString();
            releaseMp4Encoder();
            return false;
        }
        // The reserved file is empty and our own from here on, so avio_open may open it for
        // writing by name, and the failure paths below may delete it. The failure above must not
        // delete, since the path may belong to an older recording.
        reserve.close();
        ret = avio_open(&m_mp4Ctx->pb, fileName.constData(), AVIO_FLAG_WRITE);
        if (ret < 0) {
            qWarning() << "DecodeVideo::initMp4Encoder" << "cannot write" << path << avError(ret);
            // Release comes before remove, so that the file is closed when it is deleted; an open
            // file cannot be deleted on every platform.
            releaseMp4Encoder();
            QFile::remove(path);
            return false;
        }
    }
    ret = avformat_write_header(m_mp4Ctx, nullptr);
    if (ret < 0) {
        qWarning() << "DecodeVideo::initMp4Encoder" << "header failed:" << avError(ret);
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
    // Counters and waiting PCM start afresh. The last picture time is -1, so that a first picture
    // with time 0 still counts as moving forward.
    m_pcmBuffer.clear();
    m_videoFrameCount = 0;
    m_lastVideoPts = -1;
    m_audioSampleCount = 0;
    m_mp4Opened = true;
    return true;
}

// Opens AAC LC for 8000 Hz stereo. On failure the context may stay allocated in m_aacEncCtx; the
// caller frees it through releaseMp4Encoder.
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
    // Puts the AAC configuration into the context's extradata, from where initMp4Encoder copies it
    // to the stream.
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
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    // Any other H.264 encoder will do when libx264 is absent, but it may not know the options set
    // below; the check after opening reports that.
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
    // At 15 frames per second, 30 pictures put at most two seconds between key frames, which
    // bounds how far a player has to decode after a seek.
    m_h264Ctx->gop_size = 30;
    // Without B-frames the packets leave in display order, so no picture has to wait for a later
    // one.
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
    // avcodec_open2 leaves the options it did not use in the dictionary. An empty key with the
    // suffix flag matches any entry, so this finds the first leftover, and only that one is
    // reported.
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

// Takes input for either stream. For audio, false can also mean that the PCM is merely waiting:
// with 640-byte pieces, three calls store 1920 bytes and return false, the fourth reaches 2560,
// encodes 2048 and keeps 512. Callers therefore cannot treat every false as an error.
bool DecodeVideo::writeMp4Frame(AVFrame* frame, const int& streamIndex, const bool& flush)
{
    if (!m_mp4Opened)
        return false;

    if (flush) {
        // A flush concerns PCM alone; for the video stream, or with nothing waiting, it does
        // nothing and returns false.
        if (streamIndex != 1 || m_pcmBuffer.isEmpty())
            return false;
        bool ok = true;
        while (!m_pcmBuffer.isEmpty()) {
            const int bytes = std::min(kMp4AudioFrameBytes, static_cast<int>(m_pcmBuffer.size()));
            ok = encodeAudioFrame(m_pcmBuffer.constData(), bytes) && ok;
            // The bytes go even when encoding failed; otherwise the loop would try the same frame
            // for ever.
            m_pcmBuffer.remove(0, bytes);
        }
        return ok;
    }

    if (!frame)
        return false;
    if (const int delay = mp4WriteDelayMs.load())
        QThread::msleep(static_cast<unsigned long>(delay));
    if (streamIndex == 0) {
        const bool ok = encodeVideoFrame(frame);
        // The caller's picture is released whether or not it was encoded, so it must not be read
        // after this call.
        av_frame_unref(frame);
        return ok;
    }
    if (streamIndex != 1)
        return false;

    const int bytes = frame->linesize[0];
    if (bytes <= 0 || !frame->data[0])
        return false;
    // The samples are copied, so the caller may reuse its audio frame at once.
    m_pcmBuffer.append(reinterpret_cast<const char*>(frame->data[0]), bytes);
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

// Brings the picture to the encoder's size and format, gives it a rising time, sends it and writes
// whatever packets come out. The caller's frame is only read here.
bool DecodeVideo::encodeVideoFrame(AVFrame* frame)
{
    if (frame->width <= 0 || frame->height <= 0 || !frame->data[0])
        return false;
    AVFrame* picture = m_mp4VideoFrame;
    av_frame_unref(picture);

    const AVPixelFormat source = plainPixelFormat(frame->format);
    if (frame->width == m_h264Ctx->width && frame->height == m_h264Ctx->height
        && source == AV_PIX_FMT_YUV420P) {
        // Takes a reference instead of copying the pixels. The properties set below change only
        // our frame, not the caller's.
        if (av_frame_ref(picture, frame) < 0)
            return false;
        // The source may be marked as the full-range variant, which plainPixelFormat treats as
        // equal; the encoder was opened for the plain format.
        picture->format = AV_PIX_FMT_YUV420P;
    } else {
        // The encoder refuses pictures of another size or layout.
        m_mp4Scaler = sws_getCachedContext(m_mp4Scaler, frame->width, frame->height, source,
                                           m_h264Ctx->width, m_h264Ctx->height, AV_PIX_FMT_YUV420P,
                                           SWS_BICUBIC, nullptr, nullptr, nullptr);
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = m_h264Ctx->width;
        picture->height = m_h264Ctx->height;
        // Format and size have to be set first, because the buffer is laid out from them. The
        // scaler is checked here too, as the cached context is null when it cannot be built.
        if (!m_mp4Scaler || av_frame_get_buffer(picture, 0) < 0) {
            av_frame_unref(picture);
            return false;
        }
        sws_scale(m_mp4Scaler, frame->data, frame->linesize, 0, frame->height,
                  picture->data, picture->linesize);
    }
    // The camera's frame types are no orders for this encoder.
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    // 0/1 means unknown, the value the encoder context was opened with; the reference above may
    // have brought another one from the camera.
    picture->sample_aspect_ratio = AVRational{0, 1};
    // A picture's own time (in 1/15) is kept while it moves forward; otherwise
    // the pictures are counted.
    const int64_t pts = (frame->pts != AV_NOPTS_VALUE && frame->pts > m_lastVideoPts)
                            ? frame->pts
                            : m_lastVideoPts + 1;
    // Times must rise strictly for the encoder. After a picture at 10, one marked 12 keeps 12; a
    // following one marked 11, or with no time, gets 13.
    picture->pts = pts;
    m_lastVideoPts = pts;
    ++m_videoFrameCount;

    const int ret = avcodec_send_frame(m_h264Ctx, picture);
    // The encoder holds its own reference to what it accepted, so ours can go straight away, also
    // after a refusal.
    av_frame_unref(picture);
    if (ret < 0) {
        qWarning() << "DecodeVideo::writeMp4Frame" << "video frame refused:" << avError(ret);
        return false;
    }
    bool ok = true;
    // Reads until the encoder has no more to give. A failed write does not stop the loop, as
    // packets left inside would block later frames.
    while (avcodec_receive_packet(m_h264Ctx, m_mp4VideoPacket) == 0)
        ok = writeVideoPacket(m_mp4VideoPacket) && ok;
    return ok;
}

bool DecodeVideo::encodeAudioFrame(const char* pcm, int bytes)
{
    // One encoder frame of 16-bit mono, zero-padded when shorter.
    std::array<uint8_t, kMp4AudioFrameBytes> staging{};
    // The array starts zeroed, so a short last piece is followed by silence: 512 bytes give 256
    // samples of sound and 768 of silence.
    std::memcpy(staging.data(), pcm, static_cast<size_t>(std::min(bytes, kMp4AudioFrameBytes)));
    // The encoder may still refer to the buffers of the previous frame; this call swaps in fresh
    // ones in that case, so the samples it holds are not overwritten.
    if (av_frame_make_writable(m_mp4AudioFrame) < 0)
        return false;
    const uint8_t* input[1] = {staging.data()};
    const int samples = swr_convert(m_mp4Resampler, m_mp4AudioFrame->data, kMp4AudioFrameSamples,
                                    input, kMp4AudioFrameSamples);
    if (samples != kMp4AudioFrameSamples)
        return false;
    // The count is raised before it is used, so the first frame carries 1024 and the second 2048,
    // in units of 1/8000 s.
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
    // If the muxer chose 1/15360, for instance, a picture time of 15 (one second in 1/15) becomes
    // 15360.
    av_packet_rescale_ts(packet, m_h264Ctx->time_base, m_mp4VideoStream->time_base);
    packet->stream_index = m_mp4VideoStream->index;
    // The muxer takes over the packet's data and may hold it until the other stream has caught up,
    // in order to write by decoding time. The packet comes back blank, ready for the next receive.
    const int ret = av_interleaved_write_frame(m_mp4Ctx, packet);
    av_packet_unref(packet);
    if (ret < 0)
        qWarning() << "DecodeVideo::writeMp4Frame" << "video packet not written:" << avError(ret);
    return ret >= 0;
}

// Copies the AAC packet behind a seven-byte ADTS header into a second packet and hands that to the
// muxer. The incoming packet is released on every path.
bool DecodeVideo::writeAudioPacket(AVPacket* packet)
{
    av_packet_rescale_ts(packet, m_aacEncCtx->time_base, m_mp4AudioStream->time_base);
    const int length = packet->size + kAdtsHeaderBytes;
    // The length field of the header has 13 bits and counts the header itself, so 8191 bytes is
    // the largest that fits.
    if (length >= (1 << 13) || av_new_packet(m_mp4AdtsPacket, length) < 0) {
        av_packet_unref(packet);
        return false;
    }
    // ADTS header: AAC LC, 8000 Hz (index 11), two channels, no CRC.
    uint8_t* header = m_mp4AdtsPacket->data;
    header[0] = 0xFF;
    header[1] = 0xF1;
    header[2] = 0x6C;
    // The length is spread over three bytes. A 200-byte packet gives 207: the top two bits are 0,
    // so this byte is 0x80; 207 >> 3 is 0x19; the low three bits are 7, which makes the sixth byte
    // 0xFF.
    header[3] = static_cast<uint8_t>(0x80 | ((length >> 11) & 0x03));
    header[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
    header[5] = static_cast<uint8_t>(((length & 0x07) << 5) | 0x1F);
    header[6] = 0xFC;
    std::memcpy(header + kAdtsHeaderBytes, packet->data, static_cast<size_t>(packet->size));
    // av_new_packet reset these fields, so they are carried over, already in the stream's time
    // base.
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

// The null frame tells the encoder that no more input comes, after which it refuses frames; hence
// this belongs to closing only. Success means every packet was written and the encoder reported
// its end, not some other error.
bool DecodeVideo::drainEncoder(AVCodecContext* ctx, int streamIndex)
{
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
        const int bytes = std::min(kMp4AudioFrameBytes, static_cast<int>(m_pcmBuffer.size()));
        encodeAudioFrame(m_pcmBuffer.constData(), bytes);
        m_pcmBuffer.remove(0, bytes);
    }
    if (!drainEncoder(m_aacEncCtx, 1))
        qWarning() << "DecodeVideo::closeMp4Encoder" << "audio encoder not drained";
    if (!drainEncoder(m_h264Ctx, 0))
        qWarning() << "DecodeVideo::closeMp4Encoder" << "video encoder not drained";
    // A null packet makes the muxer write what it still holds back for interleaving.
    av_interleaved_write_frame(m_mp4Ctx, nullptr);
    // Valid only after a written header, which the check of m_mp4Opened ensures, and only while
    // the file is open, so it precedes the release.
    const int ret = av_write_trailer(m_mp4Ctx);
    if (ret < 0)
        qWarning() << "DecodeVideo::closeMp4Encoder" << "trailer failed:" << avError(ret);
    releaseMp4Encoder();
}

// Frees the recorder at any stage of building and can be repeated, since the free calls accept
// null and the pointers are null afterwards. It writes no trailer; a recording to be kept goes
// through closeMp4Encoder.
void DecodeVideo::releaseMp4Encoder()
{
    if (m_mp4Ctx) {
        // The file handle hangs on the container context, so it is closed before that context is
        // freed.
        if (m_mp4Ctx->oformat && !(m_mp4Ctx->oformat->flags & AVFMT_NOFILE))
            avio_closep(&m_mp4Ctx->pb);
        // Frees the streams with their parameters.
        avformat_free_context(m_mp4Ctx);
        m_mp4Ctx = nullptr;
    }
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
    // A-law sends every other bit inverted; this restores sign, segment and step.
    code ^= 0x55;
    const int step = code & 0x0F;
    const int segment = (code & 0x70) >> 4;
    // Segment 0 is linear, and each segment from 2 on doubles the step width. Code 0xD5 becomes
    // 0x80, so level 8; code 0xAA becomes 0xFF, step 15 in segment 7, so 63 << 9 = 32256.
    const int magnitude = segment ? ((step * 2 + 1 + 32) << (segment + 2)) : ((step * 2 + 1) << 3);
    return (code & 0x80) ? magnitude : -magnitude;
}

// Code for every 14-bit input value: each value takes the nearest of the 128
// levels of its sign, the boundaries lying halfway between neighbouring levels.
const std::array<uint8_t, 16384>& alawTable()
{
    // Built once, by the first caller; the language makes other threads wait until it is complete.
    static const std::array<uint8_t, 16384> table = [] {
        std::array<uint8_t, 16384> t{};
        constexpr int positive = 0xD5; // sign bit set, even bits inverted
        constexpr int negative = positive ^ 0x80;
        constexpr int zero = 8192;
        t[zero] = positive;
        int j = 1;
        for (int level = 0; level < 127; ++level) {
            const int low = alawLevel(static_cast<uint8_t>(level ^ positive));
            const int high = alawLevel(static_cast<uint8_t>((level + 1) ^ positive));
            // Between levels 8 and 24 this is 36 >> 3 = 4, so distances 1 to 3 take the first
            // level and 4 starts the next.
            const int boundary = (low + high + 4) >> 3; // halfway, in 14-bit steps
            for (; j < boundary; ++j) {
                t[zero - j] = static_cast<uint8_t>(level ^ negative);
                t[zero + j] = static_cast<uint8_t>(level ^ positive);
            }
        }
        // Everything beyond the last boundary is clipped to the highest level.
        for (; j < zero; ++j) {
            t[zero - j] = static_cast<uint8_t>(127 ^ negative);
            t[zero + j] = static_cast<uint8_t>(127 ^ positive);
        }
        // The negative side reaches one value further than the positive, and the mirrored loops
        // stop short of it.
        t[0] = t[1];
        return t;
    }();
    return table;
}

} // namespace

int g711Encode(char* out, const short* in, int bytes, int law)
{
    if (!out || !in || law != 0)
        return -1;
    // An odd last byte is ignored: 5 bytes are 2 samples.
    const int samples = bytes > 0 ? bytes / 2 : 0;
    const auto& table = alawTable();
    // Adding 32768 makes the sample non-negative, and dropping two bits gives an index from 0 to
    // 16383. Sample 100 gives 8217, 25 above the zero entry, whose nearest level is 104, code
    // 0xD3.
    for (int i = 0; i < samples; ++i)
        out[i] = static_cast<char>(table[static_cast<unsigned>(in[i] + 32768) >> 2]);
    return samples;
}

QByteArray pcmToG711a(const short* pcm, const int& bytes)
{
    if (!pcm || bytes <= 0)
        return QByteArray();
    // May stay uninitialised because g711Encode fills exactly this many bytes.
    QByteArray out(bytes / 2, Qt::Uninitialized);
    g711Encode(out.data(), pcm, bytes, 0);
    return out;
}
