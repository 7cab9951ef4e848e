// The preview controller against the camera simulator: its state after
// createInit, the wall of a camera's network mode, the hand-over to card
// playback with its bound, sign-in changes, Escape, renames, removed LAN
// cameras, re-entrant replays and destruction.
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include "customframelesswidget.h"
#include "live/wall/videopagemessage.h"
#include "ocltestmain.h"
#include "p2ptestcontrol.h"
#include "playback/playbacktask.h"
#include "preview/previewobject.h"
#include "records/devicelistmodel.h"
#include "records/notifymessage.h"
#include "shell/informationnotifier.h"
#include "shell/shellcontext.h"
#include "wallfixture.h"

using namespace wallsim;

namespace {
// The uids also serve as expected values. In init the two account cameras are added with a last
// argument of 0 and the two LAN cameras with 1. The cameras ending in TWO are added with 2 as the
// middle argument, and the tests address them by lens index 0 and 1.
const QString kAccOne = QStringLiteral("PV-ACC-ONE");
const QString kAccTwo = QStringLiteral("PV-ACC-TWO");
const QString kLanOne = QStringLiteral("PV-LAN-ONE");
const QString kLanTwo = QStringLiteral("PV-LAN-TWO");
// Exact text handOverBound expects in the play item's errorTips once the tick limit has been
// reached.
const QString kFailTip = QStringLiteral("加载视频失败，请稍后重试");

// Keeps the second argument of those notifications whose first argument is 1, in the order they
// were emitted, and drops the rest, so unrelated notifications cannot upset a comparison. A result
// of {0, 1, 0} therefore reads as hidden, shown, hidden.
QList<int> busyValues(const QSignalSpy& spy)
{
    QList<int> out;
    for (const QList<QVariant>& call : spy)
        if (call.at(0).toInt() == 1)
            out.append(call.at(1).toInt());
    return out;
}

// Copies the quick-check factory and replaces only its idle test, which now answers false for
// whatever session it is asked about. A hand-over waiting for a live session then cannot finish by
// that session going idle, which keeps it running long enough to test deletion, the tick limit and
// sign-out.
VideoListModel::TaskFactory neverIdleFactory()
{
    VideoListModel::TaskFactory factory = quickCheckFactory();
    factory.isSessionIdle = [](DecodeTask*) { return false; };
    return factory;
}
} // namespace

// QtTest calls init and cleanup around each test function, and around each row when a matching
// _data slot supplies rows. No test therefore sees walls, sessions or window counters left by
// another, and exact counts can be compared from zero.
class TestPreviewObject : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createInitState();
    void ignoredCalls();
    void playDevice_data();
    void playDevice();
    void noSelectedTile();
    void handOver_data();
    void handOver();
    void deletedWaitedSessionCountsAsIdle();
    void handOverBound();
    void handOverToConnectedPlayer();
    void signOut_data();
    void signOut();
    void escape_data();
    void escape();
    void renameTwoLens();
    void lanCameraRemoved_data();
    void lanCameraRemoved();
    void lanCameraRemovedDuringHandOver();
    void reentrantReplay();
    void destroyWithoutLoop();

private:
    void notify(int command, bool flag = false, const QStringList& params = {}, const QStringList& uids = {},
                const QVariant& data = QVariant());
    // Asks the controller each time instead of caching the pointer, so it may be used only while
    // m_preview is set.
    VideoOperateMessage* item() const { return m_preview->playBackVideoItem(); }

    // The three raw pointers are owned here: init creates the objects and cleanup deletes them.
    // They are null between tests.
    WallFixture* m_fixture = nullptr;
    PreviewObject* m_preview = nullptr;
    CustomFramelessWidget* m_window = nullptr;
};

