// The device-manager model's settings commands end to end (the model's own
// MQTT client, mosquitto over TLS, the camera simulator's MQTT responder):
// what each operation sends to a camera (compact JSON, exact keys), what the
// camera's answers make of the camera's record and of mqttResponse, the
// running operation's completion and time-out, the Wi-Fi list and switch, the
// firmware upgrade and its progress poll; and the faults: messages that are
// not the operation camera's own, an unanswered Wi-Fi switch, late replies,
// cameras off the current page and a poll nobody answers. What no broker
// would deliver is injected in process.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

#include "camerapeer.h"
#include "device/devicemanagermodel.h"
#include "device/mqttclient.h"
#include "live/wall/videolistmodel.h"
#include "logcapture.h"
#include "mosquittofixture.h"
#include "ocltestmain.h"
#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "requestmessagedata.h"
#include "shell/configuremanager.h"

using namespace commandstest;

// A case goes through four steps: its data function describes it as a Row, setUp() builds tree,
// wall, model and cameras, run() plays the row and compares, and cleanup() takes everything down
// and searches the log. Broker and responder outlive the cases because starting them is slow; all
// else is made anew.
class TestDeviceCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    // The cameras behind a broker, the model's own MQTT client.
    void commandTable_data();
    // Plays its rows over the broker and covers what the commands do when the cameras behave or
    // refuse.
    void commandTable();
    void faultTable_data();
    void faultTable();
    // What no camera behind a broker can send.
    void faultTableInProcess_data();
    void faultTableInProcess();

private:
    void addCamera(DeviceTreeItem* branch, const QString& uid, int mode, int detectionBase);
    // Decides how m_cameras reaches the model: InProcess uses LoopbackCameras on the model itself,
    // Broker uses the responder behind mosquitto.
    enum class Peer { InProcess, Broker };
    // The tree, the wall, the model and its cameras.
    void setUp(Peer peer);
    // The broker and the responder, once for every case.
    bool startBroker();
    void run(const Row& row);
    // What camera uid received.
    QList<QByteArray> received(const QString& uid) const { return m_cameras->rawRequests(uid); }
    DeviceMessage* record(const QString& uid) const;
    int shownRow(const QString& uid) const;

    // These four are made by setUp() and deleted by cleanup(), so they are null between cases.
    DeviceListModel* m_tree = nullptr;
    VideoListModel* m_wall = nullptr;
    DeviceManagerModel* m_model = nullptr;
    CameraPeer* m_cameras = nullptr;
    // Serves as the program's directory, into which the broker's CA certificate is installed.
    QTemporaryDir m_program;
    // Declared before the responder and so destroyed after it, which keeps the broker up while its
    // client still exists.
    std::unique_ptr<MosquittoFixture> m_broker;
    std::unique_ptr<MqttCameraResponder> m_responder;
    // Each mqttResponse of the case as text, in the order of arrival.
    QStringList m_responses;
    // Lines kept by run(), so that cleanup() can search them too after the capture has been
    // emptied.
    QStringList m_log;
};

void TestDeviceCommands::initTestCase()
{
    qRegisterMetaType<Row>();
    registerDeviceMessageMetaType();
    ocltest::LogCapture::install(QtWarningMsg);
    // The same id and token become the broker's user in startBroker(), so the model's client can
    // log in with what it finds in the configuration.
    ConfigureManager::instance()->setUserId(kUserId);
    ConfigureManager::instance()->setLoginToken(kToken);
    // Set before a model exists, since the CA certificate is looked for under this directory.
    ConfigureManager::setProgramDirForTest(m_program.path());
}

void TestDeviceCommands::cleanupTestCase()
{
    // The responder leaves before its broker is taken down.
    if (m_responder)
        m_responder->stop();
    m_responder.reset();
    m_broker.reset();
    ConfigureManager::setProgramDirForTest(QString());
}

bool TestDeviceCommands::startBroker()
{
    // Called for every broker case. Once a responder exists, this merely reports whether it is
    // still connected; a failure before that point is tried again in the next case.
    if (m_responder)
        return m_responder->isConnected();
    const QString ca = QDir(MosquittoFixture::certDir()).filePath(QStringLiteral("ca.crt"));
    // Must be in place before the model's client connects, because the broker's certificate is
    // checked against it.
    if (!MosquittoFixture::installCa(m_program.path(), ca))
        return false;
    m_broker = std::make_unique<MosquittoFixture>();
    m_broker->addUser(QStringLiteral("pc") + kUserId, kToken);
    if (!m_broker->start())
        return false;
    m_responder = std::make_unique<MqttCameraResponder>();
    MqttCameraResponder::Options options;
    // The port is known once the broker has started.
    options.port = m_broker->port();
    options.caFile = ca;
    // The responder plays these three cameras; the seven filler cameras and the LAN camera have no
    // one to answer for them.
    return m_responder->start(options, {kCamA, kCamB, kOffPage});
}

// Spreads base over the settings so that mixed-up fields show. Base 0 gives push 0, humanoid 0,
// mobile 0, sound 1, sensitivity 2, vehicle 3 and floodlight 0; base 1 gives 1, 1, 1, 2, 3, 0 and
// 1. The rows that read stored values expect exactly these numbers.
void TestDeviceCommands::addCamera(DeviceTreeItem* branch, const QString& uid, int mode, int base)
{
    DeviceMessage message;
    message.uid = uid.toLatin1();
    message.networkMode = mode;
    message.isOnLine = true;
    message.currentSsid = QStringLiteral("OldNet");
    message.msgpushEnable = base % 2;
    message.humanoidDetection = base % 2;
    message.mobileDetection = base % 4;
    message.soundDetection = (base + 1) % 4;
    message.humanoidDetectionSensitivity = (base + 2) % 4;
    message.vehicleDetection = (base + 3) % 4;
    message.floodlight = base % 3;
    message.flipmirror = 0;
    message.msgpushSchedule = kSchedule;
    auto* item = new DeviceTreeItem(branch);
    item->setDeviceMessage(&message);
    item->setDeviceName(QStringLiteral("cam ") + uid.right(2));
    branch->appendChild(item);
}

