// Live session life cycle against the camera simulator: connect, start
// failures, hung connects, stalls and ends of the stream, stop and delete.
#include <QSignalSpy>
#include <QtTest>

#include "ocltestmain.h"
#include "p2papi.h"
#include "p2ptestcontrol.h"
#include "sessionfixture.h"

using namespace livesession;
using Event = CameraSimulator::Event;

namespace {
// Failure text compared character by character with the tile's tip. A session that fails to start
// or loses its stream has to show exactly this string, so a change of wording there must be
// repeated here.
const QString kFailTip = QStringLiteral("加载视频失败，请稍后重试");

// Selects the fault that a data row injects. The data tables carry it as an int column, so the
// enum needs no metatype registration.
enum Setup { NoFault, WrongPassword, AvStartRefused, RefuseChannel1, ConnectHang, ClientStartHang };
// How the camera ends a running stream.
enum Ending { CameraCloses, KeepAliveStops, LinkDropped, GarbageSent };

// Log lines that carried the camera password.
QAtomicInt g_passwordLines;
// Valid from init() until the next init() replaces it. passwordWatch() calls it without a null
// check, so that handler must not be installed by any other route.
QtMessageHandler g_previousHandler = nullptr;
// Qt calls a message handler in whichever thread logs, so a hit is only counted here, atomically.
// cleanup() does the comparison in the test thread, where a QtTest macro can fail the test.
void passwordWatch(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QString::fromLatin1(password())))
        g_passwordLines.fetchAndAddOrdered(1);
    // Passing the message on keeps the normal test log intact while the watch is installed.
    g_previousHandler(type, context, text);
}
}

// QtTest runs init() and cleanup() around each data row, so a row gets its own simulator and its
// own password count. A slot ending in _data fills the table for the slot of the same name without
// the suffix. The tests build a Session, drive its task, then compare three views of the outcome:
// the tiles, the task's signals and the events that the simulator recorded.
class TestDecodeTask : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void connect_data();
    // This slot hides QObject::connect inside the class, which is why the tests below write
    // QObject::connect in full.
    void connect();
    void failure_data();
    void failure();
    void wrongPasswordNeverRequestsInit();
    void hungConnect_data();
    void hungConnect();
    void hungConnectWithoutTile();
    void stallAndResume();
    void streamEnds_data();
    void streamEnds();
    void doTaskOnConnectedSession();
    void tileHandlersMayCallBack();
    void stopAndStartRounds();
    void stopDuringSlowConnect();
    void deleteReturnsPromptly_data();
    void deleteReturnsPromptly();
    void stopDuringSendBurst();

private:
    // Owned by the test object: created in init(), stopped and deleted in cleanup().
    ocltest::CameraSimFixture* m_fixture = nullptr;
};

// The connect jobs leave OpenSSL thread state in the pool's threads: they end
// here, before OpenSSL's own clean-up at exit.
void TestDecodeTask::cleanupTestCase()
{
    joinPoolThreads();
}

void TestDecodeTask::init()
{
    // The count is reset and the watch installed before the fixture exists, so lines logged while
    // the simulator starts are checked as well.
    g_passwordLines = 0;
    g_previousHandler = qInstallMessageHandler(passwordWatch);
    m_fixture = new ocltest::CameraSimFixture;
    // The last argument decides which networkMode a camera accepts. The tests connect to the two
    // cameras with 2 using networkMode 1, and to LIVE-P2P (0) and LIVE-RLY (1) using networkMode
    // 0; failure() expects the latter two to be refused with networkMode 1.
    QVector<CameraConfig> cameras{camera(QStringLiteral("LIVE-ONE"), 1, 2), camera(QStringLiteral("LIVE-TWO"), 2, 2),
                                  camera(QStringLiteral("LIVE-P2P"), 1, 0), camera(QStringLiteral("LIVE-RLY"), 1, 1)};
    QVERIFY(m_fixture->start(cameras));
}

