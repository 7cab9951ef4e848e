// The card player's playback against the simulator's memory card: start,
// pause, seek and speeds read back from the pictures' recorded seconds, the
// camera's start answers, its end, the frame queue's bound, snapshots,
// recording, sound, and stopping and deleting in every state.
#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

#include "framestamp.h"
#include "logcapture.h"
#include "mediafixture.h"
#include "mediasessionfixture.h"
#include "ocltestmain.h"
#include "p2papi.h"
#include "playbackfixture.h"

using namespace playbacktest;
using Event = CameraSimulator::Event;
using ocltest::waitUntil;

namespace {

// refusedStartValues compares the player's error text with this string character by character, and
// only for a two-lens camera; with one lens the text is expected to stay empty.
const QString kFailTip = QStringLiteral("获取录像文件失败，请稍后再试");

// What one shown picture says of itself.
struct CardFrame
{
    int width = 0;
    int height = 0;
    // stamped and lens come from FrameStamp::read, the card fields below from
    // FrameStamp::readCard. A picture whose data has the wrong size is still recorded, with all
    // five left at these defaults.
    bool stamped = false;
    int lens = -1;
    bool card = false;
    uint32_t second = 0;
    uint32_t epoch = 0;
    // Milliseconds since the spy was built, not since playback began, so only differences between
    // two pictures mean anything; speeds() uses it that way.
    qint64 atMs = 0;
};

// A running render task that reads the stamps of every picture it is handed.
class CardSpy : public QObject
{
public:
    CardSpy()
    {
        task.initTask();
        clock.start();
        // With the spy as context object, a signal emitted on another thread is delivered through
        // the event loop of the spy's own thread. That is why frames needs no lock, and why it
        // then grows only while a test lets events run, as QTest::qWait does.
        QObject::connect(&task, &RenderTask::signalUpdateVideoData, this, [this](const VideoInformation& info) {
            CardFrame f;
            f.width = info.width;
            f.height = info.height;
            f.atMs = clock.elapsed();
            // A 4:2:0 picture has one luma byte per pixel and half as many chroma bytes: 640 x 360
            // gives 230400 * 3 / 2 = 345600. The check keeps the stamp readers inside the buffer
            // and proves the rows carry no padding.
            if (info.width > 0 && info.height > 0 && info.data.size() == info.width * info.height * 3 / 2) {
                const auto* luma = reinterpret_cast<const uint8_t*>(info.data.constData());
                const auto v = FrameStamp::read(luma, info.width, info.width, info.height);
                f.stamped = v.valid;
                f.lens = v.lens;
                const auto c = FrameStamp::readCard(luma, info.width, info.width, info.height);
                f.card = c.valid;
                f.second = c.second;
                f.epoch = c.epoch;
            }
            frames.append(f);
        });
    }
    // Frames from index `from` on.
    QVector<CardFrame> since(int from) const { return frames.mid(from); }
    // count is the total since the spy was built, not a number of further pictures. To wait for
    // new ones, add to a size taken earlier, as in waitFor(shown + 10).
    bool waitFor(int count, int ms = 10000)
    {
        return waitUntil([&] { return frames.size() >= count; }, ms);
    }
    // Waits for a picture with an epoch above `epoch`; its index or -1.
    int waitForEpochAbove(uint32_t epoch, int ms = 5000)
    {
        int found = -1;
        waitUntil(
            [&] {
                // Every poll scans from the first picture again, so the index found is the
                // earliest match and since(index) holds everything shown after the jump. Pictures
                // without a readable card stamp are passed over, because their epoch means
                // nothing.
                for (int i = 0; i < frames.size(); ++i)
                    if (frames.at(i).card && frames.at(i).epoch > epoch) {
                        found = i;
                        return true;
                    }
                return false;
            },
            ms);
        return found;
    }
    RenderTask task;
    QVector<CardFrame> frames;
    QElapsedTimer clock;
};

CardConfig cardOf(bool h265, int fps = 15)
{
    CardConfig card;
    card.codec = h265 ? 1 : 0;
    card.fps = fps;
    // A key frame every two seconds: 30 pictures at 15 per second. The tests' tolerance of 3
    // seconds around a start or seek position rests on this.
    card.gop = fps * 2;
    CardDay today;
    today.day = QStringLiteral("today");
    // Start second of the day and length in seconds: 10:00 to 10:10 and 11:00 to 11:10. Tests rely
    // on the gap between them, on the end at 11:10 and on there being exactly two entries, so a
    // change here reaches many of them.
    today.recordings = {CardRecording{10 * 3600, 600}, CardRecording{11 * 3600, 600}};
    card.days = {today};
    return card;
}

CameraConfig cardCamera(const QString& uid, int lenses, bool h265 = false)
{
    CameraConfig c = livesession::camera(uid, lenses, 2);
    // The codec is set twice, for the camera itself and for its card, and both must come from the
    // same flag.
    c.h265 = h265;
    c.card = cardOf(h265);
    return c;
}

// Control commands the camera received, in order.
QList<uint32_t> controlCommands(const CameraSimulator& sim, const QString& uid)
{
    // The command number is the payload's first two bytes, low byte first, so the bytes 16 and 0
    // read as 16. Control messages shorter than four bytes are left out of the list.
    QList<uint32_t> out;
    for (const Event& e : sim.events())
        if (e.kind == Event::IoCtrl && e.uid == uid && e.type == kControl && e.payload.size() >= 4)
            out.append(uint8_t(e.payload.at(0)) | uint32_t(uint8_t(e.payload.at(1))) << 8);
    return out;
}

} // namespace