void TestDeviceCommands::setUp(Peer peer)
{
    // A failing check leaves setUp() alone, not the test function, so the callers ask
    // currentTestFailed() before they go on.
    if (peer == Peer::Broker)
        QVERIFY2(startBroker(), "broker and camera responder");
    m_tree = new DeviceListModel;
    // A and B first, seven more account cameras, the off-page one tenth,
    // then one LAN camera.
    addCamera(m_tree->onLineBranch(), kCamA, 0, 0);
    addCamera(m_tree->onLineBranch(), kCamB, 0, 0);
    // Padding to 16 digits gives uids like CAMF0000000000000001. These cameras just fill up the
    // first page.
    for (int i = 1; i <= 7; ++i)
        addCamera(m_tree->onLineBranch(), QStringLiteral("CAMF%1").arg(i, 16, 10, QLatin1Char('0')), 0, i);
    // Nine cameras come before it, which puts it beyond the rows the model shows, while its record
    // is still held.
    addCamera(m_tree->onLineBranch(), kOffPage, 0, 1);
    addCamera(m_tree->lanBranch(), QStringLiteral("LAN0000000000000001"), 1, 2);

    m_wall = new VideoListModel;
    m_model = new DeviceManagerModel;
    // Shortened before any command runs, so that rows which wait for a time-out stay quick.
    m_model->setCommandTimeoutForTest(kCommandTimeoutMs);
    m_model->setWifiRefreshDelayForTest(kWifiRefreshMs);
    m_model->setDeviceListModel(m_tree);
    m_model->setPreviewTaskHolder(m_wall);
    // Makes the model read the tree, so it has to follow setDeviceListModel().
    m_model->slotRefreshDeviceListModel(0);
    if (peer == Peer::InProcess) {
        m_cameras = new LoopbackCameras(m_model);
    } else {
        m_cameras = new ResponderCameras(m_responder.get());
        // The model's client connects to the broker and subscribes each
        // camera's reply topic.
        const QString subscribed = QStringLiteral("Received SUBSCRIBE from pc") + kUserId;
        // The broker and its log are shared by all cases, so the subscriptions of earlier ones are
        // counted first and three more are waited for.
        const int before = m_broker->countInLog(subscribed);
        QJsonArray routes;
        // Each entry sends one camera to the test broker. The list is handed over through the
        // model's own signal, so no cloud lookup is needed.
        for (const QString& uid : {kCamA, kCamB, kOffPage})
            routes.append(QJsonObject{{QStringLiteral("device_id"), uid},
                                      {QStringLiteral("cluster_id"), QStringLiteral("0")},
                                      {QStringLiteral("url"), m_broker->ipUrl()}});
        emit m_model->signalSetDeviceList(routes);
        // A broker passes an ordinary message on to current subscribers only, so a camera that
        // answered before this point would go unheard.
        QVERIFY2(ocltest::waitUntil([&] { return m_broker->countInLog(subscribed) >= before + 3; }, 15000),
                 qPrintable(m_broker->log().right(2000)));
    }

    // Drops what the set-up itself caused, so that the case is judged by its own responses and log
    // lines.
    m_responses.clear();
    m_log.clear();
    ocltest::LogCapture::take();
}

void TestDeviceCommands::cleanup()
{
    // Taken down from the user to the used: the cameras work on the model, and the model holds
    // pointers to the wall and the tree.
    delete m_cameras;
    m_cameras = nullptr;
    delete m_model;
    m_model = nullptr;
    delete m_wall;
    m_wall = nullptr;
    delete m_tree;
    m_tree = nullptr;
    // Runs pending deleteLater() calls now, so no object of this case lives on into the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Neither the Wi-Fi password nor a request payload reaches the log.
    for (const QString& line : m_log + ocltest::LogCapture::takeTexts()) {
        // Searched after the model is gone, so lines logged while it was taken down count as well.
        QVERIFY2(!line.contains(kWifiPassword), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("cmd_type")), qPrintable(line));
    }
}

// Looks through all records the model holds, not just the shown page, and skips LAN records so
// that the account camera is meant. Returns null for an unknown uid.
DeviceMessage* TestDeviceCommands::record(const QString& uid) const
{
    for (DeviceMessage* r : m_model->allDeviceRecords())
        if (r->getUid() == uid && r->networkMode == 0)
            return r;
    return nullptr;
}

// Role 258 gives the uid of a row. The result is -1 for a camera that is not on the current page.
int TestDeviceCommands::shownRow(const QString& uid) const
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->data(m_model->index(row, 0), 258).toString() == uid)
            return row;
    return -1;
}