void TestDecodeTask::cleanup()
{
    // An injected failure that no call has used up must not reach the next row.
    p2ptest_clear_failures();
    // Checked while the simulator still runs, so the client side must have been closed by the
    // session itself and not by the end of the camera. The test's local Session is already
    // destroyed at this point.
    QVERIFY2(ocltest::CameraSimFixture::clientClosed(), qPrintable(ocltest::CameraSimFixture::countersText()));
    m_fixture->stop();
    QVERIFY(ocltest::CameraSimFixture::allClosed());
    delete m_fixture;
    m_fixture = nullptr;
    qInstallMessageHandler(g_previousHandler);
    // Applies to every test in the class. It comes after the fixture is deleted, so the lines
    // logged during teardown count too.
    QCOMPARE(g_passwordLines.loadAcquire(), 0);
}

void TestDecodeTask::connect_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("networkMode");
    QTest::newRow("one lens, LAN") << "LIVE-ONE" << 0 << 1;
    QTest::newRow("two lenses, LAN") << "LIVE-TWO" << 1 << 1;
    QTest::newRow("account camera in relay") << "LIVE-RLY" << 0 << 0;
    QTest::newRow("account camera in P2P") << "LIVE-P2P" << 0 << 0;
}

void TestDecodeTask::connect()
{
    QFETCH(QString, uid);
    QFETCH(int, deviceType);
    QFETCH(int, networkMode);
    Session s(uid, deviceType, networkMode);
    // The spy must exist before start(), otherwise an early emission would be missed.
    QSignalSpy requestInit(s.task(), &DecodeTask::signalTutkRequestInit);
    s.start();
    QVERIFY(s.waitShown());
    // Intermediate states may vary, but the first must be Loading, the last Shown, and Failed must
    // not occur even for a moment.
    for (int lens = 0; lens < s.lensCount(); ++lens) {
        QCOMPARE(s.statuses[lens].first(), int(VideoLoadStatus::Loading));
        QCOMPARE(s.statuses[lens].last(), int(VideoLoadStatus::Shown));
        QVERIFY(!s.statuses[lens].contains(VideoLoadStatus::Failed));
        QVERIFY(s.tile(lens).errorTips().isEmpty());
    }
    // One request for the whole session, also with two lenses.
    QCOMPARE(requestInit.count(), 1);
    // The stream is started once, on lens 1's channel, whatever the lens count.
    QVERIFY(m_fixture->sim().waitForCommand(uid, 0x300, 3000));
    // Both commands must have reached the camera exactly once, on channel 0, with eight zero bytes
    // as payload. The wait for 0x300 above is needed because a tile can show video before the
    // simulator has recorded the command.
    for (uint32_t type : {0x1FFu, 0x300u}) {
        int seen = 0;
        for (const Event& e : m_fixture->sim().events())
            if (e.kind == Event::IoCtrl && e.type == type) {
                ++seen;
                QCOMPARE(e.channel, 0);
                QCOMPARE(e.payload, QByteArray(8, '\0'));
            }
        QCOMPARE(seen, 1);
    }
    // Collected in the order of arrival, so the comparison also fixes the sequence: with
    // deviceType 1, channel 0 has to be started before channel 1.
    QList<int> channels;
    for (const Event& e : m_fixture->sim().events())
        if (e.kind == Event::ClientStart && e.accepted)
            channels.append(e.channel);
    const QList<int> expected = deviceType == 1 ? QList<int>{0, 1} : QList<int>{0};
    QCOMPARE(channels, expected);
    // stopTask() must clear the connected state before it returns, while the jobs may take longer
    // to end. That is why isConnected() is checked directly and isSessionIdle() is polled.
    s.task()->stopTask(nullptr);
    QVERIFY(!s.task()->isConnected());
    QTRY_VERIFY(s.task()->isSessionIdle());
}

