// MqttClient on its own thread, as the device-manager model drives it,
// against mosquitto over TLS; the camera side is a bare Paho client logged in
// as "camsim".
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include <mqtt/async_client.h>

#include "device/mqttclient.h"
#include "logcapture.h"
#include "mosquittofixture.h"
#include "ocltestmain.h"
#include "shell/configuremanager.h"

namespace {

// ConfigureManager gets the bare id "4242", while the broker knows the account as "pc4242"; the
// log counts of "as pc4242" check that the client logs in under the prefixed name.
const QString kUserId = QStringLiteral("4242");
const QString kToken = QStringLiteral("tok-test-91c2");
const QString kUser = QStringLiteral("pc4242");

QString caFile(const QString& name = QStringLiteral("ca.crt"))
{
    return QDir(MosquittoFixture::certDir()).filePath(name);
}

// The cluster is a QJsonValue because a list entry may carry it as a string or as a number, and
// connectTable() passes both.
QJsonObject device(const QString& uid, const QString& url, const QJsonValue& cluster = QStringLiteral("0"))
{
    return QJsonObject{
        {QStringLiteral("device_id"), uid}, {QStringLiteral("url"), url}, {QStringLiteral("cluster_id"), cluster}};
}

// The camera side: subscribes the command topics of its UIDs, records what
// arrives and can answer on the reply topics (echo: each command comes back
// unchanged).
class CamSim
{
public:
    ~CamSim() { stop(); }

    // Returns true only after the login and each subscription are acknowledged, so a command sent
    // afterwards finds the camera listening. A time-out returns false directly, a refusal arrives
    // as an exception.
    bool start(const QString& url, const QStringList& uids, bool echo = false)
    {
        try {
            // Up to 20000 messages may wait in this client, because flood() publishes 10000 in a
            // row without waiting for their delivery.
            m_client = std::make_unique<mqtt::async_client>("ssl://" + url.toStdString(), "camsim-test",
                                                            mqtt::create_options(MQTTVERSION_3_1_1, 20000));
            // Set before connecting, so no message can arrive without a handler. The callback runs
            // on a thread of the library, not on the test thread.
            m_client->set_message_callback([this, echo](mqtt::const_message_ptr msg) {
                const QString topic = QString::fromStdString(msg->get_topic());
                const QByteArray payload = QByteArray::fromStdString(msg->get_payload_str());
                // Cuts the fixed prefix: "ornet/mqtt/CAM1" gives "CAM1".
                const QString uid = topic.mid(QStringLiteral("ornet/mqtt/").size());
                {
                    // The lock covers just the map and is released before the publish below, so
                    // the library is not called with it held.
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_received[uid].append(payload);
                }
                // The echo goes to ornet/mqtt/user/<uid>, which the camera does not subscribe, so
                // it cannot trigger itself. The token is not waited for, since that would block
                // the library's callback thread.
                if (echo)
                    m_client->publish("ornet/mqtt/user/" + uid.toStdString(), payload.constData(),
                                      size_t(payload.size()), 1, false);
            });
            mqtt::ssl_options ssl;
            ssl.set_trust_store(caFile().toStdString());
            ssl.set_enable_server_cert_auth(true);
            ssl.set_verify(true);
            mqtt::connect_options options;
            options.set_user_name("camsim");
            options.set_password("camsim");
            options.set_ssl(ssl);
            options.set_mqtt_version(MQTTVERSION_3_1_1);
            if (!keep(m_client->connect(options))->wait_for(std::chrono::seconds(5)))
                return false;
            // One SUBSCRIBE packet goes out per UID, which matters to tests that count them in the
            // broker's log: two UIDs add two.
            for (const QString& uid : uids) {
                if (!keep(m_client->subscribe("ornet/mqtt/" + uid.toStdString(), 1))->wait_for(std::chrono::seconds(5)))
                    return false;
            }
            return true;
        } catch (const mqtt::exception& e) {
            qWarning("camsim: %s", e.what());
            return false;
        }
    }

    void stop()
    {
        // Makes a second call harmless, such as the destructor's after an explicit stop, and
        // covers a camera that was never started.
        if (!m_client)
            return;
        // A failing disconnect is swallowed here so that the client and its tokens are still
        // released below.
        try {
            if (m_client->is_connected())
                keep(m_client->disconnect())->wait_for(std::chrono::seconds(3));
        } catch (const mqtt::exception&) {
        }
        m_client.reset();
        m_tokens.clear();
    }

