// The settings commands of the device-settings pages: requests to a camera
// as compact JSON over MQTT, the camera's messages, the running operation
// with its pending commands and time-out, the Wi-Fi list and switch, and the
// firmware upgrade with its progress poll. GUI thread only.
#include "device/devicemanagermodel.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include "device/mqttclient.h"
#include "live/session/decodetask.h"
#include "records/devicemessage.h"

namespace {

const QString kReplyTopicPrefix = QStringLiteral("ornet/mqtt/user/");
const QString kSetOk = QStringLiteral("设置成功");
const QString kSetTimeout = QStringLiteral("设置超时,请稍后重试");
const QString kUpgradeFailed = QStringLiteral("升级失败");
const QString kProgress = QStringLiteral("DeviceUpdateProgress");
const QString kWifiSwitch = QStringLiteral("SetCurrentWifiInfo");

enum Command {
    kReset = 66370,
    kRestart = 66371,
    kWifiState = 66524,
    kWifiList = 66416,
    kWifiHandover = 66417,
    kMsgPush = 66406,
    kMotionSensitivity = 66338,
    kHumanoidSwitch = 66436,
    kHumanoidSensitivity = 88009,
    kSoundSensitivity = 66374,
    kVehicleSensitivity = 66437,
    kNightVision = 66435,
    kImageFlip = 66352,
    kImageFlipRead = 66353,
    kUpgrade = 66400,
    kUpgradeProgress = 66401,
};

// A camera answer that reads one integer and may store it in the record.
struct PlainAnswer
{
    int cmd;
    const char* type;
    const char* key;
    int DeviceMessage::*field; // null: the record is not touched
    void (DeviceMessage::*changed)();
    const char* failure;
};

const PlainAnswer kPlainAnswers[] = {
    {66338, "SetMobileDetection", "value", &DeviceMessage::mobileDetection, &DeviceMessage::mobileDetectionChanged,
     "设置移动侦测失败"},
    {66339, "GetMobileDetection", "value", &DeviceMessage::mobileDetection, &DeviceMessage::mobileDetectionChanged,
     "获取移动侦测失败"},
    {66352, "SetFlipmirror", "value", &DeviceMessage::flipmirror, &DeviceMessage::flipmirrorChanged,
     "设置图像翻转失败"},
    {66373, "GetSoundDetection", "value", &DeviceMessage::soundDetection, &DeviceMessage::soundDetectionChanged,
     "获取声音侦测失败"},
    {66374, "SetSoundDetection", "value", &DeviceMessage::soundDetection, &DeviceMessage::soundDetectionChanged,
     "设置声音侦测失败"},
    {66406, "SetMsgpushEnable", "msgpush_enable", &DeviceMessage::msgpushEnable, &DeviceMessage::msgpushEnableChanged,
     "设置消息推送开关失败"},
    {66435, "SetFloodlight", "value", &DeviceMessage::floodlight, &DeviceMessage::floodlightChanged, "夜视切换失败"},
    {66436, "SetHumanoidDetection", "value", &DeviceMessage::humanoidDetection,
     &DeviceMessage::humanoidDetectionChanged, "设置人形侦测开关失败"},
    {66437, "SetVehicleDetection", "value", &DeviceMessage::vehicleDetection, &DeviceMessage::vehicleDetectionChanged,
     "设置车形侦测失败"},
    {66481, "SetHornVolume", "value", nullptr, nullptr, "设置设备输入音量大小失败"},
    {66527, "SetMicVolume", "ai_volume", nullptr, nullptr, "设置设备输入音量大小失败"},
    {66530, "GetHumanoidDetection", "value", &DeviceMessage::humanoidDetection,
     &DeviceMessage::humanoidDetectionChanged, "获取人形侦测灵敏度失败"},
    {88009, "SetHumanoidDetectionSensitivity", "value", &DeviceMessage::humanoidDetectionSensitivity,
     &DeviceMessage::humanoidDetectionSensitivityChanged, "设置人形侦测灵敏度失败"},
};

const PlainAnswer* plainAnswerOf(int cmd)
{
    for (const PlainAnswer& answer : kPlainAnswers)
        if (answer.cmd == cmd)
            return &answer;
    return nullptr;
}

// An integer the camera sent as a number or as decimal text; 0 otherwise.
int intOf(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toInt();
    if (value.isString())
        return value.toString().trimmed().toInt();
    return 0;
}

// A value the camera answers as decimal text (a number is written as one).
QString decimalTextOf(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInt());
    return QString();
}

