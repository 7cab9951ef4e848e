// The device-manager model's cloud requests against the cloud simulator:
// exact bodies, what is never sent, how answers are checked (broker lookup,
// rename, firmware tasks, unbind), and the broker lookups of a refresh of
// the account list through the device hub: one per refresh, none for a
// rename, an emptied MQTT device list at sign-out, stale answers dropped.
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>

#include "accountcloud.h"
#include "device/devicemanagermodel.h"
#include "device/deviceobject.h"
#include "logcapture.h"
#include "managertree.h"
#include "ocltestmain.h"
#include "shell/configuremanager.h"
#include "shell/informationnotifier.h"

using namespace devicetest;
using namespace managertest;

namespace {
const QString kControl = QStringLiteral("CTRL");
const QString kLookupFailed = QStringLiteral("获取设备MQTT信息失败:");

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A lookup answer naming each asked UID (url "localhost:<port>").
CloudSimResponse lookupAnswer(const CloudSimRequest& request, int port)
{
    QJsonArray entries;
    const QJsonArray asked = request.json.object().value("header").toObject().value("device_list").toArray();
    for (const QJsonValue& uid : asked)
        entries.append(
            QJsonObject{{"device_id", uid}, {"cluster_id", "0"}, {"url", QStringLiteral("localhost:%1").arg(port)}});
    return CloudSimResponse::json(json({{"error_code", "0"}, {"device_mqtt_address", entries}}));
}

QJsonObject firmwareTask(const QString& uid, const QString& version, const QString& remark)
{
    return {{"device_id", uid},
            {"main_version", QJsonObject{{"url", "https://fw.example/" + version},
                                         {"device_version", version},
                                         {"md5sum", "md5-" + version},
                                         {"remark", remark}}}};
}

QByteArray firmwareAnswer(const QJsonArray& tasks)
{
    return json({{"error_code", "0"}, {"body_info", QJsonObject{{"upgrade_task", tasks}}}});
}
} // namespace

Q_DECLARE_METATYPE(CloudSimResponse)

class TestDeviceManagerCloud : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestBodies_data();
    void requestBodies();
    void nothingSent_data();
    void nothingSent();
    void replyChecks_data();
    void replyChecks();
    void firmwareTasks_data();
    void firmwareTasks();
    void unbindLeavesUpgradeCommands_data();
    void unbindLeavesUpgradeCommands();
    void lookupKeepsAskedCameras();
    void refreshGivesOneLookup();
    void staleLookupDropped_data();
    void staleLookupDropped();

private:
    // A model over a tree of two account cameras and one LAN camera.
    void makeModel();
    QList<CloudSimRequest> requestsTo(const QString& path) const;
    // Sends a firmware query for "CTRL", waits for it and a little more:
    // whatever the model sent before it has arrived by then.
    bool settle(DeviceManagerModel* model);
    QString waitForLog(const QString& part, int ms = 10000);
    // The answers of one type.
    static QList<QVariantList> answersOf(const QSignalSpy& spy, const QString& type);

    AccountCloud* m_cloud = nullptr;
    DeviceListModel* m_tree = nullptr;
    DeviceManagerModel* m_model = nullptr;
    QStringList m_log;
};

void TestDeviceManagerCloud::initTestCase()
{
    qRegisterMetaType<CloudSimResponse>();
    ocltest::LogCapture::install(QtWarningMsg);
}

void TestDeviceManagerCloud::init()
{
    m_cloud = new AccountCloud;
    QVERIFY(m_cloud->start());
    m_cloud->sim().setResponse("POST", kLookupPath,
                               CloudSimResponse::json(R"({"error_code":"0","device_mqtt_address":[]})"));
    m_cloud->sim().setResponse("POST", kFirmwarePath, CloudSimResponse::json(firmwareAnswer({})));
    m_cloud->sim().setResponse("POST", kUnbindPath, CloudSimResponse::json(R"({"error_code":"0"})"));
    m_log.clear();
    ocltest::LogCapture::take();
}

void TestDeviceManagerCloud::cleanup()
{
    delete m_model;
    m_model = nullptr;
    delete m_tree;
    m_tree = nullptr;
    InformationNotifier::instance()->setIsLogin(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete m_cloud;
    m_cloud = nullptr;
    // Neither the token nor a camera password reaches the log.
    for (const QString& line : m_log + ocltest::LogCapture::takeTexts()) {
        QVERIFY2(!line.contains(kToken), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("pw-")), qPrintable(line));
    }
}