// A tile's handlers may call the session back (the wall re-registers tiles
// from them): the session must not hold its tile lock while it sets a tile.
void TestDecodeTask::tileHandlersMayCallBack()
{
    Session s(QStringLiteral("LIVE-ONE"), 0);
    int calls = 0;
    // Calls back into the session from inside the tile's change signal. If the session held a
    // non-recursive tile lock while setting the tile, this call would block on it.
    auto callBack = [&] {
        ++calls;
        s.task()->setVideoMessage(0, &s.tile(0));
    };
    QObject::connect(&s.tile(0), &VideoOperateMessage::isVideoLoadStatusChanged, s.task(), callBack);
    QObject::connect(&s.tile(0), &VideoOperateMessage::errorTipsChanged, s.task(), callBack);
    s.start();
    QVERIFY(s.waitShown());
    s.task()->showTipsOnAllVideoMessages(QStringLiteral("tip"));
    QCOMPARE(s.tile(0).errorTips(), QStringLiteral("tip"));
    // The minimum is one call for Loading, one for Shown and one for the tip, which proves that
    // the handler really ran in all three situations.
    QVERIFY(calls >= 3);
    s.task()->stopTask(nullptr);
    QTRY_VERIFY(s.task()->isSessionIdle());
}

void TestDecodeTask::failure_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QByteArray>("pwd");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("networkMode");
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("error"); // a trailing '*' matches any rest

    const QByteArray pw = password();
    QTest::newRow("empty uid") << "" << pw << 0 << 1 << int(NoFault)
                               << "Incorrect information needed to play the video.";
    QTest::newRow("empty password") << "LIVE-ONE" << QByteArray() << 0 << 1 << int(NoFault)
                                    << "Incorrect information needed to play the video.";
    QTest::newRow("unknown uid") << "LIVE-NOBODY" << pw << 0 << 1 << int(NoFault) << "connect tutk uid error";
    QTest::newRow("wrong password") << "LIVE-ONE" << pw << 0 << 1 << int(WrongPassword) << "init tutk pwd error";
    // The code in the text is the one that failure() injects into avClientStartEx, so the two have
    // to be changed together.
    QTest::newRow("AV start refused") << "LIVE-ONE" << pw << 0 << 1 << int(AvStartRefused)
                                      << "init tutk channel error,errorCode[-20021]";
    QTest::newRow("LAN camera in P2P mode") << "LIVE-P2P" << pw << 0 << 1 << int(NoFault) << "no support lan mode";
    QTest::newRow("LAN camera in relay mode") << "LIVE-RLY" << pw << 0 << 1 << int(NoFault) << "no support lan mode";
    // Only the minus sign of the code is fixed; the star leaves the digits open.
    QTest::newRow("channel 1 refused") << "LIVE-TWO" << pw << 1 << 1 << int(RefuseChannel1)
                                       << "create Binocular channnel error,errorCode[-*";
}

void TestDecodeTask::failure()
{
    QFETCH(QString, uid);
    QFETCH(QByteArray, pwd);
    QFETCH(int, deviceType);
    QFETCH(int, networkMode);
    QFETCH(int, setup);
    QFETCH(QString, error);

    // Starts from the camera's current faults and adds only what the row asks for.
    CameraFaults faults = m_fixture->sim().faults(uid);
    // The row itself passes the correct password; the refusal is produced by the simulator.
    if (setup == WrongPassword)
        faults.wrongPassword = true;
    if (setup == RefuseChannel1)
        faults.refusedChannels = {1};
    // The row with an empty uid addresses no camera, so there is nothing to configure.
    if (!uid.isEmpty())
        m_fixture->sim().setFaults(uid, faults);
    // This failure is injected into the client library call instead of the camera, which makes the
    // exact code predictable.
    if (setup == AvStartRefused)
        p2ptest_fail_next("avClientStartEx", -20021, 1);

    Session s(uid, deviceType, networkMode, pwd);
    QSignalSpy results(s.task(), &DecodeTask::signalSendResultCallBack);
    s.start();
    // The tip is polled first because a start can fail in a background job. The checks that follow
    // rely on the failure having been reported.
    QTRY_COMPARE_WITH_TIMEOUT(s.tile(0).errorTips(), kFailTip, 10000);
    QCOMPARE(s.tile(0).videoLoadStatus(), int(VideoLoadStatus::Failed));
    // chopped(1) removes the star, so "errorCode[-*" accepts any error string that continues after
    // "errorCode[-".
    if (error.endsWith(QLatin1Char('*')))
        QVERIFY2(s.task()->errorString().startsWith(error.chopped(1)), qPrintable(s.task()->errorString()));
    else
        QCOMPARE(s.task()->errorString(), error);
    QVERIFY(!results.isEmpty());
    QCOMPARE(results.first().at(1).value<ResultType>(), ResultType::eInitError);
    QTRY_VERIFY(s.task()->isSessionIdle());
    QVERIFY(!s.task()->isConnected());
    // connect() shows that a successful start sends 0x1FF once. A failed one must not get that
    // far.
    if (!uid.isEmpty())
        QCOMPARE(m_fixture->count(Event::IoCtrl, uid, 0x1FF), 0);
    // The Session is still alive here, so the failure path must have released the client side
    // without help from the destructor.
    QVERIFY(ocltest::CameraSimFixture::clientClosed());
}

