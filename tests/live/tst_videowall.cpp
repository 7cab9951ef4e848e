// The video wall without sessions: pages and visibility, page counts,
// selection, swapping and ordering, full screen, model rows.
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QtTest>

#include "customframelesswidget.h"
#include "live/wall/videolistmodel.h"
#include "live/wall/videopagemessage.h"
#include "ocltestmain.h"
#include "records/videooperatemessage.h"
#include "shell/shellcontext.h"

namespace {
// Returns positions counted from 0, not the numbers of the tiles there. Comparing the whole list
// also catches tiles that are visible outside the expected page.
QList<int> visiblePositions(const VideoListModel& wall)
{
    QList<int> out;
    for (int i = 0; i < wall.itemCount(); ++i)
        if (wall.tileAt(i)->isVisible())
            out.append(i);
    return out;
}

// Both ends are included: range(96, 98) gives 96, 97, 98 and range(98, 98) gives one entry.
QList<int> range(int first, int last)
{
    QList<int> out;
    for (int i = first; i <= last; ++i)
        out.append(i);
    return out;
}

// The logic number belongs to the tile and moves with it in a swap, so this list shows which tile
// sits at which position.
QList<int> logicOrder(const VideoListModel& wall)
{
    QList<int> out;
    for (int i = 0; i < wall.itemCount(); ++i)
        out.append(wall.tileAt(i)->logicIndex());
    return out;
}

// The show number belongs to the position: it still reads 1, 2, 3 and so on after tiles were
// swapped or sorted.
QList<int> showOrder(const VideoListModel& wall)
{
    QList<int> out;
    for (int i = 0; i < wall.itemCount(); ++i)
        out.append(wall.tileAt(i)->showIndex());
    return out;
}
}

class TestVideoWall : public QObject
{
    Q_OBJECT

private slots:
    void tileDefaults();
    void pages_data();
    void pages();
    void pageCounts();
    void select_data();
    void select();
    void layoutMarksPageOfSelectedPosition();
    void swapSortRestore();
    void badSwapsAndOrders();
    void fullScreen_data();
    void fullScreen();
    void modelRows();
    void removeRows();
    void qmlReadsWall_data();
    void qmlReadsWall();
};

void TestVideoWall::tileDefaults()
{
    VideoOperateMessage tile;
    QCOMPARE(tile.type(), 3);
    QCOMPARE(tile.logicIndex(), -1);
    QCOMPARE(tile.showIndex(), -1);
    QVERIFY(tile.isVisible());
    QCOMPARE(tile.isSelect(), 0);
    QVERIFY(tile.isShowLogicIndex());
    QCOMPARE(tile.playTipInterval(), 2000);

    DeviceMessage lens;
    lens.uid = "TILE-UID";
    lens.videoIndex = 1;
    tile.setDeviceMessage(&lens);
    tile.setLogicIndex(7);
    tile.setErrorTips(QStringLiteral("tip"));
    tile.setVideoLoadStatus(VideoLoadStatus::Failed);
    tile.setIsShowPlayTips(true);
    // The record, number, tips and load state set above must all be gone. deviceMsg() still
    // returns a record afterwards, only an empty one, so callers can read it without a null check.
    tile.reset();
    QCOMPARE(tile.logicIndex(), -1);
    QVERIFY(tile.deviceMsg()->uid.isEmpty());
    QCOMPARE(tile.deviceMsg()->videoIndex, 0);
    QVERIFY(tile.errorTips().isEmpty());
    QCOMPARE(tile.videoLoadStatus(), int(VideoLoadStatus::Shown));
    QVERIFY(!tile.isShowPlayTips());

    // A write of the load state always emits.
    QSignalSpy status(&tile, &VideoOperateMessage::isVideoLoadStatusChanged);
    tile.setProperty("videoLoadStatus", 0);
    tile.setProperty("videoLoadStatus", 0);
    // The second write repeats the value of the first and counts all the same.
    QCOMPARE(status.count(), 2);

    VideoPageMessage page(2);
    QCOMPARE(page.type(), 4);
    QCOMPARE(page.pageMode(), 2);
    page.setPageCount(5);
    page.setActivePageIndex(3);
    // Goes back to page 1 with a count of 0, whatever was set before.
    page.reset();
    QCOMPARE(page.pageIndex(), 1);
    QCOMPARE(page.pageCount(), 0);
}

