/*
 * Runs the ffmpeg tools as child processes and reads media files back through the FFmpeg
 * libraries, so that tests can compare streams and pictures. The command helpers share
 * programOutput(), which waits for the child to end. probeRecording() demuxes a file, sends each
 * packet of the chosen streams through decodeInto() and gathers counts, timestamps and the first
 * picture in one RecordingInfo. Pictures are copied without row padding, which lets them be
 * compared byte by byte.
 */
#include "mediafixture.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace media {

QString ffmpegProgram()
{
    // The environment variable names the program to run; when it is unset or empty, the plain name
    // is looked up in the search path.
    const QString configured = QProcessEnvironment::systemEnvironment().value(QStringLiteral("OCL_FFMPEG"));
    return configured.isEmpty() ? QStringLiteral("ffmpeg") : configured;
}

namespace {

// Sets *exitCode to -1 when the program cannot be started or crashes, so a caller can tell this
// from the program's own exit codes.
QString programOutput(const QString& program, const QStringList& args, int* exitCode, bool withErrors)
{
    QProcess process;
    // Merging adds stderr to the returned text. Kept separate, stderr is left out, so warnings
    // cannot mix with output that a test parses.
    process.setProcessChannelMode(withErrors ? QProcess::MergedChannels : QProcess::SeparateChannels);
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        *exitCode = -1;
        return QStringLiteral("ffmpeg did not start");
    }
    // Closes the child's stdin, so a program that reads from it sees the end of input instead of
    // waiting.
    process.closeWriteChannel();
    process.waitForFinished(300000);
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

QString ffmpegOutput(const QStringList& args, int* exitCode)
{
    return programOutput(ffmpegProgram(), args, exitCode, true);
}

QString ffprobeOutput(const QStringList& args, int* exitCode)
{
    const QString configured = QProcessEnvironment::systemEnvironment().value(QStringLiteral("OCL_FFPROBE"));
    return programOutput(configured.isEmpty() ? QStringLiteral("ffprobe") : configured, args, exitCode, false);
}

bool runFfmpeg(const QStringList& args, QString* error)
{
    int code = 0;
    // The fixed options go before the caller's; -y overwrites an existing output file instead of
    // asking.
    const QString output = ffmpegOutput(QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                                    QStringLiteral("-v"), QStringLiteral("error"),
                                                    QStringLiteral("-y")}
                                            + args,
                                        &code);
    // On success *error keeps its former value.
    if (code != 0 && error)
        *error = output;
    return code == 0;
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write also counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

EncodedUnit padded(const QByteArray& data)
{
    EncodedUnit unit;
    // The size is taken before the padding is added, so it counts encoded bytes only; bytes.size()
    // is larger by AV_INPUT_BUFFER_PADDING_SIZE.
    unit.size = data.size();
    unit.bytes = data;
    unit.bytes.append(QByteArray(AV_INPUT_BUFFER_PADDING_SIZE, '\0'));
    return unit;
}

QVector<EncodedUnit> readPackets(const QString& path, const char* demuxer)
{
    QVector<EncodedUnit> units;
    AVFormatContext* ctx = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // For a demuxer name libavformat does not know, the lookup gives null and the format is probed
    // instead. A file that cannot be opened yields an empty list.
    if (avformat_open_input(&ctx, name.constData(), av_find_input_format(demuxer), nullptr) < 0)
        return units;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(ctx, packet) >= 0) {
        // The data is copied because av_packet_unref() below releases the packet's buffer.
        EncodedUnit unit = padded(QByteArray(reinterpret_cast<const char*>(packet->data), packet->size));
        unit.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        units.append(unit);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&ctx);
    return units;
}

// Expects 8-bit planar 4:2:0; a null frame gives an empty 0x0 picture.
YuvPicture copyYuv(const AVFrame* frame)
{
    YuvPicture picture;
    if (!frame)
        return picture;
    picture.width = frame->width;
    picture.height = frame->height;
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma sizes round up, so a 5x3 picture has chroma planes of 3x2.
        const int w = plane ? (frame->width + 1) / 2 : frame->width;
        const int h = plane ? (frame->height + 1) / 2 : frame->height;
        // Copies row by row because linesize may be larger than the visible width; the extra bytes
        // would spoil comparisons.
        for (int row = 0; row < h; ++row)
            picture.planes.append(reinterpret_cast<const char*>(frame->data[plane] + row * frame->linesize[plane]), w);
    }
    return picture;
}

// Unlike copyYuv() and packedBgra(), this needs a non-null frame.
QByteArray referenceBgra(const AVFrame* frame)
{
    const int w = frame->width;
    const int h = frame->height;
    // YUVJ420P has the same layout but implies full-range samples. Passing it as YUV420P makes the
    // scaler convert it as limited range, like other 4:2:0 input.
    const AVPixelFormat format = frame->format == AV_PIX_FMT_YUVJ420P ? AV_PIX_FMT_YUV420P
                                                                      : static_cast<AVPixelFormat>(frame->format);
    SwsContext* scaler = sws_getContext(w, h, format, w, h, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    QByteArray out(w * h * 4, '\0');
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.data()), nullptr, nullptr, nullptr};
    int dstStride[4] = {w * 4, 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, h, dst, dstStride);
    sws_freeContext(scaler);
    return out;
}

