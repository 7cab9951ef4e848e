#include "mqttcameraresponder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPair>
#include <QRegularExpression>
#include <QtDebug>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <mqtt/async_client.h>

namespace {

using Clock = std::chrono::steady_clock;

const QString kCommandRoot = QStringLiteral("ornet/mqtt/");
const QString kReplyRoot = QStringLiteral("ornet/mqtt/user/");

// Set commands: the setting each one changes, echoed as "value".
const QHash<int, QString>& setKeys()
{
    static const QHash<int, QString> keys{
        {66338, QStringLiteral("mdsensitivity")},      {66436, QStringLiteral("person_detect")},
        {88009, QStringLiteral("pdsensitivity")},      {66374, QStringLiteral("audiosensitive")},
        {66437, QStringLiteral("Vehiclesensitivity")}, {66435, QStringLiteral("floodlight")},
        {66352, QStringLiteral("flipmirror")},
    };
    return keys;
}

// Get commands: the setting each one answers as "value".
const QHash<int, QString>& getKeys()
{
    static const QHash<int, QString> keys{
        {66339, QStringLiteral("mdsensitivity")},
        {66353, QStringLiteral("flipmirror")}, // answered as decimal text
        {66373, QStringLiteral("audiosensitive")},
        {66530, QStringLiteral("person_detect")},
    };
    return keys;
}

QJsonObject defaultStored()
{
    const auto network = [](const char* ssid, int signal, int enctype) {
        return QJsonObject{{QStringLiteral("ssid"), QLatin1String(ssid)},
                           {QStringLiteral("signal"), signal},
                           {QStringLiteral("enctype"), enctype}};
    };
    return QJsonObject{
        {QStringLiteral("mdsensitivity"), 2},
        {QStringLiteral("person_detect"), 1},
        {QStringLiteral("pdsensitivity"), 2},
        {QStringLiteral("audiosensitive"), 1},
        {QStringLiteral("Vehiclesensitivity"), 0},
        {QStringLiteral("floodlight"), 0},
        {QStringLiteral("flipmirror"), 0},
        {QStringLiteral("msgpush_enable"), 1},
        {QStringLiteral("msgpush_schedule"),
         QJsonObject{{QStringLiteral("enable"), 0}, {QStringLiteral("list"), QJsonArray()}}},
        {QStringLiteral("current_ssid"), QStringLiteral("home-wifi")},
        {QStringLiteral("wifirssi"), -48},
        // Signals as cameras send them: a byte, read signed by the computer.
        {QStringLiteral("wifilist"),
         QJsonArray{network("home-wifi", 208, 4), network("office-5G", 181, 4), network("cafe-open", 162, 0)}},
    };
}

QString decimalText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    return QString::number(static_cast<qint64>(v.toDouble()));
}

QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool goodUid(const QString& uid)
{
    static const QRegularExpression pattern(QStringLiteral("^[!-~]{1,64}$"));
    return pattern.match(uid).hasMatch() && !uid.contains(QLatin1Char('/')) && !uid.contains(QLatin1Char('+'))
           && !uid.contains(QLatin1Char('#'));
}

std::atomic<int> g_clientSerial{0};

// Publishes not yet handed to the socket that the library holds; more wait on the send thread.
constexpr int kLibraryBuffer = 1000;

} // namespace

// State shared with the library's callback threads and the send thread.
struct MqttCameraResponder::Shared
{
    struct Record
    {
        int cmd = 0;
        QJsonObject json;
        QByteArray raw;
    };
    struct Camera
    {
        std::deque<Record> records;
        QJsonObject stored = defaultStored();
        int progressStep = 0;
    };
    // One send of the send thread.
    struct Send
    {
        enum Kind { Publish, Flood, Subscribe } kind = Publish;
        QString topic; // Publish
        QByteArray payload;
        QString uid; // Flood
        int count = 0;
        int qos = 1;
    };

    mutable std::mutex mutex;
    std::condition_variable recorded; // a request arrived
    std::condition_variable wake;     // a send is due or the send thread should end
    QHash<QString, Camera> cameras;
    QHash<QPair<QString, int>, Fault> faults;
    QStringList subscribed;
    std::multimap<Clock::time_point, Send> sends; // equal times keep their order
    bool stopping = false;
    int dropped = 0;
    std::atomic<bool> closing{false};
    std::atomic<bool> connected{false};
    std::atomic<int> connections{0}; // successful connections since start, reconnections included

