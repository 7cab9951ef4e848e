#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include "cloudfixture.h"
#include "ocltestmain.h"
#include "shell/configuremanager.h"
#include "synrequestblock.h"

namespace {

using Answer = CloudFixture::Answer;

QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray loginBody(const QString& realm, const QString& ticket, const QString& user)
{
    return compact({{"header", QJsonObject{{"seqno", 1767225600000.0}, {"package_name", "Corvane.oclToolsApp"}}},
                    {"realm", realm},
                    {"st", ticket},
                    {"package_name", "Corvane.oclToolsApp"},
                    {"phone_no", user},
                    {"app_version", "5.3.14.100"}});
}

QByteArray listBody(int from, int size, int shareFrom = 0, const QString& token = CloudFixture::kTestToken)
{
    QJsonObject header{
        {"seqno", 1767225600000.0}, {"user_id", CloudFixture::kTestUserId}, {"package_name", "Corvane.oclToolsApp"}};
    if (!token.isNull())
        header.insert("token", token);
    return compact({{"header", header},
                    {"force_query_bind", "1"},
                    {"page", QJsonObject{{"mode", 1}, {"size", size}, {"from", from}, {"shareFrom", shareFrom}}}});
}

QStringList uids(const QJsonArray& entries)
{
    QStringList out;
    for (const QJsonValue& e : entries)
        out << e.toObject().value("uid").toString();
    return out;
}

QJsonObject readObject(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

QString sourcePath(const QString& relative)
{
    return QDir(QString::fromUtf8(qgetenv("OCL_SOURCE_DIR"))).filePath(relative);
}

} // namespace

// The account routes of the cloud simulator, as the sign-in and device-list
// tests rely on them.
class TestCloudSimAccounts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void login_data();
    void login();
    void paging_data();
    void paging();
    void tokenRequired_data();
    void tokenRequired();
    void switches_data();
    void switches();
    void mistypedFieldsAreFlagged_data();
    void mistypedFieldsAreFlagged();
    void renameStoresTheAlias();
    void malformedSections_data();
    void malformedSections();
    void camerasFromTheCameraConfig();
    void demoExecutable();
    void fixtureWritesExtraKeys();

private:
    QString url(const QString& path) const { return m_fixture.sim().baseUrl() + path; }
    CloudFixture m_fixture;
};

void TestCloudSimAccounts::initTestCase()
{
    QVERIFY(m_fixture.startWithAccount());
}

void TestCloudSimAccounts::init()
{
    QVERIFY(m_fixture.useTestAccount());
    // Three own cameras (one with two lenses), then two shared ones.
    QJsonObject shared = CloudSimAccounts::cameraEntry("SHARED01", "shared 1", "pw-s1");
    QJsonObject info = shared.value("morvik_info").toObject();
    info.insert("relation_type", "2");
    shared.insert("morvik_info", info);
    QJsonObject shared2 = shared;
    shared2.insert("uid", "SHARED02");
    m_fixture.accounts().setCameras(CloudFixture::kTestUserName,
                                    {CloudSimAccounts::cameraEntry("OWN01", "one", "pw-1"),
                                     CloudSimAccounts::cameraEntry("OWN02", "two", "pw-2", 2),
                                     CloudSimAccounts::cameraEntry("OWN03", "three", "pw-3")},
                                    {shared, shared2});
    m_fixture.sim().clear();
}

void TestCloudSimAccounts::login_data()
{
    QTest::addColumn<QString>("realm");
    QTest::addColumn<QString>("ticket");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("match");
    const QString realm = CloudFixture::kTestRealm;
    const QString ticket = CloudFixture::kTestTicket;
    const QString user = CloudFixture::kTestUserName;
    QTest::newRow("match") << realm << ticket << user << true;
    QTest::newRow("other ticket") << realm << "ST-other" << user << false;
    QTest::newRow("other user") << realm << ticket << "someone" << false;
    QTest::newRow("other realm") << "other.app" << ticket << user << false;
    QTest::newRow("empty ticket") << realm << "" << user << false;
}

