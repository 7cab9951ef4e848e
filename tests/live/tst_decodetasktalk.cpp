// Talk-back of a session against the camera simulator and the PulseAudio
// sine source of scripts/test: both talk modes, busy and failed starts, and
// stops that come at any moment.
#include <QBuffer>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "live/codec/decodevideo.h"
#include "live/session/tutksendcmdtask.h"
#include "mediasessionfixture.h"
#include "ocltestmain.h"
#include "p2ptestcontrol.h"
#include "sessionfixture.h"

using namespace livesession;
using namespace livemedia;
using Event = CameraSimulator::Event;

namespace {

// Starts and stops talk-back on real sessions and judges the result from both ends: the task's
// channel id, job state and tile tips on one side, the simulator's recorded events on the other.
// Most tests get their session from startSession() or holdTalkTurn(), while two drive the chunking
// and the talk loop directly with a device of their own. A start returns before the talk channel
// exists, so the tests poll for a channel id other than -1 before they go on. After each test
// function cleanup() takes down what is left and checks that no capture stream remains.
float alawSample(uint8_t a)
{
    // A-law is sent with every second bit inverted, which this undoes. Byte 0xAA becomes 0xFF:
    // positive, segment 7, low bits 0xF0, so 240 + 264 = 504, shifted left by 6 to 32256, or about
    // 0.98.
    a ^= 0x55;
    int t = (a & 0x0f) << 4;
    const int seg = (a & 0x70) >> 4;
    // The 8 puts the value in the middle of its quantising step; segments above 0 also have an
    // implied leading bit, 0x100.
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
    // The closing quote is part of the pattern, so process 123 does not match a stream of process
    // 1234.
    const QString own = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    int count = 0;
    // Each block after a split holds one stream; the text before the first heading names no
    // process and adds nothing.
    for (const QString& block : QString::fromUtf8(p.readAllStandardOutput()).split(QStringLiteral("Source Output #")))
        count += block.contains(own) ? 1 : 0;
    return count;
}

using ocltest::waitUntil;

// AV servers of the client side, started or starting.
int clientServers()
{
    P2PTestCounters c{};
    // The struct's own size is filled in before the call that receives it.
    c.cbSize = sizeof c;
    p2ptest_counters(&c);
    return c.avServers;
}

// A microphone device that holds what it is fed and counts the reads.
class MicrophoneDevice : public QIODevice
{
public:
    // Unbuffered keeps QIODevice from reading ahead into a buffer of its own, so the read count
    // and the bytes left in m_data follow the reader's calls.
    MicrophoneDevice() { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    std::atomic<int> reads{0};
    // Must run on the thread that reads the device: m_data has no lock, and only the read counter
    // may be looked at from another thread.
    void feed(const QByteArray& pcm)
    {
        m_data += pcm;
        emit readyRead();
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        ++reads;
        // An empty store gives 0, which on a sequential device means no data for now; -1 would
        // mean the end of the stream.
        const qint64 n = qMin<qint64>(maxSize, m_data.size());
        std::memcpy(data, m_data.constData(), size_t(n));
        m_data.remove(0, int(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
};

// A session whose lens 1 command thread can be kept busy, as a camera that
// takes every send's full time would keep it.
class HeldCommandsTask : public DecodeTask
{
public:
    void holdCommandThread(const std::shared_ptr<QSemaphore>& release)
    {
        // The queued call makes the command thread itself wait on the semaphore, so commands
        // posted later pile up behind it. The lambda holds its own share of the semaphore, which
        // therefore lives until the thread has passed it.
        QMetaObject::invokeMethod(
            m_video1SendTask, [release] { release->acquire(); }, Qt::QueuedConnection);
    }
    int queuedCommands() const { return m_queuedCommands->load(); }
};

// Keeps the log lines of every thread that contain a word, and passes every
// line on to the handler before it.
class LogWatch
{
public:
    explicit LogWatch(const QString& word)
    {
        // Word and list are set before the handler is installed, because other threads may log
        // through it at once. The state is static as Qt takes a plain function here, so only one
        // watch can exist at a time.
        s_word = word;
        s_lines.clear();
        s_previous = qInstallMessageHandler(&LogWatch::handle);
    }
    ~LogWatch() { qInstallMessageHandler(s_previous); }
    QStringList lines() const
    {
        QMutexLocker lock(&s_mutex);
        return s_lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        {
            // The lock covers the list only and is dropped before the line is passed on, so a slow
            // earlier handler does not keep other threads waiting for it.
            QMutexLocker lock(&s_mutex);
            if (text.contains(s_word))
                s_lines.append(text);
        }
        if (s_previous)
            s_previous(type, context, text);
    }
    static QMutex s_mutex;
    static QString s_word;
    static QStringList s_lines;
    static QtMessageHandler s_previous;
};
QMutex LogWatch::s_mutex;
QString LogWatch::s_word;
QStringList LogWatch::s_lines;
QtMessageHandler LogWatch::s_previous = nullptr;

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
    void deleteWhileAnotherCameraStarts_data();
    void deleteWhileAnotherCameraStarts();
    void passwordTakenAtStart();
    void sendsWhenTheMicrophoneHasData();
    void formatReplyWhileTalkJobRuns();
    void fullCommandQueueRefusesTalkStart();

private:
    Session* startSession(const QString& uid, bool newMode, DecodeTask* task = nullptr);
    // Two older cameras: the first one's talk client never comes, so its
    // server start holds the talk-back turn until its stop or its 10 s
    // time-out; the second one's talk start then waits for that turn.
    bool holdTalkTurn(std::unique_ptr<Session>& holder, std::unique_ptr<Session>& waiter, bool waiterClientMissing);
    // Both are owned by this class and stay null in tests that build their own session or need
    // none.
    ocltest::CameraSimFixture* m_fixture = nullptr;
    Session* m_session = nullptr;
};

void TestDecodeTaskTalk::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        QFAIL("the talk-back tests need the PulseAudio server of scripts/test (PULSE_SERVER)");
}

void TestDecodeTaskTalk::cleanup()
{
    // The session goes first, while the simulator it is connected to still runs. The pointers are
    // cleared so that the next test function does not delete them again.
    delete m_session;
    m_session = nullptr;
    delete m_fixture;
    m_fixture = nullptr;
    QVERIFY(ocltest::CameraSimFixture::allClosed());
    // The sound server may list a stream a little longer than the session lives, hence the retry.
    QTRY_COMPARE_WITH_TIMEOUT(captureStreams(), 0, 3000);
}

// Starts a simulator with one camera and a session on it, and returns null if either fails. The
// members are set before the checks, so cleanup() also frees a half-made pair. A task passed in is
// handed to the session in place of null.
Session* TestDecodeTaskTalk::startSession(const QString& uid, bool newMode, DecodeTask* task)
{
    CameraConfig c = camera(uid, 1, 2);
    c.talkNewMode = newMode;
    // A recognisable value that talk() looks for in the payload of the start command.
    c.talkMarker = 0x01020304;
    m_fixture = new ocltest::CameraSimFixture;
    if (!m_fixture->start({c}))
        return nullptr;
    m_session = new Session(uid, 0, 1, password(), task);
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
    // A direct connection runs the lambda on the thread that emits the signal, so a signal sent
    // from a worker thread is noticed; a queued one would hide it.
    QObject::connect(task, &DecodeTask::talkChannelIdChanged, &watch,
                     [&] { offThread |= QThread::currentThread() != gui; }, Qt::DirectConnection);
    QObject::connect(&s->tile(0), &VideoOperateMessage::errorTipsChanged, &watch,
                     [&] { offThread |= QThread::currentThread() != gui; }, Qt::DirectConnection);

    QVERIFY(task->operateTalk(true, 0));
    QVERIFY(waitUntil([&] { return task->talkChannelId() != -1; }, 5000));
    Event start;
    QVERIFY(m_fixture->sim().waitForCommand(uid, 0x350, 3000, &start));
    QCOMPARE(start.payload.size(), 8);
    // The start command 0x350 carries two 32-bit words: the channel the camera is to send its talk
    // client to, then the marker from the camera's configuration.
    const uint32_t channel = uint32_t(task->talkChannelId());
    QCOMPARE(start.payload.left(4), u32s({channel}));
    QCOMPARE(start.payload.mid(4, 4), u32s({0x01020304u}));
    // In the new mode talk shares the channel of the lens's video; an older camera has to connect
    // to a separate one.
    if (newMode)
        QCOMPARE(task->talkChannelId(), task->lensAvIndex(0));
    else
        QVERIFY(m_fixture->sim().waitForEvent(Event::TalkClient, uid, 10000));

    // The microphone's 440 Hz reaches the camera in packets of at most 640 bytes.
    std::vector<float> heard;
    QVERIFY(waitUntil(
        [&] {
            // The event list is read from its beginning on every poll, so the samples are
            // collected afresh or they would count twice.
            heard.clear();
            for (const Event& e : m_fixture->sim().events()) {
                if (e.kind != Event::TalkPacket || !e.accepted)
                    continue;
                // An oversized packet stays in the list, so each later poll fails too and the wait
                // runs out.
                if (e.payload.size() > 640)
                    return false;
                for (char b : e.payload)
                    heard.push_back(alawSample(uint8_t(b)));
            }
            // One A-law byte is one sample, and 640 of them are 80 ms, so 8000 samples are one
            // second of sound.
            return heard.size() >= 8000;
        },
        10000));
    QVERIFY2(tonePower(heard, 440) > 0.5, qPrintable(QString::number(tonePower(heard, 440))));
    QCOMPARE(captureStreams(), 1);

    // From here on the list holds only what the stop and later steps cause, which the count of
    // ChannelOff below relies on.
    m_fixture->sim().clearEvents();
    QVERIFY(task->operateTalk(false, 0));
    QCOMPARE(task->talkChannelId(), -1);
    QVERIFY(m_fixture->sim().waitForCommand(uid, 0x351, 3000));
    QTRY_COMPARE_WITH_TIMEOUT(captureStreams(), 0, 1000);
    QTest::qWait(200);
    // The shared video channel must stay open after talk ends, so only the separate channel is
    // switched off. The wait before gives an unwanted event time to show up.
    QCOMPARE(m_fixture->count(Event::ChannelOff, uid), newMode ? 0 : 1);
    // A stop with nothing to stop reports false, and the new start below shows that the stop left
    // the task ready for use.
    QVERIFY(!task->operateTalk(false, 0));
    QVERIFY(!offThread);
    QVERIFY(s->tile(0).errorTips().isEmpty());
    QVERIFY(task->operateTalk(true, 0));
    QVERIFY(waitUntil([&] { return task->talkChannelId() != -1; }, 5000));
}

void TestDecodeTaskTalk::busyStart()
{
    Session* s = startSession(QStringLiteral("TALK-BUSY"), true);
    QVERIFY(s);
    QVERIFY(s->task()->operateTalk(true, 0));
    // The first start is still under way, so this one is refused with a tip to wait; once the
    // channel exists, the refusal below has another text.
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
        // The pause of 0 to 49 ms lets the stop hit a different stage of the start in each round.
        // A refused start skips it.
        if (task->talkChannelId() == -1 && task->operateTalk(true, 0))
            QTest::qWait(int(QRandomGenerator::global()->bounded(50)));
        // The result is ignored, since there may be nothing to stop in this round.
        task->operateTalk(false, 0);
        // Whatever it was doing, the job ends within a second of the stop.
        QVERIFY2(waitUntil([&] { return !task->isTalkJobRunning(); }, 1000), qPrintable(QString::number(round)));
        QTest::qWait(int(QRandomGenerator::global()->bounded(50)));
    }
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
    // The fault is set after the picture is shown, so the session itself connects normally and
    // only the talk client is refused.
    m_fixture->sim().setFaults(uid, faults);
    QVERIFY(s->task()->operateTalk(true, 0));
    QTRY_COMPARE_WITH_TIMEOUT(s->tile(0).errorTips(), QStringLiteral("操作对讲功能失败"), 15000);
    QCOMPARE(s->task()->talkChannelId(), -1);
    // The start had already told the camera to begin, so a failed start must also send the stop
    // command 0x351, and the microphone must be closed.
    QVERIFY(m_fixture->sim().waitForCommand(uid, 0x351, 3000));
    QTRY_COMPARE_WITH_TIMEOUT(captureStreams(), 0, 1000);
    QVERIFY(s->task()->isConnected());
}

void TestDecodeTaskTalk::stopWhileWaitingForClient_data()
{
    QTest::addColumn<int>("delayMs");      // 0: the camera never opens its client
    QTest::addColumn<int>("startPauseMs"); // the job pauses this long before its server start
    QTest::newRow("client never comes") << 0 << 0;
    QTest::newRow("client 8 s late") << 8000 << 0;
    QTest::newRow("stop just before the server start") << 0 << 1000;
}

void TestDecodeTaskTalk::stopWhileWaitingForClient()
{
    QFETCH(int, delayMs);
    QFETCH(int, startPauseMs);
    const QString uid = QStringLiteral("TALK-WAIT");
    Session* s = startSession(uid, false);
    QVERIFY(s);
    s->task()->setTalkServerStartDelayForTest(startPauseMs);
    CameraFaults faults;
    // A delay of 0 stands for a client that never comes, not for one that comes at once.
    faults.talkClientMissing = delayMs == 0;
    faults.talkClientDelayMs = delayMs;
    m_fixture->sim().setFaults(uid, faults);
    DecodeTask* task = s->task();
    QVERIFY(task->operateTalk(true, 0));
    QVERIFY(waitUntil([&] { return task->talkChannelId() != -1; }, 5000));
    // With a start pause of 1000 ms this wait ends inside the pause, before the server start; with
    // no pause the job is by then waiting for the client.
    QTest::qWait(500);
    QVERIFY(task->isTalkJobRunning());
    QVERIFY(task->operateTalk(false, 0));
    QVERIFY(waitUntil([&] { return !task->isTalkJobRunning(); }, 1000));
    QCOMPARE(task->talkChannelId(), -1);
    QCOMPARE(captureStreams(), 0);
    if (delayMs > 0) {
        // The late client finds no server on the channel (it tries for 10 s).
        Event client;
        // For the 8000 ms row the limit is 21 s: the delay, the 10 s of attempts and some reserve.
        QVERIFY(m_fixture->sim().waitForEvent(Event::TalkClient, uid, delayMs + 13000, &client));
        QVERIFY(!client.accepted);
        QCOMPARE(m_fixture->count(Event::TalkPacket, uid), 0);
    }
    QTest::qWait(100);
    // A stop asked for by the user is no failure and leaves no tip on the tile.
    QVERIFY(s->tile(0).errorTips().isEmpty());
    QVERIFY(task->isConnected());
}

void TestDecodeTaskTalk::microphoneChunks_data()
{
    QTest::addColumn<int>("pcmBytes");
    QTest::addColumn<QVector<int>>("pieces"); // A-law bytes per piece
    // Two PCM bytes give one A-law byte, so 1600 bytes make 800, cut into 640 and 160. The next
    // row, an exact multiple, must not add an empty last piece.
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
    // Writes 16-bit samples low byte first; the condition i + 1 < pcmBytes keeps the second byte
    // inside the array.
    for (int i = 0; i + 1 < pcmBytes; i += 2) {
        const auto v = static_cast<int16_t>(8000.0 * std::sin(i * 0.01));
        pcm[i] = char(v & 0xff);
        pcm[i + 1] = char((v >> 8) & 0xff);
    }
    QBuffer device(&pcm);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QVector<int> sizes;
    QByteArray sent;
    QCOMPARE(DecodeTask::sendTalkChunks(&device, [&](const QByteArray& alaw) {
                 sizes.append(alaw.size());
                 sent += alaw;
                 return true;
             }),
             pieces.size());
    QCOMPARE(sizes, pieces);
    // The joined pieces must equal the whole buffer encoded in one go, so no sample is lost,
    // repeated or split at a cut.
    QCOMPARE(sent, pcmToG711a(reinterpret_cast<const short*>(pcm.constData()), pcm.size()));

    // A stop after the first piece leaves the rest unread.
    if (pieces.size() > 1) {
        QVERIFY(device.seek(0));
        // The refused piece is counted too, hence 1. The device then stands at 1280, the PCM bytes
        // of one 640-byte piece.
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
        // Each camera has its own password, so a talk server started with the other camera's
        // password would show up as a client that is not accepted.
        c.password = QString::fromLatin1(uid).toLower() + QStringLiteral("-pw");
        cameras.append(c);
    }
    m_fixture = new ocltest::CameraSimFixture;
    QVERIFY(m_fixture->start(cameras));
    Session a(cameras[0].uid, 0, 1, cameras[0].password.toLatin1());
    Session b(cameras[1].uid, 0, 1, cameras[1].password.toLatin1());
    a.start();
    b.start();
    QVERIFY(a.waitShown() && b.waitShown());
    QVERIFY(a.task()->operateTalk(true, 0));
    // Started without waiting for the first camera, so that the two server starts overlap.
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

// Returns true only with the holder inside its server start and the waiter's job queued behind it.
// The sessions belong to the caller, also after a false return.
bool TestDecodeTaskTalk::holdTalkTurn(std::unique_ptr<Session>& holder, std::unique_ptr<Session>& waiter,
                                      bool waiterClientMissing)
{
    QVector<CameraConfig> cameras;
    for (const char* uid : {"TALK-HOLD", "TALK-NEXT"}) {
        CameraConfig c = camera(QString::fromLatin1(uid), 1, 2);
        c.talkNewMode = false;
        cameras.append(c);
    }
    cameras[0].faults.talkClientMissing = true;
    cameras[1].faults.talkClientMissing = waiterClientMissing;
    m_fixture = new ocltest::CameraSimFixture;
    if (!m_fixture->start(cameras))
        return false;
    holder.reset(new Session(cameras[0].uid, 0));
    waiter.reset(new Session(cameras[1].uid, 0));
    holder->start();
    waiter->start();
    if (!holder->waitShown() || !waiter->waitShown())
        return false;
    if (!holder->task()->operateTalk(true, 0))
        return false;
    // The holder's job is inside its server start.
    if (!waitUntil([&] { return holder->task()->talkChannelId() != -1 && clientServers() == 1; }, 5000))
        return false;
    if (!waiter->task()->operateTalk(true, 0))
        return false;
    if (!waitUntil([&] { return waiter->task()->talkChannelId() != -1; }, 5000))
        return false;
    // Gives the waiter time to start a server out of turn, which would raise the count to 2.
    QTest::qWait(200);
    return waiter->task()->isTalkJobRunning() && clientServers() == 1;
}

void TestDecodeTaskTalk::deleteWhileAnotherCameraStarts_data()
{
    QTest::addColumn<bool>("insideServerStart");
    QTest::newRow("waiting for its turn") << false;
    QTest::newRow("inside its server start") << true;
}

void TestDecodeTaskTalk::deleteWhileAnotherCameraStarts()
{
    QFETCH(bool, insideServerStart);
    std::unique_ptr<Session> holder;
    std::unique_ptr<Session> waiter;
    QVERIFY(holdTalkTurn(holder, waiter, true));
    if (insideServerStart) {
        // The holder's stop hands the turn over.
        QVERIFY(holder->task()->operateTalk(false, 0));
        QVERIFY(waitUntil([&] { return !holder->task()->isTalkJobRunning(); }, 1000));
        // The holder's job has ended, so the one server counted now is the waiter's.
        QVERIFY(waitUntil([&] { return clientServers() == 1; }, 1000));
        QTest::qWait(200);
        QVERIFY(waiter->task()->isTalkJobRunning());
    } else {
        QVERIFY(holder->task()->isTalkJobRunning());
    }
    // The waiter goes first, so in the first row it is destroyed while the holder still has the
    // turn. One second is far below the 10 s time-out, so the deletion has to break off the wait.
    const qint64 waiterMs = waiter->destroy();
    QVERIFY2(waiterMs < 1000, qPrintable(QString::number(waiterMs)));
    const qint64 holderMs = holder->destroy();
    QVERIFY2(holderMs < 1000, qPrintable(QString::number(holderMs)));
    QVERIFY(ocltest::CameraSimFixture::clientClosed());
    QTRY_COMPARE_WITH_TIMEOUT(captureStreams(), 0, 2000);
}

void TestDecodeTaskTalk::passwordTakenAtStart()
{
    std::unique_ptr<Session> holder;
    std::unique_ptr<Session> waiter;
    QVERIFY(holdTalkTurn(holder, waiter, false));
    // The camera record is rewritten while the start waits for its turn: the
    // start goes on with the record it was made with.
    DecodeTask* task = waiter->task();
    DeviceMessage rewritten;
    // Copying first keeps the uid and the other fields; only the name and the password differ.
    rewritten.copyFrom(&task->deviceMessage());
    rewritten.deviceName = QStringLiteral("renamed");
    rewritten.pwd = QByteArrayLiteral("rewritten");
    task->setDeviceMessage(&rewritten);
    QVERIFY(holder->task()->operateTalk(false, 0));
    const QString uid = QString::fromLatin1(rewritten.uid);
    Event client;
    QVERIFY(m_fixture->sim().waitForEvent(Event::TalkClient, uid, 12000, &client));
    // The camera still uses its old password, so an accepted client proves that the start kept the
    // record it began with.
    QVERIFY(client.accepted);
    QVERIFY(waitUntil([&] { return m_fixture->count(Event::TalkPacket, uid) > 0; }, 5000));
    QVERIFY(waiter->tile(0).errorTips().isEmpty());
    // The new name must survive: the running start may not write its older record back.
    QCOMPARE(task->deviceMessage().deviceName, QStringLiteral("renamed"));
    QVERIFY(task->operateTalk(false, 0));
    QVERIFY(waitUntil([&] { return !task->isTalkJobRunning(); }, 1000));
}

void TestDecodeTaskTalk::sendsWhenTheMicrophoneHasData()
{
    DecodeTask task;
    task.initTask();
    std::atomic<bool> stop{false};
    std::atomic<int> sentBytes{0};
    std::atomic<MicrophoneDevice*> microphone{nullptr};
    std::unique_ptr<QThread> job(QThread::create([&] {
        // Created inside the job so that the device belongs to the job's thread, where the loop
        // and the queued feeds run.
        MicrophoneDevice device;
        microphone = &device;
        task.runTalkLoop(
            &device, [&] { return stop.load(); },
            [&](const QByteArray& alaw) {
                sentBytes += alaw.size();
                return true;
            });
        microphone = nullptr;
    }));
    job->start();
    // Runs before the QThread is destroyed, also when a check fails early; destroying a running
    // QThread would abort the program. The flag is set before the signal, because the loop asks
    // for the flag when it is woken.
    auto end = qScopeGuard([&] {
        stop = true;
        emit task.signalQuickTalkThread();
        job->wait();
    });
    QVERIFY(waitUntil([&] { return microphone.load() != nullptr; }, 1000));
    MicrophoneDevice* device = microphone.load();
    auto feed = [&](int bytes) {
        QMetaObject::invokeMethod(
            device, [device, bytes] { device->feed(QByteArray(bytes, '\x10')); }, Qt::QueuedConnection);
    };

    // Data is sent as it arrives.
    feed(800);
    // 800 PCM bytes give 400 A-law bytes; the next 1600 add 800, which makes 1200 in total.
    QVERIFY(waitUntil([&] { return sentBytes.load() == 400; }, 1000));
    feed(1600);
    QVERIFY(waitUntil([&] { return sentBytes.load() == 1200; }, 1000));

    // Without data the device is not read at all.
    QTest::qWait(50);
    const int reads = device->reads.load();
    QTest::qWait(300);
    // An unchanged count over 300 ms shows that the loop waits for readyRead and does not poll.
    QCOMPARE(device->reads.load(), reads);

    // The stop of an earlier start does not end the loop; this start's stop does.
    emit task.signalQuickTalkThread();
    QTest::qWait(100);
    QVERIFY(job->isRunning());
    stop = true;
    emit task.signalQuickTalkThread();
    QVERIFY(job->wait(1000));
    QCOMPARE(sentBytes.load(), 1200);
    // The job has already ended here, so the guard has nothing left to do.
    end.dismiss();
}

void TestDecodeTaskTalk::formatReplyWhileTalkJobRuns()
{
    const QString uid = QStringLiteral("TALK-AGAIN");
    Session* s = startSession(uid, true);
    QVERIFY(s);
    DecodeTask* task = s->task();
    QVERIFY(task->operateTalk(true, 0));
    QVERIFY(waitUntil([&] { return task->talkChannelId() != -1; }, 5000));
    // The first start must have reached the camera before the second request, or the count of one
    // 0x350 at the end would prove nothing.
    QVERIFY(m_fixture->sim().waitForCommand(uid, 0x350, 3000));
    const int channel = task->talkChannelId();
    // A second format request, answered while the first talk job still runs.
    const char zeros[8] = {};
    // The reply to this request is what normally leads to a talk start. With a job running it may
    // only show the tip; channel, job and start command stay as they were.
    QVERIFY(task->sendCommand(0, 0x32A, zeros, 8, QStringLiteral("GetTalkAudioFormatReqCmd"), 5000));
    QTRY_COMPARE_WITH_TIMEOUT(s->tile(0).errorTips(), QStringLiteral("开启对讲失败"), 3000);
    QCOMPARE(task->talkChannelId(), channel);
    QVERIFY(task->isTalkJobRunning());
    QCOMPARE(m_fixture->count(Event::IoCtrl, uid, 0x350), 1);
}

void TestDecodeTaskTalk::fullCommandQueueRefusesTalkStart()
{
    auto* task = new HeldCommandsTask;
    Session* s = startSession(QStringLiteral("TALK-FULL"), true, task);
    QVERIFY(s);
    // Commands from the session's start also count, so the queue must be empty for the 64 below to
    // be exact.
    QVERIFY(waitUntil([&] { return task->queuedCommands() == 0; }, 3000));
    auto release = std::make_shared<QSemaphore>();
    // The thread goes on whatever this test does.
    auto go = qScopeGuard([release] { release->release(); });
    // Posted ahead of the commands, so none of the 64 can run before the release. The waiting call
    // itself is not part of the count.
    task->holdCommandThread(release);
    for (int i = 0; i < 64; ++i)
        task->controlPTZ(0);
    QCOMPARE(task->queuedCommands(), 64);
    {
        LogWatch refusals(QStringLiteral("refused"));
        // With 64 commands queued, the format request that begins a talk start finds no room, so
        // the start fails at once and is logged exactly once.
        QVERIFY(!task->operateTalk(true, 0));
        QCOMPARE(s->tile(0).errorTips(), QStringLiteral("开启对讲失败"));
        const QStringList lines = refusals.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("GetTalkAudioFormatReqCmd")), qPrintable(lines.first()));
    }
    // The guard is switched off so that the semaphore is released once, here, and not again at the
    // end.
    go.dismiss();
    release->release();
    QVERIFY(waitUntil([&] { return task->queuedCommands() == 0; }, 5000));
    // The same start now succeeds, so the refusal left no start marked as under way.
    QVERIFY(task->operateTalk(true, 0));
    QVERIFY(waitUntil([&] { return task->talkChannelId() != -1; }, 5000));
}

OCL_TEST_MAIN(TestDecodeTaskTalk)
#include "tst_decodetasktalk.moc"