// Page p of a layout with n tiles covers the positions (p - 1) * n to p * n - 1, cut off at the
// last of the 99 tiles. A page outside the range is refused and page 2 stays.
void TestVideoWall::pages_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("page");
    QTest::addColumn<QList<int>>("visible");
    QTest::addColumn<int>("pageIndex");
    // Before each row the wall shows page 2 of the layout.
    QTest::newRow("four, last page") << 1 << 25 << range(96, 98) << 25;
    // There are only 25 pages, so page 26 changes nothing and positions 4 to 7 remain visible.
    QTest::newRow("four, past the end") << 1 << 26 << range(4, 7) << 2;
    QTest::newRow("four, page 0") << 1 << 0 << range(4, 7) << 2;
    QTest::newRow("four, first page") << 1 << 1 << range(0, 3) << 1;
    // (11 - 1) * 9 = 90 is the first position; 99 tiles fill eleven pages of nine exactly.
    QTest::newRow("nine, last page") << 2 << 11 << range(90, 98) << 11;
    QTest::newRow("one, last page") << 0 << 99 << range(98, 98) << 99;
    QTest::newRow("one, past the end") << 0 << 100 << range(1, 1) << 2;
}

void TestVideoWall::pages()
{
    QFETCH(int, layout);
    QFETCH(int, page);
    QFETCH(QList<int>, visible);
    QFETCH(int, pageIndex);

    VideoListModel wall;
    QVERIFY(wall.createItem(99));
    // Despite the similar names, switchPageIndex() chooses the layout and switchToPage() the page
    // within it.
    wall.switchPageIndex(layout);
    QCOMPARE(wall.mode(), layout);
    QCOMPARE(wall.currentPage(), wall.page(layout));
    // Starting from page 2 tells a refused request apart from one that falls back to page 1. The
    // spy is created after this step and so counts only the switch under test.
    wall.switchToPage(2);
    QSignalSpy pageSpy(wall.currentPage(), &VideoPageMessage::activePageIndexChanged);
    wall.switchToPage(page);
    QCOMPARE(visiblePositions(wall), visible);
    QCOMPARE(wall.currentPage()->pageIndex(), pageIndex);
    // An accepted page signals once, a refused one not at all.
    QCOMPARE(pageSpy.count(), pageIndex == page ? 1 : 0);
}

void TestVideoWall::pageCounts()
{
    VideoListModel wall;
    // A count of 0 is refused without harm to the model, which can still be filled by a later
    // call.
    QVERIFY(!wall.createItem(0));
    QCOMPARE(wall.itemCount(), 0);
    QVERIFY(wall.createItem(99));
    // Counts are rounded up for layouts of 1, 4, 9 and 64 tiles: 99 / 4 gives 25 pages, 99 / 64
    // gives 2.
    const QList<int> expected{99, 25, 11, 2};
    for (int m = 0; m < 4; ++m) {
        QCOMPARE(wall.page(m)->pageCount(), expected.at(m));
        QCOMPARE(wall.page(m)->pageIndex(), 1);
    }
    QCOMPARE(logicOrder(wall), range(1, 99));
    QCOMPARE(showOrder(wall), range(1, 99));
    // The 64 layout is kept but never chosen.
    wall.switchPageIndex(3);
    // Asking for layout 3 leaves layout 1 in use, the one a new wall starts with.
    QCOMPARE(wall.mode(), 1);
    QCOMPARE(wall.currentPage(), wall.page(1));

    VideoListModel single;
    QVERIFY(single.createItem(1));
    // A wall of one tile starts with no selection, whereas the wall of 99 in select() starts with
    // tile 1 selected. Users of currentVideoItem() have to expect null.
    QCOMPARE(single.currentVideoItem(), nullptr);
    QCOMPARE(single.page(1)->pageCount(), 1);
}