void TestCloudSimAccounts::login()
{
    QFETCH(QString, realm);
    QFETCH(QString, ticket);
    QFETCH(QString, user);
    QFETCH(bool, match);
    const Answer a = CloudFixture::post(url(CloudSimAccounts::kLoginPath), loginBody(realm, ticket, user));
    QCOMPARE(a.result, 1);
    if (match) {
        QCOMPARE(a.json, (QJsonObject{{"error_code", "0"},
                                      {"token", CloudFixture::kTestToken},
                                      {"user_id", CloudFixture::kTestUserId}}));
    } else {
        QCOMPARE(a.json, (QJsonObject{{"error_code", "E_006_001"}}));
    }
    QCOMPARE(m_fixture.sim().requests().size(), 1);
    QVERIFY(!m_fixture.sim().requests().first().flagged);
}

void TestCloudSimAccounts::paging_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("sharePageFrom");
    QTest::newRow("all on one page") << 0 << 10 << QStringList{"OWN01", "OWN02", "OWN03", "SHARED01", "SHARED02"} << 2;
    QTest::newRow("own only") << 0 << 2 << QStringList{"OWN01", "OWN02"} << 0;
    QTest::newRow("own then shared") << 2 << 2 << QStringList{"OWN03", "SHARED01"} << 1;
    QTest::newRow("last, short") << 4 << 2 << QStringList{"SHARED02"} << 2;
    QTest::newRow("past the end") << 5 << 2 << QStringList{} << 2;
    QTest::newRow("far past the end") << 20 << 10 << QStringList{} << 2;
}

void TestCloudSimAccounts::paging()
{
    QFETCH(int, from);
    QFETCH(int, size);
    QFETCH(QStringList, expected);
    QFETCH(int, sharePageFrom);
    const Answer a = CloudFixture::post(url(CloudSimAccounts::kDeviceListPath), listBody(from, size));
    QCOMPARE(a.result, 1);
    QCOMPARE(a.json.value("error_code").toString(), QStringLiteral("0"));
    QVERIFY(a.json.value("device_info_list").isArray());
    QCOMPARE(uids(a.json.value("device_info_list").toArray()), expected);
    QVERIFY(a.json.value("share_page_from").isDouble());
    QCOMPARE(a.json.value("share_page_from").toInt(), sharePageFrom);
}

void TestCloudSimAccounts::tokenRequired_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    const QByteArray noToken = listBody(0, 10, 0, QString());
    QTest::newRow("list without token") << CloudSimAccounts::kDeviceListPath << noToken;
    QTest::newRow("list, unknown token") << CloudSimAccounts::kDeviceListPath << listBody(0, 10, 0, "tok-unknown");
    QTest::newRow("list, empty token") << CloudSimAccounts::kDeviceListPath << listBody(0, 10, 0, "");
    QTest::newRow("rename, unknown token")
        << CloudSimAccounts::kRenamePath
        << compact(
               {{"header", QJsonObject{{"seqno", 1}, {"token", "tok-unknown"}, {"device_list", QJsonArray{"OWN01"}}}},
                {"alias_name", "x"}});
}

void TestCloudSimAccounts::tokenRequired()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    const Answer a = CloudFixture::post(url(path), body);
    QCOMPARE(a.result, 1);
    QCOMPARE(a.json, (QJsonObject{{"error_code", "E_000_002"}}));
    QCOMPARE(m_fixture.accounts().aliasOf("OWN01"), QString());
    QVERIFY(!m_fixture.sim().requests().first().flagged);
}

void TestCloudSimAccounts::switches_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("expected"); // uids, "error:<code>", "http:<status>", "object:<uids>"
    for (int from : {0, 2, 4}) {
        const QByteArray row = "ignoreFrom, from " + QByteArray::number(from);
        QTest::newRow(row.constData()) << "ignoreFrom" << from << "OWN01,OWN02";
    }
    QTest::newRow("errorAtPage 2, page 1") << "errorAtPage" << 0 << "OWN01,OWN02";
    QTest::newRow("errorAtPage 2, page 2") << "errorAtPage" << 2 << "error:E_000_007";
    QTest::newRow("errorAtPage 2, page 3") << "errorAtPage" << 4 << "SHARED02";
    QTest::newRow("failAtPage 2, page 2") << "failAtPage" << 2 << "http:500";
    QTest::newRow("failAtPage 2, page 3") << "failAtPage" << 4 << "SHARED02";
    QTest::newRow("notArrayAtPage 2, page 2") << "notArrayAtPage" << 2 << "object:OWN03,SHARED01";
    QTest::newRow("notArrayAtPage 2, page 1") << "notArrayAtPage" << 0 << "OWN01,OWN02";
}

