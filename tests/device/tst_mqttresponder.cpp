// The simulated cameras' MQTT side against mosquitto over TLS: a bare Paho
// client plays the computer, sends commands and reads the answers.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <mutex>
#include <string>
#include <vector>

#include <mqtt/async_client.h>

#include "mosquittofixture.h"
#include "mqttcameraresponder.h"
#include "ocltestmain.h"

namespace {

// The same pair is registered with the broker in initTestCase() and presented by
// Computer::connect(), so the two places have to agree or the login is refused.
const QString kUser = QStringLiteral("pc4242");
const QString kToken = QStringLiteral("tok-responder-1");

// One CA file serves three uses: the computer's trust store, the responder's options and the copy
// handed to the simulator executable.
QString caFile()
{
    return QDir(MosquittoFixture::certDir()).filePath(QStringLiteral("ca.crt"));
}

// The computer's side: subscribed to every reply topic, keeps what arrives.
class Computer
{
public:
    // Returns true once the broker has acknowledged the subscription, so a reply published after
    // that reaches m_received. A timeout returns false directly; a refusal by the library arrives
    // as mqtt::exception and ends as false too.
    bool connect(const QString& url)
    {
        try {
            m_client = std::make_unique<mqtt::async_client>("ssl://" + url.toStdString(), "pc4242",
                                                            mqtt::create_options(MQTTVERSION_3_1_1));
            // Set before connecting, so that no early message is missed. It runs on a thread of
            // the library, which is why m_received is touched under the mutex.
            m_client->set_message_callback([this](mqtt::const_message_ptr m) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.push_back(m->get_topic() + ' ' + m->get_payload_str());
            });
            mqtt::ssl_options ssl;
            ssl.set_trust_store(caFile().toStdString());
            // Checks the broker's certificate against the trust store; set_verify() adds the check
            // that it matches the host name in the address.
            ssl.set_enable_server_cert_auth(true);
            ssl.set_verify(true);
            mqtt::connect_options options;
            options.set_user_name(kUser.toStdString());
            options.set_password(kToken.toStdString());
            options.set_ssl(ssl);
            options.set_mqtt_version(MQTTVERSION_3_1_1);
            // Retries after 1 s at first and at most 2 s apart. answersAgainAfterBrokerRestart()
            // depends on this, as it doesn't call connect() again.
            options.set_automatic_reconnect(1, 2);
            // This also fires for the first connection, where m_subscribed is still false and the
            // explicit subscribe below does the work. The token isn't given to hold(): the handler
            // runs on the library's thread and m_tokens has no lock.
            m_client->set_connected_handler([this](const std::string&) {
                // A reconnection after a restart of the broker subscribes again.
                if (m_subscribed)
                    m_client->subscribe("ornet/mqtt/user/+", 1);
            });
            if (!hold(m_client->connect(options))->wait_for(std::chrono::seconds(10)))
                return false;
            // The "+" stands for exactly one topic level, here the camera's uid. Commands go to
            // "ornet/mqtt/<uid>", one level shorter, so the computer doesn't receive its own
            // requests.
            const bool ok = hold(m_client->subscribe("ornet/mqtt/user/+", 1))->wait_for(std::chrono::seconds(5));
            m_subscribed = ok;
            return ok;
        } catch (const mqtt::exception& e) {
            qWarning("computer: %s", e.what());
            return false;
        }
    }
    // May be called when connect() never made a client. A failed disconnect is ignored so that the
    // client is destroyed either way.
    void disconnect()
    {
        if (!m_client)
            return;
        try {
            hold(m_client->disconnect())->wait_for(std::chrono::seconds(3));
        } catch (const mqtt::exception&) {
        }
        // The client goes first and the tokens after it; the reverse order would drop the last
        // references while the library may still use them.
        m_client.reset();
        m_tokens.clear();
    }
    // Publishes at QoS 1, not retained, and waits for the broker's acknowledgement. True means
    // that the broker has the command, not that a camera has answered it. Needs an earlier
    // connect(), since m_client isn't checked here; a lost connection shows as false.
    bool send(const QString& uid, const QByteArray& payload)
    {
        try {
            return hold(m_client->publish(("ornet/mqtt/" + uid).toStdString(), payload.constData(),
                                          static_cast<size_t>(payload.size()), 1, false))
                ->wait_for(std::chrono::seconds(5));
        } catch (const mqtt::exception&) {
            return false;
        }
    }
    // Returns a copy in order of arrival, so callers can poll and compare it while the library's
    // thread goes on appending.
    QStringList received() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QStringList out;
        for (const std::string& m : m_received)
            out << QString::fromUtf8(m.data(), static_cast<int>(m.size()));
        return out;
    }
    // Drops what has arrived so far. An answer still under way lands in the emptied list, so a
    // test should wait for its last reply before it ends.
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.clear();
    }

