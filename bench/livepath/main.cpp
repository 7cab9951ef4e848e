// The live path under load: camera simulator -> P2P loopback -> session
// (DecodeTask) -> render task -> VideoItem -> surface, for 1, 4 and 9 streams
// of 1920x1080 H.264 at 15, 25 and 30 fps. Per row: frames handed to the
// surface per second per tile, send-to-surface latency matched by frame
// number, dropped frames by cause, and the process's CPU and memory, beside
// what the item's queue rule predicts.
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
#include <sys/resource.h>

#include "arrivaltap.h"
#include "cameraprocess.h"
#include "livestream.h"
#include "p2papi.h"
#include "p2ptestcontrol.h"
#include "sessionfixture.h"
#include "wallbench.h"

using livepath::LiveStream;
using livepath::StreamFigures;

namespace {

// Given to the simulator as the key frame interval and repeated in the table's heading.
constexpr int kGop = 30;
constexpr int kWarmUpMs = 2000;
// Long enough for every frame sent in the window to be shown or dropped.
constexpr int kDrainMs = 1500;
// How long the streams of a row may take, together, until pictures flow in all of them.
constexpr int kStartMs = 20000;
// Replaced in main by the stream wallbench::figuresOnly() returns; the table is printed through
// it.
FILE* g_out = stdout;

// Drops Qt's debug and info messages and sends the rest to stderr, away from the figures.
void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Runs the event loop as the application does, calling `sample` every 200 ms.
void runFor(int ms, const std::function<void()>& sample = {})
{
    QEventLoop loop;
    QTimer sampler;
    // Without a function there is nothing to connect. The timer is local, so sampling ends when
    // this function returns.
    if (sample) {
        QObject::connect(&sampler, &QTimer::timeout, sample);
        sampler.start(200);
    }
    // Qt's default coarse timer may be off by 5 percent, which would be 1.5 s in a row of 30 s.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // Queued signals and timers of this thread are served only while a loop runs, so runRow waits
    // through this function and not by sleeping.
    loop.exec();
}

// User plus system time of the process with all its threads. RUSAGE_SELF leaves out child
// processes, and with them the camera simulator.
double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

double rssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The line looks like "VmRSS: 204800 kB"; the label is cut off, the first word taken and
    // divided by 1024, here giving 200 MB. If the file or the line is missing, the result is 0.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// One hand-over every 66 ms allows 1000 / 66 = 15.2 pictures a second. A stream of 15 fps
// therefore passes whole, while 25 and 30 fps are both held at 15.2.
struct Rule
{
    int fps;
    double shownPerSec;
    double waitMs;
};
// What the item's rule (six waiting at most, the third-oldest dropped above
// five, one hand-over every 66 ms) gives for a steady stream.
const Rule kRules[] = {{15, 15.0, 33}, {25, 15.2, 271}, {30, 15.2, 248}};

// Gives null for a rate without a prediction, and printRow then puts "-" in both rule columns.
const Rule* ruleOf(int fps)
{
    for (const Rule& r : kRules)
        if (r.fps == fps)
            return &r;
    return nullptr;
}

// One line of the table. The caller sets fps; runRow fills in the rest.
struct Row
{
    int fps = 0;
    int streams = 0;
    double seconds = 0;
    std::vector<StreamFigures> figures;
    double cpuPercent = 0;
    double rssPeakMb = 0;
    double rssIdleMb = 0; // before the row's streams started
};

// Takes the nearest rank, without interpolation, from a sorted copy. With 10 values, p = 0.5 gives
// index 5 - 1 = 4, the fifth smallest, and p = 0.95 rounds 9.5 up to 10 and gives the largest. No
// values give NAN, so the table does not show a latency of 0 that nobody measured.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t i = size_t(std::ceil(p * double(v.size()))) - (p > 0 ? 1 : 0);
    return v[std::min(i, v.size() - 1)];
}

