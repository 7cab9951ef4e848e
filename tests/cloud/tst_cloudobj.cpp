// The cloud object against the cloud simulator: deleting selected events,
// and the play URL of an event, its failures, the blocking wait and the
// player it starts or stops.
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include "cloud/cloudstoreplaytask.h"
#include "cloudlisttest.h"
#include "records/devicetreeitem.h"
#include "records/notifymessage.h"
#include "records/videooperatemessage.h"

using namespace cloudtest;

namespace {
// First argument of messageTips when a play request fails; the deletion test compares its own
// command name in the same position.
const QString kPlayCommand = QStringLiteral("playCloudVideo");
} // namespace

// One simulator serves all the tests, while the cloud object and its spies are rebuilt around
// every test function and data row. The tests drive the object through its public calls and judge
// it by three things: the requests the simulator recorded, the signals the spies caught, and the
// state of the list and the player.
class TestCloudObj : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, but init and cleanup around every row of a data table, so
    // rows can't see each other's list, tips or player.
    void initTestCase();
    void init();
    void cleanup();

    void deletion_data();
    void deletion();
    void playLens_data();
    void playLens();
    void playFailures_data();
    void playFailures();
    void playTimeOutKeepsTimers();
    void changeDuringWait_data();
    void changeDuringWait();
    void changeDuringPlayback_data();
    void changeDuringPlayback();
    void lanCamera();
    void renamedCamera();
    void destroyWhileBusy();

private:
    // Returns true once the camera's event list has been answered with result 1; false on another
    // result or after 10 seconds.
    bool open(const DeviceMessage& cam);
    CloudDeviceMessage* eventRow(const QString& eventId) const;
    CloudStorePlayTask* player() const { return m_obj->playTask(); }
    // One of the changes that must end or prevent playback.
    void applyChange(const QString& change);
    // Objects passed to deleteLater() die only when their DeferredDelete event is delivered. This
    // delivers those events at once, so a test need not return to an event loop first.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    CloudFixture m_cloud;
    // Owned by the test and null between tests. destroyWhileBusy deletes it early and must null
    // it, because cleanup deletes it again.
    CloudObj* m_obj = nullptr;
    QSignalSpy* m_results = nullptr;
    QSignalSpy* m_tips = nullptr;
};

void TestCloudObj::initTestCase()
{
    QVERIFY(m_cloud.startWithAccount());
}

void TestCloudObj::init()
{
    // The simulator is emptied before the object exists, so request counts and events start from
    // nothing for each row.
    m_cloud.cloudEvents().reset();
    m_cloud.sim().clear();
    signIn();
    // The sign-out rows set this shared flag to false, and it outlives the cloud object.
    InformationNotifier::instance()->setIsLogin(true);
    m_obj = new CloudObj;
    m_obj->createInit();
    // The spies are attached after createInit(), so signals sent during set-up are not counted.
    m_results = new QSignalSpy(m_obj, &CloudObj::requestCloudResult);
    m_tips = new QSignalSpy(m_obj, &CloudObj::messageTips);
}

void TestCloudObj::cleanup()
{
    // After destroyWhileBusy all three pointers are already null, and these deletes do nothing.
    delete m_results;
    delete m_tips;
    m_results = m_tips = nullptr;
    delete m_obj;
    m_obj = nullptr;
    flushDeletes();
    InformationNotifier::instance()->setIsLogin(true);
    // This check stands last because a failing QVERIFY2 returns at once; placed earlier it would
    // skip the teardown and spoil the next test.
    QVERIFY2(!anyFlagged(m_cloud), "the client sent a request the simulator refused");
}

bool TestCloudObj::open(const DeviceMessage& cam)
{
    // Results already in the spy must not satisfy the wait. With 2 entries before the call, it
    // waits for a third and reads index 2.
    const int before = m_results->size();
    // The set-up call takes a non-const pointer, so the caller's camera is copied rather than
    // passed on.
    DeviceMessage copy;
    copy.copyFrom(&cam);
    m_obj->setUpPlayBackVideoItemMsg(&copy);
    return ocltest::waitUntil([&] { return m_results->size() > before; }, 10000)
           && resultAt(*m_results, before).result == 1;
}