// Each test runs against a simulator of its own. Most go through startPlaying, act on the player's
// task, and then judge the result from the pictures in a CardSpy and from the commands the
// simulator logged. Data rows count as separate runs, with init() before and cleanup() after each.
class TestPlayBackTaskMedia : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void play_data();
    void play();
    void pauseQueuesNothing();
    void seek();
    void seekWithoutStream();
    void speeds();
    void secondSeekWithinAnswerTime();
    void refusedStartValues_data();
    void refusedStartValues();
    void endRestarts_data();
    void endRestarts();
    void cameraClosesStreams();
    void stallAndFaultyFrames();
    void queueBound();
    void deleteWhilePlaying_data();
    void deleteWhilePlaying();
    void snapshots_data();
    void snapshots();
    void snapshotWaitsWhilePaused();
    void recordingOfTheSecondLens();
    void sound_data();
    void sound();
    void noSoundDevice();

private:
    // Starts the simulator with the camera, connects a player and starts at t.
    bool startPlaying(const CameraConfig& camera, int videoIndex, int64_t t, Player** out, CardSpy* spy);
    ocltest::CameraSimFixture* m_fixture = nullptr;
    // Set up once for the whole run, but emptied of files by cleanup(), so a test may compare the
    // number of files with an exact count.
    livemedia::MediaFolders m_folders;
};

void TestPlayBackTaskMedia::init()
{
    // The static runs setUp() once and keeps its result. If it failed, every later test fails here
    // too instead of working on missing folders.
    static const bool folders = m_folders.setUp();
    QVERIFY(folders);
    m_fixture = new ocltest::CameraSimFixture;
}

void TestPlayBackTaskMedia::cleanup()
{
    // By now the test's local objects, the player among them, are destroyed, so a client
    // connection still counted here was left behind by that test. The second check, after the
    // simulator is deleted, covers both sides.
    QVERIFY2(ocltest::CameraSimFixture::clientClosed(), qPrintable(ocltest::CameraSimFixture::countersText()));
    delete m_fixture;
    m_fixture = nullptr;
    QVERIFY(ocltest::CameraSimFixture::allClosed());
    for (const QString& dir : {m_folders.pictureDir(), m_folders.videoDir()})
        for (const QString& f : m_folders.files(dir))
            QFile::remove(QDir(dir).filePath(f));
}

void TestPlayBackTaskMedia::cleanupTestCase()
{
    livesession::joinPoolThreads();
}

// Returns true only when the recording list has arrived, channel 0 is open and ten pictures were
// shown. Callers therefore use spy.frames.first() and last() without testing for an empty list.
// *out is set before connecting, so it stays null only if the simulator did not start.
bool TestPlayBackTaskMedia::startPlaying(const CameraConfig& camera, int videoIndex, int64_t t, Player** out,
                                         CardSpy* spy)
{
    if (!m_fixture->start(QVector<CameraConfig>{camera}))
        return false;
    auto* p = new Player(camera.uid, camera.lenses == 2 ? 1 : 0, videoIndex);
    *out = p;
    p->task().setRenderTask(0, &spy->task);
    QSignalSpy lists(&p->task(), &PlayBackTask::signalSendEventList);
    if (!p->connect() || !lists.wait(5000))
        return false;
    // A start is asked for only after the recording list has come in, since that list is what the
    // player has to know about the card.
    p->task().playBackVideoData(timeText(t));
    return waitUntil([&] { return p->task().playBackChannel(0) != -1; }, 5000) && spy->waitFor(10);
}

void TestPlayBackTaskMedia::play_data()
{
    QTest::addColumn<bool>("h265");
    QTest::addColumn<int>("lenses");
    QTest::addColumn<int>("videoIndex");
    QTest::newRow("H.264, one lens") << false << 1 << 0;
    QTest::newRow("H.265, one lens") << true << 1 << 0;
    QTest::newRow("H.264, two lenses, lens 0") << false << 2 << 0;
    QTest::newRow("H.264, two lenses, lens 1") << false << 2 << 1;
    QTest::newRow("H.265, two lenses, lens 1") << true << 2 << 1;
}

void TestPlayBackTaskMedia::play()
{
    QFETCH(bool, h265);
    QFETCH(int, lenses);
    QFETCH(int, videoIndex);
    // The spy is declared before owner, so the player is destroyed first. It holds a pointer to
    // spy.task, which must outlive it; the other tests that use an owner keep the same order.
    CardSpy spy;
    Player* p = nullptr;
    const int64_t t = todayAt(10, 5);
    QVERIFY(startPlaying(cardCamera(QStringLiteral("CARD-PLAY"), lenses, h265), videoIndex, t, &p, &spy));
    QScopedPointer<Player> owner(p);
    QVERIFY(spy.waitFor(30));
    QVERIFY(p->task().isPlayVideo1());
    uint32_t previous = 0;
    for (const CardFrame& f : spy.frames) {
        QCOMPARE(f.width, 640);
        QCOMPARE(f.height, 360);
        QVERIFY(f.stamped && f.card);
        QCOMPARE(f.lens, videoIndex);
        // Equal seconds are normal, since about 15 pictures share one recorded second at 1x. Only
        // a step back is an error.
        QVERIFY2(f.second >= previous, qPrintable(QStringLiteral("%1 after %2").arg(f.second).arg(previous)));
        previous = f.second;
    }
    // A start at t shows t, give or take a key-frame interval.
    const int64_t first = spy.frames.first().second;
    // Key frames are two seconds apart, so the first picture can lie up to that far from t; the
    // third second leaves room for the whole-second stamps.
    QVERIFY2(qAbs(first - t) <= 3, qPrintable(QStringLiteral("%1 for %2").arg(first).arg(t)));
    const int avIndexes[] = {p->task().playBackChannel(0), p->task().playBackChannel(1)};
    QVERIFY(avIndexes[0] >= 0);
    // Compares two truth values: the second channel must be open for a two-lens camera whichever
    // lens is shown, and must be closed for a one-lens camera.
    QCOMPARE(avIndexes[1] >= 0, lenses == 2);
    QVERIFY(avStreamOwner(avIndexes[0]) >= 0);
    QVERIFY(p->item().errorTips().isEmpty());
    // The camera's sound is asked for once the stream runs.
    QVERIFY(controlCommands(m_fixture->sim(), QStringLiteral("CARD-PLAY")).contains(17));
}