void TestCloudSimAccounts::switches()
{
    QFETCH(QString, name);
    QFETCH(int, from);
    QFETCH(QString, expected);
    CloudSimAccounts::Switches s;
    if (name == "ignoreFrom")
        s.ignoreFrom = true;
    if (name == "errorAtPage") {
        s.errorAtPage = 2;
        s.errorCode = "E_000_007";
    }
    if (name == "failAtPage")
        s.failAtPage = 2;
    if (name == "notArrayAtPage")
        s.notArrayAtPage = 2;
    m_fixture.accounts().setSwitches(s);
    const Answer a = CloudFixture::post(url(CloudSimAccounts::kDeviceListPath), listBody(from, 2));
    if (expected.startsWith("error:")) {
        QCOMPARE(a.result, 1);
        QCOMPARE(a.json, (QJsonObject{{"error_code", expected.mid(6)}}));
    } else if (expected.startsWith("http:")) {
        QCOMPARE(a.result, 2);
        QCOMPARE(a.errorString, "HTTP " + expected.mid(5));
    } else if (expected.startsWith("object:")) {
        QCOMPARE(a.json.value("error_code").toString(), QStringLiteral("0"));
        const QJsonValue list = a.json.value("device_info_list");
        QVERIFY(list.isObject());
        QStringList got;
        for (const QJsonValue& e : list.toObject())
            got << e.toObject().value("uid").toString();
        QCOMPARE(got.join(','), expected.mid(7));
    } else {
        QCOMPARE(a.json.value("error_code").toString(), QStringLiteral("0"));
        QCOMPARE(uids(a.json.value("device_info_list").toArray()).join(','), expected);
    }
    QVERIFY(!m_fixture.sim().requests().first().flagged);
}

void TestCloudSimAccounts::mistypedFieldsAreFlagged_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    const QString list = CloudSimAccounts::kDeviceListPath;
    const QString rename = CloudSimAccounts::kRenamePath;
    const QString login = CloudSimAccounts::kLoginPath;
    const auto edited = [](QByteArray body, const QByteArray& from, const QByteArray& to) {
        const int at = body.indexOf(from);
        return at < 0 ? QByteArray("marker missing") : body.replace(at, from.size(), to);
    };
    const QByteArray good = listBody(0, 10);
    QTest::newRow("seqno as text") << list << edited(good, "\"seqno\":1767225600000", "\"seqno\":\"1767225600000\"");
    QTest::newRow("seqno fractional") << list << edited(good, "\"seqno\":1767225600000", "\"seqno\":1767225600000.5");
    QTest::newRow("login seqno as text") << login
                                         << edited(loginBody(CloudFixture::kTestRealm, CloudFixture::kTestTicket,
                                                             CloudFixture::kTestUserName),
                                                   "\"seqno\":1767225600000", "\"seqno\":\"x\"");
    QTest::newRow("page an array") << list
                                   << compact(
                                          {{"header", QJsonObject{{"seqno", 1}, {"token", CloudFixture::kTestToken}}},
                                           {"page", QJsonArray{0, 10}}});
    QTest::newRow("no page") << list
                             << compact({{"header", QJsonObject{{"seqno", 1}, {"token", CloudFixture::kTestToken}}}});
    QTest::newRow("from as text") << list << edited(good, "\"from\":0", "\"from\":\"0\"");
    QTest::newRow("size fractional") << list << edited(good, "\"size\":10", "\"size\":2.5");
    QTest::newRow("size zero") << list << edited(good, "\"size\":10", "\"size\":0");
    QTest::newRow("shareFrom as text") << list << edited(good, "\"shareFrom\":0", "\"shareFrom\":\"0\"");
    QTest::newRow("token a number") << list << edited(good, "\"token\":\"tok-test-91c2\"", "\"token\":91");
    QTest::newRow("st a number") << login
                                 << compact({{"header", QJsonObject{{"seqno", 1}}},
                                             {"realm", CloudFixture::kTestRealm},
                                             {"st", 7},
                                             {"phone_no", CloudFixture::kTestUserName}});
    QTest::newRow("login without phone_no") << login
                                            << compact({{"header", QJsonObject{{"seqno", 1}}},
                                                        {"realm", CloudFixture::kTestRealm},
                                                        {"st", CloudFixture::kTestTicket}});
    QTest::newRow("alias a number") << rename
                                    << compact({{"header", QJsonObject{{"seqno", 1},
                                                                       {"token", CloudFixture::kTestToken},
                                                                       {"device_list", QJsonArray{"OWN01"}}}},
                                                {"alias_name", 5}});
    QTest::newRow("device_list a text")
        << rename
        << compact(
               {{"header", QJsonObject{{"seqno", 1}, {"token", CloudFixture::kTestToken}, {"device_list", "OWN01"}}},
                {"alias_name", "x"}});
}

