// The card player's session and protocol against the camera simulator:
// connect and its failures, the day lists and alarm markers (the camera's
// answers made by hand, the simulator's own ones switched off), the request
// guard, refused starts, stop and delete.
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include "ocltestmain.h"
#include "p2papi.h"
#include "p2ptestcontrol.h"
#include "playbackfixture.h"

using namespace playbacktest;
using Event = CameraSimulator::Event;
using ocltest::waitUntil;

namespace {

// Expected when a connect hangs and when a start is refused on a two-lens camera; the rows of
// failure_data spell out the same text.
const QString kFailTip = QStringLiteral("获取录像文件失败，请稍后再试");

// Log lines that carried the camera password.
QAtomicInt g_passwordLines;
// Set by init() and put back by cleanup(). passwordWatch hands every message on to it, so the test
// log stays complete while the watch is installed.
QtMessageHandler g_previousHandler = nullptr;
// Messages can come from threads other than the test's, so this counts atomically and does not
// fail the test here; cleanup() checks the count on the test's own thread.
void passwordWatch(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QString::fromLatin1(livesession::password())))
        g_passwordLines.fetchAndAddOrdered(1);
    g_previousHandler(type, context, text);
}

// The simulator's own card answers are switched off: the tests answer.
CameraConfig handAnswered(const QString& uid, int lenses, int mode = 2)
{
    // Only these four request types go unanswered. Each test then decides when an answer arrives
    // and which bytes it has, which lets it look at the player between a request and its answer.
    CameraConfig c = livesession::camera(uid, lenses, mode);
    for (uint32_t type : {uint32_t(kRecordings), uint32_t(kControl), uint32_t(kMultiAlarm), uint32_t(kAlarm)})
        c.faults.ioctrl[type].noReply = true;
    return c;
}

// An empty result means either that no signal came or that the last one carried an empty list.
// Callers therefore wait for the signal or check its count before they rely on emptiness.
QList<PlayBackData> lastList(const QSignalSpy& spy)
{
    return spy.isEmpty() ? QList<PlayBackData>() : spy.last().at(0).value<QList<PlayBackData>>();
}

} // namespace

// QtTest calls init() and cleanup() around each test function and each of its data rows, so every
// row has a new simulator and no faults or events are carried over from the row before.
class TestPlayBackTask : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void connect_data();
    void connect();
    void failure_data();
    void failure();
    void hungConnect();
    void emptyUidAndBusyConnect();
    void dayList_data();
    void dayList();
    void requestGuard();
    void emptyAnswerKeepsRequestPending();
    void markers_data();
    void markers();
    void signMarkersNeedTheirRequest();
    void refusedStart_data();
    void refusedStart();
    void idleStop();
    void deleteWhileConnecting();
    void qmlReachesCardOverloads();

private:
    // Connects the player and answers today's list with nothing.
    bool connectAndSettle(Player& p);
    // Owned by the test object: created in init(), stopped and deleted in cleanup().
    ocltest::CameraSimFixture* m_fixture = nullptr;
};

void TestPlayBackTask::init()
{
    // Reset before the handler goes in, so that lines counted in an earlier row are not charged to
    // this one.
    g_passwordLines = 0;
    g_previousHandler = qInstallMessageHandler(passwordWatch);
    m_fixture = new ocltest::CameraSimFixture;
    // The third argument is the connection mode, 2 where it is left out. failure_data relies on
    // CARD-P2P having 0 and CARD-RLY having 1 for its P2P and relay rows.
    QVERIFY(m_fixture->start(QVector<CameraConfig>{
        handAnswered(QStringLiteral("CARD-ONE"), 1), handAnswered(QStringLiteral("CARD-TWO"), 2),
        handAnswered(QStringLiteral("CARD-P2P"), 1, 0), handAnswered(QStringLiteral("CARD-RLY"), 1, 1)}));
}

void TestPlayBackTask::cleanup()
{
    p2ptest_clear_failures();
    // The test function has returned by now, so its local players are gone, and anything the
    // client still holds open was left behind by them. This is asked while the simulator is still
    // running, allClosed() after it has stopped.
    QVERIFY2(ocltest::CameraSimFixture::clientClosed(), qPrintable(ocltest::CameraSimFixture::countersText()));
    m_fixture->stop();
    QVERIFY(ocltest::CameraSimFixture::allClosed());
    delete m_fixture;
    m_fixture = nullptr;
    // Taken out after the players and the simulator are finished, so lines logged during their
    // shutdown are still counted, and before the comparison, so its failure text does not pass
    // through the watch.
    qInstallMessageHandler(g_previousHandler);
    QCOMPARE(g_passwordLines.loadAcquire(), 0);
}

void TestPlayBackTask::cleanupTestCase()
{
    livesession::joinPoolThreads();
}