void TestPlayBackTaskMedia::pauseQueuesNothing()
{
    CardSpy spy;
    Player* p = nullptr;
    QVERIFY(startPlaying(cardCamera(QStringLiteral("CARD-PAUSE"), 1), 0, todayAt(10), &p, &spy));
    QScopedPointer<Player> owner(p);
    p->task().suspendTask();
    QVERIFY(waitUntil([&] { return !p->task().isPlayVideo1(); }, 3000));
    // Pictures already under way when the pause took effect may still be shown in this time, so
    // the count taken next is a settled one.
    QTest::qWait(300);
    const int shown = spy.frames.size();
    QTest::qWait(1000);
    // A running stream would add about 15 pictures in this second; one late picture is tolerated.
    // The empty queue checked next shows that frames are not piling up unseen either.
    QVERIFY2(spy.frames.size() - shown <= 1, qPrintable(QString::number(spy.frames.size() - shown)));
    QCOMPARE(p->task().queuedFrames(), 0);
    p->task().continueTask(QString());
    QVERIFY(waitUntil([&] { return p->task().isPlayVideo1(); }, 3000));
    QVERIFY(spy.waitFor(shown + 10));
}

void TestPlayBackTaskMedia::seek()
{
    CardSpy spy;
    Player* p = nullptr;
    QVERIFY(startPlaying(cardCamera(QStringLiteral("CARD-SEEK"), 2), 0, todayAt(10), &p, &spy));
    QScopedPointer<Player> owner(p);
    // Pictures sent before the jump carry this epoch at most, while those after it carry a higher
    // one. That separates old from new even where their recorded seconds are close.
    const uint32_t epoch = spy.frames.last().epoch;
    const int64_t target = todayAt(11, 3);
    QElapsedTimer clock;
    clock.start();
    p->task().slotsSeekPlayPositonTimeStr(timeText(target));
    const int at = spy.waitForEpochAbove(epoch, 3000);
    QVERIFY(at >= 0);
    // The wait above allows 3000 ms although the limit is 1500, so a slow seek fails here with its
    // measured time and not as a missing picture.
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    // Every picture after the jump comes from the new position.
    for (const CardFrame& f : spy.since(at)) {
        // An old picture that was still queued at the jump and shown late would fail here, because
        // all pictures from the first new one on are checked.
        QVERIFY(f.epoch > epoch);
        QVERIFY2(qAbs(int64_t(f.second) - target) <= 3, qPrintable(QString::number(f.second)));
    }
    QVERIFY(p->task().isPlayVideo1());
}

void TestPlayBackTaskMedia::seekWithoutStream()
{
    QVERIFY(m_fixture->start(QVector<CameraConfig>{cardCamera(QStringLiteral("CARD-SEEK0"), 1)}));
    Player p(QStringLiteral("CARD-SEEK0"), 0);
    CardSpy spy;
    p.task().setRenderTask(0, &spy.task);
    QSignalSpy lists(&p.task(), &PlayBackTask::signalSendEventList);
    QVERIFY(p.connect());
    QVERIFY(lists.wait(5000));
    QCOMPARE(p.task().eventList().size(), 2);
    // Drops what connecting has logged, so the checks below see only commands caused by the two
    // seeks.
    m_fixture->sim().clearEvents();
    // Between the recordings: nothing.
    p.task().slotsSeekPlayPositonTimeStr(timeText(todayAt(10, 30)));
    QTest::qWait(400);
    QVERIFY(controlCommands(m_fixture->sim(), QStringLiteral("CARD-SEEK0")).isEmpty());
    // Inside one: a start there.
    p.task().slotsSeekPlayPositonTimeStr(timeText(todayAt(11, 2)));
    Event e;
    QVERIFY(m_fixture->sim().waitForCommand(QStringLiteral("CARD-SEEK0"), kControl, 3000, &e));
    // With no stream open, the seek must go out as command 16, a start, and not as the 6 that
    // secondSeekWithinAnswerTime expects while a stream runs. The time travels in the same
    // payload.
    QCOMPARE(uint8_t(e.payload.at(0)), uint8_t(16));
    QCOMPARE(secondsOf(e.payload), todayAt(11, 2));
    QVERIFY(spy.waitFor(5));
}

void TestPlayBackTaskMedia::speeds()
{
    CardSpy spy;
    Player* p = nullptr;
    QVERIFY(startPlaying(cardCamera(QStringLiteral("CARD-SPEED"), 1), 0, todayAt(10), &p, &spy));
    QScopedPointer<Player> owner(p);
    struct Step
    {
        int index;
        QList<uint32_t> commands;
        double rate;
    };
    // Each entry holds the speed index, the first two commands expected and the speed factor. The
    // order 4x, 16x, 1x makes every step a real change from the one before, starting at 1x.
    const Step steps[] = {{1, {18, 22}, 4}, {2, {18, 23}, 16}, {0, {18, 5}, 1}};
    for (const Step& step : steps) {
        m_fixture->sim().clearEvents();
        const uint32_t epoch = spy.frames.last().epoch;
        QSignalSpy speed(&p->task(), &PlayBackTask::currentSpeedIndexChanged);
        p->task().controlSpeedIndex(step.index);
        QVERIFY(waitUntil([&] { return p->task().currentSpeedIndex() == step.index; }, 3000));
        // A change of speed raises the epoch, so measuring from the first picture above the old
        // one keeps pictures of the previous speed out of the rate.
        const int at = spy.waitForEpochAbove(epoch, 3000);
        QVERIFY(at >= 0);
        QTest::qWait(2000);
        const QVector<CardFrame> after = spy.since(at);
        QVERIFY(after.size() > 5);
        const double seconds = after.last().second - after.first().second;
        const double real = (after.last().atMs - after.first().atMs) / 1000.0;
        const double rate = seconds / real;
        // Recorded seconds over real seconds: 8 recorded in 2.0 real give 4. The limits are 0.5 to
        // 1.7 at 1x, 2 to 6.8 at 4x and 8 to 27.2 at 16x. They are wide because stamps are whole
        // seconds, yet they do not overlap, so one speed cannot pass for another.
        QVERIFY2(rate > step.rate * 0.5 && rate < step.rate * 1.7,
                 qPrintable(QStringLiteral("rate %1 at %2x").arg(rate).arg(step.rate)));
        // mid(0, 2) fixes the first two commands and their order, and lets further ones follow.
        QCOMPARE(controlCommands(m_fixture->sim(), QStringLiteral("CARD-SPEED")).mid(0, 2), step.commands);
    }
    // 1x switches the camera's sound back on only while the sound is on.
    QTest::qWait(300);
    // The log was last cleared before the step back to 1x, so this covers exactly that change,
    // made while the sound was never switched on.
    QVERIFY(!controlCommands(m_fixture->sim(), QStringLiteral("CARD-SPEED")).contains(17));
    p->task().setIsVolumeOpen(true);
    p->task().controlSpeedIndex(1);
    QVERIFY(waitUntil([&] { return p->task().currentSpeedIndex() == 1; }, 3000));
    // Cleared at 4x, right before the return to 1x, so a 17 found below can only come from that
    // return.
    m_fixture->sim().clearEvents();
    p->task().controlSpeedIndex(0);
    QVERIFY(waitUntil([&] { return p->task().currentSpeedIndex() == 0; }, 3000));
    QVERIFY(
        waitUntil([&] { return controlCommands(m_fixture->sim(), QStringLiteral("CARD-SPEED")).contains(17); }, 3000));
}

