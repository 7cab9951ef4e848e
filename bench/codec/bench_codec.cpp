// Speed of the codec wrapper on media made in the run, beside the ffmpeg CLI:
//  - decodeVideo frames/s and process CPU time per frame on 1080p H.264 and
//    HEVC, beside `ffmpeg -threads 1 -benchmark -i <same file> -f null -`;
//  - convertFrameToRgb time at 1920x1080 and 2960x1665;
//  - the MP4 recorder's frames/s at 1280x720 and 1920x1080, and the ffmpeg CLI
//    encoding the same pictures with the same libx264 options.
//   bench_codec [frames, default 150]
#include "live/codec/decodevideo.h"
#include "mediafixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Set once in main before the benchmarks start; file() builds the paths of all streams and
// recordings from it.
QString g_dir;
// Fixed in main before the test streams are made, because it also decides their length.
int g_frames = 150;

QString file(const QString& name)
{
    return g_dir + QLatin1Char('/') + name;
}

// Used for preparation steps whose time is not measured.
bool ffmpeg(const QStringList& args)
{
    QString error;
    if (media::runFfmpeg(args, &error))
        return true;
    std::fprintf(stderr, "ffmpeg failed: %s\n", qPrintable(error));
    return false;
}

// What one ffmpeg CLI run reports with -benchmark.
struct CliRun
{
    double fps = 0;      // frames over real time
    double cpuMs = 0;    // user + system time over the frames, ms per frame
};

// Picks the number out of text such as "rtime=2.000s". A missing value is -1 and not 0, because 0
// is a valid CPU time for a very short run.
double benchValue(const QString& output, const char* name)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("%1=([0-9.]+)s").arg(QLatin1String(name))).match(output);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// The CLI with -benchmark; fps from rtime, CPU from utime + stime (both cover
// the transcoding only, not the start).
CliRun cliRun(const QStringList& args, int frames)
{
    int code = 0;
    const QString output = media::ffmpegOutput(QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                                           QStringLiteral("-y"), QStringLiteral("-benchmark")}
                                                   + args,
                                               &code);
    const double real = benchValue(output, "rtime");
    const double user = benchValue(output, "utime");
    const double system = benchValue(output, "stime");
    // The real time and the frame count are divisors and have to be above 0, while user and system
    // time may be 0. On failure the zeros returned tell the callers that there is no result.
    if (code != 0 || real <= 0 || user < 0 || system < 0 || frames <= 0) {
        std::fprintf(stderr, "ffmpeg benchmark failed:\n%s\n", qPrintable(output.right(2000)));
        return {};
    }
    // 150 frames with rtime 2.0 s, utime 1.8 s and stime 0.2 s give 75 fps and 2000 / 150 = 13.3
    // ms per frame.
    return {frames / real, (user + system) * 1000.0 / frames};
}

// Frames per second the CLI reports with -benchmark (real time).
double cliFps(const QStringList& args, int frames)
{
    return cliRun(args, frames).fps;
}

// Covers every thread of the process, so work that a codec moves to other threads is counted as
// well.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

struct DecodeRun
{
    double fps = 0;   // pictures over the time spent in decodeVideo
    double cpuMs = 0; // process CPU time of the whole loop, ms per picture
};

