// Live session command queue against the camera simulator: command bytes,
// replies, time-outs and bad input.
#include <QtTest>

#include "live/session/tutkrecvcmdtask.h"
#include "ocltestmain.h"
#include "p2papi.h"
#include "p2ptestcontrol.h"
#include "sessionfixture.h"

using namespace livesession;
using Event = CameraSimulator::Event;

namespace {
// The single camera that init starts. Faults, event checks and the first item of the expected
// broadcasts are keyed by this id, so it has to match everywhere.
const QString kUid = QStringLiteral("LIVE-TWO");

// The data tables store these as int, and act turns each back into a call on the task.
enum Action { ClarityLens0, ClarityLens1, PanTilt, SetVolume, KeyFrame, GetVolume, ClarityQuery, TalkFormat };
}

// Qt Test runs init and cleanup around each data row, so a row gets its own simulator, hub spy and
// connected session, and faults set in one row can't reach the next.
class TestDecodeTaskCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void commandBytes_data();
    void commandBytes();
    void clarityQuery_data();
    void clarityQuery();
    void claritySwitch_data();
    void claritySwitch();
    void getVolumeBroadcast();
    void firstReplySettlesOlderEntry();
    void timeOuts_data();
    void timeOuts();
    void shortReplies_data();
    void shortReplies();
    void unsolicitedRepliesIgnored();
    void noPollingAfterStop();
    void pendingSettledAtStop();

private:
    // Sends the action's command; payloadArg is the page, direction or similar.
    bool act(int action, int arg);
    // Adds one fault to those already set for the camera. To drop faults, tests pass an empty
    // CameraFaults to the simulator instead.
    void setFault(uint32_t type, const IoCtrlFault& fault);

    // The three objects live from init to cleanup, which deletes them in a fixed order: session,
    // hub, simulator.
    ocltest::CameraSimFixture* m_fixture = nullptr;
    Session* m_session = nullptr;
    HubSpy* m_hub = nullptr;
};

// The connect jobs leave OpenSSL thread state in the pool's threads: they end
// here, before OpenSSL's own clean-up at exit.
void TestDecodeTaskCommands::cleanupTestCase()
{
    joinPoolThreads();
}

void TestDecodeTaskCommands::init()
{
    m_fixture = new ocltest::CameraSimFixture;
    QVERIFY(m_fixture->start({camera(kUid, 2, 2)}));
    // The hub spy has to exist before the session starts, because the connect itself causes a
    // broadcast that is awaited below.
    m_hub = new HubSpy;
    m_session = new Session(kUid, 1);
    m_session->start();
    // The wait for the picture comes first: before the connect has sent its queries the pending
    // count could be 0 for the wrong reason.
    QVERIFY(m_session->waitShown());
    // The first queries of the connect settle before each test starts.
    QTRY_COMPARE(m_session->task()->pendingCommandCount(), 0);
    // A connect brings one broadcast, the result of a volume read. It must have arrived before the
    // spy is cleared, or it would slip into the counts of the test that follows.
    QTRY_COMPARE(m_hub->messages.size(), 1);
    // commandBytes expects exactly one command in the event list, so the commands of the connect
    // are removed here.
    m_fixture->sim().clearEvents();
    m_hub->clear();
}

// The session goes while the simulator still runs, so that clientClosed shows whether deleting a
// session closes its own connection. Only then does the simulator stop, and allClosed looks at
// both ends.
void TestDecodeTaskCommands::cleanup()
{
    delete m_session;
    m_session = nullptr;
    delete m_hub;
    m_hub = nullptr;
    QVERIFY(ocltest::CameraSimFixture::clientClosed());
    m_fixture->stop();
    QVERIFY(ocltest::CameraSimFixture::allClosed());
    delete m_fixture;
    m_fixture = nullptr;
}