void TestDeviceManagerCloud::makeModel()
{
    m_tree = new DeviceListModel;
    addCamera(*m_tree, accountUid(1), QStringLiteral("cam 1"), 0);
    addCamera(*m_tree, lanUid(1), QStringLiteral("lan 1"), 1);
    addCamera(*m_tree, accountUid(2), QStringLiteral("cam 2"), 0);
    m_model = new DeviceManagerModel;
    m_model->setDeviceListModel(m_tree);
    // A page of the account list: no lookup of its own.
    m_model->slotRefreshDeviceListModel(0);
}

QList<CloudSimRequest> TestDeviceManagerCloud::requestsTo(const QString& path) const
{
    QList<CloudSimRequest> out;
    for (const CloudSimRequest& r : m_cloud->sim().requests())
        if (r.path == path && !r.body.contains(kControl.toLatin1()))
            out.append(r);
    return out;
}

bool TestDeviceManagerCloud::settle(DeviceManagerModel* model)
{
    auto controls = [this] {
        int n = 0;
        for (const CloudSimRequest& r : m_cloud->sim().requests())
            n += r.path == kFirmwarePath && r.body.contains(kControl.toLatin1()) ? 1 : 0;
        return n;
    };
    const int before = controls();
    model->checkDeviceUpdate(kControl);
    if (!ocltest::waitUntil([&] { return controls() > before; }, 10000))
        return false;
    // Requests go out on connections of their own: one sent before the
    // control may still be on its way.
    QTest::qWait(300);
    return true;
}

QString TestDeviceManagerCloud::waitForLog(const QString& part, int ms)
{
    QString found;
    ocltest::waitUntil(
        [&] {
            m_log += ocltest::LogCapture::takeTexts();
            for (const QString& line : qAsConst(m_log))
                if (found.isEmpty() && line.contains(part))
                    found = line;
            return !found.isEmpty();
        },
        ms);
    return found;
}

QList<QVariantList> TestDeviceManagerCloud::answersOf(const QSignalSpy& spy, const QString& type)
{
    QList<QVariantList> out;
    for (const QVariantList& a : spy)
        if (a.at(0).toString() == type)
            out.append(a);
    return out;
}

void TestDeviceManagerCloud::requestBodies_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("header"); // without "seqno", "user_id" and "token"
    QTest::addColumn<QJsonObject>("members");

    QTest::newRow("broker lookup: account cameras only")
        << "lookup" << kLookupPath
        << QJsonObject{{"package_name", "Corvane.oclToolsApp"},
                       {"device_list", QJsonArray{accountUid(1), accountUid(2)}}}
        << QJsonObject();
    QTest::newRow("rename") << "rename" << kRenamePath << QJsonObject{{"device_list", QJsonArray{accountUid(2)}}}
                            << QJsonObject{{"alias_name", "门口 2"}};
    QTest::newRow("firmware tasks") << "firmware" << kFirmwarePath
                                    << QJsonObject{{"device_list", QJsonArray{accountUid(2)}}}
                                    << QJsonObject{{"app_version", ""}, {"phone_model", ""}, {"system_version", ""}};
    QTest::newRow("unbind") << "unbind" << kUnbindPath << QJsonObject()
                            << QJsonObject{{"operation", "1"}, {"device_id", accountUid(2)},
                                           {"device_sk", ""},  {"bind_cert", ""},
                                           {"bind_type", ""},  {"device_name", ""},
                                           {"env_params", ""}};
}