void TestDeviceCommands::run(const Row& row)
{
    QVERIFY2(record(kCamA) && record(kCamB) && record(kOffPage), "the model holds the tree's cameras");
    // Faults and stored values must be set before the call, since a camera may answer at once.
    for (const FaultAt& f : row.faults)
        m_cameras->setFault(f.uid, f.cmd, f.fault);
    for (auto it = row.storedA.begin(); it != row.storedA.end(); ++it)
        m_cameras->setStored(kCamA, it.key(), it.value());
    if (row.prepare)
        row.prepare(m_model);

    // The values before the call, in the order of row.fields; the check of the announced rows at
    // the end compares against them by index.
    QList<QVariant> before;
    for (const Field& f : row.fields)
        before << record(f.uid)->property(f.property);
    QSignalSpy changedRows(m_model, &QAbstractItemModel::dataChanged);
    // Connected after prepare, so whatever the preparation emits is not counted as a response of
    // the case.
    connect(m_model, &DeviceManagerModel::mqttResponse, this,
            [this](QString type, QVariant d1, QVariant d2, QVariant d3, QVariant d4, QVariant d5, QVariant d6) {
                m_responses << describe({type, d1, d2, d3, d4, d5, d6});
            });

    row.call(m_model);
    // A check that fails inside the row's function leaves just that function, so the failure has
    // to be noticed here.
    if (QTest::currentTestFailed())
        return;
    // Messages no one asked for are sent after the given number of responses, which fixes their
    // place in the expected order; with 0 they go out straight away.
    if (!row.unsolicited.empty() || !row.raw.empty()) {
        QVERIFY2(ocltest::waitUntil([&] { return m_responses.size() >= row.unsolicitedAfter; }, 15000),
                 qPrintable(m_responses.join(QLatin1Char('\n'))));
        for (const Raw& r : row.raw)
            m_cameras->sendRaw(r.topic, r.payload);
        for (const Unsolicited& u : row.unsolicited)
            m_cameras->sendUnsolicited(u.uid, u.message);
    }
    const QStringList uids{kCamA, kCamB, kOffPage};
    // Counts the requests of the three answering cameras together; the comparison below is made
    // for each camera alone.
    const auto receivedCount = [&] {
        int n = 0;
        for (const QString& uid : uids)
            n += received(uid).size();
        return n;
    };
    // The result is not checked: if something is missing, the comparisons below show what it is.
    ocltest::waitUntil(
        [&] { return m_responses.size() >= row.responses.size() && receivedCount() >= int(row.sent.size()); }, 15000);
    // Waiting on after all expected events lets surplus responses and requests appear; rows
    // lengthen this time to prove that a timer was stopped.
    QTest::qWait(row.settleMs);
    m_log += ocltest::LogCapture::takeTexts();
    // From here on m_responses must not change while it is compared.
    disconnect(m_model, nullptr, this, nullptr);

    // Compares number, order and text at once.
    QCOMPARE(m_responses, row.responses);

    // What each camera received, in order: compact JSON with exactly these keys.
    for (const QString& uid : uids) {
        QStringList sent, expected;
        for (const QByteArray& json : received(uid)) {
            const QJsonDocument doc = QJsonDocument::fromJson(json);
            // Qt writes compact JSON with sorted keys and no blanks, so parsing and writing again
            // gives the same bytes just when the request already had that form.
            QVERIFY2(doc.isObject() && doc.toJson(QJsonDocument::Compact) == json, json.constData());
            sent << QString::fromUtf8(json);
        }
        // The order is checked within one camera; requests to different cameras are not ordered
        // against each other.
        for (const Sent& s : row.sent)
            if (s.uid == uid)
                expected << QString::fromUtf8(s.json);
        // For polls whose number depends on timing. With upgrade, query, query, query received and
        // upgrade, query expected, the two surplus queries are dropped. Such a row must expect at
        // least one request for each camera that receives any.
        while (row.lastSentRepeats && sent.size() > expected.size() && sent.last() == expected.last())
            sent.removeLast();
        QCOMPARE(sent, expected);
    }

    for (const Field& f : row.fields) {
        DeviceMessage* r = record(f.uid);
        QVERIFY(r);
        // The record is read by property name, which is also the name of the model's role further
        // down.
        QCOMPARE(r->property(f.property), f.value);
        // A shown row reads the new value.
        const int shown = shownRow(f.uid);
        // Cameras off the current page have no row, so for them the record alone is checked.
        if (shown >= 0) {
            // Looks up the role number by its name; a name without a role gives -1 and fails the
            // next check.
            const int role = m_model->roleNames().key(QByteArray(f.property), -1);
            QVERIFY(role > 0);
            QCOMPARE(m_model->data(m_model->index(shown, 0), role), f.value);
        }
    }
    // A shown row whose record changed was announced.
    for (int i = 0; i < int(row.fields.size()); ++i) {
        const Field& f = row.fields[i];
        const int shown = shownRow(f.uid);
        // Where the value was already the expected one, no dataChanged is due.
        if (shown < 0 || before.at(i) == f.value)
            continue;
        bool announced = false;
        for (const QList<QVariant>& args : qAsConst(changedRows)) {
            const QModelIndex from = args.at(0).toModelIndex(), to = args.at(1).toModelIndex();
            // The signal names a range of rows, so it is enough that the shown row lies within one
            // of them.
            announced = announced || (from.row() <= shown && shown <= to.row());
        }
        QVERIFY2(announced, f.property);
    }
    // An empty text means that the row makes no demand on the log.
    if (!row.logged.isEmpty()) {
        bool found = false;
        for (const QString& line : qAsConst(m_log))
            found = found || line.contains(row.logged);
        QVERIFY2(found, qPrintable(row.logged));
    }
}

