// The video wall against the camera simulator: playing, the play tip,
// two-lens sharing, lens switches and replacements, closing all, hidden
// tiles, talk-back state, re-entrant calls while a session is destroyed and
// destruction without a running loop.
#include <QCoreApplication>
#include <functional>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include "live/session/decodetask.h"
#include "live/wall/videolistmodel.h"
#include "live/wall/videopagemessage.h"
#include "ocltestmain.h"
#include "wallfixture.h"

using namespace wallsim;

namespace {
// The ONE cameras have a single lens and the TWO cameras have two, as init() adds them. A and B of
// each kind let a test put one camera in place of another.
const QString kOneA = QStringLiteral("WALL-ONE-A");
const QString kOneB = QStringLiteral("WALL-ONE-B");
const QString kTwoA = QStringLiteral("WALL-TWO-A");
const QString kTwoB = QStringLiteral("WALL-TWO-B");
}

// Each test gets a new wall of nine tiles and its own simulated cameras from init(). Checks look
// at both ends: tiles, sessions and marks on the wall side, opened sessions and start commands on
// the camera side.
class TestVideoWallSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void play();
    void sameLensElsewhere();
    void twoLensSharing_data();
    void twoLensSharing();
    void lensSwitchKeepsSession();
    void replaceReleasesFormerCamera_data();
    void replaceReleasesFormerCamera();
    void closeAll_data();
    void closeAll();
    void hideShowOneLens();
    void hideShowTwoLenses();
    void talkState();
    void reentrantCallsDuringSessionDelete_data();
    void reentrantCallsDuringSessionDelete();
    void destroyWithoutLoop();

private:
    // Tiles are numbered from 1 here, as in selectVideoItem(), while tileAt() counts from 0.
    VideoOperateMessage* tile(int number) { return m_wall->tileAt(number - 1); }
    // Selects the tile and plays the lens in it.
    void playIn(int number, const QString& uid, int lens = 0);
    // Every playing tile shows its session and render task.
    bool consistent() const;

    WallFixture* m_fixture = nullptr;
    // Owned by the test object. A test may delete it early if it sets the pointer to null, as
    // destroyWithoutLoop() does.
    VideoListModel* m_wall = nullptr;
};

void TestVideoWallSession::init()
{
    m_fixture = new WallFixture;
    m_fixture->addCamera(kOneA, 1, 1);
    m_fixture->addCamera(kOneB, 1, 1);
    m_fixture->addCamera(kTwoA, 2, 1);
    m_fixture->addCamera(kTwoB, 2, 1);
    QVERIFY(m_fixture->start());
    m_wall = new VideoListModel;
    QVERIFY(m_wall->createItem(9));
    m_wall->setDeviceListModel(m_fixture->hub()->deviceListModel());
    // Has to be in place before the first playVideo(), so that the sessions come from this
    // factory.
    m_wall->setTaskFactory(quickCheckFactory());
}

void TestVideoWallSession::cleanup()
{
    // The wall goes first: it uses the fixture's device list, and its sessions are connected to
    // the fixture's cameras.
    delete m_wall;
    m_wall = nullptr;
    QVERIFY2(m_fixture->stop(), qPrintable(ocltest::CameraSimFixture::countersText()));
    delete m_fixture;
    m_fixture = nullptr;
}

void TestVideoWallSession::playIn(int number, const QString& uid, int lens)
{
    // playVideo() fills the selected tile, so the selection has to come first. The tile also stays
    // selected for later playVideo() calls.
    m_wall->selectVideoItem(number);
    m_wall->playVideo(m_fixture->lens(uid, lens));
}

// Checks both directions. A tile in the playing map must hold the mapped session and a render
// task; a tile outside it must hold neither. A tile released only halfway fails one of the two
// loops.
bool TestVideoWallSession::consistent() const
{
    const auto map = m_wall->getPlayingMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.key()->controlTask() != it.value() || !qobject_cast<RenderTask*>(it.key()->task()))
            return false;
    for (VideoOperateMessage* t : m_wall->tiles())
        if (!map.contains(t) && (t->controlTask() || t->task()))
            return false;
    return true;
}

