// Memory-card playback under load. The camera simulator runs as its own
// process with one camera whose card holds a long recording of canned
// 1920x1080 15 fps video (H.264, then H.265); the client's PlayBackTask plays
// it at 1x, 4x and 16x for a while each and prints, per row, the rates of
// each stage (sent by the camera, as frame numbers tell; received; decoded;
// handed to the render task; shown), the frame queue's maximum in entries
// and MiB against its bound, drops by cause, the RSS every 5 s and its
// maximum, and the process's CPU. Beside them: ffmpeg decoding a like clip
// on one thread, and 16x with the queue unbounded.
//
//   bench_cardplayback [seconds per row, default 30]
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "cameraprocess.h"
#include "cpumeter.h"
#include "live/display/rendertask.h"
#include "mediafixture.h"
#include "p2papi.h"
#include "p2ptestcontrol.h"
#include "playback/playbacktask.h"
#include "records/videooperatemessage.h"
#include "sessionfixture.h"

namespace {

// The config's camera entry, the list given to startFile and the uid of the device message all
// take this value, so the client finds the simulated camera only while the three agree.
const QString kUid = QStringLiteral("BENCH-CARD-1");

// Installed as Qt's message handler in main. Debug and info messages are dropped, while warnings
// and worse go to stderr and so stay out of the table on stdout.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Blocks the caller for ms but keeps an event loop turning on this thread, so queued signals and
// timers still arrive. The picture counter in main advances only because of that.
void runFor(int ms, const std::function<void()>& sample = {})
{
    QEventLoop loop;
    QTimer sampler;
    // The default argument is an empty function, and calling one throws, so the sampler is
    // connected only when there is something to call. A 30 s run gives about 150 samples.
    if (sample) {
        QObject::connect(&sampler, &QTimer::timeout, sample);
        sampler.start(200);
    }
    // Qt's default coarse timer may be off by about 5%, which would be 1.5 s on a 30 s row.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Tests done before the first pause, so a condition that already holds costs no time. After that
// it is tested between 20 ms turns of the event loop, and has to be cheap and repeatable.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        runFor(20);
    // Asked once more, so a condition met during the last 20 ms slice counts as success although
    // the time is up.
    return done();
}

// Reads the resident size from Linux's /proc. The value there is in kB: "VmRSS:  204800 kB" loses
// its label, is trimmed and split, and 204800 / 1024 gives 200. A result of 0 means that the file
// or the line was not found.
double rssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

bool writeConfig(const QString& path, bool h265)
{
    // The recording runs 60000 s from 00:00:10, to 16:40:10. With 30 s rows at nominal speed, 1x,
    // 4x, 16x and the 20 s unbounded row use about 30 + 120 + 480 + 320 = 950 s of it, so the
    // recording does not end under a measurement.
    QJsonObject day{
        {QStringLiteral("day"), QStringLiteral("today")},
        {QStringLiteral("recordings"), QJsonArray{QJsonObject{{QStringLiteral("start"), QStringLiteral("00:00:10")},
                                                              {QStringLiteral("seconds"), 60000}}}}};
    QJsonObject card{{QStringLiteral("videoCodec"), h265 ? QStringLiteral("h265") : QStringLiteral("h264")},
                     {QStringLiteral("size"), QStringLiteral("1920x1080")},
                     {QStringLiteral("fps"), 15},
                     {QStringLiteral("gop"), 30},
                     {QStringLiteral("media"), QStringLiteral("canned")},
                     {QStringLiteral("days"), QJsonArray{day}}};
    QJsonObject camera{{QStringLiteral("uid"), kUid},
                       {QStringLiteral("password"), QString::fromLatin1(livesession::password())},
                       {QStringLiteral("lenses"), 1},
                       {QStringLiteral("mode"), 2},
                       // The detailed picture at a real camera's rate, so decoding costs what it does at home.
                       {QStringLiteral("picture"), QStringLiteral("detailed")},
                       {QStringLiteral("bitrate"), 3000},
                       {QStringLiteral("card"), card}};
    const QJsonObject config{{QStringLiteral("listen"), QStringLiteral("127.0.0.1")},
                             {QStringLiteral("cameras"), QJsonArray{camera}}};
    QFile file(path);
    // True needs both the open and a non-empty write. The file is closed when the function
    // returns, so the content is flushed before the simulator is started on it.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QJsonDocument(config).toJson()) > 0;
}

// One line of the table. The caller fills codec, speed and bounded, and measure fills the rest.
// Since measure does not write bounded, the caller has to set it to match the argument it passes.
struct Row
{
    QString codec;
    QString speed;
    bool bounded = true;
    double seconds = 0;
    double sendFps = 0;
    double receiveFps = 0;
    double decodeFps = 0;
    double handFps = 0;
    double renderFps = 0;
    int maxQueue = 0;
    double maxQueueMiB = 0;
    int queueDrops = 0;
    int inFlightSkips = 0;
    QList<double> rss;
    double rssMax = 0;
    double cpuPercent = 0;
};

void printRow(const Row& r)
{
    QStringList rss;
    for (double v : r.rss)
        rss << QString::number(v, 'f', 0);
    // OVER BOUND is printed only for a bounded row whose maximum went past either limit; reaching
    // a limit exactly is allowed. MiB is turned back into bytes for the comparison, which loses
    // nothing because 1048576 is a power of two.
    std::printf("%-5s %-4s %-9s send %6.1f recv %6.1f decode %6.1f hand %6.1f render %6.1f fps | queue max %4d "
                "(%5.1f MiB)%s | drops queue %5d in-flight %5d | RSS %s MB, max %.0f | CPU %5.1f%%\n",
                qPrintable(r.codec), qPrintable(r.speed), r.bounded ? "bounded" : "unbounded", r.sendFps, r.receiveFps,
                r.decodeFps, r.handFps, r.renderFps, r.maxQueue, r.maxQueueMiB,
                r.bounded
                        && (r.maxQueue > PlayBackTask::kMaxQueuedFrames
                            || r.maxQueueMiB * 1048576.0 > double(PlayBackTask::kMaxQueuedBytes))
                    ? " OVER BOUND"
                    : "",
                r.queueDrops, r.inFlightSkips, qPrintable(rss.join(QLatin1Char(' '))), r.rssMax, r.cpuPercent);
    // Stdout is fully buffered when piped, and a row takes many seconds, so each one is pushed out
    // as soon as it is ready.
    std::fflush(stdout);
}

// One row: the speed set and confirmed, then `seconds` of playback measured.
bool measure(PlayBackTask& task, int& rendered, int speedIndex, int seconds, bool bounded, Row* row, QString* error)
{
    task.setQueueBoundForTest(bounded);
    // The unbounded 16x row follows the bounded one at the same speed, so it skips the command and
    // the wait for its confirmation.
    if (task.currentSpeedIndex() != speedIndex) {
        task.controlSpeedIndex(speedIndex);
        if (!waitFor([&] { return task.currentSpeedIndex() == speedIndex; }, 5000)) {
            *error = QStringLiteral("speed %1 not confirmed").arg(speedIndex);
            return false;
        }
    }
    // One second at the new settings passes before anything is counted, which leaves the change of
    // speed out of the figures.
    runFor(1000);
    // The counters, the rendered count, the first frame number and the CPU reading are all taken
    // together just before the clock starts, so every rate below covers the same span.
    task.resetCountersForTest();
    rendered = 0;
    const uint32_t firstNumber = task.lastFrameNumber();
    const double cpu0 = wallbench::processCpuMs();
    QElapsedTimer clock;
    clock.start();
    int nextRss = 5000;
    runFor(seconds * 1000, [&] {
        // Samples come every 200 ms, but the list grows only at the first one past 5 s, 10 s and
        // so on. The mark moves by a fixed 5000, so a late sample does not shift the later ones.
        // The maximum uses every sample.
        if (clock.elapsed() >= nextRss) {
            row->rss.append(rssMb());
            nextRss += 5000;
        }
        row->rssMax = std::max(row->rssMax, rssMb());
    });
    // The rates divide by the time that really passed, so a late return from the event loop does
    // not inflate them.
    const double s = clock.elapsed() / 1000.0;
    row->seconds = s;
    // A difference of frame numbers, not a count of arrivals, so frames that never reached the
    // client are included. Going from 1200 to 1650 in 30 s gives 15 fps.
    row->sendFps = (task.lastFrameNumber() - firstNumber) / s;
    row->receiveFps = task.receivedFrames() / s;
    row->decodeFps = task.decodedFrames() / s;
    row->handFps = task.emittedFrames() / s;
    row->renderFps = rendered / s;
    row->maxQueue = task.maxQueuedFrames();
    row->maxQueueMiB = task.maxQueuedBytes() / 1048576.0;
    row->queueDrops = task.droppedQueueFrames();
    // Derived from two counters that were reset together: pictures decoded but not handed on.
    row->inFlightSkips = task.decodedFrames() - task.emittedFrames();
    // CPU milliseconds over wall seconds times 10 is a percentage of one core: 1500 ms in 30 s
    // gives 1500 / 300 = 5%. Several busy threads can take it above 100.
    row->cpuPercent = (wallbench::processCpuMs() - cpu0) / (s * 10.0);
    // Playback goes on after the row, so a completed row puts the bound back and the queue does
    // not keep growing.
    task.setQueueBoundForTest(true);
    return true;
}

// ffmpeg's own single-thread decode of a like 30 s clip: its "bench:" line.
QString ffmpegBaseline(const QString& folder, bool h265)
{
    const QString clip = QDir(folder).filePath(h265 ? QStringLiteral("clip.hevc") : QStringLiteral("clip.h264"));
    QString error;
    // Size, frame rate and the GOP of 30 match the card's video in writeConfig. The encoding is
    // preparation and is not part of the reported time. A failure comes back as text, so the
    // caller prints it in place of the result.
    if (!media::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc2=size=1920x1080:rate=15:duration=30"), QStringLiteral("-c:v"),
                           h265 ? QStringLiteral("libx265") : QStringLiteral("libx264"), QStringLiteral("-g"),
                           QStringLiteral("30"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                           QStringLiteral("-y"), clip},
                          &error))
        return QStringLiteral("clip not made: ") + error.left(200);
    int code = 0;
    const QString out = media::ffmpegOutput({QStringLiteral("-threads"), QStringLiteral("1"),
                                             QStringLiteral("-benchmark"), QStringLiteral("-i"), clip,
                                             QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                                            &code);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("bench: (utime=\\S+ stime=\\S+ rtime=\\S+)")).match(out);
    // 450 frames in the clip.
    if (!m.hasMatch())
        return QStringLiteral("no bench line (exit %1)").arg(code);
    const QRegularExpressionMatch r = QRegularExpression(QStringLiteral("rtime=([0-9.]+)s")).match(m.captured(1));
    const double rtime = r.hasMatch() ? r.captured(1).toDouble() : 0;
    // The clip has 15 x 30 = 450 frames, so an rtime of 3.0 s reads as 150.0 fps. A missing or
    // zero rtime gives 0.0 instead of a division by zero.
    return QStringLiteral("%1, %2 fps").arg(m.captured(1)).arg(rtime > 0 ? 450.0 / rtime : 0.0, 0, 'f', 1);
}

} // namespace

