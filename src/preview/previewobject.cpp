/*
 * Drives two live video walls and one memory-card player, all built by createInit; until then, and
 * once destruction has begun, the playback and notify calls return at once. A record reaches a
 * wall by its network mode. Moving a camera to card playback is asynchronous: its record is
 * copied, and a one-second timer asks the live session to stop until the wall reports it idle,
 * then startPlayBack runs the player and renderer on the copy. The timer, tick count, waited
 * session and busy indicator form one state, so every way out of a hand-over resets them together.
 */
#include "preview/previewobject.h"

#include <QDebug>

#include "customframelesswidget.h"
#include "live/display/rendertask.h"
#include "live/session/decodetask.h"
#include "playback/playbacktask.h"
#include "records/devicetreeitem.h"
#include "records/notifymessage.h"
#include "records/videooperatemessage.h"
#include "shell/configuremanager.h"
#include "shell/dispatchobj.h"
#include "shell/enumnamespace.h"
#include "shell/informationnotifier.h"
#include "shell/shellcontext.h"

namespace {
// Key messages carry the key code as decimal text, so the Escape code is kept in that form,
// "16777216", for a plain string comparison.
const QString kEscapeKey = QString::number(int(Qt::Key_Escape));
const char* const kFailTip = "加载视频失败，请稍后重试";
}

PreviewObject::PreviewObject(QObject* parent) : AbstractObject(toInt(OclEnum::TaskType::ePreviewType), parent) {}

PreviewObject::~PreviewObject()
{
    // Set before anything is torn down, so a call that comes back in while objects are being
    // deleted finds isReady() false and returns.
    m_destroying = true;
    m_handOverTimer.stop();
    m_waitedSession.clear();
    // The members are cleared before the walls are deleted, so the getters give null during the
    // deletion instead of a half-destroyed wall.
    VideoListModel* onLine = m_onLineVideoListModel;
    VideoListModel* lan = m_lanVideoListModel;
    m_onLineVideoListModel = nullptr;
    m_lanVideoListModel = nullptr;
    delete onLine;
    delete lan;

    // Deleted directly: a deferred delete asked after the main loop never runs.
    VideoOperateMessage* item = m_playBackVideoItem;
    PlayBackTask* player = m_playBackTask;
    RenderTask* render = m_playBackRenderTask;
    m_playBackVideoItem = nullptr;
    m_playBackTask = nullptr;
    m_playBackRenderTask = nullptr;
    // The item gives up both task pointers first, then the tasks are stopped and the player's
    // links are cut while all three objects still exist. Only after that are they deleted.
    if (item) {
        item->setControlTask(nullptr);
        item->setTask(nullptr);
    }
    if (render)
        render->stopTask(nullptr);
    if (player) {
        player->stopTask(nullptr);
        player->setVideoMessage(0, nullptr);
        player->setRenderTask(0, nullptr);
    }
    delete player;
    delete render;
    delete item;
}

// The factory is kept for walls made later and also passed to walls that already exist, so the
// call takes effect before or after createInit.
void PreviewObject::setTaskFactory(const VideoListModel::TaskFactory& factory)
{
    m_factory = factory;
    for (VideoListModel* wall : {m_onLineVideoListModel, m_lanVideoListModel})
        if (wall)
            wall->setTaskFactory(factory);
}

VideoListModel* PreviewObject::createWall()
{
    // The wall gets no parent, so the destructor of this class has to delete it. The factory is
    // handed over before the tiles are created.
    auto* wall = new VideoListModel;
    wall->setTaskFactory(m_factory);
    wall->createItem(ConfigureManager::videoTileCount());
    wall->setAllIsVisiable(false);
    return wall;
}

