/*
 * Writes the configuration of a simulated camera whose memory card holds the whole of today, and
 * times seeks on that card through a PlayBackTask called directly. The simulator has to be running
 * with that configuration before the seeks, which first wait for a connection and a day list. A
 * target then goes through one round: note the stream epoch on show, take the time, make the call,
 * and poll the surface until a picture passes cardPictureOf. The page bench uses the same uid,
 * targets and test, so its results compare with these.
 */
#include "cardseek.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

#include "live/display/rendertask.h"
#include "live/display/videoitem.h"
#include "live/display/yuvprovider.h"
#include "playback/playbacktask.h"
#include "records/devicemessage.h"
#include "records/videooperatemessage.h"
#include "sessionfixture.h"

namespace playbackseek {

namespace {
// A seek with no fitting picture within this time is recorded as -1 and the run goes on.
constexpr int kSeekWaitMs = 10000;
constexpr int kSettleMs = 500; // playback after each picture before the next seek
} // namespace

QString cardUid()
{
    return QStringLiteral("BENCH-SEEK-CARD");
}

// The first recording's 43200 s end at noon, where the second begins; its 43199 s end at 23:59:59.
bool writeCardConfig(const QString& path, const CardSettings& s, QString* error)
{
    // The whole day recorded, in two recordings (a recording lasts at most 65535 s).
    const QJsonObject day{
        {QStringLiteral("day"), QStringLiteral("today")},
        {QStringLiteral("recordings"),
         QJsonArray{
             QJsonObject{{QStringLiteral("start"), QStringLiteral("00:00:00")}, {QStringLiteral("seconds"), 43200}},
             QJsonObject{{QStringLiteral("start"), QStringLiteral("12:00:00")}, {QStringLiteral("seconds"), 43199}}}}};
    const QJsonObject card{{QStringLiteral("videoCodec"), QStringLiteral("h264")},
                           {QStringLiteral("size"), QStringLiteral("1920x1080")},
                           {QStringLiteral("fps"), s.fps},
                           {QStringLiteral("gop"), s.gop},
                           // Encoded as they go out, so each picture tells its recorded second.
                           {QStringLiteral("media"), QStringLiteral("live")},
                           {QStringLiteral("days"), QJsonArray{day}}};
    const QJsonObject camera{{QStringLiteral("uid"), cardUid()},
                             {QStringLiteral("password"), QString::fromLatin1(livesession::password())},
                             {QStringLiteral("lenses"), 1},
                             {QStringLiteral("mode"), 2},
                             {QStringLiteral("fps"), s.fps},
                             {QStringLiteral("gop"), s.gop},
                             // A real camera's picture and rate: decoding costs what it does at home.
                             {QStringLiteral("picture"), QStringLiteral("detailed")},
                             {QStringLiteral("bitrate"), 3000},
                             {QStringLiteral("card"), card}};
    const QJsonObject config{{QStringLiteral("listen"), QStringLiteral("127.0.0.1")},
                             {QStringLiteral("cameras"), QJsonArray{camera}}};
    // The QFile closes as the function returns, so the text is written out before the caller
    // starts the simulator with it.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QJsonDocument(config).toJson()) > 0)
        return true;
    *error = QStringLiteral("cannot write %1").arg(path);
    return false;
}

QStringList cardTargets(int count)
{
    // Alternating between the morning and the afternoon, from 00:20 on: no target near the one before.
    QStringList out;
    const QDate today = QDate::currentDate();
    for (int i = 0; i < count; ++i) {
        // i = 0, 1, 2, 3 give minutes 20, 500, 57, 537, that is 00:20, 08:20, 00:57, 08:57: a pair
        // lies 8 hours apart and the next pair starts 37 minutes later.
        const int minute = 20 + (i % 2) * 480 + (i / 2) * 37;
        out << QDateTime(today, QTime(minute / 60, minute % 60)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return out;
}

bool cardPictureOf(const Presented& p, qint64 targetSecs, uint32_t epochBefore, int gopSeconds)
{
    // The epoch test rejects pictures of the earlier stream even when their second would fit. The
    // distance is taken in signed 64 bits because a picture may lie on either side of the target;
    // with gopSeconds 2, target - 2 to target + 2 pass.
    return p.card && p.epoch != epochBefore && std::llabs(qint64(p.second) - targetSecs) <= gopSeconds;
}

bool directCardSeeks(const CardSettings& s, Row* start, Row* seeks, QString* error)
{
    // Locals are destroyed in reverse order, so the task goes before the surface, the video item,
    // the render task and the operate message it was wired to.
    VideoOperateMessage item;
    RenderTask render;
    render.initTask();
    VideoItem video;
    video.setTask(&render);
    SeekSurface surface;
    qobject_cast<YuvProvider*>(video.yuvProvider())->setVideoSurface(&surface);
    PlayBackTask task;
    task.initTask();
    task.setVideoMessage(0, &item);
    task.setRenderTask(0, &render);
    DeviceMessage camera;
    camera.uid = cardUid().toLatin1();
    camera.pwd = livesession::password();
    camera.networkMode = 1;
    camera.isSupportPlayBack = true;
    task.doTask(&camera);
    if (!waitFor([&] { return task.isConnected() && !task.eventList().isEmpty(); }, 15000)) {
        *error = QStringLiteral("direct: no connect or no day list");
        task.stopTask();
        return false;
    }
    // Whole seconds, 30 / 15 = 2 by default; fps must not be 0.
    const int gopSeconds = s.gop / s.fps;
    // One target more than the seeks asked for, since the first one starts playback and goes to
    // the start row.
    const QStringList targets = cardTargets(s.seeks + 1);
    for (int i = 0; i < targets.size(); ++i) {
        const qint64 secs =
            QDateTime::fromString(targets.at(i), QStringLiteral("yyyy-MM-dd HH:mm:ss")).toSecsSinceEpoch();
        const Presented* before = surface.last();
        // With nothing shown yet, 0xFFFFFFFF stands for the old epoch, so a picture of any other
        // epoch counts as new.
        const uint32_t epochBefore = before ? before->epoch : 0xFFFFFFFFu;
        (i == 0 ? start : seeks)->waiting.push_back(video.waitingFrames());
        // Read right before the call, so that looking up the last picture and the waiting frames
        // is not timed.
        const double t0 = msNow();
        if (i == 0)
            task.playBackVideoData(targets.at(i)); // what a click does with no stream yet
        else
            task.slotsSeekPlayPositonTimeStr(targets.at(i));
        const Presented* shown = nullptr;
        waitFor(
            [&] {
                shown = surface.firstAfter(
                    t0, [&](const Presented& p) { return cardPictureOf(p, secs, epochBefore, gopSeconds); });
                return shown != nullptr;
            },
            kSeekWaitMs);
        (i == 0 ? start : seeks)->ms.push_back(shown ? shown->ms - t0 : -1);
        // The condition never holds, which makes this a fixed pause.
        waitFor([] { return false; }, kSettleMs);
    }
    task.stopTask();
    return true;
}

} // namespace playbackseek