// Finds an event by id, skipping hour rows, which are recognised by their valid hourTime. Returns
// null when the id is not in the list. The row belongs to the list, so look it up again after the
// list changes.
CloudDeviceMessage* TestCloudObj::eventRow(const QString& eventId) const
{
    for (CloudDeviceMessage* row : m_obj->cloudStoreList()->rows())
        if (!row->hourTime().isValid() && row->eventId == eventId)
            return row;
    return nullptr;
}

// An unknown name changes nothing. The "play" row of changeDuringWait is handled by that test
// itself and never gets here.
void TestCloudObj::applyChange(const QString& change)
{
    if (change == "camera") {
        Camera camB(kCameraB);
        m_obj->setUpPlayBackVideoItemMsg(&camB);
    } else if (change == "reset") {
        m_obj->resetPlayBackVideoItemMsg();
    } else if (change == "close") {
        m_obj->closeCloudVideo();
    } else if (change == "signOut") {
        InformationNotifier::instance()->setIsLogin(false);
    }
}

void TestCloudObj::deletion_data()
{
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QList<int>>("selected"); // rows of the list, hour rows included
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("sent"); // ids of "event_list"; empty: no request
    QTest::addColumn<QString>("message");  // empty: none
    QTest::addColumn<QString>("after");

    // Indices count hour rows: 0 is 10:05:00, 1 is [10], 2 is 10:40:00, 3 is 11:10:00 and 4 is
    // [11]. An hour row follows the first event of its hour, so selecting index 1 alone selects no
    // event and must end in a message without a request.
    const QStringList three{"10:05:00", "10:40:00", "11:10:00"};
    // The list: 10:05:00 [10] 10:40:00 11:10:00 [11]
    QTest::newRow("nothing selected") << three << QList<int>{1} << "" << QStringList() << "没有选择需要删除的视频"
                                      << "10:05:00 [10] 10:40:00 11:10:00 [11]";
    // The selected hour row adds no id to the request, and it stays in the list because 10:40:00
    // still belongs to it.
    QTest::newRow("one of an hour's two") << three << QList<int>{0, 1} << "" << QStringList{"ev1"} << ""
                                          << "[10] 10:40:00 11:10:00 [11]";
    // Index 3 is the only event of hour 11, so its hour row has to disappear with it.
    QTest::newRow("last of its hour") << three << QList<int>{3} << "" << QStringList{"ev3"} << ""
                                      << "10:05:00 [10] 10:40:00";
    // Index 1 is the hour row, so the four selected events are ev1 to ev4. The simulator deletes
    // part of them: 10:05:00 and 10:15:00 go, the other two must stay, and no message is expected.
    QTest::newRow("partial success") << QStringList{"10:05:00", "10:10:00", "10:15:00", "10:20:00"}
                                     << QList<int>{0, 2, 3, 4} << "partial" << QStringList{"ev1", "ev2", "ev3", "ev4"}
                                     << ""
                                     << "[10] 10:10:00 10:20:00";
    // A refused deletion must leave the list as it was, including the row that was selected.
    QTest::newRow("refusal") << three << QList<int>{0} << "refuse" << QStringList{"ev1"} << "删除云存视频失败"
                             << "10:05:00 [10] 10:40:00 11:10:00 [11]";
}