void TestPlayBackTaskMedia::secondSeekWithinAnswerTime()
{
    CameraConfig camera = cardCamera(QStringLiteral("CARD-SEEK2"), 1);
    // The camera carries out command 6 without answering it. The pictures jump, but in the player
    // the first seek stays pending, which is the state the second seek has to meet.
    camera.faults.card.noAnswer = {6};
    CardSpy spy;
    Player* p = nullptr;
    QVERIFY(startPlaying(camera, 0, todayAt(10), &p, &spy));
    QScopedPointer<Player> owner(p);
    m_fixture->sim().clearEvents();
    const uint32_t started = spy.frames.last().epoch;
    p->task().slotsSeekPlayPositonTimeStr(timeText(todayAt(10, 4)));
    QVERIFY(m_fixture->sim().waitForCommand(QStringLiteral("CARD-SEEK2"), kControl, 3000));
    QVERIFY(spy.waitForEpochAbove(started) >= 0);
    // Taken anew after the first seek worked. If the second seek had reached the camera, the epoch
    // would rise above this value.
    const uint32_t epoch = spy.frames.last().epoch;
    const int shownBefore = spy.frames.size();
    p->task().slotsSeekPlayPositonTimeStr(timeText(todayAt(11, 4)));
    QTest::qWait(800);
    // One command after two calls: the second seek was dropped, not sent and not held back for
    // later, since the list still has to be of size one before the third call below.
    QCOMPARE(controlCommands(m_fixture->sim(), QStringLiteral("CARD-SEEK2")), QList<uint32_t>{6});
    // Nothing was reset by the refused seek: pictures keep coming from the first one.
    QVERIFY(spy.waitFor(shownBefore + 5));
    QCOMPARE(spy.frames.last().epoch, epoch);
    // Once the first seek expired, the next goes out.
    QTest::qWait(2600);
    // At least 3.4 seconds, 800 ms and 2600 ms, have passed since the first seek, so it no longer
    // counts as pending. This call adds the second command to the log.
    p->task().slotsSeekPlayPositonTimeStr(timeText(todayAt(11, 4)));
    QVERIFY(
        waitUntil([&] { return controlCommands(m_fixture->sim(), QStringLiteral("CARD-SEEK2")).size() == 2; }, 3000));
}

void TestPlayBackTaskMedia::refusedStartValues_data()
{
    QTest::addColumn<int>("lenses");
    QTest::addColumn<int>("videoIndex");
    QTest::addColumn<int>("first"); // CardStartValue::Ref, or Literal with `value`
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("value");
    using R = CardStartValue;
    // Gives 13 rows: three for the one-lens camera and five for each lens of the two-lens one.
    for (int lenses = 1; lenses <= 2; ++lenses)
        for (int videoIndex = 0; videoIndex < lenses; ++videoIndex) {
            const QString prefix = QStringLiteral("%1 lens(es), lens %2, ").arg(lenses).arg(videoIndex);
            // value matters only where the kind is Literal. Here the first start value is -3 and
            // the second is a proper one, so the refusal must come from the first alone.
            QTest::newRow(qPrintable(prefix + "negative"))
                << lenses << videoIndex << int(R::Literal) << int(R::Lens1) << -3;
            QTest::newRow(qPrintable(prefix + "never opened"))
                << lenses << videoIndex << int(R::Literal) << int(R::Literal) << 0x7FFF0000;
            QTest::newRow(qPrintable(prefix + "own client"))
                << lenses << videoIndex << int(R::Client0) << int(R::Client1) << 0;
            // In these two rows the first value is lens 0's own, and only the second makes the
            // pair unacceptable, so they make sense only where a second stream is expected.
            if (lenses == 2) {
                QTest::newRow(qPrintable(prefix + "equal"))
                    << lenses << videoIndex << int(R::Lens0) << int(R::Lens0) << 0;
                QTest::newRow(qPrintable(prefix + "second own client"))
                    << lenses << videoIndex << int(R::Lens0) << int(R::Client1) << 0;
            }
        }
}

