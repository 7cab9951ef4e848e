/*
 * Stands up simulated cameras and a device hub for the wall tests, and judges whether a tile
 * really plays. Cameras declared beforehand become simulator configs and tree nodes at start, and
 * the nodes and the tests share one cached record per camera and lens. Teardown checks the
 * client's handles first, then drops the hub, then the simulator. The free helpers watch a tile's
 * load state and frames, and count queued calls that run inside a session's destructor.
 */
#include "wallfixture.h"

#include <QCoreApplication>
#include <QtTest>

#include "live/display/rendertask.h"
#include "ocltestmain.h"
#include "records/devicelistmodel.h"
#include "records/videoinformation.h"

namespace wallsim {

WallFixture::WallFixture() = default;

WallFixture::~WallFixture()
{
    // The result is dropped here, so a test that cares about leftover handles calls stop() itself;
    // this call then returns at once.
    stop();
}

void WallFixture::addCamera(const QString& uid, int lenses, int networkMode)
{
    m_cameras.append({uid, lenses, networkMode});
}

bool WallFixture::start()
{
    QVector<CameraConfig> configs;
    for (const Camera& c : qAsConst(m_cameras))
        configs.append(livesession::camera(c.uid, c.lenses, 2));
    if (!m_sim.start(configs))
        return false;
    m_started = true;
    m_hub.reset(new DeviceObject);
    m_hub->createInit();
    DeviceListModel* tree = m_hub->deviceListModel();
    for (const Camera& c : qAsConst(m_cameras)) {
        // Mode 0 goes to the on-line branch, and any other value lands in the LAN branch.
        DeviceTreeItem* branch = c.networkMode == 0 ? tree->onLineBranch() : tree->lanBranch();
        auto* node = new DeviceTreeItem(branch);
        node->setDeviceName(c.uid);
        // For a two-lens camera this is the same record its first child gets below, because lens()
        // caches by uid and index.
        node->setDeviceMessage(lens(c.uid, 0));
        branch->appendChild(node);
        m_nodes.insert(c.uid, node);
        if (c.lenses == 2) {
            for (int i = 0; i < 2; ++i) {
                auto* child = new DeviceTreeItem(node);
                child->setDeviceName(i == 0 ? QStringLiteral("球机画面") : QStringLiteral("枪机画面"));
                child->setDeviceMessage(lens(c.uid, i));
                node->appendChild(child);
            }
        }
    }
    return true;
}

bool WallFixture::stop()
{
    if (!m_started)
        return true;
    // Cleared before the teardown, so a second call, such as the destructor's, does nothing.
    m_started = false;
    // Kept in a variable so that the hub and simulator are torn down even when this is false.
    const bool closed = ocltest::CameraSimFixture::clientClosed();
    m_hub.reset();
    m_sim.stop();
    return closed && ocltest::CameraSimFixture::allClosed();
}

DeviceMessage* WallFixture::lens(const QString& uid, int index)
{
    // Lens 1 of camera "A" has the key "A/1". The map keeps the record alive, so the returned
    // pointer stays valid as long as the fixture does.
    const QString key = uid + QLatin1Char('/') + QString::number(index);
    auto found = m_lenses.find(key);
    if (found != m_lenses.end())
        return found->get();
    for (const Camera& c : qAsConst(m_cameras)) {
        if (c.uid != uid)
            continue;
        auto record = std::make_shared<DeviceMessage>();
        record->uid = uid.toLatin1();
        record->pwd = livesession::password();
        record->deviceType = c.lenses == 2 ? 1 : 0;
        record->videoIndex = index;
        record->networkMode = c.networkMode;
        record->deviceName = uid;
        m_lenses.insert(key, record);
        return record.get();
    }
    return nullptr;
}

bool WallFixture::isMarked(const QString& uid) const
{
    DeviceTreeItem* item = m_nodes.value(uid);
    return item && item->isPlaying();
}

int WallFixture::openSessions(const QString& uid) const
{
    return const_cast<ocltest::CameraSimFixture&>(m_sim).sim().openSessions(uid);
}

int WallFixture::sessionsOpened(const QString& uid) const
{
    return m_sim.count(CameraSimulator::Event::SessionOpened, uid);
}

int WallFixture::startCommands(const QString& uid) const
{
    return m_sim.count(CameraSimulator::Event::IoCtrl, uid, 0x1FF);
}

bool streams(VideoOperateMessage* tile, int ms)
{
    auto shown = [tile] {
        auto* session = qobject_cast<DecodeTask*>(tile->controlTask());
        if (!session || !session->isConnected() || tile->videoLoadStatus() != VideoLoadStatus::Shown)
            return false;
        return tile->deviceMsg()->videoIndex == 0 ? session->isPlayVideo1() : session->isPlayVideo2();
    };
    if (!waitFor(shown, ms))
        return false;
    // The log starts only after the tile was shown, so a failed state on the way there does not
    // count.
    StatusLog log(tile);
    // Pictures pass the tile's render task; the stream starts with a key frame.
    int pictures = 0;
    QMetaObject::Connection counting;
    // Without a render task nothing is connected, the count stays 0 and the wait below runs out.
    if (auto* render = qobject_cast<RenderTask*>(tile->task()))
        counting = QObject::connect(render, &RenderTask::signalUpdateVideoData, &log, [&pictures](VideoInformation frame) {
            if (!frame.data.isEmpty())
                ++pictures;
        });
    const bool pictured = waitFor([&] { return pictures >= 2; }, ms);
    // 3 * 400 = 1200 ms, long enough for a stalled stream to be noticed.
    QTest::qWait(3 * kNoDataPeriodMs);
    QObject::disconnect(counting);
    // The tile is asked again, and the log also catches a failure that had already recovered by
    // now.
    return pictured && shown() && !log.statuses.contains(VideoLoadStatus::Failed);
}

StatusLog::StatusLog(VideoOperateMessage* tile)
{
    connect(tile, &VideoOperateMessage::isVideoLoadStatusChanged, this,
            [this, tile] { statuses.append(tile->videoLoadStatus()); });
}

int EventfulSession::ranWhileDeleting = 0;
int EventfulSession::s_deleting = 0;

EventfulSession::~EventfulSession()
{
    // A counter, not a flag, because the events run here may destroy another session. This body
    // runs before the DecodeTask destructor, so the base is still whole.
    ++s_deleting;
    QCoreApplication::processEvents();
    --s_deleting;
}

void queueNoted(QObject* context, const std::function<void()>& call)
{
    QMetaObject::invokeMethod(
        context,
        [call] {
            // Checked when the call runs, not when it is queued.
            if (EventfulSession::s_deleting > 0)
                ++EventfulSession::ranWhileDeleting;
            call();
        },
        Qt::QueuedConnection);
}

bool waitFor(const std::function<bool()>& condition, int ms)
{
    return ocltest::waitUntil(condition, ms);
}

} // namespace wallsim