void TestVideoWallSession::play()
{
    // Log and spy are attached before playing, otherwise the first change to Loading and the mark
    // could be missed.
    StatusLog log(tile(1));
    QSignalSpy marks(m_fixture->node(kOneA), &DeviceTreeItem::isPlayingChanged);
    playIn(1, kOneA);
    QCOMPARE(m_wall->getPlayingMap().size(), 1);
    QVERIFY(sessionOf(tile(1)));
    QCOMPARE(tile(1)->deviceMsg()->getUid(), kOneA);
    QVERIFY(streams(tile(1)));
    QVERIFY(waitFor([&] { return !log.statuses.isEmpty() && log.statuses.last() == VideoLoadStatus::Shown; }));
    QCOMPARE(log.statuses.first(), int(VideoLoadStatus::Loading));
    QVERIFY(m_fixture->isMarked(kOneA));
    // One change means the camera was marked once, with no flicker while the session started.
    QCOMPARE(marks.count(), 1);
    QCOMPARE(m_fixture->openSessions(kOneA), 1);
    QVERIFY(consistent());
}

void TestVideoWallSession::sameLensElsewhere()
{
    playIn(1, kOneA);
    QVERIFY(streams(tile(1)));
    // Page 3 of the four layout starts at tile 9, so tile 1 is hidden when its lens is asked for
    // again.
    m_wall->switchToPage(3);
    playIn(5, kOneA);
    // The lens already plays in tile 1, so the wall returns to that tile and its page and shows
    // the tip. Tile 5 stays without a session although it was selected.
    QCOMPARE(m_wall->currentVideoItem(), tile(1));
    QVERIFY(tile(1)->isShowPlayTips());
    QCOMPARE(m_wall->currentPage()->pageIndex(), 1);
    QVERIFY(tile(1)->isVisible());
    QVERIFY(!tile(5)->controlTask());
    QCOMPARE(m_wall->getPlayingMap().size(), 1);
    // sessionsOpened() counts all sessions since the start, openSessions() those open now. Both at
    // 1 rule out a reconnect in between.
    QCOMPARE(m_fixture->sessionsOpened(kOneA), 1);
    QCOMPARE(m_fixture->openSessions(kOneA), 1);
    // The tip ends by itself. Its default interval is 2000 ms, so the limit leaves ample room.
    QTRY_VERIFY_WITH_TIMEOUT(!tile(1)->isShowPlayTips(), 4000);
}

void TestVideoWallSession::twoLensSharing_data()
{
    QTest::addColumn<int>("firstClosed");
    QTest::newRow("lens 0 first") << 0;
    QTest::newRow("lens 1 first") << 1;
}

