// The cloud event list against the cloud simulator's event routes: rows
// grouped by hour, paging by marker, replies that change nothing, and
// answers that arrive after the camera, the day or the rows changed.
#include <QtTest>

#include "cloudlisttest.h"
#include "records/videooperatemessage.h"

using namespace cloudtest;

Q_DECLARE_METATYPE(CloudSimResponse::Fault)

class TestCloudStoreList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init and cleanup around every data row, so each row of grouping, badReplies and
    // stale gets a fresh CloudObj, while the simulator started in initTestCase serves them all.
    void init();
    void cleanup();

    void grouping_data();
    void grouping();
    void paging();
    void badReplies_data();
    void badReplies();
    void stale_data();
    void stale();
    void staleDeletion();

private:
    // Selects the camera and waits for the answer of its first page.
    bool open(const DeviceMessage& cam);
    bool more(DeviceMessage& cam);
    bool waitResults(int n)
    {
        // The spy holds every result since init, so n is a running total: callers read the size
        // before they send and then wait for that number plus one.
        return ocltest::waitUntil([&] { return m_results->size() >= n; }, 10000);
    }
    // Runs the deferred deletes, so freed rows are gone for real.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    int eventRows() const;

    // Started once and shared by all tests; what a test leaves in it (events, switches, recorded
    // requests) is cleared by init.
    CloudFixture m_cloud;
    CloudObj* m_obj = nullptr;
    // Watches m_obj, so it is made after it and deleted before it in each test.
    QSignalSpy* m_results = nullptr;
};

void TestCloudStoreList::initTestCase()
{
    // A failed check here makes Qt Test skip all the test functions, so none of them runs without
    // the simulator.
    QVERIFY(m_cloud.startWithAccount());
}

void TestCloudStoreList::init()
{
    m_cloud.cloudEvents().reset();
    m_cloud.cloudEvents().install(m_cloud.sim());
    // Dropping the recorded requests lets paging address its own by index from 0, and keeps the
    // check in cleanup to the requests of one test.
    m_cloud.sim().clear();
    signIn();
    InformationNotifier::instance()->setIsLogin(true);
    m_obj = new CloudObj;
    m_obj->createInit();
    // Must exist before the first request, because open, more and waitResults measure progress by
    // its size.
    m_results = new QSignalSpy(m_obj, &CloudObj::requestCloudResult);
}

void TestCloudStoreList::cleanup()
{
    delete m_results;
    m_results = nullptr;
    delete m_obj;
    m_obj = nullptr;
    // Rows handed to deleteLater would otherwise wait for an event loop and could outlive the test
    // that made them.
    flushDeletes();
    QVERIFY2(!anyFlagged(m_cloud), "the client sent a request the simulator refused");
}

bool TestCloudStoreList::open(const DeviceMessage& cam)
{
    // Read before the request goes out; read afterwards, it could already include the answer, and
    // the wait would then run for a result that never comes.
    const int before = m_results->size();
    DeviceMessage copy;
    // The list is given a copy that dies when open returns, so the tests also cover a CloudObj
    // whose caller's camera object is gone while paging or deletion goes on.
    copy.copyFrom(&cam);
    m_obj->setUpPlayBackVideoItemMsg(&copy);
    return waitResults(before + 1);
}

bool TestCloudStoreList::more(DeviceMessage& cam)
{
    const int before = m_results->size();
    // The last argument false asks for the next page; true, as in paging, asks for a refresh from
    // the first page. The result's isUp carries the same value.
    m_obj->requestColundEventImages(&cam, QString(), false);
    return waitResults(before + 1);
}

int TestCloudStoreList::eventRows() const
{
    int n = 0;
    // Rows are of two kinds in one list: hour rows have a valid hourTime, event rows do not. Two
    // events at 10:05 and 10:40 make three rows, of which this counts 2.
    for (const CloudDeviceMessage* row : m_obj->cloudStoreList()->rows())
        n += row->hourTime().isValid() ? 0 : 1;
    return n;
}