void TestDeviceManagerCloud::requestBodies()
{
    QFETCH(QString, op);
    QFETCH(QString, path);
    QFETCH(QJsonObject, header);
    QFETCH(QJsonObject, members);

    makeModel();
    if (op == QLatin1String("lookup"))
        m_model->slotAccountListRefreshFinished();
    else if (op == QLatin1String("rename"))
        m_model->ModifyModelName(accountUid(2), QStringLiteral("门口 2"));
    else if (op == QLatin1String("firmware"))
        m_model->checkDeviceUpdate(accountUid(2));
    else
        m_model->slot_DeviceBindOrUnbind(accountUid(2));
    QVERIFY(ocltest::waitUntil([&] { return !requestsTo(path).isEmpty(); }, 10000));
    QVERIFY(settle(m_model));
    const QList<CloudSimRequest> sent = requestsTo(path);
    QCOMPARE(sent.size(), 1);
    const CloudSimRequest& r = sent.first();
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    // Compact JSON, one line.
    QCOMPARE(r.body, r.json.toJson(QJsonDocument::Compact));
    QJsonObject body = r.json.object();
    QJsonObject gotHeader = body.take(QStringLiteral("header")).toObject();
    QVERIFY(gotHeader.take(QStringLiteral("seqno")).isDouble());
    QCOMPARE(gotHeader.take(QStringLiteral("user_id")).toString(), kUserId);
    QCOMPARE(gotHeader.take(QStringLiteral("token")).toString(), kToken);
    QCOMPARE(gotHeader, header);
    QCOMPARE(body, members);
}

void TestDeviceManagerCloud::nothingSent_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("missing");

    QTest::newRow("lookup without token") << "lookup" << kLookupPath << "token";
    QTest::newRow("lookup without user id") << "lookup" << kLookupPath << "user";
    QTest::newRow("lookup without account camera") << "lookup" << kLookupPath << "camera";
    QTest::newRow("rename without token") << "rename" << kRenamePath << "token";
    QTest::newRow("rename without uid") << "rename" << kRenamePath << "uid";
    QTest::newRow("rename without name") << "rename" << kRenamePath << "name";
    QTest::newRow("rename to a name with a line break") << "rename" << kRenamePath << "clean name";
    QTest::newRow("rename of a LAN camera") << "rename" << kRenamePath << "account camera";
    QTest::newRow("firmware without token") << "firmware" << kFirmwarePath << "token";
    QTest::newRow("firmware without uid") << "firmware" << kFirmwarePath << "uid";
    QTest::newRow("unbind without token") << "unbind" << kUnbindPath << "token";
    QTest::newRow("unbind without uid") << "unbind" << kUnbindPath << "uid";
}

void TestDeviceManagerCloud::nothingSent()
{
    QFETCH(QString, op);
    QFETCH(QString, path);
    QFETCH(QString, missing);

    m_tree = new DeviceListModel;
    if (missing != QLatin1String("camera"))
        addCamera(*m_tree, accountUid(1), QStringLiteral("cam 1"), 0);
    addCamera(*m_tree, lanUid(1), QStringLiteral("lan 1"), 1);
    m_model = new DeviceManagerModel;
    m_model->setDeviceListModel(m_tree);
    m_model->slotRefreshDeviceListModel(0);
    QSignalSpy lists(m_model, &DeviceManagerModel::signalSetDeviceList);
    ConfigureManager* config = ConfigureManager::instance();
    if (missing == QLatin1String("token"))
        config->setLoginToken(QString());
    if (missing == QLatin1String("user"))
        config->setUserId(QString());
    QString uid = missing == QLatin1String("uid") ? QString() : accountUid(1);
    if (missing == QLatin1String("account camera"))
        uid = lanUid(1);
    QString name = missing == QLatin1String("name") ? QString() : QStringLiteral("new");
    if (missing == QLatin1String("clean name"))
        name = QStringLiteral("new\nname");
    QSignalSpy answers(m_model, &DeviceManagerModel::mqttResponse);
    QSignalSpy operations(m_model, &DeviceManagerModel::signalDeviceOperation);

    if (op == QLatin1String("lookup"))
        m_model->slotAccountListRefreshFinished();
    else if (op == QLatin1String("rename"))
        m_model->ModifyModelName(uid, name);
    else if (op == QLatin1String("firmware"))
        m_model->checkDeviceUpdate(uid);
    else
        m_model->slot_DeviceBindOrUnbind(uid);

    // Skipped requests are answered at once (the settling below asks too).
    const QList<QVariantList> renames = answersOf(answers, "ModifyDeviceName");
    const QList<QVariantList> firmware = answersOf(answers, "CheckDeviceVersion");
    config->setLoginToken(kToken);
    config->setUserId(kUserId);
    QVERIFY(settle(m_model));
    QCOMPARE(requestsTo(path).size(), 0);
    // A rename and a firmware query are answered all the same, so no page
    // waits for them; a LAN camera is renamed at once, on this computer.
    if (op == QLatin1String("rename") && missing == QLatin1String("account camera")) {
        QCOMPARE(renames, (QList<QVariantList>{{"ModifyDeviceName", true, "new", lanUid(1), "修改成功", "", ""}}));
        QCOMPARE(operations.count(), 1);
        QCOMPARE(operations.at(0).at(0).value<DeviceManagerModel::eDevOperation>(), DeviceManagerModel::eRenameDevice);
        QCOMPARE(operations.at(0).at(1).toString(), lanUid(1));
    } else if (op == QLatin1String("rename")) {
        QCOMPARE(renames, (QList<QVariantList>{{"ModifyDeviceName", false, "", "", "修改失败", "", ""}}));
        QCOMPARE(operations.count(), 0);
    } else if (op == QLatin1String("firmware")) {
        QCOMPARE(firmware, (QList<QVariantList>{{"CheckDeviceVersion", false, "http请求失败", "", "", "", ""}}));
    }
    // Without an account camera the MQTT device list is emptied instead.
    QCOMPARE(lists.count(), missing == QLatin1String("camera") ? 1 : 0);
    if (lists.count())
        QCOMPARE(lists.at(0).at(0).toJsonArray(), QJsonArray());
}