// Only the clarity and pan-tilt actions use arg; the others have fixed values. An unknown action
// gives false, which fails the caller's QVERIFY.
bool TestDecodeTaskCommands::act(int action, int arg)
{
    DecodeTask* t = m_session->task();
    const QByteArray zeros(8, '\0');
    switch (action) {
    case ClarityLens0: return t->switchVideoClarity(arg, 0);
    case ClarityLens1: return t->switchVideoClarity(arg, 1);
    // controlPTZ gives no result to pass on, so true says nothing about the sending. commandBytes
    // proves that by waiting for the command at the camera.
    case PanTilt: t->controlPTZ(arg); return true;
    case SetVolume: return t->setDeviceVolume(30, 70);
    case KeyFrame: return t->forcedDeviceSendIframeCmd();
    case GetVolume: return t->getDeviceVolume();
    // The last argument is the time the entry waits for its reply, in milliseconds. This query and
    // the talk format request go through sendCommand directly, so their waits of 1 s and 5 s are
    // set here, and the time windows in the tables depend on them.
    case ClarityQuery: return t->sendCommand(0, 0x10322, zeros.constData(), 8, QStringLiteral("requestVideoClarity"), 1000);
    case TalkFormat:
        return t->sendCommand(0, 0x32A, zeros.constData(), 8, QStringLiteral("GetTalkAudioFormatReqCmd"), 5000);
    }
    return false;
}

void TestDecodeTaskCommands::setFault(uint32_t type, const IoCtrlFault& fault)
{
    // Reads the camera's faults, changes one entry and writes all of them back.
    // pendingSettledAtStop needs this: its second call must not undo the first.
    CameraFaults faults = m_fixture->sim().faults(kUid);
    faults.ioctrl[type] = fault;
    m_fixture->sim().setFaults(kUid, faults);
}

void TestDecodeTaskCommands::commandBytes_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("arg");
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("payload"); // "AV" in place of lens 1's AV index is filled in

    const QByteArray lens0 = u32s({0});
    const QByteArray lens1 = u32s({1});
    const QByteArray pad3(3, '\0');
    // The payload is 8 bytes: the lens as 32 bits, one quality byte and three zero bytes. Pages 0,
    // 1 and 2 map to quality 3, 1 and 2, so page 0 of lens 1 gives 1, 3, 0, 0, 0 as its number,
    // quality byte and padding.
    QTest::newRow("clarity lens 0 page 0") << int(ClarityLens0) << 0 << 0x10320u << lens0 + '\x03' + pad3;
    QTest::newRow("clarity lens 0 page 1") << int(ClarityLens0) << 1 << 0x10320u << lens0 + '\x01' + pad3;
    QTest::newRow("clarity lens 0 page 2") << int(ClarityLens0) << 2 << 0x10320u << lens0 + '\x02' + pad3;
    QTest::newRow("clarity lens 1 page 0") << int(ClarityLens1) << 0 << 0x10320u << lens1 + '\x03' + pad3;
    QTest::newRow("clarity lens 1 page 1") << int(ClarityLens1) << 1 << 0x10320u << lens1 + '\x01' + pad3;
    QTest::newRow("clarity lens 1 page 2") << int(ClarityLens1) << 2 << 0x10320u << lens1 + '\x02' + pad3;
    // The length is given because a QByteArray made from a plain literal would end at the first
    // zero byte. Directions 0 to 3 map to the codes 6, 2, 3 and 1.
    QTest::newRow("pan-tilt left") << int(PanTilt) << 0 << 0x11001u << QByteArray("\x06\0\0\0", 4);
    QTest::newRow("pan-tilt up") << int(PanTilt) << 1 << 0x11001u << QByteArray("\x02\0\0\0", 4);
    QTest::newRow("pan-tilt right") << int(PanTilt) << 2 << 0x11001u << QByteArray("\x03\0\0\0", 4);
    QTest::newRow("pan-tilt down") << int(PanTilt) << 3 << 0x11001u << QByteArray("\x01\0\0\0", 4);
    // The second argument goes out first: setDeviceVolume(30, 70) sends 70, 30, 0.
    QTest::newRow("set volume (30, 70)") << int(SetVolume) << 0 << 0x30000009u << u32s({70, 30, 0});
    QTest::newRow("key frame") << int(KeyFrame) << 0 << 0x30000007u << u32s({0, 0});
    // Qt Test calls this data function before init, so there is no session yet to ask for its AV
    // index. The marker stands in until the test runs.
    QTest::newRow("get volume") << int(GetVolume) << 0 << 0x3000000Bu << QByteArray("AV") + u32s({0});
}