void TestVideoWallSession::twoLensSharing()
{
    QFETCH(int, firstClosed);
    playIn(1, kTwoA, 0);
    playIn(2, kTwoA, 1);
    // The QPointer becomes null on deletion, which lets the test tell a kept session from a
    // deleted one further down.
    QPointer<DecodeTask> session = sessionOf(tile(1));
    QVERIFY(session);
    QCOMPARE(sessionOf(tile(2)), session.data());
    QVERIFY(streams(tile(1)));
    QVERIFY(streams(tile(2)));
    QCOMPARE(m_fixture->sessionsOpened(kTwoA), 1);
    // Both lenses are served by one start command; the second tile only joins the running session.
    QCOMPARE(m_fixture->startCommands(kTwoA), 1);
    QVERIFY(m_fixture->isMarked(kTwoA));
    // The playing mark sits on the camera's own node, not on the nodes of its lenses.
    QVERIFY(!m_fixture->node(kTwoA)->child(0)->isPlaying());
    QVERIFY(!m_fixture->node(kTwoA)->child(1)->isPlaying());

    // With firstClosed 0 tile 1 is closed and tile 2 kept; with 1 it is the other way round.
    VideoOperateMessage* closed = tile(1 + firstClosed);
    VideoOperateMessage* kept = tile(2 - firstClosed);
    m_wall->closeVideo(m_fixture->lens(kTwoA, firstClosed));
    QVERIFY(!closed->controlTask());
    QVERIFY(!closed->task());
    QCOMPARE(closed->videoLoadStatus(), int(VideoLoadStatus::Shown));
    // The closed tile keeps the camera's uid, but its lens index is 0 even when lens 1 was closed.
    QCOMPARE(closed->deviceMsg()->getUid(), kTwoA);
    QCOMPARE(closed->deviceMsg()->videoIndex, 0);
    // The session must outlive the first close, because the other tile still shows a lens of it.
    QVERIFY(session);
    QCOMPARE(sessionOf(kept), session.data());
    QVERIFY(streams(kept));
    QVERIFY(m_fixture->isMarked(kTwoA));
    QCOMPARE(m_fixture->openSessions(kTwoA), 1);

    m_wall->closeVideo(m_fixture->lens(kTwoA, 1 - firstClosed));
    QVERIFY(session.isNull()); // deleted at once
    QVERIFY(m_wall->getPlayingMap().isEmpty());
    QVERIFY(!m_fixture->isMarked(kTwoA));
    // The session object is gone already, but the camera learns of the end a little later.
    QVERIFY(waitFor([&] { return m_fixture->openSessions(kTwoA) == 0; }));
    QVERIFY(consistent());
}

void TestVideoWallSession::lensSwitchKeepsSession()
{
    playIn(1, kTwoA, 0);
    QPointer<DecodeTask> session = sessionOf(tile(1));
    QVERIFY(streams(tile(1)));
    // Tile 1 is still selected, so lens 1 takes the place of lens 0 in it. As the camera is the
    // same, the session only changes which lens it plays.
    m_wall->playVideo(m_fixture->lens(kTwoA, 1));
    QCOMPARE(sessionOf(tile(1)), session.data());
    QCOMPARE(tile(1)->deviceMsg()->videoIndex, 1);
    // isPlayVideo1() stands for lens 0 and isPlayVideo2() for lens 1.
    QVERIFY(!session->isPlayVideo1());
    QVERIFY(session->isPlayVideo2());
    QVERIFY(streams(tile(1)));
    QVERIFY(session);
    QCOMPARE(m_fixture->sessionsOpened(kTwoA), 1);
    QCOMPARE(m_fixture->startCommands(kTwoA), 1);
    QVERIFY(m_fixture->isMarked(kTwoA));
    QVERIFY(consistent());
}

void TestVideoWallSession::replaceReleasesFormerCamera_data()
{
    QTest::addColumn<QString>("former");
    QTest::addColumn<QString>("next");
    QTest::newRow("one lens by one lens") << kOneA << kOneB;
    QTest::newRow("two lenses by one lens") << kTwoA << kOneB;
    QTest::newRow("one lens by two lenses") << kOneA << kTwoB;
}

// The tile is given to another camera while it plays. Marks and map change within the call, but
// the former session is deleted later from the event loop.
void TestVideoWallSession::replaceReleasesFormerCamera()
{
    QFETCH(QString, former);
    QFETCH(QString, next);
    playIn(1, former);
    QPointer<DecodeTask> old = sessionOf(tile(1));
    QVERIFY(streams(tile(1)));
    m_wall->playVideo(m_fixture->lens(next, 0));
    QVERIFY(!m_fixture->isMarked(former));
    QVERIFY(m_fixture->isMarked(next));
    // The old session may still exist here, so the check is that the tile has let go of it.
    QVERIFY(sessionOf(tile(1)) != old.data());
    QCOMPARE(m_wall->getPlayingMap().size(), 1);
    QVERIFY(waitFor([&] { return old.isNull(); })); // deferred
    // The former camera has to see its connection end too, not just the wall.
    QVERIFY(waitFor([&] { return m_fixture->openSessions(former) == 0; }));
    QVERIFY(streams(tile(1)));
    QVERIFY(consistent());
}