void TestPlayBackTaskMedia::refusedStartValues()
{
    QFETCH(int, lenses);
    QFETCH(int, videoIndex);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, value);
    CameraConfig camera = cardCamera(QStringLiteral("CARD-VALUES"), lenses);
    camera.faults.card.hasStartValues = true;
    camera.faults.card.startValues[0] = CardStartValue{CardStartValue::Ref(first), value};
    camera.faults.card.startValues[1] = CardStartValue{CardStartValue::Ref(second), value};
    QVERIFY(m_fixture->start(QVector<CameraConfig>{camera}));
    Player p(camera.uid, lenses - 1, videoIndex);
    CardSpy spy;
    p.task().setRenderTask(0, &spy.task);
    QSignalSpy lists(&p.task(), &PlayBackTask::signalSendEventList);
    QVERIFY(p.connect());
    QVERIFY(lists.wait(5000));
    p.task().playBackVideoData(timeText(todayAt(10)));
    // Once the start is no longer pending, its answer has been dealt with. The 300 ms after it
    // give a loop started by mistake the time to show itself in the checks below.
    QVERIFY(waitUntil([&] { return !p.task().isCommandPending(QStringLiteral("playBackVideoData")); }, 4000));
    QTest::qWait(300);
    QCOMPARE(p.task().playBackChannel(0), -1);
    QVERIFY(!p.task().hasRunningLoops());
    QVERIFY(spy.frames.isEmpty());
    // A guard still active here would hold back the next start, which the last part of the test
    // depends on.
    QVERIFY(!p.task().isRequestGuardActive());
    QCOMPARE(p.item().errorTips(), lenses == 2 ? kFailTip : QString());
    // A valid start then plays.
    CameraFaults faults = m_fixture->sim().faults(camera.uid);
    // The faults are read back, changed in one field and set again, so the camera's other settings
    // stay as they were.
    faults.card.hasStartValues = false;
    m_fixture->sim().setFaults(camera.uid, faults);
    p.task().continueTask(timeText(todayAt(10, 1)));
    QVERIFY(spy.waitFor(10));
    QCOMPARE(spy.frames.last().lens, videoIndex);
}

void TestPlayBackTaskMedia::endRestarts_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the camera's end") << "end";
    QTest::newRow("an unknown answer") << "unknown";
}

void TestPlayBackTaskMedia::endRestarts()
{
    QFETCH(QString, how);
    CameraConfig camera = cardCamera(QStringLiteral("CARD-END"), 2);
    // In this row the camera labels its answer to command 20 as 99. continueTask must then lead to
    // the same outcome as a real end: the player sends command 1, disconnects and connects again.
    if (how == QLatin1String("unknown"))
        camera.faults.card.answerAs = {{20, 99}};
    CardSpy spy;
    Player* p = nullptr;
    QVERIFY(startPlaying(camera, 0, todayAt(10, 9, 50), &p, &spy));
    QScopedPointer<Player> owner(p);
    // Created after startPlaying, so the list of the first connection is not counted; an entry
    // here proves that a new one arrived.
    QSignalSpy lists(&p->task(), &PlayBackTask::signalSendEventList);
    m_fixture->sim().clearEvents();
    if (how == QLatin1String("unknown")) {
        p->task().continueTask(QString());
        QVERIFY(waitUntil([&] { return controlCommands(m_fixture->sim(), camera.uid).contains(1); }, 3000));
    } else {
        // Playing through the last recording's end: from 11:09:50 the camera ends.
        p->task().slotsSeekPlayPositonTimeStr(timeText(todayAt(11, 9, 55)));
    }
    // Stopped, then connected again with today's list.
    QVERIFY(waitUntil([&] { return m_fixture->count(Event::IoCtrl, camera.uid, kRecordings) >= 1; }, 15000));
    // Being connected proves nothing by itself, as the old session may still be up. The wait above
    // comes first because a request for recordings, in a log cleared earlier, can only belong to
    // the new connection.
    QVERIFY(waitUntil([&] { return p->task().isConnected() && !p->task().eventList().isEmpty(); }, 5000));
    // The player reconnects but does not resume playback by itself. The single open session below
    // shows that the old one was closed and not merely replaced.
    QCOMPARE(p->task().playBackChannel(0), -1);
    QVERIFY(!lists.isEmpty());
    QCOMPARE(m_fixture->sim().openSessions(camera.uid), 1);
}

// Counterpart to endRestarts: when only the streams are closed, without an end being announced,
// the player must neither reconnect nor show an error.
void TestPlayBackTaskMedia::cameraClosesStreams()
{
    CardSpy spy;
    Player* p = nullptr;
    QVERIFY(startPlaying(cardCamera(QStringLiteral("CARD-CLOSE"), 2), 0, todayAt(10), &p, &spy));
    QScopedPointer<Player> owner(p);
    m_fixture->sim().closeCardStreams(QStringLiteral("CARD-CLOSE"));
    // The loops end by themselves (the decode loop once the queue is empty); the session stays, unreported.
    QVERIFY(waitUntil([&] { return !p->task().hasRunningLoops(); }, 5000));
    QVERIFY(p->task().queuedFrames() == 0);
    QVERIFY(p->task().isConnected());
    QVERIFY(p->item().errorTips().isEmpty());
}

void TestPlayBackTaskMedia::stallAndFaultyFrames()
{
    CameraConfig camera = cardCamera(QStringLiteral("CARD-FAULTS"), 1);
    camera.faults.card.lostEvery = 7;
    camera.faults.card.incompleteEvery = 11;
    CardSpy spy;
    Player* p = nullptr;
    QVERIFY(startPlaying(camera, 0, todayAt(10), &p, &spy));
    QScopedPointer<Player> owner(p);
    // Forty pictures at the first size, so the share of readable stamps counted at the end rests
    // on both sizes.
    QVERIFY(spy.waitFor(40));
    // A size change passes.
    CameraFaults faults = m_fixture->sim().faults(camera.uid);
    faults.card.size = QSize(320, 180);
    m_fixture->sim().setFaults(camera.uid, faults);
    QVERIFY(waitUntil([&] { return spy.frames.last().width == 320; }, 5000));
    QCOMPARE(spy.frames.last().height, 180);
    // A stall: nothing grows, nothing is reported.
    faults.card.stall = true;
    m_fixture->sim().setFaults(camera.uid, faults);
    // Lets frames already received be decoded before counting. In the 3 seconds that follow, a
    // running stream would add about 45 pictures, against the 2 allowed.
    QTest::qWait(500);
    const int shown = spy.frames.size();
    QTest::qWait(3000);
    QVERIFY(spy.frames.size() - shown <= 2);
    QCOMPARE(p->task().queuedFrames(), 0);
    QVERIFY(p->item().errorTips().isEmpty());
    QVERIFY(p->task().isConnected());
    // The same faults object is used throughout, so the 320 x 180 size and the lost frames stay in
    // force when the stall ends.
    faults.card.stall = false;
    m_fixture->sim().setFaults(camera.uid, faults);
    QVERIFY(spy.waitFor(shown + 10));
    // A picture after a lost frame may be damaged; playback goes on regardless.
    int stamped = 0;
    for (const CardFrame& f : spy.frames) {
        stamped += f.stamped && f.card ? 1 : 0;
        QVERIFY(QSize(f.width, f.height) == QSize(640, 360) || QSize(f.width, f.height) == QSize(320, 180));
    }
    // At least 70 percent must be readable, in whole numbers: of 50 pictures, 35 pass (350 >= 350)
    // and 34 do not.
    QVERIFY2(stamped * 10 >= spy.frames.size() * 7,
             qPrintable(QStringLiteral("%1 of %2").arg(stamped).arg(spy.frames.size())));
}