void PreviewObject::createInit()
{
    if (m_destroying)
        return;
    // Each part is built only when it is missing, so a repeated call neither replaces nor leaks a
    // wall. The player and renderer are made together with the play item, so testing the item
    // covers all three.
    if (!m_onLineVideoListModel) {
        m_onLineVideoListModel = createWall();
        emit videoListModelChanged();
    }
    if (!m_lanVideoListModel) {
        m_lanVideoListModel = createWall();
        emit lanVideoListModelChanged();
    }
    if (!m_playBackVideoItem) {
        m_playBackVideoItem = new VideoOperateMessage;
        m_playBackTask = new PlayBackTask;
        m_playBackRenderTask = new RenderTask;
        m_playBackTask->initTask();
        m_playBackRenderTask->initTask();
        // Links the chain in both directions: the player feeds the renderer, the renderer knows
        // the player as its predecessor, and the item shows the renderer but is controlled through
        // the player.
        m_playBackTask->setVideoMessage(0, m_playBackVideoItem);
        m_playBackTask->setRenderTask(0, m_playBackRenderTask);
        m_playBackTask->attachNextTask(m_playBackRenderTask);
        m_playBackRenderTask->appendPreviousTask(m_playBackTask);
        m_playBackVideoItem->setTask(m_playBackRenderTask);
        m_playBackVideoItem->setControlTask(m_playBackTask);
        emit playVideoItemChanged();
    }
    setIsOnLineVideo(false);
    // The timer repeats, so each tick is one attempt and has to be ended by an explicit stop. The
    // unique connection keeps a second createInit from running the slot twice per tick, which
    // would halve the waiting time.
    m_handOverTimer.setInterval(1000);
    m_handOverTimer.setSingleShot(false);
    connect(&m_handOverTimer, &QTimer::timeout, this, &PreviewObject::slotCheckRealStreamTimerOut,
            Qt::UniqueConnection);
    // Set last: handlers of the signals emitted above still find isReady() false and cannot use a
    // partly built object.
    m_created = true;
}

void PreviewObject::bindDispatchObj(DispatchObj* hub)
{
    if (hub)
        setDeviceObject(hub->deviceObj());
}

// Hands over the tree as it is now. A tree set later reaches the walls only when this runs again.
void PreviewObject::afterPageLoadInit()
{
    for (VideoListModel* wall : {m_onLineVideoListModel, m_lanVideoListModel})
        if (wall)
            wall->setDeviceListModel(m_deviceListModel);
}

void PreviewObject::appAboutToQuit() {}

// A null record selects the account wall. The result is null before createInit, so callers that
// use it check isReady() first.
VideoListModel* PreviewObject::wallFor(const DeviceMessage* info) const
{
    return info && info->networkMode == toInt(OclEnum::NetWorkModeType::eOffLineType) ? m_lanVideoListModel
                                                                                       : m_onLineVideoListModel;
}

void PreviewObject::setIsOnLineVideo(bool isOnLine)
{
    m_isOnLineVideo = isOnLine;
    emit isOnLineVideoChanged();
}

void PreviewObject::setCurrentPlayBackMode(int mode)
{
    m_currentPlayBackMode = mode;
    emit currentPlayBackModeChanged();
}

void PreviewObject::playOneDevice(DeviceMessage* info)
{
    if (!isReady() || !info)
        return;
    VideoListModel* wall = wallFor(info);
    if (wall->currentVideoItem())
        wall->playVideo(info);
    else
        InformationNotifier::instance()->setMessageBoxInfo(QStringLiteral("提示"), QStringLiteral("请选择一个视频播放框"),
                                                           InformationNotifier::EgenerateType);
}

void PreviewObject::closeOneDevice(DeviceMessage* info)
{
    if (!isReady() || !info)
        return;
    wallFor(info)->closeVideo(info);
}

void PreviewObject::rePlayOneDevice(DeviceMessage* info)
{
    if (!isReady() || !info)
        return;
    // The record may belong to the tile that is about to be closed.
    DeviceMessage copy;
    copy.copyFrom(info);
    // Closing goes by record, while playing again goes to the selected tile of the wall; with no
    // tile selected the camera stays closed and the user gets the prompt. Readiness is asked again
    // because closing may have changed it.
    wallFor(&copy)->closeVideo(&copy);
    if (!isReady())
        return;
    playOneDevice(&copy);
}

void PreviewObject::stopOneDevice(DeviceMessage* info)
{
    if (!isReady() || !info)
        return;
    wallFor(info)->stopVideo(info);
}

void PreviewObject::closeAllPlayingDeviceNotBlock(int networkMode, bool isNeedDelete)
{
    if (!isReady())
        return;
    VideoListModel* wall = networkMode == toInt(OclEnum::NetWorkModeType::eOffLineType) ? m_lanVideoListModel
                                                                                         : m_onLineVideoListModel;
    wall->closeAllPlayingVideo(isNeedDelete);
}