void TestVideoWallSession::closeAll_data()
{
    QTest::addColumn<bool>("isNeedDelete");
    QTest::newRow("with deletion") << true;
    QTest::newRow("tasks kept") << false;
}

// Both modes stop the streams and empty the tiles' records. With deletion the sessions, map
// entries and marks go as well; without it they stay and the sessions can be used again.
void TestVideoWallSession::closeAll()
{
    QFETCH(bool, isNeedDelete);
    playIn(1, kTwoA, 0);
    playIn(2, kTwoA, 1);
    playIn(3, kOneA);
    for (int n = 1; n <= 3; ++n)
        QVERIFY(streams(tile(n)));
    QPointer<DecodeTask> twoLens = sessionOf(tile(1));
    QPointer<DecodeTask> oneLens = sessionOf(tile(3));

    m_wall->closeAllPlayingVideo(isNeedDelete);
    for (int n = 1; n <= 3; ++n)
        QVERIFY(tile(n)->deviceMsg()->uid.isEmpty());
    QVERIFY(waitFor([&] { return m_fixture->openSessions(kTwoA) == 0 && m_fixture->openSessions(kOneA) == 0; }));
    if (isNeedDelete) {
        QVERIFY(m_wall->getPlayingMap().isEmpty());
        QVERIFY(!m_fixture->isMarked(kTwoA));
        QVERIFY(!m_fixture->isMarked(kOneA));
        // As after a replacement, the sessions are deleted from the event loop, so the test has to
        // wait.
        QVERIFY(waitFor([&] { return twoLens.isNull() && oneLens.isNull(); }));
    } else {
        // All three tiles are still listed, tiles 1 and 2 with the same session.
        QCOMPARE(m_wall->getPlayingMap().size(), 3);
        QCOMPARE(sessionOf(tile(2)), twoLens.data());
        QVERIFY(m_fixture->isMarked(kTwoA));
        QVERIFY(m_fixture->isMarked(kOneA));
    }
    QVERIFY(consistent());

    // A former two-lens tile takes the path of the session's own record.
    playIn(1, kOneB);
    QVERIFY(streams(tile(1)));
    QCOMPARE(m_fixture->openSessions(kOneB), 1);
    if (!isNeedDelete)
        QCOMPARE(sessionOf(tile(2)), twoLens.data());
    // The camera plays again; a stopped shared session reconnects.
    playIn(4, kTwoA, 0);
    QVERIFY(streams(tile(4)));
    // Tile 4 must not open a second connection beside the one it uses. In the mode with kept tasks
    // it joins the session of tile 2.
    QCOMPARE(m_fixture->openSessions(kTwoA), 1);
    if (!isNeedDelete)
        QCOMPARE(sessionOf(tile(4)), twoLens.data());
    QVERIFY(m_fixture->isMarked(kTwoA));
    QVERIFY(consistent());
}

void TestVideoWallSession::hideShowOneLens()
{
    playIn(1, kOneA);
    QPointer<DecodeTask> session = sessionOf(tile(1));
    QVERIFY(streams(tile(1)));
    m_wall->continueNoVisiableVideo(tile(1)); // not hidden: nothing
    QCOMPARE(m_fixture->sessionsOpened(kOneA), 1);

    // With its only lens hidden, the session disconnects from the camera, but the object and the
    // mark remain.
    m_wall->stopNoVisiableVideo(tile(1));
    QVERIFY(tile(1)->pausedWhileHidden());
    QVERIFY(waitFor([&] { return m_fixture->openSessions(kOneA) == 0; }));
    m_wall->continueNoVisiableVideo(tile(1));
    QVERIFY(!tile(1)->pausedWhileHidden());
    QVERIFY(streams(tile(1)));
    // The second opening is the reconnect after showing the tile; the session object is still the
    // first one.
    QCOMPARE(m_fixture->sessionsOpened(kOneA), 2);
    QCOMPARE(sessionOf(tile(1)), session.data());
    QVERIFY(m_fixture->isMarked(kOneA));
}