// Builds the simulator, the window and the controller in order of dependence. The cameras are
// registered before the fixture starts, and the window is known to ShellContext before the
// controller exists.
void TestPreviewObject::init()
{
    m_fixture = new WallFixture;
    m_fixture->addCamera(kAccOne, 1, 0);
    m_fixture->addCamera(kAccTwo, 2, 0);
    m_fixture->addCamera(kLanOne, 1, 1);
    m_fixture->addCamera(kLanTwo, 2, 1);
    QVERIFY(m_fixture->start());
    m_window = new CustomFramelessWidget(1.0);
    ShellContext::setMainWindow(m_window);
    m_preview = new PreviewObject;
    // The factory is in place before createInit builds the walls. Several tests replace it later
    // on the same controller, before they play anything.
    m_preview->setTaskFactory(quickCheckFactory());
    m_preview->createInit();
    // The controller and the hub refer to each other: the controller takes the hub and its list
    // model, then the hub takes the controller. playDevice relies on the second link, since it
    // starts from the hub.
    m_preview->setDeviceObject(m_fixture->hub());
    m_preview->setDeviceListModel(m_fixture->hub()->deviceListModel());
    m_fixture->hub()->setPreviewObject(m_preview);
    m_preview->afterPageLoadInit();
}

// Takes things down in the reverse order of init. The controller goes first, while the hub and
// window it works with still exist, and its sessions are given up before the fixture's stop result
// is verified.
void TestPreviewObject::cleanup()
{
    delete m_preview;
    m_preview = nullptr;
    // Cleared before the window is deleted, so ShellContext does not keep a pointer to a destroyed
    // window.
    ShellContext::setMainWindow(nullptr);
    delete m_window;
    m_window = nullptr;
    QVERIFY2(m_fixture->stop(), qPrintable(ocltest::CameraSimFixture::countersText()));
    delete m_fixture;
    m_fixture = nullptr;
}

// Calls the handler directly with a message on the stack, so there is no queue in between and
// tests can check the outcome on the next line. Omitted arguments arrive as an empty list, false
// or an invalid QVariant, which ignoredCalls uses for its incomplete messages.
void TestPreviewObject::notify(int command, bool flag, const QStringList& params, const QStringList& uids,
                               const QVariant& data)
{
    NotifyMessage message;
    message.command = command;
    message.flag = flag;
    message.setParamList(params);
    message.setDeviceUidList(uids);
    message.setData(data);
    m_preview->handleNotifyMessage(&message);
}

// Works on a controller of its own, with no hub or list model attached, to show what createInit
// alone provides. The spies are attached beforehand, because the signals are emitted inside that
// call.
void TestPreviewObject::createInitState()
{
    PreviewObject preview;
    QSignalSpy walls(&preview, &PreviewObject::videoListModelChanged);
    QSignalSpy lanWalls(&preview, &PreviewObject::lanVideoListModelChanged);
    QSignalSpy items(&preview, &PreviewObject::playVideoItemChanged);
    QSignalSpy online(&preview, &PreviewObject::isOnLineVideoChanged);
    // The task type is already readable before createInit, while the walls are still null.
    QCOMPARE(preview.taskType(), 2);
    QVERIFY(!preview.onLineVideoListModel());
    preview.createInit();
    QCOMPARE(walls.count(), 1);
    QCOMPARE(lanWalls.count(), 1);
    QCOMPARE(items.count(), 1);
    QCOMPARE(online.count(), 1);
    QVERIFY(!preview.isOnLineVideo());
    QCOMPARE(preview.currentPlayBackMode(), 1);
    for (VideoListModel* wall : {preview.onLineVideoListModel(), preview.lanVideoListModel()}) {
        QVERIFY(wall);
        QCOMPARE(wall->itemCount(), 99);
        QCOMPARE(wall->page(1)->pageCount(), 25);
        for (VideoOperateMessage* tile : wall->tiles())
            QVERIFY(!tile->isVisible());
        QCOMPARE(wall->currentVideoItem(), wall->tileAt(0));
    }
    QVERIFY(preview.onLineVideoListModel() != preview.lanVideoListModel());
    VideoOperateMessage* playItem = preview.playBackVideoItem();
    QVERIFY(playItem);
    // The play item holds both ends of the playback chain, and the two tasks must know each other:
    // the control task lists the render task as next, and the render task lists the control task
    // as previous. The render task already runs although nothing is connected yet.
    QCOMPARE(playItem->controlTask(), preview.playBackTask());
    QCOMPARE(playItem->task(), preview.playBackRenderTask());
    QVERIFY(preview.playBackTask()->nextTasks().contains(preview.playBackRenderTask()));
    QVERIFY(preview.playBackRenderTask()->previousTasks().contains(preview.playBackTask()));
    QVERIFY(preview.playBackRenderTask()->isRunning());
    QVERIFY(!preview.playBackTask()->isConnected());

    // A second createInit builds nothing new.
    VideoListModel* wall = preview.onLineVideoListModel();
    preview.createInit();
    QCOMPARE(preview.onLineVideoListModel(), wall);
    QCOMPARE(walls.count(), 1);
}

