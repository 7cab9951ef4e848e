#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <atomic>

#include "asynrequest.h"
#include "oclabstractitemmodel.h"
#include "requestmessagedata.h"

class DecodeTask;
class DeviceListModel;
class DeviceMessage;
class MqttClient;
class VideoListModel;

// The cameras of the device-management window, eight to a page or as a
// search result, filtered by class; the device cloud requests (broker
// lookup, rename, firmware task, unbind); the MQTT settings commands of the
// settings pages and their answers (devicemanagermodelcommands.cpp); the
// volume set and read over the live sessions of the account wall. Owns the
// MQTT client and its thread. GUI thread only, except where a member says
// otherwise.
class DeviceManagerModel : public OclAbstractItemModel
{
    Q_OBJECT
    // Rows per page of the management table (8).
    Q_PROPERTY(int pageSize READ getPageSize NOTIFY pageSizeChanged)
public:
    // What signalDeviceOperation asks the device hub to do with a camera.
    enum eDevOperation { eDeleteDevice = 0, eRenameDevice = 1 };
    Q_ENUM(eDevOperation)

    explicit DeviceManagerModel(QObject* parent = nullptr);
    // Stops the MQTT thread (every broker connection dropped on it) before
    // anything else goes.
    ~DeviceManagerModel() override;

    int itemCount() const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // The device tree the records are copied from (not owned; null ignored).
    void setDeviceListModel(DeviceListModel* tree);
    DeviceListModel* deviceListModel() const { return deviceListModelPtr; }
    // The account video wall whose live sessions carry the volume commands (not owned; null ignored).
    void setPreviewTaskHolder(VideoListModel* wall);
    VideoListModel* previewTaskHolder() const { return accountWall; }

    Q_INVOKABLE int updateModel(int current = 1);
    Q_INVOKABLE void setClassification(QString type);
    Q_INVOKABLE void pageUp();
    Q_INVOKABLE void pageDown();
    Q_INVOKABLE void togoCurrentPage(int num);
    Q_INVOKABLE int getCurrentPage() const { return currentPage; }
    // A page size text ("8", or "8 / page"); anything else keeps the size.
    Q_INVOKABLE void setPageSize(QString pageSize);
    int getPageSize() const { return pageSize; }
    Q_INVOKABLE bool searchDevice(QString data);
    Q_INVOKABLE bool deleteDevice(QString uid);
    // Renames the camera: an account camera on the cloud, any other one (a
    // LAN camera) at once through signalDeviceOperation. Always answered
    // with "ModifyDeviceName", also when refused or failed.
    Q_INVOKABLE void ModifyModelName(QString uid, QString name = QString());
    // Always answered with "CheckDeviceVersion", also when skipped or failed.
    Q_INVOKABLE void checkDeviceUpdate(QString uid);

    // Settings commands over MQTT (devicemanagermodelcommands.cpp).
    Q_INVOKABLE void setCurrentDeviceUid(QString uid);
    Q_INVOKABLE void getDeviceNetWorkInfo(QString uid);
    Q_INVOKABLE void deviceUpdate(QString uid);
    Q_INVOKABLE void deviceReset(QString uid);
    Q_INVOKABLE void deviceRestart(QString uid);
    Q_INVOKABLE void setHandoverWifi(QString uid, QString ssid = QString(), QString passwd = QString(),
                                     int enctype = -1);
    Q_INVOKABLE void setDetectionAlarm(QString uid, int messageReminder = -1, int humanoidDetection = -1,
                                       int mobileDetectionSensitivity = -1, int humanoidDetectionSensitivity = -1,
                                       int soundDetectionSensitivity = -1, int vehicleDetectionSensitivity = -1);
    Q_INVOKABLE void getDetectionAlarm(QString uid);
    Q_INVOKABLE void setImageInfoData(QString uid, int nightVision = -1, int ImageFlip = -1, int micVolume = -1,
                                      int hornVolume = -1);
    Q_INVOKABLE void getImageInfoData(QString uid);