// decodeVideo over every packet, each copied first into a padded receive
// buffer as the receive loop does; the best of three runs.
DecodeRun decodeRun(const QVector<media::EncodedUnit>& packets, bool isH265)
{
    // FFmpeg's bitstream readers may read past the end of a packet, so the buffer has zeroed
    // padding beyond the 262144 bytes a unit may fill.
    QByteArray buffer(262144 + AV_INPUT_BUFFER_PADDING_SIZE, '\0');
    DecodeRun best;
    for (int run = 0; run < 3; ++run) {
        // A new decoder for each run, so no reference pictures or parameter sets are carried over
        // from the one before.
        DecodeVideo decoder;
        decoder.initVideoCodec(isH265, 1);
        int pictures = 0;
        Clock::duration spent{};
        const double cpuStart = processCpuSeconds();
        for (const media::EncodedUnit& unit : packets) {
            // A larger unit would overrun the buffer. It is left out of the run, so it adds
            // neither time nor a picture.
            if (unit.size > 262144)
                continue;
            std::memcpy(buffer.data(), unit.data(), static_cast<size_t>(unit.size));
            // Has to be repeated for each packet: a longer one before it leaves its own bytes
            // where this one's padding belongs.
            std::memset(buffer.data() + unit.size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
            // The clock covers decodeVideo alone. The two memory calls above count only in the CPU
            // figure, which is taken around the whole loop.
            const auto start = Clock::now();
            if (decoder.decodeVideo(buffer.constData(), unit.size, false))
                ++pictures;
            spent += Clock::now() - start;
        }
        const double cpu = processCpuSeconds() - cpuStart;
        // A run without pictures has nothing to divide by and is left out of the best values.
        if (pictures == 0)
            continue;
        // The highest fps and the lowest CPU are kept separately and may come from different runs.
        best.fps = std::max(best.fps, pictures / seconds(spent));
        const double cpuMs = cpu * 1000.0 / pictures;
        // 0 means that no value has been stored yet, so the first run is taken as it is; min would
        // keep the 0 forever.
        best.cpuMs = best.cpuMs > 0 ? std::min(best.cpuMs, cpuMs) : cpuMs;
    }
    return best;
}

// Gives 0 when the CLI side has no result, as a failed cliRun reports zeros.
double ratio(double ours, double theirs)
{
    return theirs > 0 ? ours / theirs : 0;
}

void benchDecode()
{
    std::printf("\nVideo decoding, 1920x1080, %d frames, one thread (best of three runs each)\n", g_frames);
    std::printf("%-6s %12s %12s %9s %14s %14s %9s\n", "codec", "ours fps", "ffmpeg fps", "fps o/f", "ours CPU ms",
                "ffmpeg CPU ms", "CPU o/f");
    struct Stream { const char* name; const char* file; const char* demuxer; bool hevc; };
    for (const Stream& s : {Stream{"H.264", "1080.264", "h264", false}, Stream{"HEVC", "1080.265", "hevc", true}}) {
        const QVector<media::EncodedUnit> packets = media::readPackets(file(QString::fromLatin1(s.file)), s.demuxer);
        const DecodeRun ours = decodeRun(packets, s.hevc);
        CliRun cli;
        for (int run = 0; run < 3; ++run) {
            // Decodes the same file as decodeRun and takes the packet count as the number of
            // frames, so both rates refer to the same stream.
            const CliRun one = cliRun({QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-i"),
                                       file(QString::fromLatin1(s.file)), QStringLiteral("-f"), QStringLiteral("null"),
                                       QStringLiteral("-")},
                                      packets.size());
            cli.fps = std::max(cli.fps, one.fps);
            // A failed run reports 0 ms, which would otherwise win as the lowest value.
            if (one.cpuMs > 0)
                cli.cpuMs = cli.cpuMs > 0 ? std::min(cli.cpuMs, one.cpuMs) : one.cpuMs;
        }
        std::printf("%-6s %12.1f %12.1f %9.2f %14.2f %14.2f %9.2f\n", s.name, ours.fps, cli.fps,
                    ratio(ours.fps, cli.fps), ours.cpuMs, cli.cpuMs, ratio(ours.cpuMs, cli.cpuMs));
    }
    std::printf("CPU ms: ms of process CPU time per frame; o/f: ours / ffmpeg (fps: higher is faster,\n"
                "CPU: lower is cheaper). Ours: fps over the time inside decodeVideo, CPU around the whole loop.\n"
                "ffmpeg: `ffmpeg -threads 1 -benchmark -i <file> -f null -`, fps from rtime, CPU utime + stime.\n");
}

// Times the conversion on one decoded picture and on an enlarged copy of it. The decoded frame is
// not freed here, and its decoder stays alive and is not called again until the timing is done.
void benchConvert()
{
    std::printf("\nconvertFrameToRgb (YUV 4:2:0 to BGRA, bicubic)\n");
    std::printf("%-12s %12s\n", "size", "ms per call");
    const QVector<media::EncodedUnit> packets = media::readPackets(file(QStringLiteral("1080.264")), "h264");
    DecodeVideo decoder;
    decoder.initVideoCodec(false, 1);
    // The first packet starts the stream with a key frame, so it can be decoded on its own.
    AVFrame* decoded = decoder.decodeVideo(packets[0].data(), packets[0].size, false);
    if (!decoded)
        return;

    // The 5-megapixel snapshot size, made from the decoded picture.
    AVFrame* big = av_frame_alloc();
    // Format and size have to be set before av_frame_get_buffer, which works out the planes from
    // them. The alignment of 0 lets FFmpeg choose.
    big->format = AV_PIX_FMT_YUV420P;
    big->width = 2960;
    big->height = 1665;
    av_frame_get_buffer(big, 0);
    SwsContext* up = sws_getContext(decoded->width, decoded->height, static_cast<AVPixelFormat>(decoded->format),
                                    big->width, big->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr,
                                    nullptr);
    // Scaling up the decoded picture gives the large frame real content to convert.
    sws_scale(up, decoded->data, decoded->linesize, 0, decoded->height, big->data, big->linesize);
    sws_freeContext(up);

    for (const AVFrame* frame : {static_cast<const AVFrame*>(decoded), static_cast<const AVFrame*>(big)}) {
        // A new converter for each size, with one call before the clock starts.
        DecodeVideo converter;
        converter.convertFrameToRgb(frame); // scaler and buffer made outside the timing
        const int calls = 40;
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i)
            converter.convertFrameToRgb(frame);
        // The mean over the calls: 200 ms for 40 of them gives 5 ms.
        const double ms = seconds(Clock::now() - start) * 1000.0 / calls;
        std::printf("%4dx%-7d %12.2f\n", frame->width, frame->height, ms);
    }
    av_frame_free(&big);
}