void TestDecodeTaskCommands::commandBytes()
{
    QFETCH(int, action);
    QFETCH(int, arg);
    QFETCH(uint, type);
    QFETCH(QByteArray, payload);
    // Swaps the two marker bytes for the real index as 32 bits, which makes 8 bytes with the zero
    // that follows. No other row starts with these two letters.
    if (payload.startsWith("AV"))
        payload = u32s({uint32_t(m_session->task()->lensAvIndex(0))}) + payload.mid(2);
    QVERIFY(act(action, arg));
    Event e;
    QVERIFY(m_fixture->sim().waitForCommand(kUid, type, 3000, &e));
    // Compared as hex text so that a failure prints readable bytes.
    QCOMPARE(e.payload.toHex(' '), payload.toHex(' '));
    // Every command travels on lens 1's AV index (IOTC channel 0).
    QCOMPARE(e.channel, 0);
    // Gives a surplus command time to arrive. The count below must then be 1, over all command
    // types and not just the expected one.
    QTest::qWait(100);
    int sent = 0;
    for (const Event& ev : m_fixture->sim().events())
        if (ev.kind == Event::IoCtrl) {
            ++sent;
            QCOMPARE(ev.channel, 0);
        }
    QCOMPARE(sent, 1);
}

void TestDecodeTaskCommands::clarityQuery_data()
{
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("clarity");
    // The reverse of the mapping in the switch command: the camera's quality 3 is clarity 0, while
    // 1 and 2 stay as they are.
    QTest::newRow("quality 3") << 3 << 0;
    QTest::newRow("quality 1") << 1 << 1;
    QTest::newRow("quality 2") << 2 << 2;
}

void TestDecodeTaskCommands::clarityQuery()
{
    QFETCH(int, quality);
    QFETCH(int, clarity);
    m_fixture->sim().setQuality(kUid, 0, quality);
    // No row expects 7, so the value can change to the expected one only through the camera's
    // reply.
    m_session->task()->setVideoClarity(7);
    QVERIFY(act(ClarityQuery, 0));
    QTRY_COMPARE(m_session->task()->videoClarity(), clarity);
    QTRY_COMPARE(m_session->task()->pendingCommandCount(), 0);
}

void TestDecodeTaskCommands::claritySwitch_data()
{
    QTest::addColumn<int>("lens");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("tip");
    // The tips say that switching the clarity succeeded or failed. The tip belongs to the tile of
    // the lens that was switched.
    QTest::newRow("lens 0 accepted") << 0 << false << QStringLiteral("切换清晰度成功!");
    QTest::newRow("lens 1 accepted") << 1 << false << QStringLiteral("切换清晰度成功!");
    QTest::newRow("lens 0 refused") << 0 << true << QStringLiteral("切换清晰度失败!");
    QTest::newRow("lens 1 refused") << 1 << true << QStringLiteral("切换清晰度失败!");
}

void TestDecodeTaskCommands::claritySwitch()
{
    QFETCH(int, lens);
    QFETCH(bool, refused);
    QFETCH(QString, tip);
    // A result of 1 in the reply makes the camera refuse the switch. Accepted rows run without a
    // fault.
    if (refused) {
        IoCtrlFault fault;
        fault.hasResult = true;
        fault.result = 1;
        setFault(0x10320, fault);
    }
    // Read before the command goes out, since a refused switch must leave exactly this value in
    // place.
    const int before = m_session->task()->videoClarity();
    QVERIFY(m_session->task()->switchVideoClarity(2, lens));
    QTRY_COMPARE(m_session->tile(lens).errorTips(), tip);
    // With two lenses, 1 - lens is the other tile, which must not show the tip.
    QVERIFY(m_session->tile(1 - lens).errorTips().isEmpty());
    QCOMPARE(m_session->task()->videoClarity(), refused ? before : 2);
    // Compared without waiting: once the tip is visible, the queue entry has to be gone already.
    QCOMPARE(m_session->task()->pendingCommandCount(), 0);
}

void TestDecodeTaskCommands::getVolumeBroadcast()
{
    QVERIFY(m_session->task()->setDeviceVolume(9, 5));
    QTRY_COMPARE(m_hub->count(NotifyCommand::VolumeSetResult, {kUid, QStringLiteral("1")}), 1);
    QVERIFY(m_session->task()->getDeviceVolume());
    // The broadcast lists the second argument of setDeviceVolume before the first, as the command
    // does: (9, 5) is read back as "5", "9".
    const QStringList read{kUid, QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("9")};
    QTRY_COMPARE(m_hub->count(NotifyCommand::VolumeGetResult, read), 1);
    // Longer than the second a volume read waits, so an entry that was answered but left in the
    // queue would show up as an extra time-out broadcast. The two messages allowed are one set and
    // one get.
    QTest::qWait(1200);
    QCOMPARE(m_hub->messages.size(), 2);
}