// Each block fills one Row: the cameras' faults, the call, what the cameras must receive, the
// responses in order and the record's values afterwards. Fields left out keep the defaults of Row.
void TestDeviceCommands::commandTable_data()
{
    QTest::addColumn<Row>("row");
    // The inner quotes are there because describe() prints strings in quotes and numbers without
    // them.
    const QString ok = QStringLiteral("\"设置成功\"");
    const QString timeout = QStringLiteral("\"设置超时,请稍后重试\"");
    // Three cases of a list entry: a signal above 127, one that is already negative, and a network
    // without a name.
    const QJsonArray networks{QJsonObject{{QStringLiteral("ssid"), QStringLiteral("HomeNet")},
                                          {QStringLiteral("signal"), 200},
                                          {QStringLiteral("enctype"), 4}},
                              QJsonObject{{QStringLiteral("ssid"), QStringLiteral("Cafe")},
                                          {QStringLiteral("signal"), -40},
                                          {QStringLiteral("enctype"), 0}},
                              QJsonObject{{QStringLiteral("ssid"), QString()},
                                          {QStringLiteral("signal"), 10},
                                          {QStringLiteral("enctype"), 1}}};
    // 200 is read as a signed byte, 200 - 256 = -56, while -40 stays as it is. The entry with the
    // empty name is dropped.
    const QString shownNetworks = QStringLiteral(R"([{"enctype":4,"signal":-56,"ssid":"HomeNet"},)"
                                                 R"({"enctype":0,"signal":-40,"ssid":"Cafe"}])");
    const QByteArray wifiState = request(66524), wifiList = request(66416);

    {
        Row r;
        // An argument of -1 leaves that setting alone, so just the push switch and the mobile
        // detection are sent.
        r.call = [](DeviceManagerModel* m) { m->setDetectionAlarm(kCamA, 1, -1, 2, -1, -1, -1); };
        // The push switch travels together with its schedule, which the caller did not pass: it is
        // the one stored in the camera's record.
        r.sent = {{kCamA, request(66406, QJsonObject{{QStringLiteral("msgpush_enable"), 1},
                                                     {QStringLiteral("msgpush_schedule"), kSchedule}})},
                  {kCamA, valueRequest(66338, 2)}};
        r.responses =
            QStringList{"SetMsgpushEnable(1)", "SetMobileDetection(2)", "SetDetectionAlarm(true, " + ok + ")"};
        r.fields = {{kCamA, "msgpushEnable", 1}, {kCamA, "mobileDetection", 2}};
        r.settleMs = kCommandTimeoutMs + 500; // the time-out was stopped
        QTest::newRow("detection saved") << r;
    }
    {
        Row r;
        // The arguments are push, humanoid, mobile, sensitivity, sound and vehicle. The requests
        // go out in a slightly different order, with mobile before humanoid.
        r.call = [](DeviceManagerModel* m) { m->setDetectionAlarm(kCamA, 1, 1, 3, 2, 1, 0); };
        r.sent = {{kCamA, request(66406, QJsonObject{{QStringLiteral("msgpush_enable"), 1},
                                                     {QStringLiteral("msgpush_schedule"), kSchedule}})},
                  {kCamA, valueRequest(66338, 3)},
                  {kCamA, valueRequest(66436, 1)},
                  {kCamA, valueRequest(88009, 2)},
                  {kCamA, valueRequest(66374, 1)},
                  {kCamA, valueRequest(66437, 0)}};
        // Each answer is reported by itself, and the operation's own result follows after the last
        // of them.
        r.responses = QStringList{"SetMsgpushEnable(1)",
                                  "SetMobileDetection(3)",
                                  "SetHumanoidDetection(1)",
                                  "SetHumanoidDetectionSensitivity(2)",
                                  "SetSoundDetection(1)",
                                  "SetVehicleDetection(0)",
                                  "SetDetectionAlarm(true, " + ok + ")"};
        r.fields = {{kCamA, "msgpushEnable", 1},     {kCamA, "mobileDetection", 3},
                    {kCamA, "humanoidDetection", 1}, {kCamA, "humanoidDetectionSensitivity", 2},
                    {kCamA, "soundDetection", 1},    {kCamA, "vehicleDetection", 0}};
        QTest::newRow("detection, all six") << r;
    }
    {
        Row r;
        // The first value of CamFault is the status of the answer, the second suppresses the
        // answer altogether.
        r.faults = {{kCamA, 66338, CamFault{0, true}}};
        r.call = [](DeviceManagerModel* m) { m->setDetectionAlarm(kCamA, 0, -1, 2); };
        r.unsolicitedAfter = 1; // another command's answer completes nothing
        r.unsolicited = {{kCamA, message(kCamA, 66436, 1)}};
        r.sent = {{kCamA, request(66406, QJsonObject{{QStringLiteral("msgpush_enable"), 0},
                                                     {QStringLiteral("msgpush_schedule"), kSchedule}})},
                  {kCamA, valueRequest(66338, 2)}};
        r.responses =
            QStringList{"SetMsgpushEnable(0)", "SetHumanoidDetection(1)", "SetDetectionAlarm(false, " + timeout + ")"};
        // The unanswered mobile detection keeps its old value 0. The humanoid value comes from the
        // unsolicited message, which changes the record although the operation fails.
        r.fields = {{kCamA, "msgpushEnable", 0}, {kCamA, "mobileDetection", 0}, {kCamA, "humanoidDetection", 1}};
        QTest::newRow("detection, one unanswered") << r;
    }
    {
        Row r;
        // With nothing to send there is nothing to wait for, so success is reported at once.
        r.call = [](DeviceManagerModel* m) { m->setDetectionAlarm(kCamA); };
        r.responses = QStringList{"SetDetectionAlarm(true, " + ok + ")"};
        r.settleMs = 500;
        QTest::newRow("detection, all -1") << r;
    }
    {
        Row r;
        // A negative status is a refusal. It is reported for the one setting, but does not
        // complete the operation, which then ends by its time-out.
        r.faults = {{kCamA, 66352, CamFault{-1}}};
        r.call = [](DeviceManagerModel* m) { m->setImageInfoData(kCamA, 2, 1); };
        r.sent = {{kCamA, valueRequest(66435, 2)}, {kCamA, valueRequest(66352, 1)}};
        r.responses = QStringList{"SetFloodlight(2)", "SetFlipmirror(\"设置图像翻转失败\")",
                                  "SetImageInfoData(false, " + timeout + ")"};
        // The accepted floodlight value stays although the operation as a whole failed; the
        // refused flip keeps its old value.
        r.fields = {{kCamA, "floodlight", 2}, {kCamA, "flipmirror", 0}};
        QTest::newRow("image, 66352 fails") << r;
    }
    {
        Row r;
        r.call = [](DeviceManagerModel* m) { m->deviceReset(kCamA); };
        r.sent = {{kCamA, request(66370)}};
        r.responses = QStringList{"DeviceReset(true, " + ok + ")"};
        QTest::newRow("reset") << r;
    }
    {
        Row r;
        // A refused restart has no response of its own; the caller hears of it through the
        // time-out.
        r.faults = {{kCamA, 66371, CamFault{-3}}};
        r.call = [](DeviceManagerModel* m) { m->deviceRestart(kCamA); };
        r.sent = {{kCamA, request(66371)}};
        r.responses = QStringList{"DeviceRestart(false, " + timeout + ")"};
        QTest::newRow("restart refused") << r;
    }
    {
        Row r;
        // The last list holds the progress values for successive queries: the first gets 37, the
        // second 100, and 100 ends the poll.
        r.faults = {{kCamA, 66401, CamFault{0, false, 0, {}, {}, false, {37, 100}}}};
        // Without this preparation deviceUpdate() has no task and sends nothing, as the row
        // without a task shows.
        r.prepare = prepareUpgrade;
        r.call = [](DeviceManagerModel* m) { m->deviceUpdate(kCamA); };
        r.sent = {{kCamA, kUpgradeRequest}, {kCamA, valueRequest(66401, 2)}, {kCamA, valueRequest(66401, 2)}};
        r.responses = QStringList{"DeviceUpdateProgress(\"37\")", "DeviceUpdateProgress(\"100\")"};
        r.settleMs = 2500; // no further query
        QTest::newRow("upgrade 37 then 100") << r;
    }
    {
        Row r;
        // A progress of -1 with a good status is shown as 100 and ends the poll after one query.
        r.faults = {{kCamA, 66401, CamFault{0, false, 0, {}, {}, false, {-1}}}};
        r.prepare = prepareUpgrade;
        r.call = [](DeviceManagerModel* m) { m->deviceUpdate(kCamA); };
        r.sent = {{kCamA, kUpgradeRequest}, {kCamA, valueRequest(66401, 2)}};
        r.responses = QStringList{"DeviceUpdateProgress(\"100\")"};
        r.settleMs = 2500;
        QTest::newRow("upgrade -1") << r;
    }
    {
        Row r;
        // The status counts before the progress value: with -2 the 20 is not shown and the upgrade
        // is reported as failed.
        r.faults = {{kCamA, 66401, CamFault{-2, false, 0, {}, {}, false, {20}}}};
        r.prepare = prepareUpgrade;
        r.call = [](DeviceManagerModel* m) { m->deviceUpdate(kCamA); };
        r.sent = {{kCamA, kUpgradeRequest}, {kCamA, valueRequest(66401, 2)}};
        r.responses = QStringList{"DeviceUpdateProgress(\"升级失败\")"};
        r.settleMs = 2500;
        QTest::newRow("upgrade 20 with -2") << r;
    }
    {
        Row r;
        // The upgrade request itself is refused, so the failure is reported without a progress
        // query.
        r.faults = {{kCamA, 66400, CamFault{-1}}};
        r.prepare = prepareUpgrade;
        r.call = [](DeviceManagerModel* m) { m->deviceUpdate(kCamA); };
        r.sent = {{kCamA, kUpgradeRequest}};
        r.responses = QStringList{"DeviceUpdateProgress(\"升级失败\")"};
        r.settleMs = 2500; // no poll starts
        QTest::newRow("upgrade refused") << r;
    }
    {
        Row r;
        // Neither call may send or report anything, so sent and responses stay empty.
        r.call = [](DeviceManagerModel* m) {
            m->deviceUpdate(kCamA); // nothing prepared
            m->deviceUpdate(QString());
        };
        r.settleMs = 500;
        QTest::newRow("upgrade, no task") << r;
    }
    {
        Row r;
        // What the camera will answer with; the two Wi-Fi queries take their values from here.
        r.storedA = QJsonObject{{QStringLiteral("wifirssi"), QStringLiteral("-45")},
                                {QStringLiteral("current_ssid"), QStringLiteral("HomeNet")},
                                {QStringLiteral("wifilist"), networks}};
        // Choosing the current camera is enough to make the model ask for its signal and its list
        // of networks.
        r.call = [](DeviceManagerModel* m) { m->setCurrentDeviceUid(kCamA); };
        r.sent = {{kCamA, wifiState}, {kCamA, wifiList}};
        // The -56 is the strength of HomeNet in the converted list and does not have to match the
        // -45 of the separate signal query.
        r.responses = QStringList{"DeviceWifiInfo(\"-45\")", "DeviceAPList(\"HomeNet\", -56, " + shownNetworks + ")"};
        r.fields = {{kCamA, "currentSsid", QStringLiteral("HomeNet")}};
        QTest::newRow("66416 signals") << r;
    }
    {
        Row r;
        // The list query stays unanswered, so that the refresh shows up as a single response.
        r.faults = {{kCamA, 66416, CamFault{0, true}}};
        r.storedA = QJsonObject{{QStringLiteral("wifirssi"), QStringLiteral("-61")}};
        r.call = [this](DeviceManagerModel* m) {
            m->setHandoverWifi(kCamA, QStringLiteral("Cafe"), kWifiPassword, 3);
            // The record changes with the answer, before the refresh.
            QVERIFY(ocltest::waitUntil([this] { return !m_responses.isEmpty(); }, 5000));
            QCOMPARE(record(kCamA)->currentSsid, QStringLiteral("Cafe"));
        };
        r.sent = {{kCamA, request(66417, QJsonObject{{QStringLiteral("ssid"), QStringLiteral("Cafe")},
                                                     {QStringLiteral("password"), kWifiPassword},
                                                     {QStringLiteral("enctype"), 3}})},
                  {kCamA, wifiState},
                  {kCamA, wifiList}};
        // First the answer to the switch, then, after the refresh delay, the signal from the first
        // of the two follow-up queries.
        r.responses = QStringList{"SetCurrentWifiInfo(true, \"" + kSwitching + "\")", "DeviceWifiInfo(\"-61\")"};
        r.fields = {{kCamA, "currentSsid", QStringLiteral("Cafe")}};
        r.settleMs = kCommandTimeoutMs + 500; // its answer stopped the time-out
        QTest::newRow("66417 with its refresh") << r;
    }
    {
        Row r;
        r.faults = {{kCamA, 66524, CamFault{0, true}}, {kCamA, 66416, CamFault{0, true}}};
        r.call = [](DeviceManagerModel* m) {
            // Calls the method by name from a QML expression to show that QML can leave out the
            // optional arguments. The engine does not own a context property, so the model
            // outlives it.
            QQmlEngine engine;
            engine.rootContext()->setContextProperty(QStringLiteral("model"), m);
            QQmlExpression call(engine.rootContext(), nullptr,
                                QStringLiteral("model.setHandoverWifi(\"%1\")").arg(kCamA));
            call.evaluate();
            QVERIFY2(!call.hasError(), qPrintable(call.error().toString()));
        };
        // The defaults as they reach the camera: empty name, empty password and type -1.
        r.sent = {{kCamA, request(66417, QJsonObject{{QStringLiteral("ssid"), QString()},
                                                     {QStringLiteral("password"), QString()},
                                                     {QStringLiteral("enctype"), -1}})},
                  {kCamA, wifiState},
                  {kCamA, wifiList}};
        r.responses = QStringList{"SetCurrentWifiInfo(true, \"" + kSwitching + "\")"};
        // The record takes over the name that was sent, even an empty one.
        r.fields = {{kCamA, "currentSsid", QString()}};
        QTest::newRow("setHandoverWifi from QML") << r;
    }
    {
        Row r;
        // No operation runs; the row is about messages that arrive by themselves.
        r.call = [](DeviceManagerModel*) {};
        // A marker after the unknown command shows it was handled.
        r.unsolicited = {{kCamA, message(kCamA, 12345, 3)}, {kCamA, message(kCamA, 66339, 3)}};
        r.responses = QStringList{"GetMobileDetection(3)"};
        // The unknown command left the record alone: sound and floodlight still have the values
        // addCamera() gave them for base 0.
        r.fields = {{kCamA, "mobileDetection", 3}, {kCamA, "soundDetection", 1}, {kCamA, "floodlight", 0}};
        QTest::newRow("unknown cmd") << r;
    }
    {
        Row r;
        // Answered from the records, so no camera receives anything; an unknown uid gets -1 for
        // every value.
        r.call = [](DeviceManagerModel* m) {
            m->getDetectionAlarm(kCamA);
            m->getImageInfoData(kCamA);
            m->getDetectionAlarm(QStringLiteral("NOSUCHCAMERA00000000"));
            m->getImageInfoData(QStringLiteral("NOSUCHCAMERA00000000"));
        };
        r.responses = QStringList{"GetDetectionAlarmData(0, 0, 0, 1, 2, 3)", "GetImageInfoData(0, 0)",
                                  "GetDetectionAlarmData(-1, -1, -1, -1, -1, -1)", "GetImageInfoData(-1, -1)"};
        QTest::newRow("stored values") << r;
    }
}