// Measures one row: starts the streams, waits until they flow, lets them warm up, measures,
// drains, and only then stops them and works out the figures. It returns false with a message if
// not all streams flow in time or P2P handles stay open afterwards. `uids` must hold at least
// `count` entries.
bool runRow(const QStringList& uids, int count, int seconds, Row* row, QString* error)
{
    // Memory the earlier rows freed goes back to the system, so the row's peak is its own.
    malloc_trim(0);
    // Read before the streams exist, so that the table can set the row's peak against it.
    row->rssIdleMb = rssMb();
    std::vector<std::unique_ptr<LiveStream>> streams;
    for (int i = 0; i < count; ++i) {
        streams.push_back(std::make_unique<LiveStream>(uids.at(i)));
        streams.back()->start();
    }
    auto flowing = [&] {
        bool all = true;
        for (auto& s : streams)
            all = s->isFlowing() && all;
        return all;
    };
    QElapsedTimer clock;
    clock.start();
    // Polls about every 20 ms with the event loop running, without which no picture could reach an
    // item.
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
        // The sessions have to be gone before the check that the client closed its handles, and
        // the next row must not find them open.
        streams.clear();
        livesession::SimFixture::clientClosed(5000);
        return false;
    }
    runFor(kWarmUpMs);

    // The peak is the highest of a reading before the window, one every 200 ms and one after it,
    // so a shorter spike can be missed.
    double peak = rssMb();
    const double cpu0 = cpuMs();
    // This is the wall clock that also stamps the arrivals. figures() compares these limits with
    // the cameras' send times, which are in ms since the epoch too, so a steady clock would not
    // do.
    const double from = livepath::nowMs();
    runFor(seconds * 1000, [&] { peak = std::max(peak, rssMb()); });
    const double to = livepath::nowMs();
    // Read before the drain, so the CPU time spent there is not charged to the window.
    const double cpu1 = cpuMs();
    peak = std::max(peak, rssMb());
    runFor(kDrainMs);

    // figures() needs the arrivals that stop() fetches, so stopping comes first. Stopping all
    // streams before the first evaluation also ends the receive jobs early.
    for (auto& s : streams)
        s->stop();
    row->figures.clear();
    for (auto& s : streams)
        row->figures.push_back(s->figures(from, to));
    streams.clear();
    row->streams = count;
    // Uses the time that really passed, not the requested seconds, as the event loop may return a
    // little late.
    row->seconds = (to - from) / 1000.0;
    // 45000 ms of CPU time in a window of 30000 ms give 150 percent, that is one and a half cores.
    row->cpuPercent = 100.0 * (cpu1 - cpu0) / (to - from);
    row->rssPeakMb = peak;
    // The row's figures are already filled in here, but a handle left open still makes the row
    // fail, and main then does not print it.
    if (!livesession::SimFixture::clientClosed(5000)) {
        *error = QStringLiteral("the sessions left P2P handles open: %1").arg(livesession::SimFixture::countersText());
        return false;
    }
    return true;
}

// "avg (worst)" of a per-stream count.
QString avgWorst(const std::vector<StreamFigures>& figures, int StreamFigures::*field)
{
    double sum = 0;
    int worst = 0;
    // The member pointer picks the count, so one function serves four columns. Counts of 0, 2 and
    // 4 give "2.0 (4)". There has to be at least one stream, since the sum is divided by their
    // number.
    for (const StreamFigures& f : figures) {
        sum += f.*field;
        worst = std::max(worst, f.*field);
    }
    return QStringLiteral("%1 (%2)").arg(sum / double(figures.size()), 0, 'f', 1).arg(worst);
}

// Column widths here and in printRow belong together; a change in one needs the same in the other.
void printHeader(int seconds)
{
    std::fprintf(g_out,
                 "Live path, 1920x1080 H.264 (key frame every %d), camera simulator in its own process; "
                 "%d s a row after %d s warm-up\n",
                 kGop, seconds, kWarmUpMs / 1000);
    std::fprintf(g_out, "%3s %4s | %6s | %-19s %5s | %-19s | %-14s %5s | %-10s %-12s %-10s %-8s | %5s %-12s\n", "fps",
                 "strm", "sent/s", "shown/s avg (worst)", "rule", "send->surface ms", "item wait ms", "rule",
                 "cap 8", "thinning", "SDK loss", "other", "CPU%", "RSS MB");
    std::fprintf(g_out, "%3s %4s | %6s | %-19s %5s | %-19s | %-14s %5s | %-43s | %5s %-12s\n", "", "", "", "", "",
                 "p50 / p95 / max", "mean (p95)", "", "dropped frames per stream: avg (worst)", "", "peak (idle)");
    // Flushed so that the heading shows at once even when the output goes to a pipe or a file.
    std::fflush(g_out);
}