private:
    // The library ends its use of a token after its completion, under its own lock: every token of this thread
    // is kept until the client is gone, so the last reference is released here, after the library's.
    template <typename Token>
    Token hold(Token token)
    {
        // Called from the test's thread alone, hence no lock. The token is stored under its base
        // type but returned under its own, so the caller can chain wait_for() on it.
        m_tokens.push_back(token);
        return token;
    }

    // Declared before m_client and therefore destroyed after it, which keeps the order of
    // disconnect() even when that wasn't called.
    std::vector<mqtt::token_ptr> m_tokens;
    std::unique_ptr<mqtt::async_client> m_client;
    // Atomic because the test's thread writes it and the connected handler reads it on the
    // library's thread.
    std::atomic<bool> m_subscribed{false};
    // Mutable so that received() can lock it and stay const.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_received; // "<topic> <payload>", kept apart from Qt's shared data
};

// The two fixed keys are inserted last and replace any of the same name in the argument.
// QJsonObject keeps its keys sorted, so request(66371) gives {"cmd":66371,"cmd_type":"request"}.
QByteArray request(int cmd, QJsonObject keys = {})
{
    keys.insert("cmd_type", "request");
    keys.insert("cmd", cmd);
    return QJsonDocument(keys).toJson(QJsonDocument::Compact);
}

// Builds the same "<topic> <payload>" text as the message callback. Entries are compared as text,
// so the expected JSON must be compact and have its keys in the order the camera sends them. An
// empty payload leaves the space at the end.
QString reply(const QString& topicUid, const QByteArray& json)
{
    return "ornet/mqtt/user/" + topicUid + ' ' + QString::fromUtf8(json);
}

} // namespace

// The broker, responder and computer are shared by the tests, which Qt runs in the order of their
// declaration. init() clears faults, recorded requests and received messages before each test and
// each data row; the connections stay up throughout.
class TestMqttResponder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void commands_data();
    void commands();
    void unsolicitedAndFlood();
    void answersAgainAfterBrokerRestart();
    void refusesUnverifiedBrokers_data();
    void refusesUnverifiedBrokers();
    void simulatorExecutable();

private:
    // Declared first and so destroyed last, after both clients that connect to it.
    MosquittoFixture m_broker;
    MqttCameraResponder m_responder;
    Computer m_computer;
};

// The port and address are read once the broker runs, and the cameras are connected before the
// computer can send anything. If a check fails here, Qt runs none of the tests.
void TestMqttResponder::initTestCase()
{
    m_broker.addUser(kUser, kToken);
    QVERIFY(m_broker.start());
    MqttCameraResponder::Options options;
    options.port = m_broker.port();
    options.caFile = caFile();
    QVERIFY(m_responder.start(options, {"CAM1", "CAM2"}));
    QVERIFY(m_responder.isConnected());
    QVERIFY(m_computer.connect(m_broker.url()));
}

void TestMqttResponder::cleanupTestCase()
{
    m_computer.disconnect();
    m_responder.stop();
}

void TestMqttResponder::init()
{
    m_responder.clearFaults();
    m_responder.clearRequests();
    m_computer.clear();
}

