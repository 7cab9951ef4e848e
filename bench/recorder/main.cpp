// The live client's MP4 recorder under a live session: the camera simulator
// streams H.264 over the P2P loopback stand-in, the session decodes it and
// records each lens with operateMp4File. For 1280x720 and 1920x1080, 15 and
// 25 frames/s, one and two lenses, each recording runs for the given time.
// Per lens: the video packets in the file over the recorded seconds, the MP4
// queue's mean and maximum length (sampled every 20 ms), the pictures dropped
// at the queue's cap, and the file size. Beside it, the ffmpeg CLI encodes
// pictures of the same size and rate for the same time with the recorder's
// libx264 options (threads left at the codec's default, as the recorder does).
//   bench_recorder [seconds per recording, default 60]
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#include "framestamp.h"
#include "live/display/rendertask.h"
#include "live/session/decodetask.h"
#include "mediafixture.h"
#include "mediasessionfixture.h"
#include "records/devicemessage.h"
#include "records/videooperatemessage.h"
#include "sessionfixture.h"
#include "wallbench.h"

namespace {

// Takes the result table; main() replaces it with the stream from wallbench::figuresOnly(), while
// progress and errors go to stderr.
FILE* g_out = stdout;
int g_seconds = 60;

// Warnings and worse go to stderr; the sessions' information lines are dropped.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

void progress(const QString& text)
{
    std::fprintf(stderr, "bench_recorder: %s\n", qPrintable(text));
}

// Waits inside an event loop rather than sleeping, so timers and queued calls of this thread go on
// during a recording.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Tests done() about every 10 ms and once more at the end, so a condition met in the last wait
// still counts as success.
bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        waitMs(10);
    return done();
}

// The session with the drop counters of its recordings in view.
class RecorderTask : public DecodeTask
{
public:
    // Pictures dropped at the MP4 queue's cap since the lens's recording started.
    int droppedPictures(int lens) const { return m_lens[lens].mp4DroppedVideo.load(); }
};

// User and system time of all threads of this process. The ffmpeg CLI runs as a process of its own
// and isn't in it. Only the difference of two calls is of use.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

struct Config
{
    QSize size;
    int fps = 15;
    int lenses = 1;
};

// All zero stands for a failed encode: cliEncode() returns it that way, and main() tests fps for
// it.
struct CliResult
{
    double fps = 0;
    double cpuMs = 0; // user + system time per frame
};

struct LensResult
{
    int lens = -1;          // from the frame stamp of the file's first picture, -1 unread
    double seconds = 0;     // from the start to the stop of the recording
    int packets = 0;        // video packets in the file
    double meanQueue = 0;
    int maxQueue = 0;
    int dropped = 0;
    qint64 bytes = 0;
    double audioSeconds = 0;
    double processCores = 0; // CPU time of the whole process over the recording time
    CliResult same;          // the ffmpeg CLI re-encoding the file's pictures
};

QString sizeText(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Picks one time out of ffmpeg's -benchmark text: "rtime=2.500s" with the name "rtime" gives 2.5.
// A missing value is -1 and not 0, because a short run can truly report 0 s of system time.
double benchValue(const QString& output, const char* name)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("%1=([0-9.]+)s").arg(QLatin1String(name))).match(output);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// ffmpeg applies options to the file named after them, so the output path has to stay last. -an
// leaves the sound out, so re-encoding a recorded file measures its pictures alone.
QStringList recorderOptions(const QString& output)
{
    return {QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
            QStringLiteral("-profile:v"), QStringLiteral("high"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
            QStringLiteral("-level"), QStringLiteral("5"), QStringLiteral("-tune"), QStringLiteral("zerolatency"),
            QStringLiteral("-b:v"), QStringLiteral("5M"), QStringLiteral("-g"), QStringLiteral("30"),
            QStringLiteral("-bf"), QStringLiteral("0"), QStringLiteral("-an"), output};
}

// The CLI encoding its input with the recorder's options (-benchmark figures).
CliResult cliEncode(const QStringList& input, const QString& output)
{
    // The input arguments come before the encoder options, which would otherwise be applied to the
    // input. -nostdin keeps ffmpeg from reading the terminal, and -y lets it overwrite a file
    // without asking.
    const QStringList args = QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                         QStringLiteral("-y"), QStringLiteral("-benchmark")}
                             + input + recorderOptions(output);
    int code = 0;
    const QString text = media::ffmpegOutput(args, &code);
    // Just the cost of the encode matters; the file is removed whether it succeeded or not.
    QFile::remove(output);
    const double real = benchValue(text, "rtime");
    const double user = benchValue(text, "utime");
    const double system = benchValue(text, "stime");
    int frames = 0;
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("frame=\\s*([0-9]+)")).globalMatch(text);
    // ffmpeg repeats its progress line with a growing count, so the last match is the final number
    // of frames.
    while (it.hasNext())
        frames = it.next().captured(1).toInt();
    if (code != 0 || real <= 0 || user < 0 || system < 0 || frames <= 0) {
        std::fprintf(stderr, "ffmpeg encode failed:\n%s\n", qPrintable(text.right(2000)));
        return {};
    }
    // For example 900 frames in 3 s real time with 10 s user and 0.8 s system time give 300 fps
    // and 12 ms per frame. The CPU time per frame can exceed the real time per frame, since the
    // encoder works on several threads.
    return {frames / real, (user + system) * 1000.0 / frames};
}