void TestDeviceManagerCloud::replyChecks_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<CloudSimResponse>("reply");
    // "ok": applied; "refused": answered but not "0"; "failed": the request failed.
    QTest::addColumn<QString>("outcome");

    const QJsonArray brokers{QJsonObject{{"device_id", accountUid(1)}, {"cluster_id", "2"}, {"url", "localhost:8883"}}};
    for (const QString& op : {QStringLiteral("lookup"), QStringLiteral("rename")}) {
        const QJsonObject extra =
            op == QLatin1String("lookup") ? QJsonObject{{"device_mqtt_address", brokers}} : QJsonObject();
        auto body = [&](const QJsonValue& code) {
            QJsonObject o = extra;
            if (!code.isUndefined())
                o.insert("error_code", code);
            o.insert("error_msg", "why");
            return CloudSimResponse::json(json(o));
        };
        auto row = [&op](const char* what) { return &QTest::newRow(qPrintable(op + QLatin1String(what))); };
        *row(": \"0\"") << op << body("0") << "ok";
        *row(": 0") << op << body(0) << "ok";
        *row(": \"E_006_001\"") << op << body("E_006_001") << "refused";
        *row(": 1") << op << body(1) << "refused";
        *row(": no code") << op << body(QJsonValue::Undefined) << "refused";
        *row(": not JSON") << op << CloudSimResponse::faulty(CloudSimResponse::Fault::NotJson) << "refused";
        *row(": HTML 500") << op << CloudSimResponse::faulty(CloudSimResponse::Fault::Html500) << "failed";
    }
}

void TestDeviceManagerCloud::replyChecks()
{
    QFETCH(QString, op);
    QFETCH(CloudSimResponse, reply);
    QFETCH(QString, outcome);

    makeModel();
    QSignalSpy lists(m_model, &DeviceManagerModel::signalSetDeviceList);
    QSignalSpy answers(m_model, &DeviceManagerModel::mqttResponse);
    QSignalSpy operations(m_model, &DeviceManagerModel::signalDeviceOperation);
    const bool lookup = op == QLatin1String("lookup");
    m_cloud->sim().setResponse("POST", lookup ? kLookupPath : kRenamePath, reply);
    if (lookup)
        m_model->slotAccountListRefreshFinished();
    else
        m_model->ModifyModelName(accountUid(1), QStringLiteral("门口"));
    const QString failed = lookup
                               ? (outcome == QLatin1String("failed") ? QStringLiteral("http请求失败:") : kLookupFailed)
                               : QStringLiteral("http请求失败:");
    if (lookup || outcome == QLatin1String("failed")) {
        if (outcome == QLatin1String("ok"))
            QVERIFY(waitForLog(QStringLiteral("broker lookup answered")).contains(QLatin1String("1 cameras")));
        else
            QVERIFY(!waitForLog(failed).isEmpty());
    } else {
        QVERIFY(ocltest::waitUntil([&] { return !answersOf(answers, "ModifyDeviceName").isEmpty(); }, 10000));
    }
    QVERIFY(settle(m_model));

    if (lookup) {
        QCOMPARE(lists.count(), outcome == QLatin1String("ok") ? 1 : 0);
        if (lists.count())
            QCOMPARE(lists.at(0).at(0).toJsonArray(),
                     (QJsonArray{
                         QJsonObject{{"device_id", accountUid(1)}, {"cluster_id", "2"}, {"url", "localhost:8883"}}}));
        return;
    }
    const QList<QVariantList> renames = answersOf(answers, "ModifyDeviceName");
    if (outcome == QLatin1String("ok")) {
        QCOMPARE(renames.size(), 1);
        QCOMPARE(renames.at(0),
                 (QVariantList{"ModifyDeviceName", true, QStringLiteral("门口"), accountUid(1), "修改成功", "", ""}));
        QCOMPARE(operations.count(), 1);
        QCOMPARE(operations.at(0).at(0).value<DeviceManagerModel::eDevOperation>(), DeviceManagerModel::eRenameDevice);
        QCOMPARE(operations.at(0).at(1).toString(), accountUid(1));
        QCOMPARE(operations.at(0).at(2).toString(), QStringLiteral("门口"));
    } else {
        // Refused or failed in transport: answered all the same, so no page
        // waits for it.
        QCOMPARE(renames.size(), 1);
        QCOMPARE(renames.at(0), (QVariantList{"ModifyDeviceName", false, "", "", "修改失败", "", ""}));
        QCOMPARE(operations.count(), 0);
    }
}

