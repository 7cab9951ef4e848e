import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import OCL.Enum 1.0
import Component.VideoPage 1.0

// The cloud playback page on the cloud object's play item, listing the
// simulator's events of the test camera: hours and thumbnails, playing,
// seeking, failures, pulls, the calendar and deletion.
Item {
    id: stage
    width: 1280
    height: 760

    readonly property var cloudObj: DispatchManager.cloudObj
    readonly property var playItem: cloudObj.playBackVideoItem

    CloudPlayBackPage {
        id: page
        anchors.fill: parent
        currentPlayBackVideoItem: stage.playItem
        task: stage.playItem ? stage.playItem.controlTask : null
        renderTask: stage.playItem ? stage.playItem.task : null
        deviceMsg: stage.playItem ? stage.playItem.deviceMsg : null
    }

    SignalSpy {
        id: captureSpy
        target: page
        signalName: "captureScreenRequested"
    }

    // Fires inside the blocking play request and tries the page meanwhile.
    Timer {
        id: duringWait
        property var seen: null
        property var action: null
        interval: 600
        onTriggered: {
            seen = { overlay: child(page, "loadingOverlay").visible, loading: page.isVideoLoading }
            if (action)
                action()
        }
        function child(parentItem, name) { return testCase.findChild(parentItem, name) }
    }

    TestCase {
        id: testCase
        name: "CloudPlayBackPage"
        when: windowShown

        readonly property var list: child(page, "eventList")
        readonly property var refreshStrip: child(page, "refreshStrip")
        readonly property var loadStrip: child(page, "loadStrip")

        function init() {
            TestSupport.captureWarnings()
            CloudPage.reset()
        }

        function cleanup() {
            if (page.batchMode)
                click(child(page, "cancelBatchButton"))
            if (page.isLargeState)
                click(child(page, "expandButton"))
            page.closeCalendar()
            page.lastPlayedIndex = -1
            // The strips' timers run out.
            tryVerify(function() { return !refreshStrip.busy && !loadStrip.busy }, 5000)
            page.tipShown = false
            CloudPage.reset()
            verify(!CloudPage.anyFlagged())
            TestSupport.flushDeletes()
            compare(TestSupport.takeWarnings(), [])
        }

        function child(parentItem, name) {
            var found = findChild(parentItem, name)
            verify(found, name)
            return found
        }

        // The cloud object's own warnings about a refused request; any other
        // (a QML one) fails.
        function programWarningsOnly() {
            var warnings = TestSupport.takeWarnings()
            for (var i = 0; i < warnings.length; ++i)
                verify(warnings[i].indexOf("CloudObj") === 0, warnings[i])
        }

        function click(item) {
            mouseMove(stage, 1, 1)
            mouseMove(item, item.width / 2, item.height / 2)
            wait(30)
            mouseClick(item)
        }

        // The camera's first page is listed and its strip gone.
        function load(rows) {
            CloudPage.selectCamera()
            tryVerify(function() { return page.cloudStoreList.rowCount() === rows }, 5000,
                      "rows: " + page.cloudStoreList.rowCount())
            tryVerify(function() { return !refreshStrip.busy }, 5000)
            verify(TestSupport.waitForFrame(page))
        }

        function hourEntry(hour) {
            return child(list.contentItem, "hourEntry_" + CloudPage.day() + " " + hour + ":00:00")
        }

        function thumbnails(entry) {
            var grid = child(entry, "thumbnailGrid")
            var out = []
            for (var i = 0; i < grid.children.length; ++i)
                if (grid.children[i].event !== undefined && grid.children[i].event)
                    out.push(grid.children[i])
            out.sort(function(a, b) { return a.event.itemIndex - b.event.itemIndex })
            return out
        }

        function playThumbnail(cell) {
            mouseMove(stage, 1, 1)
            mouseDoubleClickSequence(child(cell, "thumbnailArea"))
        }

        function startsPlaying() {
            tryVerify(function() { return page.task.isPlayVideo1 }, 10000, "playing")
            tryVerify(function() { return page.task.videoPlayTimeText !== "00:00:00" }, 10000, "position")
        }

        // A drag of the list by dy pixels in small steps.
        function pull(dy) {
            var x = list.width / 2
            var y = dy > 0 ? 20 : list.height - 20
            mousePress(list, x, y)
            var steps = 10
            for (var i = 1; i <= steps; ++i)
                mouseMove(list, x, y + dy * i / steps, 15, Qt.LeftButton)
            mouseRelease(list, x, y + dy, Qt.LeftButton, Qt.NoModifier, 15)
        }

        function test_hoursAndThumbnails() {
            CloudPage.addEvents(["10:05:00", "10:40:00", "11:20:00"], "a")
            CloudPage.addEvents(["12:30:00"], "h", "", "", { image_url: CloudPage.httpThumbnailUrl("h1") })
            CloudPage.addEvents(["13:00:00", "13:01:00", "13:02:00", "13:03:00", "13:04:00", "13:05:00",
                                 "13:06:00"], "s")
            load(11 + 4)
            click(child(page, "expandButton"))
            compare(child(page, "listArea").height, 540)
            compare(child(child(page, "expandButton"), "buttonLabel").text, "收起")
            verify(!child(page, "operationBar").visible)
            verify(TestSupport.waitForFrame(page))

            var ten = thumbnails(hourEntry("10"))
            compare(ten.map(function(c) { return child(c, "eventTimeText").text }), ["10:05:00", "10:40:00"])
            compare(thumbnails(hourEntry("11")).length, 1)
            compare(child(hourEntry("10"), "hourText").text, CloudPage.day() + " 10:00:00")
            // Six columns: the seventh event starts a second row.
            var thirteen = thumbnails(hourEntry("13"))
            compare(thirteen.length, 7)
            compare(thirteen[6].x, thirteen[0].x)
            verify(thirteen[6].y > thirteen[5].y)
            compare(thirteen[5].y, thirteen[0].y)
            verify(thirteen[5].x > thirteen[4].x)
            // The https thumbnails load; the http one is never asked for.
            for (var i = 0; i < ten.length; ++i) {
                var image = child(ten[i], "thumbnailImage")
                tryVerify(function() { return image.status === Image.Ready }, 5000)
                compare(image.sourceSize.width, 112)
                compare(image.sourceSize.height, 72)
            }
            var plain = child(thumbnails(hourEntry("12"))[0], "thumbnailImage")
            compare(String(plain.source), "")
            wait(300)
            compare(CloudPage.httpPeerRequests(), 0)

            click(child(page, "expandButton"))
            compare(child(page, "listArea").height, 160)
            compare(child(child(page, "expandButton"), "buttonLabel").text, "展开")
            verify(child(page, "operationBar").visible)
            compare(page.videoArea.height, page.height - 54 - 160 - 1)
        }

        function test_playWhileWaiting() {
            CloudPage.addEvents(["10:05:00", "10:40:00", "11:20:00"], "p")
            load(5)
            CloudPage.setAnswers({ play: { delayMs: 2000 } })
            var cells = thumbnails(hourEntry("10"))
            // Inside the wait the overlay covers the page and a double click
            // on the other thumbnail asks for nothing.
            duringWait.action = function() { playThumbnail(cells[1]) }
            duringWait.start()
            playThumbnail(cells[0])
            verify(duringWait.seen, "the timer ran inside the wait")
            compare(duringWait.seen.overlay, true)
            compare(duringWait.seen.loading, true)
            duringWait.action = null
            duringWait.seen = null
            verify(!child(page, "loadingOverlay").visible)
            var plays = CloudPage.bodies("play")
            compare(plays.length, 1)
            compare(plays[0].event_id, "p1")

            startsPlaying()
            tryVerify(function() { return page.task.progressValue > 0 }, 10000)
            tryVerify(function() { return child(page, "progressSlider").value > 0 }, 5000)
            compare(child(page, "positionText").text, page.task.videoPlayTimeText)
            compare(child(page, "durationText").text, "00:00:08")
            compare(page.lastPlayedIndex, cells[0].event.itemIndex)
            // The played one is framed.
            var frame = child(cells[0], "thumbnailFrame")
            verify(Qt.colorEqual(CloudPage.colorAt(frame, frame.width / 2, 1), "#0099FF"))
            verify(!Qt.colorEqual(CloudPage.colorAt(child(cells[1], "thumbnailFrame"), 58, 1), "#0099FF"))
            // A picture is in the video area.
            tryVerify(function() { return CloudPage.colourCount(page.videoArea) > 4 }, 5000)
            // The picture above both hours of the large list.
            click(child(page, "expandButton"))
            verify(TestSupport.waitForFrame(page))
            var eleven = child(thumbnails(hourEntry("11"))[0], "thumbnailImage")
            tryVerify(function() { return eleven.status === Image.Ready }, 5000)
            verify(TestSupport.saveWindowImage(stage.Window.window, "cloudplayback-list") !== "")
            click(child(page, "expandButton"))

            // Snapshot: the fly-out request with the video area's rectangle.
            captureSpy.clear()
            click(child(page, "snapshotButton"))
            tryVerify(function() { return captureSpy.count === 1 }, 5000)
            var args = captureSpy.signalArguments[0]
            verify(/\.png$/.test(args[0]), args[0])
            compare([args[1], args[2], args[3], args[4]], [0, 0, page.videoArea.width, page.videoArea.height])

            // Pause and play.
            click(child(page, "playButton"))
            tryVerify(function() { return !page.task.isPlayVideo1 })
            click(child(page, "playButton"))
            tryVerify(function() { return page.task.isPlayVideo1 })
        }

        function test_seek_data() {
            return [{ tag: "mp4", clip: "av.mp4" }, { tag: "hls", clip: "hls/av" }]
        }

        function test_seek(data) {
            CloudPage.addEvents(["10:05:00"], "k", data.clip)
            load(2)
            playThumbnail(thumbnails(hourEntry("10"))[0])
            tryVerify(function() { return page.task.isPlayVideo1 }, 10000, "playing")
            wait(200)
            // A click in the middle of the slider: the next position shown is
            // the middle of the 8 s clip, not the next second.
            var before = page.task.videoPlayTimeText
            var slider = child(page, "progressSlider")
            mouseClick(slider, slider.leftPadding + slider.availableWidth / 2, slider.height / 2)
            tryVerify(function() { return page.task.videoPlayTimeText !== before }, 10000)
            var after = page.task.videoPlayTimeText
            verify(after >= "00:00:03" && after <= "00:00:05", before + " -> " + after)
        }

        function test_failures_data() {
            return [
                { tag: "refused play", http: false, answers: { play: { errorCode: "E_CS_0500" } },
                  tip: "播放云存视频失败:[E_CS_0500]" },
                { tag: "http play URL", http: true, answers: {}, tip: "播放云存视频失败" },
            ]
        }

        function test_failures(data) {
            CloudPage.addEvents(["10:05:00"], "f")
            load(2)
            CloudPage.setAnswers(data.answers)
            if (data.http)
                CloudPage.playFromHttpPeer()
            playThumbnail(thumbnails(hourEntry("10"))[0])
            tryVerify(function() { return child(page, "tipBox").visible }, 5000)
            compare(child(page, "tipText").text, data.tip)
            compare(TestSupport.visibleWindowCount("提示"), 0)
            verify(!page.task.isPlayVideo1)
            // Played last even so.
            compare(page.lastPlayedIndex, thumbnails(hourEntry("10"))[0].event.itemIndex)
            compare(CloudPage.httpPeerRequests(), 0)
            programWarningsOnly()
        }

        function test_refusedDeletion() {
            CloudPage.addEvents(["10:05:00"], "r")
            load(2)
            CloudPage.setAnswers({ remove: { errorCode: "E_CS_0409" } })
            click(child(page, "batchButton"))
            click(child(page, "selectAllButton"))
            click(child(page, "deleteButton"))
            var dialog = findChild(page, "deleteDialogLoader").item
            verify(dialog)
            verify(TestSupport.waitExposed(dialog))
            click(child(dialog.contentItem, "confirmButton"))
            tryVerify(function() { return TestSupport.visibleWindowCount("提示") === 1 }, 5000)
            var box = findChild(page, "messageBoxLoader").item
            compare(box.showContent, "删除云存视频失败")
            box.confirm()
            compare(TestSupport.visibleWindowCount("提示"), 0)
            // Nothing went.
            compare(page.cloudStoreList.rowCount(), 2)
            verify(!child(page, "tipBox").visible)
            programWarningsOnly()
        }

        function test_pulls() {
            CloudPage.addEvents(minutesFrom(10, 20), "m")
            load(16 + 1)
            compare(CloudPage.bodies("list").length, 1)
            // Answers take a moment, so the strips' first texts are seen.
            CloudPage.setAnswers({ list: { delayMs: 500 } })
            // Below the threshold nothing is asked (past its ends the list
            // follows the pointer by about half).
            pull(30)
            wait(100)
            compare(CloudPage.bodies("list").length, 1)
            verify(!refreshStrip.shown)
            // Down: the first page again.
            pull(100)
            compare(refreshStrip.shown, true)
            compare(child(refreshStrip, "stripText").text, "正在刷新...")
            tryVerify(function() { return CloudPage.bodies("list").length === 2 }, 5000)
            tryCompare(child(refreshStrip, "stripText"), "text", "获取数据成功", 5000)
            verify(CloudPage.bodies("list")[1].marker === undefined)
            // A second pull meanwhile asks for nothing.
            pull(100)
            pull(-140)
            wait(200)
            compare(CloudPage.bodies("list").length, 2)
            tryVerify(function() { return !refreshStrip.shown }, 3000)
            tryVerify(function() { return !refreshStrip.busy }, 1000)

            // Up at the end: the next page, with the marker; the view stays.
            list.positionViewAtEnd()
            verify(TestSupport.waitForFrame(page))
            var atEnd = list.contentY
            verify(atEnd > 0)
            pull(-140)
            compare(loadStrip.shown, true)
            compare(child(loadStrip, "stripText").text, "正在加载...")
            tryVerify(function() { return CloudPage.bodies("list").length === 3 }, 5000)
            verify(CloudPage.bodies("list")[2].marker !== undefined)
            tryVerify(function() { return page.cloudStoreList.rowCount() === 21 }, 5000)
            tryCompare(child(loadStrip, "stripText"), "text", "获取数据成功", 5000)
            tryVerify(function() { return !list.moving && Math.abs(list.contentY - atEnd) <= 1 }, 3000,
                      "contentY " + list.contentY)
            tryVerify(function() { return !loadStrip.busy }, 3000)

            // The large list asks from 80 px on.
            click(child(page, "expandButton"))
            list.positionViewAtBeginning()
            pull(100)
            wait(100)
            compare(CloudPage.bodies("list").length, 3)
            pull(240)
            tryVerify(function() { return CloudPage.bodies("list").length === 4 }, 5000)
        }

        function minutesFrom(hour, n) {
            var out = []
            for (var i = 0; i < n; ++i)
                out.push(hour + ":" + (i < 10 ? "0" : "") + i + ":00")
            return out
        }

        // The cell of the calendar's shown month for a day ("yyyy-MM-dd").
        function dayCell(calendar, text) {
            for (var r = 0; r < 6; ++r)
                for (var c = 0; c < 7; ++c) {
                    var cell = findChild(calendar, "day_" + r + "_" + c)
                    if (cell && cell.isEnable && cell.dateText === text)
                        return cell
                }
            return null
        }

        function test_calendarAndDay() {
            CloudPage.addEvents(["10:05:00", "11:20:00"], "d")
            var today = new Date()
            var other = new Date(today.getFullYear(), today.getMonth(), today.getDate() === 1 ? 2 : 1)
            var otherText = Qt.formatDate(other, "yyyy-MM-dd")
            CloudPage.addEvents(["09:00:00"], "o", "", otherText)
            load(4)
            playThumbnail(thumbnails(hourEntry("10"))[0])
            startsPlaying()
            // The card page moved the shared calendar to another month.
            var model = DispatchManager.deviceObj.playBackCalendarListModel
            model.setCurrentSelectDate("2024-03-15")
            click(child(page, "calendarButton"))
            var calendar = page.calendarLoader.item
            verify(calendar && calendar.visible)
            compare(calendar.shownYear, String(today.getFullYear()))
            compare(Number(calendar.shownMonthNumber), today.getMonth() + 1)
            compare(calendar.currentSelectDate, CloudPage.day())
            // Its right edge at the button, its bottom on the video's.
            var button = child(page, "calendarButton")
            compare(calendar.mapToItem(page, calendar.width, 0).x, button.mapToItem(page, button.width, 0).x)
            compare(calendar.mapToItem(page, 0, calendar.height).y, page.videoArea.height)

            // Another day: the clip stops, the list empties and that day's
            // first page is asked for.
            var lists = CloudPage.bodies("list").length
            click(dayCell(calendar, otherText))
            compare(page.cloudStoreList.rowCount(), 0)
            compare(CloudPage.eventGroups(), 0)
            verify(!page.task.isPlayVideo1)
            tryVerify(function() { return !page.calendarLoader.item }, 1000)
            tryVerify(function() { return CloudPage.bodies("list").length === lists + 1 }, 5000)
            var asked = CloudPage.bodies("list")[lists]
            compare(asked.date, otherText)
            verify(asked.marker === undefined)
            tryVerify(function() { return page.cloudStoreList.rowCount() === 2 }, 5000)
            compare(cloudObj.userSelecTimeStr, otherText)
            // Opened again, it shows that day.
            click(child(page, "calendarButton"))
            compare(page.calendarLoader.item.currentSelectDate, otherText)
            click(child(page, "calendarButton"))
            verify(!page.calendarLoader.item.visible)
        }

        function test_dayDuringDeletion() {
            CloudPage.addEvents(["10:05:00", "10:40:00"], "x")
            load(3)
            CloudPage.setAnswers({ remove: { delayMs: 1500 } })
            click(child(page, "batchButton"))
            click(child(page, "selectAllButton"))
            click(child(page, "deleteButton"))
            var dialog = findChild(page, "deleteDialogLoader").item
            verify(TestSupport.waitExposed(dialog))
            click(child(dialog.contentItem, "confirmButton"))
            tryVerify(function() { return CloudPage.bodies("remove").length === 1 }, 5000)
            page.selectDate(new Date(2024, 2, 15))
            compare(page.cloudStoreList.rowCount(), 0)
            // The deletion's answer comes to an emptied list.
            wait(2000)
            TestSupport.flushDeletes()
            compare(page.cloudStoreList.rowCount(), 0)
            compare(CloudPage.eventGroups(), 0)
            compare(TestSupport.visibleWindowCount("提示"), 0)
        }

        function test_delete() {
            CloudPage.addEvents(["10:05:00", "10:40:00", "11:20:00"], "e")
            load(5)
            click(child(page, "expandButton"))
            click(child(page, "batchButton"))
            // Nothing selected: no dialog.
            click(child(page, "deleteButton"))
            var shown = findChild(page, "deleteDialogLoader").item
            verify(!shown || !shown.visible)

            var ten = thumbnails(hourEntry("10"))
            click(child(ten[1], "selectTick"))
            click(child(thumbnails(hourEntry("11"))[0], "selectTick"))
            click(child(page, "deleteButton"))
            var dialog = findChild(page, "deleteDialogLoader").item
            verify(TestSupport.waitExposed(dialog))
            compare(child(dialog.contentItem, "questionText").text, "确定删除选中的2个云录像？")
            verify(TestSupport.waitForFrame(dialog.contentItem))
            verify(TestSupport.saveWindowImage(dialog, "cloudplayback-dialog") !== "")
            click(child(dialog.contentItem, "cancelButton"))
            verify(!dialog.visible)
            wait(200)
            compare(CloudPage.bodies("remove").length, 0)

            click(child(page, "deleteButton"))
            verify(TestSupport.waitExposed(dialog))
            click(child(dialog.contentItem, "confirmButton"))
            tryVerify(function() { return page.cloudStoreList.rowCount() === 2 }, 5000)
            var removed = CloudPage.bodies("remove")
            compare(removed.length, 1)
            compare(removed[0].event_list.map(function(e) { return e.event_id }).sort(), ["e2", "e3"])
            // The hour of 11 went with its only event.
            verify(TestSupport.waitForFrame(page))
            verify(!findChild(list.contentItem, "hourEntry_" + CloudPage.day() + " 11:00:00"))
            compare(thumbnails(hourEntry("10")).length, 1)

            // "全选" counts the events only.
            click(child(page, "selectAllButton"))
            click(child(page, "deleteButton"))
            verify(TestSupport.waitExposed(dialog))
            compare(child(dialog.contentItem, "questionText").text, "确定删除选中的1个云录像？")
            click(child(dialog.contentItem, "cancelButton"))
        }
    }
}