void TestDeviceCommands::commandTable()
{
    QFETCH(Row, row);
    // Over the broker the set-up can fail, and run() needs what it builds.
    setUp(Peer::Broker);
    if (QTest::currentTestFailed())
        return;
    run(row);
}

void TestDeviceCommands::faultTable_data()
{
    QTest::addColumn<Row>("row");
    const QString timeout = QStringLiteral("\"设置超时,请稍后重试\"");
    // Sets the mobile detection alone, leaving the rest at the default -1, so that a row deals
    // with one request and one answer.
    const auto detection = [](DeviceManagerModel* m) { m->setDetectionAlarm(kCamA, -1, -1, 2); };
    // Neither A's nor B's record changes.
    const std::vector<Field> unchanged = {{kCamA, "mobileDetection", 0}, {kCamB, "mobileDetection", 0}};
    {
        Row r;
        // The fourth value of CamFault replaces the sender: the answer comes on A's topic but says
        // it is from B. It must not count for either camera.
        r.faults = {{kCamA, 66338, CamFault{0, false, 0, kCamB}}};
        r.call = detection;
        r.sent = {{kCamA, valueRequest(66338, 2)}};
        r.responses = QStringList{"SetDetectionAlarm(false, " + timeout + ")"};
        r.fields = unchanged;
        // The log must name the topic of the message that was dropped.
        r.logged = replyTopic(kCamA);
        QTest::newRow("wrong from_id") << r;
    }
    {
        Row r;
        // The fifth value moves the answer to B's reply topic while the sender stays A, the
        // reverse of the row before.
        r.faults = {{kCamA, 66338, CamFault{0, false, 0, {}, kCamB}}};
        r.call = detection;
        r.sent = {{kCamA, valueRequest(66338, 2)}};
        r.responses = QStringList{"SetDetectionAlarm(false, " + timeout + ")"};
        r.fields = unchanged;
        r.logged = replyTopic(kCamB);
        QTest::newRow("another uid's topic") << r;
    }
    {
        Row r;
        // The sixth value makes the answer something that does not parse as JSON.
        r.faults = {{kCamA, 66338, CamFault{0, false, 0, {}, {}, true}}};
        r.call = detection;
        r.sent = {{kCamA, valueRequest(66338, 2)}};
        r.responses = QStringList{"SetDetectionAlarm(false, " + timeout + ")"};
        r.fields = unchanged;
        r.logged = replyTopic(kCamA);
        QTest::newRow("not JSON") << r;
    }
    {
        Row r;
        r.faults = {{kCamA, 66338, CamFault{0, true}}};
        r.call = detection;
        // B reports the same command: its own record takes B's value, A's
        // operation stays open.
        r.unsolicited = {{kCamB, message(kCamB, 66338, 3)}};
        r.sent = {{kCamA, valueRequest(66338, 2)}};
        // B's value is reported when it arrives, and A's operation still ends in its own time-out.
        r.responses = QStringList{"SetMobileDetection(3)", "SetDetectionAlarm(false, " + timeout + ")"};
        r.fields = {{kCamA, "mobileDetection", 0}, {kCamB, "mobileDetection", 3}};
        QTest::newRow("camera B during A's operation") << r;
    }
    {
        Row r;
        // Without an answer the new network name is not taken over and the operation reports
        // failure.
        r.faults = {{kCamA, 66417, CamFault{0, true}}};
        r.call = [](DeviceManagerModel* m) { m->setHandoverWifi(kCamA, QStringLiteral("Cafe"), kWifiPassword, 3); };
        r.sent = {{kCamA, request(66417, QJsonObject{{QStringLiteral("ssid"), QStringLiteral("Cafe")},
                                                     {QStringLiteral("password"), kWifiPassword},
                                                     {QStringLiteral("enctype"), 3}})}};
        r.responses = QStringList{"SetCurrentWifiInfo(false, " + timeout + ")"};
        r.fields = {{kCamA, "currentSsid", QStringLiteral("OldNet")}};
        r.settleMs = kWifiRefreshMs + 500; // and no refresh
        QTest::newRow("unanswered Wi-Fi switch") << r;
    }
    {
        // B's switch answer neither stops nor ends A's switch.
        Row r;
        // B's refresh queries are left unanswered, so the responses show the two switch results
        // and nothing else.
        r.faults = {
            {kCamA, 66417, CamFault{0, true}}, {kCamB, 66524, CamFault{0, true}}, {kCamB, 66416, CamFault{0, true}}};
        r.call = [](DeviceManagerModel* m) { m->setHandoverWifi(kCamA, QStringLiteral("Cafe"), kWifiPassword, 3); };
        r.unsolicited = {{kCamB, QJsonObject{{QStringLiteral("cmd"), 66417},
                                             {QStringLiteral("from_id"), kCamB},
                                             {QStringLiteral("status"), 0},
                                             {QStringLiteral("ssid"), QStringLiteral("Attic")}}}};
        // The refresh follows the answer and therefore goes to B; A gets none because its switch
        // was never confirmed.
        r.sent = {{kCamA, request(66417, QJsonObject{{QStringLiteral("ssid"), QStringLiteral("Cafe")},
                                                     {QStringLiteral("password"), kWifiPassword},
                                                     {QStringLiteral("enctype"), 3}})},
                  {kCamB, request(66524)},
                  {kCamB, request(66416)}};
        r.responses = QStringList{"SetCurrentWifiInfo(true, \"" + kSwitching + "\")",
                                  "SetCurrentWifiInfo(false, " + timeout + ")"};
        r.fields = {{kCamA, "currentSsid", QStringLiteral("OldNet")}, {kCamB, "currentSsid", QStringLiteral("Attic")}};
        QTest::newRow("camera B's switch answer during A's") << r;
    }
    {
        // The list goes to the camera that sent it, not to the open one.
        Row r;
        // A's own queries stay silent, so the one list that arrives is B's.
        r.faults = {{kCamA, 66524, CamFault{0, true}}, {kCamA, 66416, CamFault{0, true}}};
        r.call = [](DeviceManagerModel* m) { m->setCurrentDeviceUid(kCamA); };
        r.unsolicited = {{kCamB, QJsonObject{{QStringLiteral("cmd"), 66416},
                                             {QStringLiteral("from_id"), kCamB},
                                             {QStringLiteral("status"), 0},
                                             {QStringLiteral("current_ssid"), QStringLiteral("Cafe")},
                                             {QStringLiteral("wifilist"),
                                              QJsonArray{QJsonObject{{QStringLiteral("ssid"), QStringLiteral("Cafe")},
                                                                     {QStringLiteral("signal"), 180},
                                                                     {QStringLiteral("enctype"), 2}}}}}}};
        r.sent = {{kCamA, request(66524)}, {kCamA, request(66416)}};
        // The signal 180 becomes 180 - 256 = -76, both in the list and for the current network.
        r.responses = QStringList{R"(DeviceAPList("Cafe", -76, [{"enctype":2,"signal":-76,"ssid":"Cafe"}]))"};
        // A keeps its network although it is the open camera; the sender decides whose record
        // changes.
        r.fields = {{kCamA, "currentSsid", QStringLiteral("OldNet")}, {kCamB, "currentSsid", QStringLiteral("Cafe")}};
        QTest::newRow("another camera's Wi-Fi list") << r;
    }
    {
        Row r;
        // The third value delays the answer, here to half a second after the time-out.
        r.faults = {{kCamA, 66338, CamFault{0, false, kCommandTimeoutMs + 500}}};
        r.call = detection;
        r.sent = {{kCamA, valueRequest(66338, 2)}};
        // The late answer still updates the record and is reported, but the operation has already
        // ended and is not completed a second time.
        r.responses = QStringList{"SetDetectionAlarm(false, " + timeout + ")", "SetMobileDetection(2)"};
        r.fields = {{kCamA, "mobileDetection", 2}};
        r.settleMs = 500;
        QTest::newRow("late reply after the time-out") << r;
    }
    {
        Row r;
        r.call = detection;
        // Waits for both responses of the finished operation, so the second answer surely comes
        // after the success.
        r.unsolicitedAfter = 2;
        r.unsolicited = {{kCamA, message(kCamA, 66338, 1)}};
        r.sent = {{kCamA, valueRequest(66338, 2)}};
        r.responses =
            QStringList{"SetMobileDetection(2)", "SetDetectionAlarm(true, \"设置成功\")", "SetMobileDetection(1)"};
        r.fields = {{kCamA, "mobileDetection", 1}};
        // Long enough for a time-out that was not stopped to appear as a surplus response.
        r.settleMs = kCommandTimeoutMs + 500;
        QTest::newRow("second reply after success") << r;
    }
    {
        Row r;
        // Checks first that the camera has no row, then reads it: the values come from its record,
        // with no request sent.
        r.call = [this](DeviceManagerModel* m) {
            QCOMPARE(shownRow(kOffPage), -1);
            m->getDetectionAlarm(kOffPage);
            m->getImageInfoData(kOffPage);
        };
        r.unsolicitedAfter = 2;
        r.unsolicited = {{kOffPage, message(kOffPage, 66435, 2)}};
        r.responses =
            QStringList{"GetDetectionAlarmData(1, 1, 1, 2, 3, 0)", "GetImageInfoData(1, 0)", "SetFloodlight(2)"};
        // A camera without a shown row still takes over what it reports.
        r.fields = {{kOffPage, "floodlight", 2}};
        QTest::newRow("off-page camera") << r;
    }
    {
        Row r;
        // The camera accepts the upgrade but answers no progress query, so nothing but the bound
        // can end the poll.
        r.faults = {{kCamA, 66401, CamFault{0, true}}};
        r.prepare = [](DeviceManagerModel* m) {
            // Lowers the limit to 2.5 seconds, before the upgrade starts its poll.
            m->setProgressBoundForTest(2500);
            prepareUpgrade(m);
        };
        r.call = [](DeviceManagerModel* m) { m->deviceUpdate(kCamA); };
        r.sent = {{kCamA, kUpgradeRequest}, {kCamA, valueRequest(66401, 2)}};
        // How many queries fit before the bound depends on timing, so repeats of the last one are
        // accepted; faultTable() checks their number.
        r.lastSentRepeats = true;
        r.responses = QStringList{"DeviceUpdateProgress(\"升级失败\")"};
        r.settleMs = 2500; // the poll is over
        r.logged = QStringLiteral("poll ended");
        QTest::newRow("poll ends at its bound") << r;
    }
}