// Passed to av_buffer_create. The pixels belong to the QByteArray in benchRecorder, and the
// default callback would try to free memory in the middle of it.
void noFree(void*, uint8_t*) {}

// For each size, ffmpeg writes raw pictures to a file, the recorder encodes them from memory, and
// the CLI then encodes the same file. Any failure in the preparation ends the whole benchmark,
// including the sizes still to come.
void benchRecorder()
{
    std::printf("\nRecording (libx264 high/veryfast/level 5/zerolatency, 5 Mb/s, GOP 30, no B-frames), %d frames\n",
                g_frames);
    std::printf("%-10s %16s %16s\n", "size", "recorder fps", "ffmpeg CLI fps");
    for (const QSize& size : {QSize(1280, 720), QSize(1920, 1080)}) {
        const QString sizeText = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        const QString raw = file(QStringLiteral("frames-%1.yuv").arg(sizeText));
        if (!ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=%1:rate=15").arg(sizeText), QStringLiteral("-frames:v"),
                     QString::number(g_frames), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                     QStringLiteral("-f"), QStringLiteral("rawvideo"), raw}))
            return;
        QByteArray pictures = media::readFile(raw);
        // In 4:2:0 the two chroma planes have a quarter of the luma size each, so a picture takes
        // 1.5 bytes per pixel: 1280 x 720 x 3 / 2 = 1382400. The division below drops an
        // incomplete last picture.
        const int pictureBytes = size.width() * size.height() * 3 / 2;
        const int count = pictures.size() / pictureBytes;

        DecodeVideo recorder;
        if (!recorder.initMp4Encoder(false, file(QStringLiteral("rec-%1.mp4").arg(sizeText)), size.width(),
                                     size.height()))
            return;
        AVFrame* frame = av_frame_alloc();
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) {
            // The index is widened first because the offset outgrows a 32-bit int: at 1920x1080 a
            // picture has 3110400 bytes, and picture 691 already starts beyond 2147483647.
            auto* data = reinterpret_cast<uint8_t*>(pictures.data()) + static_cast<qint64>(i) * pictureBytes;
            // Format, size, planes and strides are set anew for each picture, because releasing a
            // frame's buffers resets its fields as well.
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = size.width();
            frame->height = size.height();
            // Wraps the pixels without copying them. The read-only flag makes code that asks for a
            // writable frame take a copy and leave the source picture unchanged.
            frame->buf[0] = av_buffer_create(data, pictureBytes, noFree, nullptr, AV_BUFFER_FLAG_READONLY);
            frame->data[0] = data;
            // The planes follow each other without gaps. At 1280x720, U starts at byte 921600 and
            // V at 1152000, with strides of 1280, 640 and 640.
            frame->data[1] = data + size.width() * size.height();
            frame->data[2] = frame->data[1] + size.width() * size.height() / 4;
            frame->linesize[0] = size.width();
            frame->linesize[1] = size.width() / 2;
            frame->linesize[2] = size.width() / 2;
            // The frame carries no time of its own, so the timing in the file is left to the
            // recorder.
            frame->pts = AV_NOPTS_VALUE;
            recorder.writeMp4Frame(frame, 0, false); // releases the frame's buffers
        }
        // Closing is inside the timed span, so whatever the recorder leaves until the end is
        // counted too.
        recorder.closeMp4Encoder();
        const double ours = count / seconds(Clock::now() - start);
        av_frame_free(&frame);

        // Raw video has no header, so the pixel format, size and rate have to be given before the
        // input. The count is the number of whole pictures the recorder was given.
        const double cli = cliFps(
            {QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
             QStringLiteral("-s"), sizeText, QStringLiteral("-r"), QStringLiteral("15"), QStringLiteral("-i"), raw,
             QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-profile:v"), QStringLiteral("high"),
             QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-level"), QStringLiteral("5"),
             QStringLiteral("-tune"), QStringLiteral("zerolatency"), QStringLiteral("-b:v"), QStringLiteral("5M"),
             QStringLiteral("-g"), QStringLiteral("30"), QStringLiteral("-bf"), QStringLiteral("0"),
             QStringLiteral("-an"), file(QStringLiteral("cli-%1.mp4").arg(sizeText))},
            count);
        std::printf("%-10s %16.1f %16.1f\n", qPrintable(sizeText), ours, cli);
        // Removed before the next size because it is large: 150 pictures at 1920x1080 take
        // 466560000 bytes.
        QFile::remove(raw);
    }
}

} // namespace