// Numbers run from 1 to 99. For 0 and 100 the expected tile is 1, the one selected from the start.
void TestVideoWall::select_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("selected");
    QTest::newRow("last") << 99 << 99;
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("100") << 100 << 1;
    QTest::newRow("middle") << 42 << 42;
}

void TestVideoWall::select()
{
    QFETCH(int, number);
    QFETCH(int, selected);
    VideoListModel wall;
    QVERIFY(wall.createItem(99));
    QVERIFY(wall.currentVideoItem());
    QCOMPARE(wall.currentVideoItem()->logicIndex(), 1);
    QSignalSpy current(&wall, &VideoListModel::currentVideoItemChanged);
    wall.selectVideoItem(number);
    // A refused number must not signal, since the selection stays where it was.
    QCOMPARE(current.count(), number == selected ? 1 : 0);
    QCOMPARE(wall.currentVideoItem()->logicIndex(), selected);
    // isSelect() is an int of 0 or 1, so the sum counts selected tiles. A former selection that
    // was not cleared would make it 2.
    int selectedCount = 0;
    for (VideoOperateMessage* tile : wall.tiles())
        selectedCount += tile->isSelect();
    QCOMPARE(selectedCount, 1);
    QCOMPARE(wall.currentVideoItem()->isSelect(), 1);
}

// Choosing a layout sets its page number to the page that holds the selected tile. Number 14 is at
// position 13, and 13 / 9 = 1, hence page 2 of the nine layout.
void TestVideoWall::layoutMarksPageOfSelectedPosition()
{
    VideoListModel wall;
    QVERIFY(wall.createItem(99));
    wall.selectVideoItem(14);
    wall.switchPageIndex(2);
    QCOMPARE(wall.page(2)->pageIndex(), 2);
    // After a swap the page follows the position, not the number.
    QVERIFY(wall.swap(13, 40));
    wall.switchPageIndex(1);
    // Tile 14 is now at position 40, and 40 / 4 = 10 gives page 11. Going by its number would give
    // page 4.
    QCOMPARE(wall.page(1)->pageIndex(), 11);
    wall.switchPageIndex(0);
    QCOMPARE(wall.page(0)->pageIndex(), 41);
    // Marking leaves the visibility alone.
    wall.switchToPage(1);
    // Page 1 of the one-tile layout is position 0 alone, although page 41 was marked before.
    QCOMPARE(visiblePositions(wall), range(0, 0));
}

void TestVideoWall::swapSortRestore()
{
    VideoListModel wall;
    QVERIFY(wall.createItem(9));
    wall.switchToPage(1);
    // The tip is there to show that a swap clears it: the tile arrives at position 8 without one.
    wall.tileAt(0)->setErrorTips(QStringLiteral("tip"));
    QSignalSpy rows(&wall, &VideoListModel::dataChanged);
    QVERIFY(wall.swap(0, 8));
    QVERIFY(wall.swap(1, 2));
    // Each swap reports two changes, so two swaps make four.
    QCOMPARE(rows.count(), 4);
    QVERIFY(wall.tileAt(8)->errorTips().isEmpty());
    // Swapping 0 with 8 exchanges numbers 1 and 9, then swapping 1 with 2 exchanges 2 and 3.
    const QList<int> swapped{9, 3, 2, 4, 5, 6, 7, 8, 1};
    QCOMPARE(logicOrder(wall), swapped);
    QCOMPARE(showOrder(wall), range(1, 9));

    // Order 1 sorts by number and saves the arrangement found before; order 2 brings that
    // arrangement back.
    wall.switchVideoOrder(1);
    QCOMPARE(logicOrder(wall), range(1, 9));
    QCOMPARE(showOrder(wall), range(1, 9));
    // Visibility goes with the position: the first four stay visible although other tiles now sit
    // there.
    QCOMPARE(visiblePositions(wall), range(0, 3));

    // A swap made after sorting is lost on restoring, because the saved arrangement replaces the
    // whole order.
    QVERIFY(wall.swap(0, 1));
    wall.switchVideoOrder(2);
    QCOMPARE(logicOrder(wall), swapped);
    QCOMPARE(showOrder(wall), range(1, 9));
    // The saved order is kept.
    wall.switchVideoOrder(2);
    QCOMPARE(logicOrder(wall), swapped);

    // The sort order argument has no effect here; the numbers come out ascending.
    wall.sort(0, Qt::DescendingOrder);
    QCOMPARE(logicOrder(wall), range(1, 9));
}

