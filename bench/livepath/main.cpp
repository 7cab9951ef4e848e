// The live path under load: camera simulator -> P2P loopback -> session
// (DecodeTask) -> render task -> VideoItem -> surface, for 1, 4 and 9 streams
// of 1920x1080 H.264 at 15, 25 and 30 fps with flat pictures, and with
// detailed ones (textured, moving, noisy, 3000 kb/s) at 25 fps x 1, 4, 9 and
// 15 fps x 9. Per row: frames handed to the surface per second per tile,
// send-to-surface latency matched by frame number, dropped frames by cause,
// the process's CPU and memory, beside what the item's queue rule predicts;
// the CPU ratio (the process's CPU time per received frame over that of
// `ffmpeg -threads 1` decoding a recording of the same frames) and the GUI
// thread's CPU time, beside their targets.
//
//   bench_livepath [seconds per row, default 30] [fps ...]   e.g. bench_livepath 5, bench_livepath 30 25
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include <malloc.h>

#include "arrivaltap.h"
#include "cameraprocess.h"
#include "cpumeter.h"
#include "livestream.h"
#include "p2papi.h"
#include "p2ptestcontrol.h"
#include "sessionfixture.h"
#include "wallbench.h"

using livepath::LiveStream;
using livepath::StreamFigures;