// Covers two kinds of call that must do nothing: calls on a controller that never had createInit,
// and null or incomplete arguments on a fully set up one.
void TestPreviewObject::ignoredCalls()
{
    PreviewObject early;
    DeviceMessage* lens = m_fixture->lens(kLanOne);
    early.playOneDevice(lens);
    early.closeOneDevice(lens);
    early.rePlayOneDevice(lens);
    early.setUpPlayBackVideoItemMsg(lens);
    early.closeAllPlayingDeviceNotBlock(1, true);
    early.resetPlayBackVideoItemMsg();
    NotifyMessage message;
    message.command = NotifyCommand::SignIn;
    early.handleNotifyMessage(&message);
    // The window is registered at this point, so a sign-in message that got through would have
    // been counted, as signOut shows with a count of 1.
    QCOMPARE(m_window->loginButtonStatusCalls(), 0);

    // Counts notifications with any first argument, not just busy ones, so the zero below means
    // complete silence.
    QSignalSpy busy(m_preview, &AbstractObject::generalObjetNofity);
    m_preview->playOneDevice(nullptr);
    m_preview->closeOneDevice(nullptr);
    m_preview->rePlayOneDevice(nullptr);
    m_preview->stopOneDevice(nullptr);
    m_preview->setUpPlayBackVideoItemMsg(nullptr);
    m_preview->handleNotifyMessage(nullptr);
    notify(NotifyCommand::KeyPress);         // no key
    notify(NotifyCommand::CameraRenamed);    // no tree item
    notify(NotifyCommand::LanCameraChanged); // no uid
    QCOMPARE(busy.count(), 0);
    QVERIFY(m_preview->lanVideoListModel()->getPlayingMap().isEmpty());
    QVERIFY(m_preview->onLineVideoListModel()->getPlayingMap().isEmpty());
}

void TestPreviewObject::playDevice_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<int>("lens");
    QTest::addColumn<bool>("account");
    QTest::newRow("account camera") << kAccOne << 0 << true;
    QTest::newRow("second lens of a LAN camera") << kLanTwo << 1 << false;
}

void TestPreviewObject::playDevice()
{
    QFETCH(QString, uid);
    QFETCH(int, lens);
    QFETCH(bool, account);
    DeviceTreeItem* node = m_fixture->node(uid);
    // A node without children stands for its own lens; otherwise the row is the child at the lens
    // index. For kLanTwo with lens 1 that is child(1).
    DeviceTreeItem* row = node->childCount() ? node->child(lens) : node;
    // Starts from the opposite wall, so the check after playDevice proves that the call switched
    // the flag and did not merely find it right.
    m_preview->setIsOnLineVideo(!account);
    m_fixture->hub()->playDevice(row);
    QCOMPARE(m_preview->isOnLineVideo(), account);
    VideoListModel* wall = account ? m_preview->onLineVideoListModel() : m_preview->lanVideoListModel();
    VideoListModel* other = account ? m_preview->lanVideoListModel() : m_preview->onLineVideoListModel();
    QCOMPARE(m_preview->wallFor(row->deviceMessage()), wall);
    VideoOperateMessage* tile = wall->currentVideoItem();
    QCOMPARE(tile->deviceMsg()->getUid(), uid);
    QCOMPARE(tile->deviceMsg()->videoIndex, lens);
    QVERIFY(streams(tile));
    QVERIFY(m_fixture->isMarked(uid));
    QVERIFY(other->getPlayingMap().isEmpty());
    QCOMPARE(m_fixture->openSessions(uid), 1);

    // Stopping leaves the tile with its stopped session.
    m_preview->stopOneDevice(row->deviceMessage());
    QVERIFY(waitFor([&] { return m_fixture->openSessions(uid) == 0; }));
    QCOMPARE(wall->getPlayingMap().size(), 1);
    m_preview->closeOneDevice(row->deviceMessage());
    QVERIFY(wall->getPlayingMap().isEmpty());
    QVERIFY(!m_fixture->isMarked(uid));
}

