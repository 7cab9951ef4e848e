#pragma once

#include <QPointer>
#include <QTimer>

#include "live/wall/videolistmodel.h"
#include "records/devicemessage.h"
#include "shell/abstractobject.h"

class DecodeTask;
class DeviceListModel;
class DeviceObject;
class DeviceTreeItem;
class PlayBackTask;
class RenderTask;
class VideoOperateMessage;

// Preview controller: owns the wall of account cameras, the wall of LAN
// cameras and the memory-card play item with its player and render task.
// Routes a camera to the wall of its network mode, hands a camera from live
// view over to memory-card playback once its live session has let go, and
// reacts to sign-in changes, the Escape key and renamed or removed cameras.
// GUI thread only.
class PreviewObject : public AbstractObject
{
    Q_OBJECT
    Q_PROPERTY(VideoListModel* onLineVideoListModel READ onLineVideoListModel NOTIFY videoListModelChanged)
    Q_PROPERTY(VideoListModel* lanVideoListModel READ lanVideoListModel NOTIFY lanVideoListModelChanged)
    Q_PROPERTY(bool isOnLineVideo READ isOnLineVideo WRITE setIsOnLineVideo NOTIFY isOnLineVideoChanged)
    Q_PROPERTY(VideoOperateMessage* playBackVideoItem READ playBackVideoItem NOTIFY playVideoItemChanged)
    Q_PROPERTY(int currentPlayBackMode READ currentPlayBackMode WRITE setCurrentPlayBackMode NOTIFY
                   currentPlayBackModeChanged)
public:
    explicit PreviewObject(QObject* parent = nullptr);
    ~PreviewObject() override;

    void createInit() override;
    void afterPageLoadInit() override;
    void bindDispatchObj(DispatchObj* hub) override;
    void handleNotifyMessage(NotifyMessage* message) override;
    void appAboutToQuit() override;

    // How the walls make sessions and how a waited session counts as idle;
    // tests replace it before createInit.
    void setTaskFactory(const VideoListModel::TaskFactory& factory);
    // Ticks of one second the hand-over waits for a live session (30).
    void setHandOverTickLimit(int ticks) { m_handOverTickLimit = ticks > 0 ? ticks : 30; }
    bool isHandOverRunning() const { return m_handOverTimer.isActive(); }

    VideoListModel* onLineVideoListModel() const { return m_onLineVideoListModel; }
    VideoListModel* lanVideoListModel() const { return m_lanVideoListModel; }
    VideoOperateMessage* playBackVideoItem() const { return m_playBackVideoItem; }
    PlayBackTask* playBackTask() const { return m_playBackTask; }
    RenderTask* playBackRenderTask() const { return m_playBackRenderTask; }
    DeviceObject* deviceObject() const { return m_deviceObject; }
    // What bindDispatchObj takes from the hub (also for tests without a hub).
    void setDeviceObject(DeviceObject* deviceObject) { m_deviceObject = deviceObject; }
    // The device tree the walls mark playing cameras in, given to them at page
    // load; the device hub hands it in when it binds.
    DeviceListModel* deviceListModel() const { return m_deviceListModel; }
    void setDeviceListModel(DeviceListModel* tree) { m_deviceListModel = tree; }
    bool isOnLineVideo() const { return m_isOnLineVideo; }
    int currentPlayBackMode() const { return m_currentPlayBackMode; }
    // The wall of a record's network mode: LAN for 1, account otherwise.
    VideoListModel* wallFor(const DeviceMessage* info) const;

    // Store and emit, also when unchanged.
    void setIsOnLineVideo(bool isOnLine);
    void setCurrentPlayBackMode(int mode);

    // Plays the record in the selected tile of its wall, or asks the user to
    // select a tile.
    Q_INVOKABLE void playOneDevice(DeviceMessage* info);
    Q_INVOKABLE void closeOneDevice(DeviceMessage* info);
    Q_INVOKABLE void rePlayOneDevice(DeviceMessage* info);
    Q_INVOKABLE void stopOneDevice(DeviceMessage* info);
    Q_INVOKABLE void closeAllPlayingDeviceNotBlock(int networkMode, bool isNeedDelete);
    Q_INVOKABLE void closeCardPlayBackVideo();
    // Starts the hand-over of the lens to memory-card playback.
    Q_INVOKABLE void setUpPlayBackVideoItemMsg(DeviceMessage* itemMsg);
    Q_INVOKABLE void resetPlayBackVideoItemMsg();

public slots:
    void slotCheckRealStreamTimerOut();

signals:
    void videoListModelChanged();
    void lanVideoListModelChanged();
    void isOnLineVideoChanged();
    void playVideoItemChanged();
    void currentPlayBackModeChanged();

private:
    bool isReady() const { return m_created && !m_destroying; }
    VideoListModel* createWall();
    void setBusy(bool busy);
    void stopHandOver();
    void startPlayBack();
    void renameCamera(DeviceTreeItem* item);

    VideoListModel* m_onLineVideoListModel = nullptr;
    VideoListModel* m_lanVideoListModel = nullptr;
    VideoOperateMessage* m_playBackVideoItem = nullptr;
    PlayBackTask* m_playBackTask = nullptr;
    RenderTask* m_playBackRenderTask = nullptr;
    bool m_isOnLineVideo = false;
    int m_currentPlayBackMode = 1;
    DeviceObject* m_deviceObject = nullptr;
    DeviceListModel* m_deviceListModel = nullptr;
    QTimer m_handOverTimer;
    DeviceMessage m_pendingRecord;
    // The live session the hand-over waits for; a deleted one counts as idle.
    QPointer<DecodeTask> m_waitedSession;
    int m_handOverTicks = 0;
    int m_handOverTickLimit = 30;
    VideoListModel::TaskFactory m_factory;
    bool m_created = false;
    bool m_destroying = false;
};