void TestCloudObj::deletion()
{
    QFETCH(QStringList, times);
    QFETCH(QList<int>, selected);
    QFETCH(QString, mode);
    QFETCH(QStringList, sent);
    QFETCH(QString, message);
    QFETCH(QString, after);

    m_cloud.cloudEvents().addEvents(kCameraA, events(times));
    QVERIFY(open(Camera(kCameraA)));
    const QList<CloudDeviceMessage*> rows = m_obj->cloudStoreList()->rows();
    for (int i : selected)
        rows.at(i)->setIsSelect(true);
    // The body names the list's first row, which the deletion may free.
    const QString firstDate = rows.first()->eventDate;
    const QString firstEndPoint = rows.first()->endPoint;
    CloudEventRoutes::Switches s;
    s.partialDelete = mode == "partial";
    if (mode == "refuse")
        s.remove.errorCode = QStringLiteral("E_CS_403");
    m_cloud.cloudEvents().setSwitches(s);

    // Counted before the call, so both branches below can tell a new deletion request from none.
    const int asked = requestsAt(m_cloud, CloudEventRoutes::kDeletePath).size();
    m_obj->deleteCloudStore();
    if (!sent.isEmpty()) {
        QVERIFY(ocltest::waitUntil([&] { return requestsAt(m_cloud, CloudEventRoutes::kDeletePath).size() > asked; },
                                   5000));
        // The answer is in once its rows are gone, or after a message.
        ocltest::waitUntil(
            [&] { return describe(m_obj->cloudStoreList()) == after && !message.isEmpty() == !m_tips->isEmpty(); },
            5000);
        const QJsonObject body = requestsAt(m_cloud, CloudEventRoutes::kDeletePath).last().json.object();
        QCOMPARE(body.value("header").toObject().value("device_list").toArray(), QJsonArray{kCameraA});
        QCOMPARE(body.value("date").toString(), firstDate);
        QCOMPARE(body.value("endpoint").toString(), firstEndPoint);
        // The key is spelled "endpoint" in the body; the other spelling must not slip in beside
        // it.
        QVERIFY(!body.contains("end_point"));
        QStringList ids;
        for (const QJsonValue& v : body.value("event_list").toArray()) {
            const QJsonObject entry = v.toObject();
            // QJsonObject returns its keys sorted, so the expected names are in alphabetical
            // order, and an extra or missing key fails the comparison. The parentheses keep the
            // macro from splitting the braced list at its commas.
            QCOMPARE(QStringList(entry.keys()), (QStringList{"bucket_name", "date", "endpoint", "event_id"}));
            ids << entry.value("event_id").toString();
        }
        QCOMPARE(ids, sent);
    } else {
        // Gives an unwanted request 200 ms to reach the simulator before the count is compared.
        QTest::qWait(200);
        QCOMPARE(requestsAt(m_cloud, CloudEventRoutes::kDeletePath).size(), asked);
    }
    // Deferred deletions run first, so the checks below read the list after such objects are gone.
    flushDeletes();

    // The result of the wait above is ignored on purpose of this comparison: after a timeout it
    // still prints the actual and the expected list.
    QCOMPARE(describe(m_obj->cloudStoreList()), after);
    QCOMPARE(shapeFault(*m_obj), QString());
    if (message.isEmpty()) {
        QCOMPARE(m_tips->size(), 0);
    } else {
        QCOMPARE(m_tips->size(), 1);
        QCOMPARE(m_tips->at(0).at(0).toString(), QStringLiteral("deleteCloudStore"));
        QCOMPARE(m_tips->at(0).at(1).toInt(), 0);
        QCOMPARE(m_tips->at(0).at(2).toString(), message);
    }
}

// The second clip is expected only for device type 1 with video index 1; both rows with index 0
// expect the first.
void TestCloudObj::playLens_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("videoIndex");
    QTest::addColumn<QString>("clip");

    QTest::newRow("one lens") << 0 << 0 << "/media/av.mp4";
    QTest::newRow("two lenses, first") << 1 << 0 << "/media/av.mp4";
    QTest::newRow("two lenses, second") << 1 << 1 << "/media/video.mp4";
}