// With no selected tile, the request must end in a message box and must not reach the camera, so
// the count of sessions ever opened stays 0.
void TestPreviewObject::noSelectedTile()
{
    VideoListModel* wall = m_preview->onLineVideoListModel();
    QVERIFY(wall->removeRows(0, 1)); // the selected tile
    QVERIFY(!wall->currentVideoItem());
    // The notifier is a shared instance that outlives a single test. Presetting empty texts and a
    // 1 means the expected texts and the 0 can only come from the call under test.
    InformationNotifier::instance()->setMessageBoxInfo(QString(), QString(), 1);
    m_preview->playOneDevice(m_fixture->lens(kAccOne));
    const QVariantList box = InformationNotifier::instance()->messageBoxInfo();
    QCOMPARE(box, (QVariantList{QStringLiteral("提示"), QStringLiteral("请选择一个视频播放框"), 0}));
    QVERIFY(wall->getPlayingMap().isEmpty());
    QCOMPARE(m_fixture->sessionsOpened(kAccOne), 0);
}

void TestPreviewObject::handOver_data()
{
    QTest::addColumn<bool>("live");
    QTest::newRow("camera playing live") << true;
    QTest::newRow("camera not playing") << false;
}

void TestPreviewObject::handOver()
{
    QFETCH(bool, live);
    DeviceMessage* lens = m_fixture->lens(kAccOne);
    VideoOperateMessage* tile = m_preview->onLineVideoListModel()->currentVideoItem();
    if (live) {
        m_preview->playOneDevice(lens);
        QVERIFY(streams(tile));
    }
    // Null in the row that plays nothing. In the live row it tells a session that was merely
    // stopped from one that was deleted.
    QPointer<DecodeTask> liveSession = sessionOf(tile);
    // Stays -1 if the play item's signal never fires, so comparing with 0 proves both that the
    // record was set and that no handle was open at that moment.
    int openAtHandOver = -1;
    // The client's own handles when the play item takes the camera: the
    // live session has let go by then. (The camera notices the close a
    // little later; that is checked below.)
    connect(item(), &VideoOperateMessage::deviceMessageChanged, this, [&] {
        P2PTestCounters counters{};
        // The structure carries its own size, which is filled in before the counters are
        // requested.
        counters.cbSize = sizeof(counters);
        p2ptest_counters(&counters);
        openAtHandOver = counters.sessions + counters.avClients;
    });
    QSignalSpy busy(m_preview, &AbstractObject::generalObjetNofity);

    m_preview->setUpPlayBackVideoItemMsg(lens);
    QVERIFY(m_preview->isHandOverRunning());
    // Until the wait is over the play item shows no camera, even in the row where nothing was
    // playing. The busy values so far are a hide followed by a show; the closing hide arrives
    // together with the camera.
    QVERIFY(item()->deviceMsg()->uid.isEmpty());
    QCOMPARE(busyValues(busy), (QList<int>{0, 1}));
    QVERIFY(waitFor([&] { return !item()->deviceMsg()->uid.isEmpty(); }, 5000));
    QCOMPARE(openAtHandOver, 0);
    QCOMPARE(busyValues(busy), (QList<int>{0, 1, 0}));
    QVERIFY(!m_preview->isHandOverRunning());
    QCOMPARE(item()->deviceMsg()->getUid(), kAccOne);
    QCOMPARE(m_preview->playBackTask()->deviceMessage().getUid(), kAccOne);
    QVERIFY(m_preview->playBackRenderTask()->isRunning());
    if (live) {
        // The tile keeps its stopped session.
        QVERIFY(liveSession);
        QCOMPARE(sessionOf(tile), liveSession.data());
        QVERIFY(!liveSession->isConnected());
        // Gives the camera time to notice the closed connection. The count is per camera, so 0
        // also means that playback holds no session to it.
        QTest::qWait(1200);
        QCOMPARE(m_fixture->openSessions(kAccOne), 0);
    }
}