void TestMqttResponder::commands_data()
{
    QTest::addColumn<QString>("fault");              // "<cmd>:<kind>[=<arg>]" for CAM1, or ""
    QTest::addColumn<QList<QByteArray>>("requests"); // to CAM1
    QTest::addColumn<QStringList>("replies");        // "<topic> <payload>", in order; the first "none": nothing
    QTest::addColumn<QString>("storedKey");
    QTest::addColumn<QJsonValue>("storedValue");

    // A braced list can't be an operand of <<, and QTest wants the exact type of the column. The
    // lambda turns the list into QList<QByteArray>; the explicit QJsonValue(...) in the rows has
    // the same reason.
    const auto rows = [](std::initializer_list<QByteArray> l) { return QList<QByteArray>(l); };
    QTest::newRow("set echoes and stores")
        << "" << rows({request(66338, {{"value", 3}})})
        << QStringList{reply("CAM1", R"({"cmd":66338,"from_id":"CAM1","status":0,"value":3})")} << "mdsensitivity"
        << QJsonValue(3);
    // The answer echoes msgpush_enable but not the schedule, so the schedule is checked through
    // the stored value.
    const QJsonObject schedule{{"enable", 1}, {"list", QJsonArray{"08:00-18:00"}}};
    QTest::newRow("message push") << ""
                                  << rows({request(66406, {{"msgpush_enable", 0}, {"msgpush_schedule", schedule}})})
                                  << QStringList{reply(
                                         "CAM1", R"({"cmd":66406,"from_id":"CAM1","msgpush_enable":0,"status":0})")}
                                  << "msgpush_schedule" << QJsonValue(schedule);
    QTest::newRow("wifi state") << "" << rows({request(66524)})
                                << QStringList{reply("CAM1",
                                                     R"({"cmd":66524,"from_id":"CAM1","status":0,"wifirssi":"-48"})")}
                                << "" << QJsonValue();
    // Expects "home-wifi" as the current network, while the next row stores another one. Kept in
    // this order, the list doesn't depend on whether stored values last from row to row.
    QTest::newRow("wifi list") << "" << rows({request(66416)})
                               << QStringList{reply(
                                      "CAM1", R"({"cmd":66416,"current_ssid":"home-wifi","from_id":"CAM1","status":0,)"
                                              R"("wifilist":[{"enctype":4,"signal":208,"ssid":"home-wifi"},)"
                                              R"({"enctype":4,"signal":181,"ssid":"office-5G"},)"
                                              R"({"enctype":0,"signal":162,"ssid":"cafe-open"}]})")}
                               << "" << QJsonValue();
    // The ssid goes beyond ASCII to check that UTF-8 survives both directions. The answer must
    // contain neither the password nor enctype.
    QTest::newRow("wifi switch") << ""
                                 << rows({request(66417, {{"ssid", "客房"}, {"password", "pw-9"}, {"enctype", 4}})})
                                 << QStringList{reply("CAM1",
                                                      R"({"cmd":66417,"from_id":"CAM1","ssid":"客房","status":0})")}
                                 << "current_ssid" << QJsonValue("客房");
    QTest::newRow("restart, status only")
        << "" << rows({request(66371)}) << QStringList{reply("CAM1", R"({"cmd":66371,"from_id":"CAM1","status":0})")}
        << "" << QJsonValue();
    // The requests carry value 2 but the answers 25 and then 50: the value is the camera's
    // progress, moving on with each query, and no echo.
    QTest::newRow("default progress after an upgrade")
        << ""
        << rows({request(66400, {{"version", "1.2"}}), request(66401, {{"value", 2}}), request(66401, {{"value", 2}})})
        << QStringList{reply("CAM1", R"({"cmd":66400,"from_id":"CAM1","status":0})"),
                       reply("CAM1", R"({"cmd":66401,"from_id":"CAM1","status":0,"value":25})"),
                       reply("CAM1", R"({"cmd":66401,"from_id":"CAM1","status":0,"value":50})")}
        << "" << QJsonValue();
    // The answer still echoes the value 1, but with status -1 the stored flipmirror has to remain
    // 0.
    QTest::newRow("failed set stores nothing")
        << "66352:status=-1" << rows({request(66352, {{"value", 1}})})
        << QStringList{reply("CAM1", R"({"cmd":66352,"from_id":"CAM1","status":-1,"value":1})")} << "flipmirror"
        << QJsonValue(0);
    // Command 0 sets the fault for every command. commands() adds a plain fault for 66371, so that
    // one answers status 0 while 66370 falls back to -2.
    QTest::newRow("every command, own command wins")
        << "0:status=-2" << rows({request(66371), request(66370)})
        << QStringList{reply("CAM1", R"({"cmd":66371,"from_id":"CAM1","status":0})"),
                       reply("CAM1", R"({"cmd":66370,"from_id":"CAM1","status":-2})")}
        << "" << QJsonValue();
    // Here the payload names the wrong camera on the right topic; the next row does the reverse,
    // with the right from_id on CAM2's topic.
    QTest::newRow("wrong from_id") << "66371:fromId=CAM9" << rows({request(66371)})
                                   << QStringList{reply("CAM1", R"({"cmd":66371,"from_id":"CAM9","status":0})")} << ""
                                   << QJsonValue();
    QTest::newRow("another uid's topic") << "66371:otherUidTopic=CAM2" << rows({request(66371)})
                                         << QStringList{reply("CAM2", R"({"cmd":66371,"from_id":"CAM1","status":0})")}
                                         << "" << QJsonValue();
    QTest::newRow("not json") << "66371:notJson" << rows({request(66371)})
                              << QStringList{reply("CAM1", "<camera answer cmd=66371>")} << "" << QJsonValue();
    QTest::newRow("silent") << "66371:silent" << rows({request(66371)}) << QStringList{"none"} << "" << QJsonValue();
    // The delay must exceed the 300 ms during which commands() expects silence, and stay below its
    // 5000 ms limit for replies.
    QTest::newRow("late") << "66371:delayMs=1500" << rows({request(66371)})
                          << QStringList{reply("CAM1", R"({"cmd":66371,"from_id":"CAM1","status":0})")} << ""
                          << QJsonValue();
    // Two scripted values for three requests: 37, 100, and then the last one again.
    QTest::newRow("progress script")
        << "66401:progress=37,100" << rows({request(66401), request(66401), request(66401)})
        << QStringList{reply("CAM1", R"({"cmd":66401,"from_id":"CAM1","status":0,"value":37})"),
                       reply("CAM1", R"({"cmd":66401,"from_id":"CAM1","status":0,"value":100})"),
                       reply("CAM1", R"({"cmd":66401,"from_id":"CAM1","status":0,"value":100})")}
        << "" << QJsonValue();
    // The closing brace is missing, so the camera can't parse it and stays silent, yet the raw
    // bytes must still be recorded.
    QTest::newRow("request that is no JSON")
        << "" << rows({QByteArray("{\"cmd\":66371")}) << QStringList{"none"} << "" << QJsonValue();
}