    // On the reply topic of uid.
    void reply(const QString& uid, const QByteArray& payload, int qos = 1)
    {
        // Does not wait for delivery; callers watch the receiving side instead. The message is not
        // retained, so a later subscriber does not see it.
        m_client->publish("ornet/mqtt/user/" + uid.toStdString(), payload.constData(), size_t(payload.size()), qos,
                          false);
    }

    QList<QByteArray> received(const QString& uid) const
    {
        // Returns a copy made under the lock, because the callback may append from the library's
        // thread at the same moment.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received.value(uid);
    }

private:
    // The library may still signal a token whose wait has returned; tokens go
    // only after the client.
    mqtt::token_ptr keep(mqtt::token_ptr token)
    {
        m_tokens.push_back(token);
        return token;
    }

    // Declared before m_client, so that member destruction in reverse order also removes the
    // client before the tokens.
    std::vector<mqtt::token_ptr> m_tokens;
    // Guards m_received, which the callback writes and the test thread reads.
    mutable std::mutex m_mutex;
    QMap<QString, QList<QByteArray>> m_received;
    std::unique_ptr<mqtt::async_client> m_client;
};

// The client on its own thread, wired like the device-manager model wires it:
// started and ended with the thread, deleted by it, reached by queued calls.
class Harness : public QObject
{
    Q_OBJECT
public:
    Harness() : client(new MqttClient)
    {
        // Must come before the thread starts: from here on queued calls and the started signal run
        // the client's slots on the worker thread.
        client->moveToThread(&thread);
        connect(&thread, &QThread::started, client, &MqttClient::startWork);
        // QThread emits finished from the ending thread, where the client lives, so this slot and
        // the next run there directly in the order connected: stopWork before the deletion.
        // Swapping the roles would leave stopWork nothing valid to work on.
        connect(&thread, &QThread::finished, client, &MqttClient::stopWork);
        connect(&thread, &QThread::finished, client, &QObject::deleteLater);
        // The harness itself stays on the test thread, so messages signalled from another thread
        // are queued and reach onMessage() only while the test runs its event loop.
        connect(client, &MqttClient::signalRecvMessage, this, &Harness::onMessage);
        thread.start();
    }
    // A QThread must not be destroyed while it runs, so the destructor waits for its end. After an
    // explicit shutDown() this does nothing.
    ~Harness() override { shutDown(); }

    // Queued calls, as the model's signals make them.
    void setList(const QJsonArray& list)
    {
        QMetaObject::invokeMethod(client, "setDeviceList", Qt::QueuedConnection, Q_ARG(QJsonArray, list));
    }
    bool send(const QString& uid, const QByteArray& data)
    {
        // Called directly on the calling thread, ahead of the queued publish, so a caller learns
        // at once that the bound is reached. True means queued, not delivered: the client may
        // still drop a message for an unrouted UID.
        if (!client->reservePublish())
            return false;
        QMetaObject::invokeMethod(client, "mqttPublishMessage", Qt::QueuedConnection, Q_ARG(QString, uid),
                                  Q_ARG(QByteArray, data));
        return true;
    }
    // As the model's destructor: the stop flag, quit, wait. Milliseconds taken.
    qint64 shutDown()
    {
        if (!client)
            return 0;
        QElapsedTimer clock;
        clock.start();
        // Called directly rather than queued, because the worker may be blocked in a wait and
        // would not get to a queued call. quit() takes effect only when control is back in the
        // thread's event loop.
        client->requestStop();
        thread.quit();
        // Waits without a limit; the tests compare the returned time with their own bound.
        thread.wait();
        // The thread has deleted the object by now. The null pointer makes a second shutDown()
        // return 0 and lets onMessage() ignore signals that are still queued.
        client = nullptr;
        return clock.elapsed();
    }

    QThread thread;
    MqttClient* client;
    // Topic and payload in order of arrival. Filled and read on the test thread, so it needs no
    // lock.
    QList<QPair<QString, QByteArray>> received;
    // Microseconds that each message holds up the test thread; flood() uses it to play a slow
    // receiver.
    int handlerCostUs = 0;

private:
    void onMessage(const QString& topic, const QString& payload)
    {
        // A message queued before the shutdown can be delivered after it, when there is no client
        // left to report to.
        if (!client)
            return;
        // Each delivered message is reported back, so the client can tell how many are still
        // waiting at the receiver.
        client->messageHandled();
        // The payload arrives as a QString; it goes back to UTF-8 so that tests can compare it
        // byte for byte with what the camera sent.
        received.append({topic, payload.toUtf8()});
        if (handlerCostUs > 0)
            QThread::usleep(handlerCostUs);
    }
};

// Accepts connections and never answers: a broker whose TLS handshake hangs.
class SilentServer : public QTcpServer
{
public:
    // Port 0 lets the system choose a free port, to be read with serverPort(); a given port takes
    // the place of a stopped broker.
    bool start(quint16 port = 0) { return listen(QHostAddress(QHostAddress::LocalHost), port); }
    // Counts TCP connections, not finished handshakes, and grows only while the test thread runs
    // its event loop.
    int accepted = 0;
    bool closeAtOnce = false;

protected:
    void incomingConnection(qintptr fd) override
    {
        ++accepted;
        // The socket is a child of the server and stays open unread, so the peer's handshake gets
        // neither an answer nor an error.
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(fd);
        // Hanging up makes an attempt fail immediately instead of running into the connect
        // time-out.
        if (closeAtOnce)
            socket->abort();
    }
};

} // namespace

