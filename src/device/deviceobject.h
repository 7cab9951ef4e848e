#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantList>

#include <memory>

#include "asynrequest.h"
#include "device/deviceentryreader.h"
#include "device/devicemanagermodel.h"
#include "device/lansearchreply.h"
#include "requestmessagedata.h"
#include "shell/abstractobject.h"

class CalendarListModel;
class DeviceListModel;
class DeviceMessage;
class DeviceTreeItem;
class LanCacheCipher;
class LanCacheWriter;
class LanDeviceAdder;
class LanDeviceList;
struct LanAddOutcome;
class LoginObj;
class MsgWranDevList;
class PreviewObject;
class QThread;
class WifiBroadcast;

// Device hub: owns the device tree, the LAN result list, the LAN
// broadcaster, the device settings and alarm message lists and the calendar
// of the playback pages; keeps the page mode; fills the account branch of
// the tree from the cloud device list, one page at a time, and drops the
// cameras the account no longer lists; renames account cameras on the
// cloud; hands a camera to the preview controller. GUI thread only.
class DeviceObject : public AbstractObject
{
    Q_OBJECT
    Q_PROPERTY(DeviceListModel* deviceListModel READ deviceListModel NOTIFY deviceListModelChanged)
    Q_PROPERTY(LanDeviceList* lanDeviceList READ lanDeviceList NOTIFY lanDeviceListChanged)
    Q_PROPERTY(MsgWranDevList* msgWranDevList READ msgWranDevList NOTIFY msgWranDevListChanged)
    Q_PROPERTY(DeviceManagerModel* deviceManagerModel READ deviceManagerModel NOTIFY deviceManagerModelChanged)
    Q_PROPERTY(int pageOperateMode READ pageOperateMode WRITE setPageOperateMode NOTIFY signalOperateMode)
    Q_PROPERTY(CalendarListModel* playBackCalendarListModel READ playBackCalendarListModel NOTIFY
                   signalPlayBackCalendarListModelChanged)
    // An add of LAN cameras runs on its worker.
    Q_PROPERTY(bool isAddingLanDevice READ isAddingLanDevice NOTIFY isAddingLanDeviceChanged)
public:
    explicit DeviceObject(QObject* parent = nullptr);
    ~DeviceObject() override;

    void createInit() override;
    void afterPageLoadInit() override;
    void bindDispatchObj(DispatchObj* hub) override;
    void handleNotifyMessage(NotifyMessage* message) override;
    void appAboutToQuit() override;

    DeviceListModel* deviceListModel() const { return m_deviceListModel; }
    LanDeviceList* lanDeviceList() const { return m_lanDeviceList; }
    MsgWranDevList* msgWranDevList() const { return m_msgWranDevList; }
    DeviceManagerModel* deviceManagerModel() const { return m_deviceManagerModel; }
    WifiBroadcast* wifiBroadcast() const { return m_wifiBroadcast; }
    CalendarListModel* playBackCalendarListModel() const { return m_playBackCalendarListModel; }
    PreviewObject* previewObject() const { return m_previewObject; }
    LoginObj* loginObject() const { return m_loginObject; }
    // What bindDispatchObj takes from the hub (also for tests without a hub).
    void setPreviewObject(PreviewObject* previewObject) { m_previewObject = previewObject; }
    void setLoginObject(LoginObj* loginObject) { m_loginObject = loginObject; }
    // DeviceOperateMode: 0 preview, 1 playback.
    int pageOperateMode() const { return m_pageOperateMode; }
    // Stores and emits signalOperateMode, also when unchanged.
    void setPageOperateMode(int mode);

    // Pages one refresh may request before it ends as a failure (1000).
    void setPageCapForTest(int pages) { m_pageCap = pages > 0 ? pages : kPageCap; }
    // A device-list page is on its way.
    bool isPageInFlight() const { return m_pageInFlight; }

    // LAN search and adding (deviceobjectlan.cpp). A search empties the
    // result list and broadcasts until the stop, which fills the list with
    // the accepted answers; refused while an add runs.
    Q_INVOKABLE void startFindLanDevice();
    Q_INVOKABLE void stopFindLanDevice();
    // Starts adding the ticked entries on a worker and returns []: progress
    // comes as signalAddDevicePercent, each outcome is applied as it
    // arrives, and signalAddDeviceFinished([failed, added]) ends it. [0, 0]
    // at once, with no signal, when nothing is ticked; [] and nothing
    // started while an add runs.
    Q_INVOKABLE QVariantList addDeviceToLanList();
    bool isAddingLanDevice() const { return m_isAddingLanDevice; }
    // Time-out of each camera request of an add (5000 ms).
    void setLanRequestTimeoutForTest(int ms) { m_lanRequestTimeoutMs = ms > 0 ? ms : kLanRequestTimeoutMs; }

