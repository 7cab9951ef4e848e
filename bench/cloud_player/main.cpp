// bench_cloud_player: the cloud player on a 30 s 1080p H.264+AAC clip made
// by cloudclips and served by an in-process cloud simulator over verified
// TLS. Prints decode speed and CPU (pacing off, and paced play) beside the
// ffmpeg CLI on the same URL, and the time from doTask to the first picture
// for MP4 with moov first, moov last and HLS, with the requests per open.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <sys/resource.h>

#include "cloud/cloudstoreplaytask.h"
#include "cloudfixture.h"
#include "live/display/rendertask.h"
#include "records/videooperatemessage.h"

namespace {

// User plus system time of this process or of its children, depending on who: 1 s and 250000 us
// make 1250 ms. The figure for children covers only those that have ended and been waited for.
double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Runs a program to its end and can report its wall time and CPU. The CPU is the growth of the
// children's total, which is right only while one child runs at a time.
bool run(const QString& program, const QStringList& args, qint64* wallMs = nullptr, double* childCpu = nullptr)
{
    const double before = cpuMs(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Success needs an end within 5 minutes, no crash and exit code 0. The channels are merged, so
    // the tail printed on failure includes what the program wrote to stderr.
    const bool ok = p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (wallMs)
        *wallMs = clock.elapsed();
    if (childCpu)
        *childCpu = cpuMs(RUSAGE_CHILDREN) - before;
    if (!ok)
        std::fprintf(stderr, "bench_cloud_player: %s failed: %s\n", qPrintable(program),
                     p.readAll().right(400).constData());
    return ok;
}

// Returns nothing on a timeout, so callers read the state again themselves. The 5 ms step does not
// blur the first-picture time, which is stamped in Rig's callback.
void waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// One player with its tile and a render task that counts pictures.
struct Rig
{
    // The player gets pointers to tile and render. They are declared before it, so they outlive
    // it.
    VideoOperateMessage tile;
    RenderTask render;
    // Atomic because the callback may run on the player's side while this thread polls.
    std::atomic<int> pictures{0};
    // -1 stands for no picture yet, and the timing loop in main waits for it to change.
    std::atomic<qint64> firstPictureNs{-1};
    QElapsedTimer clock;
    CloudStorePlayTask player;
    Rig()
    {
        render.initTask();
        player.initTask();
        player.setVideoMessage(0, &tile);
        player.setRenderTask(0, &render);
        // The direct connection runs the callback on the emitting thread at the moment of the
        // signal, so the time stamp does not include a wait for this thread's event loop.
        QObject::connect(
            &render, &RenderTask::signalUpdateVideoData, &render,
            [this](const VideoInformation& f) {
                if (f.width <= 0)
                    return;
                // fetch_add returns the old value, so only the first picture after start sees 0
                // and sets the time.
                if (pictures.fetch_add(1) == 0)
                    firstPictureNs = clock.nsecsElapsed();
            },
            Qt::DirectConnection);
    }
    // The player is stopped before its render task is taken away, so it is not still handing over
    // pictures when the pointer goes.
    ~Rig()
    {
        player.stopTask();
        player.setRenderTask(0, nullptr);
    }
    // The counters are reset before doTask because pictures can arrive from another thread as soon
    // as it runs. The clock starts between loadClip and doTask, so it covers the opening but not
    // the loading.
    void start(const QString& url)
    {
        pictures = 0;
        firstPictureNs = -1;
        player.loadClip(QByteArrayLiteral("BENCHCAM"), 0, 0, url);
        clock.start();
        player.doTask();
    }
};

// Sorts its own copy, so the caller's order is kept. For an even count it takes the upper of the
// two middle values: with ten runs that is index 5, the sixth smallest. Empty input gives 0.
double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0.0 : v.at(v.size() / 2);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(2048);
    QTemporaryDir work;
    const QString certs = QDir(work.path()).filePath(QStringLiteral("certs"));
    const QString clips = QDir(work.path()).filePath(QStringLiteral("clips"));
    QDir().mkpath(certs);
    const QString ffmpeg = QStringLiteral(OCL_FFMPEG_EXE);
    std::printf("bench_cloud_player: making the clip...\n");
    std::fflush(stdout);
    const QString clip = QDir(clips).filePath(QStringLiteral("bench-1080p.mp4"));
    const QString hlsDir = QDir(clips).filePath(QStringLiteral("hls/bench"));
    QDir().mkpath(hlsDir);
    // The order matters: the two ffmpeg calls read the clip made by the step before them, and the
    // first failure stops the chain. Both copy the streams without encoding, so the three kinds
    // differ in container and not in video. Without a faststart flag, ffmpeg's MP4 muxer writes
    // the moov at the end.
    if (!run(QStringLiteral("sh"), {QStringLiteral(OCL_CERT_SCRIPT), certs})
        || !run(QStringLiteral(OCL_CLOUDCLIPS_EXE), {clips, QStringLiteral("--bench")})
        || !run(ffmpeg, {"-v", "error", "-y", "-i", clip, "-c", "copy", QDir(clips).filePath("bench-moovlast.mp4")})
        || !run(ffmpeg, {"-v", "error", "-y", "-i", clip, "-c", "copy", "-f", "hls", "-hls_time", "2", "-hls_list_size",
                         "0", "-hls_playlist_type", "vod", "-hls_segment_filename", QDir(hlsDir).filePath("seg%d.ts"),
                         QDir(hlsDir).filePath("index.m3u8")}))
        return 1;
    qputenv("OCL_TEST_CERTS", certs.toUtf8());
    qputenv("OCL_TEST_CLIPS", clips.toUtf8());
    // No sound device needed: the sound is decoded and paced all the same.
    CloudFixture cloud;
    if (!cloud.start()) {
        std::fprintf(stderr, "bench_cloud_player: the simulator did not start\n");
        return 1;
    }
    const QString ca = QDir(certs).filePath(QStringLiteral("ca.crt"));
    // 30 s at 30 fps. It is used for the heading and ffmpeg's rate, while the player's rate uses
    // the pictures it really delivered.
    const int frames = 900;

    // Decode: pacing off, then paced play.
    double playerFps = 0, playerCpuPerSecond = 0, pacedCpuPerSecond = 0;
    {
        Rig rig;
        rig.player.setPacingForTest(false);
        const double cpuBefore = cpuMs(RUSAGE_SELF);
        rig.start(cloud.mediaUrl(QStringLiteral("bench-1080p.mp4")));
        // The first wait is needed because the player may not count as running yet, and the second
        // one would then return at once.
        waitFor([&] { return rig.pictures.load() > 0; }, 20000);
        waitFor([&] { return !rig.player.isPlaybackRunning(); }, 300000);
        const double seconds = rig.clock.nsecsElapsed() / 1e9;
        playerFps = rig.pictures.load() / seconds;
        // CPU seconds per wall second, so 1.5 means one and a half cores. The simulator lives in
        // this process, so its share of the serving is included.
        playerCpuPerSecond = (cpuMs(RUSAGE_SELF) - cpuBefore) / 1000.0 / seconds;
    }
    {
        Rig rig;
        rig.start(cloud.mediaUrl(QStringLiteral("bench-1080p.mp4")));
        waitFor([&] { return rig.pictures.load() > 0; }, 20000);
        // Read only after the first picture, so the cost of opening stays out of the paced figure.
        const double cpuBefore = cpuMs(RUSAGE_SELF);
        QElapsedTimer clock;
        clock.start();
        // A condition that is never met turns the wait into a 10 s pause with events running, well
        // inside the 30 s clip.
        waitFor([] { return false; }, 10000);
        pacedCpuPerSecond = (cpuMs(RUSAGE_SELF) - cpuBefore) / double(clock.elapsed());
    }
    qint64 ffmpegWall = 0;
    double ffmpegCpu = 0;
    run(ffmpeg,
        {"-v", "error", "-threads", "1", "-tls_verify", "1", "-ca_file", ca, "-i",
         cloud.mediaUrl(QStringLiteral("bench-1080p.mp4")), "-f", "null", "-"},
        &ffmpegWall, &ffmpegCpu);

    std::printf("\nDecode, 1920x1080 H.264 + AAC, %d pictures (CPU in cores)\n", frames);
    std::printf("%-34s %10s %14s\n", "", "fps", "CPU");
    std::printf("%-34s %10.1f %14.2f\n", "CloudStorePlayTask, pacing off", playerFps, playerCpuPerSecond);
    std::printf("%-34s %10s %14.2f\n", "CloudStorePlayTask, paced play", "30 (clip)", pacedCpuPerSecond);
    // Wall time is in ms: 900 pictures in 3000 ms give 300 fps. qMax keeps a zero wall time from
    // being a divisor.
    std::printf("%-34s %10.1f %14.2f\n", "ffmpeg -threads 1 ... -f null", frames * 1000.0 / qMax<qint64>(1, ffmpegWall),
                ffmpegCpu / qMax<qint64>(1, ffmpegWall));

    // Time to the first picture.
    std::printf("\nTime to first picture, 10 runs (ms)\n");
    std::printf("%-18s %10s %10s %16s %14s %12s\n", "", "median", "max", "ffmpeg -frames:v 1", "requests/open",
                "ffmpeg req.");
    const QList<QPair<const char*, QString>> kinds{{"MP4, moov first", QStringLiteral("bench-1080p.mp4")},
                                                   {"MP4, moov last", QStringLiteral("bench-moovlast.mp4")},
                                                   {"HLS", QStringLiteral("hls/bench")}};
    for (const auto& kind : kinds) {
        QVector<double> times;
        QVector<double> requests;
        for (int i = 0; i < 10; ++i) {
            // A new player for each run, so nothing held by the previous one shortens the opening.
            Rig rig;
            const int before = cloud.sim().requests().size();
            rig.start(cloud.mediaUrl(kind.second));
            waitFor([&] { return rig.firstPictureNs.load() >= 0; }, 30000);
            times.append(rig.firstPictureNs.load() / 1e6);
            // Counted before the player is stopped, so it covers the requests made up to about the
            // first picture, not those of the whole clip.
            requests.append(cloud.sim().requests().size() - before);
            rig.player.stopTask();
        }
        qint64 wall = 0;
        const int before = cloud.sim().requests().size();
        // A single run, and its wall time includes starting the process, which the player's figure
        // does not.
        run(ffmpeg,
            {"-v", "error", "-tls_verify", "1", "-ca_file", ca, "-i", cloud.mediaUrl(kind.second), "-frames:v", "1",
             "-f", "null", "-"},
            &wall);
        const int ffmpegRequests = cloud.sim().requests().size() - before;
        std::printf("%-18s %10.1f %10.1f %16lld %14.1f %12d\n", kind.first, median(times),
                    *std::max_element(times.begin(), times.end()), static_cast<long long>(wall), median(requests),
                    ffmpegRequests);
    }
    std::fflush(stdout);
    cloud.stop();
    return 0;
}