class TestMqttClient : public QObject
{
    Q_OBJECT
private:
    QScopedPointer<QTemporaryDir> m_program;
    // Log lines gathered since the start of the test or the last explicit clear.
    QStringList m_log;

    QStringList log()
    {
        // Adds the newly captured lines to those already held, so a condition polled many times
        // still sees the earlier ones.
        m_log += ocltest::LogCapture::takeTexts();
        return m_log;
    }
    // Counts matching lines, not matches: a line holding the text twice counts once.
    int logCount(const QString& needle)
    {
        int n = 0;
        for (const QString& line : log())
            n += line.contains(needle) ? 1 : 0;
        return n;
    }
    bool freshProgramDir(const QStringList& caNames = {QStringLiteral("sentraCA.crt"),
                                                       QStringLiteral("sentramqtt2.crt"),
                                                       QStringLiteral("sentramqtt3.crt")})
    {
        // A new directory for each call keeps CA files of an earlier case from satisfying a later
        // one.
        m_program.reset(new QTemporaryDir);
        ConfigureManager::setProgramDirForTest(m_program->path());
        // An empty list is a valid case, not a failure: the directory then simply has no CA file.
        return caNames.isEmpty() || MosquittoFixture::installCa(m_program->path(), caFile(), caNames);
    }
    static bool startBroker(MosquittoFixture& broker,
                            MosquittoFixture::ServerCert cert = MosquittoFixture::ServerCert::Good)
    {
        // The account matches what init() stores in ConfigureManager, so the client is accepted
        // unless a test changes its token.
        broker.addUser(kUser, kToken);
        return broker.start(cert);
    }
    // Routed and subscribed at the broker.
    static bool up(Harness& h, MosquittoFixture& broker, int routes, int subscribes)
    {
        return ocltest::waitUntil(
            [&] {
                // The route count must match exactly, but the log is cumulative and includes the
                // camera's subscriptions, so callers add those: one camera UID and one device make
                // 2.
                return h.client->routeCount() == routes
                       && broker.countInLog(QStringLiteral("Received SUBSCRIBE from")) >= subscribes;
            },
            10000);
    }

private slots:
    void initTestCase()
    {
        // Captures warnings, which the tests count and cleanup() searches for the token.
        ocltest::LogCapture::install(QtWarningMsg);
        ConfigureManager::instance()->setUserId(kUserId);
        ConfigureManager::instance()->setLoginToken(kToken);
    }

    void init()
    {
        m_log.clear();
        // Drops what was captured between tests, so that log counts start at zero.
        ocltest::LogCapture::take();
        // These values are static and outlive a test. Setting them here keeps a shortened delay or
        // time-out from leaking into the next one.
        MqttClient::setReconnectDelayForTest(2500);
        MqttClient::setConnectTimeoutForTest(10000);
        MqttClient::setPublishTimeoutForTest(10000);
        MqttClient::setSubscribeTimeoutForTest(5000);
        ConfigureManager::instance()->setUserId(kUserId);
        // connectTable() replaces the login token, so it is put back before each test.
        ConfigureManager::instance()->setLoginToken(kToken);
    }

    void cleanup()
    {
        // Nothing the client logged carries the token.
        for (const QString& line : log())
            QVERIFY2(!line.contains(kToken), qPrintable(line));
        // The override is cleared before the directory it points to is removed.
        ConfigureManager::setProgramDirForTest(QString());
        m_program.reset();
    }