void TestPreviewObject::deletedWaitedSessionCountsAsIdle()
{
    m_preview->setTaskFactory(neverIdleFactory());
    DeviceMessage* lens = m_fixture->lens(kAccOne);
    m_preview->playOneDevice(lens);
    QVERIFY(streams(m_preview->onLineVideoListModel()->currentVideoItem()));
    m_preview->setUpPlayBackVideoItemMsg(lens);
    // Shows that the hand-over really is held up by the idle test. Without this pause, the later
    // finish could be credited to ordinary progress and not to the deletion.
    QTest::qWait(1300);
    QVERIFY(m_preview->isHandOverRunning());
    QVERIFY(item()->deviceMsg()->uid.isEmpty());
    m_preview->closeOneDevice(lens); // deletes the waited session
    QVERIFY(waitFor([&] { return !m_preview->isHandOverRunning(); }, 3000));
    QCOMPARE(item()->deviceMsg()->getUid(), kAccOne);
}

// A session that never goes idle and is never deleted must not hold the hand-over for good. After
// the limit of two ticks the busy indicator is hidden just as on success, but the play item gets
// the failure text and both records stay empty.
void TestPreviewObject::handOverBound()
{
    m_preview->setTaskFactory(neverIdleFactory());
    m_preview->setHandOverTickLimit(2);
    DeviceMessage* lens = m_fixture->lens(kAccOne);
    m_preview->playOneDevice(lens);
    QVERIFY(streams(m_preview->onLineVideoListModel()->currentVideoItem()));
    QSignalSpy busy(m_preview, &AbstractObject::generalObjetNofity);
    m_preview->setUpPlayBackVideoItemMsg(lens);
    QVERIFY(waitFor([&] { return !m_preview->isHandOverRunning(); }, 5000));
    QCOMPARE(busyValues(busy), (QList<int>{0, 1, 0}));
    QCOMPARE(item()->errorTips(), kFailTip);
    QVERIFY(item()->deviceMsg()->uid.isEmpty());
    QVERIFY(m_preview->playBackTask()->deviceMessage().uid.isEmpty());
}

// The card player connects; asking again for the lens it plays only hides the
// busy indicator, another lens connects anew.
void TestPreviewObject::handOverToConnectedPlayer()
{
    DeviceMessage* first = m_fixture->lens(kLanTwo, 0);
    DeviceMessage* second = m_fixture->lens(kLanTwo, 1);
    // Both records are marked as supporting playback before either is handed over, since this test
    // waits for the card player to really connect.
    first->isSupportPlayBack = true;
    second->isSupportPlayBack = true;
    m_preview->setUpPlayBackVideoItemMsg(first);
    QVERIFY(waitFor([&] { return m_preview->playBackTask()->isConnected(); }, 8000));
    QCOMPARE(m_fixture->openSessions(kLanTwo), 1);
    // Created after the first hand-over so its notifications are left out. The single 0 then shows
    // that the repeated request never displayed the indicator.
    QSignalSpy busy(m_preview, &AbstractObject::generalObjetNofity);
    m_preview->setUpPlayBackVideoItemMsg(first);
    QVERIFY(!m_preview->isHandOverRunning());
    QCOMPARE(busyValues(busy), (QList<int>{0}));
    QVERIFY(m_preview->playBackTask()->isConnected());
    QCOMPARE(m_fixture->openSessions(kLanTwo), 1);
    m_preview->setUpPlayBackVideoItemMsg(second);
    // The lens index is awaited before the connection, because isConnected may still be true from
    // the first lens and would end the wait too early.
    QVERIFY(waitFor([&] { return m_preview->playBackTask()->deviceMessage().videoIndex == 1; }, 5000));
    QVERIFY(waitFor([&] { return m_preview->playBackTask()->isConnected(); }, 8000));
    QCOMPARE(item()->deviceMsg()->videoIndex, 1);
    // Both lenses share one uid, so the count can briefly include the old session along with the
    // new one until the camera notices the close.
    QVERIFY(waitFor([&] { return m_fixture->openSessions(kLanTwo) == 1; }, 3000));
}

void TestPreviewObject::signOut_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("reset");
    QTest::newRow("play item shows an account camera") << kAccTwo << true;
    QTest::newRow("play item shows a LAN camera") << kLanTwo << false;
}