// One recording of every lens of a camera; false with a message on failure.
bool record(const Config& config, const livemedia::MediaFolders& folders, const QString& work, int round,
            QVector<LensResult>* results, QString* error)
{
    const QString uid = QStringLiteral("BENCH-REC-%1").arg(round);
    CameraConfig camera = livesession::camera(uid, config.lenses, 2);
    camera.fps = config.fps;
    camera.sizes[1] = config.size; // the session's default clarity
    ocltest::CameraSimFixture fixture;
    if (!fixture.start({camera})) {
        *error = QStringLiteral("the camera simulator did not start");
        return false;
    }
    // Recordings left from before would upset the file count checked further down, which expects
    // exactly one file per lens.
    for (const QString& f : folders.files(folders.videoDir()))
        QFile::remove(QDir(folders.videoDir()).filePath(f));

    QVector<LensResult> lenses(config.lenses);
    {
        // Two entries, as are the clocks and sums below: config.lenses must not exceed 2.
        RenderTask render[2]; // outlives the session
        auto* task = new RecorderTask;
        livesession::Session session(uid, config.lenses == 2 ? 1 : 0, 1, livesession::password(), task);
        for (int lens = 0; lens < config.lenses; ++lens) {
            // Both render tasks are set up and attached before the session starts.
            render[lens].initTask();
            task->setRenderTask(lens, &render[lens]);
        }
        session.start();
        if (!session.waitShown(20000)) {
            *error = QStringLiteral("the session showed no stream");
            return false;
        }
        waitMs(1500); // the decoder and the sound settle

        // One clock per lens, because the recordings start one after the other and each is
        // measured from its own start.
        QElapsedTimer clock[2];
        for (int lens = 0; lens < config.lenses; ++lens) {
            if (!task->operateMp4File(lens, true)) {
                *error = QStringLiteral("operateMp4File(%1, true) refused").arg(lens);
                return false;
            }
            clock[lens].start();
        }
        qint64 sum[2] = {0, 0};
        int samples = 0;
        const double cpuStart = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // Both lenses are sampled in the same round, so they share one sample count. A round takes
        // at least its 20 ms wait, which makes about 3000 samples at most in 60 s.
        while (wall.elapsed() < g_seconds * 1000LL) {
            for (int lens = 0; lens < config.lenses; ++lens) {
                const int queued = task->mp4QueuedPictures(lens);
                sum[lens] += queued;
                lenses[lens].maxQueue = std::max(lenses[lens].maxQueue, queued);
            }
            ++samples;
            waitMs(20);
        }
        for (int lens = 0; lens < config.lenses; ++lens) {
            task->operateMp4File(lens, false);
            // Read after the stop call has returned, so the time spent in that call belongs to the
            // recording's seconds.
            lenses[lens].seconds = clock[lens].elapsed() / 1000.0;
            lenses[lens].meanQueue = samples ? double(sum[lens]) / samples : 0;
        }
        // Cores kept busy on average: 90 s of CPU time over 60 s is 1.5. It is one figure for the
        // process, repeated for both lenses, and it is taken before the wait below, so what the
        // writers do after that isn't counted.
        const double cores = (processCpuSeconds() - cpuStart) / (wall.elapsed() / 1000.0);
        for (LensResult& r : lenses)
            r.processCores = cores;
        // A writer may still be running after its stop. The drop counters and the files are read
        // only once all of them have ended.
        const bool ended = waitUntil(
            [&] {
                for (int lens = 0; lens < config.lenses; ++lens)
                    if (task->isRecordingWriterRunning(lens))
                        return false;
                return true;
            },
            60000);
        if (!ended) {
            *error = QStringLiteral("a recording writer did not end within 60 s of its stop");
            return false;
        }
        // Read inside this block, while the session and its task still exist.
        for (int lens = 0; lens < config.lenses; ++lens)
            lenses[lens].dropped = task->droppedPictures(lens);
    }
    // The session was destroyed at the end of the block above, so the handle check that follows
    // sees the state after its teardown.
    fixture.stop();
    if (!ocltest::CameraSimFixture::allClosed()) {
        *error = QStringLiteral("P2P handles left open after the session");
        return false;
    }

    const QStringList files = folders.files(folders.videoDir());
    if (files.size() != config.lenses) {
        *error = QStringLiteral("%1 recordings for %2 lenses").arg(files.size()).arg(config.lenses);
        return false;
    }
    // Each file is matched to its lens by the stamp on its first picture.
    QVector<LensResult> ordered = lenses;
    // Keeps two files from landing in the same slot. With as many files as lenses, a free slot is
    // left for each file.
    QVector<bool> taken(config.lenses, false);
    for (int i = 0; i < files.size(); ++i) {
        const QString path = QDir(folders.videoDir()).filePath(files.at(i));
        const media::RecordingInfo info = media::probeRecording(path);
        if (!info.opened || info.videoPackets == 0) {
            *error = QStringLiteral("%1 holds no video").arg(files.at(i));
            return false;
        }
        int lens = -1;
        const media::YuvPicture& first = info.firstPicture;
        // The stamp is read from the luma plane at the start of the data, with the width as its
        // stride, so at least width x height bytes must be there.
        if (first.width > 0 && first.planes.size() >= first.width * first.height) {
            const FrameStamp::Value stamp = FrameStamp::read(
                reinterpret_cast<const uint8_t*>(first.planes.constData()), first.width, first.width, first.height);
            if (stamp.valid && stamp.lens >= 0 && stamp.lens < config.lenses && !taken[stamp.lens])
                lens = stamp.lens;
        }
        // A file whose stamp is unread, out of range or already taken goes to the first free slot
        // and keeps lens -1. If the first file is unread it takes slot 0; a second file stamped 0
        // then finds that taken and goes to slot 1, also as -1.
        const int slot = lens >= 0 ? lens : int(std::find(taken.begin(), taken.end(), false) - taken.begin());
        taken[slot] = true;
        // The slot already holds the seconds, queue figures and drops measured during the
        // recording; the figures from the file are added to them.
        LensResult& r = ordered[slot];
        r.lens = lens;
        r.packets = info.videoPackets;
        r.bytes = QFileInfo(path).size();
        // 480000 samples count as 60 s.
        r.audioSeconds = info.audioSamples / 8000.0;
        // Has to run before the recording is removed below. A failure here doesn't end the round;
        // it leaves zeros in the "same" columns.
        r.same = cliEncode({QStringLiteral("-i"), path}, QDir(work).filePath(QStringLiteral("same.mp4")));
        QFile::remove(path);
    }
    *results = ordered;
    return true;
}