    // Under mutex.
    void queue(Send send, int delayMs = 0)
    {
        if (static_cast<int>(sends.size()) >= kMaxPendingSends) {
            ++dropped;
            return;
        }
        sends.emplace(Clock::now() + std::chrono::milliseconds(delayMs), std::move(send));
        wake.notify_one();
    }

    // Called on the library's threads.
    void onMessage(const QString& topic, const QByteArray& payload);
    // Under mutex: the answer to a request, queued with its fault.
    void answer(const QString& uid, int cmd, const QJsonObject& request);
};

namespace {

// The tokens of one thread's calls into the library, each released only once the library is done with it. The
// library completes a token and then drops its own reference to it, both under its lock; a reference released
// before that would leave the last one, and the deletion, to the library under that lock. A token is released
// here once it is complete and a later call into the library has taken the lock, so the last reference is ours.
// Tokens complete about in order; only the oldest ones are looked at.
class HeldTokens
{
public:
    // Before a call into the library: the oldest complete tokens become due.
    void beforeCall()
    {
        while (!m_held.empty() && isDone(*m_held.front())) {
            m_due.push_back(std::move(m_held.front()));
            m_held.pop_front();
        }
    }
    // After a call into the library that returned (the lock taken): the due tokens go, the call's token stays.
    void afterCall(mqtt::token_ptr token = nullptr)
    {
        m_due.clear();
        if (token)
            m_held.push_back(std::move(token));
        // Never more than the library buffers and a margin: a token the library never completes goes anyway.
        while (m_held.size() > kMaxHeld)
            m_held.pop_front();
    }

private:
    static constexpr size_t kMaxHeld = 2 * kLibraryBuffer;
    static bool isDone(mqtt::token& token)
    {
        try {
            return token.try_wait(); // under the token's lock, which its completion took
        } catch (const std::exception&) {
            return true; // complete, and failed
        }
    }

    std::deque<mqtt::token_ptr> m_held;
    std::vector<mqtt::token_ptr> m_due;
};

} // namespace

// The broker connection and the thread that sends. The tokens are destroyed after the client, whose destruction
// ends the library's use of them.
struct MqttCameraResponder::Connection
{
    HeldTokens sent;                   // the send thread's; stop()'s once it is joined
    std::vector<mqtt::token_ptr> held; // the starting and stopping thread's
    std::unique_ptr<mqtt::async_client> client;
    std::thread sender;
};