void TestDecodeTask::wrongPasswordNeverRequestsInit()
{
    CameraFaults faults;
    faults.wrongPassword = true;
    m_fixture->sim().setFaults(QStringLiteral("LIVE-ONE"), faults);
    Session s(QStringLiteral("LIVE-ONE"), 0);
    QSignalSpy requestInit(s.task(), &DecodeTask::signalTutkRequestInit);
    // The same session is reused, alternating between runs with a tile (0, 2, 4 and so on) and
    // without one, so state left by one failed start meets the next.
    for (int run = 0; run < 20; ++run) {
        // Without a tile the failure report is ignored, and only the job's
        // own result keeps the poll from taking the session as connected.
        const bool withTile = run % 2 == 0;
        s.task()->setVideoMessage(0, withTile ? &s.tile(0) : nullptr);
        // Without this reset, the poll below would pass at once on the tip of an earlier run.
        s.tile(0).setErrorTips(QString());
        s.task()->doTask(&s.device(0));
        if (withTile)
            QTRY_COMPARE_WITH_TIMEOUT(s.tile(0).errorTips(), kFailTip, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(s.task()->isSessionIdle(), 10000);
        // A poll tick after the job's end must not turn the failed start into a connect.
        QTest::qWait(150);
        QVERIFY(!s.task()->isConnected());
    }
    // Totals over all 20 runs: a single start wrongly taken as connected would show up here.
    QCOMPARE(requestInit.count(), 0);
    QCOMPARE(m_fixture->count(Event::IoCtrl, QStringLiteral("LIVE-ONE"), 0x1FF), 0);
}

void TestDecodeTask::hungConnect_data()
{
    QTest::addColumn<int>("setup");
    QTest::newRow("connect hangs") << int(ConnectHang);
    QTest::newRow("AV start hangs") << int(ClientStartHang);
}

void TestDecodeTask::hungConnect()
{
    QFETCH(int, setup);
    CameraFaults faults;
    faults.connectHang = setup == ConnectHang;
    faults.clientStartHang = setup == ClientStartHang;
    // The two-lens camera is used so that the report can be checked on both tiles.
    m_fixture->sim().setFaults(QStringLiteral("LIVE-TWO"), faults);
    Session s(QStringLiteral("LIVE-TWO"), 1);
    // Shortens the count-down so that it expires well within the 5 seconds allowed below.
    s.task()->setConnectCountDownForTest(10);
    QSignalSpy results(s.task(), &DecodeTask::signalSendResultCallBack);
    s.start();
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 5000);
    QCOMPARE(results.first().at(0).toInt(), -1);
    // A start that runs out of time is reported as eStreamError, unlike the refused starts in
    // failure(), which give eInitError.
    QCOMPARE(results.first().at(1).value<ResultType>(), ResultType::eStreamError);
    QCOMPARE(results.first().at(2).toString(), QStringLiteral("init tutk sdk error--------"));
    for (int lens = 0; lens < 2; ++lens) {
        QCOMPARE(s.tile(lens).errorTips(), kFailTip);
        QCOMPARE(s.tile(lens).videoLoadStatus(), int(VideoLoadStatus::Failed));
    }
    // The hang is never lifted in this test, so becoming idle means that the blocked call was
    // broken off.
    QTRY_VERIFY_WITH_TIMEOUT(s.task()->isSessionIdle(), 3000);
    QVERIFY(ocltest::CameraSimFixture::clientClosed());
    // Counted again after the job has ended, because the aborted job must not add a second report
    // to that of the count-down.
    QCOMPARE(results.count(), 1);
}