void TestPlayBackTaskMedia::queueBound()
{
    CardSpy spy;
    Player* p = nullptr;
    QVERIFY(startPlaying(cardCamera(QStringLiteral("CARD-BOUND"), 1, true), 0, todayAt(10), &p, &spy));
    QScopedPointer<Player> owner(p);
    // Slows decoding so that the 16x stream comes in faster than it is used up. Without that the
    // queue might never reach its bound and the wait for a dropped frame would time out.
    p->task().setDecodeDelayForTest(15);
    p->task().controlSpeedIndex(2);
    QVERIFY(waitUntil([&] { return p->task().currentSpeedIndex() == 2; }, 3000));
    QVERIFY(waitUntil([&] { return p->task().droppedQueueFrames() > 0; }, 15000));
    const int from = spy.frames.size();
    QTest::qWait(2000);
    // These are the highest values reached so far, not the current ones, so a short excess between
    // two polls would be caught as well.
    QVERIFY(p->task().maxQueuedFrames() <= PlayBackTask::kMaxQueuedFrames);
    QVERIFY(p->task().maxQueuedBytes() <= PlayBackTask::kMaxQueuedBytes);
    // Pictures after a drop decode cleanly: every one stamped, in order within its epoch.
    const QVector<CardFrame> after = spy.since(from);
    QVERIFY(after.size() > 10);
    // Seconds are compared only between neighbours of the same epoch, because a new epoch may
    // begin at an earlier position.
    for (int i = 0; i < after.size(); ++i) {
        QVERIFY(after.at(i).stamped && after.at(i).card);
        if (i > 0 && after.at(i).epoch == after.at(i - 1).epoch)
            QVERIFY(after.at(i).second >= after.at(i - 1).second);
    }
    p->task().setDecodeDelayForTest(0);
}

void TestPlayBackTaskMedia::deleteWhilePlaying_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("at 16x") << "16x";
    QTest::newRow("mid-snapshot") << "snapshot";
    QTest::newRow("recording") << "recording";
    QTest::newRow("commands pending") << "pending";
    QTest::newRow("twenty end restarts") << "restarts";
}

void TestPlayBackTaskMedia::deleteWhilePlaying()
{
    QFETCH(QString, state);
    CameraConfig camera = cardCamera(QStringLiteral("CARD-DELETE"), 2);
    // Command 16 is not in this list, so startPlaying still gets its answer. The later speed
    // change and pause stay unanswered and are the two or more commands pending at deletion.
    if (state == QLatin1String("pending"))
        camera.faults.card.noAnswer = {0, 6, 17, 18, 20, 22, 23};
    CardSpy spy;
    Player* p = nullptr;
    QVERIFY(startPlaying(camera, 0, todayAt(10), &p, &spy));
    QScopedPointer<Player> owner(p);
    if (state == QLatin1String("16x")) {
        p->task().controlSpeedIndex(2);
        QVERIFY(waitUntil([&] { return p->task().currentSpeedIndex() == 2; }, 3000));
    } else if (state == QLatin1String("snapshot")) {
        // Nothing waits for the picture, so the deletion below follows directly on the request.
        QVERIFY(p->task().captureScreen(0));
    } else if (state == QLatin1String("recording")) {
        QVERIFY(p->task().operateMp4File(0, true));
        QTest::qWait(500);
    } else if (state == QLatin1String("pending")) {
        p->task().controlSpeedIndex(1);
        p->task().suspendTask();
        QVERIFY(p->task().pendingCommandCount() >= 2);
    } else {
        // Each end reconnects and starts again; never two video loops at once.
        for (int round = 0; round < 20; ++round) {
            // An answer numbered 1 that nobody asked for counts as the camera's end: the player
            // must close channel 0 and connect again.
            m_fixture->sim().sendUnsolicited(camera.uid, kControlReply, controlAnswer(1));
            QVERIFY(waitUntil([&] { return p->task().playBackChannel(0) == -1; }, 3000));
            QVERIFY(waitUntil([&] { return p->task().isConnected() && !p->task().isRequestGuardActive(); }, 8000));
            // Rounds 0 to 9 start inside the first recording; rounds 10 to 19 ask for 10:10 to
            // 10:19, past its end. The wait below therefore takes either an open channel or an
            // error text as the outcome.
            p->task().playBackVideoData(timeText(todayAt(10, round)));
            QVERIFY(waitUntil([&] { return p->task().playBackChannel(0) != -1 || !p->item().errorTips().isEmpty(); },
                              5000));
            // Without this, an error text from one round would satisfy the next round's wait
            // before its start had any result.
            p->item().setErrorTips(QString());
        }
        QCOMPARE(p->task().maxConcurrentVideoLoops(), 1);
    }
    // Called while the state set up above is still live. owner deletes the Player afterwards, and
    // the client counters are checked at once, ahead of the same check in cleanup().
    QVERIFY(p->destroy() < 5000);
    QVERIFY2(ocltest::CameraSimFixture::clientClosed(), qPrintable(ocltest::CameraSimFixture::countersText()));
}

