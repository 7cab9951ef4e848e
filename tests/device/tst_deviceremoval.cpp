// Cameras the account no longer lists leave the device tree after a clean
// refresh, and their tiles and camera sessions close with them; cameras
// still listed keep their nodes and go on playing. Against the cloud
// simulator's account routes and the camera simulator.
#include <QPointer>
#include <QtTest>

#include "accountcloud.h"
#include "accountwall.h"
#include "camerasimfixture.h"
#include "device/deviceobject.h"
#include "live/session/decodetask.h"
#include "live/wall/videolistmodel.h"
#include "logcapture.h"
#include "ocltestmain.h"
#include "preview/previewobject.h"
#include "records/devicelistmodel.h"
#include "records/devicetreeitem.h"
#include "records/videooperatemessage.h"
#include "sessionfixture.h"
#include "shell/informationnotifier.h"

using namespace devicetest;

namespace {
const QString kOneGone = QStringLiteral("RMV0000000000000001");
const QString kTwoGone = QStringLiteral("RMV0000000000000002");
const QString kOneKept = QStringLiteral("RMV0000000000000003");
const QString kCleanEnd = QStringLiteral("device list refresh ended clean");
// This text is also the start of kCleanEnd, so a search for it finds the end of a refresh whether
// it went well or not. The extra word "clean" then tells the two apart.
const QString kEnded = QStringLiteral("device list refresh ended");

QJsonObject entry(const QString& uid, int lenses)
{
    return cameraEntry(uid, uid, QString::fromLatin1(livesession::password()), lenses);
}
} // namespace

// Each test gets its own simulators, hub and preview from init(), already signed in and past a
// first clean refresh. The test then changes the cloud's list, requests a refresh, and waits for
// the log line that ends it before looking at nodes, tiles and sessions.
class TestDeviceRemoval : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unlistedCamerasStopAndGo();
    void failedRefreshKeepsPlaying();

private:
    // Returns the first end line logged since the capture was last emptied, or an empty string
    // after 20 seconds without one. It uses up the captured lines, so call it once per refresh.
    QString waitForEnd();
    DeviceTreeItem* node(const QString& uid) const;
    // Plays the lens in tile number (1-based) through a double-click on its node.
    void play(int number, DeviceTreeItem* lensNode);
    bool playing(int number, const QString& uid) const;
    // Tile numbers start at 1 and the model's index at 0: tile(1) reads tileAt(0).
    VideoOperateMessage* tile(int number) const { return m_preview->onLineVideoListModel()->tileAt(number - 1); }

    ocltest::CameraSimFixture* m_cameras = nullptr;
    AccountCloud* m_cloud = nullptr;
    PreviewObject* m_preview = nullptr;
    DeviceObject* m_hub = nullptr;
};

void TestDeviceRemoval::initTestCase()
{
    ocltest::LogCapture::install(QtWarningMsg);
}

void TestDeviceRemoval::init()
{
    m_cameras = new ocltest::CameraSimFixture;
    QVERIFY(m_cameras->start(
        {livesession::camera(kOneGone, 1), livesession::camera(kTwoGone, 2), livesession::camera(kOneKept, 1)}));
    m_cloud = new AccountCloud;
    QVERIFY(m_cloud->start());
    m_cloud->setCameras({entry(kOneGone, 1), entry(kTwoGone, 2), entry(kOneKept, 1)});
    m_preview = new PreviewObject;
    m_preview->createInit();
    m_hub = new DeviceObject;
    m_hub->createInit();
    m_hub->setPreviewObject(m_preview);
    m_preview->setDeviceObject(m_hub);
    m_preview->setDeviceListModel(m_hub->deviceListModel());
    m_preview->afterPageLoadInit();
    // Empties the capture before sign-in, so the wait below can only match the refresh that
    // signing in sets off. The cloud's list and the links between hub and preview must be in place
    // by then.
    ocltest::LogCapture::take();
    InformationNotifier::instance()->setIsLogin(true);
    QVERIFY(waitForEnd().contains(kCleanEnd));
    // All three nodes must exist here, or a node missing later would not prove a removal.
    QVERIFY(node(kOneGone) && node(kTwoGone) && node(kOneKept));
}

