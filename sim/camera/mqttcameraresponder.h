#pragma once
// The MQTT side of simulated cameras: one verified TLS connection to a
// broker, per camera a subscription of its command topic "ornet/mqtt/<uid>"
// (QoS 1) and answers on its reply topic "ornet/mqtt/user/<uid>" (QoS 1) with
// "cmd", "from_id", "status" and the command's keys. Faults per camera and
// command, unsolicited messages on demand, and a bounded record of what
// arrived. Every member function may be called from any thread; start() and
// stop() (and the destructor) from one thread at a time.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class MqttCameraResponder : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString host = QStringLiteral("127.0.0.1");
        quint16 port = 0;
        QString caFile; // trust store of the broker's certificate (verified, host name included)
        QString user = QStringLiteral("camsim");
        QString password = QStringLiteral("camsim");
        int connectTimeoutMs = 10000;
    };

    // What a camera does with a command instead of its plain answer. Fields combine.
    struct Fault
    {
        int status = 0;        // "status" of the answer (below 0: failure; a failed set stores nothing)
        bool silent = false;   // no answer at all
        int delayMs = 0;       // the answer goes out this late
        QString fromId;        // "from_id" of the answer; "" = the camera's own uid
        QString otherUidTopic; // the answer goes out on this uid's reply topic instead
        bool notJson = false;  // the answer is bytes that are no JSON
        QList<int> progress;   // 66401: the "value" of each answer in turn, the last repeats
        int flood = 0;         // after the answer, this many unsolicited messages of cmd kFloodCmd
        int floodQos = 1;      // their QoS (0 is not held back by the broker's in-flight window)
    };

    // The "cmd" of flood messages: no command of the protocol.
    static constexpr int kFloodCmd = 99999;
    // Records kept per camera (oldest dropped first).
    static constexpr int kMaxRecords = 1000;
    // Replies, floods and other sends waiting at a time; more are dropped (see droppedSends()).
    static constexpr int kMaxPendingSends = 4096;
    // The "value"s of 66401 answers without a progress fault, the last repeats.
    static QList<int> defaultProgress() { return {25, 50, 75, 100}; }

    explicit MqttCameraResponder(QObject* parent = nullptr);
    ~MqttCameraResponder() override; // stop()

    // Connects (verified TLS, MQTT 3.1.1, clean session) and subscribes every uid's command topic; false (with a
    // warning naming the reason, never the password) on failure. A lost connection is taken up again by the
    // library, every subscription renewed.
    bool start(const Options& options, const QStringList& uids);
    // Disconnects within about 2 s; no callback of the connection runs afterwards. Records and faults stay.
    void stop();
    bool isConnected() const;
    QStringList uids() const;

    // cmd 0 = every command of the camera; a fault of the command itself wins over it.
    void setFault(const QString& uid, int cmd, const Fault& fault);
    void clearFaults();

    // A message on the camera's reply topic, compact JSON exactly as given.
    void sendUnsolicited(const QString& uid, const QJsonObject& message);
    // n messages {"cmd": kFloodCmd, "from_id": uid, "status": 0, "seq": i} on the camera's reply topic, at qos 0
    // or 1. At QoS 1 the broker keeps 20 in flight per receiver, so without TCP_NODELAY on loopback a few
    // hundred a second arrive; at QoS 0 thousands.
    void sendFlood(const QString& uid, int n, int qos = 1);
    // Any payload on any topic.
    void sendRaw(const QString& topic, const QByteArray& payload);

    // Received on the camera's command topic, oldest first (the last kMaxRecords); a payload that is no JSON
    // object gives an empty object.
    QList<QJsonObject> requests(const QString& uid) const;
    QList<QByteArray> rawRequests(const QString& uid) const; // byte-exact payloads
    void clearRequests();
    // Serves the caller's events until a request of cmd (0: any) from uid is recorded, or ms have passed.
    bool waitForRequest(const QString& uid, int cmd, int ms);

    // The camera's settings as its answers use them: "mdsensitivity", "person_detect", "pdsensitivity",
    // "audiosensitive", "Vehiclesensitivity", "floodlight", "flipmirror", "msgpush_enable", "msgpush_schedule",
    // "current_ssid", "wifirssi", "wifilist" (array of {"ssid","signal","enctype"}).
    QJsonObject stored(const QString& uid) const;
    void setStored(const QString& uid, const QString& key, const QJsonValue& value);

    // Sends dropped because kMaxPendingSends were waiting.
    int droppedSends() const;

private:
    struct Shared;
    struct Connection;
    // Shared with the library's callbacks, which may outlive the connection by a moment.
    std::shared_ptr<Shared> d;
    std::unique_ptr<Connection> m_connection; // set while started
};
