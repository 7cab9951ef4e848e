// The cloud simulator's alarm message route on its own: the checks of a
// query, the codes of unknown accounts and cameras, the pages of the store,
// answers held by the gate and released in any order or dropped at stop, and
// the picture routes of a folder.
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include "asynrequest.h"
#include "cloudfixture.h"
#include "logcapture.h"
#include "ocltestmain.h"

namespace {

// The first uid is listed as the account's own camera, the second as one shared with it; the route
// must accept both.
const QString kUid = QStringLiteral("ALRMA000000000001");
const QString kSharedUid = QStringLiteral("ALRMS000000000003");

// The local day without dashes, as warn_date needs it; the form with dashes is one of the refused
// rows.
QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
}

// A well-formed query of page index, with patch laid over it (objects merge, null removes).
QJsonObject query(int index = 1, const QString& uid = kUid)
{
    // The seqno is written as a double because it does not fit a 32-bit int, and JSON numbers are
    // doubles anyway.
    return QJsonObject{{"header", QJsonObject{{"seqno", 1767225600000.0},
                                              {"token", CloudFixture::kTestToken},
                                              {"user_id", CloudFixture::kTestUserId},
                                              {"device_list", QJsonArray{uid}}}},
                       {"page", QJsonObject{{"mode", 0}, {"from", 1}, {"size", 15}, {"index", index}}},
                       {"warn_date", today()},
                       {"warn_type", ""}};
}

// Works on its own copy of base and calls itself for nested objects. For example, {"header":
// {"token": null}} removes the token and keeps user_id and device_list, while a plain value or an
// array replaces the old one whole.
QJsonObject patched(QJsonObject base, const QJsonObject& patch)
{
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        // Null is tested first, so it removes the key instead of being stored as a JSON null.
        if (it.value().isNull())
            base.remove(it.key());
        else if (it.value().isObject() && base.value(it.key()).isObject())
            base.insert(it.key(), patched(base.value(it.key()).toObject(), it.value().toObject()));
        else
            base.insert(it.key(), it.value());
    }
    return base;
}

// Qt writes object keys in sorted order, so equal objects give equal bytes.
QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

// Each case gets a fresh simulator from init(), with an empty store and no recorded requests.
// Cases that need one answer use the blocking CloudFixture::post(); those that need several open
// requests use AsynRequest with tagged requests.
class TestAlarmRoutes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void checks_data();
    void checks();
    void pagesOfTheStore();
    void gateReleasesInAnyOrder();
    void stopDropsHeldAnswers();
    void pictures();

private:
    // Built anew at each call, since every case has a simulator with its own base address.
    QString url() const { return m_fixture->sim().baseUrl() + AlarmRoutes::kListPath; }
    RequestMessageData request(const QJsonObject& body, const QString& tag) const;

    CloudFixture* m_fixture = nullptr;
};

void TestAlarmRoutes::initTestCase()
{
    // The type must be registered before a queued signal can carry it.
    registerRequestMessageDataMetaType();
    ocltest::LogCapture::install(QtWarningMsg);
}

void TestAlarmRoutes::init()
{
    // Runs before every data row as well, so checks() can expect exactly one recorded request.
    m_fixture = new CloudFixture;
    QVERIFY(m_fixture->startWithAccount());
    const QJsonObject shared = CloudSimAccounts::cameraEntry(kSharedUid, "Shared", "pw-s");
    // The second argument lists the account's own cameras, the third those shared with it.
    m_fixture->accounts().setCameras(CloudFixture::kTestUserName,
                                     QJsonArray{CloudSimAccounts::cameraEntry(kUid, "Front", "pw-a")},
                                     QJsonArray{shared});
}

void TestAlarmRoutes::cleanup()
{
    // Also right after an init() that failed half way, as deleting null does nothing.
    delete m_fixture;
    m_fixture = nullptr;
}

// The tag comes back with the reply, which lets a test tell apart answers that arrive in another
// order than they were asked for.
RequestMessageData TestAlarmRoutes::request(const QJsonObject& body, const QString& tag) const
{
    RequestMessageData d;
    d.type = RequestMessageData::eJsonRequest;
    d.timeout = 10000;
    d.request = QNetworkRequest(QUrl(url()));
    d.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    d.body = compact(body);
    d.tag = tag;
    return d;
}