void TestCloudObj::playLens()
{
    QFETCH(int, deviceType);
    QFETCH(int, videoIndex);
    QFETCH(QString, clip);

    QList<CloudEventRoutes::Event> list = events({"10:05:00"}, today());
    // Both clips are set on the same event, so choosing the wrong lens shows up as the other file
    // name.
    list[0].clip = QStringLiteral("av.mp4");
    list[0].secondClip = QStringLiteral("video.mp4");
    m_cloud.cloudEvents().addEvents(kTwoLens, list);
    QVERIFY(open(Camera(kTwoLens, deviceType, videoIndex)));

    // The call returns after the play request has been answered, so the URL can be checked
    // straight away. Actual playback starts later and has to be waited for.
    m_obj->playOneCloudVideo(eventRow("ev1"));
    QCOMPARE(m_tips->size(), 0);
    QVERIFY(QUrl(player()->playUrl()).path().endsWith(clip));
    QVERIFY(ocltest::waitUntil([&] { return player()->isPlayVideo1(); }, 10000));
    const QJsonObject body = requestsAt(m_cloud, CloudEventRoutes::kPlayPath).last().json.object();
    QCOMPARE(body.value("event_id").toString(), QStringLiteral("ev1"));
    QCOMPARE(body.value("header").toObject().value("device_list").toArray(), QJsonArray{kTwoLens});

    // Closing must take effect before the call returns; no event loop runs between it and the
    // checks.
    m_obj->closeCloudVideo();
    QVERIFY(!player()->isPlaybackRunning());
    QVERIFY(!player()->isPlayVideo1());
    QVERIFY(player()->playUrl().isEmpty());
}

void TestCloudObj::playFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty video_info") << "emptyVideoInfo"
                                      << "播放云存视频失败";
    // The answer fails through its message, not its code, so the text carries the code 0 in
    // brackets. Rows without a usable code expect the bare text.
    QTest::newRow("error_msg not success") << "errorMsg"
                                           << "播放云存视频失败:[0]";
    QTest::newRow("text code") << "textCode"
                               << "播放云存视频失败:[E_CS_0404]";
    QTest::newRow("not JSON") << "notJson"
                              << "播放云存视频失败";
    QTest::newRow("plain-http URL") << "http"
                                    << "播放云存视频失败";
    QTest::newRow("row without event id") << "noEventId"
                                          << "播放云存视频失败";
}

void TestCloudObj::playFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);

    m_cloud.cloudEvents().addEvents(kTwoLens, events({"10:05:00"}));
    QVERIFY(open(Camera(kTwoLens, 1, 1)));
    CloudEventRoutes::Switches s;
    if (kind == "emptyVideoInfo")
        s.emptyVideoInfo = true;
    else if (kind == "errorMsg")
        s.playErrorMsg = QStringLiteral("event expired");
    else if (kind == "textCode")
        s.play.errorCode = QStringLiteral("E_CS_0404");
    else if (kind == "notJson")
        s.play.fault = CloudSimResponse::Fault::NotJson;
    else if (kind == "http")
        s.mediaBase = QStringLiteral("http://127.0.0.1:%1").arg(m_cloud.sim().port());
    m_cloud.cloudEvents().setSwitches(s);
    // A copy of the row lets the test clear the event id without touching the list.
    CloudDeviceMessage row;
    row.copyFrom(eventRow("ev1"));
    if (kind == "noEventId")
        row.eventId.clear();

    m_obj->playOneCloudVideo(&row);
    QCOMPARE(m_tips->size(), 1);
    QCOMPARE(m_tips->at(0).at(0).toString(), kPlayCommand);
    QCOMPARE(m_tips->at(0).at(1).toInt(), 0);
    QCOMPARE(m_tips->at(0).at(2).toString(), text);
    QCOMPARE(m_obj->playBackVideoItem()->errorTips(), text);
    QVERIFY(player()->playUrl().isEmpty());
    QVERIFY(!player()->isPlaybackRunning());
    // A missing event id must be caught before anything is sent; the other kinds send exactly one
    // request, so a failure is not retried.
    QCOMPARE(requestsAt(m_cloud, CloudEventRoutes::kPlayPath).size(), kind == "noEventId" ? 0 : 1);
}