namespace {

// Called on the send thread. Waits while the library's buffer is full (it refuses then rather than queue), so a
// flood slows down instead of losing messages; false when the message is lost (not connected, or stopping).
bool publish(const std::atomic<bool>& closing, mqtt::async_client& client, HeldTokens& tokens, const std::string& topic,
             const QByteArray& payload, int qos)
{
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (!closing.load()) {
        try {
            tokens.beforeCall();
            tokens.afterCall(
                client.publish(topic, payload.constData(), static_cast<size_t>(payload.size()), qos, false));
            return true;
        } catch (const mqtt::exception& e) {
            if (e.get_return_code() != MQTTASYNC_MAX_BUFFERED_MESSAGES || Clock::now() > giveUp)
                return false;
        } catch (const std::exception&) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

void MqttCameraResponder::Shared::onMessage(const QString& topic, const QByteArray& payload)
{
    if (closing.load() || !topic.startsWith(kCommandRoot))
        return;
    const QString uid = topic.mid(kCommandRoot.size());
    const QJsonDocument doc = QJsonDocument::fromJson(payload);
    Record record;
    record.json = doc.object();
    record.raw = payload;
    record.cmd = record.json.value(QStringLiteral("cmd")).toInt(0);
    std::lock_guard<std::mutex> lock(mutex);
    if (!subscribed.contains(uid))
        return;
    Camera& camera = cameras[uid];
    camera.records.push_back(record);
    while (static_cast<int>(camera.records.size()) > kMaxRecords)
        camera.records.pop_front();
    recorded.notify_all();
    if (doc.isObject())
        answer(uid, record.cmd, record.json);
}

void MqttCameraResponder::Shared::answer(const QString& uid, int cmd, const QJsonObject& request)
{
    Fault fault;
    const auto own = faults.constFind(qMakePair(uid, cmd));
    const auto every = faults.constFind(qMakePair(uid, 0));
    if (own != faults.constEnd())
        fault = own.value();
    else if (every != faults.constEnd())
        fault = every.value();

    Camera& camera = cameras[uid];
    QJsonObject& stored = camera.stored;
    const bool ok = fault.status >= 0;
    QJsonObject reply{{QStringLiteral("cmd"), cmd},
                      {QStringLiteral("from_id"), fault.fromId.isEmpty() ? uid : fault.fromId},
                      {QStringLiteral("status"), fault.status}};
    const QString value = QStringLiteral("value");
    if (setKeys().contains(cmd)) {
        reply.insert(value, request.value(value));
        if (ok)
            stored.insert(setKeys().value(cmd), request.value(value));
    } else if (getKeys().contains(cmd)) {
        const QJsonValue v = stored.value(getKeys().value(cmd));
        reply.insert(value, cmd == 66353 ? QJsonValue(decimalText(v)) : v);
    } else if (cmd == 66406) {
        const QString enable = QStringLiteral("msgpush_enable");
        const QString schedule = QStringLiteral("msgpush_schedule");
        reply.insert(enable, request.value(enable));
        if (ok) {
            stored.insert(enable, request.value(enable));
            if (request.contains(schedule))
                stored.insert(schedule, request.value(schedule));
        }
    } else if (cmd == 66524) {
        reply.insert(QStringLiteral("wifirssi"), decimalText(stored.value(QStringLiteral("wifirssi"))));
    } else if (cmd == 66416) {
        reply.insert(QStringLiteral("current_ssid"), stored.value(QStringLiteral("current_ssid")));
        reply.insert(QStringLiteral("wifilist"), stored.value(QStringLiteral("wifilist")));
    } else if (cmd == 66417) {
        // The password stays in the request's record only.
        const QJsonValue ssid = request.value(QStringLiteral("ssid"));
        reply.insert(QStringLiteral("ssid"), ssid);
        if (ok)
            stored.insert(QStringLiteral("current_ssid"), ssid);
    } else if (cmd == 66400) {
        camera.progressStep = 0;
    } else if (cmd == 66401) {
        const QList<int> script = fault.progress.isEmpty() ? defaultProgress() : fault.progress;
        reply.insert(value, script.at(qMin(camera.progressStep, script.size() - 1)));
        ++camera.progressStep;
    }

    if (!fault.silent) {
        Send send;
        send.topic = kReplyRoot + (fault.otherUidTopic.isEmpty() ? uid : fault.otherUidTopic);
        send.payload =
            fault.notJson ? QByteArrayLiteral("<camera answer cmd=") + QByteArray::number(cmd) + '>' : compact(reply);
        queue(send, fault.delayMs);
    }
    if (fault.flood > 0) {
        Send flood;
        flood.kind = Send::Flood;
        flood.uid = uid;
        flood.count = fault.flood;
        flood.qos = fault.floodQos == 0 ? 0 : 1;
        queue(flood, fault.delayMs);
    }
}

MqttCameraResponder::MqttCameraResponder(QObject* parent) : QObject(parent), d(std::make_shared<Shared>()) {}

MqttCameraResponder::~MqttCameraResponder()
{
    stop();
}

bool MqttCameraResponder::start(const Options& options, const QStringList& uids)
{
    stop();
    for (const QString& uid : uids) {
        if (!goodUid(uid)) {
            qWarning("MQTT responder: camera id \"%s\" cannot name a topic", qPrintable(uid));
            return false;
        }
    }
    if (options.caFile.isEmpty() || !QFileInfo(options.caFile).isReadable()) {
        qWarning("MQTT responder: no readable CA file \"%s\"", qPrintable(options.caFile));
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->subscribed = uids;
        for (const QString& uid : uids)
            d->cameras[uid]; // settings from now on, unless set before
        d->stopping = false;
        d->sends.clear();
    }
    d->closing = false;
    d->connections = 0;

    auto connection = std::make_unique<Connection>();
    const std::string uri = QStringLiteral("ssl://%1:%2").arg(options.host).arg(options.port).toStdString();
    const std::string clientId =
        QStringLiteral("camsim-%1-%2").arg(QCoreApplication::applicationPid()).arg(++g_clientSerial).toStdString();
    std::vector<std::string> topics;
    for (const QString& uid : uids)
        topics.push_back((kCommandRoot + uid).toStdString());
    try {
        connection->client = std::make_unique<mqtt::async_client>(
            uri, clientId, mqtt::create_options(MQTTVERSION_3_1_1, kLibraryBuffer));
        mqtt::async_client* client = connection->client.get();
        std::shared_ptr<Shared> s = d;
        client->set_message_callback([s](mqtt::const_message_ptr message) {
            s->onMessage(QString::fromStdString(message->get_topic()),
                         QByteArray::fromStdString(message->get_payload_str()));
        });
        client->set_connection_lost_handler([s](const std::string&) { s->connected = false; });
        // A clean session loses the subscriptions: every reconnection renews them.
        client->set_connected_handler([s](const std::string&) {
            s->connected = true;
            if (s->connections.fetch_add(1) == 0 || s->closing.load())
                return;
            std::lock_guard<std::mutex> lock(s->mutex);
            Shared::Send renew;
            renew.kind = Shared::Send::Subscribe;
            s->queue(renew);
        });

        mqtt::ssl_options ssl;
        ssl.set_trust_store(options.caFile.toStdString());
        ssl.set_enable_server_cert_auth(true);
        ssl.set_verify(true);
        mqtt::connect_options connect;
        connect.set_user_name(options.user.toStdString());
        connect.set_password(options.password.toStdString());
        connect.set_ssl(ssl);
        connect.set_mqtt_version(MQTTVERSION_3_1_1);
        connect.set_clean_session(true);
        connect.set_connect_timeout(std::chrono::seconds(qMax(1, (options.connectTimeoutMs + 999) / 1000)));
        connect.set_automatic_reconnect(1, 4);
        connection->held.push_back(client->connect(connect));
        if (!connection->held.back()->wait_for(std::chrono::milliseconds(options.connectTimeoutMs + 1000))
            || !client->is_connected()) {
            qWarning("MQTT responder: no connection to %s:%u in time", qPrintable(options.host), options.port);
            d->closing = true;
            return false;
        }
        // One SUBSCRIBE per topic, each confirmed (a refusal fails the wait). The granted QoS is not read: this
        // version of the library gives garbage for it.
        const size_t firstSubscription = connection->held.size();
        for (const std::string& topic : topics)
            connection->held.push_back(client->subscribe(topic, 1));
        for (size_t i = firstSubscription; i < connection->held.size(); ++i) {
            if (!connection->held[i]->wait_for(std::chrono::seconds(5))) {
                qWarning("MQTT responder: subscription not confirmed in time");
                d->closing = true;
                return false;
            }
        }
        d->connected = true;
        HeldTokens* sent = &connection->sent;
        connection->sender = std::thread([s, client, sent, topics] {
            std::unique_lock<std::mutex> lock(s->mutex);
            while (!s->stopping) {
                if (s->sends.empty()) {
                    s->wake.wait(lock);
                    continue;
                }
                const auto due = s->sends.begin()->first;
                if (due > Clock::now()) {
                    s->wake.wait_until(lock, due);
                    continue;
                }
                const Shared::Send send = s->sends.begin()->second;
                s->sends.erase(s->sends.begin());
                lock.unlock();
                if (send.kind == Shared::Send::Publish) {
                    publish(s->closing, *client, *sent, send.topic.toStdString(), send.payload, 1);
                } else if (send.kind == Shared::Send::Subscribe) {
                    try {
                        for (const std::string& topic : topics) {
                            sent->beforeCall();
                            sent->afterCall(client->subscribe(topic, 1));
                        }
                    } catch (const std::exception&) {
                        // Not connected just now: the next reconnection renews them again.
                    }
                } else {
                    const std::string topic = (kReplyRoot + send.uid).toStdString();
                    for (int i = 0; i < send.count && !s->closing.load(); ++i) {
                        const QByteArray payload = compact({{QStringLiteral("cmd"), kFloodCmd},
                                                            {QStringLiteral("from_id"), send.uid},
                                                            {QStringLiteral("status"), 0},
                                                            {QStringLiteral("seq"), i}});
                        if (!publish(s->closing, *client, *sent, topic, payload, send.qos))
                            break;
                    }
                }
                lock.lock();
            }
        });
    } catch (const std::exception& e) {
        // The library's text names the cause (refused, certificate, ...), never the password.
        qWarning("MQTT responder: connecting to %s:%u failed: %s", qPrintable(options.host), options.port, e.what());
        d->closing = true;
        return false;
    }
    m_connection = std::move(connection);
    return true;
}

void MqttCameraResponder::stop()
{
    if (!m_connection)
        return;
    d->closing = true;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopping = true;
        d->sends.clear();
    }
    d->wake.notify_all();
    if (m_connection->sender.joinable())
        m_connection->sender.join();
    try {
        if (m_connection->client->is_connected()) {
            m_connection->held.push_back(m_connection->client->disconnect(1000));
            m_connection->held.back()->wait_for(std::chrono::seconds(2));
        }
    } catch (const std::exception&) {
        // Gone already.
    }
    m_connection.reset(); // the client, then the tokens
    d->connected = false;
}

bool MqttCameraResponder::isConnected() const
{
    return m_connection && d->connected.load();
}

QStringList MqttCameraResponder::uids() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->subscribed;
}

void MqttCameraResponder::setFault(const QString& uid, int cmd, const Fault& fault)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->faults.insert(qMakePair(uid, cmd), fault);
    if (!fault.progress.isEmpty())
        d->cameras[uid].progressStep = 0;
}