// Runs one row: installs the fault, sends the requests, checks what the camera recorded, then what
// the computer received and last what was stored. The stored value is read after the answers have
// come, when the commands have been processed.
void TestMqttResponder::commands()
{
    QFETCH(QString, fault);
    QFETCH(QList<QByteArray>, requests);
    QFETCH(QStringList, replies);
    QFETCH(QString, storedKey);
    QFETCH(QJsonValue, storedValue);
    if (!fault.isEmpty()) {
        // Example: "66401:progress=37,100" gives cmd 66401, kind "progress" and arg "37,100".
        // Without a "=", as in "66371:notJson", arg is empty.
        const int colon = fault.indexOf(':');
        const int cmd = fault.left(colon).toInt();
        const QString kind = fault.mid(colon + 1).section('=', 0, 0);
        const QString arg = fault.section('=', 1);
        MqttCameraResponder::Fault f;
        if (kind == "status")
            f.status = arg.toInt();
        else if (kind == "fromId")
            f.fromId = arg;
        else if (kind == "otherUidTopic")
            f.otherUidTopic = arg;
        else if (kind == "notJson")
            f.notJson = true;
        else if (kind == "silent")
            f.silent = true;
        else if (kind == "delayMs")
            f.delayMs = arg.toInt();
        else if (kind == "progress")
            for (const QString& v : arg.split(','))
                f.progress << v.toInt();
        else
            QFAIL("unknown fault");
        m_responder.setFault("CAM1", cmd, f);
        if (cmd == 0) // the command's own (plain) fault wins over the one of every command
            m_responder.setFault("CAM1", 66371, MqttCameraResponder::Fault());
    }
    // send() waits for the broker's acknowledgement, so the requests go out one after the other in
    // the order of the row.
    for (const QByteArray& r : requests)
        QVERIFY(m_computer.send("CAM1", r));

    // Every request is recorded byte for byte, answered or not.
    QVERIFY(m_responder.waitForRequest("CAM1", 0, 5000));
    QVERIFY(ocltest::waitUntil([&] { return m_responder.rawRequests("CAM1").size() == requests.size(); }, 5000));
    QCOMPARE(m_responder.rawRequests("CAM1"), requests);
    QVERIFY(m_responder.requests("CAM2").isEmpty());
    // Silence can only be shown by waiting, so this branch costs 1.5 s for each such row.
    if (replies == QStringList{"none"}) {
        QTest::qWait(1500);
        QCOMPARE(m_computer.received(), QStringList());
        return;
    }
    if (fault.contains("delayMs")) {
        QTest::qWait(300);
        QCOMPARE(m_computer.received(), QStringList());
    }
    // Waits for at least the expected number, so that a surplus answer fails in the comparison
    // below, which shows both lists, and not as a timeout.
    QVERIFY(ocltest::waitUntil([&] { return m_computer.received().size() >= replies.size(); }, 5000));
    QTest::qWait(200); // nothing more follows
    QCOMPARE(m_computer.received(), replies);
    if (!storedKey.isEmpty())
        QCOMPARE(m_responder.stored("CAM1").value(storedKey), storedValue);
}