// A new connection asks for today's list, and that request starts the guard, under which seeks and
// starts are refused. Answering it with an empty list leaves the player connected and ready to
// send a start at once.
bool TestPlayBackTask::connectAndSettle(Player& p)
{
    if (!p.connect())
        return false;
    const QString uid = QString::fromLatin1(p.device().uid);
    // The answer may go out only after the request was seen, since it has to meet a request that
    // is pending.
    if (!m_fixture->sim().waitForCommand(uid, kRecordings, 5000))
        return false;
    // The spy must exist before the answer is sent, or a quick signal would be missed and the wait
    // would time out.
    QSignalSpy lists(&p.task(), &PlayBackTask::signalSendEventList);
    m_fixture->sim().sendUnsolicited(uid, kRecordingsReply, recordingsAnswer({}));
    return lists.wait(3000) && !p.task().isRequestGuardActive();
}

// The rows show how the marker request is chosen: multiDetect on a two-lens camera gives
// kMultiAlarm, otherwise signRed gives kAlarm, and with neither flag nothing is asked.
void TestPlayBackTask::connect_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("videoIndex");
    QTest::addColumn<bool>("multiDetect");
    QTest::addColumn<bool>("signRed");
    QTest::addColumn<uint>("alarmRequest"); // 0: none
    // multiDetect is set here too, but with one lens it does not lead to kMultiAlarm.
    QTest::newRow("one lens") << "CARD-ONE" << 0 << 0 << true << true << uint(kAlarm);
    QTest::newRow("two lenses, lens 0") << "CARD-TWO" << 1 << 0 << true << true << uint(kMultiAlarm);
    // The lens shown makes no difference: lens 0 and lens 1 expect the same request with the same
    // payload.
    QTest::newRow("two lenses, lens 1") << "CARD-TWO" << 1 << 1 << true << false << uint(kMultiAlarm);
    QTest::newRow("two lenses, sign markers only") << "CARD-TWO" << 1 << 1 << false << true << uint(kAlarm);
    QTest::newRow("no marker capability") << "CARD-ONE" << 0 << 0 << false << false << 0u;
}