namespace {

constexpr int kGop = 30;
// Left out of the measurements: runRow() lets this time pass between the first pictures of all
// streams and the start of the window.
constexpr int kWarmUpMs = 2000;
// Long enough for every frame sent in the window to be shown or dropped.
constexpr int kDrainMs = 1500;
// Upper limit for all streams of a row together to show a stamped picture; beyond it the row fails
// and the run ends.
constexpr int kStartMs = 20000;
FILE* g_out = stdout;
// Targets of the detailed rows.
constexpr double kRatioTarget = 1.15;
constexpr double kGuiTargetPercent = 25;
pid_t g_guiThread = 0;

// Installed as Qt's message handler: debug and info messages are dropped, warnings and worse go to
// stderr and so stay apart from the table.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Runs the event loop as the application does, calling `sample` every 200 ms.
void runFor(int ms, const std::function<void()>& sample = {})
{
    // A nested event loop keeps the GUI thread delivering queued frames and timers while the bench
    // waits; a plain sleep would hold up the very path being measured. Both timers live on this
    // thread, so `sample` runs here too and may use the caller's locals without a lock.
    QEventLoop loop;
    QTimer sampler;
    if (sample) {
        QObject::connect(&sampler, &QTimer::timeout, sample);
        sampler.start(200);
    }
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Resident memory in MB, read from the VmRSS line, whose value is in kB: "VmRSS: 204800 kB" loses
// its six-character label, is trimmed and split at the space, and 204800 / 1024 gives 200. If the
// file cannot be opened or has no such line, the result is 0.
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

// The prediction for one frame rate, printed in the two "rule" columns. One hand-over every 66 ms
// caps the rate at 1000 / 66, about 15.2 a second, so 25 and 30 fps share that value, while 15 fps
// stays below the cap and keeps all its frames.
struct Rule
{
    int fps;
    double shownPerSec;
    double waitMs;
};
// What the item's rule (six waiting at most, the third-oldest dropped above
// five, one hand-over every 66 ms) gives for a steady stream.
const Rule kRules[] = {{15, 15.0, 33}, {25, 15.2, 271}, {30, 15.2, 248}};

// Null for a rate without a prediction, such as 20 fps given on the command line; printRow() then
// shows "-" in place of the numbers.
const Rule* ruleOf(int fps)
{
    for (const Rule& r : kRules)
        if (r.fps == fps)
            return &r;
    return nullptr;
}

// What one line of the table is made from. main() sets the rate and the picture kind, runRow()
// fills in the rest. The values that start as NAN stay so when they could not be measured, which
// keeps a failed measurement from looking like a zero.
struct Row
{
    int fps = 0;
    int streams = 0;
    bool detailed = false;
    double seconds = 0;
    std::vector<StreamFigures> figures;
    double cpuPercent = 0;
    double cpuMsPerFrame = NAN;    // the process's CPU time per received frame
    double ffmpegMsPerFrame = NAN; // ffmpeg's, on the recording of the same frames
    double guiPercent = NAN;       // the GUI thread's CPU time over the row, % of one core
    livepath::arrivaltap::Recorded recorded; // all streams' recordings together
    double rssPeakMb = 0;
    double rssIdleMb = 0; // before the row's streams started
};

// Nearest-rank percentile, with no interpolation. For ten values, p = 0.5 gives ceil(5) - 1 = 4,
// the fifth smallest, and p = 0.95 gives ceil(9.5) - 1 = 9, the largest. At p = 0 nothing is
// subtracted, since an unsigned index would wrap around below zero. The vector is a copy, so
// sorting leaves the caller's order alone.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t i = size_t(std::ceil(p * double(v.size()))) - (p > 0 ? 1 : 0);
    return v[std::min(i, v.size() - 1)];
}

// Runs one row: starts `count` streams, waits until all of them show pictures, warms up, measures
// for `seconds`, drains, and works out the figures. The decoding by ffmpeg comes last. On failure
// it returns false with the reason in `error`, and main() then ends the run without printing the
// row.
bool runRow(const QStringList& uids, int count, int seconds, const QString& folder, Row* row, QString* error)
{
    // Memory the earlier rows freed goes back to the system, so the row's peak is its own.
    malloc_trim(0);
    // Read before any stream of this row exists; the table sets it beside the peak, so the
    // difference is what the streams cost.
    row->rssIdleMb = rssMb();
    std::vector<std::unique_ptr<LiveStream>> streams;
    for (int i = 0; i < count; ++i) {
        streams.push_back(std::make_unique<LiveStream>(uids.at(i)));
        streams.back()->start();
    }
    auto flowing = [&] {
        bool all = true;
        // isFlowing() stands on the left of && so that it is called on every stream, even after
        // one has answered false. It has a side effect, starting the arrival notes, and a short
        // circuit would delay that for the later streams.
        for (auto& s : streams)
            all = s->isFlowing() && all;
        return all;
    };
    QElapsedTimer clock;
    clock.start();
    // Polled in 20 ms steps through the event loop, because a picture reaches the item by a queued
    // call and would never get there if this loop simply spun.
    while (!flowing() && clock.elapsed() < kStartMs)
        runFor(20);
    if (!flowing()) {
        int n = 0;
        for (auto& s : streams)
            n += s->isFlowing() ? 1 : 0;
        *error = QStringLiteral("only %1 of %2 streams showed pictures within %3 s")
                     .arg(n)
                     .arg(count)
                     .arg(kStartMs / 1000);
        // The sessions have to be gone before the fixture is asked whether the client's handles
        // are closed.
        streams.clear();
        ocltest::CameraSimFixture::clientClosed(5000);
        return false;
    }
    runFor(kWarmUpMs);

    // Every stream's frames are written as they arrive during the row, for ffmpeg to decode afterwards.
    std::vector<QString> recordings;
    // The recordings are opened before the clocks are read, so creating the files falls outside
    // the measured window.
    for (int i = 0; i < count; ++i) {
        recordings.push_back(QDir(folder).filePath(QStringLiteral("stream-%1.h264").arg(i + 1)));
        const std::string path = QFile::encodeName(recordings.back()).toStdString();
        if (!livepath::arrivaltap::record(streams[size_t(i)]->avIndex(), path)) {
            *error = QStringLiteral("cannot write %1").arg(recordings.back());
            return false;
        }
    }
    double peak = rssMb();
    // The CPU readings and the window's start are taken back to back, and again at its end, so
    // that CPU time and wall time cover the same stretch. Neither start-up, warm-up nor drain
    // enters the percentages.
    const double cpu0 = wallbench::processCpuMs();
    const double gui0 = wallbench::threadCpuMs(g_guiThread);
    const double from = livepath::nowMs();
    runFor(seconds * 1000, [&] { peak = std::max(peak, rssMb()); });
    const double to = livepath::nowMs();
    const double cpu1 = wallbench::processCpuMs();
    const double gui1 = wallbench::threadCpuMs(g_guiThread);
    std::vector<livepath::arrivaltap::Recorded> recorded;
    // Ended before the drain, so the files hold frames of the window rather than those that arrive
    // while the queues empty.
    for (auto& s : streams)
        recorded.push_back(livepath::arrivaltap::endRecording(s->avIndex()));
    peak = std::max(peak, rssMb());
    runFor(kDrainMs);

    // Must come before figures(): stop() is what moves the arrivals into the stream, and it ends
    // the receive job that writes the departure notes. The streams themselves are kept until the
    // figures are worked out.
    for (auto& s : streams)
        s->stop();
    row->figures.clear();
    for (auto& s : streams)
        row->figures.push_back(s->figures(from, to));
    streams.clear();
    row->streams = count;
    row->seconds = (to - from) / 1000.0;
    // Percent of one core, so several busy threads can exceed 100: 45000 ms of CPU time in a 30000
    // ms window is 150.
    row->cpuPercent = 100.0 * (cpu1 - cpu0) / (to - from);
    row->guiPercent = 100.0 * (gui1 - gui0) / (to - from);
    row->rssPeakMb = peak;
    // Frames are counted here by arrival time, not by send time, because the CPU time they are
    // divided into was spent on what arrived during the window. Without a single frame the cost
    // per frame stays NAN.
    int received = 0;
    for (const StreamFigures& f : row->figures)
        received += f.received;
    if (received > 0)
        row->cpuMsPerFrame = (cpu1 - cpu0) / double(received);
    // After the row, so that ffmpeg does not share the machine with it.
    double ffmpegMs = 0;
    // Doubles as a failure mark: -1 means that some recording gave no time. It then stays at -1
    // for the remaining streams, whose files are still removed, and the row's ffmpeg figure stays
    // NAN instead of resting on a part of the streams.
    int ffmpegFrames = 0;
    for (size_t i = 0; i < recordings.size(); ++i) {
        const int frames = recorded[i].frames;
        row->recorded.frames += frames;
        row->recorded.keyFrames += recorded[i].keyFrames;
        row->recorded.keyBytes += recorded[i].keyBytes;
        row->recorded.otherBytes += recorded[i].otherBytes;
        const double perFrame = wallbench::ffmpegMsPerFrame(recordings[i], frames);
        QFile::remove(recordings[i]);
        if (std::isnan(perFrame) || ffmpegFrames < 0) {
            ffmpegFrames = -1;
            continue;
        }
        // Weighted by frames: 750 frames at 2 ms and 750 at 3 ms add up to 3750 ms, which over
        // 1500 frames is 2.5 ms a frame.
        ffmpegMs += perFrame * double(frames);
        ffmpegFrames += frames;
    }
    if (ffmpegFrames > 0)
        row->ffmpegMsPerFrame = ffmpegMs / double(ffmpegFrames);
    if (!ocltest::CameraSimFixture::clientClosed(5000)) {
        *error = QStringLiteral("the sessions left P2P handles open: %1").arg(ocltest::CameraSimFixture::countersText());
        return false;
    }
    return true;
}

// "avg (worst)" of a per-stream count.
QString avgWorst(const std::vector<StreamFigures>& figures, int StreamFigures::*field)
{
    double sum = 0;
    int worst = 0;
    for (const StreamFigures& f : figures) {
        sum += f.*field;
        worst = std::max(worst, f.*field);
    }
    return QStringLiteral("%1 (%2)").arg(sum / double(figures.size()), 0, 'f', 1).arg(worst);
}

// Two lines of headings, whose column widths have to match those in printRow(). It flushes, as
// printRow() does, so the table can be followed while a long run is still going.
void printHeader(int seconds)
{
    std::fprintf(g_out,
                 "Live path, 1920x1080 H.264 (key frame every %d), camera simulator in its own process; "
                 "%d s a row after %d s warm-up\n",
                 kGop, seconds, kWarmUpMs / 1000);
    std::fprintf(g_out,
                 "%-8s %3s %4s | %6s | %-19s %5s | %-19s | %-14s %5s | %-10s %-12s %-10s %-8s | %5s %-12s | %-21s "
                 "| %-13s\n",
                 "picture", "fps", "strm", "sent/s", "shown/s avg (worst)", "rule", "send->surface ms", "item wait ms",
                 "rule", "cap 8", "thinning", "SDK loss", "other", "CPU%", "RSS MB", "CPU ratio (target)",
                 "GUI % (target)");
    std::fprintf(g_out,
                 "%-8s %3s %4s | %6s | %-19s %5s | %-19s | %-14s %5s | %-43s | %5s %-12s | %-21s | %-13s\n", "", "",
                 "", "", "", "", "p50 / p95 / max", "mean (p95)", "", "dropped frames per stream: avg (worst)", "",
                 "peak (idle)", "client/ffmpeg ms/frame", "");
    std::fflush(g_out);
}

void printRow(const Row& row)
{
    // The samples of all streams are pooled before the percentiles are taken. Averaging one
    // percentile per stream would give a different number and could hide a slow tile.
    std::vector<double> latency;
    std::vector<double> wait;
    double shown = 0;
    // For the shown rate the worst stream is the lowest one, so this starts high and takes the
    // minimum, unlike avgWorst(), where more is worse.
    double shownWorst = 1e9;
    double sent = 0;
    int unreadable = 0;
    for (const StreamFigures& f : row.figures) {
        latency.insert(latency.end(), f.sendToSurfaceMs.begin(), f.sendToSurfaceMs.end());
        wait.insert(wait.end(), f.itemToSurfaceMs.begin(), f.itemToSurfaceMs.end());
        shown += f.shownPerSec;
        shownWorst = std::min(shownWorst, f.shownPerSec);
        sent += f.sent;
        unreadable += f.unreadable;
    }
    const double n = double(row.figures.size());
    const double meanWait = wait.empty() ? NAN : std::accumulate(wait.begin(), wait.end(), 0.0) / double(wait.size());
    const Rule* rule = ruleOf(row.fps);
    const QString shownText = QStringLiteral("%1 (%2)").arg(shown / n, 0, 'f', 1).arg(shownWorst, 0, 'f', 1);
    const QString latencyText = QStringLiteral("%1 / %2 / %3")
                                    .arg(percentile(latency, 0.5), 0, 'f', 0)
                                    .arg(percentile(latency, 0.95), 0, 'f', 0)
                                    .arg(percentile(latency, 1.0), 0, 'f', 0);
    const QString waitText =
        QStringLiteral("%1 (%2)").arg(meanWait, 0, 'f', 0).arg(percentile(wait, 0.95), 0, 'f', 0);
    // The targets are for detailed pictures (the GUI thread's at nine 25 fps streams).
    const double ratio = row.cpuMsPerFrame / row.ffmpegMsPerFrame;
    QString ratioText = QStringLiteral("%1 (%2)").arg(ratio, 0, 'f', 2).arg(
        row.detailed ? QStringLiteral("<=%1").arg(kRatioTarget, 0, 'f', 2) : QStringLiteral("-"));
    // Written as a negation so that NAN counts as a miss: every comparison with NAN is false, and
    // a ratio that could not be measured must not pass for a target met. The GUI check below works
    // the same way.
    if (row.detailed && !(ratio <= kRatioTarget))
        ratioText += QStringLiteral(" MISS");
    const bool guiTarget = row.detailed && row.fps == 25 && row.streams == 9;
    QString guiText = QStringLiteral("%1 (%2)").arg(row.guiPercent, 0, 'f', 1).arg(
        guiTarget ? QStringLiteral("<%1").arg(kGuiTargetPercent, 0, 'f', 0) : QStringLiteral("-"));
    if (guiTarget && !(row.guiPercent < kGuiTargetPercent))
        guiText += QStringLiteral(" MISS");
    // The sent column is per stream and second: nine streams with 750 frames each over 30 s give
    // 6750 / 9 / 30 = 25.
    std::fprintf(g_out,
                 "%-8s %3d %4d | %6.1f | %-19s %5s | %-19s | %-14s %5s | %-10s %-12s %-10s %-8s | %5.0f %4.0f (%3.0f) "
                 "| %-21s | %-13s\n",
                 row.detailed ? "detailed" : "flat", row.fps, row.streams, sent / n / row.seconds,
                 qPrintable(shownText),
                 rule ? qPrintable(QString::number(rule->shownPerSec, 'f', 1)) : "-", qPrintable(latencyText),
                 qPrintable(waitText), rule ? qPrintable(QString::number(rule->waitMs, 'f', 0)) : "-",
                 qPrintable(avgWorst(row.figures, &StreamFigures::capDrops)),
                 qPrintable(avgWorst(row.figures, &StreamFigures::thinned)),
                 qPrintable(avgWorst(row.figures, &StreamFigures::sdkLoss)),
                 qPrintable(avgWorst(row.figures, &StreamFigures::other)), row.cpuPercent, row.rssPeakMb,
                 row.rssIdleMb, qPrintable(ratioText), qPrintable(guiText));
    // What the camera really sent: the recording's rate and mean frame sizes.
    const livepath::arrivaltap::Recorded& r = row.recorded;
    const int others = r.frames - r.keyFrames;
    // The recording's length is taken as frames over the nominal rate, not as the window's length,
    // since a recording may start later than the window. 750 frames at 25 fps are 30 s, so
    // 11250000 bytes come to 3000 kb/s. The checks for zero key frames or P-frames avoid dividing
    // by zero.
    const QString input =
        r.frames > 0 ? QStringLiteral("stream %1 kb/s, key frame %2 KB, P-frame %3 KB")
                           .arg((r.keyBytes + r.otherBytes) * 8.0 / 1000.0 / (double(r.frames) / row.fps), 0, 'f', 0)
                           .arg(r.keyFrames ? r.keyBytes / r.keyFrames / 1000.0 : 0.0, 0, 'f', 1)
                           .arg(others > 0 ? r.otherBytes / others / 1000.0 : 0.0, 0, 'f', 2)
                     : QStringLiteral("nothing recorded");
    std::fprintf(g_out, "%-8s %-135s   %.2f / %.2f\n", "", qPrintable(input), row.cpuMsPerFrame,
                 row.ffmpegMsPerFrame);
    if (unreadable > 0)
        std::fprintf(g_out, "         (%d pictures handed to the surfaces had no readable stamp)\n", unreadable);
    std::fflush(g_out);
}

void printLegend()
{
    std::fprintf(g_out,
                 "sent/s: frames the camera sent per stream and second; shown/s: frames each item handed to its "
                 "surface per second;\n"
                 "send->surface: camera send time to the hand-over of the same frame number, all streams pooled; "
                 "item wait: from the frame's arrival\n"
                 "at the item to its hand-over; rule: what the item's queue rule predicts; cap 8: the session's "
                 "bound of frames in flight was full;\n"
                 "thinning: dropped from the item's queue; SDK loss: frame numbers that did not arrive whole; "
                 "other: arrived,\n"
                 "but no picture with a readable stamp left the session (the decoder gave none or a damaged one);\n"
                 "CPU%%: process CPU time over the row in %% of one core (client and bench bookkeeping; the "
                 "simulator runs in its own process);\n"
                 "RSS: the process's resident memory, peak during the row and before its streams started;\n"
                 "CPU ratio: the process's CPU time per frame received in the row over ffmpeg's (-threads 1, "
                 "without its start-up) per frame\n"
                 "of the same frames, recorded as they arrived (each stream from its first key frame in the row); "
                 "below it both in ms,\n"
                 "and the recorded stream's rate (at the camera's frame rate) with its mean key-frame and P-frame "
                 "sizes;\n"
                 "GUI %%: the GUI thread's CPU time over the row (/proc/self/task/<tid>/stat) in %% of one core; "
                 "(target) and MISS: for detailed rows.\n"
                 "flat: a grey picture with a small moving square (about 70 kb/s); detailed: a panning textured "
                 "scene with a light sweep,\n"
                 "a moving box and sensor noise, encoded at 3000 kb/s (x264 superfast: CABAC, deblocking).\n");
    std::fflush(g_out);
}

} // namespace