void printRow(const Row& row)
{
    std::vector<double> latency;
    std::vector<double> wait;
    double shown = 0;
    // Higher than any real rate, so the first stream's value replaces it.
    double shownWorst = 1e9;
    double sent = 0;
    int unreadable = 0;
    for (const StreamFigures& f : row.figures) {
        // The samples of all streams go into one list, so a stream that showed more frames weighs
        // more in the percentiles.
        latency.insert(latency.end(), f.sendToSurfaceMs.begin(), f.sendToSurfaceMs.end());
        wait.insert(wait.end(), f.itemToSurfaceMs.begin(), f.itemToSurfaceMs.end());
        shown += f.shownPerSec;
        shownWorst = std::min(shownWorst, f.shownPerSec);
        sent += f.sent;
        unreadable += f.unreadable;
    }
    const double n = double(row.figures.size());
    // The mean would divide by zero without samples; percentile() has its own check for that.
    const double meanWait = wait.empty() ? NAN : std::accumulate(wait.begin(), wait.end(), 0.0) / double(wait.size());
    const Rule* rule = ruleOf(row.fps);
    const QString shownText = QStringLiteral("%1 (%2)").arg(shown / n, 0, 'f', 1).arg(shownWorst, 0, 'f', 1);
    const QString latencyText = QStringLiteral("%1 / %2 / %3")
                                    .arg(percentile(latency, 0.5), 0, 'f', 0)
                                    .arg(percentile(latency, 0.95), 0, 'f', 0)
                                    .arg(percentile(latency, 1.0), 0, 'f', 0);
    const QString waitText =
        QStringLiteral("%1 (%2)").arg(meanWait, 0, 'f', 0).arg(percentile(wait, 0.95), 0, 'f', 0);
    // 450 frames sent per stream in a row of 30 s print as 15.0. The temporary strings behind
    // qPrintable live until the end of the full call, so they may be passed directly.
    std::fprintf(g_out,
                 "%3d %4d | %6.1f | %-19s %5s | %-19s | %-14s %5s | %-10s %-12s %-10s %-8s | %5.0f %4.0f (%3.0f)\n",
                 row.fps, row.streams, sent / n / row.seconds, qPrintable(shownText),
                 rule ? qPrintable(QString::number(rule->shownPerSec, 'f', 1)) : "-", qPrintable(latencyText),
                 qPrintable(waitText), rule ? qPrintable(QString::number(rule->waitMs, 'f', 0)) : "-",
                 qPrintable(avgWorst(row.figures, &StreamFigures::capDrops)),
                 qPrintable(avgWorst(row.figures, &StreamFigures::thinned)),
                 qPrintable(avgWorst(row.figures, &StreamFigures::sdkLoss)),
                 qPrintable(avgWorst(row.figures, &StreamFigures::other)), row.cpuPercent, row.rssPeakMb,
                 row.rssIdleMb);
    if (unreadable > 0)
        std::fprintf(g_out, "         (%d pictures handed to the surfaces had no readable stamp)\n", unreadable);
    std::fflush(g_out);
}

// Printed only after the last row has succeeded. The doubled percent signs come out as single
// ones.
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
                 "RSS: the process's resident memory, peak during the row and before its streams started.\n");
    std::fflush(g_out);
}

} // namespace

// Returns 2 for wrong arguments, 1 for a failed set-up or row and 0 when the whole table was
// printed.
int main(int argc, char* argv[])
{
    // Has to be set before the application object is made, which picks its platform plugin then. A
    // value given by the user is kept, so the bench can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Sound output is not measured: no sound server is asked for.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        qputenv("PULSE_SERVER", "unix:/nonexistent/livepath-no-sound-server");
    QGuiApplication app(argc, argv);
    // By default the pool runs about as many threads as there are cores, and jobs beyond that wait
    // in the queue until others end.
    QThreadPool::globalInstance()->setMaxThreadCount(2048);
    qInstallMessageHandler(quiet);

    int seconds = 30;
    std::vector<int> rates{15, 25, 30};
    const QStringList args = app.arguments().mid(1);
    bool ok = true;
    // toInt clears `ok` for text that is not a number; without arguments `ok` stays true and the
    // default of 30 is checked like any other value.
    if (!args.isEmpty())
        seconds = args.at(0).toInt(&ok);
    if (!ok || seconds < 1 || seconds > 3600) {
        std::fprintf(stderr, "usage: bench_livepath [seconds per row 1-3600, default 30] [fps 1-60 ...]\n");
        return 2;
    }
    if (args.size() > 1) {
        // Rates on the command line replace the default list instead of adding to it.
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
    // The same path goes to the client's P2P layer here and to the simulator below; through this
    // file the client finds the cameras.
    const QString directory = folder.filePath(QStringLiteral("directory.txt"));
    p2ptest_reset();
    p2ptest_set_directory_file(directory.toUtf8().constData());
    if (avInitialize(200) < 0 || IOTC_Initialize2(0) != 0) {
        std::fprintf(stderr, "bench_livepath: the P2P layer did not initialise\n");
        return 1;
    }

    const std::vector<int> counts{1, 4, 9};
    // Each simulator starts with enough cameras for the largest row. Smaller rows use the first
    // ones in the list.
    const int cameras = *std::max_element(counts.begin(), counts.end());
    std::fprintf(g_out, "RSS before the first stream: %.0f MB\n", rssMb());
    printHeader(seconds);
    int status = 0;
    for (int fps : rates) {
        // One simulator per rate, because fps is part of its configuration. As a local object it
        // is also stopped by its destructor when the loop is left early.
        livepath::CameraProcess sim;
        QString error;
        if (!sim.start(folder.path(), directory, cameras, fps, kGop, &error)) {
            std::fprintf(stderr, "bench_livepath: %s\n", qPrintable(error));
            status = 1;
            break;
        }
        for (int count : counts) {
            Row row;
            row.fps = fps;
            if (!runRow(sim.uids(), count, seconds, &row, &error)) {
                std::fprintf(stderr, "bench_livepath: %d fps, %d streams: %s\n", fps, count, qPrintable(error));
                status = 1;
                // Leaves only the loop over the stream counts. The simulator is still stopped
                // below, and the check of `status` then ends the loop over the rates.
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
    // The pool's threads are joined before the P2P layer is shut down, so that no job is still
    // inside one of its calls.
    livesession::joinPoolThreads();
    avDeInitialize();
    IOTC_DeInitialize();
    return status;
}
