// The alarm message models against the cloud simulator through a real device
// hub: the camera list and its rebuilds, the query's body and when none is
// sent, how each reply and each record is read, paging, late answers of
// older queries, and deletion with queries in flight.
#include <QAbstractItemModelTester>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include "accountcloud.h"
#include "device/deviceobject.h"
#include "device/getdevicewranmessagefromserver.h"
#include "device/msgwrandevlist.h"
#include "device/msgwraninfo.h"
#include "logcapture.h"
#include "ocltestmain.h"
#include "records/devicelistmodel.h"
#include "records/devicetreeitem.h"
#include "shell/configuremanager.h"
#include "shell/informationnotifier.h"

using namespace devicetest;

namespace {

const QString kUidA = QStringLiteral("ALRMA000000000001");
const QString kUidB = QStringLiteral("ALRMB000000000002");
const QString kUidShared = QStringLiteral("ALRMS000000000003");
const QString kUidLan = QStringLiteral("ALRML000000000004");
// Tests match this text as a substring and as the start of a line, so it has to equal the logged
// prefix character for character.
const QString kFailure = QStringLiteral("告警消息获取失败:");
const QString kDropped = QStringLiteral("MsgWranInfo: "); // its lines tell of dropped replies

// Compact form such as 20270101. It keys the messages stored in the simulator and is also what the
// query carries as warn_date; records show the dashed form instead.
QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
}

QString daysAgo(int n)
{
    return QDate::currentDate().addDays(-n).toString(QStringLiteral("yyyyMMdd"));
}

// Turns 20270101 into 2027-01-01, the form in which a record's date begins. Text that does not
// parse as yyyyMMdd gives an empty string.
QString dashed(const QString& day)
{
    return QDate::fromString(day, QStringLiteral("yyyyMMdd")).toString(QStringLiteral("yyyy-MM-dd"));
}

// Builds one stored message at 10:00:00. Fields in extra take the place of the default ones; a
// test that needs full control of the JSON sets element on the message instead.
AlarmRoutes::Message message(const QJsonObject& extra, const QString& picture = QStringLiteral("1.png"))
{
    AlarmRoutes::Message m;
    m.time = QStringLiteral("10:00:00");
    m.picture = picture;
    m.extra = extra;
    return m;
}

} // namespace

// QTest::addColumn and QFETCH need both types known to the meta-type system, and the macro has to
// stand outside any namespace, so it sits here between the helpers and the class.
Q_DECLARE_METATYPE(AlarmRoutes::Answer)
Q_DECLARE_METATYPE(AlarmRoutes::Message)

class TestMsgWran : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before each data row as well as each plain test, so every row gets its own simulator
    // and hub.
    void init();
    void cleanup();

    void cameraList();
    void notices_data();
    void notices();
    void emptyListCalls();
    void requestBody_data();
    void requestBody();
    void nothingSent_data();
    void nothingSent();
    void replyTable_data();
    void replyTable();
    void longReplyIsCut();
    void unknownResult();
    void recordTable_data();
    void recordTable();
    void paging();
    void otherQueryReplaces();
    void gateOrders_data();
    void gateOrders();
    void deletionWithQueriesWaiting();

private:
    bool start();
    // Both this and info() go through m_hub, so neither may be called once the hub is deleted.
    // deletionWithQueriesWaiting() takes its pointers beforehand for that reason.
    MsgWranDevList* list() const { return m_hub->msgWranDevList(); }
    MsgWranInfo* info() const { return list()->msgWranInfoModel(); }
    CloudFixture& fixture() { return m_cloud->fixture(); }
    AlarmRoutes& alarms() { return fixture().alarms(); }
    int indexOf(const QString& uid) const;
    QList<QJsonObject> queryBodies() const;
    // Asks and waits for msgInfoModelChanged.
    bool ask(const QString& uid, const QString& day, int page);
    void askNoWait(const QString& uid, const QString& day, int page);
    QStringList logLines(const QString& part);

    AccountCloud* m_cloud = nullptr;
    DeviceObject* m_hub = nullptr;
    // Log lines already taken from the capture. They are kept so that repeated searches still find
    // them and cleanup() can check them.
    QStringList m_log;
};

void TestMsgWran::initTestCase()
{
    ocltest::LogCapture::install(QtWarningMsg);
}

// The capture is drained before the hub starts, because several tests count log lines exactly and
// a line left by an earlier test would spoil the count.
void TestMsgWran::init()
{
    m_cloud = new AccountCloud;
    m_log.clear();
    ocltest::LogCapture::take();
    QVERIFY(start());
}