void TestCloudStoreList::grouping_data()
{
    QTest::addColumn<QStringList>("times");
    // Index -> keys merged over that served element.
    QTest::addColumn<QVariantMap>("extras");
    QTest::addColumn<int>("pages");
    // The rows in the form describe gives them: each event's time, with the hour in brackets after
    // the first event of that hour.
    QTest::addColumn<QString>("expected");

    QTest::newRow("one hour") << QStringList{"10:05:00", "10:40:00"} << QVariantMap() << 1 << "10:05:00 [10] 10:40:00";
    // Events keep the order they were served in. 10:30 comes after 11:00 but joins the hour 10
    // that already exists, so no second [10] appears.
    QTest::newRow("two hours interleaved") << QStringList{"10:05:00", "11:00:00", "10:30:00"} << QVariantMap() << 1
                                           << "10:05:00 [10] 11:00:00 [11] 10:30:00";
    // The second 10:05:00 adds no row, even though it is an event of its own on the simulator.
    QTest::newRow("duplicate time") << QStringList{"10:05:00", "10:05:00", "10:06:00"} << QVariantMap() << 1
                                    << "10:05:00 [10] 10:06:00";
    // An invalid QVariant turns into a JSON null, which is merged over the served event_id. That
    // element is skipped, and the heading then follows 10:20:00 as the first event left in the
    // hour.
    QTest::newRow("missing id") << QStringList{"10:05:00", "10:20:00"}
                                << QVariantMap{{"0", QVariantMap{{"event_id", QVariant()}}}} << 1 << "10:20:00 [10]";
    QTest::newRow("bad time") << QStringList{"10:05:00", "10:20:00"}
                              << QVariantMap{{"1", QVariantMap{{"time", "25:61:00"}}}} << 1 << "10:05:00 [10]";
    QTest::newRow("missing end point") << QStringList{"10:05:00", "10:20:00"}
                                       << QVariantMap{{"0", QVariantMap{{"end_point", QVariant()}}}} << 1
                                       << "10:20:00 [10]";
    // An image address without TLS costs the event its picture, not its row: 10:20:00 is still
    // listed, with a dash after it.
    QTest::newRow("plain-http thumbnail")
        << QStringList{"10:05:00", "10:20:00"}
        << QVariantMap{{"1", QVariantMap{{"image_url", "http://127.0.0.1/thumb/ev2.jpg"}}}} << 1
        << "10:05:00 [10] 10:20:00-";
    // A page holds 16 events, so the 17th arrives alone on the second page and has to join the
    // hour row made by the first page.
    QStringList seventeen = minutes(17);
    QStringList shown;
    // Only the first time is followed by [10]; for the others an empty list is appended, which
    // adds no element and so no extra space in the joined text.
    for (int i = 0; i < seventeen.size(); ++i)
        shown << seventeen.at(i) << (i == 0 ? QStringList{"[10]"} : QStringList());
    QTest::newRow("two pages in one hour") << seventeen << QVariantMap() << 2 << shown.join(' ');
}

