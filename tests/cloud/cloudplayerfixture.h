#pragma once
// What the cloud player tests share: the player with its tile and a render
// spy, the signals it gives and the threads they come on.

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QVector>

#include <memory>

#include "cloud/cloudstoreplaytask.h"
#include "cloudfixture.h"
#include "mediasessionfixture.h"
#include "ocltestmain.h"
#include "records/videooperatemessage.h"

namespace cloudplayer {

inline const QByteArray kCamera = QByteArrayLiteral("CLOUDPLAYCAM00000001");
inline const QString kPlayFailed = QStringLiteral("播放云存视频失败");
inline const QString kUnsupported = QStringLiteral("不支持播放该格式的视频");

// The player as the cloud object sets it up: its tile and render task for
// video index 0. Records the properties' values as they change and every
// signal that came on another thread than the GUI thread.
class PlayerRig
{
public:
    VideoOperateMessage tile;
    livemedia::FrameSpy spy;
    QStringList times;        // videoPlayTimeText, as it changes
    QVector<double> progress; // progressValue, as it changes
    QStringList durations;    // duration, as it changes
    QStringList tips;         // the tile's errorTips, as it changes
    QStringList captured;     // captureImage file names
    int offThreadSignals = 0; // signals that came on another thread
    std::unique_ptr<CloudStorePlayTask> player{new CloudStorePlayTask};

    PlayerRig()
    {
        player->initTask();
        player->setVideoMessage(0, &tile);
        player->setRenderTask(0, &spy.task);
        player->attachNextTask(&spy.task);
        spy.task.appendPreviousTask(player.get());
        CloudStorePlayTask* p = player.get();
        auto check = [this] {
            if (QThread::currentThread() != qApp->thread())
                ++offThreadSignals;
        };
        QObject::connect(
            p, &CloudStorePlayTask::videoPlayTimeTextChanged, p,
            [this, p, check] {
                check();
                times.append(p->videoPlayTimeText());
            },
            Qt::DirectConnection);
        QObject::connect(
            p, &CloudStorePlayTask::playProgressValueChanged, p,
            [this, p, check] {
                check();
                progress.append(p->progressValue());
            },
            Qt::DirectConnection);
        QObject::connect(
            p, &CloudStorePlayTask::siganlDurationChanged, p,
            [this, p, check] {
                check();
                durations.append(p->duration());
            },
            Qt::DirectConnection);
        QObject::connect(p, &DecodeTask::isPlayVideo1Changed, p, check, Qt::DirectConnection);
        QObject::connect(
            &tile, &VideoOperateMessage::errorTipsChanged, &tile,
            [this, check] {
                check();
                tips.append(tile.errorTips());
            },
            Qt::DirectConnection);
        QObject::connect(
            &tile, &VideoOperateMessage::captureImage, &tile,
            [this, check](const QString& name) {
                check();
                captured.append(name);
            },
            Qt::DirectConnection);
    }
    ~PlayerRig()
    {
        player->stopTask();
        player.reset();
    }

    void play(const QString& url)
    {
        player->loadClip(kCamera, 0, 0, url);
        player->doTask();
    }
    // The stamps shown since the spy's frame index `from`.
    QVector<uint32_t> stamps(int from = 0) const
    {
        QVector<uint32_t> out;
        for (int i = from; i < spy.frames.size(); ++i)
            if (spy.frames.at(i).stamped)
                out.append(spy.frames.at(i).number);
        return out;
    }
    int stampedCount() const { return stamps().size(); }
    bool waitForStamps(int count, int ms = 10000)
    {
        return ocltest::waitUntil([&] { return stampedCount() >= count; }, ms);
    }
    // The clip ended (or failed) and every job is gone.
    bool waitForEnd(int ms)
    {
        const bool ended =
            ocltest::waitUntil([&] { return !player->isPlaybackRunning() && !player->isPlayVideo1(); }, ms);
        // What the jobs posted before they ended.
        QCoreApplication::processEvents();
        return ended;
    }
    bool waitForTip(const QString& text, int ms)
    {
        return ocltest::waitUntil([&] { return tile.errorTips() == text; }, ms);
    }
    // Stops and gives the milliseconds it took.
    qint64 timedStop()
    {
        QElapsedTimer clock;
        clock.start();
        player->stopTask();
        return clock.elapsed();
    }
};

// The clips folder of the cloud-clips fixture and a running simulator serving it.
inline bool startCloud(CloudFixture& cloud, const CloudFixture::Settings& settings = {})
{
    if (CloudFixture::clipsDir().isEmpty())
        return false;
    return cloud.start(CloudSim::Options(), settings);
}

} // namespace cloudplayer
