import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import OCL.Enum 1.0
import InformationNotifier 1.0
import Component.VideoPage 1.0

// The playback container and the memory-card page on the hub's card play
// item, with a simulated camera's card: the hand-over, the time line at
// three zooms, the calendar, play, speed, snapshot, recording, a camera
// without a card, no camera, and the two modes.
Item {
    id: stage
    // The time line (page width less its margins) is 1440 pixels: the
    // whole day at one pixel a minute.
    width: 1460
    height: 900

    PlayBackPage {
        id: playBackPage
        anchors.fill: parent
    }

    SignalSpy {
        id: captureSpy
        target: playBackPage
        signalName: "captureScreenRequested"
    }

    TestCase {
        id: testCase
        name: "CardPlayBackPage"
        when: windowShown

        readonly property var preview: DispatchManager.previewObj
        readonly property var cardItem: preview.playBackVideoItem
        readonly property var cardPage: findChild(playBackPage, "cardPlayBackPage")
        readonly property var timeLine: findChild(cardPage, "customTimeLine")
        readonly property string uid: PlayBackPages.cardUid
        readonly property string blue: "#0090ff"
        readonly property string red: "#d9001b"

        function initTestCase() {
            TestSupport.captureWarnings()
            PlayBackPages.signIn()
            tryVerify(function() { return PlayBackPages.listed(uid) }, 20000)
            verify(timeLine.width === 1440)
        }

        function init() {
            TestSupport.captureWarnings()
        }

        function cleanup() {
            InformationNotifier.mouseReleaseEventChanged(Qt.point(1, 1))
            PlayBackPages.setFaults(uid, 0, false)
            preview.currentPlayBackMode = 1
            TestSupport.flushDeletes()
            compare(TestSupport.takeWarnings(), [])
        }

        function child(parentItem, name) {
            var found = findChild(parentItem, name)
            verify(found, name)
            return found
        }

        function click(item) {
            mouseMove(stage, 1, 1)
            mouseMove(item, item.width / 2, item.height / 2)
            wait(50)
            mouseClick(item)
        }

        // The camera handed over; true once connected with today's list in.
        function handOver(cameraUid) {
            verify(PlayBackPages.handOver(cameraUid))
            tryVerify(function() { return PlayBackPages.cardConnected() }, 15000)
            compare(cardPage.deviceMsg.uid, cameraUid)
        }

        function x(minutes) {
            return PlayBackPages.timeLineX(timeLine, minutes)
        }

        function colorAtMinute(minutes) {
            return PlayBackPages.colorAt(timeLine, x(minutes), 80)
        }

        function isColor(minutes, color) {
            return Qt.colorEqual(colorAtMinute(minutes), color)
        }

        // A hover, then a click on the first whole pixel of a minute of the day.
        function clickAt(minutes) {
            var at = Math.ceil(x(minutes) - 1e-6)
            mouseMove(timeLine, at - 5, 60)
            mouseMove(timeLine, at, 60)
            wait(50)
            mouseClick(timeLine, at, 60)
        }

        function controlsAfter(action, count) {
            PlayBackPages.clearEvents()
            action()
            if (count === 0) {
                wait(600)
                return PlayBackPages.controls(uid)
            }
            tryVerify(function() { return PlayBackPages.controls(uid).length >= count }, 5000)
            return PlayBackPages.controls(uid)
        }

        // The recorded second shown is within a few seconds after the time.
        function showsSecond(time) {
            var at = PlayBackPages.todayAt(time)
            tryVerify(function() {
                var s = PlayBackPages.lastRecordedSecond()
                return s >= at && s <= at + 8
            }, 10000, "pictures of " + time)
        }

        function wheel(steps, atX) {
            for (var i = 0; i < Math.abs(steps); ++i)
                mouseWheel(timeLine, atX, 60, 0, steps > 0 ? 120 : -120)
        }

        function test_1_handOver() {
            PlayBackPages.clearEvents()
            handOver(uid)
            tryVerify(function() { return isColor(10 * 60 + 5, blue) }, 10000, "today's 10:00 recording")
            verify(!isColor(10 * 60 + 15, blue))
            verify(isColor(10 * 60 + 25, blue))
            // The alarm markers over the recordings.
            tryVerify(function() { return isColor(10 * 60 + 25.2, red) }, 5000, "the 10:25 marker")
            compare(PlayBackPages.dayRequests(uid), [PlayBackPages.day(0) + " 00:00:00"])
            compare(cardPage.task.userSelecTimeStr, PlayBackPages.day(0))
        }

        function test_2_timeLinePictures() {
            // The first view: the whole day, the runs across midnight cut at
            // 0:00 and 24:00, the hover at 10:05.
            mouseMove(timeLine, x(10 * 60 + 5), 60)
            verify(TestSupport.waitForFrame(timeLine))
            verify(TestSupport.saveWindowImage(stage.Window.window, "timeline-first") !== "")
            compare(x(0), 0)
            compare(x(1440), 1440)
            // (The play line covers the first pixels until a click.)
            for (var m of [3, 14, 1431, 1438])
                verify(isColor(m, blue), "first view, minute " + m)
            verify(!isColor(16, blue))
            verify(!isColor(1429, blue))
            verify(isColor(1439.2, red), "the 23:59 marker")
            verify(isColor(10 * 60 + 25.2, red), "the 10:25 marker")

            // Eight steps at 0:00: the run begun the evening before starts at 0:00's x.
            wheel(8, 0)
            verify(Math.abs(PlayBackPages.timeLineScale(timeLine) - Math.pow(1.2, 8)) < 0.01)
            compare(x(0), 0)
            mouseMove(timeLine, x(12), 60)
            verify(TestSupport.waitForFrame(timeLine))
            verify(isColor(1, blue), "zoom 8, 0:01")
            verify(isColor(14, blue))
            verify(!isColor(15.5, blue))
            verify(isColor(5.7, red), "the 00:05 marker")
            verify(TestSupport.saveWindowImage(stage.Window.window, "timeline-zoom8") !== "")

            // Fifteen steps, then dragged to the day's end: the run into
            // tomorrow ends at 24:00's x, the marker of 23:59 with it.
            wheel(7, 0)
            verify(Math.abs(PlayBackPages.timeLineScale(timeLine) - Math.pow(1.2, 15)) < 0.05)
            for (var d = 0; d < 40 && x(1440) > timeLine.width + 0.5; ++d) {
                mousePress(timeLine, 1400, 60)
                for (var px = 1400; px >= 40; px -= 136)
                    mouseMove(timeLine, px, 60, -1, Qt.LeftButton)
                mouseRelease(timeLine, 40, 60)
            }
            compare(x(1440), timeLine.width)
            mouseMove(timeLine, x(23 * 60 + 55), 60)
            verify(TestSupport.waitForFrame(timeLine))
            verify(isColor(1431, blue), "zoom 15, 23:51")
            verify(isColor(1439.9, red), "zoom 15, the 23:59 marker at 24:00")
            verify(!isColor(1429.5, blue))
            verify(TestSupport.saveWindowImage(stage.Window.window, "timeline-zoom15") !== "")

            // Back to the whole day; no click happened.
            wheel(-15, 700)
            verify(Math.abs(PlayBackPages.timeLineScale(timeLine) - 1) < 1e-6)
            verify(Math.abs(x(0)) < 1e-3)
            compare(timeLine.getCurrentPlayPositonTimeStr(), "")
        }

        function openCalendar() {
            click(child(cardPage, "calendarButton"))
            var loader = child(cardPage, "calendarLoader")
            tryVerify(function() { return loader.status === Loader.Ready })
            return loader.item
        }

        // Clicks the enabled cell of the day ("yyyy-MM-dd"), going to its month first.
        function pickDay(calendar, dayText) {
            for (var step = 0; step < 3; ++step) {
                for (var r = 0; r < 6; ++r)
                    for (var c = 0; c < 7; ++c) {
                        var cell = findChild(calendar, "day_" + r + "_" + c)
                        if (cell && cell.isEnable && cell.dateText === dayText) {
                            click(cell)
                            return
                        }
                    }
                var shown = calendar.shownYear + "-" + calendar.shownMonthNumber
                click(child(calendar, dayText.substring(0, 7) > shown ? "nextMonthButton" : "previousMonthButton"))
            }
            fail("no cell for " + dayText)
        }

        function test_3_calendar() {
            var today = PlayBackPages.day(0)
            var yesterday = PlayBackPages.day(-1)
            // The shared month moved elsewhere: the calendar opens on the task's day.
            var model = DispatchManager.deviceObj.playBackCalendarListModel
            model.showPreviousMonth()
            model.showPreviousMonth()
            var calendar = openCalendar()
            compare(calendar.shownYear + "-" + calendar.shownMonthNumber, today.substring(0, 7))
            compare(calendar.currentSelectDate, today)
            verify(Qt.colorEqual(calendar.dateSelectBgColor, CardPlayBackPageStyle.dateSelectBgColor))

            // Yesterday: its list, the noon recording instead of the morning ones.
            PlayBackPages.clearEvents()
            pickDay(calendar, yesterday)
            verify(!child(cardPage, "calendarLoader").active)
            tryCompare(cardPage.task, "userSelecTimeStr", yesterday)
            tryVerify(function() { return PlayBackPages.dayRequests(uid).length > 0 }, 5000)
            compare(PlayBackPages.dayRequests(uid), [yesterday + " 00:00:00"])
            tryVerify(function() { return isColor(12 * 60 + 5, blue) }, 5000)
            verify(!isColor(10 * 60 + 5, blue))
            verify(!isColor(1, blue))

            // Today again, its answer late: a pick meanwhile sends nothing, the day stays.
            PlayBackPages.setFaults(uid, 4000, false)
            PlayBackPages.clearEvents()
            calendar = openCalendar()
            compare(calendar.currentSelectDate, yesterday)
            pickDay(calendar, today)
            tryCompare(cardPage.task, "userSelecTimeStr", today)
            tryVerify(function() { return PlayBackPages.dayRequests(uid).length > 0 }, 5000)
            calendar = openCalendar()
            pickDay(calendar, yesterday)
            wait(300)
            compare(PlayBackPages.dayRequests(uid), [today + " 00:00:00"])
            compare(cardPage.task.userSelecTimeStr, today)
            tryVerify(function() { return isColor(10 * 60 + 5, blue) }, 8000)
            wait(300)
            verify(!isColor(12 * 60 + 5, blue))
            compare(cardPage.task.userSelecTimeStr, today)

            // Shown and hidden with the page.
            calendar = openCalendar()
            playBackPage.visible = false
            playBackPage.visible = true
            verify(!child(cardPage, "calendarLoader").active)
        }

        function test_4_play() {
            var playButton = child(cardPage, "playButton")
            var today = PlayBackPages.day(0)
            // Before any click on the time line: nothing.
            compare(controlsAfter(function() { click(playButton) }, 0), [])
            verify(!playButton.checked)

            // A click in a recording starts there.
            compare(controlsAfter(function() { clickAt(10 * 60 + 5) }, 1)[0], "16 " + today + " 10:05:00")
            compare(timeLine.getCurrentPlayPositonTimeStr(), today + " 10:05:00")
            tryVerify(function() { return playButton.checked }, 10000)
            showsSecond("10:05:00")

            // Pause, continue.
            compare(controlsAfter(function() { click(playButton) }, 1), ["0"])
            tryVerify(function() { return !playButton.checked }, 5000)
            compare(controlsAfter(function() { click(playButton) }, 1), ["20"])
            tryVerify(function() { return playButton.checked }, 5000)

            // A click while streaming seeks.
            compare(controlsAfter(function() { clickAt(10 * 60 + 25) }, 1), ["6 " + today + " 10:25:00"])
            showsSecond("10:25:00")

            // After a stop, a click between recordings sends nothing; play starts there.
            preview.closeCardPlayBackVideo()
            tryVerify(function() { return !playButton.checked }, 5000)
            handOver(uid)
            tryVerify(function() { return isColor(10 * 60 + 5, blue) }, 10000)
            compare(controlsAfter(function() { clickAt(10 * 60 + 15) }, 0), [])
            compare(controlsAfter(function() { click(playButton) }, 1)[0], "16 " + today + " 10:15:00")
            tryVerify(function() { return playButton.checked }, 10000)
            showsSecond("10:20:00")
        }

        function chooseSpeed(index) {
            click(child(cardPage, "speedSelector"))
            var menu = child(cardPage, "speedMenu")
            verify(menu.visible)
            click(child(menu, "speedEntry" + index))
            verify(!menu.visible)
        }

        function checkedEntries() {
            var menu = child(cardPage, "speedMenu")
            var out = []
            for (var i = 0; i < 3; ++i)
                if (child(menu, "speedEntry" + i).checked)
                    out.push(child(child(menu, "speedEntry" + i), "speedEntryText").text)
            return out
        }

        function test_6_speed() {
            verify(child(cardPage, "playButton").checked)
            var speedText = child(cardPage, "speedText")
            compare(speedText.text, "1倍速")
            // Confirmed by the camera.
            compare(controlsAfter(function() { chooseSpeed(1) }, 2), ["18", "22"])
            tryCompare(speedText, "text", "4倍速", 5000)
            compare(controlsAfter(function() { chooseSpeed(0) }, 2), ["18", "5"])
            tryCompare(speedText, "text", "1倍速", 5000)

            // Not confirmed: the old speed stays, the reopened menu checks it.
            PlayBackPages.setFaults(uid, 0, true)
            compare(controlsAfter(function() { chooseSpeed(1) }, 2), ["18", "22"])
            wait(1500)
            compare(speedText.text, "1倍速")
            click(child(cardPage, "speedSelector"))
            var menu = child(cardPage, "speedMenu")
            verify(menu.visible)
            compare(checkedEntries(), ["1倍数"])
            // A release on the selector or in the menu leaves it open, one outside closes it.
            var onSelector = child(cardPage, "speedSelector").mapToItem(null, 5, 5)
            InformationNotifier.mouseReleaseEventChanged(Qt.point(onSelector.x, onSelector.y))
            verify(menu.visible)
            var inMenu = menu.mapToItem(null, 5, 5)
            InformationNotifier.mouseReleaseEventChanged(Qt.point(inMenu.x, inMenu.y))
            verify(menu.visible)
            InformationNotifier.mouseReleaseEventChanged(Qt.point(5, 5))
            verify(!menu.visible)
            // Hiding the page closes it too.
            click(child(cardPage, "speedSelector"))
            verify(menu.visible)
            playBackPage.visible = false
            playBackPage.visible = true
            verify(!menu.visible)
        }

        function test_5_snapshotAndRecord() {
            verify(child(cardPage, "playButton").checked)
            // The snapshot lands in the folder written without "/", its fly-out over the video area.
            captureSpy.clear()
            click(child(cardPage, "snapshotButton"))
            tryCompare(captureSpy, "count", 1, 5000)
            var args = captureSpy.signalArguments[0]
            var area = child(cardPage, "videoArea")
            var p = area.mapToItem(playBackPage, 0, 0)
            compare([args[1], args[2], args[3], args[4]], [p.x, p.y, area.width, area.height])
            verify(area.width > 1000 && area.height > 500)
            verify(PlayBackPages.fileExists(PlayBackPages.pictureFolder, args[0]), args[0])

            // Sound on, then a recording under its badge.
            var sound = child(cardPage, "soundButton")
            if (!sound.checked)
                click(sound)
            verify(sound.checked)
            var record = child(cardPage, "recordButton")
            var badge = child(cardPage, "recordBadge")
            var badgeText = child(cardPage, "recordBadgeText")
            click(record)
            tryVerify(function() { return record.checked }, 5000)
            verify(badge.visible)
            tryCompare(badgeText, "text", "00:01", 2500)
            tryCompare(badgeText, "text", "00:02", 2500)
            verify(TestSupport.saveWindowImage(stage.Window.window, "cardplayback-playing") !== "")
            // Long enough for the sound to pass the encoder.
            tryCompare(badgeText, "text", "00:06", 5000)
            click(record)
            tryVerify(function() { return !record.checked }, 5000)
            verify(!badge.visible)
            compare(badgeText.text, "")
            compare(PlayBackPages.recordedCodecs().split(",").sort(), ["aac", "h264"])
        }

        function test_7_noCamera() {
            preview.resetPlayBackVideoItemMsg()
            tryCompare(cardPage.deviceMsg, "uid", "")
            var sound = child(cardPage, "soundButton")
            var soundWas = sound.checked
            captureSpy.clear()
            PlayBackPages.clearEvents()
            click(child(cardPage, "playButton"))
            click(child(cardPage, "snapshotButton"))
            click(child(cardPage, "speedSelector"))
            if (child(cardPage, "speedMenu").visible)
                click(child(child(cardPage, "speedMenu"), "speedEntry2"))
            click(sound)
            wait(600)
            compare(PlayBackPages.controls(uid), [])
            compare(captureSpy.count, 0)
            compare(sound.checked, soundWas)
            verify(!child(cardPage, "playButton").checked)
        }

        function test_8_noCard() {
            var tipBox = child(cardPage, "tipBox")
            handOver(PlayBackPages.noCardUid)
            tryVerify(function() { return tipBox.visible }, 10000)
            compare(child(cardPage, "tipText").text, "设备未检测到SD卡")
            wait(4000)
            verify(tipBox.visible)
            // The same tip again shows for 5 s from then.
            cardItem.setErrorTips("设备未检测到SD卡")
            wait(4000)
            verify(tipBox.visible)
            tryVerify(function() { return !tipBox.visible }, 2500)
        }

        function test_9_modes() {
            var cloudPage = child(playBackPage, "cloudPlayBackPage")
            verify(cardPage.visible && !cloudPage.visible)
            preview.currentPlayBackMode = 2
            verify(!cardPage.visible && cloudPage.visible)
            // An account camera keeps the cloud page; a LAN one brings back the card page.
            PlayBackPages.handToCloud(uid)
            tryCompare(cloudPage.deviceMsg, "uid", uid)
            compare(preview.currentPlayBackMode, 2)
            PlayBackPages.handToCloud("lan")
            tryCompare(preview, "currentPlayBackMode", 1)
            verify(cardPage.visible && !cloudPage.visible)
            // The cloud page's snapshot request reaches the container's signal.
            captureSpy.clear()
            cloudPage.captureScreenRequested("cloud.png", 10, 20, 300, 200)
            compare(captureSpy.count, 1)
            compare(captureSpy.signalArguments[0][0], "cloud.png")
            compare([captureSpy.signalArguments[0][1], captureSpy.signalArguments[0][2]], [10, 20])
        }
    }
}