void TestCloudStoreList::grouping()
{
    QFETCH(QStringList, times);
    QFETCH(QVariantMap, extras);
    QFETCH(int, pages);
    QFETCH(QString, expected);

    QList<CloudEventRoutes::Event> list = events(times);
    // The keys are indexes into times and must stay within it: key "1" changes the second event.
    for (auto it = extras.cbegin(); it != extras.cend(); ++it)
        list[it.key().toInt()].extra = QJsonObject::fromVariantMap(it.value().toMap());
    m_cloud.cloudEvents().addEvents(kTwoLens, list);

    Camera cam(kTwoLens, 1, 1);
    QVERIFY(open(cam));
    // open has fetched page one already, so the loop starts at 1 and runs only for rows that want
    // more than one page.
    for (int p = 1; p < pages; ++p)
        QVERIFY(more(cam));
    // Every page has to report success, including those where a faulty element was skipped: one
    // bad element does not fail the whole reply.
    for (int i = 0; i < m_results->size(); ++i)
        QCOMPARE(resultAt(*m_results, i).result, 1);
    QCOMPARE(describe(m_obj->cloudStoreList()), expected);
    QCOMPARE(shapeFault(*m_obj), QString());

    // Every row carries the lens it was asked for; hour rows the storage
    // keys of their first event.
    for (const CloudDeviceMessage* row : m_obj->cloudStoreList()->rows()) {
        QCOMPARE(row->uid, kTwoLens);
        QCOMPARE(row->deviceType(), 1);
        QCOMPARE(row->videoIndex(), 1);
        QVERIFY(!row->bucketName.isEmpty() && !row->endPoint.isEmpty() && !row->eventDate.isEmpty());
        if (row->hourTime().isValid())
            QCOMPARE(row->eventId, row->children().first()->eventId);
        else if (!row->showImageUrl().isEmpty())
            QVERIFY(row->showImageUrl().startsWith("https://127.0.0.1:"));
    }

    // Select all marks event rows only. For two events in one hour the count is 2, although the
    // list has three rows.
    m_obj->cloudStoreList()->setAllIsSelect(true);
    QCOMPARE(m_obj->selectAllCloudVideoCount(), eventRows());
    for (const CloudDeviceMessage* row : m_obj->cloudStoreList()->rows())
        QCOMPARE(row->isSelect(), !row->hourTime().isValid());
    m_obj->cloudStoreList()->setAllIsSelect(false);
    QCOMPARE(m_obj->selectAllCloudVideoCount(), 0);
}

void TestCloudStoreList::paging()
{
    // 20 events at 16 to a page give one full page with a marker and a last page of 4 without one.
    m_cloud.cloudEvents().addEvents(kCameraA, events(minutes(20)));
    Camera cam(kCameraA);

    // The first page asks without a marker and keeps the one it gets.
    QVERIFY(open(cam));
    QCOMPARE(eventRows(), 16);
    const QString marker = m_obj->pageMarker();
    QVERIFY(!marker.isEmpty());
    QList<CloudSimRequest> asked = requestsAt(m_cloud, CloudEventRoutes::kListPath);
    QCOMPARE(asked.size(), 1);
    const QJsonObject first = asked.at(0).json.object();
    QVERIFY(!first.contains("marker"));
    QCOMPARE(first.value("date").toString(), today());
    QCOMPARE(first.value("header").toObject().value("device_list").toArray(), QJsonArray{kCameraA});

    // Loading more sends it and appends the rest.
    const QList<CloudDeviceMessage*> pageOne = m_obj->cloudStoreList()->rows();
    QVERIFY(more(cam));
    QCOMPARE(eventRows(), 20);
    // Compares pointers, not contents: the rows of page one must be the same objects in the same
    // places, with new rows only after them.
    QCOMPARE(m_obj->cloudStoreList()->rows().mid(0, pageOne.size()), pageOne);
    QCOMPARE(shapeFault(*m_obj), QString());
    asked = requestsAt(m_cloud, CloudEventRoutes::kListPath);
    QCOMPARE(asked.at(1).json.object().value("marker").toString(), marker);
    QVERIFY(m_obj->pageMarker().isEmpty());

    // After an answer without a marker, loading more starts the list again.
    QVERIFY(more(cam));
    // The third request has no marker, so its 16 events replace the 20 shown; appending them would
    // break the count below.
    asked = requestsAt(m_cloud, CloudEventRoutes::kListPath);
    QVERIFY(!asked.at(2).json.object().contains("marker"));
    QCOMPARE(eventRows(), 16);
    // The old pointers are only compared, never followed, since their rows may be deleted by now.
    // The const_cast merely fits the element type of the list.
    for (const CloudDeviceMessage* row : m_obj->cloudStoreList()->rows())
        QVERIFY(!pageOne.contains(const_cast<CloudDeviceMessage*>(row)));
    QCOMPARE(shapeFault(*m_obj), QString());

    // A refresh in the middle of paging drops the marker and replaces the list.
    QVERIFY(more(cam));
    QCOMPARE(eventRows(), 20);
    const int before = m_results->size();
    m_obj->requestColundEventImages(&cam, QString(), true);
    QVERIFY(waitResults(before + 1));
    asked = requestsAt(m_cloud, CloudEventRoutes::kListPath);
    QVERIFY(!asked.last().json.object().contains("marker"));
    QCOMPARE(eventRows(), 16);
    QCOMPARE(resultAt(*m_results, m_results->size() - 1).isUp, true);
    QCOMPARE(resultAt(*m_results, m_results->size() - 1).text, QString::fromUtf8("获取数据成功"));
    QCOMPARE(shapeFault(*m_obj), QString());
}

