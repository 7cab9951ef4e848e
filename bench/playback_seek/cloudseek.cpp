/*
 * Builds the certificates and clips for the cloud bench with external programs, and times seeks in
 * a clip through a CloudStorePlayTask called directly. makeCloudMedia has to succeed before the
 * cloud fixture is started, as it leaves the folders' paths in the environment. Seek positions are
 * fractions of the clip; cloudFrameAt turns one into a frame number, and cloudPictureOf compares
 * that with the number stamped in a presented picture. The page bench uses the same positions and
 * the same test.
 */
#include "cloudseek.h"

#include <QDir>
#include <QProcess>

#include <cmath>
#include <cstdlib>

#include "cloud/cloudstoreplaytask.h"
#include "cloudfixture.h"
#include "live/display/rendertask.h"
#include "live/display/videoitem.h"
#include "live/display/yuvprovider.h"
#include "records/videooperatemessage.h"

namespace playbackseek {

namespace {
constexpr int kSeekWaitMs = 10000;
constexpr int kSettleMs = 500;

// Succeeds on a normal exit with code 0 within 300 s; a program that cannot be started, crashes or
// runs longer fails.
bool run(const QString& program, const QStringList& args, QString* error)
{
    QProcess p;
    // Puts standard error into what readAll returns, so the last 400 bytes quoted in the message
    // include it.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    *error = QStringLiteral("%1 failed: %2").arg(program, QString::fromUtf8(p.readAll().right(400)));
    return false;
}
} // namespace

bool makeCloudMedia(const QString& folder, QString* error)
{
    const QString certs = QDir(folder).filePath(QStringLiteral("certs"));
    const QString clips = QDir(folder).filePath(QStringLiteral("clips"));
    const QString hls = QDir(clips).filePath(QStringLiteral("hls/bench"));
    QDir().mkpath(certs);
    const QString ffmpeg = QStringLiteral(OCL_FFMPEG_EXE);
    // The steps stop at the first failure. The order matters: ffmpeg reads the bench clip made two
    // steps earlier and writes into the hls folder made just before. It copies the streams without
    // encoding them again, so the stamped pictures are the same in MP4 and HLS.
    if (!run(QStringLiteral("sh"), {QStringLiteral(OCL_CERT_SCRIPT), certs}, error)
        || !run(QStringLiteral(OCL_CLOUDCLIPS_EXE), {clips}, error) // the thumbnail the events show
        || !run(QStringLiteral(OCL_CLOUDCLIPS_EXE), {clips, QStringLiteral("--bench")}, error) || !QDir().mkpath(hls)
        || !run(ffmpeg,
                {"-v", "error", "-y", "-i", QDir(clips).filePath(QStringLiteral("bench-1080p.mp4")), "-c", "copy", "-f",
                 "hls", "-hls_time", "2", "-hls_list_size", "0", "-hls_playlist_type", "vod", "-hls_segment_filename",
                 QDir(hls).filePath("seg%d.ts"), QDir(hls).filePath("index.m3u8")},
                error))
        return false;
    qputenv("OCL_TEST_CERTS", certs.toUtf8());
    qputenv("OCL_TEST_CLIPS", clips.toUtf8());
    return true;
}

double cloudTarget(int i)
{
    // i = 0, 1, 2, 3 give 0.1, 0.6, 0.135, 0.635; the last of 20 seeks goes to 0.915.
    return 0.1 + (i % 2) * 0.5 + (i / 2) * 0.035;
}

int cloudFrameAt(double value)
{
    // Frame numbers start at 1: value 0 gives frame 1, and 0.5 gives 450 + 1 = 451.
    return int(std::floor(value * kCloudFrames)) + 1;
}

bool cloudPictureOf(const Presented& p, double value)
{
    // For value 0.5, frames 443 to 459 pass. There is no epoch to tell old pictures from new ones
    // here; the jump of over 400 frames between successive targets does that.
    return p.stamped && std::abs(int(p.number) - cloudFrameAt(value)) <= kCloudGop;
}

bool directCloudSeeks(CloudFixture& cloud, const CloudClip& clip, int seeks, Row* row, QString* error)
{
    VideoOperateMessage item;
    RenderTask render;
    render.initTask();
    VideoItem video;
    video.setTask(&render);
    SeekSurface surface;
    qobject_cast<YuvProvider*>(video.yuvProvider())->setVideoSurface(&surface);
    CloudStorePlayTask player;
    player.initTask();
    player.setVideoMessage(0, &item);
    player.setRenderTask(0, &render);
    player.loadClip(QByteArrayLiteral("BENCHCAM"), 0, 0, cloud.mediaUrl(clip.clip));
    player.doTask();
    // Seeking starts only after a picture has been presented and the player reports a duration.
    if (!waitFor([&] { return surface.count() > 0 && !player.duration().isEmpty(); }, 20000)) {
        *error = QStringLiteral("%1: no picture").arg(clip.what);
        player.stopTask();
        return false;
    }
    for (int i = 0; i < seeks; ++i) {
        const double value = cloudTarget(i);
        row->waiting.push_back(video.waitingFrames());
        const double t0 = msNow();
        player.dragProgressValue(value);
        const Presented* shown = nullptr;
        waitFor(
            [&] {
                shown = surface.firstAfter(t0, [&](const Presented& p) { return cloudPictureOf(p, value); });
                return shown != nullptr;
            },
            kSeekWaitMs);
        row->ms.push_back(shown ? shown->ms - t0 : -1);
        waitFor([] { return false; }, kSettleMs);
    }
    player.stopTask();
    // Detaches the render task from the stopped player while both still exist.
    player.setRenderTask(0, nullptr);
    return true;
}

} // namespace playbackseek