// Runs one full round per codec: a simulator process, a client that connects and starts playing,
// three bounded rows, an unbounded one and the ffmpeg figure. The first failure sets status, which
// skips the remaining rows and ends the codec loop, but the shutdown at the end still runs. Bad
// arguments return 2.
int main(int argc, char* argv[])
{
    // Qt picks its platform plugin while the application object is constructed, so this has to
    // come before it. A value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        qputenv("PULSE_SERVER", "unix:/nonexistent/cardplayback-no-sound-server");
    QGuiApplication app(argc, argv);
    // The pool's default limit is the number of cores. Work that stays in the pool for a long time
    // would use that up and leave later work waiting.
    QThreadPool::globalInstance()->setMaxThreadCount(2048);
    qInstallMessageHandler(quiet);
    int seconds = 30;
    const QStringList args = app.arguments().mid(1);
    bool ok = true;
    if (!args.isEmpty())
        seconds = args.at(0).toInt(&ok);
    // A text that is not a number clears ok and is refused here too. Rows shorter than 5 s are
    // allowed; their RSS list stays empty and only the maximum is filled.
    if (!ok || seconds < 2 || seconds > 3600) {
        std::fprintf(stderr, "usage: bench_cardplayback [seconds per row 2-3600, default 30]\n");
        return 2;
    }
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    // The same path goes to the client's P2P layer here and to each simulator process below, so
    // both sides work from one directory file.
    const QString directory = folder.filePath(QStringLiteral("directory.txt"));
    p2ptest_reset();
    p2ptest_set_directory_file(directory.toUtf8().constData());
    if (avInitialize(200) < 0 || IOTC_Initialize2(0) != 0) {
        std::fprintf(stderr, "bench_cardplayback: the P2P layer did not initialise\n");
        return 1;
    }
    std::printf("Card playback, canned 1920x1080 15 fps, %d s a row; queue bound %d entries or %lld MiB\n", seconds,
                PlayBackTask::kMaxQueuedFrames, PlayBackTask::kMaxQueuedBytes / 1048576);
    int status = 0;
    for (const bool h265 : {false, true}) {
        const QString codec = h265 ? QStringLiteral("H.265") : QStringLiteral("H.264");
        const QString config =
            folder.filePath(h265 ? QStringLiteral("card-h265.json") : QStringLiteral("card-h264.json"));
        wallbench::CameraProcess sim;
        QString error;
        if (!writeConfig(config, h265) || !sim.startFile(config, directory, {kUid}, &error)) {
            std::fprintf(stderr, "bench_cardplayback: %s\n", qPrintable(error));
            status = 1;
            break;
        }
        {
            // The task is given pointers to item and render. Both are declared before it and are
            // therefore destroyed after it.
            VideoOperateMessage item;
            RenderTask render;
            render.initTask();
            int rendered = 0;
            // With render as the context, the counter runs on render's thread, which is this one.
            // A plain int is enough, and it moves only while an event loop runs.
            QObject::connect(&render, &RenderTask::signalUpdateVideoData, &render, [&] { ++rendered; });
            PlayBackTask task;
            task.initTask();
            task.setVideoMessage(0, &item);
            task.setRenderTask(0, &render);
            DeviceMessage camera;
            camera.uid = kUid.toLatin1();
            camera.pwd = livesession::password();
            camera.networkMode = 1;
            camera.isSupportPlayBack = true;
            task.doTask(&camera);
            // 00:01:00 today lies 50 s inside the recording, which starts at 00:00:10.
            const QString start =
                QDateTime(QDate::currentDate(), QTime(0, 1)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            if (!waitFor([&] { return task.isConnected() && !task.isRequestGuardActive(); }, 10000)) {
                std::fprintf(stderr, "bench_cardplayback: %s: no connect\n", qPrintable(codec));
                status = 1;
            } else {
                task.playBackVideoData(start);
                // Waits for a decoded picture, not just for the request to be made, so the first
                // row does not measure the start of the stream.
                if (!waitFor([&] { return task.decodedFrames() > 0; }, 15000)) {
                    std::fprintf(stderr, "bench_cardplayback: %s: no picture\n", qPrintable(codec));
                    status = 1;
                }
            }
            const QStringList speeds{QStringLiteral("1x"), QStringLiteral("4x"), QStringLiteral("16x")};
            // The index is both the position of the label and the speed index given to measure, so
            // the list has to keep the order of the task's speeds.
            for (int i = 0; status == 0 && i < 3; ++i) {
                Row row;
                row.codec = codec;
                row.speed = speeds.at(i);
                if (!measure(task, rendered, i, seconds, true, &row, &error)) {
                    std::fprintf(stderr, "bench_cardplayback: %s\n", qPrintable(error));
                    status = 1;
                    break;
                }
                printRow(row);
            }
            if (status == 0) {
                Row row;
                row.codec = codec;
                row.speed = speeds.at(2);
                row.bounded = false;
                // Limited to 20 s because nothing holds the queue back in this row: 30 becomes 20,
                // while 5 stays 5.
                if (measure(task, rendered, 2, qMin(20, seconds), false, &row, &error))
                    printRow(row);
            }
            std::printf("%-5s ffmpeg -threads 1 -benchmark on a like clip: %s\n", qPrintable(codec),
                        qPrintable(ffmpegBaseline(folder.path(), h265)));
            // The task was started with a pointer to camera, which is declared after it and so is
            // destroyed first. Stopping here ends the work while camera still exists, and before
            // the simulator is stopped.
            task.stopTask();
        }
        sim.stop();
        if (status != 0)
            break;
    }
    std::printf("send: the camera's frame numbers; recv: queued by the video loop; decode: pictures decoded; "
                "hand: pictures handed to the GUI thread (at most %d on their way); render: reached the render "
                "task. Drops: queue = dropped up to a key frame at the bound, in-flight = decoded but not handed "
                "over.\n",
                8);
    // The join comes before the two de-initialise calls, so pooled work has ended when the layer
    // under it goes away.
    livesession::joinPoolThreads();
    avDeInitialize();
    IOTC_DeInitialize();
    return status;
}