void TestDecodeTask::hungConnectWithoutTile()
{
    // The count-down's report finds no tile and stops nothing; the next start
    // must still replace the AV start that hangs.
    const QString uid = QStringLiteral("LIVE-ONE");
    CameraFaults faults;
    faults.clientStartHang = true;
    m_fixture->sim().setFaults(uid, faults);
    Session s(uid, 0);
    s.task()->setVideoMessage(0, nullptr);
    s.task()->setConnectCountDownForTest(3);
    s.task()->doTask(&s.device(0));
    QTest::qWait(600);
    // Confirms that the first start is still stuck after the count-down; otherwise the second
    // start would have nothing to replace.
    QVERIFY(!s.task()->isSessionIdle());
    // The fault is lifted before the restart, so the new attempt can succeed.
    m_fixture->sim().setFaults(uid, CameraFaults());
    s.task()->setVideoMessage(0, &s.tile(0));
    s.start();
    QVERIFY(s.waitShown());
    s.task()->stopTask(nullptr);
    QTRY_VERIFY(s.task()->isSessionIdle());
}

void TestDecodeTask::stallAndResume()
{
    const QString uid = QStringLiteral("LIVE-ONE");
    Session s(uid, 0);
    // A short limit lets the stall be noticed within the polling time below.
    s.task()->setNoDataIntervalForTest(400);
    s.start();
    QVERIFY(s.waitShown());
    CameraFaults faults;
    faults.videoStalled = true;
    m_fixture->sim().setFaults(uid, faults);
    QTRY_COMPARE_WITH_TIMEOUT(s.tile(0).videoLoadStatus(), int(VideoLoadStatus::Failed), 5000);
    // A stall differs from an ended stream: the tile turns to Failed, but the session stays
    // connected and no tip is set.
    QVERIFY(s.task()->isConnected());
    QVERIFY(s.tile(0).errorTips().isEmpty());
    m_fixture->sim().setFaults(uid, CameraFaults());
    // The picture must come back on the existing connection, without another start().
    QTRY_COMPARE_WITH_TIMEOUT(s.tile(0).videoLoadStatus(), int(VideoLoadStatus::Shown), 5000);
    QVERIFY(s.task()->isConnected());
}

void TestDecodeTask::streamEnds_data()
{
    QTest::addColumn<int>("ending");
    // A regular expression, in which the bar separates alternatives: the first row accepts an
    // error string with either the number -20015 or the constant's name.
    QTest::addColumn<QString>("code");
    QTest::newRow("closed by the camera (-20015)") << int(CameraCloses) << "-20015|AV_ER_SESSION_CLOSE_BY_REMOTE";
    QTest::newRow("keep-alive silence (-20016)") << int(KeepAliveStops) << "-20016|AV_ER_REMOTE_TIMEOUT_DISCONNECT";
    QTest::newRow("link dropped (-14)") << int(LinkDropped) << "Session cant be used anymore";
    QTest::newRow("garbage on the link (-14)") << int(GarbageSent) << "Session cant be used anymore";
}