void TestCloudSimAccounts::mistypedFieldsAreFlagged()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QVERIFY(body != "marker missing");
    const Answer a = CloudFixture::post(url(path), body);
    QCOMPARE(a.result, 2);
    QCOMPARE(a.errorString, QStringLiteral("HTTP 400"));
    QCOMPARE(m_fixture.sim().requests().size(), 1);
    QVERIFY(m_fixture.sim().requests().first().flagged);
    QCOMPARE(m_fixture.accounts().aliasOf("OWN01"), QString());
}

void TestCloudSimAccounts::renameStoresTheAlias()
{
    const QByteArray body = compact({{"header", QJsonObject{{"seqno", 1767225600000.0},
                                                            {"user_id", CloudFixture::kTestUserId},
                                                            {"token", CloudFixture::kTestToken},
                                                            {"device_list", QJsonArray{"OWN02"}}}},
                                     {"alias_name", QStringLiteral("门口 2")}});
    const Answer a = CloudFixture::post(url(CloudSimAccounts::kRenamePath), body);
    QCOMPARE(a.result, 1);
    QCOMPARE(a.json, (QJsonObject{{"error_code", "0"}}));
    QCOMPARE(m_fixture.accounts().aliasOf("OWN02"), QStringLiteral("门口 2"));
    QCOMPARE(m_fixture.accounts().aliasOf("OWN01"), QString());
    // The next list carries the new name.
    const Answer list = CloudFixture::post(url(CloudSimAccounts::kDeviceListPath), listBody(0, 10));
    const QJsonArray entries = list.json.value("device_info_list").toArray();
    QCOMPARE(entries.at(1).toObject().value("morvik_info").toObject().value("nick_name").toString(),
             QStringLiteral("门口 2"));
    QCOMPARE(entries.at(0).toObject().value("morvik_info").toObject().value("nick_name").toString(),
             QStringLiteral("one"));
}

void TestCloudSimAccounts::malformedSections_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<QString>("error");
    const QByteArray account = "\"realm\":\"r\",\"user_name\":\"u\",\"ticket\":\"t\",\"token\":\"k\",\"user_id\":\"1\"";
    QTest::newRow("accounts an object") << QByteArray("{\"accounts\":{}}") << "\"accounts\"";
    QTest::newRow("no token") << QByteArray("{\"accounts\":[{\"realm\":\"r\",\"user_name\":\"u\",\"ticket\":\"t\","
                                            "\"user_id\":\"1\"}]}")
                              << "\"token\"";
    QTest::newRow("cameras an object") << "{\"accounts\":[{" + account + ",\"cameras\":{}}]}"
                                       << "\"cameras\"";
    QTest::newRow("entry without uid") << "{\"accounts\":[{" + account + ",\"shared_cameras\":[{\"uid\":3}]}]}"
                                       << "\"shared_cameras\"";
    QTest::newRow("unknown switch") << "{\"accounts\":[{" + account + "}],\"accountSwitches\":{\"ignorefrom\":true}}"
                                    << "ignorefrom";
    QTest::newRow("unknown fault") << "{\"accounts\":[{" + account + "}],\"accountSwitches\":{\"failFault\":\"melt\"}}"
                                   << "melt";
}