// Stops playback but leaves the record in the play item; resetPlayBackVideoItemMsg also clears the
// record.
void PreviewObject::closeCardPlayBackVideo()
{
    if (!isReady())
        return;
    m_playBackTask->stopTask(nullptr);
    m_playBackRenderTask->stopTask(nullptr);
}

void PreviewObject::resetPlayBackVideoItemMsg()
{
    if (!isReady())
        return;
    m_playBackTask->stopTask(nullptr);
    m_playBackRenderTask->stopTask(nullptr);
    m_playBackVideoItem->setDeviceMessage(nullptr);
}

void PreviewObject::setBusy(bool busy)
{
    emit generalObjetNofity(toInt(OclEnum::CustomObjCmd::eMainWindowBusyIndicatorStatus), busy ? 1 : 0);
}

// Ends a hand-over without starting playback. With none running it merely clears the state again
// and sends busy off.
void PreviewObject::stopHandOver()
{
    m_handOverTimer.stop();
    m_waitedSession.clear();
    m_handOverTicks = 0;
    setBusy(false);
}

void PreviewObject::setUpPlayBackVideoItemMsg(DeviceMessage* itemMsg)
{
    if (!isReady() || !itemMsg)
        return;
    setBusy(false);
    const DeviceMessage* shown = m_playBackVideoItem->deviceMsg();
    // The same recording of the same camera with a connected player just plays on; a different
    // videoIndex or a lost connection goes through the full hand-over.
    if (shown->videoIndex == itemMsg->videoIndex && shown->uid == itemMsg->uid && m_playBackTask->isConnected())
        return;
    // Looks for a tile that plays this camera live. If there is none, or its task is not a
    // DecodeTask, live stays null and playback starts at the first tick.
    DecodeTask* live = nullptr;
    const QMap<VideoOperateMessage*, Task*> playing = wallFor(itemMsg)->getPlayingMap();
    for (auto it = playing.cbegin(); it != playing.cend(); ++it)
        if (it.key()->deviceMsg()->uid == itemMsg->uid) {
            live = qobject_cast<DecodeTask*>(it.value());
            break;
        }
    m_waitedSession = live;
    m_handOverTicks = 0;
    // The timer fires after this call has returned, when the caller's record may be gone, so the
    // hand-over works on its own copy. A call during a running hand-over replaces its session,
    // count and record, and start() begins a new interval.
    m_pendingRecord.copyFrom(itemMsg);
    qInfo() << "PreviewObject::setUpPlayBackVideoItemMsg" << "==================start to play back video data"
            << m_pendingRecord.getUid();
    setBusy(true);
    m_handOverTimer.start();
}

void PreviewObject::slotCheckRealStreamTimerOut()
{
    if (!isReady())
        return;
    // The QPointer turns null when the session is deleted, which leads straight to startPlayBack.
    // Otherwise the stop request is repeated on each tick until the wall calls the session idle.
    if (DecodeTask* live = m_waitedSession.data()) {
        live->stopTask(nullptr);
        const VideoListModel* wall = wallFor(&m_pendingRecord);
        if (wall->isSessionIdle(live)) {
            qInfo() << "PreviewObject::slotCheckRealStreamTimerOut" << "==========preview object quit tutk sdk ok!!!!";
        } else {
            qInfo() << "PreviewObject::slotCheckRealStreamTimerOut" << "=======handle play back pre=";
            // Only ticks that find the session still busy count. With a limit of 30, the thirtieth
            // such tick, about 30 seconds after the start, gives up; a session found idle on that
            // tick would still be played.
            if (++m_handOverTicks >= m_handOverTickLimit) {
                // The busy overlay swallows every click: give up instead of waiting for ever.
                qWarning() << "PreviewObject::slotCheckRealStreamTimerOut" << "==live session of"
                           << m_pendingRecord.getUid() << "did not let go; play back not started";
                stopHandOver();
                m_playBackVideoItem->setErrorTips(QString::fromUtf8(kFailTip));
            }
            return;
        }
    }
    qInfo() << "PreviewObject::slotCheckRealStreamTimerOut" << "=======handle play back pre=";
    startPlayBack();
}

