// Talk-back of a session against the camera simulator and the PulseAudio
// sine source of scripts/test: both talk modes, busy and failed starts, and
// stops that come at any moment.
#include <QBuffer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

#include "decodevideo.h"
#include "mediasessionfixture.h"
#include "ocltestmain.h"
#include "sessionfixture.h"

using namespace livesession;
using namespace livemedia;
using Event = CameraSimulator::Event;

namespace {

// Expands one A-law byte to a sample between -1 and 1. The XOR restores the bits that A-law
// inverts for transmission. For example 0xAA becomes 0xFF: mantissa 15 gives 240, segment 7 adds
// 0x108 for 504, shifted by 6 gives 32256, and the set sign bit makes it positive, about 0.98.
float alawSample(uint8_t a)
{
    a ^= 0x55;
    int t = (a & 0x0f) << 4;
    const int seg = (a & 0x70) >> 4;
    // Both offsets hold the half step of 8, which puts the value in the middle of its interval.
    // Segments above 0 also have an implied leading bit, 0x100.
    t += seg == 0 ? 8 : 0x108;
    if (seg > 1)
        t <<= seg - 1;
    return ((a & 0x80) ? t : -t) / 32768.0f;
}

// Capture streams of this process on the sound server (tests running beside
// this one record the sink's monitor there too).
int captureStreams()
{
    QProcess p;
    p.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("source-outputs")});
    p.waitForFinished(5000);
    // The closing quote is part of the pattern, so process 12 does not match the entry of process
    // 123.
    const QString own = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    int count = 0;
    for (const QString& block : QString::fromUtf8(p.readAllStandardOutput()).split(QStringLiteral("Source Output #")))
        count += block.contains(own) ? 1 : 0;
    return count;
}

using ocltest::waitUntil;

} // namespace

class TestDecodeTaskTalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase() { joinPoolThreads(); }

    void talk_data();
    void talk();
    void busyStart();
    void stopAtAnyMoment();
    void refusedClient();
    void stopWhileWaitingForClient_data();
    void stopWhileWaitingForClient();
    void microphoneChunks_data();
    void microphoneChunks();
    void twoOlderCamerasAtOnce();

private:
    // Starts a simulator with one camera and a session on it, and returns null if either fails to
    // come up. The members keep ownership and cleanup() deletes them, so a test must not delete
    // the result.
    Session* startSession(const QString& uid, bool newMode);
    SimFixture* m_fixture = nullptr;
    Session* m_session = nullptr;
};

void TestDecodeTaskTalk::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so a missing sound server is reported
    // once instead of as a row of timeouts.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        QFAIL("the talk-back tests need the PulseAudio server of scripts/test (PULSE_SERVER)");
}

void TestDecodeTaskTalk::cleanup()
{
    // The session goes first, while the simulator it is connected to still runs. Both pointers are
    // reset because cleanup() follows every test, and some tests set one of them or neither.
    delete m_session;
    m_session = nullptr;
    delete m_fixture;
    m_fixture = nullptr;
    QVERIFY(SimFixture::allClosed());
    // Polled, because the sound server may list a closed stream for a moment longer.
    QTRY_COMPARE_WITH_TIMEOUT(captureStreams(), 0, 3000);
}

Session* TestDecodeTaskTalk::startSession(const QString& uid, bool newMode)
{
    CameraConfig c = camera(uid, 1, 2);
    c.talkNewMode = newMode;
    c.talkMarker = 0x01020304;
    m_fixture = new SimFixture;
    if (!m_fixture->start({c}))
        return nullptr;
    m_session = new Session(uid, 0);
    m_session->start();
    return m_session->waitShown() ? m_session : nullptr;
}

void TestDecodeTaskTalk::talk_data()
{
    QTest::addColumn<bool>("newMode");
    QTest::newRow("on the video channel") << true;
    QTest::newRow("older camera, own channel") << false;
}

