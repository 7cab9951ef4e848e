/*
 * Keeps one TLS connection per broker address and routes device ids to them. setDeviceList() tears
 * down what exists and calls mqttConnect() for its entries, which opens or reuses a connection,
 * records the route and subscribes the reply topic. Library threads come in through the callback
 * class, which posts handleEvent() or emits a message under a bounded count, so the maps are
 * touched on the MQTT thread alone. That thread blocks in waitFor(), which cuts its waits short
 * once requestStop() has set the flag. Connections are taken down by destroyConnection(), whose
 * order of steps keeps handlers from running on freed objects.
 */
#include "device/mqttclient.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include <mqtt/async_client.h>

#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"

namespace {

// A device id is appended as it stands: "cam1" gets its commands on ornet/mqtt/cam1 and answers on
// ornet/mqtt/user/cam1.
const std::string kCommandTopicRoot = "ornet/mqtt/";
const std::string kReplyTopicRoot = "ornet/mqtt/user/";
const std::string kWillTopic = "Morvik Ocl Done";
const std::string kWillPayload = "Hawxmp Dke cltrhyb";
constexpr int kQos = 1;
constexpr int kReconnectAttempts = 6;
// Once stopping, no wait of the MQTT thread lasts longer than this.
constexpr int kStopWaitMs = 100;
// Once stopping, all waits of the MQTT thread together take no longer than this.
constexpr int kStopBudgetMs = 600;
// Waits for a disconnect when a connection is destroyed.
constexpr int kDisconnectWaitMs = 1000;
// How long the library may hold a connection's in-flight messages at a disconnect.
constexpr int kDisconnectTimeoutMs = 200;
// A handler that has not returned after this long is left alive (and its
// connection leaked) rather than destroyed under it.
constexpr int kHandlerDrainMs = 2000;

// Shared by all instances and atomic, so a test thread may change them while the MQTT thread reads
// them.
std::atomic<int> s_reconnectDelayMs{2500};
std::atomic<int> s_connectTimeoutMs{10000};
std::atomic<int> s_publishTimeoutMs{10000};
std::atomic<int> s_subscribeTimeoutMs{5000};

// The console lines of the connections' events (stdout, never the log).
void console(const std::string& line)
{
    // The newline is joined on first so that a line leaves in a single fputs call and lines of
    // several library threads do not mix.
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

QString libraryText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

std::string replyTopic(const QByteArray& deviceId)
{
    return kReplyTopicRoot + deviceId.toStdString();
}

// Counts a running handler of a connection for as long as it runs; the
// handler returns at once when the connection is closing.
class HandlerScope
{
public:
    HandlerScope(std::atomic<int>& active, const std::atomic<bool>& closing) : m_active(active)
    {
        // The count must rise before the flag is read. destroyConnection() sets the flag and then
        // polls the count, so either this handler sees the flag and backs out or drain() sees the
        // handler and waits for it.
        m_active.fetch_add(1);
        m_open = !closing.load();
    }
    ~HandlerScope() { m_active.fetch_sub(1); }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
    bool open() const { return m_open; }

private:
    std::atomic<int>& m_active;
    bool m_open = false;
};

// Prints the outcome of a subscription token to the console.
class action_listener : public virtual mqtt::iaction_listener
{
public:
    // Holds references to the counter and flag of the callback it is a member of, so its handlers
    // are covered by the same close() and drain().
    action_listener(const std::string& name, std::atomic<int>& active, const std::atomic<bool>& closing)
        : m_name(name), m_active(active), m_closing(closing)
    {
    }

    // The MQTT library's threads.
    void on_failure(const mqtt::token& tok) override
    {
        HandlerScope scope(m_active, m_closing);
        if (!scope.open())
            return;
        console(m_name + " failure for token: [" + std::to_string(tok.get_message_id()) + "]");
    }
    void on_success(const mqtt::token& tok) override
    {
        HandlerScope scope(m_active, m_closing);
        if (!scope.open())
            return;
        console(m_name + " success for token: [" + std::to_string(tok.get_message_id()) + "]");
    }

private:
    const std::string m_name;
    std::atomic<int>& m_active;
    const std::atomic<bool>& m_closing;
};

// The event handler of one broker connection, and the listener of its
// reconnection attempts. Its handlers run on the MQTT library's threads,
// which serve every connection of the process: they never wait, they touch
// only their own atomics and the owner's signals, and whatever must happen
// on the MQTT thread is posted there.
class callback : public virtual mqtt::callback, public virtual mqtt::iaction_listener
{
public:
    callback(MqttClient* owner, mqtt::connect_options options, const std::string& topic, const std::string& clientId,
             const std::string& firstDeviceId, std::function<void(bool)> reconnectEvent,
             std::function<void(const std::string&, const std::string&)> received)
        : m_owner(owner), m_options(std::move(options)), m_topic(topic), m_clientId(clientId),
          m_firstDeviceId(firstDeviceId), m_reconnectEvent(std::move(reconnectEvent)), m_received(std::move(received)),
          m_subscription("Subscription", m_active, m_closing)
    {
    }

    // MQTT thread.
    const mqtt::connect_options& options() const { return m_options; }
    action_listener& subscription() { return m_subscription; }
    // From now on every handler returns at once.
    void close() { m_closing.store(true); }
    // True once no handler runs (after close()), false when ms passed first.
    bool drain(int ms) const
    {
        QElapsedTimer clock;
        clock.start();
        // Polled with a 1 ms pause, as a finishing handler only lowers the count and wakes nobody.
        while (m_active.load() != 0) {
            if (clock.elapsed() > ms)
                return false;
            QThread::msleep(1);
        }
        return true;
    }
    // Starts counting the failed attempts of a new reconnection.
    void resetFailures() { m_failures.store(0); }

    // The MQTT library's threads.
    void connected(const std::string&) override
    {
        HandlerScope scope(m_active, m_closing);
        if (!scope.open())
            return;
        console("Connection success " + m_firstDeviceId);
        // Emitted for the first connection too. Only a connection that follows a loss also asks
        // for a resubscription; after the first one mqttConnect() subscribes the device itself.
        emit m_owner->signalReConnectSuccess();
        // The clean session lost the subscriptions of a connection that came back.
        if (m_lost.exchange(false))
            m_reconnectEvent(false);
    }

    void connection_lost(const std::string& cause) override
    {
        HandlerScope scope(m_active, m_closing);
        if (!scope.open())
            return;
        console("Connection lost");
        if (!cause.empty())
            console("cause: " + cause);
        console("Reconnecting...");
        // Each loss starts with a fresh count of attempts. Both values are set before the event is
        // posted, so the attempt it leads to finds them in place.
        m_failures.store(0);
        m_lost.store(true);
        m_reconnectEvent(true);
    }

    void message_arrived(mqtt::const_message_ptr msg) override
    {
        HandlerScope scope(m_active, m_closing);
        if (!scope.open() || !msg)
            return;
        m_received(msg->get_topic(), msg->get_payload_str());
    }

    void delivery_complete(mqtt::delivery_token_ptr) override {}

    // A reconnection attempt.
    void on_failure(const mqtt::token&) override
    {
        HandlerScope scope(m_active, m_closing);
        if (!scope.open())
            return;
        console("Connection attempt failed");
        // fetch_add returns the old value, so the sum is the number of failures with this one.
        // Failures 1 to 5 schedule another attempt, the sixth does not: one loss leads to at most
        // six failed attempts in a row.
        if (m_failures.fetch_add(1) + 1 < kReconnectAttempts)
            m_reconnectEvent(true);
    }
    // Nothing to do here: a successful attempt is also reported through connected().
    void on_success(const mqtt::token&) override {}

private:
    MqttClient* const m_owner;
    const mqtt::connect_options m_options;
    const std::string m_topic;
    const std::string m_clientId;
    const std::string m_firstDeviceId;
    // true: schedule a reconnection attempt; false: subscribe the routed devices again.
    const std::function<void(bool)> m_reconnectEvent;
    const std::function<void(const std::string&, const std::string&)> m_received;
    std::atomic<bool> m_closing{false};
    std::atomic<int> m_active{0};
    std::atomic<int> m_failures{0};
    std::atomic<bool> m_lost{false};
    // Declared after m_active and m_closing, to which it holds references, so it is destroyed
    // before them.
    action_listener m_subscription;
};

// 1 to 64 printable ASCII characters, none of them a topic separator or wildcard.
bool validDeviceId(const QByteArray& id)
{
    // The id becomes part of a topic, where a '+' or '#' would turn one device's subscription into
    // a wildcard and a '/' would add a level.
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (const char c : id) {
        // Bytes from 0x80 up are refused whether char is signed or not: as negative values they
        // fall under the first test, as positive ones under the second.
        if (c <= 0x20 || c >= 0x7f || c == '/' || c == '+' || c == '#')
            return false;
    }
    return true;
}

// host:port, the host a name or an IPv4 address, the port 1 to 65535.
bool validBrokerAddress(const QByteArray& url)
{
    const int colon = url.lastIndexOf(':');
    // The index of the colon is also the length of the host, so it must be 1 to 253. The port has
    // 1 to 5 characters. An IPv6 address fails in the loop below, which allows no colon in the
    // host.
    if (colon <= 0 || colon > 253 || url.size() - colon - 1 < 1 || url.size() - colon - 1 > 5)
        return false;
    for (int i = 0; i < colon; ++i) {
        const char c = url[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    }
    bool ok = false;
    const int port = url.mid(colon + 1).toInt(&ok);
    // toInt() alone would accept a sign, as in "+883", so each character of the port must be a
    // digit as well.
    for (int i = colon + 1; i < url.size(); ++i) {
        if (url[i] < '0' || url[i] > '9')
            return false;
    }
    return ok && port >= 1 && port <= 65535;
}

// A cluster id given as a number or as a text of digits; anything else is 0.
int clusterOf(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The range is tested before the cast, since converting a double that does not fit an int
        // is undefined. A fraction such as 2.5 gives 0 rather than 2.
        if (std::isfinite(d) && d == std::floor(d) && d >= std::numeric_limits<int>::min()
            && d <= std::numeric_limits<int>::max())
            return int(d);
        return 0;
    }
    const QString text = value.toString();
    // Nine digits fit an int in any case (999999999 is below 2147483647), so toInt() below cannot
    // overflow. A missing value arrives here as empty text and gives 0, for which getCertificate()
    // picks the same file as for 1.
    if (text.isEmpty() || text.size() > 9)
        return 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    return text.toInt();
}

} // namespace

struct MqttClient::Connection
{
    // Queued events and the timer's lambda carry this number instead of a pointer. Numbers are not
    // reused, so an event that outlives its connection finds nothing in connectionById() and is
    // dropped.
    quint64 id = 0;
    QByteArray url;
    QTimer reconnectTimer;
    // The client goes before its handler: destroying the client may still
    // report its pending operations to the handler.
    std::unique_ptr<callback> handler;
    std::unique_ptr<mqtt::async_client> client;
};

MqttClient::MqttClient(QObject* parent) : QObject(parent) {}

MqttClient::~MqttClient()
{
    // Reads the flag requestStop() set on the other thread: whatever that
    // thread did before asking for the stop happens before this destruction.
    m_stop.exchange(true);
    mqttClear();
    // May still be set when destroyConnection() left a connection alive and returned early.
    m_lastToken.reset();
}

void MqttClient::requestStop()
{
    // Only sets the flag. A wait in progress notices it within about 20 ms, because waitFor()
    // looks at it between short slices.
    m_stop.store(true);
}

void MqttClient::messageHandled()
{
    // A failed exchange reloads pending, so the loop tries again with the current count. It stops
    // at zero: a surplus call cannot make the count negative and widen the limit.
    int pending = m_pendingMessages.load();
    while (pending > 0 && !m_pendingMessages.compare_exchange_weak(pending, pending - 1)) {
    }
}

bool MqttClient::reservePublish()
{
    // Test and increment form one atomic step, so two senders cannot both take the last place.
    // With 63 waiting, one raises the count to 64; the other's exchange fails, reloads 64 and is
    // refused.
    int pending = m_pendingPublishes.load();
    do {
        if (pending >= kMaxPendingPublishes) {
            // Only the first refusal of a burst is logged. The flag is cleared below once a
            // reservation finds fewer than 32 publishes waiting, so a count hovering at the limit
            // does not fill the log.
            if (!m_droppingPublishes.exchange(true))
                qWarning().noquote()
                    << QStringLiteral("待发送的MQTT消息已达%1条,丢弃新的消息").arg(kMaxPendingPublishes);
            return false;
        }
    } while (!m_pendingPublishes.compare_exchange_weak(pending, pending + 1));
    // A burst of drops ends once the queue has drained to half.
    if (pending < kMaxPendingPublishes / 2)
        m_droppingPublishes.store(false);
    return true;
}

void MqttClient::releasePublish()
{
    int pending = m_pendingPublishes.load();
    while (pending > 0 && !m_pendingPublishes.compare_exchange_weak(pending, pending - 1)) {
    }
}

void MqttClient::setReconnectDelayForTest(int ms)
{
    s_reconnectDelayMs.store(std::max(0, ms));
}

void MqttClient::setConnectTimeoutForTest(int ms)
{
    s_connectTimeoutMs.store(std::max(1, ms));
}

void MqttClient::setPublishTimeoutForTest(int ms)
{
    s_publishTimeoutMs.store(std::max(1, ms));
}

void MqttClient::setSubscribeTimeoutForTest(int ms)
{
    s_subscribeTimeoutMs.store(std::max(1, ms));
}

int MqttClient::connectionCount() const
{
    // The maps belong to the MQTT thread; this atomic copy of the size, stored after each change,
    // lets other threads ask.
    return m_connectionCount.load();
}

int MqttClient::routeCount() const
{
    return m_routeCount.load();
}

void MqttClient::startWork() {}

void MqttClient::stopWork()
{
    mqttClear();
}

bool MqttClient::waitFor(const std::shared_ptr<mqtt::token>& token, int ms)
{
    // The library may still be signalling the previous token's completion
    // when its wait returns; that token is released only now, after this
    // token's call into the library.
    m_lastToken = token;
    QElapsedTimer clock;
    clock.start();
    qint64 limit = ms;
    bool stopSeen = false;
    for (;;) {
        // The limit is cut once per wait, when the flag is first seen, while m_stopClock runs on
        // across all waits.
        if (!stopSeen && m_stop.load()) {
            stopSeen = true;
            // Once stopping, each wait is short and all of them together are bounded.
            if (!m_stopClock.isValid())
                m_stopClock.start();
            const qint64 budget = std::max<qint64>(0, kStopBudgetMs - m_stopClock.elapsed());
            // A 10000 ms wait that sees the flag after 3000 ms, with the stop clock just started,
            // ends at 3100 ms. When the stop clock stands at 550 ms, only 50 ms are left for the
            // wait, and from 600 ms on none.
            limit = std::min<qint64>(limit, clock.elapsed() + std::min<qint64>(kStopWaitMs, budget));
        }
        const qint64 left = limit - clock.elapsed();
        // Even with no time left the token is asked once, so an operation that has already
        // completed still counts as done.
        if (left <= 0)
            return token->try_wait();
        // Slices of at most 20 ms, so that the stop flag is read again during a long wait.
        if (token->wait_for(std::chrono::milliseconds(std::min<qint64>(left, 20))))
            return true;
    }
}

void MqttClient::mqttClear()
{
    // Brokers that did not answer an unsubscribe in time get no more of them.
    QSet<QByteArray> slow;
    for (auto it = m_routes.cbegin(); it != m_routes.cend(); ++it) {
        const auto found = m_connections.find(it.value());
        if (found == m_connections.end() || slow.contains(it.value()))
            continue;
        mqtt::async_client* client = found->second->client.get();
        const std::string topic = replyTopic(it.key());
        try {
            // A connection that is down has no subscription to give back, and waiting on it would
            // only cost time.
            if (!client->is_connected())
                continue;
            // With the default 5 s, ten devices on a silent broker cost one time-out here instead
            // of ten.
            if (!waitFor(client->unsubscribe(topic), s_subscribeTimeoutMs.load()))
                slow.insert(it.value());
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("取消订阅MQTT主题[%1]异常:").arg(QString::fromStdString(topic))
                                 << libraryText(e);
        }
    }
    // Runs after the unsubscribes, which need live clients, and before the map is cleared: plain
    // destruction of the entries would skip close() and drain(). An entry left alive has given up
    // its pointers by then, so clear() does not free them.
    for (auto& entry : m_connections)
        destroyConnection(*entry.second);
    m_connections.clear();
    m_routes.clear();
    m_connectionCount.store(0);
    m_routeCount.store(0);
}

void MqttClient::destroyConnection(Connection& connection)
{
    // Closing comes first: handlers that start during the disconnect below return at once and post
    // no new reconnection. Stopping the timer then drops an attempt that was already scheduled.
    connection.handler->close();
    connection.reconnectTimer.stop();
    if (connection.client) {
        try {
            // disconnect() is called only on a live connection. A time-out is accepted, since the
            // client is destroyed below anyway.
            if (connection.client->is_connected())
                waitFor(connection.client->disconnect(kDisconnectTimeoutMs), kDisconnectWaitMs);
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("断开MQTT连接异常:") << libraryText(e);
        }
    }
    if (!connection.handler->drain(kHandlerDrainMs)) {
        // Never destroy a handler under a running library thread.
        qWarning("MQTT connection handler still running; the connection is left alive");
        // release() gives up ownership without destroying, so the handler still running keeps
        // valid objects to work on.
        connection.client.release();
        connection.handler.release();
        return;
    }
    // The library touches the client for a few instructions after a handler returns.
    QThread::msleep(5);
    try {
        connection.client.reset();
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("断开MQTT连接异常:") << libraryText(e);
    }
    m_lastToken.reset();
    connection.handler.reset();
}

void MqttClient::setDeviceList(QJsonArray arrayList)
{
    m_deviceList = arrayList;
    // The new list replaces the old one entirely: a device in both lists is unsubscribed, its
    // connection closed and everything set up again.
    mqttClear();
    // A broker that failed under the previous list gets another try under this one.
    m_failedBrokers.clear();
    if (m_stop.load())
        return;
    ConfigureManager* config = ConfigureManager::instance();
    // Read once per list; connections opened by the loop below all use these values, and a changed
    // token takes effect with the next list.
    m_userId = config->userId();
    m_token = config->token();
    for (const QJsonValue& value : qAsConst(m_deviceList)) {
        // Each mqttConnect() may block for a whole connect time-out, so the flag is read before
        // every entry.
        if (m_stop.load())
            return;
        // A value that is no object gives an empty one, hence an empty device id, which
        // validDevice() rejects.
        const QJsonObject entry = value.toObject();
        mqttConnect(clusterOf(entry.value(QStringLiteral("cluster_id"))),
                    entry.value(QStringLiteral("device_id")).toString().toUtf8(),
                    entry.value(QStringLiteral("url")).toString().toUtf8());
    }
}

bool MqttClient::validDevice(const QByteArray& deviceId, const QByteArray& url) const
{
    if (validDeviceId(deviceId) && validBrokerAddress(url))
        return true;
    // Cloud input: shown shortened, never used.
    qWarning().noquote() << QStringLiteral("MQTT设备信息无效,已跳过: device_id[%1] url[%2]")
                                .arg(QString::fromUtf8(deviceId.left(80)), QString::fromUtf8(url.left(80)));
    return false;
}

void MqttClient::mqttConnect(int cluster, QByteArray deviceid, QByteArray url)
{
    if (m_stop.load() || !validDevice(deviceid, url))
        return;

    const auto existing = m_connections.find(url);
    if (existing != m_connections.end()) {
        // A device id that has a route already keeps it, so a repeated entry is not subscribed
        // twice.
        if (!m_routes.contains(deviceid)) {
            m_routes.insert(deviceid, url);
            m_routeCount.store(m_routes.size());
            mqttSubscribe(deviceid, existing->second->client.get());
        }
        return;
    }
    // Several devices usually share a broker. With the default time-out, ten devices on an
    // unreachable one block this thread for about 10 s instead of 100 s.
    if (m_failedBrokers.contains(url)) {
        qInfo().noquote() << QStringLiteral("MQTT服务器[%1]连接已失败,设备[%2]不再重试")
                                 .arg(QString::fromUtf8(url), QString::fromUtf8(deviceid));
        return;
    }

    const QString certificate = getCertificate(cluster, enumClusterType::eType3);
    {
        // Opened only to learn whether it can be read; the library gets the path. The broker is
        // not marked as failed here, so an entry with the same address but another cluster_id
        // still has its own try.
        QFile file(certificate);
        if (certificate.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << QStringLiteral("MQTT认证文件(CA)不存在:%1").arg(certificate);
            return;
        }
    }

    const std::string clientId = "pc" + m_userId.toStdString();
    const int connectTimeoutMs = s_connectTimeoutMs.load();
    auto connection = std::make_unique<Connection>();
    connection->id = m_nextConnectionId++;
    connection->url = url;
    try {
        mqtt::ssl_options ssl;
        ssl.set_trust_store(QFile::encodeName(certificate).toStdString());
        ssl.set_enable_server_cert_auth(true);
        // Has the library compare the certificate with the host name, beyond checking its chain
        // against the trust store.
        ssl.set_verify(true);
        ssl.set_error_handler([](const std::string& text) {
            qWarning().noquote() << QStringLiteral("MQTT SSL协议错误:") << QString::fromStdString(text).trimmed();
        });

        mqtt::connect_options options;
        options.set_user_name(clientId);
        options.set_password(m_token.toStdString());
        // The last argument makes the will a retained message, which the broker also keeps for
        // later subscribers.
        options.set_will(mqtt::will_options(kWillTopic, kWillPayload, kQos, true));
        options.set_ssl(std::move(ssl));
        options.set_keep_alive_interval(60);
        options.set_clean_session(true);
        // Reconnection is driven by handleEvent() and reconnectTimer instead, which set the
        // spacing and, with the handler's count, the number of attempts.
        options.set_automatic_reconnect(false);
        // One CONNECT per attempt (no second try with an older protocol level).
        options.set_mqtt_version(MQTTVERSION_3_1_1);
        // The library takes whole seconds, so the value is rounded up: 2500 ms gives 3 s and 1 ms
        // gives 1 s. The wait below still ends after the exact milliseconds.
        options.set_connect_timeout(std::max(1, (connectTimeoutMs + 999) / 1000));

        const quint64 id = connection->id;
        // Called on library threads, so it only posts; handleEvent() runs later on this object's
        // thread. The Q_ARG types are matched by name at run time and must change together with
        // the signature of handleEvent().
        auto reconnectEvent = [this, id](bool reconnect) {
            QMetaObject::invokeMethod(this, "handleEvent", Qt::QueuedConnection, Q_ARG(quint64, id),
                                      Q_ARG(int, int(reconnect ? Event::Reconnect : Event::Resubscribe)));
        };
        // Called on library threads. A place is counted before the signal is emitted, and the
        // receiver gives it back with messageHandled(). With 256 messages waiting the new one is
        // dropped, which bounds the memory a slow receiver can cost.
        auto received = [this](const std::string& topic, const std::string& payload) {
            int pending = m_pendingMessages.load();
            do {
                if (pending >= kMaxPendingMessages) {
                    if (!m_droppingMessages.exchange(true))
                        qWarning().noquote() << QStringLiteral("待处理的MQTT消息已达%1条,丢弃新的消息(主题[%2])")
                                                    .arg(kMaxPendingMessages)
                                                    .arg(QString::fromStdString(topic));
                    return;
                }
            } while (!m_pendingMessages.compare_exchange_weak(pending, pending + 1));
            // A burst of drops ends once the receiver has caught up to half the queue.
            if (pending < kMaxPendingMessages / 2)
                m_droppingMessages.store(false);
            emit signalRecvMessage(QString::fromStdString(topic), QString::fromStdString(payload));
        };
        connection->handler = std::make_unique<callback>(this, options, replyTopic(deviceid), clientId,
                                                         deviceid.toStdString(), reconnectEvent, received);
        connection->client = std::make_unique<mqtt::async_client>("ssl://" + url.toStdString(), clientId,
                                                                  mqtt::create_options(MQTTVERSION_3_1_1));
        // Must precede connect(), or the connected() event of the first connection could be
        // missed.
        connection->client->set_callback(*connection->handler);
        connect(&connection->reconnectTimer, &QTimer::timeout, this, [this, id] { attemptReconnect(id); });
        connection->reconnectTimer.setSingleShot(true);

        // A time-out or a stop is turned into an exception so that it takes the same clean-up path
        // as an error from the library.
        if (!waitFor(connection->client->connect(options), connectTimeoutMs))
            throw std::runtime_error(m_stop.load() ? "stopped" : "connect timed out");
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("连接MQTT服务器异常:") << libraryText(e);
        m_failedBrokers.insert(url);
        // An exception thrown while the options were built leaves no handler and no client, and
        // destroyConnection() uses the handler without a test.
        if (connection->handler)
            destroyConnection(*connection);
        return;
    }

    // Taken before the move below, after which connection is null.
    mqtt::async_client* client = connection->client.get();
    // Only a connection that came up enters the map. It must be there before mqttSubscribe(),
    // which searches the map for the client's listener. Events posted meanwhile are not lost: they
    // run on this thread, after this slot has returned.
    m_connections.emplace(url, std::move(connection));
    m_connectionCount.store(int(m_connections.size()));
    m_routes.insert(deviceid, url);
    m_routeCount.store(m_routes.size());
    mqttSubscribe(deviceid, client);
}

MqttClient::Connection* MqttClient::connectionById(quint64 id) const
{
    for (const auto& entry : m_connections) {
        if (entry.second->id == id)
            return entry.second.get();
    }
    return nullptr;
}

void MqttClient::handleEvent(quint64 id, int event)
{
    Connection* connection = connectionById(id);
    if (!connection || m_stop.load())
        return;
    if (event == int(Event::Reconnect)) {
        // Starting a running timer restarts it, so several events in a row lead to one attempt.
        connection->reconnectTimer.start(s_reconnectDelayMs.load());
        return;
    }
    for (auto it = m_routes.cbegin(); it != m_routes.cend(); ++it) {
        // Each subscription may wait up to its time-out, so a stop is looked for between them.
        if (m_stop.load() || !connectionById(id))
            return;
        if (it.value() == connection->url)
            mqttSubscribe(it.key(), connection->client.get());
    }
}

void MqttClient::attemptReconnect(quint64 id)
{
    Connection* connection = connectionById(id);
    if (!connection || m_stop.load())
        return;
    try {
        // Not waited for: the outcome comes back through the handler, as connected() or as
        // on_failure(), which schedules the next attempt. The options are those of the first
        // connect.
        m_lastToken = connection->client->connect(connection->handler->options(), nullptr, *connection->handler);
    } catch (const std::exception& e) {
        console(std::string("Error: ") + e.what());
    }
}

void MqttClient::mqttPublishMessage(QString deviceID, QByteArray data)
{
    // Gives back the place taken by reservePublish() on every way out, the early returns and
    // exceptions included. It is therefore declared before anything that can leave the function.
    struct Release
    {
        MqttClient* client;
        ~Release() { client->releasePublish(); }
    } release{this};

    if (m_stop.load())
        return;
    const QByteArray id = deviceID.toUtf8();
    Connection* connection = routedConnection(id);
    if (!connection)
        return;
    try {
        auto message = mqtt::make_message(kCommandTopicRoot + id.toStdString(), data.constData(), size_t(data.size()),
                                          kQos, false);
        // Holds the thread until the broker has acknowledged the message or the time is up, so
        // queued publishes go out one after the other.
        waitFor(connection->client->publish(message), s_publishTimeoutMs.load());
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("发送MQTT消息异常:") << libraryText(e);
    }
}

QString MqttClient::getCertificate(int cluster, enumClusterType type)
{
    // The choice depends on the cluster alone. Numbers outside 0 to 3 give an empty name, on which
    // mqttConnect() skips the device.
    Q_UNUSED(type)
    QString name;
    switch (cluster) {
    case 0:
    case 1:
        name = QStringLiteral("sentraCA.crt");
        break;
    case 2:
        name = QStringLiteral("sentramqtt2.crt");
        break;
    case 3:
        name = QStringLiteral("sentramqtt3.crt");
        break;
    default:
        return QString();
    }
    const QDir certificates(ConfigureManager::instance()->getAppDir(int(OclEnum::AppDir::eGetCertificateDir)));
    return QDir(certificates.filePath(QStringLiteral("Velmr"))).filePath(name);
}

QString MqttClient::getMqttServerUrl(int cluster, enumClusterType type)
{
    const int t = int(type);
    // Types 0 and 1 have clusters 0 and 1, types 2 to 5 have clusters 0 to 2. So type 1 with
    // cluster 2 gives an empty string, while type 2 with cluster 2 is looked up.
    const int clusters = t <= 1 ? 2 : 3;
    if (t < 0 || t > 5 || cluster < 0 || cluster >= clusters)
        return QString();
    const QString address = ConfigureManager::instance()->mqttBrokerAddress(t, cluster);
    if (address.isEmpty() || !validBrokerAddress(address.toUtf8()))
        return QString();
    return QStringLiteral("ssl://") + address;
}

void MqttClient::mqttDisconnect()
{
    // Ends the sessions only: connections, routes and both counts stay as they are until
    // mqttClear().
    for (auto& entry : m_connections) {
        try {
            if (entry.second->client->is_connected())
                waitFor(entry.second->client->disconnect(kDisconnectTimeoutMs), kDisconnectWaitMs);
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("断开MQTT连接异常:") << libraryText(e);
        }
    }
}

MqttClient::Connection* MqttClient::routedConnection(const QByteArray& deviceId) const
{
    const auto route = m_routes.constFind(deviceId);
    if (route == m_routes.cend())
        return nullptr;
    const auto found = m_connections.find(route.value());
    // Null both for a device without a route and for a route whose broker has no connection;
    // callers return quietly on it.
    return found == m_connections.end() ? nullptr : found->second.get();
}

void MqttClient::mqttUnSubscribe(QString deviceID)
{
    const QByteArray id = deviceID.toUtf8();
    Connection* connection = routedConnection(id);
    if (!connection)
        return;
    const std::string topic = replyTopic(id);
    try {
        // Only the subscription is ended. The route stays, so the device still counts in
        // routeCount() and can still be sent commands.
        if (!waitFor(connection->client->unsubscribe(topic), s_subscribeTimeoutMs.load()))
            throw std::runtime_error("unsubscribe timed out");
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("取消订阅MQTT主题[%1]异常:").arg(QString::fromStdString(topic))
                             << libraryText(e);
    }
}

void MqttClient::mqttSubscribe(QByteArray deviceID, mqtt::async_client* client)
{
    if (!client)
        return;
    const std::string topic = replyTopic(deviceID);
    mqtt::iaction_listener* listener = nullptr;
    for (const auto& entry : m_connections) {
        // The listener belongs to the connection that owns this client, so its handlers are
        // counted and closed along with that connection. A client outside the map is subscribed
        // without one.
        if (entry.second->client.get() == client)
            listener = &entry.second->handler->subscription();
    }
    try {
        const auto token =
            listener ? client->subscribe(topic, kQos, nullptr, *listener) : client->subscribe(topic, kQos);
        // A failure is logged and changes nothing else: the route stays, and the device is
        // subscribed again when its connection returns after a loss.
        if (!waitFor(token, s_subscribeTimeoutMs.load()))
            throw std::runtime_error("subscribe timed out");
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("订阅MQTT主题[%1]异常:").arg(QString::fromStdString(topic))
                             << libraryText(e);
    }
}
