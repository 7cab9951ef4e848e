// Lines per second through ZRLogManger from 1 and 8 threads against plain
// fprintf to a file, and the slowest log call of the main (GUI) thread while
// 8 threads log. Prints a table.
//   bench_logging [lines per thread, default 100000]
#include "zrlogmanger.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Both sides log this text, so their lines carry the same payload.
const char kText[] = "PreviewObject::handleNotifyMessage ==== frame counter update for channel";

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Runs fn(t, n) perThread times on each thread and returns lines per second over all of them. The
// clock covers starting and joining the threads too: 8 threads of 25000 lines in 0.5 s give
// 400000.
template <typename Fn>
double runThreads(int threads, int perThread, Fn fn)
{
    std::vector<std::thread> workers;
    const auto start = Clock::now();
    // The workers capture by value, so each has its own copy of fn and its own t.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([=] {
            for (int n = 0; n < perThread; ++n)
                fn(t, n);
        });
    for (auto& w : workers)
        w.join();
    return double(threads) * perThread / seconds(Clock::now() - start);
}

// Returns 0 when the file cannot be opened. Mode "w" empties the file, so runs in the same folder
// do not add to each other's output. The close comes after the timing, so without flushEach the
// last buffered bytes are written outside the measured time.
double fprintfRate(const QString& dir, int threads, int perThread, bool flushEach)
{
    const QByteArray path = QFile::encodeName(QDir(dir).filePath(QStringLiteral("fprintf.log")));
    std::FILE* f = std::fopen(path.constData(), "w");
    if (!f)
        return 0;
    const double rate = runThreads(threads, perThread, [f, flushEach](int t, int n) {
        std::fprintf(f, "2026-01-01 00:00:00.000 [Debug] bench_logging.cpp:42 %s T%d N%d\n", kText, t, n);
        if (flushEach)
            std::fflush(f);
    });
    std::fclose(f);
    return rate;
}

// Times whatever handler receives qDebug at the moment, so main calls it only between
// activateAllOptions and deactivate.
double loggerRate(int threads, int perThread)
{
    return runThreads(threads, perThread, [](int t, int n) { qDebug("%s T%d N%d", kText, t, n); });
}

struct Latency
{
    double medianUs = 0, p99Us = 0, maxUs = 0;
};

// Sorts the caller's samples in place and picks by index; us must not be empty. With 20000 samples
// the median is element 10000, the 99th percentile element 19800 and the worst element 19999.
Latency summarise(std::vector<double>& us)
{
    std::sort(us.begin(), us.end());
    Latency l;
    l.medianUs = us[us.size() / 2];
    l.p99Us = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    l.maxUs = us.back();
    return l;
}

// The main thread logs `calls` lines through `logLine`, timing each, while 8
// threads log through it flat out.
template <typename Fn>
Latency guiThreadLatency(int calls, Fn logLine)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    // The workers hold stop and logLine by reference, which is valid because they are joined
    // before this function returns; t is copied because the loop changes it.
    for (int t = 0; t < 8; ++t)
        workers.emplace_back([&stop, &logLine, t] {
            // Relaxed order is enough: the flag only ends the loop and publishes no other data.
            for (int n = 0; !stop.load(std::memory_order_relaxed); ++n)
                logLine(t, n);
        });
    std::vector<double> us;
    us.reserve(std::size_t(calls));
    for (int i = 0; i < calls; ++i) {
        const auto start = Clock::now();
        // Thread number -1 marks the main thread's lines in the log.
        logLine(-1, i);
        us.push_back(seconds(Clock::now() - start) * 1e6);
        // The pause comes after the sample is taken, so it is in no figure. With 20000 calls it
        // happens 313 times.
        if (i % 64 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200)); // an event loop does other work too
    }
    // Must be set before the joins, or the workers would never leave their loops.
    stop = true;
    for (auto& w : workers)
        w.join();
    return summarise(us);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is no number, which the lower bound turns into 1000 lines.
    const int perThread = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;

    const double fp1 = fprintfRate(tmp.path(), 1, perThread, true);
    // With 8 threads each writes a quarter of the lines: 100000 becomes 25000 each, 200000 in all,
    // twice the single-thread run.
    const double fp8 = fprintfRate(tmp.path(), 8, perThread / 4, true);
    const double fb1 = fprintfRate(tmp.path(), 1, perThread, false);
    Latency fpGui;
    {
        const QByteArray path = QFile::encodeName(QDir(tmp.path()).filePath(QStringLiteral("fprintf-gui.log")));
        std::FILE* f = std::fopen(path.constData(), "w");
        if (!f)
            return 1;
        // Flushes each line, as the 1 and 8 thread runs above do, so a call includes handing the
        // line to the system.
        fpGui = guiThreadLatency(20000, [f](int t, int n) {
            std::fprintf(f, "2026-01-01 00:00:00.000 [Debug] bench_logging.cpp:42 %s T%d N%d\n", kText, t, n);
            std::fflush(f);
        });
        std::fclose(f);
    }

    auto* log = ZRLogManger::instance();
    log->setLogDirPath(tmp.path(), QStringLiteral("logFile"));
    log->setMaxLogFileSize(5 * 1024 * 1024); // as the program runs it, rotation included
    log->setEnableShowInTerminal(false);
    if (!log->activateAllOptions()) {
        std::fprintf(stderr, "cannot open the log file\n");
        return 1;
    }
    const double lg1 = loggerRate(1, perThread);
    const double lg8 = loggerRate(8, perThread / 4);
    // Same number of calls and of background threads as the fprintf run above, so the two latency
    // columns can be compared.
    const Latency gui = guiThreadLatency(20000, [](int t, int n) { qDebug("%s T%d N%d", kText, t, n); });
    // Done before tmp goes out of scope and removes the folder with the log in it.
    log->deactivate();

    std::printf("bench_logging: %d lines per thread (8 threads: %d each)\n", perThread, perThread / 4);
    std::printf("%-44s %14s\n", "case", "lines/s");
    std::printf("%-44s %14.0f\n", "fprintf, buffered, 1 thread", fb1);
    std::printf("%-44s %14.0f\n", "fprintf + fflush per line, 1 thread", fp1);
    std::printf("%-44s %14.0f\n", "fprintf + fflush per line, 8 threads", fp8);
    std::printf("%-44s %14.0f\n", "ZRLogManger (qDebug), 1 thread", lg1);
    std::printf("%-44s %14.0f\n", "ZRLogManger (qDebug), 8 threads", lg8);
    std::printf("%-44s %14s %14s\n", "GUI-thread call while 8 threads log (us)", "ZRLogManger", "fprintf+fflush");
    std::printf("%-44s %14.1f %14.1f\n", "  median", gui.medianUs, fpGui.medianUs);
    std::printf("%-44s %14.1f %14.1f\n", "  99th percentile", gui.p99Us, fpGui.p99Us);
    std::printf("%-44s %14.1f %14.1f\n", "  worst", gui.maxUs, fpGui.maxUs);
    return 0;
}