QJsonObject valueKeys(int value)
{
    return QJsonObject{{QStringLiteral("value"), value}};
}

} // namespace

void DeviceManagerModel::setCurrentDeviceUid(QString uid)
{
    if (uid.isEmpty())
        return;
    currentDeviceUid = uid;
    getDeviceNetWorkInfo(currentDeviceUid);
}

void DeviceManagerModel::getDeviceNetWorkInfo(QString uid)
{
    if (uid.isEmpty())
        return;
    sendCommand(uid, kWifiState, QJsonObject(), false);
    sendCommand(uid, kWifiList, QJsonObject(), false);
}

void DeviceManagerModel::deviceUpdate(QString uid)
{
    const auto it = upgradeCommands.constFind(uid);
    if (uid.isEmpty() || it == upgradeCommands.constEnd())
        return;
    publishCommand(uid, kUpgrade, it.value());
}

void DeviceManagerModel::deviceReset(QString uid)
{
    if (uid.isEmpty())
        return;
    startOperation(QStringLiteral("DeviceReset"), uid);
    sendCommand(uid, kReset, QJsonObject(), true);
    timeoutTimer.start(commandTimeoutMs);
}

void DeviceManagerModel::deviceRestart(QString uid)
{
    if (uid.isEmpty())
        return;
    startOperation(QStringLiteral("DeviceRestart"), uid);
    sendCommand(uid, kRestart, QJsonObject(), true);
    timeoutTimer.start(commandTimeoutMs);
}

void DeviceManagerModel::setHandoverWifi(QString uid, QString ssid, QString passwd, int enctype)
{
    if (uid.isEmpty())
        return;
    startOperation(kWifiSwitch, uid);
    // Not tracked: the camera's own answer ends the operation.
    sendCommand(uid, kWifiHandover,
                QJsonObject{{QStringLiteral("ssid"), ssid},
                            {QStringLiteral("password"), passwd},
                            {QStringLiteral("enctype"), enctype}},
                false);
    timeoutTimer.start(commandTimeoutMs);
}

void DeviceManagerModel::setDetectionAlarm(QString uid, int messageReminder, int humanoidDetection,
                                           int mobileDetectionSensitivity, int humanoidDetectionSensitivity,
                                           int soundDetectionSensitivity, int vehicleDetectionSensitivity)
{
    if (uid.isEmpty())
        return;
    startOperation(QStringLiteral("SetDetectionAlarm"), uid);
    if (messageReminder >= 0) {
        const DeviceMessage* record = recordOf(uid, false);
        sendCommand(uid, kMsgPush,
                    QJsonObject{{QStringLiteral("msgpush_enable"), messageReminder},
                                {QStringLiteral("msgpush_schedule"), record ? record->msgpushSchedule : QJsonObject()}},
                    true);
    }
    if (mobileDetectionSensitivity >= 0)
        sendCommand(uid, kMotionSensitivity, valueKeys(mobileDetectionSensitivity), true);
    if (humanoidDetection >= 0)
        sendCommand(uid, kHumanoidSwitch, valueKeys(humanoidDetection), true);
    if (humanoidDetectionSensitivity >= 0)
        sendCommand(uid, kHumanoidSensitivity, valueKeys(humanoidDetectionSensitivity), true);
    if (soundDetectionSensitivity >= 0)
        sendCommand(uid, kSoundSensitivity, valueKeys(soundDetectionSensitivity), true);
    if (vehicleDetectionSensitivity >= 0)
        sendCommand(uid, kVehicleSensitivity, valueKeys(vehicleDetectionSensitivity), true);
    timeoutTimer.start(commandTimeoutMs);
}