void TestPlayBackTaskMedia::snapshots_data()
{
    QTest::addColumn<bool>("h265");
    QTest::addColumn<bool>("keyFrame");
    QTest::newRow("H.264, P-frame") << false << false;
    QTest::newRow("H.264, IDR") << false << true;
    QTest::newRow("H.265, P-frame") << true << false;
    QTest::newRow("H.265, IDR") << true << true;
}

// The picture of a snapshot, as the stamps read it from its luma.
FrameStamp::Card pngStamp(const QString& path, QSize* size)
{
    // A file that cannot be loaded gives a null image of size 0 x 0, which the caller's size
    // comparison reports before the stamp is looked at.
    const QImage image = QImage(path).convertToFormat(QImage::Format_Grayscale8);
    *size = image.size();
    QByteArray luma;
    // Copied row by row because QImage pads each line to a multiple of four bytes: a picture 322
    // wide has lines of 324. The stamp reader is given the bare width and needs packed rows.
    for (int y = 0; y < image.height(); ++y)
        luma.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width());
    return FrameStamp::readCard(reinterpret_cast<const uint8_t*>(luma.constData()), image.width(), image.width(),
                                image.height());
}

void TestPlayBackTaskMedia::snapshots()
{
    QFETCH(bool, h265);
    QFETCH(bool, keyFrame);
    CardSpy spy;
    Player* p = nullptr;
    QVERIFY(startPlaying(cardCamera(QStringLiteral("CARD-SNAP"), 1, h265), 0, todayAt(10), &p, &spy));
    QScopedPointer<Player> owner(p);
    QSignalSpy captured(&p->item(), &VideoOperateMessage::captureImage);
    QVERIFY(spy.waitFor(25));
    if (keyFrame) {
        // The first picture after a seek is a key frame.
        const uint32_t epoch = spy.frames.last().epoch;
        p->task().slotsSeekPlayPositonTimeStr(timeText(todayAt(10, 3)));
        // Asked for right after the seek, without waiting for a new picture, so the request is
        // already open when the key frame arrives.
        QVERIFY(p->task().captureScreen(0));
        QVERIFY(spy.waitForEpochAbove(epoch) >= 0);
    } else {
        QVERIFY(p->task().captureScreen(0));
    }
    QVERIFY(waitUntil([&] { return captured.count() >= 1; }, 3000));
    // A second one within the same second gets a name of its own.
    QVERIFY(p->task().captureScreen(0));
    QVERIFY(waitUntil([&] { return captured.count() >= 2; }, 3000));
    const QString first = captured.at(0).at(0).toString();
    const QString second = captured.at(1).at(0).toString();
    QVERIFY(first != second);
    QCOMPARE(m_folders.files(m_folders.pictureDir()).size(), 2);
    for (const QString& name : {first, second}) {
        QSize size;
        const FrameStamp::Card stamp = pngStamp(QDir(m_folders.pictureDir()).filePath(name), &size);
        QCOMPARE(size, QSize(640, 360));
        QVERIFY2(stamp.valid, qPrintable(name));
        // The stamp shows that the file holds a picture from near the position played, 10:03 after
        // the seek and 10:00 otherwise. The 30 seconds cover the time played until the snapshot
        // was taken.
        QVERIFY(qAbs(int64_t(stamp.second) - todayAt(10, keyFrame ? 3 : 0)) <= 30);
    }
    // Later pictures are undamaged.
    const int from = spy.frames.size();
    QVERIFY(spy.waitFor(from + 20));
    for (const CardFrame& f : spy.since(from))
        QVERIFY(f.stamped && f.card);
}

void TestPlayBackTaskMedia::snapshotWaitsWhilePaused()
{
    CardSpy spy;
    Player* p = nullptr;
    QVERIFY(startPlaying(cardCamera(QStringLiteral("CARD-SNAP2"), 1), 0, todayAt(10), &p, &spy));
    QScopedPointer<Player> owner(p);
    QSignalSpy captured(&p->item(), &VideoOperateMessage::captureImage);
    p->task().suspendTask();
    QVERIFY(waitUntil([&] { return !p->task().isPlayVideo1(); }, 3000));
    QTest::qWait(300);
    // Lens 0 is paused; the request of the other flag waits for the next picture.
    QVERIFY(!p->task().captureScreen(0));
    QVERIFY(p->task().captureScreen(1));
    // No picture arrives during the pause, so a signal within this second would mean that an older
    // picture had been saved.
    QVERIFY(!captured.wait(1000));
    p->task().continueTask(QString());
    QVERIFY(captured.wait(3000));
    QCOMPARE(m_folders.files(m_folders.pictureDir()).size(), 1);
    // One picture served the request; a new one may be made at once.
    QVERIFY(p->task().captureScreen(0));
}

