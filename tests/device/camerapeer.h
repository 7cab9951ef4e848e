#pragma once
// The cases of tst_devicecommands and the cameras they run against: the
// camera simulator's MQTT responder behind a broker, or in-process cameras
// for what no broker delivers.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <vector>

#include "device/devicemanagermodel.h"
#include "mqttcameraresponder.h"
#include "records/devicemessage.h"
#include "requestmessagedata.h"

namespace commandstest {

const QString kCamA = QStringLiteral("CAMA00000000000000A1");
const QString kCamB = QStringLiteral("CAMB00000000000000B2");
// The tenth account camera: on page 2 of the rows.
const QString kOffPage = QStringLiteral("CAMZ00000000000000Z9");
const QString kWifiPassword = QStringLiteral("s3cret-wifi-pw");
const int kCommandTimeoutMs = 2500;
const int kWifiRefreshMs = 500;
const QString kSwitching =
    QStringLiteral("摄像头切换网络中，大约需要1分钟，\n请耐心等待。如切换失败，\n摄像头将连接更新前的网络。");

inline QString replyTopic(const QString& uid)
{
    return QStringLiteral("ornet/mqtt/user/") + uid;
}

const QString kUserId = QStringLiteral("7301");
const QString kToken = QStringLiteral("tok-devicecommands-5d1e");

// How a camera answers one command.
using CamFault = MqttCameraResponder::Fault;

struct FaultAt
{
    QString uid;
    int cmd;
    CamFault fault;
};

struct Sent
{
    QString uid;
    QByteArray json;
};

struct Unsolicited
{
    QString uid;
    QJsonObject message;
};

struct Raw
{
    QString topic;
    QByteArray payload;
};

struct Field
{
    QString uid;
    const char* property;
    QVariant value;
};

// One case: the camera's behaviour, the operation, what reaches the camera,
// what reaches the pages and what the records hold afterwards.
struct Row
{
    std::function<void(DeviceManagerModel*)> prepare; // before anything is recorded
    std::function<void(DeviceManagerModel*)> call;
    std::vector<FaultAt> faults;
    QJsonObject storedA;      // the camera's stored values ("wifilist", ...)
    int unsolicitedAfter = 0; // sent once this many answers arrived
    std::vector<Unsolicited> unsolicited;
    std::vector<Raw> raw; // any payload on any topic, with the unsolicited messages
    std::vector<Sent> sent;
    QStringList responses;
    std::vector<Field> fields;
    bool lastSentRepeats = false; // the last payload may go out again and again
    int settleMs = 300;           // nothing more may arrive within this time
    QString logged;               // a log line holding this text
};

// The cameras the model talks to.
class CameraPeer
{
public:
    virtual ~CameraPeer() = default;
    virtual void setFault(const QString& uid, int cmd, const CamFault& fault) = 0;
    virtual void setStored(const QString& uid, const QString& key, const QJsonValue& value) = 0;
    virtual void sendUnsolicited(const QString& uid, const QJsonObject& message) = 0;
    virtual void sendRaw(const QString& topic, const QByteArray& payload) = 0;
    // What the camera received, byte for byte.
    virtual QList<QByteArray> rawRequests(const QString& uid) const = 0;
};

// In-process cameras for what no camera behind a broker can send: they
// record the model's requests and never answer; messages reach the model
// as the MQTT client delivers them (queued, in order) on any topic.
class LoopbackCameras : public QObject, public CameraPeer
{
public:
    explicit LoopbackCameras(DeviceManagerModel* model) : m_model(model)
    {
        connect(model, &DeviceManagerModel::signalSendMqttMessage, this,
                [this](const QString& uid, const QByteArray& bytes) { m_requests[uid].append(bytes); });
    }

