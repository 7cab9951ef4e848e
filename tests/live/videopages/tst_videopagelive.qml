import QtQuick 2.15
import QtTest 1.15
import OCL.Enum 1.0
import InformationNotifier 1.0
import Component.VideoPage 1.0

// The main video page on the preview controller's walls with the camera
// simulator's cameras: playing into a tile, maximising, layouts, the title
// bar's hand-over and pictures of the page.
Item {
    id: stage
    width: 1280
    height: 800

    MainVideoPage {
        id: videoPage
        anchors.fill: parent
    }

    TestCase {
        id: testCase
        name: "MainVideoPage"
        when: windowShown

        readonly property var preview: DispatchManager.previewObj
        readonly property var wall: preview.onLineVideoListModel
        readonly property var uids: VideoPages.accountUids
        readonly property var grid: findChild(videoPage, "onLineDynamicPage")
        readonly property var footer: findChild(videoPage, "onLineFooterPanel")
        readonly property var titleBar: findChild(videoPage, "titleBarPanel")

        function init() {
            TestSupport.captureWarnings()
            InformationNotifier.isLogin = true
        }

        function cleanup() {
            grid.currentShowMaxIndex = -1
            if (titleBar.whichButttonChecked !== 0)
                click(child(titleBar, "liveButton"))
            verify(VideoPages.closeAll())
            wall.switchPageIndex(1)
            wall.selectVideoItem(1)
            wall.switchToPage(1)
            VideoPages.clearCloudCalls()
            TestSupport.flushDeletes()
            compare(TestSupport.takeWarnings(), [])
        }

        function click(item) {
            mouseMove(stage, 1, 1)
            mouseMove(item, item.width / 2, item.height / 2)
            wait(50)
            mouseClick(item)
        }

        function child(parentItem, name) {
            var found = findChild(parentItem, name)
            verify(found, name)
            return found
        }

        function cell(n) {
            return child(grid, "videoCell" + n)
        }

        function tile(n) {
            return VideoPages.tileAt(wall, n - 1)
        }

        function chooseLayout(index) {
            click(child(footer, "layoutButton"))
            click(child(child(footer, "layoutMenu"), "menuEntry" + index))
        }

        // Tile n plays the camera, as a click on its cell and a double click
        // in the device list do.
        function playInto(n, uid) {
            click(cell(n))
            compare(wall.currentVideoItem, tile(n))
            VideoPages.playDevice(uid)
        }

        function sessionsAre(expected) {
            for (var i = 0; i < expected.length; ++i)
                if (VideoPages.openSessions(uids[i]) !== expected[i])
                    return false
            return true
        }

        function pageButtons() {
            var out = []
            for (var i = 1; i <= 3; ++i) {
                var b = child(footer, "pageButton" + i)
                if (b.visible)
                    out.push(b.buttonText + (b.buttonChecked ? "*" : ""))
            }
            return out
        }

        function test_playIntoTile() {
            var uid = uids[0]
            playInto(3, uid)
            verify(VideoPages.streams(tile(3)))
            for (var n = 1; n <= 4; ++n) {
                if (n !== 3)
                    verify(!tile(n).controlTask, "tile " + n)
                compare(child(cell(n), "selectionBorder").visible, n === 3, "border " + n)
            }
            // The picture is in cell 3 only.
            tryVerify(function() {
                return !Qt.colorEqual(VideoPages.colorAt(cell(3), cell(3).width / 4, cell(3).height / 4), "#666666")
            }, 5000)
            verify(Qt.colorEqual(VideoPages.colorAt(cell(1), cell(1).width / 4, cell(1).height / 4), "#666666"))
            compare(footer.currentVideoItem, tile(3))
            verify(VideoPages.isMarked(uid))
            compare(VideoPages.openSessions(uid), 1)

            // Again: the tile that shows it is selected and tells so.
            click(cell(1))
            VideoPages.playDevice(uid)
            compare(wall.currentVideoItem, tile(3))
            verify(child(cell(3), "playTipsCover").visible)
            tryVerify(function() { return !child(cell(3), "playTipsCover").visible }, 4000)
            compare(VideoPages.openSessions(uid), 1)
        }

        function test_nineCameras() {
            chooseLayout(2)
            compare(wall.mode, 2)
            for (var n = 1; n <= 9; ++n)
                playInto(n, uids[n - 1])
            for (var m = 1; m <= 9; ++m)
                verify(VideoPages.streams(tile(m)), "tile " + m)

            // A double click maximises tile 1: the eight others close.
            mouseDoubleClickSequence(cell(1))
            compare(grid.currentShowMaxIndex, 1)
            compare(cell(1).width, grid.width)
            tryVerify(function() { return sessionsAre([1, 0, 0, 0, 0, 0, 0, 0, 0]) }, 10000)
            // Again: all eight stream.
            mouseMove(stage, 1, 1)
            wait(500)
            mouseDoubleClickSequence(cell(1))
            compare(grid.currentShowMaxIndex, -1)
            for (var k = 2; k <= 9; ++k)
                verify(VideoPages.streams(tile(k)), "tile " + k)
            tryVerify(function() { return sessionsAre([1, 1, 1, 1, 1, 1, 1, 1, 1]) }, 10000)

            // Pictures at 9.
            click(cell(1))
            waitForRendering(videoPage)
            shot(9)

            // Layouts follow the selected tile: tile 7 in "4画面" is on page 2.
            click(cell(7))
            chooseLayout(1)
            compare(wall.mode, 1)
            compare(wall.currentPage.pageIndex, 2)
            compare(pageButtons(), ["1", "2*", "3"])
            compare(child(footer, "pageCountText").text, "共25页")
            tryVerify(function() { return sessionsAre([0, 0, 0, 0, 1, 1, 1, 1, 0]) }, 10000)
            // "1画面": page 7.
            chooseLayout(0)
            compare(wall.currentPage.pageIndex, 7)
            tryVerify(function() { return sessionsAre([0, 0, 0, 0, 0, 0, 1, 0, 0]) }, 10000)
            verify(VideoPages.streams(tile(7)))

            // Pictures at 1 and 4, tile 1 selected.
            wall.switchToPage(1)
            compare(pageButtons(), ["1*", "2", "3"])
            verify(VideoPages.streams(tile(1)))
            click(cell(1))
            shot(1)
            chooseLayout(1)
            compare(wall.currentPage.pageIndex, 1)
            for (var j = 1; j <= 4; ++j)
                verify(VideoPages.streams(tile(j)), "tile " + j)
            tryVerify(function() { return sessionsAre([1, 1, 1, 1, 0, 0, 0, 0, 0]) }, 10000)
            shot(4)
        }

        function shot(count) {
            // Every live cell shows a picture before the shot.
            tryVerify(function() {
                for (var n = 1; n <= count; ++n)
                    if (Qt.colorEqual(VideoPages.colorAt(cell(n), cell(n).width / 4, cell(n).height / 4), "#666666"))
                        return false
                return true
            }, 10000)
            compare(child(child(footer, "layoutButton"), "buttonLabel").text, count + "画面")
            verify(child(titleBar, "liveButton").buttonChecked)
            verify(child(cell(1), "selectionBorder").visible)
            verify(VideoPages.saveShot(videoPage, "videopage-" + count) !== "")
        }

        function test_titleBarHandOver() {
            playInto(1, uids[0])
            verify(VideoPages.streams(tile(1)))
            var device = DispatchManager.deviceObj
            click(child(titleBar, "playBackButton"))
            compare(device.pageOperateMode, 1)
            compare(titleBar.whichButttonChecked, 1)
            verify(child(videoPage, "playBackPage").visible)
            verify(!grid.visible)
            compare(VideoPages.cloudCalls(), ["setUp:" + uids[0]])
            // The live session closes before the play item takes the camera.
            tryVerify(function() {
                var msg = preview.playBackVideoItem ? preview.playBackVideoItem.deviceMsg : null
                return msg && msg.uid === uids[0]
            }, 10000)
            click(child(titleBar, "liveButton"))
            compare(device.pageOperateMode, 0)
            verify(grid.visible)
            compare(VideoPages.cloudCalls(), ["setUp:" + uids[0], "reset"])
            verify(VideoPages.streams(tile(1)))
        }

        function test_emptyTileNoHandOver() {
            click(cell(2))
            click(child(titleBar, "playBackButton"))
            compare(titleBar.whichButttonChecked, 1)
            compare(VideoPages.cloudCalls(), [])
        }
    }
}