// Reads the arguments, brings up the P2P layer, then runs the rows set by set, each set with its
// own camera simulator. Exit code 2 stands for bad arguments, 1 for a failed set-up or row. The
// environment is filled in before the application object exists, because Qt picks its platform
// plugin while constructing it; values already set are respected.
int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Sound output is not measured: no sound server is asked for.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        qputenv("PULSE_SERVER", "unix:/nonexistent/livepath-no-sound-server");
    QGuiApplication app(argc, argv);
    // Taken here because main() runs on the GUI thread; runRow() later reads that thread's CPU
    // time by this id.
    g_guiThread = wallbench::currentThreadId();
    QThreadPool::globalInstance()->setMaxThreadCount(2048);
    qInstallMessageHandler(quiet);

    int seconds = 30;
    std::vector<int> rates{15, 25, 30};
    const QStringList args = app.arguments().mid(1);
    bool ok = true;
    if (!args.isEmpty())
        seconds = args.at(0).toInt(&ok);
    // `ok` is still true when no argument was given, so the default passes; text that is no number
    // fails through `ok`.
    if (!ok || seconds < 1 || seconds > 3600) {
        std::fprintf(stderr, "usage: bench_livepath [seconds per row 1-3600, default 30] [fps 1-60 ...]\n");
        return 2;
    }
    if (args.size() > 1) {
        rates.clear();
        for (const QString& a : args.mid(1)) {
            const int fps = a.toInt(&ok);
            if (!ok || fps < 1 || fps > 60) {
                std::fprintf(stderr, "bench_livepath: bad frame rate %s\n", qPrintable(a));
                return 2;
            }
            rates.push_back(fps);
        }
    }

    g_out = wallbench::figuresOnly();
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "bench_livepath: no temporary folder\n");
        return 1;
    }
    const QString directory = folder.filePath(QStringLiteral("directory.txt"));
    p2ptest_reset();
    p2ptest_set_directory_file(directory.toUtf8().constData());
    if (avInitialize(200) < 0 || IOTC_Initialize2(0) != 0) {
        std::fprintf(stderr, "bench_livepath: the P2P layer did not initialise\n");
        return 1;
    }

    const std::vector<int> counts{1, 4, 9};
    // The simulator is started with as many cameras as the largest row needs, nine, and smaller
    // rows use the first ones of its list.
    const int cameras = *std::max_element(counts.begin(), counts.end());
    std::fprintf(g_out, "RSS before the first stream: %.0f MB\n", rssMb());
    printHeader(seconds);
    struct Set
    {
        bool detailed;
        int fps;
        std::vector<int> counts;
    };
    // With the default rates this makes three flat sets of three rows plus detailed sets of three
    // and one, 13 rows in all. Asking for 15 fps alone leaves four: flat with 1, 4 and 9 streams
    // and detailed with 9.
    std::vector<Set> sets;
    for (int fps : rates)
        sets.push_back({false, fps, counts});
    // Detailed pictures: 25 fps x 1, 4, 9 and 15 fps x 9 (those of the asked rates).
    for (const Set& s : {Set{true, 25, {1, 4, 9}}, Set{true, 15, {9}}})
        if (std::find(rates.begin(), rates.end(), s.fps) != rates.end())
            sets.push_back(s);
    int status = 0;
    for (const Set& set : sets) {
        // A new simulator for each set, as rate and picture kind are fixed when it starts; the
        // rows within a set share it.
        wallbench::CameraProcess sim;
        QString error;
        if (!sim.start(folder.path(), directory, cameras, set.fps, kGop, set.detailed, &error)) {
            std::fprintf(stderr, "bench_livepath: %s\n", qPrintable(error));
            status = 1;
            break;
        }
        for (int count : set.counts) {
            Row row;
            row.fps = set.fps;
            row.detailed = set.detailed;
            if (!runRow(sim.uids(), count, seconds, folder.path(), &row, &error)) {
                std::fprintf(stderr, "bench_livepath: %s %d fps, %d streams: %s\n",
                             set.detailed ? "detailed" : "flat", set.fps, count, qPrintable(error));
                status = 1;
                // Leaves the loop over stream counts only. The simulator is still stopped below,
                // and the check of `status` then ends the loop over sets.
                break;
            }
            printRow(row);
        }
        sim.stop();
        if (status != 0)
            break;
    }
    if (status == 0)
        printLegend();
    // The pool's threads are joined before the P2P layer is shut down, so no job is left running
    // on a layer that is gone.
    livesession::joinPoolThreads();
    avDeInitialize();
    IOTC_DeInitialize();
    return status;
}