void TestVideoWall::badSwapsAndOrders()
{
    VideoListModel wall;
    QVERIFY(wall.createItem(4));
    const QList<int> before = logicOrder(wall);
    QVERIFY(!wall.swap(-1, 0));
    // Four tiles have positions 0 to 3, so 4 is the first one past the end.
    QVERIFY(!wall.swap(0, 4));
    wall.switchVideoOrder(2); // nothing saved yet
    wall.switchVideoOrder(3);
    QCOMPARE(logicOrder(wall), before);
    // index(4, 0) is invalid in a wall of four, so even a tile of the wall is refused there.
    QVERIFY(!wall.setData(wall.index(4, 0), QVariant::fromValue(wall.tileAt(0))));
    VideoOperateMessage stranger;
    // The index is valid this time, but the tile does not belong to the wall.
    QVERIFY(!wall.setData(wall.index(0, 0), QVariant::fromValue(&stranger)));
    QCOMPARE(logicOrder(wall), before);

    VideoListModel empty;
    empty.switchVideoOrder(1);
    QCOMPARE(empty.itemCount(), 0);
}

void TestVideoWall::fullScreen_data()
{
    QTest::addColumn<bool>("playBack");
    QTest::addColumn<bool>("window");
    QTest::newRow("preview") << false << true;
    QTest::newRow("playback") << true << true;
    QTest::newRow("preview, no window") << false << false;
}

// Both flags go through the same checks; playBack only picks the property and its signal.
void TestVideoWall::fullScreen()
{
    QFETCH(bool, playBack);
    QFETCH(bool, window);
    CustomFramelessWidget mainWindow(1.0);
    ShellContext::setMainWindow(window ? &mainWindow : nullptr);
    VideoListModel wall;
    QSignalSpy spy(&wall, playBack ? &VideoListModel::isPlayBackShowFullScreenChanged
                                   : &VideoListModel::isPreviewShowFullScreenChanged);
    const char* property = playBack ? "isPlayBackShowFullScreen" : "isPreviewShowFullScreen";
    QVERIFY(wall.setProperty(property, true));
    // The second write of the same value returns true, since the property exists, but emits
    // nothing.
    QVERIFY(wall.setProperty(property, true));
    QCOMPARE(spy.count(), 1);
    QVERIFY(wall.property(property).toBool());
    // Only entering is counted, once for two writes. Without a registered window the flag still
    // changes and the window gets no call.
    QCOMPARE(mainWindow.fullScreenEnterCalls(), window ? 1 : 0);
    QCOMPARE(mainWindow.lastFullScreenEnter(), window);
    QVERIFY(wall.setProperty(property, false));
    // Leaving signals again but adds no further enter call.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(mainWindow.fullScreenEnterCalls(), window ? 1 : 0);
    // mainWindow is a local object, so the shared context must not keep its address after this
    // row.
    ShellContext::setMainWindow(nullptr);
}

void TestVideoWall::modelRows()
{
    VideoListModel wall;
    QVERIFY(wall.createItem(99));
    QCOMPARE(wall.rowCount(), 99);
    // No columns are reported, yet index() accepts column 0. A check through hasIndex() would
    // therefore refuse rows that exist.
    QCOMPARE(wall.columnCount(), 0);
    QCOMPARE(wall.modelType(), OclAbstractItemModel::eVideoListModel);
    QCOMPARE(wall.roleNames().value(VideoListModel::ObjRole), QByteArray("Obj"));
    QVERIFY(wall.index(98, 0).isValid());
    QVERIFY(!wall.index(99, 0).isValid());
    QVERIFY(!wall.index(-1, 0).isValid());
    QCOMPARE(wall.data(wall.index(5, 0), VideoListModel::ObjRole).value<VideoOperateMessage*>(), wall.tileAt(5));
    // Roles other than ObjRole give no value here; views get everything through the tile object
    // itself.
    QVERIFY(!wall.data(wall.index(5, 0), Qt::DisplayRole).isValid());
    QVERIFY(!wall.data(wall.index(99, 0), VideoListModel::ObjRole).isValid());
    QVERIFY(!wall.getPlayingMap().size());
    QVERIFY(!wall.isHaveDeviceTalk());

    wall.setAllIsVisiable(false);
    QVERIFY(visiblePositions(wall).isEmpty());
    QSignalSpy logic(wall.tileAt(3), &VideoOperateMessage::IsShowLogicIndexChanged);
    wall.setAllLogicIndexIsVisiable(false);
    QCOMPARE(logic.count(), 1);
    QVERIFY(!wall.tileAt(3)->isShowLogicIndex());
}