void TestMqttResponder::unsolicitedAndFlood()
{
    m_responder.sendUnsolicited("CAM2", QJsonObject{{"cmd", 66406}, {"from_id", "CAM2"}, {"msgpush_enable", 1}});
    // An empty payload is still a message; its entry is the topic followed by the space alone.
    m_responder.sendRaw("ornet/mqtt/user/CAM1", QByteArray());
    QVERIFY(ocltest::waitUntil([&] { return m_computer.received().size() == 2; }, 5000));
    QCOMPARE(m_computer.received(), (QStringList{reply("CAM2", R"({"cmd":66406,"from_id":"CAM2","msgpush_enable":1})"),
                                                 "ornet/mqtt/user/CAM1 "}));

    // A flood after the answer of a command, and one on demand: all of it, in order.
    m_computer.clear();
    MqttCameraResponder::Fault f;
    f.flood = 300;
    m_responder.setFault("CAM1", 66371, f);
    QVERIFY(m_computer.send("CAM1", request(66371)));
    // At QoS 1 the broker's in-flight window of 20 paces it (a few hundred a second).
    QVERIFY(ocltest::waitUntil([&] { return m_computer.received().size() >= 301; }, 30000));
    QCOMPARE(m_computer.received().size(), 301);
    // Started after the first flood has fully arrived, so the two can't mix. Its seq n sits at
    // index 301 + n: 1300 holds seq 999, and the last one, 2300, seq 1999.
    m_responder.sendFlood("CAM2", 2000, 0);
    QVERIFY(ocltest::waitUntil([&] { return m_computer.received().size() >= 2301; }, 30000));
    const QStringList got = m_computer.received();
    QCOMPARE(got.first(), reply("CAM1", R"({"cmd":66371,"from_id":"CAM1","status":0})"));
    QCOMPARE(got.at(300), reply("CAM1", R"({"cmd":99999,"from_id":"CAM1","seq":299,"status":0})"));
    QCOMPARE(got.at(301), reply("CAM2", R"({"cmd":99999,"from_id":"CAM2","seq":0,"status":0})"));
    QCOMPARE(got.size(), 2301);
    QCOMPARE(got.at(1300), reply("CAM2", R"({"cmd":99999,"from_id":"CAM2","seq":999,"status":0})"));
    QCOMPARE(got.last(), reply("CAM2", R"({"cmd":99999,"from_id":"CAM2","seq":1999,"status":0})"));
    QCOMPARE(m_responder.droppedSends(), 0);
}

// The clients keep the address they were first given, so the broker has to come back on the same
// port.
void TestMqttResponder::answersAgainAfterBrokerRestart()
{
    QVERIFY(m_broker.restart());
    // Both sides take the connection up again; the cameras subscribe again.
    QVERIFY(ocltest::waitUntil(
        [&] {
            // The result is ignored on purpose: sending fails while the computer is still
            // disconnected, and a command can pass before the cameras have subscribed again.
            // Repeating it may bring several answers, so only the first is compared.
            m_computer.send("CAM2", request(66371));
            return ocltest::waitUntil([&] { return !m_computer.received().isEmpty(); }, 500);
        },
        20000));
    QCOMPARE(m_computer.received().first(), reply("CAM2", R"({"cmd":66371,"from_id":"CAM2","status":0})"));
    QVERIFY(m_responder.isConnected());
}

void TestMqttResponder::refusesUnverifiedBrokers_data()
{
    // The certificate kind travels as an int, so the enum needs no metatype for QTest.
    QTest::addColumn<int>("cert");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("ca");
    // Each row spoils one thing, certificate, password or CA file, and leaves the others right, so
    // a refusal can be put down to that one.
    QTest::newRow("wrong host") << int(MosquittoFixture::ServerCert::WrongHost) << "camsim" << caFile();
    QTest::newRow("untrusted") << int(MosquittoFixture::ServerCert::Untrusted) << "camsim" << caFile();
    QTest::newRow("wrong password") << int(MosquittoFixture::ServerCert::Good) << "nope" << caFile();
    QTest::newRow("no CA file") << int(MosquittoFixture::ServerCert::Good) << "camsim"
                                << QDir(MosquittoFixture::certDir()).filePath("missing.crt");
}