void DeviceManagerModel::getDetectionAlarm(QString uid)
{
    if (uid.isEmpty())
        return;
    const DeviceMessage* r = recordOf(uid, false);
    emit mqttResponse(QStringLiteral("GetDetectionAlarmData"), r ? r->msgpushEnable : -1, r ? r->humanoidDetection : -1,
                      r ? r->mobileDetection : -1, r ? r->soundDetection : -1, r ? r->humanoidDetectionSensitivity : -1,
                      r ? r->vehicleDetection : -1);
}

void DeviceManagerModel::setImageInfoData(QString uid, int nightVision, int ImageFlip, int micVolume, int hornVolume)
{
    if (uid.isEmpty() || !accountWall || !accountWallAlive)
        return;
    startOperation(QStringLiteral("SetImageInfoData"), uid);
    if (nightVision >= 0)
        sendCommand(uid, kNightVision, valueKeys(nightVision), true);
    if (ImageFlip >= 0)
        sendCommand(uid, kImageFlip, valueKeys(ImageFlip), true);
    // The volume goes over the live sessions playing the camera; with
    // neither volume given there is nothing to set.
    if (micVolume >= 0 || hornVolume >= 0) {
        for (DecodeTask* session : volumeSessionsOf(uid))
            session->setDeviceVolume(hornVolume, micVolume);
    }
    timeoutTimer.start(commandTimeoutMs);
}

void DeviceManagerModel::getImageInfoData(QString uid)
{
    if (uid.isEmpty() || !accountWall || !accountWallAlive)
        return;
    const DeviceMessage* r = recordOf(uid, false);
    if (r && r->isSupportVolumeSetting) {
        for (DecodeTask* session : volumeSessionsOf(uid))
            session->getDeviceVolume();
    }
    emit mqttResponse(QStringLiteral("GetImageInfoData"), r ? r->floodlight : -1, r ? r->flipmirror : -1);
}

void DeviceManagerModel::slot_mqttRecvMessage(QString topic, QString msg)
{
    mqttClient->messageHandled();

    // Only a camera speaking on its own reply topic counts.
    const QJsonDocument doc = QJsonDocument::fromJson(msg.toUtf8());
    const QJsonObject message = doc.object();
    const QString fromId = message.value(QStringLiteral("from_id")).toString();
    if (!topic.startsWith(kReplyTopicPrefix) || fromId.isEmpty() || topic.midRef(kReplyTopicPrefix.size()) != fromId) {
        qWarning().noquote() << QStringLiteral(
                                    "mqtt message dropped, not from the camera of its topic: topic %1, size %2")
                                    .arg(topic)
                                    .arg(msg.size());
        return;
    }
    const int cmd = intOf(message.value(QStringLiteral("cmd")));
    const int status = intOf(message.value(QStringLiteral("status")));
    qDebug().noquote() << QStringLiteral("mqtt message uid %1 cmd %2 status %3 size %4")
                              .arg(fromId)
                              .arg(cmd)
                              .arg(status)
                              .arg(msg.size());

    // Only the running operation's camera answers its commands.
    const bool fromOperationCamera = !currentOperationUid.isEmpty() && fromId == currentOperationUid;
    if (fromOperationCamera && status >= 0) {
        auto it = pendingCommands.find(cmd);
        if (it != pendingCommands.end())
            it.value() = true;
    }
    handleMessage(fromId, message);
    if (fromOperationCamera)
        checkCompletion();
}

void DeviceManagerModel::slot_queryDeviceUpdateProess()
{
    // No 66401 answer for the poll's bound: the upgrade is taken as failed.
    if (!progressBoundTimer.isActive()) {
        stopProgressPoll();
        qWarning().noquote()
            << QStringLiteral("firmware progress: no answer within %1 ms, poll ended").arg(progressBoundMs);
        emit mqttResponse(kProgress, kUpgradeFailed);
        return;
    }
    if (upgradeCommands.isEmpty())
        return;
    sendCommand(upgradeCommands.firstKey(), kUpgradeProgress, valueKeys(2), false);
}