    // Silent whatever the fault.
    void setFault(const QString&, int, const CamFault&) override {}
    void setStored(const QString&, const QString&, const QJsonValue&) override {}
    void sendUnsolicited(const QString& uid, const QJsonObject& message) override
    {
        sendRaw(replyTopic(uid), QJsonDocument(message).toJson(QJsonDocument::Compact));
    }
    void sendRaw(const QString& topic, const QByteArray& payload) override
    {
        QTimer::singleShot(0, m_model, [model = m_model, topic, payload] {
            model->slot_mqttRecvMessage(topic, QString::fromUtf8(payload));
        });
    }
    QList<QByteArray> rawRequests(const QString& uid) const override { return m_requests.value(uid); }

private:
    DeviceManagerModel* m_model;
    QMap<QString, QList<QByteArray>> m_requests;
};

// The camera simulator's MQTT responder behind a mosquitto broker: the
// model's own MQTT client publishes the requests and receives the answers.
class ResponderCameras : public CameraPeer
{
public:
    explicit ResponderCameras(MqttCameraResponder* responder) : m_responder(responder)
    {
        m_responder->clearFaults();
        m_responder->clearRequests();
    }
    ~ResponderCameras() override { m_responder->clearFaults(); }
    void setFault(const QString& uid, int cmd, const CamFault& fault) override
    {
        m_responder->setFault(uid, cmd, fault);
    }
    void setStored(const QString& uid, const QString& key, const QJsonValue& value) override
    {
        m_responder->setStored(uid, key, value);
    }
    void sendUnsolicited(const QString& uid, const QJsonObject& message) override
    {
        m_responder->sendUnsolicited(uid, message);
    }
    void sendRaw(const QString& topic, const QByteArray& payload) override { m_responder->sendRaw(topic, payload); }
    QList<QByteArray> rawRequests(const QString& uid) const override { return m_responder->rawRequests(uid); }

private:
    MqttCameraResponder* m_responder;
};

// One answer to the pages as text: type(arg, ...), texts quoted, trailing
// defaults ("") left out.
inline QString describe(const QList<QVariant>& args)
{
    QStringList parts;
    for (const QVariant& v : args) {
        switch (v.userType()) {
        case QMetaType::Bool:
            parts << (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            break;
        case QMetaType::Int:
            parts << QString::number(v.toInt());
            break;
        case QMetaType::QString:
            parts << QLatin1Char('"') + v.toString() + QLatin1Char('"');
            break;
        case QMetaType::QJsonArray:
            parts << QString::fromUtf8(QJsonDocument(v.toJsonArray()).toJson(QJsonDocument::Compact));
            break;
        default:
            parts << QStringLiteral("%1:%2").arg(QString::fromLatin1(v.typeName()), v.toString());
        }
    }
    const QString type = args.value(0).toString();
    parts.removeFirst();
    while (!parts.isEmpty() && parts.last() == QLatin1String("\"\""))
        parts.removeLast();
    return type + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

inline QByteArray request(int cmd, QJsonObject keys = QJsonObject())
{
    keys.insert(QStringLiteral("cmd"), cmd);
    keys.insert(QStringLiteral("cmd_type"), QStringLiteral("request"));
    return QJsonDocument(keys).toJson(QJsonDocument::Compact);
}

inline QByteArray valueRequest(int cmd, int value)
{
    return request(cmd, QJsonObject{{QStringLiteral("value"), value}});
}

inline QJsonObject message(const QString& from, int cmd, int value, int status = 0)
{
    return QJsonObject{{QStringLiteral("cmd"), cmd},
                       {QStringLiteral("from_id"), from},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("value"), value}};
}

const QJsonObject kSchedule{{QStringLiteral("start"), QStringLiteral("08:00")},
                            {QStringLiteral("end"), QStringLiteral("20:00")}};

// The firmware task reply of the cloud for camera A.
inline void prepareUpgrade(DeviceManagerModel* model)
{
    const QJsonObject task{{QStringLiteral("device_id"), kCamA},
                           {QStringLiteral("main_version"),
                            QJsonObject{{QStringLiteral("url"), QStringLiteral("https://127.0.0.1/fw-2.0.1.bin")},
                                        {QStringLiteral("device_version"), QStringLiteral("2.0.1")},
                                        {QStringLiteral("md5sum"), QStringLiteral("0123456789abcdef")},
                                        {QStringLiteral("remark"), QStringLiteral("fixes")}}}};
    const QJsonObject body{
        {QStringLiteral("error_code"), QStringLiteral("0")},
        {QStringLiteral("body_info"), QJsonObject{{QStringLiteral("upgrade_task"), QJsonArray{task}}}}};
    RequestMessageData data;
    data.type = RequestMessageData::eJsonRequest;
    data.result = RequestMessageData::eAnswered;
    data.tag = QStringLiteral("CheckDeviceVersion");
    data.replyData = QJsonDocument(body).toJson(QJsonDocument::Compact);
    model->slot_HttpResponse(data);
}

const QByteArray kUpgradeRequest =
    request(66400, QJsonObject{{QStringLiteral("version"), QStringLiteral("2.0.1")},
                               {QStringLiteral("url_path"), QStringLiteral("https://127.0.0.1/fw-2.0.1.bin")},
                               {QStringLiteral("type"), 1},
                               {QStringLiteral("md5"), QStringLiteral("0123456789abcdef")}});

} // namespace commandstest

Q_DECLARE_METATYPE(commandstest::Row)