    // One device list entry against one broker: what connects, what is
    // refused with which log line, and how many TCP connections the broker saw.
    void connectTable_data()
    {
        QTest::addColumn<int>("cert");            // MosquittoFixture::ServerCert
        QTest::addColumn<bool>("byIp");           // "127.0.0.1:<port>" instead of "localhost:<port>"
        QTest::addColumn<QStringList>("caNames"); // the CA installed under these names
        QTest::addColumn<QJsonValue>("cluster");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("url"); // "" = the broker's
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<QString>("logLine");
        // 0 means the entry was turned down before a socket was opened, 1 that the broker was
        // reached exactly once, whatever the outcome.
        QTest::addColumn<int>("tcpConnections");

        const int good = int(MosquittoFixture::ServerCert::Good);
        const QStringList all{QStringLiteral("sentraCA.crt"), QStringLiteral("sentramqtt2.crt"),
                              QStringLiteral("sentramqtt3.crt")};
        const QStringList only2{QStringLiteral("sentramqtt2.crt")};
        const QString refused = QStringLiteral("连接MQTT服务器异常:");
        const QString noCa = QStringLiteral("MQTT认证文件(CA)不存在:");
        const QString skipped = QStringLiteral("MQTT设备信息无效");
        const QJsonValue c0 = QStringLiteral("0");
        QTest::newRow("localhost") << good << false << all << c0 << "UID1"
                                   << "" << kToken << true << "" << 1;
        QTest::newRow("127.0.0.1") << good << true << all << c0 << "UID1"
                                   << "" << kToken << true << "" << 1;
        // The certificate fails only after the TCP connection stands, so one connection is counted
        // although no client logs in.
        QTest::newRow("wrong host") << int(MosquittoFixture::ServerCert::WrongHost) << false << all << c0 << "UID1"
                                    << "" << kToken << false << refused << 1;
        QTest::newRow("untrusted CA") << int(MosquittoFixture::ServerCert::Untrusted) << true << all << c0 << "UID1"
                                      << "" << kToken << false << refused << 1;
        QTest::newRow("wrong token") << good << false << all << c0 << "UID1"
                                     << ""
                                     << "not-the-token" << false << refused << 1;
        QTest::newRow("no CA file") << good << false << QStringList() << c0 << "UID1"
                                    << "" << kToken << false << noCa << 0;
        // All three CA files are installed, yet none belongs to cluster 7, so the entry is refused
        // as if its file were missing.
        QTest::newRow("cluster 7") << good << false << all << QJsonValue(QStringLiteral("7")) << "UID1"
                                   << "" << kToken << false << noCa << 0;
        // With only the second file present, a connection proves that the number 2 selects it; the
        // next row shows the same for the string.
        QTest::newRow("cluster 2 number") << good << false << only2 << QJsonValue(2) << "UID1"
                                          << "" << kToken << true << "" << 1;
        QTest::newRow("cluster \"2\"") << good << false << only2 << QJsonValue(QStringLiteral("2")) << "UID1"
                                       << "" << kToken << true << "" << 1;
        // The counterpart: cluster 0 does not fall back to the file of another cluster.
        QTest::newRow("cluster 0, only file 2") << good << false << only2 << c0 << "UID1"
                                                << "" << kToken << false << noCa << 0;
        // Only the file of cluster 0 is installed, so connecting shows that "2x" is read as 0 and
        // not as 2.
        QTest::newRow("cluster not digits reads 0") << good << false << QStringList{QStringLiteral("sentraCA.crt")}
                                                    << QJsonValue(QStringLiteral("2x")) << "UID1"
                                                    << "" << kToken << true << "" << 1;
        QTest::newRow("url without port") << good << false << all << c0 << "UID1"
                                          << "localhost" << kToken << false << skipped << 0;
        QTest::newRow("url with a path") << good << false << all << c0 << "UID1"
                                         << "localhost:1883/x" << kToken << false << skipped << 0;
        // In MQTT "#" is a wildcard, so such an id would subscribe to more than the topic of one
        // device.
        QTest::newRow("wildcard device_id") << good << false << all << c0 << "a/#"
                                            << "" << kToken << false << skipped << 0;
    }