void TestPlayBackTask::connect()
{
    QFETCH(QString, uid);
    QFETCH(int, deviceType);
    QFETCH(int, videoIndex);
    QFETCH(bool, multiDetect);
    QFETCH(bool, signRed);
    QFETCH(uint, alarmRequest);
    Player p(uid, deviceType, videoIndex);
    // The capability flags must be in place before the connect, because the marker request follows
    // it without a further call.
    p.device().isSupportMultipleDetectEvents = multiDetect;
    p.device().isSupportVideoSignRed = signRed;
    QSignalSpy day(&p.task(), &PlayBackTask::userSelecTimeStrChanged);
    QVERIFY(p.connect());

    Event e;
    QVERIFY(m_fixture->sim().waitForCommand(uid, kRecordings, 5000, &e));
    QCOMPARE(e.channel, 0);
    // The day stands as an i64 at offset 8, as local midnight in seconds, with eight zero bytes
    // before and after it.
    QCOMPARE(e.payload, QByteArray(8, '\0') + i64(midnight()) + QByteArray(8, '\0'));
    QCOMPARE(p.task().userSelecTimeStr(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QVERIFY(!day.isEmpty());
    QVERIFY(p.task().isRequestGuardActive());
    if (alarmRequest == kMultiAlarm) {
        QVERIFY(m_fixture->sim().waitForCommand(uid, kMultiAlarm, 3000, &e));
        // This request starts with two u32 values, 320 and 0, where the kAlarm request has eight
        // zero bytes; in both, midnight follows at offset 8 and ends the payload.
        QCOMPARE(e.payload, u32(320) + u32(0) + i64(midnight()));
    } else if (alarmRequest == kAlarm) {
        QVERIFY(m_fixture->sim().waitForCommand(uid, kAlarm, 3000, &e));
        QCOMPARE(e.payload, QByteArray(8, '\0') + i64(midnight()));
    }
    // The zero counts below mean something only if an unwanted request had time to arrive; without
    // the pause they could pass while one was still on its way.
    QTest::qWait(300);
    for (uint32_t other : {uint32_t(kMultiAlarm), uint32_t(kAlarm)})
        if (other != alarmRequest)
            QCOMPARE(m_fixture->count(Event::IoCtrl, uid, other), 0);
    // No live stream is asked for, and no start goes out before the user asks.
    QCOMPARE(m_fixture->count(Event::IoCtrl, uid, 0x1FF), 0);
    QCOMPARE(m_fixture->count(Event::IoCtrl, uid, kControl), 0);
    QList<int> channels;
    for (const Event& ev : m_fixture->sim().events())
        if (ev.kind == Event::ClientStart && ev.accepted)
            channels.append(ev.channel);
    // Both channels of a two-lens camera are opened, 0 before 1, whichever lens videoIndex names.
    // The loop above leaves out starts the camera did not accept.
    QCOMPARE(channels, deviceType == 1 ? QList<int>({0, 1}) : QList<int>({0}));
    QVERIFY(p.item().errorTips().isEmpty());
}

// An empty tip marks the row that must connect. CARD-RLY appears twice, with networkMode 1 and 0,
// to show that the refusal depends on the camera's network mode and not on the relay alone.
void TestPlayBackTask::failure_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("videoIndex");
    QTest::addColumn<int>("networkMode");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("tip");
    QTest::newRow("no playback support") << "CARD-ONE" << 0 << 0 << 1 << "unsupported"
                                         << "此设备不支持回放功能";
    QTest::newRow("no playback support, lens 1") << "CARD-TWO" << 1 << 1 << 1 << "unsupported"
                                                 << "此设备不支持回放功能";
    QTest::newRow("LAN camera over P2P") << "CARD-P2P" << 0 << 0 << 1 << ""
                                         << "仅支持局域网下使用";
    QTest::newRow("LAN camera over relay") << "CARD-RLY" << 0 << 0 << 1 << ""
                                           << "仅支持局域网下使用";
    QTest::newRow("account camera over relay connects") << "CARD-RLY" << 0 << 0 << 0 << ""
                                                        << "";
    QTest::newRow("wrong password") << "CARD-ONE" << 0 << 0 << 1 << "password"
                                    << "获取录像文件失败，请稍后再试";
    QTest::newRow("wrong password, lens 1") << "CARD-TWO" << 1 << 1 << 1 << "password"
                                            << "获取录像文件失败，请稍后再试";
    // Lens 0 is the one chosen here, yet the refusal of channel 1 still fails the whole connect: a
    // two-lens camera needs both channels.
    QTest::newRow("channel 1 refused") << "CARD-TWO" << 1 << 0 << 1 << "channel1"
                                       << "获取录像文件失败，请稍后再试";
    QTest::newRow("channel 1 refused, lens 1") << "CARD-TWO" << 1 << 1 << 1 << "channel1"
                                               << "获取录像文件失败，请稍后再试";
}

void TestPlayBackTask::failure()
{
    QFETCH(QString, uid);
    QFETCH(int, deviceType);
    QFETCH(int, videoIndex);
    QFETCH(int, networkMode);
    QFETCH(QString, fault);
    QFETCH(QString, tip);
    // The present faults are read and changed, not replaced, so the unanswered request types set
    // by handAnswered() stay in force.
    CameraFaults faults = m_fixture->sim().faults(uid);
    faults.wrongPassword = fault == QLatin1String("password");
    if (fault == QLatin1String("channel1"))
        faults.refusedChannels = {1};
    m_fixture->sim().setFaults(uid, faults);
    Player p(uid, deviceType, videoIndex, networkMode);
    // Lack of playback support is a property of the device record, not a fault of the simulator,
    // so it is set on the player's side.
    p.device().isSupportPlayBack = fault != QLatin1String("unsupported");
    QSignalSpy results(&p.task(), &DecodeTask::signalSendResultCallBack);
    p.task().doTask(&p.device());
    if (tip.isEmpty()) {
        QVERIFY(waitUntil([&] { return p.task().isConnected(); }, 10000));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(p.item().errorTips(), tip, 10000);
    QVERIFY(!p.task().isConnected());
    // A failure found while connecting reports 0 with eInitError; a connect that hangs reports -1
    // with eStreamError, as hungConnect() checks.
    QCOMPARE(results.first().at(0).toInt(), 0);
    QCOMPARE(results.first().at(1).value<ResultType>(), ResultType::eInitError);
    // The capability is looked at before any network work, so the camera must not have seen a
    // session at all.
    if (fault == QLatin1String("unsupported"))
        QCOMPARE(m_fixture->count(Event::SessionOpened, uid), 0);
    QVERIFY(ocltest::CameraSimFixture::clientClosed());
    // Polled, because the session may become idle a little later than the tip appears.
    QTRY_VERIFY(p.task().isSessionIdle());
}

void TestPlayBackTask::hungConnect()
{
    CameraFaults faults;
    faults.connectHang = true;
    m_fixture->sim().setFaults(QStringLiteral("CARD-ONE"), faults);
    // The link outlives the watch's 5 s.
    p2ptest_set_keepalive(200, 15000);
    // Puts the keepalive values back even when a QVERIFY returns early. It is declared before the
    // player, so the player is destroyed first and still runs its teardown with the long timeout.
    auto keepAlive = qScopeGuard([] { p2ptest_set_keepalive(200, 1500); });
    Player p(QStringLiteral("CARD-ONE"), 0);
    QSignalSpy results(&p.task(), &DecodeTask::signalSendResultCallBack);
    QElapsedTimer clock;
    clock.start();
    p.task().doTask(&p.device());
    QVERIFY(results.wait(10000));
    const qint64 took = clock.elapsed();
    // The window lies around the watch's 5 s. The lower bound shows that the watch ended the
    // attempt and not some immediate error, the upper one that it did not run on much longer.
    QVERIFY2(took > 4000 && took < 9000, qPrintable(QString::number(took)));
    QCOMPARE(results.first().at(0).toInt(), -1);
    QCOMPARE(results.first().at(1).value<ResultType>(), ResultType::eStreamError);
    QCOMPARE(p.item().errorTips(), kFailTip);
    QVERIFY(ocltest::CameraSimFixture::clientClosed(10000));
}

void TestPlayBackTask::emptyUidAndBusyConnect()
{
    {
        // With an empty uid the record is still taken over, as the device name shows, but no
        // session is begun.
        Player p(QString(), 0);
        p.device().deviceName = QStringLiteral("no uid");
        p.task().doTask(&p.device());
        QCOMPARE(p.task().deviceMessage().deviceName, QStringLiteral("no uid"));
        QTest::qWait(300);
        QVERIFY(!p.task().isConnected());
        QVERIFY(p.task().isSessionIdle());
    }
    CameraFaults faults;
    // The 800 ms delay keeps the first connect running when the repeated calls come about 100 ms
    // after it.
    faults.connectDelayMs = 800;
    m_fixture->sim().setFaults(QStringLiteral("CARD-ONE"), faults);
    Player p(QStringLiteral("CARD-ONE"), 0);
    p.task().doTask(&p.device());
    QTest::qWait(100);
    // While the job runs a second doTask does nothing, nor does a doTask once connected.
    p.task().doTask(&p.device());
    // The cast picks the overload that takes the base type, so both ways into doTask are tried
    // during the connect.
    p.task().doTask(static_cast<BaseDataStruct*>(&p.device()));
    QVERIFY(waitUntil([&] { return p.task().isConnected(); }, 10000));
    p.task().doTask(&p.device());
    QTest::qWait(300);
    QVERIFY(p.task().isConnected());
    // Four doTask calls were made on this player, and the camera saw one session.
    QCOMPARE(m_fixture->count(Event::SessionOpened, QStringLiteral("CARD-ONE")), 1);
}

void TestPlayBackTask::dayList_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("texts"); // start and end of each segment
    QTest::addColumn<bool>("noCardTip");
    const int64_t ten = todayAt(10);
    QTest::newRow("count 0") << recordingsAnswer({}) << QStringList() << false;
    QTest::newRow("10:00:00 for 600 s") << recordingsAnswer({{ten, 600}}) << QStringList{"10:00:00", "10:10:00"}
                                        << false;
    // An end time past midnight wraps to the next day's clock: 65535 s are 18:12:15, and 23:59:00
    // plus that gives 18:11:15.
    QTest::newRow("two segments") << recordingsAnswer({{ten, 600}, {todayAt(23, 59), 65535}})
                                  << QStringList{"10:00:00", "10:10:00", "23:59:00", "18:11:15"} << false;
    QTest::newRow("no card") << recordingsAnswer({}, 0, true) << QStringList() << true;
    // The claimed count is not trusted beyond the bytes received: three entries arrive, so three
    // segments are listed. The second starts 100 s after ten, at 10:01:40, and ends 60 s later at
    // 10:02:40.
    QTest::newRow("255 claimed, 3 sent") << recordingsAnswer({{ten, 60}, {ten + 100, 60}, {ten + 200, 60}}, 255)
                                         << QStringList{"10:00:00", "10:01:00", "10:01:40",
                                                        "10:02:40", "10:03:20", "10:04:20"}
                                         << false;
    // The header and each entry take 16 bytes. Two entries make 48 bytes; cut to 47, the second
    // lacks its last byte and is dropped while the first is kept.
    QTest::newRow("entry cut short") << recordingsAnswer({{ten, 60}, {ten + 100, 60}}).left(16 + 16 + 15)
                                     << QStringList{"10:00:00", "10:01:00"} << false;
    // Even an answer too short for its header must lead to a list signal, with an empty list, and
    // end the request.
    QTest::newRow("header one byte short") << recordingsAnswer({}).left(15) << QStringList() << false;
}

void TestPlayBackTask::dayList()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, texts);
    QFETCH(bool, noCardTip);
    Player p(QStringLiteral("CARD-ONE"), 0);
    QVERIFY(p.connect());
    QVERIFY(m_fixture->sim().waitForCommand(QStringLiteral("CARD-ONE"), kRecordings, 5000));
    QSignalSpy lists(&p.task(), &PlayBackTask::signalSendEventList);
    // A non-empty start value, so the later check for an empty tip also proves that the slot ran.
    // Had the tip been set before the list was sent, the slot would have recorded it.
    QString tipWhenListed = QStringLiteral("unset");
    QObject::connect(&p.task(), &PlayBackTask::signalSendEventList, &p.item(),
                     [&] { tipWhenListed = p.item().errorTips(); });
    m_fixture->sim().sendUnsolicited(QStringLiteral("CARD-ONE"), kRecordingsReply, answer);
    QVERIFY(lists.wait(3000));
    const QList<PlayBackData> list = lastList(lists);
    QStringList shown;
    for (const PlayBackData& d : list) {
        shown << d.startTimeText << d.endTimeText;
        QCOMPARE(d.startTimeText, QDateTime::fromSecsSinceEpoch(d.startSecs).toString(QStringLiteral("hh:mm:ss")));
        QCOMPARE(d.endTimeText, QDateTime::fromSecsSinceEpoch(d.endSecs).toString(QStringLiteral("hh:mm:ss")));
        QCOMPARE(d.color, QColor(QStringLiteral("#0090ff")));
    }
    QCOMPARE(shown, texts);
    // The player must keep the same number of segments as it sent with the signal.
    QCOMPARE(p.task().eventList().size(), list.size());
    QVERIFY(!p.task().isRequestGuardActive());
    QVERIFY(!p.task().isCommandPending(QStringLiteral("getDevicePlayBackVideoList")));
    // The no-card tip comes after the (empty) list.
    QVERIFY(tipWhenListed.isEmpty());
    QCOMPARE(p.item().errorTips(), noCardTip ? QStringLiteral("设备未检测到SD卡") : QString());
}

