/*
 * Posts JSON requests over HTTP to a cloud simulator and compares whole answers, so a missing,
 * added or differently typed key fails a test. The free functions build request bodies and
 * expected entries, with some values left as QJsonValue so that data rows can send the wrong type.
 * One shared fixture owns the simulator, and init() gives each row the same four cameras and an
 * empty request log. A test then sets brokers, tasks or switches, posts, and looks at both the
 * answer and what the simulator recorded. The last test instead starts the simulator's executable
 * as its own process and reads its port from standard output.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include "cloudfixture.h"
#include "ocltestmain.h"
#include "synrequestblock.h"

namespace {

using Answer = CloudFixture::Answer;

// QJsonObject keeps its keys sorted, so the bytes follow key order and not the order in which a
// caller lists the fields.
QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A null argument leaves its key out. header(QJsonValue()) therefore has no token at all, while
// passing "" sends an empty one; the lookup rows need both cases. The default list is null, so a
// plain header() has no device_list.
QJsonObject header(const QJsonValue& token = CloudFixture::kTestToken, const QJsonValue& list = QJsonValue())
{
    // The number does not fit a 32-bit int; as a double it is held exactly.
    QJsonObject h{{"seqno", 1767225600000.0}, {"user_id", CloudFixture::kTestUserId}};
    if (!token.isNull())
        h.insert("token", token);
    if (!list.isNull())
        h.insert("device_list", list);
    return h;
}

// The token is passed on unchanged, so a row can leave it out with a null value or send the number
// 91 in place of text.
QByteArray lookupBody(const QStringList& uids, const QJsonValue& token = CloudFixture::kTestToken)
{
    QJsonObject h = header(token, QJsonArray::fromStringList(uids));
    h.insert("package_name", "Corvane.oclToolsApp");
    return compact({{"header", h}});
}

// The camera is named by a one-element device_list in the header. The version is a QJsonValue so
// that a row can send the number 5.
QByteArray tasksBody(const QString& uid, const QJsonValue& appVersion = "")
{
    return compact({{"header", header(CloudFixture::kTestToken, QJsonArray{uid})},
                    {"app_version", appVersion},
                    {"phone_model", ""},
                    {"system_version", ""}});
}

// Here the camera goes into device_id and the header has no device_list. The unused fields are
// still sent as empty texts, because a body without env_params is answered with HTTP 400.
QByteArray unbindBody(const QString& uid, const QJsonValue& operation = "1")
{
    return compact({{"header", header()},
                    {"operation", operation},
                    {"device_id", uid},
                    {"device_sk", ""},
                    {"bind_cert", ""},
                    {"bind_type", ""},
                    {"device_name", ""},
                    {"env_params", ""}});
}

QByteArray renameBody(const QString& uid, const QString& name)
{
    return compact({{"header", header(CloudFixture::kTestToken, QJsonArray{uid})}, {"alias_name", name}});
}

// The cluster stays a QJsonValue because "0" and 0 are different values when QCOMPARE compares two
// JSON objects, and the tests depend on that difference.
QJsonObject address(const QString& uid, const QJsonValue& cluster, const QString& url)
{
    return QJsonObject{{"device_id", uid}, {"cluster_id", cluster}, {"url", url}};
}

// The entry is taken by value, so the caller's object stays as it was. An "mqtt" value that is
// already there would be replaced.
QJsonObject withBroker(QJsonObject entry, const QJsonObject& mqtt)
{
    entry.insert("mqtt", mqtt);
    return entry;
}

// With OCL_SOURCE_DIR unset, the result is relative to the working directory.
QString sourcePath(const QString& relative)
{
    return QDir(QString::fromUtf8(qgetenv("OCL_SOURCE_DIR"))).filePath(relative);
}

} // namespace

// The device routes of the cloud simulator (broker lookup, firmware tasks,
// unbind) and the rename's switches, as the device-manager tests rely on them.
class TestCloudSimDevice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void lookup_data();
    void lookup();
    void mistypedFieldsAreFlagged_data();
    void mistypedFieldsAreFlagged();
    void firmwareTasks();
    void unbind();
    void renameSwitches_data();
    void renameSwitches();
    void executableMapsEveryCamera();

private:
    QString url(const QString& path) const { return m_fixture.sim().baseUrl() + path; }
    // One fixture serves the whole class, so what a test changes lasts until init() or the test
    // itself sets it again.
    CloudFixture m_fixture;
};

void TestCloudSimDevice::initTestCase()
{
    // If this fails, Qt Test runs none of the test functions, so they can count on a running
    // simulator.
    QVERIFY(m_fixture.startWithAccount());
}

// Qt Test calls this before each test function and before each data row. The "set" row of lookup()
// depends on it: it expects no OWN03, so the default broker of the "default" row must be gone by
// then.
void TestCloudSimDevice::init()
{
    QVERIFY(m_fixture.useTestAccount());
    // OWN01 and OWN02 name their brokers, OWN03 has none, SHARED01 only a cluster.
    m_fixture.accounts().setCameras(
        CloudFixture::kTestUserName,
        {withBroker(CloudSimAccounts::cameraEntry("OWN01", "one", "pw-1"),
                    {{"cluster_id", "0"}, {"url", "localhost:1883"}}),
         withBroker(CloudSimAccounts::cameraEntry("OWN02", "two", "pw-2"),
                    {{"cluster_id", 2}, {"url", "localhost:1884"}}),
         CloudSimAccounts::cameraEntry("OWN03", "three", "pw-3")},
        {withBroker(CloudSimAccounts::cameraEntry("SHARED01", "shared", "pw-s"), {{"cluster_id", "1"}})});
    // Empties the request log, so that a test expecting one recorded request counts its own post
    // alone.
    m_fixture.sim().clear();
}

// The setup text picks a branch in lookup(). A name that no branch knows would run as the plain
// case, so a new name needs its branch there.
void TestCloudSimDevice::lookup_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonObject>("expected");
    // STRANGER belongs to no account list; it is answered only where a row gives it a broker of
    // its own.
    const QStringList all{"OWN01", "OWN02", "OWN03", "SHARED01", "STRANGER"};
    const QJsonObject own1 = address("OWN01", "0", "localhost:1883");
    const QJsonObject own2 = address("OWN02", 2, "localhost:1884");
    const auto ok = [](const QJsonArray& list) {
        return QJsonObject{{"error_code", "0"}, {"device_mqtt_address", list}};
    };
    // Five cameras are asked for and two come back: OWN03 has no broker, SHARED01 has a cluster
    // but no url, and STRANGER is unknown. Left-out cameras cause no error.
    QTest::newRow("brokers of the entries") << "" << lookupBody(all) << ok({own1, own2});
    QTest::newRow("only the asked") << "" << lookupBody({"OWN02"}) << ok({own2});
    // The default supplies just what is missing. OWN03 gets cluster "0" and the default url,
    // SHARED01 keeps its own cluster "1" and gets the url, and STRANGER still gets nothing.
    QTest::newRow("default broker for the account's cameras")
        << "default" << lookupBody(all)
        << ok({own1, own2, address("OWN03", "0", "localhost:9000"), address("SHARED01", "1", "localhost:9000")});
    // OWN01 changes from cluster "0" to "3" with the new url, and OWN02 keeps its entry's broker.
    // STRANGER is answered although it is not in the account. OWN03 and SHARED01 drop out since no
    // default is set.
    QTest::newRow("set broker wins, strangers too")
        << "set" << lookupBody(all) << ok({address("OWN01", "3", "localhost:7"), own2, address("STRANGER", 1, "h:8")});
    // The text "0" of OWN01 becomes the number 0. OWN02 has the number 2 already and stays the
    // same.
    QTest::newRow("cluster as number") << "number" << lookupBody({"OWN01", "OWN02"})
                                       << ok({address("OWN01", 0, "localhost:1883"), own2});
    // Extra entries follow the looked-up ones unchanged, even when they repeat a uid: OWN01
    // appears twice here, with two different urls.
    QTest::newRow("extra entries") << "extra" << lookupBody({"OWN01"})
                                   << ok({own1, address("a/#", "0", "localhost:1883"),
                                          address("OWN01", "0", "nohost")});
    // A refused lookup carries the error code alone, without an empty address list. A missing, an
    // empty and a wrong token all give the same code.
    QTest::newRow("no token") << "" << lookupBody(all, QJsonValue()) << QJsonObject{{"error_code", "E_000_002"}};
    QTest::newRow("empty token") << "" << lookupBody(all, "") << QJsonObject{{"error_code", "E_000_002"}};
    QTest::newRow("another token") << "" << lookupBody(all, "tok-other") << QJsonObject{{"error_code", "E_000_002"}};
    QTest::newRow("text error code") << "error" << lookupBody(all) << QJsonObject{{"error_code", "E_000_007"}};
    // A numeric 0 is still a success and keeps the list; it differs from the usual answer in its
    // JSON type only.
    QTest::newRow("number 0") << "zero" << lookupBody({"OWN01"})
                              << QJsonObject{{"error_code", 0}, {"device_mqtt_address", QJsonArray{own1}}};
    QTest::newRow("no error code") << "missing" << lookupBody({"OWN01"})
                                   << QJsonObject{{"device_mqtt_address", QJsonArray{own1}}};
    QTest::newRow("stall") << "stall" << lookupBody({"OWN01"}) << QJsonObject();
}

void TestCloudSimDevice::lookup()
{
    QFETCH(QString, setup);
    QFETCH(QByteArray, body);
    QFETCH(QJsonObject, expected);
    DeviceRoutes& routes = m_fixture.deviceRoutes();
    // Starts from default switches, so a row changes just the one it names when the whole set is
    // handed over below.
    DeviceRoutes::Switches s;
    if (setup == "default")
        routes.setDefaultBroker("localhost:9000");
    if (setup == "set") {
        routes.setBroker("OWN01", "3", "localhost:7");
        routes.setBroker("STRANGER", 1, "h:8");
    }
    s.clusterAsNumber = setup == "number";
    if (setup == "extra")
        s.lookupExtra = {address("a/#", "0", "localhost:1883"), address("OWN01", "0", "nohost")};
    if (setup == "error")
        s.lookup.errorCode = "E_000_007";
    if (setup == "zero")
        s.lookup.errorCode = 0;
    // An undefined value makes the answer leave out the error_code key, which is not the same as
    // sending null or "".
    if (setup == "missing")
        s.lookup.errorCode = QJsonValue(QJsonValue::Undefined);
    if (setup == "stall")
        s.lookup.fault = CloudSimResponse::Fault::Stall;
    routes.setSwitches(s);

    // The stalled request has to run into its timeout, so it gets 1000 ms to keep the test short.
    // The other rows may take up to 5000 ms.
    const Answer a = CloudFixture::post(url(DeviceRoutes::kLookupPath), body, setup == "stall" ? 1000 : 5000);
    // 2 is the result when no usable answer came, here by timeout and in
    // mistypedFieldsAreFlagged() by HTTP 400. 1 is also the result for answers that carry an error
    // code.
    QCOMPARE(a.result, setup == "stall" ? 2 : 1);
    QCOMPARE(a.json, expected);
    // The request is recorded even when its answer stalls or is an error. A refused token does not
    // flag it, since flagging concerns the form of the body.
    QCOMPARE(m_fixture.sim().requests().size(), 1);
    QVERIFY(!m_fixture.sim().requests().first().flagged);
}

// The rows give a field the wrong JSON type or leave it out. That is rejected at the HTTP level,
// unlike a well-formed request with a refused value, which gets an error_code.
void TestCloudSimDevice::mistypedFieldsAreFlagged_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("lookup, device_list a text")
        << DeviceRoutes::kLookupPath << compact({{"header", header(CloudFixture::kTestToken, "OWN01")}});
    QTest::newRow("lookup, a uid a number")
        << DeviceRoutes::kLookupPath << compact({{"header", header(CloudFixture::kTestToken, QJsonArray{1})}});
    QTest::newRow("lookup, token a number") << DeviceRoutes::kLookupPath << lookupBody({"OWN01"}, 91);
    QTest::newRow("lookup, no device_list") << DeviceRoutes::kLookupPath << compact({{"header", header()}});
    QTest::newRow("tasks, app_version a number") << DeviceRoutes::kTasksPath << tasksBody("OWN01", 5);
    QTest::newRow("unbind, operation a number") << DeviceRoutes::kUnbindPath << unbindBody("OWN01", 1);
    // Written out in full because unbindBody() always adds env_params.
    QTest::newRow("unbind, no env_params") << DeviceRoutes::kUnbindPath
                                           << compact({{"header", header()},
                                                       {"operation", "1"},
                                                       {"device_id", "OWN01"},
                                                       {"device_sk", ""},
                                                       {"bind_cert", ""},
                                                       {"bind_type", ""},
                                                       {"device_name", ""}});
}

void TestCloudSimDevice::mistypedFieldsAreFlagged()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    const Answer a = CloudFixture::post(url(path), body);
    QCOMPARE(a.result, 2);
    QCOMPARE(a.errorString, QStringLiteral("HTTP 400"));
    QCOMPARE(m_fixture.sim().requests().size(), 1);
    QVERIFY(m_fixture.sim().requests().first().flagged);
    // Matters for the unbind rows: a rejected body must not unbind OWN01.
    QVERIFY(m_fixture.deviceRoutes().unbound().isEmpty());
}

void TestCloudSimDevice::firmwareTasks()
{
    // Tasks are kept per camera and come back in this order. The second remark is not ASCII, so it
    // also checks that UTF-8 text survives the trip.
    m_fixture.deviceRoutes().setUpgradeTasks("OWN01", {{"https://fw.example/1.bin", "1.2.3.5", "md5-a", "first"},
                                                       {"https://fw.example/2.bin", "1.2.3.6", "md5-b", "修复"}});
    const auto task = [](const QString& url, const QString& version, const QString& md5, const QString& remark) {
        return QJsonObject{
            {"device_id", "OWN01"},
            {"main_version",
             QJsonObject{{"url", url}, {"device_version", version}, {"md5sum", md5}, {"remark", remark}}}};
    };
    Answer a = CloudFixture::post(url(DeviceRoutes::kTasksPath), tasksBody("OWN01"));
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // argument at the commas inside the braces.
    QCOMPARE(a.json,
             (QJsonObject{{"error_code", "0"},
                          {"body_info",
                           QJsonObject{{"upgrade_task",
                                        QJsonArray{task("https://fw.example/1.bin", "1.2.3.5", "md5-a", "first"),
                                                   task("https://fw.example/2.bin", "1.2.3.6", "md5-b", "修复")}}}}}));
    a = CloudFixture::post(url(DeviceRoutes::kTasksPath), tasksBody("OWN02"));
    // A camera without tasks still gets body_info with an empty upgrade_task array; neither key is
    // left out.
    QCOMPARE(a.json, (QJsonObject{{"error_code", "0"}, {"body_info", QJsonObject{{"upgrade_task", QJsonArray()}}}}));
    DeviceRoutes::Switches s;
    s.tasks.errorCode = "E_002_001";
    m_fixture.deviceRoutes().setSwitches(s);
    a = CloudFixture::post(url(DeviceRoutes::kTasksPath), tasksBody("OWN01"));
    // With an error code set, body_info is gone although OWN01 still has its two tasks.
    QCOMPARE(a.json, (QJsonObject{{"error_code", "E_002_001"}}));
    for (const CloudSimRequest& r : m_fixture.sim().requests())
        QVERIFY(!r.flagged);
}

// The steps build on each other: each one starts from the cameras that the earlier ones left
// bound, so their order cannot be changed freely.
void TestCloudSimDevice::unbind()
{
    const QString listPath = CloudSimAccounts::kDeviceListPath;
    // Reads the camera list through the public route, so the checks see what a client would see.
    // An entry with a broker adds the marker "mqtt!", which makes the comparison with plain uids
    // fail. The page size of 10 is enough for the four cameras.
    const auto listed = [&] {
        const Answer list =
            CloudFixture::post(url(listPath),
                 compact({{"header", header()}, {"page", QJsonObject{{"mode", 1}, {"size", 10}, {"from", 0}}}}));
        QStringList out;
        for (const QJsonValue& e : list.json.value("device_info_list").toArray()) {
            out << e.toObject().value("uid").toString();
            // The broker is not part of the list.
            if (e.toObject().contains("mqtt"))
                out << "mqtt!";
        }
        return out;
    };
    QCOMPARE(listed(), (QStringList{"OWN01", "OWN02", "OWN03", "SHARED01"}));

    // A failing answer leaves the camera bound.
    DeviceRoutes::Switches s;
    s.unbind.errorCode = "E_001_009";
    m_fixture.deviceRoutes().setSwitches(s);
    QCOMPARE(CloudFixture::post(url(DeviceRoutes::kUnbindPath), unbindBody("OWN02")).json,
             (QJsonObject{{"error_code", "E_001_009"}}));
    QVERIFY(m_fixture.deviceRoutes().unbound().isEmpty());

    // The answer may carry the camera's firmware tasks, as a stray parse would read them.
    s = DeviceRoutes::Switches();
    // The switches were replaced by default ones just before, which removes the error code of the
    // previous step.
    s.unbindWithTasks = true;
    m_fixture.deviceRoutes().setSwitches(s);
    m_fixture.deviceRoutes().setUpgradeTasks("OWN02", {{"u", "9.9", "m", "r"}});
    Answer a = CloudFixture::post(url(DeviceRoutes::kUnbindPath), unbindBody("OWN02"));
    QCOMPARE(a.json.value("error_code").toString(), QStringLiteral("0"));
    QCOMPARE(a.json.value("body_info").toObject().value("upgrade_task").toArray().size(), 1);
    // The list checks the effect and unbound() the record of it; both must name OWN02.
    QCOMPARE(m_fixture.deviceRoutes().unbound(), QStringList{"OWN02"});
    QCOMPARE(listed(), (QStringList{"OWN01", "OWN03", "SHARED01"}));

    m_fixture.deviceRoutes().setSwitches(DeviceRoutes::Switches());
    // A shared camera can be unbound like an owned one. With the switches back to default, the
    // answer is the error code alone.
    QCOMPARE(CloudFixture::post(url(DeviceRoutes::kUnbindPath), unbindBody("SHARED01")).json, (QJsonObject{{"error_code", "0"}}));
    // OWN02 is already gone, so a second unbind is an error and adds no second record.
    QCOMPARE(CloudFixture::post(url(DeviceRoutes::kUnbindPath), unbindBody("OWN02")).json,
             (QJsonObject{{"error_code", "E_001_001"}}));
    // The text "0" has the right type, so it is answered with an error code and not with HTTP 400
    // as the number 1 would be.
    QCOMPARE(CloudFixture::post(url(DeviceRoutes::kUnbindPath), unbindBody("OWN01", "0")).json,
             (QJsonObject{{"error_code", "E_000_004"}}));
    // Parses a valid body and replaces its header with one that has no token; the other fields
    // stay valid, so the refusal comes from the token.
    QJsonObject noToken = QJsonDocument::fromJson(unbindBody("OWN01")).object();
    noToken.insert("header", header(QJsonValue()));
    QCOMPARE(CloudFixture::post(url(DeviceRoutes::kUnbindPath), compact(noToken)).json, (QJsonObject{{"error_code", "E_000_002"}}));
    // Successful unbinds are recorded in the order they happened. The refused requests for OWN01
    // left no trace, so it is still listed below.
    QCOMPARE(m_fixture.deviceRoutes().unbound(), (QStringList{"OWN02", "SHARED01"}));
    QCOMPARE(listed(), (QStringList{"OWN01", "OWN03"}));
}

void TestCloudSimDevice::renameSwitches_data()
{
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QJsonObject>("expected"); // empty: no answer in time
    QTest::addColumn<bool>("stored");
    QTest::newRow("plain") << ""
                           << "" << QJsonObject{{"error_code", "0"}} << true;
    QTest::newRow("text error code") << "E_006_001"
                                     << "" << QJsonObject{{"error_code", "E_006_001"}} << false;
    // The numeric 0 counts as success, so the new name is stored, in contrast to the text error
    // code above.
    QTest::newRow("number 0") << ""
                              << "numericErrorCode" << QJsonObject{{"error_code", 0}} << true;
    // A stalled rename stores nothing, so no answer here also means no change.
    QTest::newRow("stall") << ""
                           << "stall" << QJsonObject() << false;
}

void TestCloudSimDevice::renameSwitches()
{
    QFETCH(QString, errorCode);
    QFETCH(QString, fault);
    QFETCH(QJsonObject, expected);
    QFETCH(bool, stored);
    // Through a scenario's switches, as the demo would set them.
    QJsonObject scenario = CloudFixture::testAccountScenario();
    QJsonObject switches;
    if (!errorCode.isEmpty())
        switches.insert("renameErrorCode", errorCode);
    if (!fault.isEmpty())
        switches.insert("renameFault", fault);
    scenario.insert("accountSwitches", switches);
    QString error;
    QVERIFY2(m_fixture.accounts().load(scenario, &error), qPrintable(error));
    // Follows load() so that OWN01 is the camera in place when the rename arrives.
    m_fixture.accounts().setCameras(CloudFixture::kTestUserName, {CloudSimAccounts::cameraEntry("OWN01", "one", "p")});

    const Answer a = CloudFixture::post(url(CloudSimAccounts::kRenamePath), renameBody("OWN01", "新名字"), 1000);
    QCOMPARE(a.result, expected.isEmpty() ? 2 : 1);
    QCOMPARE(a.json, expected);
    // Where nothing is stored the alias is expected to be empty, not "one": the name given in the
    // camera entry does not count as an alias.
    QCOMPARE(m_fixture.accounts().aliasOf("OWN01"), stored ? QStringLiteral("新名字") : QString());
}

void TestCloudSimDevice::executableMapsEveryCamera()
{
    const QString exe = QDir(QString::fromUtf8(qgetenv("OCL_BINARY_DIR"))).filePath("sim/cloud/cloudsim");
    QVERIFY2(QFile::exists(exe), qPrintable(exe));
    QProcess sim;
    sim.start(exe, {"--scenario", sourcePath("sim/cloud/demo-scenario.json"), "--cameras",
                    sourcePath("sim/camera/demo-cameras.json"), "--certs", CloudFixture::certDir(), "--mqtt",
                    "localhost:18830"});
    QVERIFY(sim.waitForStarted(10000));
    // Also ends when the process stops, so a simulator that exits at once fails here quickly
    // instead of using up the 20 seconds.
    QVERIFY(ocltest::waitUntil([&] { return sim.canReadLine() || sim.state() != QProcess::Running; }, 20000));
    // The first output line must be the port. An empty or non-numeric line converts to 0, and the
    // next check then shows the process's error output.
    const int port = sim.readLine().trimmed().toInt();
    QVERIFY2(port > 0, sim.readAllStandardError().constData());
    const Answer a = CloudFixture::post(QStringLiteral("https://127.0.0.1:%1").arg(port) + DeviceRoutes::kLookupPath,
                          lookupBody({"DEMO0000000000000001", "DEMO0000000000000009", "NOTDEMO"}, "tok-demo-3d9f07aa"));
    // The process is stopped before the answer is compared, because a failing QCOMPARE returns at
    // once and would skip this. If the polite request has no effect within 5 seconds, it is
    // killed.
    sim.terminate();
    if (!sim.waitForFinished(5000)) {
        sim.kill();
        sim.waitForFinished(5000);
    }
    // Both demo cameras get cluster "0" and the broker from the --mqtt argument. NOTDEMO is left
    // out without an error.
    QCOMPARE(a.json, (QJsonObject{{"error_code", "0"},
                                  {"device_mqtt_address",
                                   QJsonArray{address("DEMO0000000000000001", "0", "localhost:18830"),
                                              address("DEMO0000000000000009", "0", "localhost:18830")}}}));
}

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
OCL_TEST_MAIN(TestCloudSimDevice)
#include "tst_cloudsimdevice.moc"