void TestCloudStoreList::badReplies_data()
{
    // Names the fault that badReplies sets up. The result is 1 for success, 0 for a failed request
    // or error code, and 3 for a reply whose code is fine but which brings no events.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text"); // empty: the request's own error text, errorTips untouched

    QTest::newRow("not JSON") << "notJson" << 0 << QString::fromUtf8("获取云存视频失败");
    QTest::newRow("text code") << "textCode" << 0 << QString::fromUtf8("获取云存视频失败:[E_CS_500]");
    // A code the server sends is put in brackets after the message, whether it came as text or as
    // a number; without a readable code the message stands alone.
    QTest::newRow("numeric code") << "numericCode" << 0 << QString::fromUtf8("获取云存视频失败:[7]");
    // The number 0 counts as success just like the text "0", so this row alone expects the second
    // page to be added.
    QTest::newRow("numeric 0") << "numericZero" << 1 << QString::fromUtf8("获取数据成功");
    QTest::newRow("missing code") << "missingCode" << 0 << QString::fromUtf8("获取云存视频失败");
    QTest::newRow("image_info not an array") << "objectImages" << 3 << QString::fromUtf8("获取云存视频失败");
    QTest::newRow("empty image_info") << "emptyImages" << 3 << QString::fromUtf8("获取云存视频失败");
    QTest::newRow("empty body") << "emptyBody" << 0 << QString::fromUtf8("获取云存视频失败");
    QTest::newRow("time-out") << "stall" << 0 << QString();
}

void TestCloudStoreList::badReplies()
{
    QFETCH(QString, kind);
    QFETCH(int, result);
    QFETCH(QString, text);

    m_cloud.cloudEvents().addEvents(kCameraA, events(minutes(20)));
    Camera cam(kCameraA);
    QVERIFY(open(cam));
    // Taken after a good first page, so the list has rows, groups and a marker that a bad reply
    // could damage.
    const QList<CloudDeviceMessage*> rows = m_obj->cloudStoreList()->rows();
    const int groups = m_obj->eventGroups().size();
    const QString marker = m_obj->pageMarker();

    // Undefined stands for a key that is absent, which is not the same as a JSON null; the missing
    // code row depends on that.
    CloudEventRoutes::Switches s;
    if (kind == "notJson")
        s.list.fault = CloudSimResponse::Fault::NotJson;
    else if (kind == "textCode")
        s.list.errorCode = QStringLiteral("E_CS_500");
    else if (kind == "numericCode")
        s.list.errorCode = 7;
    else if (kind == "numericZero")
        s.list.errorCode = 0;
    else if (kind == "missingCode")
        s.list.errorCode = QJsonValue(QJsonValue::Undefined);
    else if (kind == "emptyImages")
        s.emptyImageInfo = true;
    else if (kind == "emptyBody")
        s.list.fault = CloudSimResponse::Fault::EmptyBody;
    else if (kind == "stall")
        s.list.fault = CloudSimResponse::Fault::Stall;
    m_cloud.cloudEvents().setSwitches(s);
    // No switch yields an object in place of the array, so this kind sets a whole reply at the
    // list path. Its error_code is good, which leaves image_info as the only fault.
    if (kind == "objectImages")
        m_cloud.sim().setResponse("POST", CloudEventRoutes::kListPath,
                                  CloudSimResponse::json(R"({"error_code":"0","image_info":{"event_id":"x"}})"));

    const int before = m_results->size();
    m_obj->requestColundEventImages(&cam, QString(), false);
    QVERIFY(waitResults(before + 1));
    const Result r = resultAt(*m_results, before);
    QCOMPARE(r.result, result);
    QCOMPARE(r.isUp, false);
    // The time-out row fixes no wording, only that there is some text and that the page's
    // errorTips stay empty.
    if (text.isEmpty()) {
        QVERIFY(!r.text.isEmpty());
        QCOMPARE(m_obj->playBackVideoItem()->errorTips(), QString());
    } else {
        QCOMPARE(r.text, text);
        QCOMPARE(m_obj->playBackVideoItem()->errorTips(), result == 1 ? QString() : text);
    }

    if (result == 1) {
        // 16 rows from the first page and 4 from the second.
        QCOMPARE(eventRows(), 20);
        QCOMPARE(shapeFault(*m_obj), QString());
        return;
    }
    // The same row objects must remain, not equal copies, and the marker must survive so that
    // loading more can be tried again from the same place.
    QCOMPARE(m_obj->cloudStoreList()->rows(), rows);
    QCOMPARE(m_obj->eventGroups().size(), groups);
    QCOMPARE(m_obj->pageMarker(), marker);
    QCOMPARE(shapeFault(*m_obj), QString());
}