QByteArray packedBgra(const AVFrame* frame)
{
    QByteArray out;
    if (!frame)
        return out;
    for (int row = 0; row < frame->height; ++row)
        out.append(reinterpret_cast<const char*>(frame->data[0] + row * frame->linesize[0]), frame->width * 4);
    return out;
}

namespace {

// Returns null when there is no decoder for the codec or it does not open; decodeInto() accepts
// that.
AVCodecContext* openDecoder(const AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, stream->codecpar);
    // The decoder needs the unit of packet timestamps to correct them when it skips samples, such
    // as an encoder delay.
    ctx->pkt_timebase = stream->time_base;
    if (avcodec_open2(ctx, codec, nullptr) < 0)
        avcodec_free_context(&ctx);
    return ctx;
}

// Feeds one packet (or the end, for null) and takes every frame out.
void decodeInto(AVCodecContext* ctx, const AVPacket* packet, AVFrame* frame, RecordingInfo& info, bool video)
{
    // Without a decoder the packets are still counted by the caller, and no decode error is added.
    if (!ctx)
        return;
    if (avcodec_send_packet(ctx, packet) < 0) {
        ++info.decodeErrors;
        return;
    }
    int ret = 0;
    // Takes out all frames that are ready, since one packet can give none or several and a full
    // decoder would refuse the next packet.
    while ((ret = avcodec_receive_frame(ctx, frame)) == 0) {
        if (video) {
            // A width of 0 means no picture has been stored yet, so later frames leave the first
            // one in place.
            if (info.firstPicture.width == 0)
                info.firstPicture = copyYuv(frame);
        } else {
            info.audioSamples += frame->nb_samples;
        }
        av_frame_unref(frame);
    }
    // EAGAIN means the decoder wants more input and EOF that it is fully drained; both end the
    // loop normally.
    if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
        ++info.decodeErrors;
}

} // namespace

// When the file cannot be opened or its streams cannot be read, the result keeps its defaults with
// opened false. A missing video or audio stream leaves that half at its defaults.
RecordingInfo probeRecording(const QString& path)
{
    RecordingInfo info;
    AVFormatContext* ctx = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&ctx, name.constData(), nullptr, nullptr) < 0)
        return info;
    if (avformat_find_stream_info(ctx, nullptr) < 0) {
        avformat_close_input(&ctx);
        return info;
    }
    info.opened = true;
    const int videoIndex = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audioIndex = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext* videoDecoder = nullptr;
    AVCodecContext* audioDecoder = nullptr;
    if (videoIndex >= 0) {
        const AVStream* st = ctx->streams[videoIndex];
        info.videoCodec = st->codecpar->codec_id;
        info.videoProfile = st->codecpar->profile;
        info.width = st->codecpar->width;
        info.height = st->codecpar->height;
        info.fpsNum = st->avg_frame_rate.num;
        info.fpsDen = st->avg_frame_rate.den;
        videoDecoder = openDecoder(st);
    }
    if (audioIndex >= 0) {
        const AVStream* st = ctx->streams[audioIndex];
        info.audioCodec = st->codecpar->codec_id;
        info.audioProfile = st->codecpar->profile;
        info.sampleRate = st->codecpar->sample_rate;
        info.channels = st->codecpar->ch_layout.nb_channels;
        audioDecoder = openDecoder(st);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(ctx, packet) >= 0) {
        // The index of a missing stream is negative, so no packet matches it.
        if (packet->stream_index == videoIndex) {
            ++info.videoPackets;
            // Converts to fifteenths of a second, so frames at 15 fps count up by one: with a
            // 1/90000 time base, 12000 becomes 2. Values are kept in file order.
            info.videoPts.append(av_rescale_q(packet->pts, ctx->streams[videoIndex]->time_base, AVRational{1, 15}));
            decodeInto(videoDecoder, packet, frame, info, true);
        } else if (packet->stream_index == audioIndex) {
            ++info.audioPackets;
            decodeInto(audioDecoder, packet, frame, info, false);
        }
        av_packet_unref(packet);
    }
    // A null packet flushes the frames a decoder still holds back, for example for reordering;
    // without it the last ones would be missing from the totals.
    decodeInto(videoDecoder, nullptr, frame, info, true);
    decodeInto(audioDecoder, nullptr, frame, info, false);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&videoDecoder);
    avcodec_free_context(&audioDecoder);
    avformat_close_input(&ctx);
    return info;
}

double lumaDifference(const YuvPicture& a, const YuvPicture& b)
{
    // Pictures of different or zero size get 255, the largest difference 8-bit samples can have,
    // so a check against an upper limit fails.
    if (a.width != b.width || a.height != b.height || a.width == 0)
        return 255.0;
    // The luma plane comes first in planes, so the first width * height bytes cover it and chroma
    // is ignored.
    const int n = a.width * a.height;
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += std::abs(static_cast<int>(static_cast<uint8_t>(a.planes[i])) - static_cast<uint8_t>(b.planes[i]));
    return sum / n;
}

} // namespace media