// Signing out must cancel a running hand-over and clear the account wall while leaving the LAN
// wall alone. The never-idle factory keeps the hand-over of kAccOne pending until the message
// arrives.
void TestPreviewObject::signOut()
{
    QFETCH(QString, shown);
    QFETCH(bool, reset);
    m_preview->setTaskFactory(neverIdleFactory());
    m_preview->playOneDevice(m_fixture->lens(kAccOne));
    m_preview->playOneDevice(m_fixture->lens(kLanOne));
    QVERIFY(streams(m_preview->onLineVideoListModel()->currentVideoItem()));
    QVERIFY(streams(m_preview->lanVideoListModel()->currentVideoItem()));
    // Set directly on the play item, so the camera it shows is independent of the one being handed
    // over. Whether sign-out resets it depends on the shown camera: kAccTwo is cleared, kLanTwo
    // stays.
    item()->setDeviceMessage(m_fixture->lens(shown));
    m_preview->setUpPlayBackVideoItemMsg(m_fixture->lens(kAccOne));
    QVERIFY(m_preview->isHandOverRunning());
    QSignalSpy busy(m_preview, &AbstractObject::generalObjetNofity);

    notify(NotifyCommand::SignIn, false);
    QVERIFY(!m_preview->isHandOverRunning());
    QCOMPARE(busyValues(busy), (QList<int>{0}));
    QCOMPARE(m_window->loginButtonStatusCalls(), 1);
    QVERIFY(!m_window->isLoginButtonStatus());
    QVERIFY(m_preview->onLineVideoListModel()->getPlayingMap().isEmpty());
    QVERIFY(!m_fixture->isMarked(kAccOne));
    QCOMPARE(m_preview->lanVideoListModel()->getPlayingMap().size(), 1);
    QVERIFY(m_fixture->isMarked(kLanOne));
    QCOMPARE(item()->deviceMsg()->uid.isEmpty(), reset);
    QVERIFY(waitFor([&] { return m_fixture->openSessions(kAccOne) == 0; }));
    QCOMPARE(m_fixture->openSessions(kLanOne), 1);

    // Signing in again only has to reach the window, whose call count rises from 1 to 2; the LAN
    // tile keeps playing.
    notify(NotifyCommand::SignIn, true);
    QCOMPARE(m_window->loginButtonStatusCalls(), 2);
    QVERIFY(m_window->isLoginButtonStatus());
    QCOMPARE(m_preview->lanVideoListModel()->getPlayingMap().size(), 1);
}

void TestPreviewObject::escape_data()
{
    QTest::addColumn<bool>("onLineShown");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<bool>("onLineLeaves");
    QTest::addColumn<bool>("lanLeaves");
    // The key travels as decimal text in the parameter list. 16777216 is 0x01000000, the value of
    // Qt::Key_Escape, and 65 in the later row is Qt::Key_A.
    const QStringList escape{QStringLiteral("16777216")};
    QTest::newRow("account wall shown") << true << escape << true << false;
    QTest::newRow("LAN wall shown") << false << escape << false << true;
    QTest::newRow("another key") << true << QStringList{QStringLiteral("65")} << false << false;
    QTest::newRow("no key") << false << QStringList() << false << false;
}

// Both walls are put into both full-screen modes, so the checks show that Escape ends both modes
// on the shown wall and neither on the hidden one.
void TestPreviewObject::escape()
{
    QFETCH(bool, onLineShown);
    QFETCH(QStringList, params);
    QFETCH(bool, onLineLeaves);
    QFETCH(bool, lanLeaves);
    VideoListModel* onLine = m_preview->onLineVideoListModel();
    VideoListModel* lan = m_preview->lanVideoListModel();
    for (VideoListModel* wall : {onLine, lan}) {
        wall->setIsPreviewShowFullScreen(true);
        wall->setIsPlayBackShowFullScreen(true);
    }
    // Two walls times two modes gives four enter calls. The same number at the end shows that
    // leaving does not count as entering again.
    QCOMPARE(m_window->fullScreenEnterCalls(), 4);
    m_preview->setIsOnLineVideo(onLineShown);
    notify(NotifyCommand::KeyPress, false, params);
    QCOMPARE(onLine->isPreviewShowFullScreen(), !onLineLeaves);
    QCOMPARE(onLine->isPlayBackShowFullScreen(), !onLineLeaves);
    QCOMPARE(lan->isPreviewShowFullScreen(), !lanLeaves);
    QCOMPARE(lan->isPlayBackShowFullScreen(), !lanLeaves);
    QCOMPARE(m_window->fullScreenEnterCalls(), 4);
}