void TestCloudStoreList::stale_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("loadMore");
    QTest::addColumn<QString>("expected");

    // Each change is tried against a late first page and a late load-more, which gives eight rows;
    // the prefix keeps their names distinct.
    for (bool loadMore : {false, true}) {
        const char* what = loadMore ? "load-more, " : "first page, ";
        QTest::addRow("%scamera change", what) << "camera" << loadMore << "12:00:00 [12] 12:30:00";
        QTest::addRow("%sday change", what) << "day" << loadMore << "11:00:00 [11] 11:30:00";
        // After a sign-out or freed rows nothing may come back, so the late answer has to leave
        // the list empty.
        QTest::addRow("%ssign-out", what) << "signOut" << loadMore << "";
        QTest::addRow("%srows freed", what) << "destroy" << loadMore << "";
    }
}

void TestCloudStoreList::stale()
{
    QFETCH(QString, change);
    QFETCH(bool, loadMore);
    QFETCH(QString, expected);

    const QString yesterday = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
    m_cloud.cloudEvents().addEvents(kCameraA, events(minutes(20)));
    m_cloud.cloudEvents().addEvents(kCameraA, events({"11:00:00", "11:30:00"}, yesterday, "old"));
    m_cloud.cloudEvents().addEvents(kCameraB, events({"12:00:00", "12:30:00"}, today(), "b"));
    Camera camA(kCameraA);
    Camera camB(kCameraB);

    CloudEventRoutes::Switches s;
    // Only camera A is slow: after a change to B, B's answer comes first and A's old one lands on
    // B's rows. For the day change both answers are A's and both are delayed.
    s.delayMsOfUid.insert(kCameraA, 1000);
    const int asked = m_cloud.sim().requests().size();
    if (loadMore) {
        QVERIFY(open(camA));
        // Set only after open, so that the first page comes at once and just the load-more is held
        // back.
        m_cloud.cloudEvents().setSwitches(s);
        m_obj->requestColundEventImages(&camA, QString(), false);
    } else {
        m_cloud.cloudEvents().setSwitches(s);
        m_obj->setUpPlayBackVideoItemMsg(&camA);
    }
    // The delayed answer is still out, so this leaves out the result of open and counts only what
    // follows the change.
    const int before = m_results->size();
    // The request must have reached the simulator before the change, or no answer would be under
    // way. With load-more that is two requests, the first page and the next one; otherwise one.
    QVERIFY(m_cloud.sim().waitForRequests(asked + (loadMore ? 2 : 1), 5000));

    if (change == "camera") {
        m_obj->setUpPlayBackVideoItemMsg(&camB);
    } else if (change == "day") {
        m_obj->requestColundEventImages(&camA, yesterday, true);
    } else if (change == "signOut") {
        InformationNotifier::instance()->setIsLogin(false);
    } else {
        m_obj->cloudStoreList()->destroyAllItem();
    }
    // Frees the replaced rows before the late answer arrives, so an answer still tied to one of
    // them would meet a deleted object.
    flushDeletes();
    // A's answers come a second late; the newer ones are in by then too.
    QTest::qWait(2200);
    flushDeletes();

    QCOMPARE(describe(m_obj->cloudStoreList()), expected);
    QCOMPARE(shapeFault(*m_obj), QString());
    QList<Result> after;
    for (int i = before; i < m_results->size(); ++i)
        after << resultAt(*m_results, i);
    const bool newPage = change == "camera" || change == "day";
    // An outdated first page reports nothing, an outdated load-more reports one failure, and a new
    // camera or day reports its own result. Load-more with a camera change gives 2, first page
    // with a sign-out 0.
    QCOMPARE(after.size(), (loadMore ? 1 : 0) + (newPage ? 1 : 0));
    if (loadMore) {
        // The page's strip of the load-more closes.
        const bool first = after.at(0).isUp == false;
        // The two results may come in either order, so the load-more is picked out by isUp being
        // false.
        const Result stale = first ? after.at(0) : after.at(1);
        QCOMPARE(stale.result, 0);
        QCOMPARE(stale.isUp, false);
        QCOMPARE(stale.text, QString::fromUtf8("获取云存视频失败"));
    }
    if (newPage) {
        bool success = false;
        for (const Result& r : after)
            success = success || (r.result == 1 && r.isUp);
        QVERIFY(success);
    }
    // A check that fails above returns before this line; init signs in again, so the next test
    // does not depend on it.
    InformationNotifier::instance()->setIsLogin(true);
}