void TestDecodeTaskCommands::firstReplySettlesOlderEntry()
{
    // The older get waits 5 s, the younger 1 s. The camera drops the reply to
    // the first; the one reply that comes must settle the older entry, so the
    // younger one times out after about a second.
    QVERIFY(m_session->task()->setDeviceVolume(9, 5));
    QTRY_COMPARE(m_hub->count(NotifyCommand::VolumeSetResult, {kUid, QStringLiteral("1")}), 1);
    IoCtrlFault drop;
    drop.noReply = true;
    setFault(0x3000000B, drop);
    const QByteArray payload = u32s({uint32_t(m_session->task()->lensAvIndex(0)), 0});
    QVERIFY(m_session->task()->sendCommand(0, 0x3000000B, payload.constData(), 8, QStringLiteral("getAudioDataVolume"),
                                           5000));
    // The camera must have received the first read before the fault is lifted; otherwise it could
    // answer both reads and nothing would time out.
    QVERIFY(m_fixture->sim().waitForCommand(kUid, 0x3000000B, 2000));
    m_fixture->sim().setFaults(kUid, CameraFaults());
    m_hub->clear();
    QVERIFY(m_session->task()->getDeviceVolume());
    const QStringList ok{kUid, QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("9")};
    const QStringList timedOut{kUid, QStringLiteral("0")};
    QTRY_COMPARE(m_hub->count(NotifyCommand::VolumeGetResult, ok), 1);
    // The limit of 2 s tells the two entries apart. Had the reply settled the younger entry, the
    // older one would time out only after about 5 s and this check would fail.
    QTRY_COMPARE_WITH_TIMEOUT(m_hub->count(NotifyCommand::VolumeGetResult, timedOut), 1, 2000);
    QCOMPARE(m_hub->messages.first().second, ok);
    QCOMPARE(m_session->task()->pendingCommandCount(), 0);
}

void TestDecodeTaskCommands::timeOuts_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("command"); // broadcast [uid, "0"] (0 none)
    QTest::addColumn<QString>("tip");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    // The window starts 550 ms below the nominal wait, so 5000 ms gives 4450 and the 1 s of the
    // volume commands gives 450. The tips say that setting the volume, reading it or opening the
    // talk timed out.
    QTest::newRow("set volume") << int(SetVolume) << 0x30000009u << int(NotifyCommand::VolumeSetResult)
                                << QStringLiteral("设置音量值超时") << 450 << 1300;
    QTest::newRow("get volume") << int(GetVolume) << 0x3000000Bu << int(NotifyCommand::VolumeGetResult)
                                << QStringLiteral("获取音量值超时") << 450 << 1300;
    QTest::newRow("talk format") << int(TalkFormat) << 0x32Au << 0 << QStringLiteral("开启对讲超时") << 4450 << 5600;
}

void TestDecodeTaskCommands::timeOuts()
{
    QFETCH(int, action);
    QFETCH(uint, type);
    QFETCH(int, command);
    QFETCH(QString, tip);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    IoCtrlFault drop;
    drop.noReply = true;
    setFault(type, drop);
    // The sweep runs already, as it does while other commands wait.
    const QByteArray zeros(8, '\0');
    // This entry keeps the queue busy when the tested command joins it 230 ms later. It waits 1 s,
    // no longer than any tested command, so it is gone by the time the final pending count is
    // checked.
    QVERIFY(m_session->task()->sendCommand(0, 0x11001, zeros.constData(), 4, QString(), 1000));
    QTest::qWait(230);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(act(action, 0));
    QTRY_COMPARE_WITH_TIMEOUT(m_session->tile(0).errorTips(), tip, 8000);
    const qint64 ms = clock.elapsed();
    QVERIFY2(ms >= minMs && ms <= maxMs, qPrintable(QString::number(ms)));
    if (command)
        QCOMPARE(m_hub->count(command, {kUid, QStringLiteral("0")}), 1);
    // A talk request that times out tips tile 0 alone, whereas a damaged talk reply tips both
    // tiles, as shortReplies checks.
    QVERIFY(m_session->tile(1).errorTips().isEmpty());
    QCOMPARE(m_session->task()->pendingCommandCount(), 0);
}