void MqttCameraResponder::clearFaults()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->faults.clear();
}

void MqttCameraResponder::sendUnsolicited(const QString& uid, const QJsonObject& message)
{
    sendRaw(kReplyRoot + uid, compact(message));
}

void MqttCameraResponder::sendFlood(const QString& uid, int n, int qos)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    Shared::Send flood;
    flood.kind = Shared::Send::Flood;
    flood.uid = uid;
    flood.count = n;
    flood.qos = qos == 0 ? 0 : 1;
    d->queue(flood);
}

void MqttCameraResponder::sendRaw(const QString& topic, const QByteArray& payload)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    Shared::Send send;
    send.topic = topic;
    send.payload = payload;
    d->queue(send);
}

QList<QJsonObject> MqttCameraResponder::requests(const QString& uid) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    QList<QJsonObject> out;
    const auto it = d->cameras.constFind(uid);
    if (it != d->cameras.constEnd()) {
        for (const Shared::Record& r : it->records)
            out.append(r.json);
    }
    return out;
}

QList<QByteArray> MqttCameraResponder::rawRequests(const QString& uid) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    QList<QByteArray> out;
    const auto it = d->cameras.constFind(uid);
    if (it != d->cameras.constEnd()) {
        for (const Shared::Record& r : it->records)
            out.append(r.raw);
    }
    return out;
}

void MqttCameraResponder::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    for (Shared::Camera& camera : d->cameras)
        camera.records.clear();
}

bool MqttCameraResponder::waitForRequest(const QString& uid, int cmd, int ms)
{
    const auto found = [&] {
        const auto it = d->cameras.constFind(uid);
        if (it == d->cameras.constEnd())
            return false;
        for (const Shared::Record& r : it->records) {
            if (cmd == 0 || r.cmd == cmd)
                return true;
        }
        return false;
    };
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(d->mutex);
            if (found())
                return true;
            if (clock.elapsed() >= ms)
                return false;
            d->recorded.wait_for(lock, std::chrono::milliseconds(5));
            if (found())
                return true;
        }
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

QJsonObject MqttCameraResponder::stored(const QString& uid) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto it = d->cameras.constFind(uid);
    return it == d->cameras.constEnd() ? defaultStored() : it->stored;
}

void MqttCameraResponder::setStored(const QString& uid, const QString& key, const QJsonValue& value)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->cameras[uid].stored.insert(key, value);
}

int MqttCameraResponder::droppedSends() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->dropped;
}