void TestDeviceManagerCloud::firmwareTasks_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QVariantList>("answer");
    // The stored command of ACC02 ("" = the one stored before stays).
    QTest::addColumn<QString>("version");

    QTest::newRow("two tasks: the second's command")
        << firmwareAnswer({firmwareTask(accountUid(1), "1.0.1", "first"), firmwareTask(accountUid(2), "2.0.0", "新版")})
        << QVariantList{"CheckDeviceVersion", true, "2.0.0", "新版", "", "", ""} << "2.0.0";
    QTest::newRow("no task: up to date") << firmwareAnswer({})
                                         << QVariantList{"CheckDeviceVersion", false, "已是最新版本!", "", "", "", ""}
                                         << "";
    QTest::newRow("refused") << json({{"error_code", "E_001"}})
                             << QVariantList{"CheckDeviceVersion", false, "http请求失败", "", "", "", ""} << "";
}

void TestDeviceManagerCloud::firmwareTasks()
{
    QFETCH(QByteArray, reply);
    QFETCH(QVariantList, answer);
    QFETCH(QString, version);

    makeModel();
    QSignalSpy answers(m_model, &DeviceManagerModel::mqttResponse);
    // One command stored before.
    m_cloud->sim().setResponse("POST", kFirmwarePath,
                               CloudSimResponse::json(firmwareAnswer({firmwareTask(accountUid(2), "0.9", "")})));
    m_model->checkDeviceUpdate(accountUid(2));
    QVERIFY(ocltest::waitUntil([&] { return answersOf(answers, "CheckDeviceVersion").size() == 1; }, 10000));
    const QMap<QString, QByteArray> before = m_model->upgradeCommandsForTest();
    QCOMPARE(before.keys(), QStringList{accountUid(2)});

    m_cloud->sim().setResponse("POST", kFirmwarePath, CloudSimResponse::json(reply));
    m_model->checkDeviceUpdate(accountUid(2));
    QVERIFY(ocltest::waitUntil([&] { return answersOf(answers, "CheckDeviceVersion").size() == 2; }, 10000));
    QCOMPARE(answersOf(answers, "CheckDeviceVersion").at(1), answer);
    const QMap<QString, QByteArray> commands = m_model->upgradeCommandsForTest();
    if (version.isEmpty()) {
        QCOMPARE(commands, before);
        return;
    }
    QCOMPARE(commands.keys(), QStringList{accountUid(2)});
    const QByteArray command = "{\"cmd\":66400,\"cmd_type\":\"request\",\"md5\":\"md5-2.0.0\",\"type\":1,"
                               "\"url_path\":\"https://fw.example/2.0.0\",\"version\":\"2.0.0\"}";
    QCOMPARE(commands.value(accountUid(2)), command);
}