void TestPlayBackTaskMedia::recordingOfTheSecondLens()
{
    CardSpy spy;
    Player* p = nullptr;
    // The camera takes the key-frame request without answering it: the request stays pending.
    CameraConfig camera = cardCamera(QStringLiteral("CARD-REC"), 2);
    camera.faults.ioctrl[kKeyFrame].noReply = true;
    QVERIFY(startPlaying(camera, 1, todayAt(10), &p, &spy));
    QScopedPointer<Player> owner(p);
    m_fixture->sim().clearEvents();
    QVERIFY(p->task().operateMp4File(1, true));
    QVERIFY(p->task().isSaveMp4ToVideo2File());
    Event e;
    QVERIFY(m_fixture->sim().waitForCommand(QStringLiteral("CARD-REC"), kKeyFrame, 3000, &e));
    // The first number is the lens being recorded, so the key frame is requested from lens 1 and
    // not from the first stream.
    QCOMPARE(e.payload, u32(1) + u32(0));
    // Gives lens 1 a head start of a second, which the sorting by length below needs. The check
    // after it shows that its pictures do not end up in lens 0's recording queue.
    QTest::qWait(1000);
    QCOMPARE(p->task().mp4QueuedPictures(0), 0);
    // While that key-frame request is pending a second one is not sent; the recording starts anyway.
    QVERIFY(p->task().operateMp4File(0, true));
    QVERIFY(p->task().isSaveMp4ToVideo1File());
    QTest::qWait(1500);
    QCOMPARE(m_fixture->count(Event::IoCtrl, QStringLiteral("CARD-REC"), kKeyFrame), 1);
    QVERIFY(p->task().operateMp4File(0, false));
    QVERIFY(p->task().operateMp4File(1, false));
    // Stopping only ends the intake; the writers finish the files on their own. Probing a file
    // before its writer has ended could read an incomplete one.
    QVERIFY(waitUntil([&] { return !p->task().isRecordingWriterRunning(0) && !p->task().isRecordingWriterRunning(1); },
                      10000));
    QStringList files = m_folders.files(m_folders.videoDir());
    QCOMPARE(files.size(), 2);
    // The second lens's recording began first: its file has the longer run of pictures.
    std::sort(files.begin(), files.end(), [&](const QString& a, const QString& b) {
        return media::probeRecording(QDir(m_folders.videoDir()).filePath(a)).videoPackets
               > media::probeRecording(QDir(m_folders.videoDir()).filePath(b)).videoPackets;
    });
    // The longest file is lens 1's. It ran for about 2.5 seconds, some 37 pictures at 15 per
    // second, so the minimum of 20 below leaves room for a late start.
    const media::RecordingInfo info = media::probeRecording(QDir(m_folders.videoDir()).filePath(files.at(0)));
    QVERIFY(info.opened);
    QCOMPARE(info.width, 640);
    QCOMPARE(info.height, 360);
    QVERIFY2(info.videoPackets >= 20, qPrintable(QString::number(info.videoPackets)));
    QCOMPARE(info.decodeErrors, 0);
}

void TestPlayBackTaskMedia::sound_data()
{
    QTest::addColumn<bool>("aac");
    QTest::addColumn<double>("tone");
    QTest::newRow("A-law") << false << 440.0;
    QTest::newRow("AAC") << true << 1000.0;
}

void TestPlayBackTaskMedia::sound()
{
    // The two checks differ on purpose: a run set up without a sound server skips, while a
    // forgotten PULSE_SERVER fails, so the sound tests cannot drop out unnoticed.
    if (qEnvironmentVariable("PULSE_SERVER").contains(QLatin1String("nonexistent")))
        QSKIP("no sound server in this run");
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        QFAIL("the sound tests need the PulseAudio server of scripts/test (PULSE_SERVER)");
    QFETCH(bool, aac);
    QFETCH(double, tone);
    CameraConfig camera = cardCamera(QStringLiteral("CARD-SOUND"), 1);
    camera.aac = aac;
    camera.tone = tone;
    CardSpy spy;
    Player* p = nullptr;
    QVERIFY(startPlaying(camera, 0, todayAt(10), &p, &spy));
    QScopedPointer<Player> owner(p);
    QVERIFY(p->task().setVolume(100));
    p->task().setIsVolumeOpen(true);
    QElapsedTimer waited;
    waited.start();
    // Records short pieces until something is audible, handling events in between so that the
    // player keeps running. After 10 seconds of silence the loop just ends and the tone check
    // below fails.
    while (livemedia::rms(livemedia::recordMonitor(300)) < 0.01 && waited.elapsed() < 10000)
        QCoreApplication::processEvents();
    std::vector<float> heard = livemedia::recordMonitor(1500);
    QVERIFY2(livemedia::tonePower(heard, tone) > 0.5, qPrintable(QString::number(livemedia::tonePower(heard, tone))));
    // At 4x the camera's sound is off.
    p->task().controlSpeedIndex(1);
    QVERIFY(waitUntil([&] { return p->task().currentSpeedIndex() == 1; }, 3000));
    // Sound already buffered for output may still play after the change, so it gets time to run
    // out before the recording. The limit of 0.002 is a fifth of the level that counted as audible
    // above.
    QTest::qWait(1500);
    heard = livemedia::recordMonitor(1000);
    QVERIFY2(livemedia::rms(heard) < 0.002, qPrintable(QString::number(livemedia::rms(heard))));
    QVERIFY(p->item().errorTips().isEmpty());
}

void TestPlayBackTaskMedia::noSoundDevice()
{
    // The reverse of the condition in sound(), so in one run at most one of the two tests does its
    // work.
    if (!qEnvironmentVariable("PULSE_SERVER").contains(QLatin1String("nonexistent")))
        QSKIP("run with PULSE_SERVER=unix:/nonexistent/ocl-no-sound-server");
    ocltest::LogCapture::install();
    // A failing QVERIFY returns from the function at once; the guard removes the log capture on
    // that path too.
    auto uninstall = qScopeGuard([] { ocltest::LogCapture::uninstall(); });
    CardSpy spy;
    Player* p = nullptr;
    QVERIFY(startPlaying(cardCamera(QStringLiteral("CARD-MUTE"), 1), 0, todayAt(10), &p, &spy));
    QScopedPointer<Player> owner(p);
    QVERIFY(spy.waitFor(30));
    int lines = 0;
    waitUntil(
        [&] {
            lines += ocltest::LogCapture::takeTexts().count(QStringLiteral("audio is not supported,app exit...."));
            return lines > 0;
        },
        3000);
    // The counts are added up over several calls. The extra half second would reveal a second
    // message, as the line must appear exactly once and not once per sound frame.
    QTest::qWait(500);
    lines += ocltest::LogCapture::takeTexts().count(QStringLiteral("audio is not supported,app exit...."));
    QCOMPARE(lines, 1);
    QVERIFY(p->item().errorTips().isEmpty());
    QVERIFY(p->task().isConnected());
}

// The moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
OCL_TEST_MAIN(TestPlayBackTaskMedia)
#include "tst_playbacktaskmedia.moc"
