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

    SignalSpy {
        id: captureSpy
        target: videoPage
        signalName: "captureScreenRequested"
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
            preview.isOnLineVideo = true
            verify(VideoPages.closeAll())
            wall.switchVideoOrder(1)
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
            verify(TestSupport.waitForFrame(videoPage))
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
            // An account camera: the card pill is current (white), the cloud
            // pill grey; "云存视频" switches to cloud recordings.
            var pills = child(titleBar, "sourceSwitch")
            verify(pills.visible)
            verify(Qt.colorEqual(child(pills, "cardPill").color, "white"))
            verify(Qt.colorEqual(child(pills, "cloudPill").color, "#F4F4F4"))
            click(child(pills, "cloudPill"))
            compare(preview.currentPlayBackMode, 2)
            verify(Qt.colorEqual(child(pills, "cloudPill").color, "white"))
            verify(Qt.colorEqual(child(pills, "cardPill").color, "#F4F4F4"))
            click(child(pills, "cardPill"))
            compare(preview.currentPlayBackMode, 1)
            click(child(titleBar, "liveButton"))
            compare(device.pageOperateMode, 0)
            verify(grid.visible)
            compare(VideoPages.cloudCalls(), ["setUp:" + uids[0], "reset"])
            verify(VideoPages.streams(tile(1)))
        }

        // A LAN camera in playback: no choice between card and cloud.
        function test_lanPlayBackNoPills() {
            preview.isOnLineVideo = false
            var lanGrid = child(videoPage, "lanDynamicPage")
            click(child(lanGrid, "videoCell1"))
            VideoPages.playDevice(VideoPages.lanUid)
            verify(VideoPages.streams(VideoPages.tileAt(preview.lanVideoListModel, 0)))
            click(child(titleBar, "playBackButton"))
            compare(titleBar.whichButttonChecked, 1)
            tryVerify(function() {
                var msg = preview.playBackVideoItem ? preview.playBackVideoItem.deviceMsg : null
                return msg && msg.uid === VideoPages.lanUid
            }, 10000)
            verify(!child(titleBar, "sourceSwitch").visible)
        }

        function test_emptyTileNoHandOver() {
            click(cell(2))
            click(child(titleBar, "playBackButton"))
            compare(titleBar.whichButttonChecked, 1)
            compare(VideoPages.cloudCalls(), [])
        }
    
        function test_footerPlaySoundSnapshot() {
            playInto(1, uids[0])
            verify(VideoPages.streams(tile(1)))
            var session = tile(1).controlTask
            var play = child(footer, "playButton")
            verify(play.buttonEnable)
            click(play)
            tryVerify(function() { return !session.isPlayVideo1 }, 5000)
            click(play)
            tryVerify(function() { return session.isPlayVideo1 }, 5000)
            verify(VideoPages.streams(tile(1)))

            var sound = child(footer, "soundButton")
            verify(!session.isVolumeOpen)
            click(sound)
            verify(session.isVolumeOpen)
            compare(session.volumeValue, 100)
            click(sound)
            verify(!session.isVolumeOpen)
            compare(session.volumeValue, 0)

            // The snapshot asks for the fly-out from cell 1's rectangle.
            captureSpy.clear()
            click(child(footer, "snapshotButton"))
            tryCompare(captureSpy, "count", 1, 10000)
            var args = captureSpy.signalArguments[0]
            verify(String(args[0]) !== "")
            var origin = cell(1).mapToItem(videoPage, 0, 0)
            compare(args[1], origin.x)
            compare(args[2], origin.y)
            compare(args[3], cell(1).width)
            compare(args[4], cell(1).height)
        }

        function test_swapByDrag() {
            playInto(1, uids[0])
            playInto(2, uids[1])
            verify(VideoPages.streams(tile(1)))
            verify(VideoPages.streams(tile(2)))
            var first = tile(1)
            var second = tile(2)
            // A drop on itself changes nothing.
            drag(cell(1), cell(1).width / 2 + 30, cell(1).height / 2 + 30, false)
            compare(VideoPages.tileAt(wall, 0), first)
            // Onto cell 2: the tiles exchange places and go on.
            drag(cell(1), cell(1).width * 1.5, cell(1).height / 2, true)
            compare(VideoPages.tileAt(wall, 0), second)
            compare(VideoPages.tileAt(wall, 1), first)
            compare(VideoPages.tileAt(wall, 0).deviceMsg.uid, uids[1])
            compare(VideoPages.tileAt(wall, 1).deviceMsg.uid, uids[0])
            verify(VideoPages.streams(first))
            verify(VideoPages.streams(second))
            verify(!child(cell(2), "dragCover").visible)
        }

        // Drags the picture of a cell to a point in its coordinates; while
        // over another cell that cell shows the dark cover.
        function drag(from, x, y, coverExpected) {
            var area = child(from, "cellArea")
            mouseMove(stage, 1, 1)
            wait(50)
            mousePress(area, 40, 40)
            for (var i = 1; i <= 10; ++i)
                mouseMove(area, 40 + (x - 40) * i / 10, 40 + (y - 40) * i / 10)
            if (coverExpected)
                verify(Qt.colorEqual(grid.dragOverCell ? child(grid.dragOverCell, "dragCover").color : "transparent",
                                     "#333333"))
            else
                compare(grid.dragOverCell, null)
            mouseRelease(area, x, y)
            compare(grid.dragOverCell, null)
            compare(child(from, "videoItem").x, 0)
        }

        // Moves the pointer onto a hover bar's close button until the bar
        // shows. On the run's shared screen another test's window can take
        // the pointer for a moment (a leave event, then an enter at the real
        // pointer's place); moving onto the button again brings the hover
        // back, and only a bar that never shows over its button fails.
        function hoverCloseButton(cellItem, bar, close) {
            var state = ""
            for (var attempt = 0; attempt === 0 || (attempt < 100 && !bar.visible); ++attempt) {
                mouseMove(close, close.width / 2, close.height / 2)
                wait(50)
                var a = child(cellItem, "cellArea")
                state = "hover " + a.containsMouse + " y " + a.mouseY + " closed " + cellItem.hoverBarClosed
                        + " tips " + !!(cellItem.tile && cellItem.tile.isShowPlayTips)
            }
            verify(bar.visible, state)
        }

        function test_hoverBarClose() {
            playInto(1, uids[0])
            verify(VideoPages.streams(tile(1)))
            verify(VideoPages.isMarked(uids[0]))
            var area = child(cell(1), "cellArea")
            mouseMove(area, 100, 100)
            var bar = child(cell(1), "hoverBar")
            verify(!bar.visible)
            mouseMove(area, 100, 20)
            verify(bar.visible)
            compare(child(bar, "hoverBarName").text, uids[0])
            var close = child(bar, "hoverCloseButton")
            hoverCloseButton(cell(1), bar, close)
            mouseClick(close)
            verify(!bar.visible)
            tryVerify(function() { return VideoPages.openSessions(uids[0]) === 0 }, 10000)
            verify(!VideoPages.isMarked(uids[0]))
            verify(!tile(1).controlTask)
        }
    
        function test_footerClarityAndPanTilt() {
            var uid = uids[4]
            VideoPages.setCapabilities(uid, true, true, true)
            playInto(1, uid)
            verify(VideoPages.streams(tile(1)))
            var session = tile(1).controlTask

            // Clarity "超清": the camera is told, the tip and the text follow.
            var clarity = child(footer, "clarityButton")
            verify(clarity.visible)
            var before = VideoPages.commands(uid, 0x10320).length
            click(clarity)
            var menu = child(footer, "clarityMenu")
            verify(menu.visible)
            click(child(menu, "menuEntry0"))
            tryVerify(function() { return VideoPages.commands(uid, 0x10320).length === before + 1 }, 10000)
            tryCompare(child(clarity, "buttonLabel"), "text", "超清", 10000)
            tryCompare(child(cell(1), "tipText"), "text", "切换清晰度成功!", 10000)
            verify(child(cell(1), "tipBox").visible)

            // The pad opens above its button; each band sends its direction.
            var panTilt = child(footer, "panTiltButton")
            verify(panTilt.visible)
            click(panTilt)
            verify(session.isWheelControlPtzOpen)
            var pad = child(footer, "ptzControlPannel")
            verify(pad.visible)
            verify(pad.y + pad.height <= 0)
            var area = child(pad, "ptzPadArea")
            var points = [[47, 5], [5, 47], [89, 47], [47, 89]]
            var sent = VideoPages.commands(uid, 0x11001).length
            for (var i = 0; i < points.length; ++i) {
                mousePress(area, points[i][0], points[i][1])
                mouseRelease(area, points[i][0], points[i][1])
                tryVerify(function() { return VideoPages.commands(uid, 0x11001).length === sent + i + 1 }, 5000)
            }
            var controls = VideoPages.commands(uid, 0x11001).slice(sent).map(function(bytes) { return bytes[0] })
            compare(controls, [2, 6, 3, 1])
            // An overlap and the close button send nothing.
            mousePress(area, 30, 30)
            mouseRelease(area, 30, 30)
            click(child(pad, "ptzCloseButton"))
            verify(!session.isWheelControlPtzOpen)
            verify(!pad.visible)
            wait(1000)
            compare(VideoPages.commands(uid, 0x11001).length, sent + 4)
            VideoPages.setCapabilities(uid, false, false, false)
        }
    
        function test_recordBadge() {
            playInto(1, uids[5])
            verify(VideoPages.streams(tile(1)))
            var session = tile(1).controlTask
            var badge = child(cell(1), "recordBadge")
            var text = child(cell(1), "recordBadgeText")
            var timer = child(cell(1), "recordTimer")
            verify(!badge.visible)
            click(child(footer, "recordButton"))
            tryVerify(function() { return session.isSaveMp4ToVideo1File }, 5000)
            verify(badge.visible)
            tryCompare(text, "text", "00:01", 3000)
            // Off clears; on again starts from "00:01".
            click(child(footer, "recordButton"))
            tryVerify(function() { return !session.isSaveMp4ToVideo1File }, 5000)
            verify(!badge.visible)
            compare(text.text, "")
            // The recording in the video folder holds video frames.
            verify(VideoPages.recordedVideoFrames() > 0)
            click(child(footer, "recordButton"))
            tryVerify(function() { return session.isSaveMp4ToVideo1File }, 5000)
            timer.stop()
            compare(text.text, "")
            timer.triggered()
            compare(text.text, "00:01")
            timer.triggered()
            compare(text.text, "00:02")
            click(child(footer, "recordButton"))
            tryVerify(function() { return !session.isSaveMp4ToVideo1File }, 5000)
            compare(text.text, "")
        }

        // The two lenses of one camera in tiles 1 and 2: recording lens 0
        // badges tile 1 only.
        function test_twoLensBadges() {
            var uid = VideoPages.twoLensUid
            click(cell(1))
            VideoPages.playDevice(uid, 0)
            click(cell(2))
            VideoPages.playDevice(uid, 1)
            verify(VideoPages.streams(tile(1)))
            verify(VideoPages.streams(tile(2)))
            click(cell(1))
            click(child(footer, "recordButton"))
            var session = tile(1).controlTask
            // One session for both lenses.
            compare(tile(2).controlTask, session)
            tryVerify(function() { return session.isSaveMp4ToVideo1File }, 5000)
            verify(child(cell(1), "recordBadge").visible)
            verify(!child(cell(2), "recordBadge").visible)
            tryCompare(child(cell(1), "recordBadgeText"), "text", "00:01", 3000)
            compare(child(cell(2), "recordBadgeText").text, "")
            click(child(footer, "recordButton"))
            tryVerify(function() { return !session.isSaveMp4ToVideo1File }, 5000)
            verify(!child(cell(1), "recordBadge").visible)
        }

        function test_talkOneAtATime() {
            var first = uids[6]
            var second = uids[7]
            VideoPages.setCapabilities(first, false, true, false)
            VideoPages.setCapabilities(second, false, true, false)
            playInto(1, first)
            playInto(2, second)
            verify(VideoPages.streams(tile(1)))
            verify(VideoPages.streams(tile(2)))
            click(cell(1))
            var talk = child(footer, "talkButton")
            verify(talk.visible)
            click(talk)
            tryVerify(function() { return tile(1).controlTask.talkChannelId !== -1 }, 10000)
            verify(child(cell(1), "talkBadge").visible)
            verify(VideoPages.commands(first, 0x350).length >= 1)

            // A second camera of the wall: the tip, nothing sent.
            click(cell(2))
            click(talk)
            compare(tile(2).errorTips, "不支持多个设备同时对讲")
            verify(child(cell(2), "tipBox").visible)
            compare(VideoPages.commands(second, 0x32A).length, 0)
            compare(VideoPages.commands(second, 0x350).length, 0)
            tryVerify(function() { return !child(cell(2), "tipBox").visible }, 7000)

            // Closing it on the first tile tells the camera.
            click(cell(1))
            click(talk)
            tryVerify(function() { return VideoPages.commands(first, 0x351).length >= 1 }, 10000)
            tryVerify(function() { return tile(1).controlTask.talkChannelId === -1 }, 10000)
            verify(!child(cell(1), "talkBadge").visible)
            VideoPages.setCapabilities(first, false, false, false)
            VideoPages.setCapabilities(second, false, false, false)
        }

        function test_sortBringsBack() {
            playInto(1, uids[0])
            playInto(2, uids[1])
            verify(VideoPages.streams(tile(1)))
            verify(VideoPages.streams(tile(2)))
            var moved = tile(1)
            // Tile 1 moves to page 2 and pauses once the page is shown again;
            // tile 5 comes to page 1.
            verify(wall.swap(0, 4))
            wall.switchToPage(1)
            tryVerify(function() { return VideoPages.openSessions(uids[0]) === 0 }, 10000)
            compare(VideoPages.openSessions(uids[1]), 1)
            // "顺序排序": it comes back and streams.
            click(child(footer, "sortButton"))
            click(child(child(footer, "sortMenu"), "menuEntry0"))
            compare(VideoPages.tileAt(wall, 0), moved)
            verify(VideoPages.streams(moved))
            compare(VideoPages.openSessions(uids[0]), 1)
            compare(child(child(footer, "sortButton"), "buttonLabel").text, "顺序排序")
            compare(shownTiles(), [1, 2, 3, 4])

            // "上次排序": the order before comes back, tile 1 leaves the page.
            click(child(footer, "sortButton"))
            click(child(child(footer, "sortMenu"), "menuEntry1"))
            compare(child(child(footer, "sortButton"), "buttonLabel").text, "上次排序")
            compare(VideoPages.tileAt(wall, 4), moved)
            compare(shownTiles(), [2, 3, 4, 5])
            tryVerify(function() { return VideoPages.openSessions(uids[0]) === 0 }, 10000)
            verify(VideoPages.streams(tile(2)))
            // A drop then swaps the tiles seen: tile 5 (first place) onto tile 2.
            var left = cell(5).mapToItem(grid, 0, 0)
            compare(left.x, 0)
            compare(left.y, 0)
            drag(cell(5), cell(5).width * 1.5, cell(5).height / 2, true)
            compare(VideoPages.tileAt(wall, 0).logicIndex, 2)
            compare(VideoPages.tileAt(wall, 1).logicIndex, 5)
            compare(cell(2).mapToItem(grid, 0, 0).x, 0)
            verify(cell(5).mapToItem(grid, 0, 0).x > 0)
            verify(VideoPages.streams(VideoPages.tileAt(wall, 0)))
        }

        // The numbers of the tiles on screen, in order of number.
        function shownTiles() {
            var out = []
            for (var n = 1; n <= 99; ++n)
                if (cell(n).visible)
                    out.push(n)
            return out
        }

        function test_lanHoverBar() {
            preview.isOnLineVideo = false
            var lanGrid = child(videoPage, "lanDynamicPage")
            verify(lanGrid.visible)
            verify(!grid.visible)
            var lanWall = preview.lanVideoListModel
            var lanCell = child(lanGrid, "videoCell1")
            click(lanCell)
            VideoPages.playDevice(VideoPages.lanUid)
            var lanTile = VideoPages.tileAt(lanWall, 0)
            verify(VideoPages.streams(lanTile))
            var area = child(lanCell, "cellArea")
            mouseMove(area, 100, 100)
            mouseMove(area, 100, 20)
            var bar = child(lanCell, "hoverBar")
            verify(bar.visible)
            compare(child(bar, "hoverBarName").text, VideoPages.lanUid + "(局域网设备)")
            var close = child(bar, "hoverCloseButton")
            // The bar is back over the close button before the click (a passing tip hides it).
            hoverCloseButton(lanCell, bar, close)
            mouseClick(close)
            verify(!bar.visible)
            tryVerify(function() { return VideoPages.openSessions(VideoPages.lanUid) === 0 }, 10000)
            verify(!VideoPages.isMarked(VideoPages.lanUid))
        }
    
        function test_fullScreenButton() {
            click(child(footer, "fullScreenButton"))
            verify(wall.isPreviewShowFullScreen)
            verify(!titleBar.visible)
            verify(!footer.visible)
            verify(grid.visible)
            // Leaving full screen (Escape, in the preview controller) brings them back.
            wall.isPreviewShowFullScreen = false
            verify(titleBar.visible)
            verify(footer.visible)
        }
    
        function test_overlays() {
            var uid = uids[8]
            // A slow connection: the loading cover.
            VideoPages.setFaults(uid, 2000, false)
            playInto(1, uid)
            var loading = child(cell(1), "loadingCover")
            tryVerify(function() { return loading.visible }, 3000)
            verify(VideoPages.streams(tile(1)))
            verify(!loading.visible)
            verify(VideoPages.closeAll())

            // A refused password: the failure cover, no tip box.
            VideoPages.setFaults(uid, 0, true)
            playInto(1, uid)
            var failure = child(cell(1), "failureCover")
            tryVerify(function() { return failure.visible }, 15000)
            verify(!child(cell(1), "tipBox").visible)
            // "重试" selects the tile and plays the camera again.
            VideoPages.setFaults(uid, 0, false)
            click(cell(2))
            click(child(cell(1), "retryButton"))
            compare(wall.currentVideoItem, tile(1))
            verify(VideoPages.streams(tile(1)))
        }
    
        // The settings page's check box: tile numbers on empty tiles of both
        // walls, none on a playing one.
        function test_tileNumbers() {
            var lanGrid = child(videoPage, "lanDynamicPage")
            var lanWall = preview.lanVideoListModel
            playInto(1, uids[2])
            verify(VideoPages.streams(tile(1)))
            for (var visible of [false, true]) {
                wall.setAllLogicIndexIsVisiable(visible)
                lanWall.setAllLogicIndexIsVisiable(visible)
                compare(child(cell(2), "logicIndexText").visible, visible)
                verify(!child(cell(1), "logicIndexText").visible)
                preview.isOnLineVideo = false
                compare(child(child(lanGrid, "videoCell2"), "logicIndexText").text, "2")
                compare(child(child(lanGrid, "videoCell2"), "logicIndexText").visible, visible)
                preview.isOnLineVideo = true
            }
        }
    }
}