void TestDeviceManagerCloud::unbindLeavesUpgradeCommands_data()
{
    QTest::addColumn<CloudSimResponse>("reply");
    QTest::addColumn<QVariantList>("answer");

    // An answer shaped like a firmware answer is still only an unbind answer.
    QTest::newRow("accepted") << CloudSimResponse::json(firmwareAnswer({firmwareTask(accountUid(1), "9.9", "x")}))
                              << QVariantList{"UnbindDevice", true, "", "", "", "", ""};
    QTest::newRow("refused") << CloudSimResponse::json(R"({"error_code":"E_006_001"})")
                             << QVariantList{"UnbindDevice", false, "http请求失败", "", "", "", ""};
    QTest::newRow("HTTP failure") << CloudSimResponse::faulty(CloudSimResponse::Fault::Html500)
                                  << QVariantList{"UnbindDevice", false, "http请求失败", "", "", "", ""};
}

void TestDeviceManagerCloud::unbindLeavesUpgradeCommands()
{
    QFETCH(CloudSimResponse, reply);
    QFETCH(QVariantList, answer);

    makeModel();
    QSignalSpy answers(m_model, &DeviceManagerModel::mqttResponse);
    m_cloud->sim().setResponse("POST", kFirmwarePath,
                               CloudSimResponse::json(firmwareAnswer({firmwareTask(accountUid(2), "2.0", "")})));
    m_model->checkDeviceUpdate(accountUid(2));
    QVERIFY(ocltest::waitUntil([&] { return !answersOf(answers, "CheckDeviceVersion").isEmpty(); }, 10000));
    const QMap<QString, QByteArray> before = m_model->upgradeCommandsForTest();
    QCOMPARE(before.size(), 1);

    m_cloud->sim().setResponse("POST", kUnbindPath, reply);
    m_model->slot_DeviceBindOrUnbind(accountUid(1));
    QVERIFY(ocltest::waitUntil([&] { return !answersOf(answers, "UnbindDevice").isEmpty(); }, 10000));
    QCOMPARE(answersOf(answers, "UnbindDevice"), QList<QVariantList>{answer});
    QCOMPARE(m_model->upgradeCommandsForTest(), before);
    QCOMPARE(answersOf(answers, "CheckDeviceVersion").size(), 1);
}

void TestDeviceManagerCloud::lookupKeepsAskedCameras()
{
    makeModel();
    QSignalSpy lists(m_model, &DeviceManagerModel::signalSetDeviceList);
    const QJsonObject asked{{"device_id", accountUid(2)}, {"cluster_id", "0"}, {"url", "localhost:8883"}};
    const QJsonArray entries{QJsonObject{{"device_id", lanUid(1)}, {"cluster_id", "0"}, {"url", "localhost:1"}}, asked,
                             QJsonObject{{"device_id", "a/#"}, {"cluster_id", "0"}, {"url", "localhost:2"}},
                             QJsonObject{{"cluster_id", "0"}, {"url", "localhost:3"}}};
    m_cloud->sim().setResponse("POST", kLookupPath,
                               CloudSimResponse::json(json({{"error_code", "0"}, {"device_mqtt_address", entries}})));
    m_model->slotAccountListRefreshFinished();
    QVERIFY(ocltest::waitUntil([&] { return lists.count() == 1; }, 10000));
    QCOMPARE(lists.at(0).at(0).toJsonArray(), QJsonArray{asked});
    QVERIFY(waitForLog(QStringLiteral("not asked for")).endsWith(lanUid(1)));

    // Nothing asked for: the routes stay as they are.
    m_cloud->sim().setResponse(
        "POST", kLookupPath,
        CloudSimResponse::json(json({{"error_code", "0"}, {"device_mqtt_address", QJsonArray{entries.at(2)}}})));
    m_model->slotAccountListRefreshFinished();
    QVERIFY(!waitForLog(QStringLiteral("answered for 0 cameras")).isEmpty());
    QVERIFY(settle(m_model));
    QCOMPARE(lists.count(), 1);
}

