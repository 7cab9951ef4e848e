#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <map>
#include <memory>

namespace mqtt {
class async_client;
class token;
} // namespace mqtt

// Broker type of the certificate and broker-address tables.
enum class enumClusterType { eType0 = 0, eType1 = 1, eType2 = 2, eType3 = 3, eType4 = 4, eType5 = 5 };

// The device-settings traffic over MQTT over TLS: one verified connection
// per broker, every routed camera's reply topic subscribed, commands
// published to a camera's command topic, every received message passed on
// by signal. Lives on the MQTT thread the device-manager model owns; slots
// run there, reached through queued signals. The event handlers of the
// connections run on the MQTT library's threads.
class MqttClient : public QObject
{
    Q_OBJECT
public:
    // At most this many received messages wait for the receiver, and this
    // many publishes for the MQTT thread; the rest are dropped.
    static constexpr int kMaxPendingMessages = 256;
    static constexpr int kMaxPendingPublishes = 64;

    explicit MqttClient(QObject* parent = nullptr);
    ~MqttClient() override;

    // Any thread. Every wait of the MQTT thread returns within 100 ms from
    // now on, down connections are no longer unsubscribed; set before the
    // thread is asked to quit.
    void requestStop();
    // Any thread (the receiver of signalRecvMessage, once per message).
    void messageHandled();
    // Any thread (the sender, before each signal that reaches
    // mqttPublishMessage): false when kMaxPendingPublishes wait already,
    // and the publish must not be sent.
    bool reservePublish();

    // Test hooks, process-wide: reconnection spacing (2.5 s), connect
    // time-out (10 s), publish wait (10 s), subscribe wait (5 s).
    static void setReconnectDelayForTest(int ms);
    static void setConnectTimeoutForTest(int ms);
    static void setPublishTimeoutForTest(int ms);
    static void setSubscribeTimeoutForTest(int ms);

    // Any thread: the number of broker connections and routed devices.
    int connectionCount() const;
    int routeCount() const;

signals:
    void signalRecvMessage(QString topic, QString payload);
    void signalReConnectSuccess();

public slots:
    void startWork();
    void stopWork();
    void mqttClear();
    void setDeviceList(QJsonArray arrayList);
    void mqttPublishMessage(QString deviceID, QByteArray data);
    void mqttConnect(int cluster, QByteArray deviceid, QByteArray url);
    QString getCertificate(int cluster, enumClusterType type);
    QString getMqttServerUrl(int cluster, enumClusterType type);
    void mqttDisconnect();
    void mqttUnSubscribe(QString deviceID);

public:
    void mqttSubscribe(QByteArray deviceID, mqtt::async_client* client);

private:
    // One broker connection: its client and event handler, the timer of its
    // next reconnection attempt.
    struct Connection;
    enum class Event { Reconnect, Resubscribe };

    // MQTT thread: a connection's event (an Event), posted by its handler.
    Q_INVOKABLE void handleEvent(quint64 id, int event);
    void attemptReconnect(quint64 id);
    Connection* connectionById(quint64 id) const;
    // The connection of the broker the device is routed to, or null.
    Connection* routedConnection(const QByteArray& deviceId) const;
    void destroyConnection(Connection& connection);
    // Waits up to ms for the token, at most 100 ms once stopping; false on a
    // time-out. Throws what the token's failure throws.
    bool waitFor(const std::shared_ptr<mqtt::token>& token, int ms);
    bool validDevice(const QByteArray& deviceId, const QByteArray& url) const;

    // Any thread.
    void releasePublish();

    // MQTT thread.
    std::map<QByteArray, std::unique_ptr<Connection>> m_connections; // by broker address
    QMap<QByteArray, QByteArray> m_routes;                           // device id -> broker address
    QSet<QByteArray> m_failedBrokers;                                // of the current list
    QString m_userId;
    QString m_token;
    QJsonArray m_deviceList;
    quint64 m_nextConnectionId = 1;
    QElapsedTimer m_stopClock; // since a wait first saw the stop flag
    std::shared_ptr<mqtt::token> m_lastToken;

    // Any thread.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_droppingMessages{false};
    std::atomic<bool> m_droppingPublishes{false};
    std::atomic<int> m_pendingMessages{0};
    std::atomic<int> m_pendingPublishes{0};
    std::atomic<int> m_connectionCount{0};
    std::atomic<int> m_routeCount{0};
};