// Each refused row changes one thing in the good query and names the field that must be reported.
// Malformed queries get status 400 with the code "check"; well-formed ones that the account may
// not make get 200 with an error code.
void TestAlarmRoutes::checks_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("field"); // of a refusal
    const QJsonObject ok = query();
    // Captures ok by reference, which holds because the lambda is used within this function only.
    auto with = [&](const QJsonObject& patch) { return patched(ok, patch); };
    QTest::newRow("well formed") << ok << 200 << "0"
                                 << "";
    QTest::newRow("shared camera") << query(1, kSharedUid) << 200 << "0"
                                   << "";
    // The null in the patch takes the token out, so this row is about a missing field, not an
    // empty one.
    QTest::newRow("no token") << with({{"header", QJsonObject{{"token", QJsonValue()}}}}) << 400 << "check"
                              << "header.token";
    QTest::newRow("user id a number") << with({{"header", QJsonObject{{"user_id", 4242}}}}) << 400 << "check"
                                      << "header.user_id";
    // Even the same uid twice is refused: the list must hold exactly one entry.
    QTest::newRow("two uids") << with({{"header", QJsonObject{{"device_list", QJsonArray{kUid, kUid}}}}}) << 400
                              << "check"
                              << "header.device_list";
    QTest::newRow("uid a number") << with({{"header", QJsonObject{{"device_list", QJsonArray{7}}}}}) << 400 << "check"
                                  << "header.device_list";
    QTest::newRow("mode 1") << with({{"page", QJsonObject{{"mode", 1}}}}) << 400 << "check"
                            << "page.mode";
    // The right value as text is still refused; the route does not convert strings to numbers.
    QTest::newRow("from \"1\"") << with({{"page", QJsonObject{{"from", "1"}}}}) << 400 << "check"
                                << "page.from";
    // One more than the accepted page size of 15.
    QTest::newRow("size 16") << with({{"page", QJsonObject{{"size", 16}}}}) << 400 << "check"
                             << "page.size";
    QTest::newRow("index 0") << with({{"page", QJsonObject{{"index", 0}}}}) << 400 << "check"
                             << "page.index";
    // Must not be cut down to page 1, so the check has to look at the fraction.
    QTest::newRow("index 1.5") << with({{"page", QJsonObject{{"index", 1.5}}}}) << 400 << "check"
                               << "page.index";
    // With the whole object gone, the report names the first of its fields, page.mode.
    QTest::newRow("no page") << with({{"page", QJsonValue()}}) << 400 << "check"
                             << "page.mode";
    QTest::newRow("date with dashes") << with({{"warn_date", QDate::currentDate().toString("yyyy-MM-dd")}}) << 400
                                      << "check"
                                      << "warn_date";
    // Eight digits, but February has no 31st day, so checking the length alone would let it pass.
    QTest::newRow("date not a day") << with({{"warn_date", "20270231"}}) << 400 << "check"
                                    << "warn_date";
    QTest::newRow("date a number") << with({{"warn_date", 20270101}}) << 400 << "check"
                                   << "warn_date";
    QTest::newRow("type 0") << with({{"warn_type", "0"}}) << 400 << "check"
                            << "warn_type";
    QTest::newRow("no type") << with({{"warn_type", QJsonValue()}}) << 400 << "check"
                             << "warn_type";
    // From here on the queries are well formed and the account check answers them, hence status
    // 200 and an empty field.
    QTest::newRow("unknown token") << with({{"header", QJsonObject{{"token", "tok-unknown"}}}}) << 200 << "E_000_003"
                                   << "";
    QTest::newRow("another user id") << with({{"header", QJsonObject{{"user_id", "1"}}}}) << 200 << "E_000_004"
                                     << "";
    // This uid is in neither list of the account.
    QTest::newRow("not the account's camera") << query(1, "OTHER000000000009") << 200 << "E_010_002"
                                              << "";
}

void TestAlarmRoutes::checks()
{
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, field);
    const CloudFixture::Answer a = CloudFixture::post(url(), compact(body));
    QCOMPARE(a.json.value("error_code").toString(), code);
    QCOMPARE(a.json.value("field").toString(), field);
    const QList<CloudSimRequest> requests = m_fixture->sim().requests();
    // Refused queries are recorded too, so the count is one for every row.
    QCOMPARE(requests.size(), 1);
    // The simulator flags exactly the requests it answers with 400.
    QCOMPARE(requests.first().flagged, status == 400);
    QCOMPARE(a.result == 1, status == 200);
    // Nothing was added to the store, so success means an empty list here.
    if (status == 200 && code == QLatin1String("0"))
        QCOMPARE(a.json.value("body_info").toObject().value("warn_msg_list").toArray().size(), 0);
}