void TestDecodeTaskCommands::shortReplies_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("cutTo");
    QTest::addColumn<QString>("tip");       // on tile 0 ("" none)
    QTest::addColumn<int>("command");       // broadcast [uid, "0"] (0 none)
    QTest::addColumn<bool>("settledAtOnce"); // else by its time-out

    // A reply that is too short but not empty counts as a failure and settles the entry at once.
    // An empty reply settles nothing, so the last two rows end with the time-out and its tip.
    QTest::newRow("clarity switch, 2 bytes") << int(ClarityLens0) << 0x10320u << 2 << "切换清晰度失败!" << 0 << true;
    QTest::newRow("clarity query, 4 bytes") << int(ClarityQuery) << 0x10322u << 4 << "" << 0 << true;
    QTest::newRow("key frame, 3 bytes") << int(KeyFrame) << 0x30000007u << 3 << "" << 0 << true;
    QTest::newRow("set volume, 2 bytes") << int(SetVolume) << 0x30000009u << 2 << ""
                                         << int(NotifyCommand::VolumeSetResult) << true;
    QTest::newRow("get volume, 11 bytes") << int(GetVolume) << 0x3000000Bu << 11 << ""
                                          << int(NotifyCommand::VolumeGetResult) << true;
    QTest::newRow("talk format, 8 bytes") << int(TalkFormat) << 0x32Au << 8 << "开启对讲失败" << 0 << true;
    QTest::newRow("get volume, empty") << int(GetVolume) << 0x3000000Bu << 0 << "获取音量值超时"
                                       << int(NotifyCommand::VolumeGetResult) << false;
    QTest::newRow("clarity switch, empty") << int(ClarityLens0) << 0x10320u << 0 << "切换清晰度超时" << 0 << false;
}

void TestDecodeTaskCommands::shortReplies()
{
    QFETCH(int, action);
    QFETCH(uint, type);
    QFETCH(int, cutTo);
    QFETCH(QString, tip);
    QFETCH(int, command);
    QFETCH(bool, settledAtOnce);
    IoCtrlFault cut;
    cut.cutTo = cutTo;
    setFault(type, cut);
    const int clarity = m_session->task()->videoClarity();
    QElapsedTimer clock;
    clock.start();
    // The 2 is the page for the clarity switch; the other actions in this table ignore it.
    QVERIFY(act(action, 2));
    QTRY_COMPARE_WITH_TIMEOUT(m_session->task()->pendingCommandCount(), 0, 8000);
    // 900 ms lies below the shortest wait of 1 s, so a time-out can't be taken for an immediate
    // settlement.
    if (settledAtOnce)
        QVERIFY2(clock.elapsed() < 900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_session->tile(0).errorTips(), tip);
    if (type == 0x32A)
        QCOMPARE(m_session->tile(1).errorTips(), tip);
    if (command)
        QCOMPARE(m_hub->count(command, {kUid, QStringLiteral("0")}), 1);
    // Counts all broadcasts, so a row without an expected command must have caused none.
    QCOMPARE(m_hub->messages.size(), command ? 1 : 0);
    // A truncated clarity reply must not be read in part: neither the switch to page 2 nor the
    // query may change the value.
    QCOMPARE(m_session->task()->videoClarity(), clarity);
    QVERIFY(m_session->task()->isConnected());
}