void TestVideoWall::removeRows()
{
    VideoListModel wall;
    QVERIFY(wall.createItem(9));
    // Nine rows are numbered 0 to 8, so a negative start and a start of 10 are both refused.
    QVERIFY(!wall.removeRows(-1, 1));
    QVERIFY(!wall.removeRows(10, 1));
    // Saves an arrangement that still holds all nine tiles, so that the restore at the end has
    // removed tiles to leave out.
    wall.switchVideoOrder(1);
    QPointer<VideoOperateMessage> first = wall.tileAt(0);
    QCOMPARE(wall.currentVideoItem(), first.data());
    QVERIFY(wall.removeRows(0, 2));
    QCOMPARE(wall.itemCount(), 7);
    // Removing the selected tile clears the selection; it does not move on to a neighbour.
    QCOMPARE(wall.currentVideoItem(), nullptr);
    // Seven tiles need two pages of four; nine needed three.
    QCOMPARE(wall.page(1)->pageCount(), 2);
    QVERIFY(wall.removeRows(6, 5)); // up to the end only
    QCOMPARE(wall.itemCount(), 6);
    // The saved order no longer holds the removed tiles.
    wall.switchVideoOrder(2);
    // Numbers 1, 2 and 9 are gone. The remaining tiles keep their numbers and are not counted
    // anew.
    QCOMPARE(logicOrder(wall), range(3, 8));
    // The removed tile may outlive the call, so this waits with the event loop running until it is
    // deleted.
    QTRY_VERIFY(first.isNull());
}

void TestVideoWall::qmlReadsWall_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");
    // Nine tiles in the layout of four make three pages.
    QTest::newRow("page count") << "wall.currentPage.pageCount" << QVariant(3);
    QTest::newRow("layout") << "wall.mode" << QVariant(1);
    QTest::newRow("selected tile") << "wall.currentVideoItem.logicIndex" << QVariant(1);
    // The value has to reach QML as a number: a bool would read "true" in the string comparison
    // and not match "1".
    QTest::newRow("selection as int") << "wall.currentVideoItem.isSelect" << QVariant(1);
    QTest::newRow("tile record") << "wall.currentVideoItem.deviceMsg.uid" << QVariant(QStringLiteral("QML-UID"));
    QTest::newRow("no task") << "wall.currentVideoItem.task === null" << QVariant(true);
    // An assignment yields the assigned value. On a property that QML cannot write it would raise
    // an error, which the hasError() check reports.
    QTest::newRow("load state") << "wall.currentVideoItem.videoLoadStatus = 2" << QVariant(2);
}

void TestVideoWall::qmlReadsWall()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);
    VideoListModel wall;
    QVERIFY(wall.createItem(9));
    DeviceMessage lens;
    lens.uid = "QML-UID";
    wall.currentVideoItem()->setDeviceMessage(&lens);
    // Declared after wall, the engine is destroyed first and so never holds a context property
    // whose object is gone.
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("wall"), &wall);
    QQmlExpression run(engine.rootContext(), nullptr, expression);
    bool undefined = false;
    const QVariant value = run.evaluate(&undefined);
    QVERIFY2(!run.hasError(), qPrintable(run.error().toString()));
    // Comparing as text ignores whether QML returned an int or a double.
    QCOMPARE(value.toString(), expected.toString());
}

OCL_TEST_MAIN(TestVideoWall)
#include "tst_videowall.moc"