// Makes the two 1080p streams once, then runs the three benchmarks on them. The streams have to
// exist first: benchDecode reads both and benchConvert reads the H.264 one. Everything is written
// to a temporary directory that is removed when main returns.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so such an argument ends up as the minimum of 10
    // frames.
    if (argc > 1)
        g_frames = std::max(10, atoi(argv[1]));
    // A path already in the environment wins over the one set at build time. It is set before the
    // first ffmpeg call.
    if (qEnvironmentVariableIsEmpty("OCL_FFMPEG"))
        qputenv("OCL_FFMPEG", OCL_FFMPEG_EXE);
    av_log_set_level(AV_LOG_ERROR);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    g_dir = dir.path();
    const QString frames = QString::number(g_frames);
    const QString source = QStringLiteral("testsrc2=size=1920x1080:rate=15");
    // Both streams get a key frame every 30 frames and no B-frames, so pictures are decoded in the
    // order they are shown. The HEVC one is made only if the H.264 one succeeded, and either
    // failure ends the program with 1.
    if (!ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                 QStringLiteral("-frames:v"), frames, QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                 QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                 QStringLiteral("veryfast"), QStringLiteral("-b:v"), QStringLiteral("4M"), QStringLiteral("-g"),
                 QStringLiteral("30"), QStringLiteral("-bf"), QStringLiteral("0"), QStringLiteral("-f"),
                 QStringLiteral("h264"), file(QStringLiteral("1080.264"))})
        || !ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                    QStringLiteral("-frames:v"), frames, QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                    QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-preset"),
                    QStringLiteral("ultrafast"), QStringLiteral("-b:v"), QStringLiteral("4M"),
                    QStringLiteral("-x265-params"), QStringLiteral("log-level=error:keyint=30:bframes=0"),
                    QStringLiteral("-f"), QStringLiteral("hevc"), file(QStringLiteral("1080.265"))}))
        return 1;

    benchDecode();
    benchConvert();
    benchRecorder();
    return 0;
}