void TestDeviceRemoval::cleanup()
{
    // In the hub's order: the walls go before the tree they mark.
    delete m_preview;
    m_preview = nullptr;
    delete m_hub;
    m_hub = nullptr;
    InformationNotifier::instance()->setIsLogin(false);
    delete m_cloud;
    m_cloud = nullptr;
    // Objects waiting on deleteLater() are destroyed now, so that their sessions end before the
    // camera side is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Read while the simulator still runs, but verified last: a failing QVERIFY2 returns at once
    // and would skip the deletes.
    const bool closed = ocltest::CameraSimFixture::clientClosed();
    delete m_cameras;
    m_cameras = nullptr;
    QVERIFY2(closed && ocltest::CameraSimFixture::allClosed(), qPrintable(ocltest::CameraSimFixture::countersText()));
}

QString TestDeviceRemoval::waitForEnd()
{
    QString end;
    ocltest::waitUntil(
        [&] {
            for (const QString& line : ocltest::LogCapture::takeTexts())
                if (line.contains(kEnded) && end.isEmpty())
                    end = line;
            return !end.isEmpty();
        },
        20000);
    return end;
}

DeviceTreeItem* TestDeviceRemoval::node(const QString& uid) const
{
    return devicetest::accountNode(m_hub, uid);
}

void TestDeviceRemoval::play(int number, DeviceTreeItem* lensNode)
{
    devicetest::playInAccountWall(m_preview, m_hub, number, lensNode);
}

bool TestDeviceRemoval::playing(int number, const QString& uid) const
{
    return devicetest::playsInAccountWall(m_preview, number, uid);
}

void TestDeviceRemoval::unlistedCamerasStopAndGo()
{
    play(1, node(kOneGone));
    // This camera has two lenses, so a child node is played; child(1) is the second one.
    play(2, node(kTwoGone)->child(1));
    play(3, node(kOneKept));
    QVERIFY(ocltest::waitUntil([this] { return playing(1, kOneGone) && playing(2, kTwoGone) && playing(3, kOneKept); },
                               20000));
    QCOMPARE(m_cameras->sim().openSessions(kOneGone), 1);
    QCOMPARE(m_cameras->sim().openSessions(kTwoGone), 1);
    // Guards the node's identity: if the refresh deleted it and built another for the same uid,
    // this pointer would be null and the comparison below would fail.
    QPointer<DeviceTreeItem> kept = node(kOneKept);
    QVERIFY(node(kOneGone)->isPlaying());

    m_cloud->setCameras({entry(kOneKept, 1)});
    m_hub->slotHandleRequestDeviceList();
    const QString end = waitForEnd();
    // The uid must follow the label directly and end the line, so a second uid before or after it
    // fails the check.
    QVERIFY2(end.endsWith(QStringLiteral("account uids: ") + kOneKept), qPrintable(end));
    QVERIFY(!node(kOneGone) && !node(kTwoGone));
    QCOMPARE(node(kOneKept), kept.data());
    QCOMPARE(m_hub->deviceListModel()->onLineBranch()->childCount(), 1);
    QVERIFY(!tile(1)->controlTask());
    QVERIFY(!tile(2)->controlTask());
    // The tiles are checked without waiting, but the camera side learns of the close over the
    // connection, so it gets up to 10 seconds.
    QVERIFY(ocltest::waitUntil(
        [this] { return m_cameras->sim().openSessions(kOneGone) == 0 && m_cameras->sim().openSessions(kTwoGone) == 0; },
        10000));
    QVERIFY(playing(3, kOneKept));
    QCOMPARE(m_cameras->sim().openSessions(kOneKept), 1);
}

void TestDeviceRemoval::failedRefreshKeepsPlaying()
{
    play(1, node(kOneGone));
    QVERIFY(ocltest::waitUntil([this] { return playing(1, kOneGone); }, 20000));
    // The shorter list would remove two cameras if the refresh took it; the error set for page 1
    // must prevent that.
    m_cloud->setCameras({entry(kOneKept, 1)});
    CloudSimAccounts::Switches switches;
    switches.errorAtPage = 1;
    m_cloud->setSwitches(switches);
    m_hub->slotHandleRequestDeviceList();
    const QString end = waitForEnd();
    // An empty string also lacks the clean text, so the first condition rules out a timeout
    // passing as a failed refresh.
    QVERIFY2(!end.isEmpty() && !end.contains(kCleanEnd), qPrintable(end));
    QVERIFY(node(kOneGone) && node(kTwoGone));
    // Nothing signals that a removal did not happen, so a late one gets 200 ms to show.
    QTest::qWait(200);
    QVERIFY(playing(1, kOneGone));
    QCOMPARE(m_cameras->sim().openSessions(kOneGone), 1);
}

OCL_TEST_MAIN(TestDeviceRemoval)
#include "tst_deviceremoval.moc"