void TestDecodeTaskCommands::unsolicitedRepliesIgnored()
{
    // A key-frame request waits for its late reply meanwhile, so the replies are read.
    IoCtrlFault late;
    // Late, but within the request's wait, so the entry stays open for about 600 ms while the
    // replies below arrive.
    late.lateMs = 600;
    setFault(0x30000007, late);
    QVERIFY(m_session->task()->forcedDeviceSendIframeCmd());
    const int clarity = m_session->task()->videoClarity();
    CameraSimulator& sim = m_fixture->sim();
    // The first five types are each one above a request type used in this file, for example
    // 0x3000000C for the read 0x3000000B. The last belongs to none of them. With no matching entry
    // waiting, none may change the clarity, broadcast or tip.
    QVERIFY(sim.sendUnsolicited(kUid, 0x3000000C, u32s({1, 2, 0, 0})) > 0);
    QVERIFY(sim.sendUnsolicited(kUid, 0x3000000A, u32s({0})) > 0);
    QVERIFY(sim.sendUnsolicited(kUid, 0x10321, u32s({0})) > 0);
    QVERIFY(sim.sendUnsolicited(kUid, 0x10323, u32s({0, 3})) > 0);
    QVERIFY(sim.sendUnsolicited(kUid, 0x32B, QByteArray(16, '\1')) > 0);
    QVERIFY(sim.sendUnsolicited(kUid, 0x12345, u32s({9, 9})) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_session->task()->pendingCommandCount(), 0, 3000);
    // The pending count can reach 0 before the effects of the other replies would show, so the
    // checks wait a little longer.
    QTest::qWait(300);
    QCOMPARE(m_hub->messages.size(), 0);
    QVERIFY(m_session->tile(0).errorTips().isEmpty());
    QVERIFY(m_session->tile(1).errorTips().isEmpty());
    QCOMPARE(m_session->task()->videoClarity(), clarity);
    QVERIFY(m_session->task()->isConnected());
}

void TestDecodeTaskCommands::noPollingAfterStop()
{
    IoCtrlFault drop;
    drop.noReply = true;
    // Without a reply the volume read stays pending, which keeps the pollers alive until the stop.
    setFault(0x3000000B, drop);
    DecodeTask* task = m_session->task();
    QVERIFY(task->getDeviceVolume());
    // Counts the polling tasks among the direct children of the task, so it depends on them being
    // parented to it.
    auto pollers = [task] {
        int n = 0;
        for (QObject* child : task->children())
            if (dynamic_cast<TutkRecvCmdTask*>(child))
                ++n;
        return n;
    };
    QCOMPARE(pollers(), 2);
    task->stopTask(nullptr);
    // The pollers may disappear some time after stopTask returns, hence the wait. The session
    // object still exists here, so it is the stop that has to close the client.
    QTRY_COMPARE(pollers(), 0);
    QVERIFY(ocltest::CameraSimFixture::clientClosed());
}

void TestDecodeTaskCommands::pendingSettledAtStop()
{
    IoCtrlFault drop;
    drop.noReply = true;
    setFault(0x3000000B, drop);
    setFault(0x10320, drop);
    DecodeTask* task = m_session->task();
    QVERIFY(task->getDeviceVolume());
    QVERIFY(task->switchVideoClarity(0, 0));
    // Makes sure the stop comes while commands are really under way at the camera.
    QVERIFY(m_fixture->sim().waitForCommand(kUid, 0x10320, 2000));
    task->stopTask(nullptr);
    // Settled at once, without tips.
    QCOMPARE(task->pendingCommandCount(), 0);
    QCOMPARE(m_hub->count(NotifyCommand::VolumeGetResult, {kUid, QStringLiteral("0")}), 1);
    QVERIFY(m_session->tile(0).errorTips().isEmpty());

    // The faults must go before the restart, or the volume read of the new connect would get no
    // reply either.
    m_fixture->sim().setFaults(kUid, CameraFaults());
    // Clears what the first connection recorded, so that the statuses from here on belong to the
    // second.
    m_session->statuses[0].clear();
    m_session->statuses[1].clear();
    m_session->start();
    QVERIFY(m_session->waitShown());
    QTRY_VERIFY(m_hub->messages.size() >= 2);
    // Outlasts the 1 s wait of the old entries. The two messages are the "0" sent by the stop and
    // the "1" of the new connect; a third would mean that an old entry was settled twice.
    QTest::qWait(1500);
    QCOMPARE(m_hub->messages.size(), 2);
    QCOMPARE(m_hub->messages.at(1).first, int(NotifyCommand::VolumeGetResult));
    QCOMPARE(m_hub->messages.at(1).second.value(1), QStringLiteral("1"));
    QVERIFY(m_session->tile(0).errorTips().isEmpty());
    QCOMPARE(task->pendingCommandCount(), 0);
}

OCL_TEST_CORE_MAIN(TestDecodeTaskCommands)
#include "tst_decodetaskcommands.moc"