// Brings up the simulator, then its cameras, then the hub, and returns true once the list shows
// the account's three cameras. It returns false if the simulator does not start or the list does
// not fill within 15 seconds.
bool TestMsgWran::start()
{
    if (!m_cloud->start())
        return false;
    // The shared camera is granted permission 201 alone, which does not include messages:
    // cameraList() expects isSupportMsgWarnInfo() to be false for it.
    const QJsonObject shared = patched(
        cameraEntry(kUidShared, QStringLiteral("Shared"), QStringLiteral("pw-s")),
        QJsonObject{{"morvik_info", QJsonObject{{"relation_type", "2"}, {"share_permissions", QJsonArray{201}}}}});
    // The trailing 2 makes Yard the two-lens camera, which must still take up a single row.
    m_cloud->setCameras(QJsonArray{cameraEntry(kUidA, QStringLiteral("Front"), QStringLiteral("pw-a")),
                                   cameraEntry(kUidB, QStringLiteral("Yard"), QStringLiteral("pw-b"), 2)},
                        QJsonArray{shared});
    m_hub = new DeviceObject;
    m_hub->createInit();
    // A LAN camera beside the account ones.
    DeviceTreeItem* lan = m_hub->deviceListModel()->lanBranch();
    // Push support is switched on, so the absence of this camera from the message list cannot be
    // put down to that flag.
    DeviceMessage record;
    record.uid = kUidLan.toLatin1();
    record.deviceName = QStringLiteral("Lan");
    record.networkMode = 1;
    record.isSupportMsgPush = true;
    auto* node = new DeviceTreeItem(lan);
    node->setDeviceMessage(&record);
    node->setDeviceName(record.deviceName);
    lan->appendChild(node);
    InformationNotifier::instance()->setIsLogin(true);
    m_hub->slotHandleRequestDeviceList();
    // Two owned cameras and one shared make 3. The tree holds a fourth, the LAN one, which must
    // not be counted.
    return ocltest::waitUntil([&] { return list()->rowCount() == 3; }, 15000);
}

// The hub goes before the simulator it talks to. After deletionWithQueriesWaiting() m_hub is
// already null and the delete does nothing. The login flag lives in a singleton, so it is put back
// for the next test.
void TestMsgWran::cleanup()
{
    delete m_hub;
    m_hub = nullptr;
    InformationNotifier::instance()->setIsLogin(false);
    delete m_cloud;
    m_cloud = nullptr;
    // Runs the pending deleteLater() calls now, so that anything logged by those destructors is
    // still part of the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Neither the token nor a camera password reaches the log.
    for (const QString& line : m_log + ocltest::LogCapture::takeTexts()) {
        // The loop covers both the lines logLines() has already moved into m_log and those still
        // in the capture; either set alone would leave some unchecked.
        QVERIFY2(!line.contains(kToken), qPrintable(line));
        // Every password set in start() begins with pw-, so this one prefix covers them all.
        QVERIFY2(!line.contains(QLatin1String("pw-")), qPrintable(line));
    }
}

// A uid that is not listed gives -1. As nothingSent() shows, a query for -1 is not sent, so ask()
// would then wait out its ten seconds and return false.
int TestMsgWran::indexOf(const QString& uid) const
{
    for (int i = 0; i < list()->rowCount(); ++i)
        if (list()->getDeviceUid(i).toByteArray() == uid.toLatin1())
            return i;
    return -1;
}

// The simulator records the hub's other requests too, so only those to the message list path are
// kept. The size of the result is the number of queries that arrived.
QList<QJsonObject> TestMsgWran::queryBodies() const
{
    QList<QJsonObject> bodies;
    for (const CloudSimRequest& r : m_cloud->fixture().sim().requests())
        if (r.path == AlarmRoutes::kListPath)
            bodies.append(r.json.object());
    return bodies;
}

void TestMsgWran::askNoWait(const QString& uid, const QString& day, int page)
{
    // The empty third argument goes out as warn_type, as requestBody() shows.
    list()->getDevMsgWranFromServer(indexOf(uid), day, QString(), page);
}

// True as soon as the model reports a change, even for an empty page. Failed and dropped replies
// emit nothing, so tests of those use askNoWait() and watch the log instead.
bool TestMsgWran::ask(const QString& uid, const QString& day, int page)
{
    // The spy is created before the query is sent, so no signal can slip past it.
    QSignalSpy changed(info(), &MsgWranInfo::msgInfoModelChanged);
    askNoWait(uid, day, page);
    return changed.wait(10000);
}

// Returns all matching lines since init(), not just the new ones, so counts add up within a test.
// Taking the texts empties the capture; without the copy in m_log, a second call from a
// waitUntil() loop would lose what the first one saw.
QStringList TestMsgWran::logLines(const QString& part)
{
    m_log += ocltest::LogCapture::takeTexts();
    QStringList out;
    for (const QString& line : qAsConst(m_log))
        if (line.contains(part))
            out.append(line);
    return out;
}

// --- The camera list ------------------------------------------------------------------------------

