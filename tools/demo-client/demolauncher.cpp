/*
 * Waits for the first device tree refresh that has online cameras, opens each leaf in a wall tile
 * of its own and reports a tile once it really shows a picture. onTreeRefreshed() collects the
 * leaves and openLeaves() starts them and adds one m_tiles entry for each. From then on two
 * signals, the first sized frame and the tile's load status, meet in check(), which reports when
 * both agree. The handlers keep indexes into m_tiles, so entries may be added but not removed or
 * reordered.
 */
#include "demolauncher.h"

#include <QCoreApplication>
#include <QDebug>

#include <memory>

#include "device/deviceobject.h"
#include "live/display/rendertask.h"
#include "live/session/decodetask.h"
#include "live/wall/videolistmodel.h"
#include "preview/previewobject.h"
#include "records/devicelistmodel.h"
#include "records/devicetreeitem.h"
#include "records/videoinformation.h"
#include "records/videooperatemessage.h"

DemoLauncher::DemoLauncher(DeviceObject* device, PreviewObject* preview, QObject* parent)
    : QObject(parent), m_device(device), m_preview(preview)
{
    // A refresh signalled before this object existed is not seen; opening then waits for the next
    // one.
    m_connections << connect(m_device, &DeviceObject::signalRefreshDeviceListModel, this,
                             &DemoLauncher::onTreeRefreshed);
    // The hub's objects and the tiles go away after the event loop; nothing of
    // theirs is touched from then on.
    m_connections << connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &DemoLauncher::stop);
}

void DemoLauncher::onTreeRefreshed(const QVariant&)
{
    if (m_opened || m_stopped)
        return;
    DeviceTreeItem* branch = m_device->deviceListModel()->onLineBranch();
    // m_opened stays false here, so a later refresh with cameras gets its chance.
    if (!branch || branch->childCount() == 0)
        return;
    QList<DeviceTreeItem*> leaves;
    for (int i = 0; i < branch->childCount(); ++i) {
        DeviceTreeItem* camera = branch->child(i);
        if (!camera)
            continue;
        // A camera without children is opened itself, otherwise each child is. One plain camera
        // and one with two lenses give three leaves.
        if (camera->childCount() == 0) {
            leaves << camera;
            continue;
        }
        for (int lens = 0; lens < camera->childCount(); ++lens) {
            if (DeviceTreeItem* row = camera->child(lens))
                leaves << row;
        }
    }
    // Set before opening, so that a refresh signalled meanwhile does not open everything a second
    // time.
    m_opened = true;
    openLeaves(leaves);
}

void DemoLauncher::openLeaves(const QList<DeviceTreeItem*>& leaves)
{
    VideoListModel* wall = m_preview->onLineVideoListModel();
    // Leaves beyond the number of tiles are not opened: six leaves on a wall of four rows fill
    // four tiles.
    const int count = qMin(leaves.size(), wall->rowCount());
    for (int i = 0; i < count; ++i) {
        DeviceTreeItem* leaf = leaves.at(i);
        // Tile numbers start at 1, the leaves at 0.
        const int number = i + 1;
        qInfo().noquote() << QStringLiteral("demo: opening %1 lens %2 in tile %3")
                                 .arg(QString::fromLatin1(leaf->deviceMessage()->uid))
                                 .arg(leaf->deviceMessage()->videoIndex)
                                 .arg(number);
        // A click on the tile, then a double-click on the leaf in the device list.
        wall->selectVideoItem(number);
        m_device->playDevice(leaf);

        Opened opened;
        // The tile just selected is the current one. Its uid and lens are noted beside it, so that
        // check() can tell whether it still shows this leaf.
        opened.tile = wall->currentVideoItem();
        opened.uid = leaf->deviceMessage()->uid;
        opened.lens = leaf->deviceMessage()->videoIndex;
        m_tiles << opened;
        // The handlers get the index and not a reference, because m_tiles may move its entries as
        // it grows.
        const int slot = m_tiles.size() - 1;
        if (VideoOperateMessage* tile = opened.tile) {
            m_connections << connect(tile, &VideoOperateMessage::isVideoLoadStatusChanged, this,
                                     [this, slot] { check(slot); });
            m_connections << connect(tile, &VideoOperateMessage::taskChanged, this,
                                     [this, slot] { watchRenderTask(slot); });
            // playDevice() may have set the task before the connection above was made, so it is
            // looked at once directly.
            watchRenderTask(slot);
        }
    }
    if (count == 0)
        return;
    wall->selectVideoItem(1);
    VideoOperateMessage* first = wall->currentVideoItem();
    if (auto* session = first ? qobject_cast<DecodeTask*>(first->controlTask()) : nullptr)
        session->setIsWheelControlPtzOpen(true);
    qInfo().noquote() << QStringLiteral("demo: %1 tiles opened, tile 1 selected").arg(count);
}

void DemoLauncher::watchRenderTask(int slot)
{
    Opened& opened = m_tiles[slot];
    if (m_stopped || !opened.tile || opened.pictureSeen)
        return;
    auto* render = qobject_cast<RenderTask*>(opened.tile->task());
    // Without a render task there is nothing to watch yet; taskChanged brings the call back here.
    if (!render)
        return;
    // Queued when the task hands a frame on from another thread; only the
    // first picture counts, after which the connection goes.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(render, &RenderTask::signalUpdateVideoData, this,
                          [this, slot, connection](const VideoInformation& frame) {
                              // A frame without a size leaves the connection in place, so the next
                              // one is still looked at.
                              if (frame.width <= 0 || frame.height <= 0)
                                  return;
                              disconnect(*connection);
                              // A call queued before stop() can still be delivered after it.
                              if (m_stopped)
                                  return;
                              m_tiles[slot].pictureSeen = true;
                              check(slot);
                          });
    // Kept so that stop() can cut it when no picture has come by then.
    m_connections << *connection;
}

// Either signal may come last, so both lead here and the conditions are tested afresh each time.
void DemoLauncher::check(int slot)
{
    Opened& opened = m_tiles[slot];
    VideoOperateMessage* tile = opened.tile;
    if (m_stopped || opened.reported || !tile || !opened.pictureSeen)
        return;
    if (tile->videoLoadStatus() != VideoLoadStatus::Shown)
        return;
    // The tile may have been given another camera or lens since it was opened; its picture then
    // does not count for this leaf.
    if (tile->deviceMsg()->uid != opened.uid || tile->deviceMsg()->videoIndex != opened.lens)
        return;
    // Set before the signal goes out, so that a receiver that causes another check() gets no
    // second report.
    opened.reported = true;
    qInfo().noquote() << QStringLiteral("demo: tile %1 streaming").arg(tile->logicIndex());
    emit tileStreaming(tile->logicIndex());
}

// The flag covers calls that are already queued, the disconnects cover later signals.
void DemoLauncher::stop()
{
    m_stopped = true;
    for (const QMetaObject::Connection& c : qAsConst(m_connections))
        disconnect(c);
    m_connections.clear();
}