void DeviceManagerModel::slot_setTimeOut()
{
    timeoutTimer.stop();
    if (currentOperation.isEmpty())
        return;
    bool answered = true;
    for (auto it = pendingCommands.cbegin(); it != pendingCommands.cend(); ++it)
        answered = answered && it.value();
    // A Wi-Fi switch is answered by its own message only, which ends the
    // operation before this time-out.
    if (currentOperation == kWifiSwitch)
        answered = false;
    const QString operation = currentOperation;
    currentOperation.clear();
    currentOperationUid.clear();
    if (answered)
        emit mqttResponse(operation, true, kSetOk);
    else
        emit mqttResponse(operation, false, kSetTimeout);
}

void DeviceManagerModel::startOperation(const QString& name, const QString& uid)
{
    pendingCommands.clear();
    currentOperation = name;
    currentOperationUid = uid;
    timeoutTimer.setSingleShot(true);
    timeoutTimer.stop();
}

void DeviceManagerModel::sendCommand(const QString& uid, int cmd, const QJsonObject& keys, bool tracked)
{
    QJsonObject request = keys;
    request.insert(QStringLiteral("cmd_type"), QStringLiteral("request"));
    request.insert(QStringLiteral("cmd"), cmd);
    // A command that could not be handed on stays unanswered: its operation
    // then ends with the time-out answer.
    if (tracked)
        pendingCommands.insert(cmd, false);
    publishCommand(uid, cmd, QJsonDocument(request).toJson(QJsonDocument::Compact));
}

bool DeviceManagerModel::publishCommand(const QString& uid, int cmd, const QByteArray& bytes)
{
    // Payloads stay out of the log: a Wi-Fi switch carries the password.
    if (!mqttClient->reservePublish()) {
        qWarning().noquote() << QStringLiteral("mqtt request not sent, too many waiting: uid %1 cmd %2 size %3")
                                    .arg(uid)
                                    .arg(cmd)
                                    .arg(bytes.size());
        return false;
    }
    qInfo().noquote() << QStringLiteral("mqtt request uid %1 cmd %2 size %3").arg(uid).arg(cmd).arg(bytes.size());
    emit signalSendMqttMessage(uid, bytes);
    return true;
}

void DeviceManagerModel::handleMessage(const QString& uid, const QJsonObject& message)
{
    const int cmd = intOf(message.value(QStringLiteral("cmd")));
    const int status = intOf(message.value(QStringLiteral("status")));
    const bool failed = status < 0;
    DeviceMessage* record = recordOf(uid, true);

    if (const PlainAnswer* answer = plainAnswerOf(cmd)) {
        const QString type = QString::fromLatin1(answer->type);
        if (failed) {
            emit mqttResponse(type, QString::fromUtf8(answer->failure));
            return;
        }
        const int value = intOf(message.value(QLatin1String(answer->key)));
        if (record && answer->field) {
            record->*(answer->field) = value;
            emit(record->*(answer->changed))();
            recordChanged(record);
        }
        emit mqttResponse(type, value);
        return;
    }

    switch (cmd) {
    case kImageFlipRead:
        if (failed)
            emit mqttResponse(QStringLiteral("GetImageFlip"), QStringLiteral("获取图像翻转失败"));
        else
            emit mqttResponse(QStringLiteral("GetImageFlip"), decimalTextOf(message.value(QStringLiteral("value"))));
        break;
    case kWifiState:
        if (failed)
            emit mqttResponse(QStringLiteral("DeviceWifiInfo"), QStringLiteral("获取wifi信息失败"));
        else
            emit mqttResponse(QStringLiteral("DeviceWifiInfo"),
                              decimalTextOf(message.value(QStringLiteral("wifirssi"))));
        break;
    case kWifiList:
        if (failed)
            emit mqttResponse(QStringLiteral("DeviceAPList"), QStringLiteral("获取AP列表失败"));
        else
            handleWifiList(record, message);
        break;
    case kWifiHandover:
        handleWifiSwitch(uid, record, message);
        break;
    case kUpgrade:
        if (failed) {
            emit mqttResponse(kProgress, kUpgradeFailed);
        } else {
            progressTimer.start(1000);
            progressBoundTimer.setSingleShot(true);
            progressBoundTimer.start(progressBoundMs);
        }
        break;
    case kUpgradeProgress: {
        const int value = intOf(message.value(QStringLiteral("value")));
        if (value < 0 || value > 99) {
            stopProgressPoll();
            emit mqttResponse(kProgress, QStringLiteral("100"));
        } else if (failed) {
            stopProgressPoll();
            emit mqttResponse(kProgress, kUpgradeFailed);
        } else {
            // An answer keeps the poll alive for another bound.
            if (progressTimer.isActive())
                progressBoundTimer.start(progressBoundMs);
            emit mqttResponse(kProgress, QString::number(value));
        }
        break;
    }
    default:
        // Not a message of this client.
        break;
    }
}