// The blocking wait has to give up by itself after about five seconds and keep the event loop
// turning meanwhile.
void TestCloudObj::playTimeOutKeepsTimers()
{
    m_cloud.cloudEvents().addEvents(kCameraA, events({"10:05:00"}));
    QVERIFY(open(Camera(kCameraA)));
    CloudEventRoutes::Switches s;
    // Longer than the upper bound checked below, so the call can't have ended because the answer
    // came.
    s.play.delayMs = 6000;
    m_cloud.cloudEvents().setSwitches(s);

    int ticks = 0;
    QTimer timer;
    timer.setInterval(16);
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QElapsedTimer clock;
    clock.start();
    m_obj->playOneCloudVideo(eventRow("ev1"));
    const qint64 waited = clock.elapsed();
    timer.stop();

    QVERIFY2(waited >= 4500 && waited < 5900, qPrintable(QString::number(waited)));
    // A 16 ms timer could fire about 280 times in 4500 ms. The limit of 50 leaves room for a slow
    // machine, while a wait that blocks the event loop would give almost none.
    QVERIFY2(ticks > 50, qPrintable(QString::number(ticks)));
    QCOMPARE(m_tips->size(), 1);
    QCOMPARE(m_tips->at(0).at(2).toString(), QString::fromUtf8("播放云存视频失败"));
    QVERIFY(!player()->isPlaybackRunning());
}

void TestCloudObj::changeDuringWait_data()
{
    QTest::addColumn<QString>("change");
    // Whether playback is running once the first play call has returned.
    QTest::addColumn<bool>("starts");

    QTest::newRow("camera change") << "camera" << false;
    QTest::newRow("reset") << "reset" << false;
    QTest::newRow("close") << "close" << false;
    QTest::newRow("sign-out") << "signOut" << false;
    QTest::newRow("second play call") << "play" << true;
}

void TestCloudObj::changeDuringWait()
{
    QFETCH(QString, change);
    QFETCH(bool, starts);

    m_cloud.cloudEvents().addEvents(kCameraA, events({"10:05:00", "10:06:00"}));
    m_cloud.cloudEvents().addEvents(kCameraB, events({"12:00:00"}, today(), "b"));
    QVERIFY(open(Camera(kCameraA)));
    CloudEventRoutes::Switches s;
    s.play.delayMs = 1000;
    m_cloud.cloudEvents().setSwitches(s);

    // Fires inside the wait of the play call below: 200 ms is well before the answer at 1000 ms.
    // Capturing locals by reference works because that call is still on the stack then.
    QTimer::singleShot(200, this, [&] {
        if (change == "play")
            m_obj->playOneCloudVideo(eventRow("ev2"));
        else
            applyChange(change);
    });
    m_obj->playOneCloudVideo(eventRow("ev1"));
    // For the "play" row this shows that the nested call for ev2 sent no request of its own; the
    // first call carries on and starts the player.
    QCOMPARE(requestsAt(m_cloud, CloudEventRoutes::kPlayPath).size(), 1);
    // A play call ended by a change is not a failure, so the user gets no message.
    QCOMPARE(m_tips->size(), 0);
    QCOMPARE(!player()->playUrl().isEmpty(), starts);
    QCOMPARE(player()->isPlaybackRunning(), starts);
    m_obj->closeCloudVideo();
}

void TestCloudObj::changeDuringPlayback_data()
{
    QTest::addColumn<QString>("change");

    QTest::newRow("camera change") << "camera";
    QTest::newRow("reset") << "reset";
    QTest::newRow("close") << "close";
    QTest::newRow("sign-out") << "signOut";
}

void TestCloudObj::changeDuringPlayback()
{
    QFETCH(QString, change);

    m_cloud.cloudEvents().addEvents(kCameraA, events({"10:05:00"}));
    m_cloud.cloudEvents().addEvents(kCameraB, events({"12:00:00"}, today(), "b"));
    QVERIFY(open(Camera(kCameraA)));
    m_obj->playOneCloudVideo(eventRow("ev1"));
    // Waits for real playback, so the change hits a running player and not the pending request
    // that changeDuringWait covers.
    QVERIFY(ocltest::waitUntil([&] { return player()->isPlayVideo1(); }, 10000));

    applyChange(change);
    // Checked with no wait in between: the player must have stopped by the time the change
    // returns.
    QVERIFY(!player()->isPlaybackRunning());
    QVERIFY(!player()->isPlayVideo1());
    if (change == "camera")
        QCOMPARE(m_obj->playBackVideoItem()->deviceMsg()->getUid(), kCameraB);
    // Reset and sign-out also drop the camera; sign-out empties the event list as well.
    if (change == "reset" || change == "signOut")
        QCOMPARE(m_obj->playBackVideoItem()->deviceMsg()->getUid(), QString());
    if (change == "signOut")
        QCOMPARE(m_obj->cloudStoreList()->itemCount(), 0);
}