void TestDeviceCommands::faultTableInProcess_data()
{
    QTest::addColumn<Row>("row");
    const QString timeout = QStringLiteral("\"设置超时,请稍后重试\"");
    // The same single-setting operation as in the broker table.
    const auto detection = [](DeviceManagerModel* m) { m->setDetectionAlarm(kCamA, -1, -1, 2); };
    const std::vector<Field> unchanged = {{kCamA, "mobileDetection", 0}, {kCamB, "mobileDetection", 0}};
    {
        // Only a broker that routed the command topic back could deliver this.
        Row r;
        r.call = detection;
        const QByteArray answer = QJsonDocument(message(kCamA, 66338, 2)).toJson(QJsonDocument::Compact);
        // A payload that would complete the operation, sent on the command topic, on the bare uid
        // and on an empty topic. None of them is a reply topic, so all three must be ignored.
        r.raw = {{QStringLiteral("ornet/mqtt/") + kCamA, answer}, {kCamA, answer}, {QString(), answer}};
        r.sent = {{kCamA, valueRequest(66338, 2)}};
        r.responses = QStringList{"SetDetectionAlarm(false, " + timeout + ")"};
        r.fields = unchanged;
        // The comma is the character after the topic in the log line, so a longer topic that
        // merely begins like this does not match.
        r.logged = QStringLiteral("ornet/mqtt/") + kCamA + QLatin1Char(',');
        QTest::newRow("topic outside the reply topics") << r;
    }
    {
        // A camera without a record (the client subscribes none such): its
        // answer is emitted, nothing else happens.
        Row r;
        // A's own request gets no answer in process, which is why the operation still runs into
        // its time-out.
        r.call = detection;
        const QString stranger = QStringLiteral("CAMX00000000000000X7");
        r.unsolicited = {{stranger, message(stranger, 66338, 1)}};
        r.sent = {{kCamA, valueRequest(66338, 2)}};
        r.responses = QStringList{"SetMobileDetection(1)", "SetDetectionAlarm(false, " + timeout + ")"};
        r.fields = unchanged;
        QTest::newRow("camera without a record") << r;
    }
}

void TestDeviceCommands::faultTableInProcess()
{
    QFETCH(Row, row);
    // Needs no check for a failed set-up, since the checks in setUp() belong to the broker branch.
    setUp(Peer::InProcess);
    run(row);
}

void TestDeviceCommands::faultTable()
{
    QFETCH(Row, row);
    setUp(Peer::Broker);
    if (QTest::currentTestFailed())
        return;
    run(row);
    // The generic comparison has folded the repeated queries, so this row has its count examined
    // here.
    if (QByteArray(QTest::currentDataTag()) == "poll ends at its bound") {
        // One query a second until the bound, none after it.
        const int queries = received(kCamA).size() - 1;
        QVERIFY2(queries >= 1 && queries <= 4, qPrintable(QString::number(queries)));
    }
}

OCL_TEST_MAIN(TestDeviceCommands)
#include "tst_devicecommands.moc"