void TestAlarmRoutes::pagesOfTheStore()
{
    AlarmRoutes& alarms = m_fixture->alarms();
    alarms.addMessages(kUid, QStringLiteral("today"), AlarmRoutes::countedMessages(40));
    // Messages stored under "today" are found under the real date.
    QCOMPARE(alarms.messages(kUid, today()).size(), 40);
    // 40 messages in pages of 15 give 15, 15 and 10; a page past the end is an empty list, not an
    // error.
    const QList<int> sizes = {15, 15, 10, 0};
    for (int page = 1; page <= 4; ++page) {
        const CloudFixture::Answer a = CloudFixture::post(url(), compact(query(page)));
        const QJsonArray list = a.json.value("body_info").toObject().value("warn_msg_list").toArray();
        QCOMPARE(list.size(), sizes.at(page - 1));
        if (page == 3) {
            // The 31st newest: types cycle through the table and 6, one minute apart from 23:59.
            const QJsonObject first = list.first().toObject();
            // The 31st message has index 30, and 30 % 14 is 2, so it carries the third type of the
            // table. Thirty minutes before 23:59 is 23:29.
            QCOMPARE(first.value("event_type").toInt(), AlarmRoutes::kCycledTypes.at(30 % 14));
            QCOMPARE(first.value("event_time").toString(), QStringLiteral("23:29:00"));
            // Messages carry the day with dashes, although the query must send it without them.
            QCOMPARE(first.value("event_date").toString(), QDate::currentDate().toString("yyyy-MM-dd"));
            QCOMPARE(first.value("event_file_url").toString(),
                     m_fixture->sim().baseUrl() + QStringLiteral("/alarm/pic/31.png"));
        }
    }
    // The answers of one page, and of all.
    AlarmRoutes::Answer noBody;
    noBody.noBodyInfo = true;
    // Set for page 2 alone. The answer set below holds for all queries, yet page 2 keeps this one:
    // the more exact setting wins whichever is set last.
    alarms.setAnswer(kUid, QStringLiteral("today"), 2, noBody);
    AlarmRoutes::Answer notArray;
    notArray.listNotArray = true;
    alarms.setAnswer(notArray);
    // Whole bodies are compared, so an additional key would fail as well.
    QCOMPARE(CloudFixture::post(url(), compact(query(2))).body, QByteArray("{\"error_code\":\"0\"}"));
    QCOMPARE(CloudFixture::post(url(), compact(query(1))).body,
             QByteArray("{\"body_info\":{\"warn_msg_list\":{}},\"error_code\":\"0\"}"));
}

void TestAlarmRoutes::gateReleasesInAnyOrder()
{
    AlarmRoutes& alarms = m_fixture->alarms();
    CloudSim& sim = m_fixture->sim();
    // 20 messages give 15 on page 1 and 5 on page 2, so the count shows which page an answer
    // belongs to.
    alarms.addMessages(kUid, QStringLiteral("today"), AlarmRoutes::countedMessages(20));
    // An empty day and page 0 hold this camera's queries for every day and page.
    alarms.setGate(kUid, QString(), 0);
    AsynRequest client;
    QStringList answered;
    connect(&client, &BaseRequest::signalResponseRequest, this, [&](const RequestMessageData& d) {
        // One entry per answer, such as "first:15": the tag, then the number of messages.
        answered.append(d.tag.toString() + QLatin1Char(':')
                        + QString::number(QJsonDocument::fromJson(d.replyData)
                                              .object()
                                              .value("body_info")
                                              .toObject()
                                              .value("warn_msg_list")
                                              .toArray()
                                              .size()));
    });
    client.startRequest(request(query(1), "first"));
    client.startRequest(request(query(2), "second"));
    client.startRequest(request(query(2), "again"));
    const QString one = AlarmRoutes::gateKey(kUid, today(), 1);
    const QString two = AlarmRoutes::gateKey(kUid, today(), 2);
    // All three must be held before anything is released, or the order of the answers would depend
    // on their arrival.
    QVERIFY(sim.waitForHeld(one, 10000));
    QVERIFY(sim.waitForHeld(two, 10000));
    QVERIFY(sim.waitForHeld(two + "#2", 10000));
    // Recorded on arrival, answered only when released.
    QCOMPARE(sim.requests().size(), 3);
    // Leaves time for an answer that slipped through the gate to show up.
    QTest::qWait(200);
    QVERIFY(answered.isEmpty());
    // The second query for page 2 goes first, then page 1, then the other one; each is waited for
    // before the next is released.
    QVERIFY(sim.release(two + "#2"));
    QVERIFY(ocltest::waitUntil([&] { return answered.size() == 1; }, 10000));
    QVERIFY(sim.release(one));
    QVERIFY(ocltest::waitUntil([&] { return answered.size() == 2; }, 10000));
    QVERIFY(sim.release(two));
    QVERIFY(ocltest::waitUntil([&] { return answered.size() == 3; }, 10000));
    // Page 2 asked twice: whichever came second was held under "#2".
    QVERIFY2(answered.at(0).endsWith(":5") && answered.at(2).endsWith(":5"), qPrintable(answered.join(' ')));
    QCOMPARE(answered.at(1), QStringLiteral("first:15"));
    // The two answers for page 2 belong to different requests, so neither was answered twice.
    QVERIFY(answered.at(0) != answered.at(2));
    // A released key is gone and cannot be released again.
    QVERIFY(!sim.release(one));
    QVERIFY(sim.heldKeys().isEmpty());
    // Another camera is not held.
    alarms.clearGate();
    alarms.setGate(kSharedUid);
    // Were this query held, the blocking post would not come back with result 1.
    QCOMPARE(CloudFixture::post(url(), compact(query(1))).result, 1);
}