void TestCloudObj::lanCamera()
{
    m_cloud.cloudEvents().addEvents(kCameraA, events({"10:05:00"}));
    // A cloud camera is opened first, so the empty uid below proves that the earlier camera was
    // dropped.
    QVERIFY(open(Camera(kCameraA)));
    // Counts requests of every kind, since a LAN camera must cause none at all.
    const int asked = m_cloud.sim().requests().size();
    Camera lan(kLan, 0, 0, 1);
    m_obj->setUpPlayBackVideoItemMsg(&lan);
    QCOMPARE(m_obj->playBackVideoItem()->errorTips(), QString::fromUtf8("本地设备不支持查看云存视频"));
    QCOMPARE(m_obj->playBackVideoItem()->deviceMsg()->getUid(), QString());
    QTest::qWait(200);
    QCOMPARE(m_cloud.sim().requests().size(), asked);
}

void TestCloudObj::renamedCamera()
{
    m_cloud.cloudEvents().addEvents(kCameraA, events({"10:05:00"}));
    QVERIFY(open(Camera(kCameraA)));
    // The pointer is kept across both notifications, so the new name has to arrive in this same
    // object.
    const DeviceMessage* shown = m_obj->playBackVideoItem()->deviceMsg();
    QSignalSpy renamed(shown, &DeviceMessage::deviceNameChanged);

    // Another camera's new name leaves the play item alone; its own is taken.
    for (const QString& uid : {kCameraB, kCameraA}) {
        // The message carries just a pointer to this node, which lives until the end of the
        // iteration.
        DeviceTreeItem node;
        Camera cam(uid);
        node.setDeviceMessage(&cam);
        node.setDeviceName(QStringLiteral("renamed ") + uid);
        NotifyMessage message;
        message.command = NotifyCommand::CameraRenamed;
        message.setData(QVariant::fromValue(&node));
        InformationNotifier::instance()->notifyAll(&message);
    }
    // One signal over both rounds: none for the other camera, one for the shown camera.
    QCOMPARE(renamed.size(), 1);
    QCOMPARE(shown->deviceName, QStringLiteral("renamed ") + kCameraA);
}

// Destroys the object while a clip plays and a list request and a deletion are both unanswered.
void TestCloudObj::destroyWhileBusy()
{
    m_cloud.cloudEvents().addEvents(kCameraA, events(minutes(20)));
    QVERIFY(open(Camera(kCameraA)));
    m_obj->playOneCloudVideo(eventRow("ev1"));
    QVERIFY(ocltest::waitUntil([&] { return player()->isPlayVideo1(); }, 10000));
    // The delays are set after the camera is open and the clip is playing, so they hold back just
    // the two requests sent next.
    CloudEventRoutes::Switches s;
    s.list.delayMs = 500;
    s.remove.delayMs = 500;
    m_cloud.cloudEvents().setSwitches(s);
    Camera cam(kCameraA);
    m_obj->requestColundEventImages(&cam, QString(), false);
    m_obj->cloudStoreList()->setAllIsSelect(true);
    m_obj->deleteCloudStore();

    // QPointer turns null when its object is destroyed. Checking it before flushDeletes() shows
    // that the player goes with the cloud object and is not left to a deferred deletion.
    QPointer<CloudStorePlayTask> task = player();
    delete m_results;
    delete m_tips;
    m_results = m_tips = nullptr;
    delete m_obj;
    m_obj = nullptr;
    QVERIFY(task.isNull());
    // Twice the 500 ms delay, so the late answers come due while the object is already gone; a
    // handler still using it would fail here.
    QTest::qWait(1000);
    flushDeletes();
}

// The class with Q_OBJECT is declared in a .cpp file, so the generated .moc has to be included
// after it.
OCL_TEST_MAIN(TestCloudObj)
#include "tst_cloudobj.moc"