void TestDecodeTask::streamEnds()
{
    QFETCH(int, ending);
    QFETCH(QString, code);
    const QString uid = QStringLiteral("LIVE-TWO");
    Session s(uid, 1);
    int stops = 0;
    // Counts the end reports of the task. qOverload is needed because signalSendResult is
    // overloaded.
    QObject::connect(s.task(), qOverload<BaseDataStruct*>(&Task::signalSendResult), s.task(),
                     [&stops](BaseDataStruct*) { ++stops; });
    s.start();
    QVERIFY(s.waitShown());
    switch (Ending(ending)) {
    case CameraCloses:
        m_fixture->sim().closeSessions(uid);
        break;
    // The camera closes nothing here, it just goes silent, so the client has to find out by its
    // own timeout. The 8 second limit below leaves room for that.
    case KeepAliveStops: {
        CameraFaults faults;
        faults.keepAliveStopped = true;
        m_fixture->sim().setFaults(uid, faults);
        break;
    }
    case LinkDropped:
        m_fixture->sim().dropLinks(uid);
        break;
    case GarbageSent:
        m_fixture->sim().sendGarbage(uid);
        break;
    }
    QTRY_COMPARE_WITH_TIMEOUT(s.tile(0).errorTips(), kFailTip, 8000);
    // Compared without polling: once the first tile shows the tip, the second must have been set
    // in the same pass.
    QCOMPARE(s.tile(1).errorTips(), kFailTip);
    QCOMPARE(s.tile(0).videoLoadStatus(), int(VideoLoadStatus::Failed));
    QCOMPARE(s.tile(1).videoLoadStatus(), int(VideoLoadStatus::Failed));
    QVERIFY2(QRegularExpression(code).match(s.task()->errorString()).hasMatch(), qPrintable(s.task()->errorString()));
    QVERIFY(!s.task()->isConnected());
    QTRY_VERIFY(s.task()->isSessionIdle());
    // Every job reports the end; only the first is handled.
    QTest::qWait(300);
    // The wait gives late reports from the other jobs time to arrive. A second one would raise the
    // count to 2.
    QCOMPARE(stops, 1);
}

void TestDecodeTask::doTaskOnConnectedSession()
{
    Session s(QStringLiteral("LIVE-ONE"), 0);
    s.start();
    QVERIFY(s.waitShown());
    // A start on a session that is already connected counts as an error and stops it. The four
    // checks below do not poll, so all of this must be done before doTask() returns.
    s.task()->doTask(&s.device(0));
    QCOMPARE(s.task()->errorString(), QStringLiteral("The video has been played."));
    QVERIFY(!s.task()->isConnected());
    QCOMPARE(s.tile(0).videoLoadStatus(), int(VideoLoadStatus::Failed));
    QCOMPARE(s.tile(0).errorTips(), kFailTip);
    QTRY_VERIFY(s.task()->isSessionIdle());
    QVERIFY(ocltest::CameraSimFixture::clientClosed());
    // The stopped session starts again.
    s.start();
    QVERIFY(s.waitShown());
}

void TestDecodeTask::stopAndStartRounds()
{
    const QString uid = QStringLiteral("LIVE-TWO");
    Session s(uid, 1);
    for (int round = 0; round < 20; ++round) {
        // Emptied so that states recorded in an earlier round cannot be mistaken for those of this
        // one.
        s.statuses[0].clear();
        s.statuses[1].clear();
        s.start();
        QVERIFY2(s.waitShown(), qPrintable(QStringLiteral("round %1").arg(round)));
        // The next round starts without waiting for the session to become idle, so a start can
        // meet jobs of the stopped run that are still ending.
        s.task()->stopTask(nullptr);
        QVERIFY(!s.task()->isConnected());
    }
    QTRY_VERIFY(s.task()->isSessionIdle());
    QVERIFY(ocltest::CameraSimFixture::clientClosed());
    // 20 rounds with one request each, despite two lenses: more would mean a duplicate, fewer a
    // round that was shown without its own request.
    QCOMPARE(m_fixture->count(Event::IoCtrl, uid, 0x1FF), 20);
    QVERIFY(s.tile(0).errorTips().isEmpty());
}

void TestDecodeTask::stopDuringSlowConnect()
{
    const QString uid = QStringLiteral("LIVE-ONE");
    CameraFaults faults;
    // With the stop after about 200 ms, the first connect still has some 600 ms to go when the
    // second start is made.
    faults.connectDelayMs = 800;
    m_fixture->sim().setFaults(uid, faults);
    Session s(uid, 0);
    QSignalSpy results(s.task(), &DecodeTask::signalSendResultCallBack);
    s.start();
    QTest::qWait(200);
    s.task()->stopTask(nullptr);
    s.start();
    QVERIFY(s.waitShown(10000));
    // Leaves time for a late result of the abandoned connect. It must neither disconnect the new
    // run nor report an error, as the checks below require.
    QTest::qWait(500);
    QVERIFY(s.task()->isConnected());
    QCOMPARE(results.count(), 0);
    QVERIFY(s.tile(0).errorTips().isEmpty());
    QCOMPARE(s.tile(0).videoLoadStatus(), int(VideoLoadStatus::Shown));
}