void TestVideoWallSession::hideShowTwoLenses()
{
    playIn(1, kTwoA, 0);
    playIn(2, kTwoA, 1);
    DecodeTask* session = sessionOf(tile(1));
    QVERIFY(streams(tile(1)));
    QVERIFY(streams(tile(2)));

    // One hidden: its lens is suspended, the other plays on.
    m_wall->stopNoVisiableVideo(tile(1));
    QVERIFY(tile(1)->pausedWhileHidden());
    // The connection has to stay up, since tile 2 needs it; only lens 0 is switched off.
    QVERIFY(session->isConnected());
    QVERIFY(!session->isPlayVideo1());
    QVERIFY(streams(tile(2)));
    // Both hidden: the session stops.
    m_wall->stopNoVisiableVideo(tile(2));
    QVERIFY(waitFor([&] { return m_fixture->openSessions(kTwoA) == 0; }));
    // Shown again: the first reconnects, the second only continues.
    m_wall->continueNoVisiableVideo(tile(1));
    QVERIFY(streams(tile(1)));
    QCOMPARE(m_fixture->sessionsOpened(kTwoA), 2);
    // Reconnecting for tile 1 must not wake lens 1, whose tile is still hidden.
    QVERIFY(!session->isPlayVideo2());
    m_wall->continueNoVisiableVideo(tile(2));
    QVERIFY(streams(tile(2)));
    // Still two openings: continuing lens 1 uses the connection that tile 1 brought back.
    QCOMPARE(m_fixture->sessionsOpened(kTwoA), 2);
    QVERIFY(session->isPlayVideo1() && session->isPlayVideo2());
}

void TestVideoWallSession::talkState()
{
    playIn(1, kOneA);
    playIn(2, kTwoA, 1);
    QVERIFY(streams(tile(2)));
    QVERIFY(!m_wall->isHaveDeviceTalk());
    // The state is set on the session directly. A channel id of 1 counts as talking and -1 as no
    // talk.
    sessionOf(tile(2))->setTalkChannelId(1);
    QVERIFY(m_wall->isHaveDeviceTalk());
    sessionOf(tile(2))->setTalkChannelId(-1);
    QVERIFY(!m_wall->isHaveDeviceTalk());
}

void TestVideoWallSession::reentrantCallsDuringSessionDelete_data()
{
    QTest::addColumn<bool>("sharedRelease");
    QTest::newRow("closeVideo deletes the session") << false;
    QTest::newRow("play releases a session beside a shared one") << true;
}