void TestPreviewObject::renameTwoLens()
{
    VideoListModel* wall = m_preview->onLineVideoListModel();
    // selectVideoItem counts from 1 while tileAt counts from 0: the tiles selected as 1 and 2 are
    // read back below as tileAt(0) and tileAt(1).
    wall->selectVideoItem(1);
    m_preview->playOneDevice(m_fixture->lens(kAccTwo, 0));
    wall->selectVideoItem(2);
    m_preview->playOneDevice(m_fixture->lens(kAccTwo, 1));
    m_preview->playOneDevice(m_fixture->lens(kLanTwo, 0));
    VideoOperateMessage* first = wall->tileAt(0);
    VideoOperateMessage* second = wall->tileAt(1);
    DecodeTask* session = sessionOf(first);
    // Both lenses of the camera run on one session. A rename reaching it through each tile could
    // signal twice, so its record is watched separately and must change exactly once.
    QCOMPARE(sessionOf(second), session);
    item()->setDeviceMessage(m_fixture->lens(kAccTwo, 1));

    QSignalSpy firstName(first->deviceMsg(), &DeviceMessage::deviceNameChanged);
    QSignalSpy secondName(second->deviceMsg(), &DeviceMessage::deviceNameChanged);
    QSignalSpy sessionName(&session->deviceMessage(), &DeviceMessage::deviceNameChanged);
    QSignalSpy itemName(item()->deviceMsg(), &DeviceMessage::deviceNameChanged);
    const QString name = QStringLiteral("客厅摄像头");
    // The tree item already has its new name when the notification goes out, and the item itself
    // is the payload; no name is passed in the parameters.
    DeviceTreeItem* node = m_fixture->node(kAccTwo);
    node->setDeviceName(name);
    notify(NotifyCommand::CameraRenamed, false, {}, {}, QVariant::fromValue(node));
    QCOMPARE(first->deviceMsg()->deviceName, name);
    QCOMPARE(second->deviceMsg()->deviceName, name);
    QCOMPARE(session->deviceMessage().deviceName, name);
    QCOMPARE(item()->deviceMsg()->deviceName, name);
    QCOMPARE(firstName.count(), 1);
    QCOMPARE(secondName.count(), 1);
    QCOMPARE(sessionName.count(), 1);
    QCOMPARE(itemName.count(), 1);
    // The LAN wall is not the camera's.
    QCOMPARE(m_preview->lanVideoListModel()->currentVideoItem()->deviceMsg()->deviceName, kLanTwo);
}

// Only the first uid of the list decides. With kLanTwo shown, {kLanTwo, kLanOne} resets the play
// item but {kLanOne, kLanTwo} does not, although the camera is in both lists. An account camera is
// left alone even when its uid comes first.
void TestPreviewObject::lanCameraRemoved_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("uids");
    QTest::addColumn<bool>("reset");
    QTest::newRow("the LAN camera shown") << kLanTwo << QStringList{kLanTwo, kLanOne} << true;
    QTest::newRow("another LAN camera") << kLanTwo << QStringList{kLanOne, kLanTwo} << false;
    QTest::newRow("an account camera shown") << kAccTwo << QStringList{kAccTwo} << false;
    QTest::newRow("no uid") << kLanTwo << QStringList() << false;
}

void TestPreviewObject::lanCameraRemoved()
{
    QFETCH(QString, shown);
    QFETCH(QStringList, uids);
    QFETCH(bool, reset);
    item()->setDeviceMessage(m_fixture->lens(shown));
    notify(NotifyCommand::LanCameraChanged, false, {}, uids);
    QCOMPARE(item()->deviceMsg()->uid.isEmpty(), reset);
}