void TestMsgWran::cameraList()
{
    // Both testers stay attached to the end of the test and check every insert and reset below,
    // reporting a broken model rule as a test failure.
    QAbstractItemModelTester devices(list(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester messages(info(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Account cameras only, the two-lens one once, in the tree's order.
    QCOMPARE(list()->rowCount(), 3);
    QStringList names;
    QList<QByteArray> uids;
    for (int i = 0; i < 3; ++i) {
        const QModelIndex index = list()->index(i, 0);
        names.append(list()->data(index, MsgWranDevList::NameRole).toString());
        const QVariant uid = list()->data(index, MsgWranDevList::UidRole);
        // The uid is handed out as a QByteArray, not a QString; indexOf() compares it in that
        // form.
        QCOMPARE(uid.userType(), int(QMetaType::QByteArray));
        uids.append(uid.toByteArray());
        QCOMPARE(list()->getDeviceUid(i), uid);
    }
    QCOMPARE(names, (QStringList{"Front", "Yard", "Shared"}));
    QCOMPARE(uids, (QList<QByteArray>{kUidA.toLatin1(), kUidB.toLatin1(), kUidShared.toLatin1()}));
    QCOMPARE(list()->roleNames().value(MsgWranDevList::NameRole), QByteArray("name"));
    QCOMPARE(list()->roleNames().value(MsgWranDevList::UidRole), QByteArray("uid"));
    QVERIFY(list()->isSupportMsgWarnInfo(0));
    QVERIFY(list()->isSupportMsgWarnInfo(1));
    QVERIFY(!list()->isSupportMsgWarnInfo(2)); // shared without the message right
    // The list is flat: an index under a parent is invalid and a row has no children.
    QVERIFY(!list()->index(0, 0, list()->index(0, 0)).isValid());
    QCOMPARE(list()->rowCount(list()->index(0, 0)), 0);

    // With 15 messages to a page, 20 give a full first page and 5 on the second, so the testers
    // see both a reset and an insert.
    alarms().addMessages(kUidA, today(), AlarmRoutes::countedMessages(20));
    QVERIFY(ask(kUidA, today(), 1));
    QVERIFY(ask(kUidA, today(), 2));
    QCOMPARE(info()->rowCount(), 20);
    QCOMPARE(info()->rowCount(info()->index(0, 0)), 0);
    // Valid indexes run from row 0 to 19 in column 0, so row 20 and column 1 are each just
    // outside.
    QVERIFY(!info()->index(20, 0).isValid());
    QVERIFY(!info()->index(0, 1).isValid());
    // A rebuild under the testers.
    list()->slotRefreshDeviceListModel(0);
    QCOMPARE(list()->rowCount(), 3);
    // Rebuilding the camera list also drops the messages shown, even though the same cameras come
    // back.
    QCOMPARE(info()->rowCount(), 0);
}

void TestMsgWran::notices_data()
{
    QTest::addColumn<QVariant>("notice");
    QTest::addColumn<bool>("rebuilds");
    // Of the four notices only the number 1 leaves the list alone. The empty text stands for a
    // notice that is not a number at all, and it must cause a rebuild.
    QTest::newRow("1: LAN only") << QVariant(1) << false;
    QTest::newRow("0") << QVariant(0) << true;
    QTest::newRow("empty text") << QVariant(QString()) << true;
    QTest::newRow("2") << QVariant(2) << true;
}

void TestMsgWran::notices()
{
    QFETCH(QVariant, notice);
    QFETCH(bool, rebuilds);
    alarms().addMessages(kUidA, today(), AlarmRoutes::countedMessages(5));
    QVERIFY(ask(kUidA, today(), 1));
    QCOMPARE(info()->rowCount(), 5);
    // The spies are made after the first query, so they count only what the notice causes.
    QSignalSpy reset(list(), &QAbstractItemModel::modelReset);
    QSignalSpy count(list(), &MsgWranDevList::devlistCountChanged);
    QSignalSpy changed(info(), &MsgWranInfo::msgInfoModelChanged);
    list()->slotRefreshDeviceListModel(notice);
    // Checked straight after the call with no waiting: the slot has to reset the list, announce
    // the count and empty the messages before it returns, each exactly once.
    QCOMPARE(reset.count(), rebuilds ? 1 : 0);
    QCOMPARE(count.count(), rebuilds ? 1 : 0);
    QCOMPARE(changed.count(), rebuilds ? 1 : 0);
    QCOMPARE(info()->rowCount(), rebuilds ? 0 : 5);
    QCOMPARE(list()->rowCount(), 3);
}

void TestMsgWran::emptyListCalls()
{
    // Sign-out empties the account branch: the list follows.
    InformationNotifier::instance()->setIsLogin(false);
    QVERIFY(ocltest::waitUntil([&] { return list()->rowCount() == 0; }, 5000));
    // Row 0 of an empty list and a negative row are both out of range, and both give an empty
    // text.
    QCOMPARE(list()->getDeviceUid(0), QVariant(QString()));
    QCOMPARE(list()->getDeviceUid(-1), QVariant(QString()));
    QVERIFY(!list()->isSupportMsgWarnInfo(0));
    QVERIFY(!list()->index(0, 0).isValid());
    QVERIFY(!list()->data(list()->index(0, 0), MsgWranDevList::NameRole).isValid());
    list()->getDevMsgWranFromServer(0, today(), QString(), 1);
    // No signal tells that nothing was sent, so a fixed pause gives a wrongly sent query time to
    // reach the simulator before the count.
    QTest::qWait(300);
    QCOMPARE(queryBodies().size(), 0);
}

// --- The request ------------------------------------------------------------------------------

void TestMsgWran::requestBody_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("sent");
    QTest::newRow("page 1") << 1 << 1;
    QTest::newRow("page 2") << 2 << 2;
    // Pages start at 1. A request for page 0 or a negative page is sent as page 1 instead of being
    // refused.
    QTest::newRow("page 0") << 0 << 1;
    QTest::newRow("page -3") << -3 << 1;
}

void TestMsgWran::requestBody()
{
    QFETCH(int, asked);
    QFETCH(int, sent);
    // Lower bound for seqno, which is the time of sending in milliseconds. It must lie between
    // this moment and the check below.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // Yard has no stored messages here, but the empty reply still raises the signal that ask()
    // waits for.
    QVERIFY(ask(kUidB, daysAgo(1), asked));
    const QList<CloudSimRequest> requests = fixture().sim().requests();
    QList<CloudSimRequest> queries;
    for (const CloudSimRequest& r : requests)
        if (r.path == AlarmRoutes::kListPath)
            queries.append(r);
    QCOMPARE(queries.size(), 1);
    const CloudSimRequest& r = queries.first();
    QVERIFY(!r.flagged);
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(!r.tlsProtocol.isEmpty());
    const QJsonObject header = r.json.object().value("header").toObject();
    // JSON numbers are read as doubles. Present-day milliseconds have 13 digits, well within the
    // 53 bits a double holds exactly, so the cast loses nothing.
    const qint64 seqno = qint64(header.value("seqno").toDouble());
    QVERIFY(seqno >= before && seqno <= QDateTime::currentMSecsSinceEpoch());
    // The body is compared byte for byte. QJsonObject keeps its keys sorted, hence header, page,
    // warn_date, warn_type. The size of 15 is the page length on which the row counts in the other
    // tests rest.
    const QByteArray expected =
        "{\"header\":{\"device_list\":[\"" + kUidB.toLatin1() + "\"],\"seqno\":" + QByteArray::number(seqno)
        + ",\"token\":\"" + kToken.toLatin1() + "\",\"user_id\":\"" + kUserId.toLatin1()
        + "\"},\"page\":{\"from\":1,\"index\":" + QByteArray::number(sent) + ",\"mode\":0,\"size\":15},\"warn_date\":\""
        + daysAgo(1).toLatin1() + "\",\"warn_type\":\"\"}";
    QCOMPARE(r.body, expected);
}

void TestMsgWran::nothingSent_data()
{
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("index");
    QTest::newRow("no date") << QString() << kToken << 0;
    QTest::newRow("no token") << today() << QString() << 0;
    QTest::newRow("index -1") << today() << kToken << -1;
    // Three cameras occupy indexes 0 to 2, so 3 is the first one past the end.
    QTest::newRow("index past the end") << today() << kToken << 3;
}

void TestMsgWran::nothingSent()
{
    QFETCH(QString, day);
    QFETCH(QString, token);
    QFETCH(int, index);
    // The token is kept in a singleton, so the good value has to be put back before the second
    // half of the test.
    ConfigureManager::instance()->setLoginToken(token);
    QSignalSpy changed(info(), &MsgWranInfo::msgInfoModelChanged);
    list()->getDevMsgWranFromServer(index, day, QString(), 1);
    QTest::qWait(500);
    QCOMPARE(queryBodies().size(), 0);
    QCOMPARE(changed.count(), 0);
    // The same fetcher still sends a good query afterwards.
    ConfigureManager::instance()->setLoginToken(kToken);
    QVERIFY(ask(kUidA, today(), 1));
    // Exactly one body also shows that the refused query was not stored and sent along with the
    // good one.
    QCOMPARE(queryBodies().size(), 1);
}

// --- Replies ------------------------------------------------------------------------------

void TestMsgWran::replyTable_data()
{
    QTest::addColumn<AlarmRoutes::Answer>("answer");
    QTest::addColumn<int>("rowsAfter"); // -1: unchanged and no signal
    QTest::addColumn<QString>("logged");
    using F = CloudSimResponse::Fault;
    // Answers with a given error_code. An Undefined value leaves the key out of the JSON
    // altogether, which the row without a code relies on.
    auto code = [](const QJsonValue& c) {
        AlarmRoutes::Answer a;
        a.route.errorCode = c;
        return a;
    };
    auto fault = [](F f) {
        AlarmRoutes::Answer a;
        a.route.fault = f;
        return a;
    };
    AlarmRoutes::Answer noBody;
    noBody.noBodyInfo = true;
    AlarmRoutes::Answer notArray;
    notArray.listNotArray = true;
    // Success may come as the text "0" or as the number 0. The 4 is the number of messages stored
    // for yesterday, the day replyTable() asks for.
    QTest::newRow("\"0\"") << code(QStringLiteral("0")) << 4 << QString();
    QTest::newRow("0") << code(0) << 4 << QString();
    QTest::newRow("E_010_001") << code(QStringLiteral("E_010_001")) << -1 << kFailure + "E_010_001";
    QTest::newRow("1") << code(1) << -1 << kFailure + "1";
    // With no code to expect, the bare prefix is given. The test uses startsWith(), so whatever
    // follows the prefix is left open.
    QTest::newRow("no code") << code(QJsonValue(QJsonValue::Undefined)) << -1 << kFailure;
    QTest::newRow("not JSON") << fault(F::NotJson) << -1 << kFailure;
    QTest::newRow("JSON array") << fault(F::JsonArray) << -1 << kFailure;
    QTest::newRow("html500") << fault(F::Html500) << -1 << kFailure;
    QTest::newRow("empty body") << fault(F::EmptyBody) << -1 << kFailure;
    QTest::newRow("close mid body") << fault(F::CloseMidBody) << -1 << kFailure;
    // Relies on the 500 ms limit that replyTable() sets before the query.
    QTest::newRow("time-out") << fault(F::Stall) << -1 << kFailure;
    // A success code without a usable list counts as an empty page. Since the day differs from the
    // one shown, the six old rows are replaced by none and the signal is still sent.
    QTest::newRow("no body_info") << noBody << 0 << QString();
    QTest::newRow("list not an array") << notArray << 0 << QString();
}

// Shows six messages of today, then asks for yesterday with the row's answer. A good reply must
// replace the six rows; a failed one must leave them in place and log exactly one line.
void TestMsgWran::replyTable()
{
    QFETCH(AlarmRoutes::Answer, answer);
    QFETCH(int, rowsAfter);
    QFETCH(QString, logged);
    alarms().addMessages(kUidA, today(), AlarmRoutes::countedMessages(6));
    alarms().addMessages(kUidA, daysAgo(1), AlarmRoutes::countedMessages(4));
    // This query runs before setAnswer(), so it still gets a normal reply and fills the model.
    QVERIFY(ask(kUidA, today(), 1));
    QCOMPARE(info()->rowCount(), 6);
    list()->fetcher()->setQueryTimeoutForTest(500);
    alarms().setAnswer(answer);
    QSignalSpy changed(info(), &MsgWranInfo::msgInfoModelChanged);
    QSignalSpy result(list()->fetcher(), &getDeviceWranMessageFromServer::signal_QueryMsgInfoResult);
    askNoWait(kUidA, daysAgo(1), 1);
    if (rowsAfter >= 0) {
        QVERIFY(changed.wait(10000));
        QCOMPARE(info()->rowCount(), rowsAfter);
        QCOMPARE(result.count(), 1);
        QCOMPARE(logLines(kFailure).size(), 0);
        return;
    }
    // A failure emits no signal, so its log line is the one thing to wait for.
    QVERIFY(ocltest::waitUntil([&] { return !logLines(kFailure).isEmpty(); }, 10000));
    const QStringList lines = logLines(kFailure);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(logged), qPrintable(lines.first()));
    // Allows a signal that trails the log line to show up before the counts are checked.
    QTest::qWait(100);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(result.count(), 0);
    QCOMPARE(info()->rowCount(), 6);
    // The count alone could match by chance; the date proves that the rows are still today's.
    QCOMPARE(info()->records().first()->date.left(10), dashed(today()));
}

void TestMsgWran::longReplyIsCut()
{
    // Far longer than the 256 bytes that may be logged, so an uncut reply would fail the size
    // check.
    const QByteArray pad(3000, 'x');
    fixture().sim().setResponse("POST", AlarmRoutes::kListPath,
                                CloudSimResponse::json("{\"error_code\":\"E_1\",\"pad\":\"" + pad + "\"}"));
    askNoWait(kUidA, today(), 1);
    QVERIFY(ocltest::waitUntil([&] { return !logLines(kFailure).isEmpty(); }, 10000));
    const QString line = logLines(kFailure).first();
    QVERIFY2(line.startsWith(kFailure + "E_1 {\"error_code\""), qPrintable(line));
    QVERIFY(line.contains(QLatin1String("xxx")));
    // Sizes are taken in UTF-8 bytes because the prefix holds Chinese characters of three bytes
    // each. After the prefix and the code, at most 256 bytes of the reply may follow.
    QVERIFY(line.toUtf8().size() <= (kFailure + "E_1 ").toUtf8().size() + 256);
}

// Calls the slot directly, without the network. Result 0 must count as a failure although the
// reply text itself reports success.
void TestMsgWran::unknownResult()
{
    QSignalSpy result(list()->fetcher(), &getDeviceWranMessageFromServer::signal_QueryMsgInfoResult);
    RequestMessageData data;
    data.result = 0;
    // The tag names a listed camera, today and the current generation, so the reply cannot be
    // turned away as an old one; only the result value is out of order.
    data.tag = QVariantMap{{"tag", "QueryWarnMsgList"},
                           {"uid", kUidA},
                           {"date", today()},
                           {"page", 1},
                           {"generation", list()->generation()}};
    data.replyData = "{\"error_code\":\"0\",\"body_info\":{\"warn_msg_list\":[]}}";
    list()->fetcher()->slot_HttpResponse(data);
    // Comparing the whole list means exactly one line and nothing after the message, so the reply
    // text must not be logged here.
    QCOMPARE(logLines(kFailure), QStringList{kFailure + QStringLiteral("网络异常")});
    QCOMPARE(result.count(), 0);
}

// --- Records ------------------------------------------------------------------------------

void TestMsgWran::recordTable_data()
{
    QTest::addColumn<AlarmRoutes::Message>("sent");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("img"); // "*": the simulator's URL
    QTest::addColumn<QString>("date");
    const QString day = dashed(today());
    // Each known type with the text shown for it. Type 6 is not among the known ones and gives an
    // empty text.
    const QList<QPair<int, QString>> types = {{0, "移动侦测告警"},   {3, "人体感应告警"},
                                              {5, "电池电量低告警"}, {7, "声音侦测告警"},
                                              {100, "人脸侦测告警"}, {101, "电梯呼叫告警"},
                                              {102, "人形侦测告警"}, {103, "猫咪侦测告警"},
                                              {104, "狗狗侦测告警"}, {200, "有人出现"},
                                              {201, "有人逗留"},     {202, "门铃呼叫"},
                                              {203, "门铃强拆告警"}, {6, ""}};
    for (const auto& t : types)
        QTest::addRow("type %d", t.first) << message({{"event_type", t.first}}) << t.second << "*" << day + " 10:00:00";
    // A missing type reads as type 0. A type that is present but not a whole number, as in the
    // next rows, gives an empty text: "3" is not converted and 3.5 is not rounded.
    QTest::newRow("type absent") << message({{"event_type", QJsonValue()}}) << "移动侦测告警"
                                 << "*" << day + " 10:00:00";
    QTest::newRow("type \"3\"") << message({{"event_type", "3"}}) << ""
                                << "*" << day + " 10:00:00";
    QTest::newRow("type 3.5") << message({{"event_type", 3.5}}) << ""
                              << "*" << day + " 10:00:00";
    // The whole element is given here so that a real null reaches the model. In extra, as in the
    // row above named for an absent type, a null value means the field is missing.
    AlarmRoutes::Message nullType = message({});
    nullType.element = QJsonObject{{"event_type", QJsonValue::Null},
                                   {"event_date", "2027-01-01"},
                                   {"event_time", "01:02:03"},
                                   {"event_file_url", "https://h.example/a.png"}};
    QTest::newRow("type null") << nullType << ""
                               << "https://h.example/a.png"
                               << "2027-01-01 01:02:03";
    // An address is kept, unchanged, if it has the scheme http or https in any letter case and
    // also a host. Other schemes, relative paths, an address without a scheme and one with an
    // empty host all become an empty text.
    const QList<QPair<QString, QString>> urls = {
        {"https://127.0.0.1:9/alarm/pic/1.png?sig=a", "https://127.0.0.1:9/alarm/pic/1.png?sig=a"},
        {"HTTPS://127.0.0.1:9/alarm/pic/1.png", "HTTPS://127.0.0.1:9/alarm/pic/1.png"},
        {"http://127.0.0.1:9/alarm/pic/1.png", "http://127.0.0.1:9/alarm/pic/1.png"},
        {"file:///etc/passwd", ""},
        {"qrc:/general/image/logo.png", ""},
        {"image://captureScreen/a.png", ""},
        {"data:image/png;base64,iVBORw0KGgo=", ""},
        {"javascript:alert(1)", ""},
        {"alarm/pic/1.png", ""},
        {"//127.0.0.1:9/alarm/pic/1.png", ""},
        {"https:///alarm/pic/1.png", ""},
        {"", ""}};
    for (const auto& u : urls)
        QTest::addRow("url %s", qPrintable(u.first))
            << message({{"event_file_url", u.first}}) << "移动侦测告警" << u.second << day + " 10:00:00";
    QTest::newRow("url a number") << message({{"event_file_url", 7}}) << "移动侦测告警"
                                  << "" << day + " 10:00:00";
    QTest::newRow("no url") << message({}, QString()) << "移动侦测告警"
                            << "" << day + " 10:00:00";
    // Date and time are joined by a space. A number and a missing value each count as empty, so
    // the space is all that remains; 20270101 is not turned into text.
    QTest::newRow("date and time not text")
        << message({{"event_date", 20270101}, {"event_time", QJsonValue()}}) << "移动侦测告警"
        << "*"
        << " ";
}

void TestMsgWran::recordTable()
{
    QFETCH(AlarmRoutes::Message, sent);
    QFETCH(QString, type);
    QFETCH(QString, img);
    QFETCH(QString, date);
    // The odd element is skipped: a text, a number and null before the one read.
    for (const QJsonValue& odd : {QJsonValue("text"), QJsonValue(7), QJsonValue(QJsonValue::Null)}) {
        AlarmRoutes::Message m;
        m.element = odd;
        alarms().addMessages(kUidA, today(), {m});
    }
    alarms().addMessages(kUidA, today(), {sent});
    QVERIFY(ask(kUidA, today(), 1));
    // Four elements were sent, and the three odd ones leave no blank rows behind.
    QCOMPARE(info()->rowCount(), 1);
    const QModelIndex row = info()->index(0, 0);
    QCOMPARE(info()->data(row, MsgWranInfo::TypeRole).toString(), type);
    // Qt Test calls the data function before init(), when no simulator is running, so the rows
    // cannot know its address. The * is replaced here, where it is known.
    const QString expectedImg = img == QLatin1String("*") ? fixture().sim().baseUrl() + "/alarm/pic/1.png" : img;
    QCOMPARE(info()->data(row, MsgWranInfo::ImgRole).toString(), expectedImg);
    QCOMPARE(info()->data(row, MsgWranInfo::DateRole).toString(), date);
    QCOMPARE(info()->data(row, MsgWranInfo::DevRole).toString(), QString());
    // The numbers are Qt::UserRole + 1 to + 4, with Qt::UserRole being 256. Reordering the roles
    // would change them.
    QCOMPARE(info()->roleNames(), (QHash<int, QByteArray>{{257, "img"}, {258, "type"}, {259, "dev"}, {260, "date"}}));
}

// --- Paging ------------------------------------------------------------------------------

void TestMsgWran::paging()
{
    // Exactly three full pages of 15, which leaves page 4 empty.
    alarms().addMessages(kUidA, today(), AlarmRoutes::countedMessages(45));
    QSignalSpy inserted(info(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(info(), &QAbstractItemModel::modelReset);
    QVERIFY(ask(kUidA, today(), 1));
    QCOMPARE(info()->lastPage(), 1);
    QVERIFY(ask(kUidA, today(), 2));
    QVERIFY(ask(kUidA, today(), 3));
    QCOMPARE(info()->rowCount(), 45);
    QCOMPARE(info()->lastPage(), 3);
    QCOMPARE(info()->property("lastPage").toInt(), 3);
    // Page 1 resets the model; pages 2 and 3 are appended as rows 15 to 29 and 30 to 44. Arguments
    // 1 and 2 of rowsInserted are the first and the last new row.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted.at(0).at(1).toInt(), 15);
    QCOMPARE(inserted.at(0).at(2).toInt(), 29);
    QCOMPARE(inserted.at(1).at(1).toInt(), 30);
    QCOMPARE(inserted.at(1).at(2).toInt(), 44);
    // Newest first, one minute apart, across the pages.
    QCOMPARE(info()->records().at(14)->date.right(8), QStringLiteral("23:45:00"));
    // Counting down from 23:59 at row 0, row 14 is 23:45 and ends page 1, and row 15 opens page 2
    // at 23:44. A gap or a repeat at the page border would show here.
    QCOMPARE(info()->records().at(15)->date.right(8), QStringLiteral("23:44:00"));

    // A second page 2 is dropped.
    QSignalSpy changed(info(), &MsgWranInfo::msgInfoModelChanged);
    askNoWait(kUidA, today(), 2);
    // A dropped reply changes nothing in the model, so the test waits for its log line.
    QVERIFY(ocltest::waitUntil([&] { return logLines(kDropped).size() == 1; }, 10000));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(info()->rowCount(), 45);

    // An empty page 4 adds nothing and keeps the last page.
    QVERIFY(ask(kUidA, today(), 4));
    QCOMPARE(info()->rowCount(), 45);
    QCOMPARE(info()->lastPage(), 3);
    QCOMPARE(inserted.count(), 2);

    // A new page 1 starts again.
    QVERIFY(ask(kUidA, today(), 1));
    QCOMPARE(reset.count(), 2);
    QCOMPARE(info()->rowCount(), 15);
    QCOMPARE(info()->lastPage(), 1);
}

void TestMsgWran::otherQueryReplaces()
{
    alarms().addMessages(kUidA, today(), AlarmRoutes::countedMessages(30));
    alarms().addMessages(kUidB, today(), AlarmRoutes::countedMessages(20));
    QVERIFY(ask(kUidA, today(), 1));
    QVERIFY(ask(kUidA, today(), 2));
    QCOMPARE(info()->rowCount(), 30);
    // Another camera's page 2 replaces the list, whatever its page.
    QSignalSpy reset(info(), &QAbstractItemModel::modelReset);
    QVERIFY(ask(kUidB, today(), 2));
    QCOMPARE(reset.count(), 1);
    // Page 2 of 20 messages holds the last 5. They replace the 30 rows of the other camera, and
    // page 1 is not fetched to fill in.
    QCOMPARE(info()->rowCount(), 5);
    QCOMPARE(info()->uid(), kUidB);
    QCOMPARE(info()->lastPage(), 2);
    // clearMsgInfoList empties at once.
    QSignalSpy changed(info(), &MsgWranInfo::msgInfoModelChanged);
    list()->clearMsgInfoList();
    // Checked without waiting, so the signal has to be sent before clearMsgInfoList() returns. A
    // last page of 0 marks the empty state.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(info()->rowCount(), 0);
    QCOMPARE(info()->lastPage(), 0);
}

// --- Late answers ------------------------------------------------------------------------------

void TestMsgWran::gateOrders_data()
{
    // The text picks a branch in gateOrders(). The last branch is a plain else, so a new row with
    // an unknown text would run the page order case.
    QTest::addColumn<QString>("order");
    QTest::newRow("A's page 1 after B's") << "cameras";
    QTest::newRow("day 1's page 2 after day 2's page 1") << "days";
    QTest::newRow("refresh while page 2 waits") << "refresh";
    QTest::newRow("sign-out while a query waits") << "signOut";
    QTest::newRow("page 3 before page 2") << "pages";
}

// With the gate set, the simulator holds each reply until its key is released, so the test decides
// the order of arrival whatever the order of asking.
void TestMsgWran::gateOrders()
{
    QFETCH(QString, order);
    CloudSim& sim = fixture().sim();
    // The three amounts differ, so the row count tells whose answer is shown: 15 for a first page
    // of today, 7 for yesterday, 3 for Yard.
    alarms().addMessages(kUidA, today(), AlarmRoutes::countedMessages(45));
    alarms().addMessages(kUidA, daysAgo(1), AlarmRoutes::countedMessages(7));
    alarms().addMessages(kUidB, today(), AlarmRoutes::countedMessages(3));
    QSignalSpy changed(info(), &MsgWranInfo::msgInfoModelChanged);
    // Lets one held reply through and waits until the model reports it. The wait for the held key
    // comes first because the query may not have reached the simulator yet.
    auto released = [&](const QString& uid, const QString& day, int page) {
        const int before = changed.count();
        const QString key = AlarmRoutes::gateKey(uid, day, page);
        return sim.waitForHeld(key, 10000) && sim.release(key)
               && ocltest::waitUntil([&] { return changed.count() > before; }, 10000);
    };
    // The late one: released last, dropped with one line and no signal.
    auto lateDropped = [&](const QString& uid, const QString& day, int page) {
        const int before = changed.count();
        const QString key = AlarmRoutes::gateKey(uid, day, page);
        return sim.waitForHeld(key, 10000) && sim.release(key)
               && ocltest::waitUntil([&] { return logLines(kDropped).size() == 1; }, 10000)
               && changed.count() == before;
    };

    if (order == QLatin1String("cameras")) {
        alarms().setGate();
        askNoWait(kUidA, today(), 1);
        askNoWait(kUidB, today(), 1);
        QVERIFY(released(kUidB, today(), 1));
        QVERIFY(lateDropped(kUidA, today(), 1));
        QCOMPARE(info()->rowCount(), 3);
        QCOMPARE(info()->uid(), kUidB);
    } else if (order == QLatin1String("days")) {
        // Asked before the gate is set; ask() would otherwise wait for a reply that nobody
        // releases.
        QVERIFY(ask(kUidA, daysAgo(1), 1));
        alarms().setGate();
        askNoWait(kUidA, daysAgo(1), 2);
        askNoWait(kUidA, today(), 1);
        QVERIFY(released(kUidA, today(), 1));
        QVERIFY(lateDropped(kUidA, daysAgo(1), 2));
        QCOMPARE(info()->rowCount(), 15);
        QCOMPARE(info()->records().first()->date.left(10), dashed(today()));
    } else if (order == QLatin1String("refresh")) {
        QVERIFY(ask(kUidA, today(), 1));
        alarms().setGate();
        // Here camera, day and page all fit the rows shown. Only the newer page 1 query makes this
        // answer late; if it were taken, there would be 30 rows instead of 15.
        askNoWait(kUidA, today(), 2);
        askNoWait(kUidA, today(), 1);
        QVERIFY(released(kUidA, today(), 1));
        QVERIFY(lateDropped(kUidA, today(), 2));
        QCOMPARE(info()->rowCount(), 15);
        QCOMPARE(info()->lastPage(), 1);
    } else if (order == QLatin1String("signOut")) {
        alarms().setGate();
        askNoWait(kUidA, today(), 1);
        // Makes sure the query is really on its way before the sign-out; otherwise there might be
        // no late reply to drop.
        QVERIFY(sim.waitForHeld(AlarmRoutes::gateKey(kUidA, today(), 1), 10000));
        InformationNotifier::instance()->setIsLogin(false);
        QVERIFY(ocltest::waitUntil([&] { return list()->rowCount() == 0; }, 5000));
        // Emptying the list on sign-out emits this signal too, so the count is reset before the
        // late reply is released.
        changed.clear();
        QVERIFY(lateDropped(kUidA, today(), 1));
        QCOMPARE(info()->rowCount(), 0);
    } else {
        QVERIFY(ask(kUidA, today(), 1));
        alarms().setGate();
        askNoWait(kUidA, today(), 2);
        askNoWait(kUidA, today(), 3);
        QVERIFY(released(kUidA, today(), 3));
        // Page 3 is accepted while page 2 is missing: 15 + 15 rows, and the last page is already
        // 3.
        QCOMPARE(info()->rowCount(), 30);
        QCOMPARE(info()->lastPage(), 3);
        QVERIFY(released(kUidA, today(), 2));
        QCOMPARE(info()->rowCount(), 45);
        QList<int> pages;
        for (const MsgWranInfo::Record* r : info()->records())
            pages.append(r->page);
        // Page 2 has to be put between pages 1 and 3, not at the end, so the page numbers must run
        // upwards. Row 15 below is then the first message of page 2.
        QVERIFY(std::is_sorted(pages.begin(), pages.end()));
        QCOMPARE(info()->records().at(15)->date.right(8), QStringLiteral("23:44:00"));
        // Both pages belong to the query being shown, so arriving out of order must not count as
        // late.
        QCOMPARE(logLines(kDropped).size(), 0);
    }
}

// --- Deletion ------------------------------------------------------------------------------

void TestMsgWran::deletionWithQueriesWaiting()
{
    CloudSim& sim = fixture().sim();
    alarms().addMessages(kUidA, today(), AlarmRoutes::countedMessages(45));
    alarms().setGate();
    askNoWait(kUidA, today(), 1);
    askNoWait(kUidA, today(), 2);
    askNoWait(kUidB, today(), 1);
    // All three must have reached the simulator before the hub is deleted, or fewer queries would
    // be in flight.
    QVERIFY(ocltest::waitUntil([&] { return sim.heldKeys().size() == 3; }, 10000));
    // Guarded pointers, taken while the hub still exists; they turn null when their objects are
    // destroyed.
    QPointer<MsgWranDevList> devices = list();
    QPointer<MsgWranInfo> messages = info();
    QPointer<getDeviceWranMessageFromServer> fetcher = list()->fetcher();
    int results = 0;
    // Context object for the connection. It is declared after results and so destroyed before it,
    // which ends the connection while the captured counter still exists.
    QObject guard;
    connect(fetcher, &getDeviceWranMessageFromServer::signal_QueryMsgInfoResult, &guard, [&] { ++results; });
    delete m_hub;
    // Keeps cleanup() from deleting the hub a second time.
    m_hub = nullptr;
    // Gone at once, not at a later flush of deferred deletes.
    QVERIFY(devices.isNull());
    QVERIFY(messages.isNull());
    QVERIFY(fetcher.isNull());
    for (const QString& key : sim.heldKeys())
        sim.release(key); // false when the connection went with the client
    // Gives the released replies time to arrive and run any handler that outlived the fetcher.
    QTest::qWait(300);
    QCOMPARE(results, 0);
}

OCL_TEST_MAIN(TestMsgWran)
#include "tst_msgwran.moc"
