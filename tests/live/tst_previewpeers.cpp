// The device hub and the card player as the preview controller meets them:
// the hub's models, page mode, sign-out and play path; the player's record,
// its chain and that it does not connect.
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include "device/deviceobject.h"
#include "live/display/rendertask.h"
#include "live/wall/videolistmodel.h"
#include "ocltestmain.h"
#include "playback/playbacktask.h"
#include "preview/previewobject.h"
#include "records/calendarlistmodel.h"
#include "records/devicelistmodel.h"
#include "records/notifymessage.h"

// Each slot builds its own hub or player on the stack, so no state passes from one test to the
// next.
class TestPreviewPeers : public QObject
{
    Q_OBJECT

private slots:
    void hubCreateInit();
    void hubSignOutEmptiesAccountBranch_data();
    void hubSignOutEmptiesAccountBranch();
    void hubPlayDeviceIgnoresBadCalls();
    void playerTakesRecordWithoutConnecting();
};

void TestPreviewPeers::hubCreateInit()
{
    // Declared outside the block so that they outlive the hub. A QPointer turns null when its
    // object is deleted, which is how the end of the test sees the models go.
    QPointer<DeviceListModel> tree;
    QPointer<CalendarListModel> calendar;
    {
        DeviceObject hub;
        QCOMPARE(hub.taskType(), 3);
        // The spies must exist before createInit, because the signals counted below are emitted
        // during that call.
        QSignalSpy trees(&hub, &DeviceObject::deviceListModelChanged);
        QSignalSpy modes(&hub, &DeviceObject::signalOperateMode);
        QSignalSpy calendars(&hub, &DeviceObject::signalPlayBackCalendarListModelChanged);
        hub.createInit();
        QCOMPARE(trees.count(), 1);
        QCOMPARE(modes.count(), 1);
        QCOMPARE(calendars.count(), 1);
        tree = hub.deviceListModel();
        calendar = hub.playBackCalendarListModel();
        QVERIFY(tree && calendar);
        QCOMPARE(hub.property("deviceListModel").value<DeviceListModel*>(), tree.data());
        QCOMPARE(hub.pageOperateMode(), 0);
        // A write always emits.
        QVERIFY(hub.setProperty("pageOperateMode", 0));
        // One emission came from createInit and one from the write, although the value was 0
        // before and after it.
        QCOMPARE(modes.count(), 2);
        hub.setPageOperateMode(1);
        QCOMPARE(hub.property("pageOperateMode").toInt(), 1);
    }
    // The hub was destroyed at the closing brace; null pointers here mean that both models went
    // with it.
    QVERIFY(tree.isNull());
    QVERIFY(calendar.isNull());
}

void TestPreviewPeers::hubSignOutEmptiesAccountBranch_data()
{
    // The second column is the expected child count of the account branch. The LAN branch is not
    // in the table because it keeps its one child in both rows.
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("accountLeft");
    QTest::newRow("signed out") << false << 0;
    QTest::newRow("signed in") << true << 1;
}

void TestPreviewPeers::hubSignOutEmptiesAccountBranch()
{
    QFETCH(bool, flag);
    QFETCH(int, accountLeft);
    DeviceObject hub;
    hub.createInit();
    DeviceListModel* tree = hub.deviceListModel();
    // Both branches start with one child, so a sign-out that cleared the whole tree would show up
    // as a LAN count of 0.
    for (DeviceTreeItem* branch : {tree->onLineBranch(), tree->lanBranch()})
        branch->appendChild(new DeviceTreeItem(branch));
    NotifyMessage message;
    message.command = NotifyCommand::SignIn;
    message.flag = flag;
    hub.handleNotifyMessage(&message);
    QCOMPARE(tree->onLineBranch()->childCount(), accountLeft);
    QCOMPARE(tree->lanBranch()->childCount(), 1);
    // A null message has to be tolerated; the step passes by returning.
    hub.handleNotifyMessage(nullptr);
}

void TestPreviewPeers::hubPlayDeviceIgnoresBadCalls()
{
    DeviceObject hub;
    hub.createInit();
    DeviceTreeItem item;
    hub.playDevice(&item); // no controller bound
    PreviewObject preview;
    preview.createInit();
    hub.setPreviewObject(&preview);
    hub.playDevice(nullptr);
    // Empty playing maps on both walls show that the null item started no tile.
    QVERIFY(preview.onLineVideoListModel()->getPlayingMap().isEmpty());
    QVERIFY(preview.lanVideoListModel()->getPlayingMap().isEmpty());
}

void TestPreviewPeers::playerTakesRecordWithoutConnecting()
{
    PlayBackTask player;
    RenderTask render;
    player.initTask();
    player.attachNextTask(&render);
    QVERIFY(player.nextTasks().contains(&render));
    DeviceMessage lens;
    lens.uid = "CARD-UID";
    lens.pwd = "card-pw";
    lens.videoIndex = 1;
    player.doTask(&lens);
    QCOMPARE(player.deviceMessage().getUid(), QStringLiteral("CARD-UID"));
    QCOMPARE(player.deviceMessage().videoIndex, 1);
    // Taking the record must leave the session idle: uid and lens index are stored, but no
    // connection is opened.
    QVERIFY(!player.isConnected());
    QVERIFY(player.isSessionIdle());
    QVERIFY(player.detachNextTask(&render));
    // The first detach already removed the render task, so a repeated one reports false.
    QVERIFY(!player.detachNextTask(&render));
    QVERIFY(player.nextTasks().isEmpty());
}

OCL_TEST_MAIN(TestPreviewPeers)
#include "tst_previewpeers.moc"