// testsrc2 pictures (a cheap source: testsrc costs several times more per
// picture) of the size and rate for the recording time.
CliResult cliEncodeTestSource(const QSize& size, int fps, const QString& output)
{
    // -t follows the input and so limits the output: 60 s at 15 fps encodes 900 pictures.
    return cliEncode({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc2=size=%1:rate=%2").arg(sizeText(size)).arg(fps), QStringLiteral("-t"),
                      QString::number(g_seconds)},
                     output);
}

} // namespace

int main(int argc, char* argv[])
{
    // The platform is chosen when the QGuiApplication is constructed, so this has to come before
    // it. A value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("OCL_FFMPEG"))
        qputenv("OCL_FFMPEG", OCL_FFMPEG_EXE);
    QGuiApplication app(argc, argv);
    // The pool's default limit follows the number of cores. Tasks that hold a thread for long
    // could use it up and leave others queued, which would distort the measurement.
    QThreadPool::globalInstance()->setMaxThreadCount(2048);
    if (argc > 1) {
        bool ok = false;
        g_seconds = QString::fromLocal8Bit(argv[1]).toInt(&ok);
        // ok is false for text that isn't a whole number, so "abc" and "1" both end with the usage
        // line.
        if (!ok || g_seconds < 2 || g_seconds > 3600) {
            std::fprintf(stderr, "usage: bench_recorder [seconds per recording, 2 to 3600; default 60]\n");
            return 2;
        }
    }
    qInstallMessageHandler(quiet);
    // The machine-wide settings go to a private folder, the media folders too.
    QTemporaryDir systemSettings;
    QTemporaryDir work;
    livemedia::MediaFolders folders;
    if (!systemSettings.isValid() || !work.isValid() || !folders.setUp()) {
        std::fprintf(stderr, "bench_recorder: no temporary folders\n");
        return 1;
    }
    // Set before the first session is created, since QSettings objects made earlier wouldn't
    // follow the new path.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, systemSettings.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, systemSettings.path());
    g_out = wallbench::figuresOnly();

    struct Row
    {
        Config config;
        QVector<LensResult> lenses;
    };
    QVector<Row> rows;
    // Keyed by size and rate, such as "1280x720@15": the one-lens and two-lens rows share one CLI
    // encode.
    QMap<QString, CliResult> cli;
    int round = 0;
    // Two sizes, two rates and two lens counts make 8 recordings, at least 8 minutes with the
    // default time, plus 4 test source encodes. The table is printed after the last one, so a
    // failure on the way ends the run without it.
    for (const QSize& size : {QSize(1280, 720), QSize(1920, 1080)}) {
        for (int fps : {15, 25}) {
            for (int lenses : {1, 2}) {
                const Config config{size, fps, lenses};
                progress(QStringLiteral("recording %1 at %2 fps, %3 lens(es), %4 s")
                             .arg(sizeText(size))
                             .arg(fps)
                             .arg(lenses)
                             .arg(g_seconds));
                Row row{config, {}};
                QString error;
                // The round number goes into the camera's uid, so no two recordings use the same
                // one.
                if (!record(config, folders, work.path(), ++round, &row.lenses, &error)) {
                    std::fprintf(stderr, "bench_recorder: %s at %d fps, %d lens(es): %s\n", qPrintable(sizeText(size)),
                                 fps, lenses, qPrintable(error));
                    return 1;
                }
                rows.append(row);
            }
            progress(QStringLiteral("ffmpeg CLI %1 at %2 fps, %3 s").arg(sizeText(size)).arg(fps).arg(g_seconds));
            const CliResult encoded =
                cliEncodeTestSource(size, fps, QDir(work.path()).filePath(QStringLiteral("cli.mp4")));
            if (encoded.fps <= 0) {
                std::fprintf(stderr, "bench_recorder: the ffmpeg CLI encode failed\n");
                return 1;
            }
            cli.insert(QStringLiteral("%1@%2").arg(sizeText(size)).arg(fps), encoded);
        }
    }
    livesession::joinPoolThreads();

    std::fprintf(g_out,
                 "\nMP4 recorder of a live session (camera simulator, H.264 in; libx264 high/veryfast/level 5/"
                 "zerolatency,\n5 Mb/s, GOP 30, no B-frames, 1/15 s time grid), %d s per recording\n",
                 g_seconds);
    std::fprintf(g_out, "%-9s %3s %6s %4s %5s %5s %7s %6s %5s %7s %7s %7s %5s %7s %7s %8s %8s\n", "size", "fps",
                 "lenses", "lens", "rec s", "pics", "enc fps", "q mean", "q max", "dropped", "file MB", "audio s",
                 "cores", "cli fps", "cli CPU", "same fps", "same CPU");
    for (const Row& row : rows) {
        const CliResult c = cli.value(QStringLiteral("%1@%2").arg(sizeText(row.config.size)).arg(row.config.fps));
        for (int i = 0; i < row.lenses.size(); ++i) {
            const LensResult& r = row.lenses.at(i);
            // A question mark, as in "0?", says the file couldn't be matched by its stamp and the
            // number is just its slot.
            const QString lens = r.lens >= 0 ? QString::number(r.lens) : QStringLiteral("%1?").arg(i);
            // 900 packets over 60.0 s print as 15.0 enc fps. File sizes are in millions of bytes,
            // and a recording time of 0 prints 0 instead of dividing by it.
            std::fprintf(g_out,
                         "%-9s %3d %6d %4s %5.1f %5d %7.1f %6.2f %5d %7d %7.2f %7.1f %5.2f %7.1f %7.1f %8.1f %8.1f\n",
                         qPrintable(sizeText(row.config.size)), row.config.fps, row.config.lenses, qPrintable(lens),
                         r.seconds, r.packets, r.seconds > 0 ? r.packets / r.seconds : 0, r.meanQueue, r.maxQueue,
                         r.dropped, r.bytes / 1e6, r.audioSeconds, r.processCores, c.fps, c.cpuMs, r.same.fps,
                         r.same.cpuMs);
        }
    }
    std::fprintf(g_out,
                 "enc fps: video packets in the file / recorded seconds (at most 15: pictures are placed on the\n"
                 "  1/15 s grid, a second one on a slot is skipped).\n"
                 "q mean/max: pictures in the MP4 queue, sampled every 20 ms (cap 30); dropped: pictures dropped\n"
                 "  at the cap; audio s: sound decoded from the file; cores: CPU time of the whole process (camera\n"
                 "  simulator, session, decoders, recorder) over the recording time.\n"
                 "cli: `ffmpeg -f lavfi -i testsrc2` of the same size and rate for the same time, encoded with the\n"
                 "  same libx264 options; same: the CLI re-encoding the recorded file's own pictures that way.\n"
                 "  fps over its real time, CPU in ms (user + system) per frame.\n");
    std::fflush(g_out);
    return 0;
}