void PreviewObject::startPlayBack()
{
    qInfo() << "PreviewObject::slotCheckRealStreamTimerOut" << "==========start to play back video";
    // The repeating timer is stopped first, or the next tick would start the playback again.
    m_handOverTimer.stop();
    m_waitedSession.clear();
    m_handOverTicks = 0;
    m_playBackTask->stopTask(nullptr);
    m_playBackRenderTask->stopTask(nullptr);
    // The old playback is already stopped when the record changes. The tasks get a pointer to the
    // member, which outlives this call but is overwritten by the next hand-over.
    m_playBackVideoItem->setDeviceMessage(&m_pendingRecord);
    m_playBackTask->doTask(&m_pendingRecord);
    m_playBackRenderTask->firstInit(&m_pendingRecord);
    m_playBackRenderTask->continueTask(nullptr);
    setBusy(false);
}

void PreviewObject::handleNotifyMessage(NotifyMessage* message)
{
    if (!isReady() || !message)
        return;
    switch (message->command) {
    case NotifyCommand::SignIn: {
        if (CustomFramelessWidget* window = ShellContext::mainWindow())
            window->setIsLoginButtonStatus(message->flag);
        // Signing in or out cancels a pending hand-over, whatever its network mode. Signing out
        // also closes the account wall and clears the play item if it shows an account camera; LAN
        // playback goes on.
        stopHandOver();
        if (!message->flag) {
            m_onLineVideoListModel->closeAllPlayingVideo(true);
            if (m_playBackVideoItem->deviceMsg()->networkMode == toInt(OclEnum::NetWorkModeType::eOnLineType))
                resetPlayBackVideoItemMsg();
        }
        break;
    }
    case NotifyCommand::KeyPress: {
        if (message->paramList.isEmpty() || message->paramList.first() != kEscapeKey)
            break;
        // Escape leaves both full-screen modes, but only on the wall that m_isOnLineVideo marks as
        // current.
        VideoListModel* wall = m_isOnLineVideo ? m_onLineVideoListModel : m_lanVideoListModel;
        wall->setIsPreviewShowFullScreen(false);
        wall->setIsPlayBackShowFullScreen(false);
        break;
    }
    case NotifyCommand::CameraRenamed:
        // A variant that holds another type gives null here, which renameCamera ignores.
        renameCamera(message->data.value<DeviceTreeItem*>());
        break;
    case NotifyCommand::LanCameraChanged: {
        if (message->deviceUidList.isEmpty())
            break;
        const QString uid = message->deviceUidList.first();
        const int lan = toInt(OclEnum::NetWorkModeType::eOffLineType);
        // A hand-over of that camera would start playing a camera that is gone.
        if (m_handOverTimer.isActive() && m_pendingRecord.networkMode == lan && m_pendingRecord.getUid() == uid)
            stopHandOver();
        const DeviceMessage* shown = m_playBackVideoItem->deviceMsg();
        if (shown->networkMode == lan && shown->getUid() == uid)
            resetPlayBackVideoItemMsg();
        break;
    }
    default:
        break;
    }
}

void PreviewObject::renameCamera(DeviceTreeItem* item)
{
    if (!item)
        return;
    const DeviceMessage* camera = item->deviceMessage();
    const QString name = item->deviceName();
    VideoListModel* wall = camera->networkMode != 0 ? m_lanVideoListModel : m_onLineVideoListModel;
    // Several tiles can share one session. Each tile's record is renamed, but the session is
    // updated once: two tiles on one session give two record changes and one setDeviceMessage.
    QList<DecodeTask*> renamed;
    const QMap<VideoOperateMessage*, Task*> playing = wall->getPlayingMap();
    for (auto it = playing.cbegin(); it != playing.cend(); ++it) {
        DeviceMessage* record = it.key()->deviceMsg();
        if (record->uid != camera->uid)
            continue;
        record->deviceName = name;
        emit record->deviceNameChanged();
        auto* session = qobject_cast<DecodeTask*>(it.value());
        if (!session || renamed.contains(session))
            continue;
        renamed.append(session);
        // The session exposes its record as const, so the new name goes in through a full copy
        // that keeps the other fields.
        DeviceMessage copy;
        copy.copyFrom(&session->deviceMessage());
        copy.deviceName = name;
        session->setDeviceMessage(&copy);
        // The session's record is its own; only its signal is raised here.
        emit const_cast<DeviceMessage&>(session->deviceMessage()).deviceNameChanged();
    }
    // The play item has a record of its own, outside the walls, so it is renamed separately.
    DeviceMessage* shown = m_playBackVideoItem->deviceMsg();
    if (shown->uid == camera->uid) {
        shown->deviceName = name;
        emit shown->deviceNameChanged();
    }
}