void DeviceManagerModel::handleWifiList(DeviceMessage* record, const QJsonObject& message)
{
    const QString current = message.value(QStringLiteral("current_ssid")).toString();
    const QJsonArray networks = message.value(QStringLiteral("wifilist")).toArray();
    QJsonArray list;
    int currentSignal = 0;
    for (const QJsonValue& entry : networks) {
        QJsonObject network = entry.toObject();
        const QString ssid = network.value(QStringLiteral("ssid")).toString();
        if (ssid.isEmpty())
            continue;
        // The camera sends the strength as an unsigned byte.
        const int signal = qint8(quint8(intOf(network.value(QStringLiteral("signal"))) & 0xff));
        network.insert(QStringLiteral("signal"), signal);
        if (ssid == current)
            currentSignal = signal;
        list.append(network);
    }
    if (record) {
        record->currentSsid = current;
        emit record->currentSsidChanged();
        recordChanged(record);
    }
    emit mqttResponse(QStringLiteral("DeviceAPList"), current, currentSignal, list);
}

void DeviceManagerModel::handleWifiSwitch(const QString& uid, DeviceMessage* record, const QJsonObject& message)
{
    // The switching camera's answer ends the switch, whatever it says.
    if (uid == currentOperationUid && currentOperation == kWifiSwitch) {
        timeoutTimer.stop();
        currentOperation.clear();
        currentOperationUid.clear();
    }
    if (intOf(message.value(QStringLiteral("status"))) < 0) {
        emit mqttResponse(kWifiSwitch, false, QStringLiteral("更换wifi失败"));
        return;
    }
    if (record) {
        record->currentSsid = message.value(QStringLiteral("ssid")).toString();
        emit record->currentSsidChanged();
        recordChanged(record);
    }
    emit mqttResponse(
        kWifiSwitch, true,
        QStringLiteral("摄像头切换网络中，大约需要1分钟，\n请耐心等待。如切换失败，\n摄像头将连接更新前的网络。"));
    // The camera is back on its new network after about a minute.
    QTimer::singleShot(wifiRefreshDelayMs, this, [this, uid] { getDeviceNetWorkInfo(uid); });
}

void DeviceManagerModel::checkCompletion()
{
    if (currentOperation.isEmpty() || pendingCommands.isEmpty())
        return;
    for (auto it = pendingCommands.cbegin(); it != pendingCommands.cend(); ++it)
        if (!it.value())
            return;
    timeoutTimer.stop();
    const QString operation = currentOperation;
    currentOperation.clear();
    currentOperationUid.clear();
    emit mqttResponse(operation, true, kSetOk);
}

void DeviceManagerModel::stopProgressPoll()
{
    progressTimer.stop();
    progressBoundTimer.stop();
}