void TestCloudSimAccounts::malformedSections()
{
    QFETCH(QByteArray, scenario);
    QFETCH(QString, error);
    const QJsonDocument doc = QJsonDocument::fromJson(scenario);
    QVERIFY(doc.isObject());
    CloudSimAccounts accounts;
    QString text;
    QVERIFY(!accounts.load(doc.object(), &text));
    QVERIFY2(text.contains(error), qPrintable(text));
    // A good section after a bad one loads, switches included.
    QVERIFY(accounts.load(QJsonDocument::fromJson("{\"accounts\":[],\"accountSwitches\":{\"failAtPage\":3,"
                                                  "\"failFault\":\"stall\",\"ignoreFrom\":true}}")
                              .object(),
                          &text));
    QCOMPARE(accounts.switches().failAtPage, 3);
    QVERIFY(accounts.switches().failFault == CloudSimResponse::Fault::Stall);
    QVERIFY(accounts.switches().ignoreFrom);
}

void TestCloudSimAccounts::camerasFromTheCameraConfig()
{
    const QJsonObject config = readObject(sourcePath("sim/camera/demo-cameras.json"));
    const QJsonObject scenario = readObject(sourcePath("sim/cloud/demo-scenario.json"));
    QVERIFY(!config.isEmpty());
    QVERIFY(!scenario.isEmpty());
    // The scenario stays a plain one for loadScenario too.
    CloudSim plain;
    QString error;
    QVERIFY2(plain.loadScenario(scenario, &error), qPrintable(error));

    CloudSimAccounts accounts;
    QVERIFY2(accounts.load(scenario, &error), qPrintable(error));
    QVERIFY2(accounts.applyCameraConfig(config, &error), qPrintable(error));
    QJsonArray details = scenario.value("accounts").toArray().at(0).toObject().value("cameras").toArray();
    // A password in the scenario does not win over the camera's own.
    QJsonObject first = details.at(0).toObject();
    first.insert("morvik_info",
                 QJsonObject{{"nick_name", "客厅"}, {"properties", QJsonObject{{"device_pwd", "stale"}}}});
    details.replace(0, first);
    QJsonArray entries;
    QVERIFY2(CloudSimAccounts::entriesFromCameraConfig(config, details, &entries, &error), qPrintable(error));

    const QStringList names{"客厅", "门口双摄", "车库"};
    QCOMPARE(uids(entries), (QStringList{"DEMO0000000000000001", "DEMO0000000000000002", "DEMO0000000000000003"}));
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject e = entries.at(i).toObject();
        const QJsonObject info = e.value("morvik_info").toObject();
        QCOMPARE(info.value("nick_name").toString(), names.at(i));
        QCOMPARE(info.value("properties").toObject().value("device_pwd").toString(), QStringLiteral("demo1234"));
        QCOMPARE(e.value("deviceFeatures").toObject().value("binocular_lens_type").toInt(), i == 1 ? 1 : 0);
        // Merged, not replaced: the built entry's parts are still there.
        QVERIFY(!info.value("properties").toObject().value("device_mac").toString().isEmpty());
        QVERIFY(!e.value("cs_info").toObject().isEmpty());
    }
    QCOMPARE(entries.at(1).toObject().value("morvik_info").toObject().value("device_model").toString(),
             QStringLiteral("OCL-D2"));

    QVERIFY(!CloudSimAccounts::entriesFromCameraConfig(QJsonObject{{"cameras", QJsonArray{QJsonObject{{"uid", "X"}}}}},
                                                       {}, &entries, &error));
    QVERIFY2(error.contains("password"), qPrintable(error));
    QVERIFY(!CloudSimAccounts().applyCameraConfig(config, &error));
}