void TestCloudStoreList::staleDeletion()
{
    m_cloud.cloudEvents().addEvents(kCameraA, events({"10:05:00", "10:40:00", "11:10:00"}));
    m_cloud.cloudEvents().addEvents(kCameraB, events({"12:00:00", "12:30:00"}, today(), "b"));
    Camera camA(kCameraA);
    Camera camB(kCameraB);
    QVERIFY(open(camA));
    // Marks all three events, in two hours, for the deletion below.
    m_obj->cloudStoreList()->setAllIsSelect(true);

    CloudEventRoutes::Switches s;
    // Delays only the deletion; the list route answers at once, so camera B is on screen before
    // the answer for A arrives.
    s.remove.delayMs = 1000;
    m_cloud.cloudEvents().setSwitches(s);
    QSignalSpy tips(m_obj, &CloudObj::messageTips);
    const int asked = m_cloud.sim().requests().size();
    m_obj->deleteCloudStore();
    // Waits until the deletion is on its way; switching cameras earlier would not test an answer
    // that comes late.
    QVERIFY(m_cloud.sim().waitForRequests(asked + 1, 5000));
    QVERIFY(open(camB));
    flushDeletes();
    // Longer than the 1000 ms delay, so the deletion's answer has arrived before the checks.
    QTest::qWait(1600);
    flushDeletes();

    // The simulator removed A's events; B's rows are untouched.
    QVERIFY(m_cloud.cloudEvents().events(kCameraA, today()).isEmpty());
    QCOMPARE(describe(m_obj->cloudStoreList()), QStringLiteral("12:00:00 [12] 12:30:00"));
    QCOMPARE(shapeFault(*m_obj), QString());
    // The user has moved on to another camera, so the outcome of the old deletion raises no
    // message there.
    QCOMPARE(tips.size(), 0);
}

OCL_TEST_MAIN(TestCloudStoreList)
#include "tst_cloudstorelist.moc"