    // The MQTT client (lives on the MQTT thread; tests read its state).
    MqttClient* mqttClientForTest() const { return mqttClient; }
    // Every camera record, account branch first (read-only view for tests).
    const QList<DeviceMessage*>& allDeviceRecords() const { return allDevices; }
    QString currentOperationForTest() const { return currentOperation; }
    QString currentOperationUidForTest() const { return currentOperationUid; }
    QMap<QString, QByteArray> upgradeCommandsForTest() const { return upgradeCommands; }
    // The settings-command time-out (10 s), the Wi-Fi refresh after a
    // switch (120 s) and the firmware poll's bound (15 min), for tests.
    void setCommandTimeoutForTest(int ms) { commandTimeoutMs = ms; }
    void setWifiRefreshDelayForTest(int ms) { wifiRefreshDelayMs = ms; }
    void setProgressBoundForTest(int ms) { progressBoundMs = ms; }

public slots:
    // The device tree changed; the value: 0 after a page of the account
    // list (no broker lookup), anything else may send one.
    void slotRefreshDeviceListModel(QVariant data);
    // A refresh of the account list ended (once per refresh, however it
    // ended): one broker lookup for every account camera.
    void slotAccountListRefreshFinished();
    void slot_HttpResponse(RequestMessageData data);
    void slot_DeviceBindOrUnbind(QString uid);
    // A camera's volume: uid, microphone, speaker (both "" after a set).
    void slotDeviceVolumeResult(QVariant uid, QVariant micVolume, QVariant hronVolume);
    // Camera messages from the MQTT client.
    void slot_mqttRecvMessage(QString topic, QString msg);
    void slot_queryDeviceUpdateProess();
    void slot_setTimeOut();

signals:
    void pageChanged(int curPage, int totalCount);
    void pageSizeChanged();
    void mqttResponse(QString type, QVariant data = QStringLiteral(""), QVariant data2 = QStringLiteral(""),
                      QVariant data3 = QStringLiteral(""), QVariant data4 = QStringLiteral(""),
                      QVariant data5 = QStringLiteral(""), QVariant data6 = QStringLiteral(""));
    void signalSendMqttMessage(QString deviceID, QByteArray data);
    void signalSetDeviceList(QJsonArray arrayList);
    // data: "" for a deletion, the new name for a rename.
    void signalDeviceOperation(DeviceManagerModel::eDevOperation type, QString uid, QVariant data);

private:
    // devicemanagermodel.cpp
    void rebuildFromTree();
    bool passesClass(const DeviceMessage* record) const;
    void sendBrokerLookup();
    void sendRequest(int urlIndex, const QByteArray& body, const QString& tag);
    void handleFirmwareReply(const QString& tag, const RequestMessageData& data);
    // The record of uid in allDevices (account cameras only when accountOnly), or null.
    DeviceMessage* recordOf(const QString& uid, bool accountOnly = true) const;
    // Tells the rows showing record that its fields changed.
    void recordChanged(DeviceMessage* record);
    // The sessions playing uid in the account wall, once per tile.
    QList<DecodeTask*> volumeSessionsOf(const QString& uid) const;
    // Filters by class and fills shownDevices with page current; no model
    // reset of its own (the caller holds one). The number that pass.
    int showPage(int current);
    // The class test of a search: an unknown class matches nothing.
    bool passesSearchClass(const DeviceMessage* record) const;
    // The UIDs of the account cameras of allDevices, in order, each once.
    QStringList accountUids() const;

    // devicemanagermodelcommands.cpp
    void startOperation(const QString& name, const QString& uid);
    void sendCommand(const QString& uid, int cmd, const QJsonObject& keys, bool tracked);
    void handleMessage(const QString& uid, const QJsonObject& message);
    void checkCompletion();
    // commands: hands one request to the MQTT client (false when it has no
    // room); the Wi-Fi list and switch answers of the camera uid / record
    // (record null when the camera has none); ends the firmware poll.
    bool publishCommand(const QString& uid, int cmd, const QByteArray& bytes);
    void handleWifiList(DeviceMessage* record, const QJsonObject& message);
    void handleWifiSwitch(const QString& uid, DeviceMessage* record, const QJsonObject& message);
    void stopProgressPoll();

    QThread mqttThread;
    QTimer progressTimer;
    QTimer timeoutTimer;
    AsynRequest request;
    DeviceListModel* deviceListModelPtr = nullptr;
    VideoListModel* accountWall = nullptr;
    MqttClient* mqttClient = nullptr;
    QList<DeviceMessage*> allDevices;
    QList<DeviceMessage*> shownDevices;
    QMap<QString, QByteArray> upgradeCommands;
    int pageSize = 8;
    int currentPage = 1;
    QString classification;
    QString currentDeviceUid;
    QMap<int, bool> pendingCommands;
    QString currentOperation;
    // The camera of the running operation: only its messages count.
    QString currentOperationUid;

    // The account UIDs of the last broker lookup; only the latest lookup's
    // reply is applied.
    QStringList lookupUids;
    quint64 lookupGeneration = 0;
    // Ends a firmware progress poll that no 66401 answer ends.
    QTimer progressBoundTimer;
    // Whether the tree and the wall given are still alive.
    QPointer<QObject> treeAlive;
    QPointer<QObject> accountWallAlive;
    int commandTimeoutMs = 10000;
    int wifiRefreshDelayMs = 120000;
    int progressBoundMs = 15 * 60 * 1000;

    // Any thread: set on the MQTT thread as it ends, once the client is
    // deleted there (see the destructor).
    std::atomic<bool> mqttClientDeleted{false};
};