    void connectTable()
    {
        QFETCH(int, cert);
        QFETCH(bool, byIp);
        QFETCH(QStringList, caNames);
        QFETCH(QJsonValue, cluster);
        QFETCH(QString, uid);
        QFETCH(QString, url);
        QFETCH(QString, token);
        QFETCH(bool, connects);
        QFETCH(QString, logLine);
        QFETCH(int, tcpConnections);

        QVERIFY(freshProgramDir(caNames));
        MosquittoFixture broker;
        QVERIFY(startBroker(broker, MosquittoFixture::ServerCert(cert)));
        // Short enough for the 500 ms wait below to span several reconnection delays; an unwanted
        // retry would show up there.
        MqttClient::setReconnectDelayForTest(100);
        // Changed after the broker was given kToken, so the "wrong token" row differs on the
        // client's side alone.
        ConfigureManager::instance()->setLoginToken(token);
        Harness h;
        h.setList(QJsonArray{device(uid, url.isEmpty() ? (byIp ? broker.ipUrl() : broker.url()) : url, cluster)});
        if (connects) {
            QVERIFY(up(h, broker, 1, 1));
            QCOMPARE(h.client->connectionCount(), 1);
            QCOMPARE(broker.countInLog(QStringLiteral("New client connected from")), 1);
        } else {
            QVERIFY2(ocltest::waitUntil([&] { return logCount(logLine) == 1; }, 10000), qPrintable(log().join('\n')));
            // No second try, not even after the reconnection spacing.
            QTest::qWait(500);
            QCOMPARE(h.client->connectionCount(), 0);
            QCOMPARE(h.client->routeCount(), 0);
            QCOMPARE(broker.countInLog(QStringLiteral("New client connected from")), 0);
        }
        // Checked for both outcomes: an accepted device needs no second connection and a refused
        // one does not try again.
        QCOMPARE(broker.countInLog(QStringLiteral("New connection from")), tcpConnections);
        QVERIFY(h.shutDown() < 3000);
    }