void TestPlayBackTask::requestGuard()
{
    Player p(QStringLiteral("CARD-ONE"), 0);
    QVERIFY(p.connect());
    QVERIFY(m_fixture->sim().waitForCommand(QStringLiteral("CARD-ONE"), kRecordings, 5000));
    const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    // Unanswered: refused and not sent, the day unchanged.
    m_fixture->sim().clearEvents();
    // The request made by the connect is still unanswered, so the guard is running.
    QVERIFY(!p.task().getDevicePlayBackVideoList(yesterday));
    QCOMPARE(p.task().userSelecTimeStr(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QVERIFY(!p.task().getDevicePlayBackVideoList(QStringLiteral("not a day")));
    QVERIFY(!p.task().getDevicePlayBackVideoList(QString()));
    // Answered: accepted at once.
    QSignalSpy lists(&p.task(), &PlayBackTask::signalSendEventList);
    m_fixture->sim().sendUnsolicited(QStringLiteral("CARD-ONE"), kRecordingsReply, recordingsAnswer({}));
    QVERIFY(lists.wait(3000));
    // The events were cleared before the refused calls, so this zero covers all three of them.
    QCOMPARE(m_fixture->count(Event::IoCtrl, QStringLiteral("CARD-ONE"), kRecordings), 0);
    QVERIFY(p.task().getDevicePlayBackVideoList(yesterday));
    Event e;
    QVERIFY(m_fixture->sim().waitForCommand(QStringLiteral("CARD-ONE"), kRecordings, 3000, &e));
    QCOMPARE(secondsOf(e.payload), midnight(QDate::currentDate().addDays(-1)));
    QCOMPARE(p.task().userSelecTimeStr(), yesterday);
    // The accepted request starts the guard again, which the refused seek and continue below
    // depend on.
    QVERIFY(p.task().isRequestGuardActive());
    // A seek and a start through continue are refused while the guard runs.
    m_fixture->sim().clearEvents();
    p.task().slotsSeekPlayPositonTimeStr(timeText(todayAt(10)));
    p.task().continueTask(timeText(todayAt(10)));
    QTest::qWait(400);
    QCOMPARE(m_fixture->count(Event::IoCtrl, QStringLiteral("CARD-ONE"), kControl), 0);
}

// The guard and the pending entry are two separate locks on a new request. An answer without any
// bytes lifts the first but not the second, which has to run out by itself.
void TestPlayBackTask::emptyAnswerKeepsRequestPending()
{
    Player p(QStringLiteral("CARD-ONE"), 0);
    QVERIFY(p.connect());
    QVERIFY(m_fixture->sim().waitForCommand(QStringLiteral("CARD-ONE"), kRecordings, 5000));
    m_fixture->sim().sendUnsolicited(QStringLiteral("CARD-ONE"), kRecordingsReply, QByteArray());
    QVERIFY(waitUntil([&] { return !p.task().isRequestGuardActive(); }, 3000));
    // The guard is gone, the request still pending: refused without a send
    // or a change, and without a guard.
    const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    m_fixture->sim().clearEvents();
    QSignalSpy day(&p.task(), &PlayBackTask::userSelecTimeStrChanged);
    QVERIFY(!p.task().getDevicePlayBackVideoList(yesterday));
    QVERIFY(!p.task().isRequestGuardActive());
    QVERIFY(day.isEmpty());
    // Once the entry expired (within 3 s) the day goes out.
    QElapsedTimer clock;
    clock.start();
    bool sent = false;
    // The day is asked for again and again until the entry has expired. Refused calls start no
    // guard, so they do not hold up the later ones; 3.5 s leaves some room above the 3 s.
    while (!sent && clock.elapsed() < 3500) {
        sent = p.task().getDevicePlayBackVideoList(yesterday);
        if (!sent)
            QTest::qWait(20);
    }
    QVERIFY(sent);
    QVERIFY(m_fixture->sim().waitForCommand(QStringLiteral("CARD-ONE"), kRecordings, 3000));
    // Exactly one request reached the camera, so the refused tries in the loop sent nothing.
    QCOMPARE(m_fixture->count(Event::IoCtrl, QStringLiteral("CARD-ONE"), kRecordings), 1);
}

void TestPlayBackTask::markers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("color");
    const uint32_t t = uint32_t(todayAt(9, 30));
    QTest::newRow("type 6") << multiAlarmAnswer(6, {t, t + 600}) << 2 << "#d9001b";
    QTest::newRow("type 8") << multiAlarmAnswer(8, {t}) << 1 << "#028c73";
    // Types other than 6 and 8 take the blue that the recorded segments have in dayList().
    QTest::newRow("other type") << multiAlarmAnswer(3, {t, t + 1, t + 2}) << 3 << "#0090ff";
    QTest::newRow("no marker") << multiAlarmAnswer(6, {}) << 0 << "";
    QTest::newRow("255 claimed, 2 sent") << multiAlarmAnswer(8, {t, t + 5}, 255) << 2 << "#028c73";
    // The header is 20 bytes long, so 19 must be read as no markers. The colour stays empty in
    // rows without markers, since there is nothing to compare it with.
    QTest::newRow("one byte short") << multiAlarmAnswer(6, {}).left(19) << 0 << "";
}

void TestPlayBackTask::markers()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, count);
    QFETCH(QString, color);
    Player p(QStringLiteral("CARD-TWO"), 1);
    QVERIFY(p.connect());
    QVERIFY(m_fixture->sim().waitForCommand(QStringLiteral("CARD-TWO"), kMultiAlarm, 5000));
    QSignalSpy markers(&p.task(), &PlayBackTask::signalSendDeleteEventList);
    m_fixture->sim().sendUnsolicited(QStringLiteral("CARD-TWO"), kMultiAlarmReply, answer);
    QVERIFY(markers.wait(3000));
    const QList<PlayBackData> list = lastList(markers);
    QCOMPARE(list.size(), count);
    for (const PlayBackData& d : list) {
        // Each marker lasts 90 s from its own time, so the one at 09:30:00 ends at 09:31:30.
        // Markers that overlap, such as those one second apart in the "other type" row, are not
        // merged.
        QCOMPARE(d.endSecs - d.startSecs, int64_t(90));
        QCOMPARE(d.color, QColor(color));
        QCOMPARE(d.startTimeText, QDateTime::fromSecsSinceEpoch(d.startSecs).toString(QStringLiteral("hh:mm:ss")));
    }
    if (count > 0)
        QCOMPARE(list.first().startTimeText, QStringLiteral("09:30:00"));
    QVERIFY(!p.task().isCommandPending(QStringLiteral("playBackAlramSoundEventData")));
}