void TestAlarmRoutes::stopDropsHeldAnswers()
{
    CloudSim& sim = m_fixture->sim();
    // Without arguments the gate holds every camera's queries.
    m_fixture->alarms().setGate();
    AsynRequest client;
    QList<int> results;
    connect(&client, &BaseRequest::signalResponseRequest, this,
            [&](const RequestMessageData& d) { results.append(d.result); });
    client.startRequest(request(query(1), "held"));
    const QString key = AlarmRoutes::gateKey(kUid, today(), 1);
    QVERIFY(sim.waitForHeld(key, 10000));
    sim.stop();
    QVERIFY(sim.heldKeys().isEmpty());
    // Stopping has emptied the gate, so there is nothing left to answer.
    QVERIFY(!sim.release(key));
    // The client sees the connection go, never an answer.
    QVERIFY(ocltest::waitUntil([&] { return !results.isEmpty(); }, 10000));
    // Exactly one signal with result 2; a successful answer has result 1.
    QCOMPARE(results, QList<int>{2});
}

void TestAlarmRoutes::pictures()
{
    QTemporaryDir dir;
    // Writes 1.png to 3.png into the folder.
    QVERIFY(m_fixture->alarmPicturesInto(dir.path(), 3));
    QFile odd(dir.filePath("bad name.png"));
    QVERIFY(odd.open(QIODevice::WriteOnly));
    odd.write("x");
    odd.close();
    // A file whose name does not fit must not make loading fail; it is left out, as the 404 below
    // shows.
    QVERIFY(m_fixture->alarms().loadPictures(dir.path()));
    m_fixture->alarms().installPictures(m_fixture->sim());
    QNetworkAccessManager network;
    // Waits in place until the reply is finished, then hands over body and status. A request that
    // got no HTTP reply gives status 0.
    auto get = [&](const QString& path, QByteArray* body) {
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(m_fixture->sim().baseUrl() + path)));
        ocltest::waitUntil([&] { return reply->isFinished(); }, 10000);
        *body = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    };
    QByteArray body;
    QCOMPARE(get("/alarm/pic/2.png", &body), 200);
    QFile two(dir.filePath("2.png"));
    QVERIFY(two.open(QIODevice::ReadOnly));
    QCOMPARE(body, two.readAll());
    QImage image;
    QVERIFY(image.loadFromData(body, "PNG"));
    QCOMPARE(image.size(), QSize(64, 48));
    // One past the last picture written.
    QCOMPARE(get("/alarm/pic/4.png", &body), 404);
    // %20 is the space in the name of the odd file, which exists in the folder but is not served.
    QCOMPARE(get("/alarm/pic/bad%20name.png", &body), 404);
    // Whether taken as written or resolved to /alarm/2.png, this names no picture.
    QCOMPARE(get("/alarm/pic/../2.png", &body), 404);
    int fetches = 0;
    for (const CloudSimRequest& r : m_fixture->sim().requests())
        fetches += r.method == "GET" ? 1 : 0;
    // The three refused fetches are recorded like the served one.
    QCOMPARE(fetches, 4);
}

OCL_TEST_MAIN(TestAlarmRoutes)
#include "tst_alarmroutes.moc"