void TestDecodeTaskTalk::talk()
{
    QFETCH(bool, newMode);
    const QString uid = QStringLiteral("TALK-CAM");
    Session* s = startSession(uid, newMode);
    QVERIFY(s);
    DecodeTask* task = s->task();
    QThread* gui = QThread::currentThread();
    bool offThread = false;
    QObject watch; // the connections end with this test function
    // A direct connection runs the lambda in the thread that emits the signal, so the flag shows
    // whether a change was ever signalled outside the GUI thread.
    QObject::connect(task, &DecodeTask::talkChannelIdChanged, &watch,
                     [&] { offThread |= QThread::currentThread() != gui; }, Qt::DirectConnection);
    QObject::connect(&s->tile(0), &VideoOperateMessage::errorTipsChanged, &watch,
                     [&] { offThread |= QThread::currentThread() != gui; }, Qt::DirectConnection);

    QVERIFY(task->operateTalk(true, 0));
    QVERIFY(waitUntil([&] { return task->talkChannelId() != -1; }, 5000));
    Event start;
    QVERIFY(m_fixture->sim().waitForCommand(uid, 0x350, 3000, &start));
    // The start command carries two 32-bit words: the channel the task chose and the marker
    // configured for the camera in startSession().
    QCOMPARE(start.payload.size(), 8);
    const uint32_t channel = uint32_t(task->talkChannelId());
    QCOMPARE(start.payload.left(4), u32s({channel}));
    QCOMPARE(start.payload.mid(4, 4), u32s({0x01020304u}));
    // In the new mode talk shares the channel of the lens. An older camera has to connect back as
    // a client to a channel of its own, which takes longer.
    if (newMode)
        QCOMPARE(task->talkChannelId(), task->lensAvIndex(0));
    else
        QVERIFY(m_fixture->sim().waitForEvent(Event::TalkClient, uid, 10000));

    // The microphone's 440 Hz reaches the camera in packets of at most 640 bytes.
    std::vector<float> heard;
    // Rebuilds the samples from the whole event list on each poll, so nothing is counted twice.
    // One byte is one sample, so 8000 bytes are one second at 8 kHz.
    QVERIFY(waitUntil(
        [&] {
            heard.clear();
            for (const Event& e : m_fixture->sim().events()) {
                if (e.kind != Event::TalkPacket || !e.accepted)
                    continue;
                // A packet that is too large stays in the list and keeps the condition false, so
                // the wait runs out and the test fails.
                if (e.payload.size() > 640)
                    return false;
                for (char b : e.payload)
                    heard.push_back(alawSample(uint8_t(b)));
            }
            return heard.size() >= 8000;
        },
        10000));
    QVERIFY2(tonePower(heard, 440) > 0.5, qPrintable(QString::number(tonePower(heard, 440))));
    QCOMPARE(captureStreams(), 1);

    // Drops the events of the start, so that the stop command and the channel count below belong
    // to this stop.
    m_fixture->sim().clearEvents();
    QVERIFY(task->operateTalk(false, 0));
    QCOMPARE(task->talkChannelId(), -1);
    QVERIFY(m_fixture->sim().waitForCommand(uid, 0x351, 3000));
    QTRY_COMPARE_WITH_TIMEOUT(captureStreams(), 0, 1000);
    QTest::qWait(200);
    // The older camera's own channel is closed exactly once. In the new mode the channel also
    // carries the video and has to stay open.
    QCOMPARE(m_fixture->count(Event::ChannelOff, uid), newMode ? 0 : 1);
    QVERIFY(!task->operateTalk(false, 0));
    QVERIFY(!offThread);
    QVERIFY(s->tile(0).errorTips().isEmpty());
    // Talk must start again after a stop. It is left running, so cleanup() also covers deleting a
    // session in the middle of talk.
    QVERIFY(task->operateTalk(true, 0));
    QVERIFY(waitUntil([&] { return task->talkChannelId() != -1; }, 5000));
}

void TestDecodeTaskTalk::busyStart()
{
    Session* s = startSession(QStringLiteral("TALK-BUSY"), true);
    QVERIFY(s);
    QVERIFY(s->task()->operateTalk(true, 0));
    // A second start is refused in both phases, with different tips: while the first is still
    // being set up, and once it has its channel.
    QVERIFY(!s->task()->operateTalk(true, 0));
    QCOMPARE(s->tile(0).errorTips(), QStringLiteral("正在开启对讲,请稍等"));
    QVERIFY(waitUntil([&] { return s->task()->talkChannelId() != -1; }, 5000));
    QVERIFY(!s->task()->operateTalk(true, 0));
    QCOMPARE(s->tile(0).errorTips(), QStringLiteral("start talk error."));
}