    // The LAN cache (deviceobjectlancache.cpp). Hands a snapshot of the LAN
    // branch to the cache writer, which writes the newest one on a worker.
    void saveLanDeviceCache();
    // Reads the cache file into the LAN branch (afterPageLoadInit).
    void readLanDeviceCache();
    LanCacheWriter* lanCacheWriter() const { return m_lanCacheWriter; }
    // 1 deletes the snapshot or clip imageName below the media folder,
    // 2 opens the media folder; false when refused or unknown.
    Q_INVOKABLE bool operateCapturePicture(int cmd, QString imageName);
    // Why a typed camera name cannot be used, or "" when it can: empty or
    // blanks, over 32 characters, or a control character.
    Q_INVOKABLE QString deviceNameError(QString name) const { return nameError(name); }
    static QString nameError(const QString& name);
    // An account camera is already called newName.
    Q_INVOKABLE bool isOnlineNameRepeate(QString newName);
    // Asks the cloud to rename the camera; the result comes as
    // generalObjetNofity(0, 1 or -1). False when nothing was sent.
    Q_INVOKABLE bool modifyOnLineIpcName(QString newName, DeviceTreeItem* item);
    // Renames the node and its records and broadcasts the change.
    Q_INVOKABLE bool updateOneIpcName(QString newName, DeviceTreeItem* item);
    // A camera directly under the LAN branch only; false for anything else
    // (deviceobjectlancache.cpp).
    Q_INVOKABLE bool deleteOneLanIpcName(DeviceTreeItem* item);
    Q_INVOKABLE bool modifyOneLanIpcName(QString newName, DeviceTreeItem* item);

public slots:
    // Plays the node's camera lens live in the wall of its network mode.
    void playDevice(DeviceTreeItem* deviceItem);
    // Starts a refresh of the account cameras (signed in only).
    void slotHandleRequestDeviceList();
    void slotHandleLanDevice(QByteArray data, QString ip);
    void slotAsynReuqest(RequestMessageData data);
    void slotDeviceOperation(DeviceManagerModel::eDevOperation type, QString uid, QVariant data);

signals:
    void deviceManagerModelChanged();
    void msgWranDevListChanged();
    void deviceListModelChanged();
    void lanDeviceListChanged();
    void signalSendBroadcast(bool isSend, int intervel);
    void signalSendRequestData(RequestMessageData data);
    void signalAddDevicePercent(double p);
    void signalOperateMode();
    void signalPlayBackCalendarListModelChanged();
    // The tree changed: "" after sign-out, a rename or the LAN cache, 0
    // after a page of the account list, 1 after a LAN change.
    void signalRefreshDeviceListModel(QVariant data = QStringLiteral(""));
    void signalDeviceVolumeResult(QVariant uid, QVariant microphone, QVariant speaker);
    // A refresh of the account list ended, cleanly or not (once per refresh,
    // after its last signalRefreshDeviceListModel).
    void signalAccountListRefreshFinished();
    void isAddingLanDeviceChanged();
    // An add ended: [failed count, added count], once per add.
    void signalAddDeviceFinished(QVariantList result);

private:
    static constexpr int kPageCap = 1000;
    static constexpr int kLanRequestTimeoutMs = 5000;

    // The refresh: one page request at a time, tagged with its generation.
    void beginRefresh();
    void requestDeviceList();
    void handleDeviceListPage(const RequestMessageData& data);
    // Ends the running refresh; a clean end drops the cameras no page listed.
    void endRefresh(bool clean, const QString& reason);
    void removeUnlistedCameras();
    // Closes the camera's lenses in the account wall and takes its node out.
    void removeAccountCamera(DeviceTreeItem* node);
    DeviceTreeItem* accountCamera(const QString& uid) const;
    QList<DeviceTreeItem*> accountCameras() const;
    void updateAccountCamera(DeviceTreeItem* node, const DeviceEntryReader::Verdict& verdict);
    void createAccountCamera(const DeviceEntryReader::Verdict& verdict);
    void handleRenameReply(const RequestMessageData& data);
    void handleVolumeResult(const NotifyMessage* message);
    // Renames the camera node and its record, and for two lenses the lens
    // records (the lens rows keep their labels); no broadcast.
    void renameCameraNode(DeviceTreeItem* item, const QString& newName);
    // Broadcasts CameraRenamed with the node.
    void broadcastCameraRenamed(DeviceTreeItem* item);