// Calls queued here run inside the deletion of a session, in the middle of closeVideo() or
// playVideo(). The wall must already be in order when they arrive, and the outer call must not
// undo their results afterwards.
void TestVideoWallSession::reentrantCallsDuringSessionDelete()
{
    QFETCH(bool, sharedRelease);
    m_wall->setTaskFactory(quickCheckFactory<EventfulSession>());

    VideoListModel* wall = m_wall;
    DeviceMessage* next = nullptr;
    // The counter is static and would otherwise carry over from the previous row.
    EventfulSession::ranWhileDeleting = 0;
    if (!sharedRelease) {
        playIn(2, kOneB);
        // Tile 1 is played last and stays selected, so the queued playVideo() goes into it.
        playIn(1, kOneA);
        next = m_fixture->lens(kTwoA, 0);
        DeviceMessage* other = m_fixture->lens(kOneB);
        // The calls run in this order: close tile 2, play the two-lens camera in tile 1, then
        // close whatever tile 1 plays by then.
        queueNoted(wall, [wall, other] { wall->closeVideo(other); });
        queueNoted(wall, [wall, next] { wall->playVideo(next); });
        queueNoted(wall, [wall] { wall->closeVideo(wall->currentVideoItem()->deviceMsg()); });
        // Deletes the session of the first camera at once, which starts the queued calls before
        // this call returns.
        m_wall->closeVideo(m_fixture->lens(kOneA));
    } else {
        playIn(2, kTwoB, 1);
        playIn(1, kTwoA, 0);
        next = m_fixture->lens(kOneA);
        DeviceMessage* sharedLens = m_fixture->lens(kTwoB, 1);
        // Removes tile 2 from the session that tile 1 has just joined; the next call then takes
        // tile 1 away from it as well.
        queueNoted(wall, [wall, sharedLens] { wall->closeVideo(sharedLens); });
        queueNoted(wall, [wall, next] { wall->playVideo(next); });
        // Lens 0 of the two-lens camera B joins its session in tile 1; the
        // session of A goes at once and runs the queued calls.
        m_wall->playVideo(m_fixture->lens(kTwoB, 0));
    }
    // Every queued call has to run during the deletion. One that ran later from the event loop
    // would prove nothing about re-entry.
    QCOMPARE(EventfulSession::ranWhileDeleting, sharedRelease ? 2 : 3);
    // Gives deferred deletions time to finish before the state is compared.
    QTest::qWait(20);
    QVERIFY(consistent());
    const auto map = m_wall->getPlayingMap();
    if (!sharedRelease) {
        // The last queued call closed what the second one started.
        QVERIFY(map.isEmpty());
        QVERIFY(!m_fixture->isMarked(kOneA) && !m_fixture->isMarked(kOneB) && !m_fixture->isMarked(kTwoA));
    } else {
        // The nested playVideo() is the newer request and wins: tile 1 shows its camera, not the
        // lens the outer call asked for.
        QCOMPARE(map.size(), 1);
        QCOMPARE(map.firstKey(), tile(1));
        QCOMPARE(tile(1)->deviceMsg()->getUid(), kOneA);
        QVERIFY(streams(tile(1)));
        QVERIFY(m_fixture->isMarked(kOneA));
        // The two-lens camera B has lost both its tiles, so its mark must be gone too.
        QVERIFY(!m_fixture->isMarked(kTwoA) && !m_fixture->isMarked(kTwoB));
    }
}

// Deletes the wall while sessions are running and one is already due for deferred deletion.
// Everything the wall made has to be gone when the destructor returns.
void TestVideoWallSession::destroyWithoutLoop()
{
    playIn(1, kTwoA, 0);
    playIn(2, kTwoA, 1);
    playIn(3, kOneA);
    QVERIFY(streams(tile(3)));
    // Collects sessions, render tasks and tiles. Tiles 1 and 2 share a session, which is simply
    // listed twice.
    QList<QPointer<QObject>> objects;
    for (int n = 1; n <= 3; ++n) {
        objects.append(tile(n)->controlTask());
        objects.append(tile(n)->task());
        objects.append(tile(n));
    }
    // The one-lens session is now waiting for its deferred deletion.
    m_wall->playVideo(m_fixture->lens(kOneB));
    // Tile 3 has a new session by now, so both the waiting one and its successor are in the list.
    objects.append(tile(3)->controlTask());
    objects.append(tile(3)->task());
    // No event loop runs between this line and the checks, so objects left to deleteLater() alone
    // would still exist.
    delete m_wall;
    // Makes the delete in cleanup() do nothing.
    m_wall = nullptr;
    for (const QPointer<QObject>& o : qAsConst(objects))
        QVERIFY(o.isNull());
}

OCL_TEST_MAIN(TestVideoWallSession)
#include "tst_videowallsession.moc"