void TestDecodeTask::deleteReturnsPromptly_data()
{
    QTest::addColumn<int>("phase"); // 0 connecting, 1 AV start hanging, 2 connected, 3 commands pending
    QTest::newRow("while connecting") << 0;
    QTest::newRow("while the AV start hangs") << 1;
    QTest::newRow("while connected") << 2;
    QTest::newRow("with commands pending") << 3;
}

void TestDecodeTask::deleteReturnsPromptly()
{
    QFETCH(int, phase);
    const QString uid = QStringLiteral("LIVE-TWO");
    CameraFaults faults;
    faults.connectHang = phase == 0;
    faults.clientStartHang = phase == 1;
    // With the replies to these four commands suppressed, they stay pending until the session is
    // deleted.
    if (phase == 3) {
        for (uint32_t type : {0x3000000Bu, 0x30000009u, 0x10320u, 0x30000007u})
            faults.ioctrl[type].noReply = true;
    }
    m_fixture->sim().setFaults(uid, faults);
    HubSpy hub;
    hub.clear();
    // Allocated on the heap so that destroy() can be timed on its own, before the wrapper is
    // deleted.
    auto* s = new Session(uid, 1);
    s->start();
    // Phases 0 and 1 hang and would not show a picture, so a fixed wait lets the job reach the
    // blocking call instead.
    if (phase >= 2)
        QVERIFY(s->waitShown());
    else
        QTest::qWait(300);
    if (phase == 3) {
        QVERIFY(s->task()->getDeviceVolume());
        QVERIFY(s->task()->setDeviceVolume(10, 20));
        QVERIFY(s->task()->switchVideoClarity(1, 1));
        QVERIFY(s->task()->forcedDeviceSendIframeCmd());
        QVERIFY(m_fixture->sim().waitForCommand(uid, 0x30000007, 2000));
    }
    const qint64 ms = s->destroy();
    // The hangs are not lifted, so staying below this limit requires the deletion to interrupt the
    // blocked call, not wait for it.
    QVERIFY2(ms < 2000, qPrintable(QString::number(ms)));
    delete s;
    QVERIFY(ocltest::CameraSimFixture::clientClosed());
    if (phase == 3) {
        // The pending volume commands were settled by the delete.
        QVERIFY(hub.count(NotifyCommand::VolumeSetResult, {uid, QStringLiteral("0")}) >= 1);
        QVERIFY(hub.count(NotifyCommand::VolumeGetResult, {uid, QStringLiteral("0")}) >= 1);
    }
}

void TestDecodeTask::stopDuringSendBurst()
{
    const QString uid = QStringLiteral("LIVE-ONE");
    Session s(uid, 0);
    s.start();
    QVERIFY(s.waitShown());
    // Queues 600 commands, two per pass, with PTZ values cycling through 0 to 3 and the first
    // volume value through 0 to 99.
    for (int i = 0; i < 300; ++i) {
        s.task()->controlPTZ(i % 4);
        s.task()->setDeviceVolume(i % 100, 50);
    }
    // Started after the queueing, so only stopTask() is measured. Sending the whole backlog first
    // could exceed the limit.
    QElapsedTimer t;
    t.start();
    s.task()->stopTask(nullptr);
    QVERIFY2(t.elapsed() < 1500, qPrintable(QString::number(t.elapsed())));
    QVERIFY(!s.task()->isConnected());
    // The queue must already be empty when stopTask() returns, whereas the jobs may still be
    // ending, hence the poll on the next line.
    QCOMPARE(s.task()->pendingCommandCount(), 0);
    QTRY_VERIFY(s.task()->isSessionIdle());
}

// The moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
OCL_TEST_CORE_MAIN(TestDecodeTask)
#include "tst_decodetask.moc"
