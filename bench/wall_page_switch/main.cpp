// 9 playing tiles on the camera simulator: GUI time to hide them all
// (stopNoVisiableVideo) and to show them again (continueNoVisiableVideo), and
// the time until every tile shows its stream again and its first picture.
#include <QApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QtTest>

#include <cstdio>

#include "live/wall/videolistmodel.h"
#include "records/videooperatemessage.h"
#include "wallbench.h"

using wallbench::TileWatch;

namespace {
FILE* g_out = stdout;
constexpr int kRounds = 5;
constexpr int kTiles = 9;

void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(2048);
    qInstallMessageHandler(quiet);
    g_out = wallbench::figuresOnly();

    wallbench::Cameras cameras;
    if (!cameras.start(kTiles)) {
        std::fprintf(stderr, "bench_wall_page_switch: simulator did not start\n");
        return 1;
    }
    const int keyFrameMs = 1000 * cameras.gop / cameras.fps;
    std::fprintf(g_out, "simulated cameras: %d fps, a key frame every %d ms\n", cameras.fps, keyFrameMs);

    VideoListModel wall;
    wall.createItem(kTiles);
    wall.switchPageIndex(2);
    QList<TileWatch*> watches;
    for (int i = 0; i < kTiles; ++i) {
        watches.append(new TileWatch(wall.tileAt(i)));
        wall.selectVideoItem(i + 1);
        watches[i]->start();
        wall.playVideo(cameras.lenses[size_t(i)].get());
        watches[i]->follow();
    }
    if (!wallbench::waitAll(watches, false, 15000)) {
        std::fprintf(stderr, "bench_wall_page_switch: the tiles did not start\n");
        return 1;
    }
    bool pictures = wallbench::waitAll(watches, true, 2 * keyFrameMs + 1000);

    QList<qint64> hide, show, stream, picture;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kTiles; ++i)
            wall.stopNoVisiableVideo(wall.tileAt(i));
        hide.append(clock.nsecsElapsed() / 1000);
        ocltest::CameraSimFixture::clientClosed(5000);
        QTest::qWait(20);

        for (TileWatch* w : watches)
            w->start();
        clock.restart();
        for (int i = 0; i < kTiles; ++i)
            wall.continueNoVisiableVideo(wall.tileAt(i));
        show.append(clock.nsecsElapsed() / 1000);
        wallbench::waitAll(watches, false, 15000);
        if (pictures)
            pictures = wallbench::waitAll(watches, true, 2 * keyFrameMs + 1000);
        qint64 lastStream = -1;
        qint64 lastPicture = -1;
        bool allStreams = true;
        for (TileWatch* w : watches) {
            allStreams = allStreams && w->streamMs() >= 0;
            lastStream = qMax(lastStream, w->streamMs());
            lastPicture = qMax(lastPicture, w->pictureMs());
        }
        if (!allStreams)
            lastStream = -1;
        stream.append(lastStream);
        picture.append(pictures ? lastPicture : -1);
    }
    std::fprintf(g_out, "hide 9 tiles (GUI):  %s\n", qPrintable(wallbench::summary(hide, "us")));
    std::fprintf(g_out, "show 9 tiles (GUI):  %s\n", qPrintable(wallbench::summary(show, "us")));
    std::fprintf(g_out, "all 9 streams again: %s\n", qPrintable(wallbench::summary(stream)));
    std::fprintf(g_out, "all 9 pictures again: %s\n", qPrintable(wallbench::summary(picture)));
    if (!pictures)
        std::fprintf(g_out, "no decoded picture reached a render task: the session does not hand pictures on yet\n");
    std::fflush(g_out);
    qDeleteAll(watches);
    wall.closeAllPlayingVideo(true);
    ocltest::CameraSimFixture::clientClosed(5000);
    cameras.sim.stop();
    return 0;
}