    // The broker addresses of the settings file: a table of types 0 and 1
    // with clusters 0 and 1, types 2 to 5 with clusters 0 to 2.
    void serverUrl_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("cluster");
        QTest::addColumn<QString>("url");
        QTest::newRow("type 0, cluster 1") << 0 << 1 << "ssl://mqtt-a.example.test:8883";
        QTest::newRow("type 5, cluster 2") << 5 << 2 << "ssl://10.0.0.7:1883";
        // The settings file does hold a value for this pair, so the empty result comes from the
        // range of allowed clusters and not from a missing key.
        QTest::newRow("type 0 has no cluster 2") << 0 << 2 << "";
        QTest::newRow("not host:port") << 2 << 0 << "";
        QTest::newRow("not set") << 3 << 1 << "";
        QTest::newRow("no type 6") << 6 << 0 << "";
    }

    void serverUrl()
    {
        QFETCH(int, type);
        QFETCH(int, cluster);
        QFETCH(QString, url);
        QVERIFY(freshProgramDir({}));
        const QString ini = QDir(m_program->path()).filePath(QStringLiteral("oclTools.ini"));
        {
            // The inner block ends the QSettings object, which writes the file before
            // loadConfigureFile() reads it.
            QSettings settings(ini, QSettings::IniFormat);
            settings.setValue(QStringLiteral("Mqtt/broker0_1"), QStringLiteral("mqtt-a.example.test:8883"));
            settings.setValue(QStringLiteral("Mqtt/broker5_2"), QStringLiteral("10.0.0.7:1883"));
            settings.setValue(QStringLiteral("Mqtt/broker0_2"), QStringLiteral("mqtt-b.example.test:8883"));
            // Invalid in two ways: it carries a scheme and has no port.
            settings.setValue(QStringLiteral("Mqtt/broker2_0"), QStringLiteral("ssl://mqtt-c.example.test"));
            settings.setValue(QStringLiteral("Mqtt/broker6_0"), QStringLiteral("mqtt-d.example.test:8883"));
        }
        ConfigureManager::instance()->loadConfigureFile(ini);
        MqttClient client;
        // The cluster comes first here, while the table columns have the type first.
        QCOMPARE(client.getMqttServerUrl(cluster, enumClusterType(type)), url);
    }

    // Two devices on one broker share a connection; payloads pass unchanged
    // both ways; an unrouted device gets nothing; a new list drops everything
    // before it connects again.
    void oneBroker()
    {
        QVERIFY(freshProgramDir());
        MosquittoFixture broker;
        QVERIFY(startBroker(broker));
        CamSim cam;
        QVERIFY(cam.start(broker.url(), {QStringLiteral("CAM1"), QStringLiteral("CAM2")}));
        Harness h;
        h.setList(
            QJsonArray{device(QStringLiteral("CAM1"), broker.url()), device(QStringLiteral("CAM2"), broker.url())});
        QVERIFY(up(h, broker, 2, 4)); // camsim's two and the client's two
        QCOMPARE(h.client->connectionCount(), 1);
        // One login for two devices is the broker's view of the shared connection.
        QCOMPARE(broker.countInLog(QStringLiteral("as pc4242")), 1);
        QCOMPARE(broker.countInLog(QStringLiteral("Received SUBSCRIBE from pc4242")), 2);

        const QByteArray utf8 = QStringLiteral("{\"cmd\":66417,\"ssid\":\"家里的网\",\"x\":\"\\u00e9\"}").toUtf8();
        QVERIFY(h.send(QStringLiteral("CAM1"), utf8));
        QVERIFY(h.send(QStringLiteral("CAM2"), QByteArray()));
        // CAM2's message was sent last on the shared connection, so once it is there CAM1's can be
        // checked without another wait.
        QVERIFY(ocltest::waitUntil([&] { return cam.received(QStringLiteral("CAM2")).size() == 1; }, 5000));
        QCOMPARE(cam.received(QStringLiteral("CAM1")), QList<QByteArray>{utf8});
        QCOMPARE(cam.received(QStringLiteral("CAM2")), QList<QByteArray>{QByteArray()});

        // Answers in the opposite order to the sends, so the checks below show that replies keep
        // their order of arrival and their own topic.
        cam.reply(QStringLiteral("CAM2"), utf8);
        cam.reply(QStringLiteral("CAM1"), QByteArray());
        QVERIFY(ocltest::waitUntil([&] { return h.received.size() == 2; }, 5000));
        QCOMPARE(h.received.value(0), qMakePair(QStringLiteral("ornet/mqtt/user/CAM2"), utf8));
        QCOMPARE(h.received.value(1), qMakePair(QStringLiteral("ornet/mqtt/user/CAM1"), QByteArray()));

        // Not routed: nothing at the broker, nothing in the log.
        const int publishes = broker.countInLog(QStringLiteral("Received PUBLISH from pc4242"));
        // log() first pulls the captured lines into m_log; clearing m_log alone would let older
        // lines reappear at the next call.
        log();
        m_log.clear();
        QVERIFY(h.send(QStringLiteral("CAM9"), "x"));
        // Follows the CAM9 message through the same queue, so its arrival shows that the unrouted
        // one has already been dealt with. The broker's count may then rise by one only.
        QVERIFY(h.send(QStringLiteral("CAM1"), "after"));
        QVERIFY(ocltest::waitUntil([&] { return cam.received(QStringLiteral("CAM1")).size() == 2; }, 5000));
        QCOMPARE(broker.countInLog(QStringLiteral("Received PUBLISH from pc4242")), publishes + 1);
        QCOMPARE(log(), QStringList());

        // A new list: both unsubscribed and the connection dropped, even for CAM1 which stays.
        h.setList(QJsonArray{device(QStringLiteral("CAM1"), broker.url())});
        // Two subscriptions came from the first list, so the third is CAM1's new one and marks the
        // end of the switch.
        QVERIFY(ocltest::waitUntil(
            [&] { return broker.countInLog(QStringLiteral("Received SUBSCRIBE from pc4242")) == 3; }, 10000));
        QCOMPARE(broker.countInLog(QStringLiteral("Received UNSUBSCRIBE from pc4242")), 2);
        QCOMPARE(broker.countInLog(QStringLiteral("Received DISCONNECT from pc4242")), 1);
        QCOMPARE(broker.countInLog(QStringLiteral("as pc4242")), 2);
        QCOMPARE(h.client->routeCount(), 1);
        QCOMPARE(h.client->connectionCount(), 1);
        QVERIFY(h.shutDown() < 3000);
    }

    // A broker restart within the attempts: the client comes back, subscribes
    // again and replies arrive again.
    void reconnect_restartWithinAttempts()
    {
        QVERIFY(freshProgramDir());
        MosquittoFixture broker;
        QVERIFY(startBroker(broker));
        MqttClient::setReconnectDelayForTest(300);
        Harness h;
        h.setList(QJsonArray{device(QStringLiteral("CAM1"), broker.url())});
        QVERIFY(up(h, broker, 1, 1));

        QVERIFY(broker.restart());
        // The broker's log keeps its lines across the restart: one subscription from before and
        // one from after make 2.
        QVERIFY(ocltest::waitUntil(
            [&] { return broker.countInLog(QStringLiteral("Received SUBSCRIBE from pc4242")) == 2; }, 10000));
        QCOMPARE(broker.countInLog(QStringLiteral("as pc4242")), 2);
        CamSim cam;
        // Started after the client is back. Its own subscription does not disturb the count above,
        // which looks only at pc4242.
        QVERIFY(cam.start(broker.url(), {QStringLiteral("CAM1")}, true));
        QVERIFY(h.send(QStringLiteral("CAM1"), "{\"cmd\":66524}"));
        QVERIFY(ocltest::waitUntil([&] { return h.received.size() == 1; }, 5000));
        QCOMPARE(h.received.value(0).second, QByteArray("{\"cmd\":66524}"));
        QCOMPARE(h.client->connectionCount(), 1);
        QVERIFY(h.shutDown() < 3000);
    }

    // A longer outage: six attempts at the spacing, then quiet.
    void reconnect_sixAttemptsThenQuiet()
    {
        QVERIFY(freshProgramDir());
        MosquittoFixture broker;
        QVERIFY(startBroker(broker));
        MqttClient::setReconnectDelayForTest(200);
        Harness h;
        h.setList(QJsonArray{device(QStringLiteral("CAM1"), broker.url())});
        QVERIFY(up(h, broker, 1, 1));

        const quint16 port = broker.port();
        QVERIFY(broker.stop());
        // Every attempt on the broker's port reaches this server, which hangs up.
        SilentServer counter;
        counter.closeAtOnce = true;
        QVERIFY(counter.start(port));
        QVERIFY(ocltest::waitUntil([&] { return counter.accepted >= 6; }, 15000));
        // Over seven times the 200 ms spacing, so a seventh attempt would have time to be counted.
        QTest::qWait(1500);
        QCOMPARE(counter.accepted, 6);
        QVERIFY(h.shutDown() < 3000);
    }

    // A dead broker listed for three devices costs one connect time-out; the
    // device of the good broker after them is up soon after.
    void reconnect_deadBrokerCostsOneConnect()
    {
        QVERIFY(freshProgramDir());
        MosquittoFixture broker;
        QVERIFY(startBroker(broker));
        SilentServer dead;
        QVERIFY(dead.start());
        const QString deadUrl = QStringLiteral("127.0.0.1:%1").arg(dead.serverPort());
        MqttClient::setConnectTimeoutForTest(2000);
        Harness h;
        QElapsedTimer clock;
        clock.start();
        // The dead broker stands first three times, so the good device has to wait for whatever
        // the dead ones cost.
        h.setList(QJsonArray{device(QStringLiteral("D1"), deadUrl), device(QStringLiteral("D2"), deadUrl),
                             device(QStringLiteral("D3"), deadUrl), device(QStringLiteral("CAM1"), broker.url())});
        QVERIFY(up(h, broker, 1, 1));
        // One 2000 ms time-out plus 3000 ms of margin. A time-out for each of the three devices
        // would take 6000 ms and fail.
        QVERIFY2(clock.elapsed() < 2000 + 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dead.accepted, 1);
        QCOMPARE(logCount(QStringLiteral("连接MQTT服务器异常:")), 1);
        QVERIFY(h.shutDown() < 3000);
    }

    // Destruction returns in time whatever the client waits for.
    void shutDown_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("hung handshake") << "hung";
        QTest::newRow("publish to a stopped broker") << "paused";
        QTest::newRow("reconnection scheduled") << "scheduled";
    }

    void shutDown()
    {
        QFETCH(QString, state);
        QVERIFY(freshProgramDir());
        MosquittoFixture broker;
        QVERIFY(startBroker(broker));
        SilentServer hung;
        QVERIFY(hung.start());
        // A minute's delay keeps the scheduled reconnection pending for the whole test, so a
        // shutdown that waited for it would miss the 3000 ms limit.
        MqttClient::setReconnectDelayForTest(60000);
        Harness h;
        if (state == QLatin1String("hung")) {
            h.setList(
                QJsonArray{device(QStringLiteral("CAM1"), QStringLiteral("127.0.0.1:%1").arg(hung.serverPort()))});
            // The TCP connection stands and the handshake gets no answer, so the client is now
            // inside its connect.
            QVERIFY(ocltest::waitUntil([&] { return hung.accepted == 1; }, 5000));
        } else {
            h.setList(QJsonArray{device(QStringLiteral("CAM1"), broker.url())});
            QVERIFY(up(h, broker, 1, 1));
            if (state == QLatin1String("paused")) {
                // The broker stays connected but acknowledges nothing, unlike the stop() below,
                // which ends the connection.
                broker.pause();
                // The publishes wait for the stopped broker; no more than the bound may queue.
                int reserved = 0;
                for (int i = 0; i < 100; ++i)
                    reserved += h.send(QStringLiteral("CAM1"), "{\"cmd\":66370}") ? 1 : 0;
                // Of 100 tries exactly the bound is reserved. The rest are refused on the calling
                // thread, with one warning for all of them.
                QCOMPARE(reserved, MqttClient::kMaxPendingPublishes);
                QCOMPARE(logCount(QStringLiteral("待发送的MQTT消息已达")), 1);
            } else {
                QVERIFY(broker.stop());
            }
            // Gives the client time to enter the wait that the shutdown must interrupt.
            QTest::qWait(300);
        }
        const qint64 ms = h.shutDown();
        QVERIFY2(ms < 3000, qPrintable(QString::number(ms)));
        QVERIFY(h.thread.isFinished());
        broker.resume();
    }

    void shutDown_repeated()
    {
        QVERIFY(freshProgramDir());
        MosquittoFixture broker;
        QVERIFY(startBroker(broker));
        for (int i = 0; i < 20; ++i) {
            // One broker serves all 20 cycles and its log only grows, so each cycle counts from
            // the present number; its two devices add 2.
            const int subscribed = broker.countInLog(QStringLiteral("Received SUBSCRIBE from"));
            Harness h;
            h.setList(
                QJsonArray{device(QStringLiteral("CAM1"), broker.url()), device(QStringLiteral("CAM2"), broker.url())});
            // Half the cycles end while connecting, half once up.
            if (i % 2)
                QVERIFY(up(h, broker, 2, subscribed + 2));
            const qint64 ms = h.shutDown();
            QVERIFY2(ms < 3000, qPrintable(QString::number(ms)));
            QVERIFY(h.thread.isFinished());
        }
    }

    // A flood of replies towards a slow receiver: the GUI thread stays
    // responsive, the overflow is dropped with one log line, and commands
    // and replies work afterwards.
    void flood()
    {
        QVERIFY(freshProgramDir());
        MosquittoFixture broker;
        QVERIFY(startBroker(broker));
        CamSim cam;
        QVERIFY(cam.start(broker.url(), {QStringLiteral("CAM1")}, true));
        Harness h;
        h.setList(QJsonArray{device(QStringLiteral("CAM1"), broker.url())});
        QVERIFY(up(h, broker, 1, 2));

        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        int ticks = 0;
        QTimer timer;
        // Timer and message handler share the test thread, so a long gap between ticks means that
        // messages kept the event loop from running.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // The first tick has no earlier one to measure from and is left out.
            if (ticks++ > 0)
                longestGap = std::max(longestGap, sinceTick.elapsed());
            sinceTick.restart();
        });
        timer.start(16);
        sinceTick.start();

        // At 1 ms each, 10000 messages would take at least 10 s to handle, far slower than they
        // arrive, so the client's bound is reached.
        h.handlerCostUs = 1000;
        const int total = 10000;
        // QoS 0 sends without acknowledgements, which keeps the flood fast.
        for (int i = 0; i < total; ++i)
            cam.reply(QStringLiteral("CAM1"), QByteArray::number(i), 0);
        QVERIFY(ocltest::waitUntil([&] { return logCount(QStringLiteral("待处理的MQTT消息已达")) == 1; }, 10000));
        // Drained once nothing more has come for a while.
        int seen = -1;
        QElapsedTimer quiet;
        quiet.start();
        QVERIFY(ocltest::waitUntil(
            [&] {
                // Each change in the number of messages restarts the clock; the wait ends after
                // 500 ms without a new one.
                if (h.received.size() != seen) {
                    seen = h.received.size();
                    quiet.restart();
                }
                return quiet.elapsed() > 500;
            },
            30000));
        timer.stop();
        // Fewer than were sent proves that some were dropped, and at least the bound proves that
        // those accepted were still delivered.
        QVERIFY(h.received.size() < total);
        QVERIFY(h.received.size() >= MqttClient::kMaxPendingMessages);
        QCOMPARE(logCount(QStringLiteral("待处理的MQTT消息已达")), 1);
        // Without ticks the longest gap would stay 0 and the next check would pass without having
        // measured anything.
        QVERIFY(ticks > 10);
        QVERIFY2(longestGap < 2000, qPrintable(QString::number(longestGap)));

        h.handlerCostUs = 0;
        // Starts the list afresh, so the single echo awaited below shows that handling the backlog
        // has made room for new messages.
        h.received.clear();
        QVERIFY(h.send(QStringLiteral("CAM1"), "{\"cmd\":66406}"));
        QVERIFY(ocltest::waitUntil([&] { return h.received.size() == 1; }, 5000));
        QCOMPARE(h.received.value(0).second, QByteArray("{\"cmd\":66406}"));
        QVERIFY(h.shutDown() < 3000);
    }
};

OCL_TEST_CORE_MAIN(TestMqttClient)
#include "tst_mqttclient.moc"
