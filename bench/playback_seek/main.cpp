// bench_playback_seek: seek to the first picture in both players, each as a
// user makes it on its page beside the same player's call made directly.
// A seek is timed from the input (the click, the slider's release, or the
// call) to the first picture presented at the play item's video surface
// whose stamp lies within a key-frame interval of the target; median, p95
// and max over the seeks.
//   Card:  the camera simulator in a process of its own, a day of 1920x1080
//          15 fps H.264 recordings of detailed pictures at 3000 kb/s; a
//          hover and a click on CardPlayBackPage's time line, beside
//          PlayBackTask::slotsSeekPlayPositonTimeStr; the key-frame interval.
//   Cloud: a 30 s 1920x1080 30 fps cloudclips clip, MP4 and HLS, from an
//          in-process cloud simulator; releases of CloudPlayBackPage's
//          slider, beside CloudStorePlayTask::dragProgressValue.
//
//   bench_playback_seek [seeks, default 20] [card|cloud, default both]
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>

#include "cameraprocess.h"
#include "cardseek.h"
#include "cloudfixture.h"
#include "cloudseek.h"
#include "p2papi.h"
#include "p2ptestcontrol.h"
#include "pageseek.h"
#include "sessionfixture.h"

using namespace playbackseek;

namespace {

void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

int cardRows(const QString& folder, int seeks)
{
    CardSettings settings;
    settings.seeks = seeks;
    const QString directory = QDir(folder).filePath(QStringLiteral("directory.txt"));
    p2ptest_set_directory_file(directory.toUtf8().constData());
    const QString config = QDir(folder).filePath(QStringLiteral("card.json"));
    wallbench::CameraProcess sim;
    QString error;
    if (!writeCardConfig(config, settings, &error) || !sim.startFile(config, directory, {cardUid()}, &error)) {
        std::fprintf(stderr, "bench_playback_seek: card: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("Card: 1920x1080 %d fps H.264, detailed pictures at 3000 kb/s, key frame every %d frames = %d ms; "
                "%d seeks, ms median / p95 / max\n",
                settings.fps, settings.gop, 1000 * settings.gop / settings.fps, seeks);
    std::fflush(stdout);
    int status = 0;
    Row directStart{QStringLiteral("direct: playBackVideoData (start)"), {}, {}};
    Row directSeek{QStringLiteral("direct: slotsSeekPlayPositonTimeStr"), {}, {}};
    if (!directCardSeeks(settings, &directStart, &directSeek, &error)) {
        std::fprintf(stderr, "bench_playback_seek: card direct: %s\n", qPrintable(error));
        status = 1;
    }
    Row pageStart{QStringLiteral("page: first click (start, command 16)"), {}, {}};
    Row pageSeek{QStringLiteral("page: hover + click on the time line"), {}, {}};
    if (!pageCardSeeks(settings, &pageStart, &pageSeek, &error)) {
        std::fprintf(stderr, "bench_playback_seek: card page: %s\n", qPrintable(error));
        status = 1;
    }
    printRow(pageSeek);
    printRow(directSeek);
    printRow(pageStart);
    printRow(directStart);
    std::printf("  %-44s %d ms (%d frames at %d fps)\n", "key-frame interval", 1000 * settings.gop / settings.fps,
                settings.gop, settings.fps);
    std::fflush(stdout);
    sim.stop();
    return status;
}

int cloudRows(const QString& folder, int seeks)
{
    QString error;
    if (!makeCloudMedia(folder, &error)) {
        std::fprintf(stderr, "bench_playback_seek: cloud: %s\n", qPrintable(error));
        return 1;
    }
    CloudFixture cloud;
    if (!cloud.startWithAccount()) {
        std::fprintf(stderr, "bench_playback_seek: cloud: the simulator did not start\n");
        return 1;
    }
    std::printf("\nCloud: 30 s 1920x1080 %d fps H.264 + AAC (key frame every %d frames = %d ms); %d seeks, ms median "
                "/ p95 / max\n",
                kCloudFps, kCloudGop, 1000 * kCloudGop / kCloudFps, seeks);
    std::fflush(stdout);
    int status = 0;
    for (const CloudClip& clip : {CloudClip{QStringLiteral("MP4"), QStringLiteral("bench-1080p.mp4")},
                                  CloudClip{QStringLiteral("HLS"), QStringLiteral("hls/bench")}}) {
        Row page{QStringLiteral("%1 page: slider release").arg(clip.what), {}, {}};
        if (!pageCloudSeeks(cloud, clip, seeks, &page, &error)) {
            std::fprintf(stderr, "bench_playback_seek: cloud page %s: %s\n", qPrintable(clip.what), qPrintable(error));
            status = 1;
        }
        Row direct{QStringLiteral("%1 direct: dragProgressValue").arg(clip.what), {}, {}};
        if (!directCloudSeeks(cloud, clip, seeks, &direct, &error)) {
            std::fprintf(stderr, "bench_playback_seek: cloud direct %s: %s\n", qPrintable(clip.what),
                         qPrintable(error));
            status = 1;
        }
        printRow(page);
        printRow(direct);
    }
    cloud.stop();
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        qputenv("PULSE_SERVER", "unix:/nonexistent/playback-seek-no-sound-server");
    QApplication app(argc, argv);
    preparePageProcess();
    QThreadPool::globalInstance()->setMaxThreadCount(2048);
    qInstallMessageHandler(quiet);
    bool ok = true;
    const int seeks = argc > 1 ? QString::fromUtf8(argv[1]).toInt(&ok) : 20;
    const QString only = argc > 2 ? QString::fromUtf8(argv[2]) : QString();
    if (!ok || seeks < 1 || seeks > 200
        || (!only.isEmpty() && only != QLatin1String("card") && only != QLatin1String("cloud"))) {
        std::fprintf(stderr, "usage: bench_playback_seek [seeks 1-200, default 20] [card|cloud]\n");
        return 2;
    }
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    p2ptest_reset();
    if (avInitialize(200) < 0 || IOTC_Initialize2(0) != 0) {
        std::fprintf(stderr, "bench_playback_seek: the P2P layer did not initialise\n");
        return 1;
    }
    int status = 0;
    if (only != QLatin1String("cloud"))
        status |= cardRows(folder.path(), seeks);
    if (only != QLatin1String("card"))
        status |= cloudRows(folder.path(), seeks);
    std::printf("\nA seek: from the input to the first picture at the play item's video surface stamped within a "
                "key-frame interval of the target (card: the recorded second of a new stream epoch; cloud: the "
                "frame number).\n");
    stopPages();
    livesession::joinPoolThreads();
    avDeInitialize();
    IOTC_DeInitialize();
    return status;
}
