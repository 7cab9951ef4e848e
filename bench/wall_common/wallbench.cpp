#include "wallbench.h"

#include <QtTest>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include "live/display/rendertask.h"
#include "live/session/decodetask.h"
#include "records/videoinformation.h"
#include "records/videooperatemessage.h"

namespace wallbench {

bool Cameras::start(int count)
{
    QVector<CameraConfig> configs;
    for (int i = 0; i < count; ++i) {
        const QString uid = QStringLiteral("BENCH-CAM-%1").arg(i + 1);
        CameraConfig c = livesession::camera(uid, 1, 2);
        c.fps = fps;
        c.gop = gop;
        configs.append(c);
        uids.append(uid);
        // Lens i belongs to camera i, and each record is on the heap, so pointers handed out stay
        // valid when the vector grows.
        auto lens = std::make_unique<DeviceMessage>();
        lens->uid = uid.toLatin1();
        lens->pwd = livesession::password();
        lens->networkMode = 1;
        lenses.push_back(std::move(lens));
    }
    return sim.start(configs);
}

TileWatch::TileWatch(VideoOperateMessage* tile) : m_tile(tile)
{
    connect(tile, &VideoOperateMessage::isVideoLoadStatusChanged, this, [this] {
        const int status = m_tile->videoLoadStatus();
        if (status == VideoLoadStatus::Loading)
            m_sawLoading = true;
        else if (status == VideoLoadStatus::Shown && m_sawLoading && m_streamMs < 0)
            m_streamMs = m_clock.elapsed();
    });
}

void TileWatch::start()
{
    m_sawLoading = false;
    m_streamMs = -1;
    m_pictureMs = -1;
    m_clock.start();
}

void TileWatch::follow()
{
    // Drops the previous connection first, so a second call does not leave two.
    disconnect(m_pictures);
    m_render = qobject_cast<RenderTask*>(m_tile->task());
    if (!m_render)
        return;
    m_pictures = connect(m_render, &RenderTask::signalUpdateVideoData, this, [this](VideoInformation frame) {
        if (!frame.data.isEmpty() && m_pictureMs < 0)
            m_pictureMs = m_clock.elapsed();
    });
}

bool waitAll(const QList<TileWatch*>& watches, bool pictures, int ms)
{
    auto done = [&] {
        for (TileWatch* w : watches)
            if (w->streamMs() < 0 || (pictures && w->pictureMs() < 0))
                return false;
        return true;
    };
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(2);
    return done();
}

QString summary(QList<qint64> values, const char* unit)
{
    values.erase(std::remove(values.begin(), values.end(), qint64(-1)), values.end());
    if (values.isEmpty())
        return QStringLiteral("none");
    std::sort(values.begin(), values.end());
    // For an even count this is the upper middle: 10, 20, 30, 40 gives index 2, so 30.
    return QStringLiteral("%1 (%2-%3) %4, n=%5")
        .arg(values.at(values.size() / 2))
        .arg(values.first())
        .arg(values.last())
        .arg(QLatin1String(unit))
        .arg(values.size());
}

FILE* figuresOnly()
{
    // Text still buffered must leave before descriptor 1 is redirected, or it would be lost in the
    // sink.
    std::fflush(stdout);
    const int figures = dup(STDOUT_FILENO);
    const int sink = open("/dev/null", O_WRONLY);
    if (figures < 0 || sink < 0)
        return stdout;
    dup2(sink, STDOUT_FILENO);
    close(sink);
    FILE* out = fdopen(figures, "w");
    return out ? out : stdout;
}

BareSession::BareSession(DeviceMessage* lens)
{
    m_session = new DecodeTask;
    m_session->initTask();
    m_render.initTask();
    m_session->setVideoMessage(0, &m_tile);
    m_session->firstInit(lens);
    m_render.firstInit(lens);
    m_render.appendPreviousTask(m_session);
    m_session->setRenderTask(0, &m_render);
    m_tile.setTask(&m_render);
    m_watch.follow();
    m_watch.start();
    m_session->doTask(lens);
    m_session->continueTask(lens);
    m_session->setIsPlayVideo1(true);
}

BareSession::~BareSession()
{
    delete m_session;
}

} // namespace wallbench