void TestDecodeTaskTalk::stopAtAnyMoment()
{
    Session* s = startSession(QStringLiteral("TALK-RACE"), false);
    QVERIFY(s);
    DecodeTask* task = s->task();
    for (int round = 0; round < 50; ++round) {
        // Waits 0 to 49 ms after an accepted start, so the stops land in different phases of the
        // set-up. The result of the stop is not checked, as it depends on how far the start came.
        if (task->talkChannelId() == -1 && task->operateTalk(true, 0))
            QTest::qWait(int(QRandomGenerator::global()->bounded(50)));
        task->operateTalk(false, 0);
        // Whatever it was doing, the job ends within a second of the stop.
        QVERIFY2(waitUntil([&] { return !task->isTalkJobRunning(); }, 1000), qPrintable(QString::number(round)));
        QTest::qWait(int(QRandomGenerator::global()->bounded(50)));
    }
    // The channel may be given back later than the job ends, hence the longer limit. The extra
    // stop after it must be harmless when nothing is left to stop.
    QVERIFY(waitUntil([&] { return task->talkChannelId() == -1; }, 6000));
    task->operateTalk(false, 0);
    QVERIFY(waitUntil([&] { return !task->isTalkJobRunning(); }, 1000));
    QTRY_COMPARE_WITH_TIMEOUT(captureStreams(), 0, 2000);
    QVERIFY(task->isConnected());
}

void TestDecodeTaskTalk::refusedClient()
{
    const QString uid = QStringLiteral("TALK-REFUSED");
    Session* s = startSession(uid, false);
    QVERIFY(s);
    CameraFaults faults;
    faults.talkWrongPassword = true;
    // Set after the video is shown, so the fault meets a session that is already connected.
    m_fixture->sim().setFaults(uid, faults);
    QVERIFY(s->task()->operateTalk(true, 0));
    // The wrong password concerns the talk client alone: the task has to show the tip, give up its
    // channel, tell the camera to stop and release the microphone, while the video connection
    // stays.
    QTRY_COMPARE_WITH_TIMEOUT(s->tile(0).errorTips(), QStringLiteral("操作对讲功能失败"), 15000);
    QCOMPARE(s->task()->talkChannelId(), -1);
    QVERIFY(m_fixture->sim().waitForCommand(uid, 0x351, 3000));
    QTRY_COMPARE_WITH_TIMEOUT(captureStreams(), 0, 1000);
    QVERIFY(s->task()->isConnected());
}

void TestDecodeTaskTalk::stopWhileWaitingForClient_data()
{
    QTest::addColumn<int>("delayMs"); // 0: the camera never opens its client
    QTest::newRow("client never comes") << 0;
    QTest::newRow("client 8 s late") << 8000;
}

void TestDecodeTaskTalk::stopWhileWaitingForClient()
{
    QFETCH(int, delayMs);
    const QString uid = QStringLiteral("TALK-WAIT");
    Session* s = startSession(uid, false);
    QVERIFY(s);
    CameraFaults faults;
    // A delay of 0 stands for a client that never comes, so one column drives both faults.
    faults.talkClientMissing = delayMs == 0;
    faults.talkClientDelayMs = delayMs;
    m_fixture->sim().setFaults(uid, faults);
    DecodeTask* task = s->task();
    QVERIFY(task->operateTalk(true, 0));
    QVERIFY(waitUntil([&] { return task->talkChannelId() != -1; }, 5000));
    QTest::qWait(500);
    // Confirms that the job is still waiting for the client; otherwise the stop would not test an
    // interrupted wait.
    QVERIFY(task->isTalkJobRunning());
    QVERIFY(task->operateTalk(false, 0));
    QVERIFY(waitUntil([&] { return !task->isTalkJobRunning(); }, 1000));
    QCOMPARE(task->talkChannelId(), -1);
    QCOMPARE(captureStreams(), 0);
    if (delayMs > 0) {
        // The late client finds no server on the channel (it tries for 10 s).
        Event client;
        // The limit covers the delay, the client's 10 s of attempts and 3 s of reserve: 21 s for
        // the 8 s row.
        QVERIFY(m_fixture->sim().waitForEvent(Event::TalkClient, uid, delayMs + 13000, &client));
        QVERIFY(!client.accepted);
        QCOMPARE(m_fixture->count(Event::TalkPacket, uid), 0);
    }
    QTest::qWait(100);
    QVERIFY(s->tile(0).errorTips().isEmpty());
    QVERIFY(task->isConnected());
}