    // LAN branch helpers (deviceobjectlan.cpp). Appends a camera under the
    // LAN branch with the record's name, and for two lenses the children
    // "球机画面" (videoIndex 0) and "枪机画面" (1), each record isOnLine;
    // the caller holds the tree's model reset.
    DeviceTreeItem* appendLanCamera(const DeviceMessage& record);
    // The camera node under the LAN branch with that uid, or null.
    DeviceTreeItem* lanCamera(const QString& uid) const;
    // A camera node directly under the LAN branch (not a lens, branch or
    // account camera).
    bool isLanCamera(DeviceTreeItem* item) const;
    // Applies one outcome of the running add (GUI thread, queued).
    void applyLanAddOutcome(const LanAddOutcome& outcome);
    // The adder's thread ended: model signals, refresh 1, finished signal.
    void finishLanAdd();
    // Asks the running adder to stop and waits up to ms for its thread.
    void stopLanAdder(int ms);
    // Waits up to ms for the cache writer (deviceobjectlancache.cpp).
    void waitLanCacheWriter(int ms);

    DeviceManagerModel* m_deviceManagerModel = nullptr;
    MsgWranDevList* m_msgWranDevList = nullptr;
    DeviceListModel* m_deviceListModel = nullptr;
    LanDeviceList* m_lanDeviceList = nullptr;
    WifiBroadcast* m_wifiBroadcast = nullptr;
    PreviewObject* m_previewObject = nullptr;
    LoginObj* m_loginObject = nullptr;
    // LAN search state: the addresses that replied and their reply records.
    QSet<QString> m_lanReplyIps;
    QMap<QString, LanSearchReply> m_lanReplyMap;
    // The running add: its worker and thread, the entries being added.
    QThread* m_lanAdderThread = nullptr;
    LanDeviceAdder* m_lanAdder = nullptr;
    QList<QPointer<DeviceMessage>> m_lanAddEntries;
    int m_lanAddFailed = 0;
    int m_lanAddAdded = 0;
    bool m_isAddingLanDevice = false;
    int m_lanRequestTimeoutMs = kLanRequestTimeoutMs;
    // Bumped by every add: signals of an earlier adder are dropped.
    quint64 m_lanAddGeneration = 0;
    // The adder's reports taken so far; takes the new ones (GUI thread).
    int m_lanAddTaken = 0;
    void takeLanAdderReports();
    // Writes the LAN cache, one job at a time (a child of this object).
    LanCacheWriter* m_lanCacheWriter = nullptr;
    // Protects the AuthKeys of the cache file; the key is loaded on first use.
    std::shared_ptr<LanCacheCipher> m_lanCacheCipher;
    LanCacheCipher& lanCacheCipher();
    void ensureLanCacheWriter();
    // Closes the camera's lenses in the LAN wall (copies of its record).
    void closeLanCameraLenses(const DeviceMessage& camera);
    void broadcastLanCameraChanged(const QString& uid);
    AsynRequest m_asynRequest;
    int m_listFrom = 0;
    int m_listShareFrom = 0;
    QStringList m_onlineDeviceNames;
    const int m_listPageSize = 10;
    // Uids of the account cameras not yet listed by the running refresh.
    QSet<QString> m_refreshUidSet;
    int m_pageOperateMode = 0;
    CalendarListModel* m_playBackCalendarListModel = nullptr;
    QTimer m_updateCheckTimer;

    // Bumped by every start and by sign-out; a reply of an older one is dropped.
    quint64 m_refreshGeneration = 0;
    quint64 m_inFlightGeneration = 0;
    bool m_pageInFlight = false;
    bool m_refreshRunning = false;
    // A start waits for the page in flight.
    bool m_startPending = false;
    int m_pagesRequested = 0;
    int m_pageCap = kPageCap;
    QMetaObject::Connection m_requestConnection;
    QMetaObject::Connection m_replyConnection;
    QMetaObject::Connection m_lanReplyConnection;
    QMetaObject::Connection m_broadcastConnection;
};