void TestPlayBackTask::signMarkersNeedTheirRequest()
{
    Player p(QStringLiteral("CARD-ONE"), 0);
    QVERIFY(p.connect());
    QVERIFY(m_fixture->sim().waitForCommand(QStringLiteral("CARD-ONE"), kAlarm, 5000));
    QSignalSpy markers(&p.task(), &PlayBackTask::signalSendDeleteEventList);
    const uint32_t t = uint32_t(todayAt(8));
    m_fixture->sim().sendUnsolicited(QStringLiteral("CARD-ONE"), kAlarmReply, alarmAnswer(2, {t, t + 90, t + 200}, 9));
    QVERIFY(markers.wait(3000));
    QList<PlayBackData> list = lastList(markers);
    QCOMPARE(list.size(), 3);
    for (const PlayBackData& d : list)
        QCOMPARE(d.color, QColor(QStringLiteral("#d9001b")));
    // The second time is 90 s after eight, 08:01:30, and its marker ends another 90 s later at
    // 08:03:00.
    QCOMPARE(list.at(1).startTimeText, QStringLiteral("08:01:30"));
    QCOMPARE(list.at(1).endTimeText, QStringLiteral("08:03:00"));
    // Without a pending request the answer is ignored.
    m_fixture->sim().sendUnsolicited(QStringLiteral("CARD-ONE"), kAlarmReply, alarmAnswer(2, {t}));
    // The first answer used up the pending request. A further answer must send no signal and leave
    // the three markers as they are.
    QVERIFY(!markers.wait(800));
    QCOMPARE(p.task().alarmEventList().size(), 3);
    // A short answer to a pending request empties the list.
    m_fixture->sim().sendUnsolicited(QStringLiteral("CARD-ONE"), kRecordingsReply, recordingsAnswer({}));
    QVERIFY(waitUntil([&] { return !p.task().isRequestGuardActive(); }, 3000));
    // Asking for the day again is what makes a new marker request pending. The day list had to be
    // answered first, as the guard would otherwise refuse this call.
    QVERIFY(p.task().getDevicePlayBackVideoList(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    QVERIFY(waitUntil([&] { return p.task().isCommandPending(QStringLiteral("playBackAlramEventData")); }, 1000));
    m_fixture->sim().sendUnsolicited(QStringLiteral("CARD-ONE"), kAlarmReply, alarmAnswer(2, {t}).left(11));
    QVERIFY(markers.wait(3000));
    QVERIFY(lastList(markers).isEmpty());
    QVERIFY(!p.task().isCommandPending(QStringLiteral("playBackAlramEventData")));
}

void TestPlayBackTask::refusedStart_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("videoIndex");
    QTest::addColumn<QString>("values");
    // Three pairs of camera and lens with five kinds of answer each make 15 rows. The device type
    // is lenses - 1: 0 for one lens, 1 for two.
    for (int lenses = 1; lenses <= 2; ++lenses) {
        const QString uid = lenses == 1 ? QStringLiteral("CARD-ONE") : QStringLiteral("CARD-TWO");
        for (int videoIndex = 0; videoIndex < lenses; ++videoIndex) {
            const QString prefix = QStringLiteral("%1 lens(es), lens %2, ").arg(lenses).arg(videoIndex);
            for (const char* values : {"negative", "never opened", "own client", "foreign", "short answer"})
                QTest::newRow(qPrintable(prefix + QLatin1String(values)))
                    << uid << lenses - 1 << videoIndex << QString::fromLatin1(values);
        }
    }
}

void TestPlayBackTask::refusedStart()
{
    QFETCH(QString, uid);
    QFETCH(int, deviceType);
    QFETCH(int, videoIndex);
    QFETCH(QString, values);
    // Network mode 0 is needed here: with mode 1 this camera's P2P connection is refused, as
    // failure_data shows. The player lives until the test ends, so its index still belongs to an
    // open session when the answer arrives.
    Player other(QStringLiteral("CARD-P2P"), 0, 0, 0);
    if (values == QLatin1String("foreign"))
        QVERIFY(connectAndSettle(other));
    Player p(uid, deviceType, videoIndex);
    QVERIFY(connectAndSettle(p));
    // The player's own connection index, taken from lens 1 if there are two. It is a valid index,
    // but it is the client's own and must not be accepted as the playback channel.
    const int own = p.task().lensAvIndex(deviceType == 1 ? 1 : 0);
    // -1 stays in place for the "negative" row; the other rows set their own values or, for "short
    // answer", send a cut answer that does not use these.
    int32_t first = -1;
    int32_t second = -1;
    if (values == QLatin1String("never opened"))
        first = second = 0x7FFFFF00;
    else if (values == QLatin1String("own client"))
        first = second = own;
    else if (values == QLatin1String("foreign"))
        first = second = other.task().lensAvIndex(0);
    m_fixture->sim().clearEvents();
    p.task().playBackVideoData(timeText(todayAt(10)));
    Event e;
    QVERIFY(m_fixture->sim().waitForCommand(uid, kControl, 3000, &e));
    // The start is command 16, with the time asked for as an i64 at offset 8.
    QCOMPARE(e.payload, u32(16) + u32(0) + i64(todayAt(10)) + QByteArray(8, '\0'));
    QVERIFY(p.task().isRequestGuardActive());
    QVERIFY(p.task().isCommandPending(QStringLiteral("playBackVideoData")));
    const QByteArray answer =
        values == QLatin1String("short answer") ? controlAnswer(16, 5, 6).left(11) : controlAnswer(16, first, second);
    m_fixture->sim().sendUnsolicited(uid, kControlReply, answer);
    QVERIFY(waitUntil([&] { return !p.task().isCommandPending(QStringLiteral("playBackVideoData")); }, 3000));
    QVERIFY(!p.task().isRequestGuardActive());
    // A refused start must leave nothing half set up: no playback channel for either lens, no
    // running loop and no picture shown.
    QCOMPARE(p.task().playBackChannel(0), -1);
    QCOMPARE(p.task().playBackChannel(1), -1);
    QVERIFY(!p.task().hasRunningLoops());
    QVERIFY(!p.task().isPlayVideo1());
    // A two-lens camera shows the failure tip; with one lens the refusal stays silent.
    QCOMPARE(p.item().errorTips(), deviceType == 1 ? kFailTip : QString());
    // The next start goes out at once.
    m_fixture->sim().clearEvents();
    // continueTask sends a start here, which also proves that the refusal released the guard:
    // while it runs, this call would send nothing, as requestGuard() shows.
    p.task().continueTask(timeText(todayAt(11)));
    QVERIFY(m_fixture->sim().waitForCommand(uid, kControl, 3000, &e));
    QCOMPARE(secondsOf(e.payload), todayAt(11));
}

void TestPlayBackTask::idleStop()
{
    Player p(QStringLiteral("CARD-ONE"), 0);
    QSignalSpy lists(&p.task(), &PlayBackTask::signalSendEventList);
    QSignalSpy markers(&p.task(), &PlayBackTask::signalSendDeleteEventList);
    QSignalSpy speed(&p.task(), &PlayBackTask::currentSpeedIndexChanged);
    QSignalSpy shown(&p.task(), &DecodeTask::isPlayVideo1Changed);
    QSignalSpy volume(&p.task(), &DecodeTask::isVolumeOpenChanged);
    p.task().setUserSelecTimeStr(QStringLiteral("2026-12-24"));
    // stopTask on a player that was never connected still sends each of these signals once, so
    // views are reset even when there was nothing to stop. The chosen day is kept.
    p.task().stopTask();
    QCOMPARE(lists.count(), 1);
    QVERIFY(lastList(lists).isEmpty());
    QCOMPARE(markers.count(), 1);
    QVERIFY(lastList(markers).isEmpty());
    QCOMPARE(speed.count(), 1);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(volume.count(), 1);
    QCOMPARE(p.task().userSelecTimeStr(), QStringLiteral("2026-12-24"));
    QVERIFY(!p.task().isConnected());
    QCOMPARE(m_fixture->count(Event::SessionOpened, QStringLiteral("CARD-ONE")), 0);
}

void TestPlayBackTask::deleteWhileConnecting()
{
    // The player is destroyed 300 ms into a connect that takes 600 ms, then 1.5 s into one that
    // hangs. Both must end in bounded time and leave no client connection open, which is checked
    // within each pass.
    for (const bool hang : {false, true}) {
        CameraFaults faults;
        faults.connectDelayMs = hang ? 0 : 600;
        faults.connectHang = hang;
        m_fixture->sim().setFaults(QStringLiteral("CARD-TWO"), faults);
        Player p(QStringLiteral("CARD-TWO"), 1);
        p.task().doTask(&p.device());
        QTest::qWait(hang ? 1500 : 300);
        QVERIFY(p.destroy() < 5000);
        QVERIFY2(ocltest::CameraSimFixture::clientClosed(), qPrintable(ocltest::CameraSimFixture::countersText()));
    }
}

// The pages call the card's own overloads on the item's controlTask.
void TestPlayBackTask::qmlReachesCardOverloads()
{
    // The empty uid keeps doTask from opening a session, so all the calls below run on an idle
    // player without a camera. The player and the camera record are declared before the engine and
    // so outlive it.
    Player p(QString(), 0);
    DeviceMessage camera;
    camera.deviceName = QStringLiteral("from QML");
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("task"), &p.task());
    engine.rootContext()->setContextProperty(QStringLiteral("camera"), &camera);
    QSignalSpy lists(&p.task(), &PlayBackTask::signalSendEventList);
    // The value of the script is its last statement, the array with the result of the day request
    // and the speed index.
    QQmlExpression calls(engine.rootContext(), nullptr,
                         QStringLiteral("task.doTask(camera); task.stopTask(); task.suspendTask();"
                                        " task.continueTask('2026-01-01 10:00:00'); task.openAudio();"
                                        " task.closeAudio(); task.controlSpeedIndex(1);"
                                        " task.playBackVideoData('2026-01-01 10:00:00');"
                                        " task.slotsSeekPlayPositonTimeStr('2026-01-01 10:00:00');"
                                        " task.userSelecTimeStr = '2026-01-02';"
                                        " [task.getDevicePlayBackVideoList('2026-01-01'), task.currentSpeedIndex]"));
    const QVariantList result = calls.evaluate().toList();
    // A call that QML could not resolve to an overload would show up as an error here.
    QVERIFY2(!calls.hasError(), qPrintable(calls.error().toString()));
    // Without a connection the day request returns false, and controlSpeedIndex(1) leaves the
    // speed index at 0.
    QCOMPARE(result, QVariantList({false, 0}));
    QCOMPARE(p.task().deviceMessage().deviceName, QStringLiteral("from QML"));
    // The one list signal is the one stopTask sends; the other calls add none.
    QCOMPARE(lists.count(), 1);
    // The refused request for 2026-01-01 came after the assignment and did not replace the day.
    QCOMPARE(p.task().userSelecTimeStr(), QStringLiteral("2026-01-02"));
}

OCL_TEST_MAIN(TestPlayBackTask)
#include "tst_playbacktask.moc"