void TestDecodeTaskTalk::microphoneChunks_data()
{
    QTest::addColumn<int>("pcmBytes");
    QTest::addColumn<QVector<int>>("pieces"); // A-law bytes per piece
    // Two PCM bytes become one A-law byte and a piece holds at most 640: 1600 bytes give 800, sent
    // as 640 and 160.
    QTest::newRow("1600 bytes") << 1600 << QVector<int>{640, 160};
    QTest::newRow("exactly 80 ms") << 1280 << QVector<int>{640};
    QTest::newRow("three pieces") << 3000 << QVector<int>{640, 640, 220};
    QTest::newRow("nothing") << 0 << QVector<int>{};
}

void TestDecodeTaskTalk::microphoneChunks()
{
    QFETCH(int, pcmBytes);
    QFETCH(QVector<int>, pieces);
    QByteArray pcm(pcmBytes, Qt::Uninitialized);
    // Writes the samples low byte first, the order in which the buffer is read back as shorts on a
    // little-endian machine.
    for (int i = 0; i + 1 < pcmBytes; i += 2) {
        const auto v = static_cast<int16_t>(8000.0 * std::sin(i * 0.01));
        pcm[i] = char(v & 0xff);
        pcm[i + 1] = char((v >> 8) & 0xff);
    }
    QBuffer device(&pcm);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QVector<int> sizes;
    QByteArray sent;
    // The return value is the number of pieces handed to the callback, which returns true to go
    // on.
    QCOMPARE(DecodeTask::sendTalkChunks(&device, [&](const QByteArray& alaw) {
                 sizes.append(alaw.size());
                 sent += alaw;
                 return true;
             }),
             pieces.size());
    QCOMPARE(sizes, pieces);
    // A-law codes each sample by itself, so the joined pieces must equal one conversion of the
    // whole buffer. A sample lost or repeated at a border would show here.
    QCOMPARE(sent, pcmToG711a(reinterpret_cast<const short*>(pcm.constData()), pcm.size()));

    // A stop after the first piece leaves the rest unread.
    if (pieces.size() > 1) {
        QVERIFY(device.seek(0));
        // The refused piece still counts, and its 640 samples are the 1280 bytes taken from the
        // device.
        QCOMPARE(DecodeTask::sendTalkChunks(&device, [](const QByteArray&) { return false; }), 1);
        QCOMPARE(device.pos(), qint64(1280));
    }
}

void TestDecodeTaskTalk::twoOlderCamerasAtOnce()
{
    QVector<CameraConfig> cameras;
    for (const char* uid : {"TALK-OLD-A", "TALK-OLD-B"}) {
        CameraConfig c = camera(QString::fromLatin1(uid), 1, 2);
        c.talkNewMode = false;
        // Each camera has its own password, so a talk server that mixed up the two sessions would
        // refuse a client.
        c.password = QString::fromLatin1(uid).toLower() + QStringLiteral("-pw");
        cameras.append(c);
    }
    m_fixture = new SimFixture;
    QVERIFY(m_fixture->start(cameras));
    // Local sessions end with this function, before cleanup() deletes the simulator they use.
    Session a(cameras[0].uid, 0, 1, cameras[0].password.toLatin1());
    Session b(cameras[1].uid, 0, 1, cameras[1].password.toLatin1());
    a.start();
    b.start();
    QVERIFY(a.waitShown() && b.waitShown());
    QVERIFY(a.task()->operateTalk(true, 0));
    QVERIFY(b.task()->operateTalk(true, 0));
    for (const CameraConfig& c : cameras) {
        QVERIFY(waitUntil([&] { return m_fixture->count(Event::TalkClient, c.uid) > 0; }, 12000));
        for (const Event& e : m_fixture->sim().events())
            if (e.kind == Event::TalkClient && e.uid == c.uid)
                QVERIFY2(e.accepted, qPrintable(c.uid));
    }
    QVERIFY(a.tile(0).errorTips().isEmpty() && b.tile(0).errorTips().isEmpty());
    QVERIFY(a.task()->operateTalk(false, 0));
    QVERIFY(b.task()->operateTalk(false, 0));
    QTRY_COMPARE_WITH_TIMEOUT(captureStreams(), 0, 1000);
}

OCL_TEST_MAIN(TestDecodeTaskTalk)
#include "tst_decodetasktalk.moc"