// Uses a broker and responder of its own, which leaves the shared connections alone.
void TestMqttResponder::refusesUnverifiedBrokers()
{
    QFETCH(int, cert);
    QFETCH(QString, password);
    QFETCH(QString, ca);
    MosquittoFixture broker;
    QVERIFY(broker.start(static_cast<MosquittoFixture::ServerCert>(cert)));
    MqttCameraResponder responder;
    MqttCameraResponder::Options options;
    options.port = broker.port();
    options.caFile = ca;
    options.password = password;
    // Bounds how long start() may take to give up.
    options.connectTimeoutMs = 5000;
    QVERIFY(!responder.start(options, {"CAM3"}));
    QVERIFY(!responder.isConnected());
    // mosquitto writes this line once it has accepted a client's login, not for a bare network
    // connection, so a count of 0 shows that no session came about.
    QCOMPARE(broker.countInLog("New client connected from"), 0);
}

void TestMqttResponder::simulatorExecutable()
{
    // As the demo runs it: the broker on the command line, the CA file beside the configuration.
    QTemporaryDir dir;
    QVERIFY(QFile::copy(caFile(), dir.filePath("broker-ca.crt")));
    // Puts the given JSON object in as the value of "mqtt". Truncating matters because the second
    // configuration is shorter than the first. The file is closed when the lambda returns, so the
    // text is on disk before the simulator starts.
    const auto writeConfig = [&](const QByteArray& mqtt) {
        QFile f(dir.filePath("cameras.json"));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate)
               && f.write(R"({"cameras":[{"uid":"SIMCAM01","password":"pw"}],"mqtt":)" + mqtt + "}") > 0;
    };
    const QString exe = QDir(QString::fromUtf8(qgetenv("OCL_BINARY_DIR"))).filePath("sim/camera/camera-simulator");
    const QStringList args{"--config",    dir.filePath("cameras.json"),
                           "--directory", dir.filePath("directory.txt"),
                           "--mqtt",      m_broker.url()};

    // First run: the key "qos" must make the simulator exit with code 2 and name the key on its
    // error output.
    QVERIFY(writeConfig(R"({"caFile":"broker-ca.crt","qos":1})"));
    QProcess refused;
    refused.start(exe, args);
    QVERIFY(refused.waitForFinished(10000));
    QCOMPARE(refused.exitCode(), 2);
    QVERIFY2(refused.readAllStandardError().contains("\"qos\""), "the unknown key is named");

    QVERIFY(writeConfig(R"({"caFile":"broker-ca.crt"})"));
    QProcess sim;
    sim.start(exe, args);
    QVERIFY(sim.waitForStarted(10000));
    QByteArray out;
    // Reading empties the process's buffer, so the output is collected in out. The wait also ends
    // when the simulator stops, which fails the next check at once and prints what it wrote.
    QVERIFY(ocltest::waitUntil(
        [&] {
            out += sim.readAllStandardOutput();
            return out.contains("mqtt ") || sim.state() != QProcess::Running;
        },
        20000));
    QVERIFY2(out.contains("mqtt " + m_broker.url().toUtf8()), out.constData());
    QVERIFY(m_computer.send("SIMCAM01", request(66524)));
    // Kept in a variable and checked after the simulator has ended, so that a missing answer
    // doesn't skip the orderly stop.
    const bool answered = ocltest::waitUntil([&] { return !m_computer.received().isEmpty(); }, 5000);
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    QVERIFY(answered);
    QCOMPARE(m_computer.received(),
             QStringList{reply("SIMCAM01", R"({"cmd":66524,"from_id":"SIMCAM01","status":0,"wifirssi":"-48"})")});
    // terminate() is a request, SIGTERM on Unix. The simulator has to handle it and leave with
    // code 0, since being ended by the signal would count as a crash.
    QVERIFY(sim.exitStatus() == QProcess::NormalExit);
    const QByteArray errors = sim.readAllStandardError();
    QVERIFY2(sim.exitCode() == 0, errors.constData());
}

// The .moc file is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
OCL_TEST_CORE_MAIN(TestMqttResponder)
#include "tst_mqttresponder.moc"
