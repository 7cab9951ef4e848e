// playVideo to the first picture of each tile, for 1 and 9 cameras on the
// camera simulator, beside the bare session's connect-to-picture time and
// the streams' key-frame interval. Also prints when each stream started
// (the tile's load state back to 0), which precedes the first picture.
#include <QApplication>
#include <QThreadPool>
#include <QtTest>

#include <cstdio>

#include "live/display/rendertask.h"
#include "live/session/decodetask.h"
#include "live/wall/videolistmodel.h"
#include "records/videooperatemessage.h"
#include "wallbench.h"

using wallbench::TileWatch;

namespace {
FILE* g_out = stdout;
constexpr int kRounds = 5;

void quiet(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Pictures are awaited only while some have been seen, so a build whose
// sessions hand on no decoded pictures does not wait out every round.
bool g_pictures = true;

// Waits in two stages: up to 15 s for the streams, then for pictures. At 2000 ms between key
// frames the second stage lasts at most 2 * 2000 + 1000 = 5000 ms.
void waitRound(const QList<TileWatch*>& watches, int keyFrameMs)
{
    wallbench::waitAll(watches, false, 15000);
    if (g_pictures && !wallbench::waitAll(watches, true, 2 * keyFrameMs + 1000)) {
        // One picture from any tile keeps the flag on. With none at all it goes off and stays off
        // for the remaining rounds.
        bool any = false;
        for (TileWatch* w : watches)
            any = any || w->pictureMs() >= 0;
        g_pictures = any;
    }
}

void print(const char* what, const QList<qint64>& stream, const QList<qint64>& picture)
{
    std::fprintf(g_out, "%-18s stream start %s; first picture %s\n", what, qPrintable(wallbench::summary(stream)),
                qPrintable(wallbench::summary(picture)));
    std::fflush(g_out);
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
    if (!cameras.start(9)) {
        std::fprintf(stderr, "bench_wall_first_picture: simulator did not start\n");
        return 1;
    }
    const int keyFrameMs = 1000 * cameras.gop / cameras.fps;
    std::fprintf(g_out, "simulated cameras: %d fps, a key frame every %d frames = %d ms\n", cameras.fps, cameras.gop,
                keyFrameMs);

    QList<qint64> stream;
    QList<qint64> picture;
    for (int round = 0; round < kRounds; ++round) {
        auto bare = std::make_unique<wallbench::BareSession>(cameras.lenses[0].get());
        TileWatch& watch = bare->watch();
        waitRound({&watch}, keyFrameMs);
        stream.append(watch.streamMs());
        picture.append(watch.pictureMs());
        bare.reset();
        ocltest::CameraSimFixture::clientClosed(5000);
    }
    print("bare session:", stream, picture);

    for (int count : {1, 9}) {
        stream.clear();
        picture.clear();
        for (int round = 0; round < kRounds; ++round) {
            VideoListModel wall;
            wall.createItem(9);
            QList<TileWatch*> watches;
            for (int i = 0; i < count; ++i)
                watches.append(new TileWatch(wall.tileAt(i)));
            for (int i = 0; i < count; ++i) {
                wall.selectVideoItem(i + 1);
                watches[i]->start();
                wall.playVideo(cameras.lenses[size_t(i)].get());
                watches[i]->follow();
            }
            waitRound(watches, keyFrameMs);
            for (TileWatch* w : watches) {
                stream.append(w->streamMs());
                picture.append(w->pictureMs());
            }
            qDeleteAll(watches);
            wall.closeAllPlayingVideo(true);
            ocltest::CameraSimFixture::clientClosed(5000);
            QTest::qWait(10);
        }
        print(count == 1 ? "wall, 1 camera:" : "wall, 9 cameras:", stream, picture);
    }
    if (!g_pictures)
        std::fprintf(g_out, "no decoded picture reached a render task: the session does not hand pictures on yet\n");
    std::fflush(g_out);
    cameras.sim.stop();
    return 0;
}