// A change to another LAN camera leaves the pending hand-over running; a change to the awaited
// camera cancels it and hides the busy indicator once.
void TestPreviewObject::lanCameraRemovedDuringHandOver()
{
    m_preview->setUpPlayBackVideoItemMsg(m_fixture->lens(kLanTwo, 1));
    QVERIFY(m_preview->isHandOverRunning());
    QSignalSpy busy(m_preview, &AbstractObject::generalObjetNofity);
    notify(NotifyCommand::LanCameraChanged, false, {}, {kLanOne});
    QVERIFY(m_preview->isHandOverRunning());
    notify(NotifyCommand::LanCameraChanged, false, {}, {kLanTwo});
    QVERIFY(!m_preview->isHandOverRunning());
    QCOMPARE(busyValues(busy), (QList<int>{0}));
    // Waits past the cancellation to make sure no late tick still gives the removed camera to the
    // play item.
    QTest::qWait(1300);
    QVERIFY(item()->deviceMsg()->uid.isEmpty());
}

// Nested requests that run while a session is being deleted must not override the outer replay.
// The tile ends up with kLanOne again, in one map entry, and kLanTwo is never marked as playing.
void TestPreviewObject::reentrantReplay()
{
    m_preview->setTaskFactory(quickCheckFactory<EventfulSession>());
    VideoListModel* wall = m_preview->lanVideoListModel();
    m_preview->playOneDevice(m_fixture->lens(kLanOne));
    VideoOperateMessage* tile = wall->currentVideoItem();
    QVERIFY(streams(tile));
    // The counter is static and would otherwise carry over from earlier use.
    EventfulSession::ranWhileDeleting = 0;
    PreviewObject* preview = m_preview;
    DeviceMessage* other = m_fixture->lens(kLanTwo, 0);
    // Both run while the first session is being deleted.
    queueNoted(preview, [preview, tile] { preview->rePlayOneDevice(tile->deviceMsg()); });
    queueNoted(preview, [preview, other] { preview->playOneDevice(other); });
    // The record handed over is the tile's own, reset by the close.
    m_preview->rePlayOneDevice(tile->deviceMsg());
    // Confirms that both queued calls really ran inside the deletion; without that, the checks
    // below would prove nothing about re-entrancy.
    QCOMPARE(EventfulSession::ranWhileDeleting, 2);
    QCOMPARE(wall->getPlayingMap().size(), 1);
    QCOMPARE(wall->currentVideoItem(), tile);
    QCOMPARE(tile->deviceMsg()->getUid(), kLanOne);
    // The tile and the playing map must name the same session, so neither may still refer to the
    // deleted one.
    QCOMPARE(tile->controlTask(), wall->getPlayingMap().value(tile));
    QVERIFY(streams(tile));
    QVERIFY(m_fixture->isMarked(kLanOne));
    QVERIFY(!m_fixture->isMarked(kLanTwo));
}

// Sets up a shared two-lens session, an account session and one already awaiting deletion, then
// destroys the controller while they exist.
void TestPreviewObject::destroyWithoutLoop()
{
    m_preview->playOneDevice(m_fixture->lens(kLanTwo, 0));
    m_preview->lanVideoListModel()->selectVideoItem(2);
    m_preview->playOneDevice(m_fixture->lens(kLanTwo, 1));
    m_preview->playOneDevice(m_fixture->lens(kAccOne));
    QVERIFY(streams(m_preview->onLineVideoListModel()->currentVideoItem()));
    m_preview->playOneDevice(m_fixture->lens(kAccTwo, 1)); // the one-lens session waits for deletion
    // QPointers turn null when their object is destroyed. They are checked right after the delete,
    // with no return to the event loop, so an object left to deleteLater would still be non-null
    // and fail the test.
    QList<QPointer<QObject>> objects{m_preview->onLineVideoListModel(),
                                     m_preview->lanVideoListModel(),
                                     item(),
                                     m_preview->playBackTask(),
                                     m_preview->playBackRenderTask(),
                                     m_preview->lanVideoListModel()->tileAt(0)->controlTask()};
    delete m_preview;
    // Keeps cleanup from deleting the controller a second time; deleting null does nothing.
    m_preview = nullptr;
    for (const QPointer<QObject>& o : qAsConst(objects))
        QVERIFY(o.isNull());
}

OCL_TEST_MAIN(TestPreviewObject)
#include "tst_previewobject.moc"