void TestCloudSimAccounts::demoExecutable()
{
    // The demo's own files through the built simulator, as scripts/demo runs it.
    const QString exe = QDir(QString::fromUtf8(qgetenv("OCL_BINARY_DIR"))).filePath("sim/cloud/cloudsim");
    QVERIFY2(QFile::exists(exe), qPrintable(exe));
    QProcess sim;
    sim.start(exe, {"--scenario", sourcePath("sim/cloud/demo-scenario.json"), "--cameras",
                    sourcePath("sim/camera/demo-cameras.json"), "--certs", CloudFixture::certDir()});
    QVERIFY(sim.waitForStarted(10000));
    QVERIFY(ocltest::waitUntil([&] { return sim.canReadLine() || sim.state() != QProcess::Running; }, 20000));
    const int port = sim.readLine().trimmed().toInt();
    QVERIFY2(port > 0, sim.readAllStandardError().constData());
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(port);

    const Answer login =
        CloudFixture::post(base + CloudSimAccounts::kLoginPath, loginBody("corvane.ocltoolsapp", "ST-demo-5b81e2c4", "demo-user"));
    const Answer list = CloudFixture::post(base + CloudSimAccounts::kDeviceListPath, listBody(0, 10, 0, "tok-demo-3d9f07aa"));
    const Answer wrong =
        CloudFixture::post(base + CloudSimAccounts::kLoginPath, loginBody("corvane.ocltoolsapp", "ST-test-ticket-7f3a", "demo-user"));
    // The demo's own account shares the demo account's record.
    const Answer own = CloudFixture::post(
        base + QStringLiteral("/v3/am/pcLogin"),
        R"({"header":{"seqno":1,"package_name":"p"},"login_mode":0,"phone_no":"13800001111","password":"demo1234"})");
    sim.terminate();
    if (!sim.waitForFinished(5000)) {
        sim.kill();
        sim.waitForFinished(5000);
    }
    QCOMPARE(login.json, (QJsonObject{{"error_code", "0"}, {"token", "tok-demo-3d9f07aa"}, {"user_id", "10001"}}));
    QCOMPARE(wrong.json, (QJsonObject{{"error_code", "E_006_001"}}));
    QCOMPARE(own.json, (QJsonObject{{"error_code", "0"},
                                    {"body", QJsonObject{{"token", "tok-demo-3d9f07aa"}, {"user_id", "10001"}}}}));
    const QJsonArray entries = list.json.value("device_info_list").toArray();
    QCOMPARE(uids(entries), (QStringList{"DEMO0000000000000001", "DEMO0000000000000002", "DEMO0000000000000003",
                                         "DEMO0000000000000009"}));
    QCOMPARE(list.json.value("share_page_from").toInt(-1), 0);
    const QJsonObject bell = entries.at(3).toObject();
    QCOMPARE(bell.value("deviceFeatures").toObject().value("binocular_lens_type").toInt(), 2);
    QCOMPARE(entries.at(1).toObject().value("deviceFeatures").toObject().value("binocular_lens_type").toInt(), 1);
    QCOMPARE(entries.at(2).toObject().value("morvik_info").toObject().value("nick_name").toString(),
             QStringLiteral("车库"));
}

void TestCloudSimAccounts::fixtureWritesExtraKeys()
{
    CloudFixture::Settings settings;
    settings.extraKeys.insert("UserSettings/RemberPasswd", true);
    settings.extraKeys.insert("Media/picturePath", "/tmp/pictures/");
    QVERIFY(m_fixture.configure(settings));
    {
        QSettings ini(m_fixture.iniPath(), QSettings::IniFormat);
        QCOMPARE(ini.value("Platform/apiBaseUrl").toString(), m_fixture.sim().baseUrl());
        QCOMPARE(ini.value("UserSettings/RemberPasswd").toString(), QStringLiteral("true"));
        QCOMPARE(ini.value("Media/picturePath").toString(), QStringLiteral("/tmp/pictures/"));
    }
    QVERIFY(ConfigureManager::instance()->isRemberPassWd());
    // Rewritten without them: gone.
    QVERIFY(m_fixture.configure(CloudFixture::Settings()));
    QVERIFY(!ConfigureManager::instance()->isRemberPassWd());
    QSettings ini(m_fixture.iniPath(), QSettings::IniFormat);
    QVERIFY(!ini.contains("Media/picturePath"));
}

OCL_TEST_CORE_MAIN(TestCloudSimAccounts)
#include "tst_cloudsimaccounts.moc"