void TestDeviceManagerCloud::refreshGivesOneLookup()
{
    QJsonArray own;
    QStringList expected;
    for (int i = 1; i <= 25; ++i) {
        own.append(cameraEntry(accountUid(i), QStringLiteral("cam %1").arg(i), QStringLiteral("pw-%1").arg(i)));
        expected.append(accountUid(i));
    }
    m_cloud->setCameras(own);
    m_cloud->sim().setHandler("POST", kLookupPath, [](const CloudSimRequest& r) { return lookupAnswer(r, 8883); });
    auto hub = std::make_unique<DeviceObject>();
    hub->createInit();
    DeviceManagerModel* model = hub->deviceManagerModel();
    addCamera(*hub->deviceListModel(), lanUid(1), QStringLiteral("lan 1"), 1);
    QSignalSpy lists(model, &DeviceManagerModel::signalSetDeviceList);

    InformationNotifier::instance()->setIsLogin(true);
    QVERIFY(waitForLog(QStringLiteral("device list refresh ended clean"), 20000).contains(accountUid(25)));
    QVERIFY(ocltest::waitUntil([&] { return lists.count() >= 1; }, 10000));
    QVERIFY(settle(model));
    // Three pages, one lookup, for the account cameras only.
    QCOMPARE(m_cloud->listRequests(), 3);
    QList<CloudSimRequest> lookups = requestsTo(kLookupPath);
    QCOMPARE(lookups.size(), 1);
    QJsonArray asked = lookups.at(0).json.object().value("header").toObject().value("device_list").toArray();
    QStringList askedUids;
    for (const QJsonValue& v : asked)
        askedUids.append(v.toString());
    QCOMPARE(askedUids, expected);
    QCOMPARE(lists.count(), 1);
    QCOMPARE(lists.at(0).at(0).toJsonArray().size(), 25);
    QCOMPARE(model->allDeviceRecords().size(), 26);

    // A rename broadcast rebuilds the model without a lookup.
    DeviceTreeItem* node = hub->deviceListModel()->onLineBranch()->child(3);
    QVERIFY(hub->updateOneIpcName(QStringLiteral("renamed"), node));
    QVERIFY(settle(model));
    QCOMPARE(requestsTo(kLookupPath).size(), 1);
    QCOMPARE(model->allDeviceRecords().at(3)->deviceName, QStringLiteral("renamed"));

    // Sign-out leaves no account camera: the MQTT device list is emptied.
    lists.clear();
    InformationNotifier::instance()->setIsLogin(false);
    QCOMPARE(lists.count(), 1);
    QCOMPARE(lists.at(0).at(0).toJsonArray(), QJsonArray());
    QVERIFY(settle(model));
    QCOMPARE(requestsTo(kLookupPath).size(), 1);
    QCOMPARE(model->allDeviceRecords().size(), 1);
    hub.reset();
}

void TestDeviceManagerCloud::staleLookupDropped_data()
{
    QTest::addColumn<bool>("signOut");
    QTest::newRow("a later lookup replaced it") << false;
    QTest::newRow("signed out meanwhile") << true;
}

void TestDeviceManagerCloud::staleLookupDropped()
{
    QFETCH(bool, signOut);

    makeModel();
    QSignalSpy lists(m_model, &DeviceManagerModel::signalSetDeviceList);
    // The first answer comes late and names port 1111; later ones 2222.
    auto served = std::make_shared<std::atomic<int>>(0);
    m_cloud->sim().setHandler("POST", kLookupPath, [served](const CloudSimRequest& r) {
        CloudSimResponse answer = lookupAnswer(r, served->fetch_add(1) == 0 ? 1111 : 2222);
        if (answer.body.contains("1111"))
            answer.delayMs = 1500;
        return answer;
    });
    m_model->slotAccountListRefreshFinished();
    QVERIFY(ocltest::waitUntil([&] { return requestsTo(kLookupPath).size() == 1; }, 10000));
    if (signOut) {
        ConfigureManager::instance()->setLoginToken(QString());
    } else {
        m_model->slotAccountListRefreshFinished();
        QVERIFY(ocltest::waitUntil([&] { return lists.count() == 1; }, 10000));
    }
    QVERIFY(!waitForLog(QStringLiteral("broker lookup answer dropped")).isEmpty());
    ConfigureManager::instance()->setLoginToken(kToken);
    QVERIFY(settle(m_model));
    QCOMPARE(lists.count(), signOut ? 0 : 1);
    if (!signOut)
        QVERIFY(lists.at(0).at(0).toJsonArray().at(0).toObject().value("url").toString().endsWith(":2222"));
}

OCL_TEST_MAIN(TestDeviceManagerCloud)
#include "tst_devicemanagercloud.moc"
