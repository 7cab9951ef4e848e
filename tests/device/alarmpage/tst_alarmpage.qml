import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import InformationNotifier 1.0

// The alarm tab of the device panel: the first opening, the camera selector,
// the calendar, paging, refresh, late answers, faults, pictures and "预览",
// a rename and a new sign-in. Against the program's hub and the cloud
// simulator's alarm store (camera A: 40 today, 20 on the past day, four odd
// pictures on the picture day; camera B: 20 today starting at picture 21).
Item {
    id: stage
    width: 320
    height: 720

    readonly property var deviceObj: DispatchManager.deviceObj
    readonly property var devList: deviceObj.msgWranDevList
    readonly property var msgModel: devList.msgWranInfoModel
    readonly property var typeTexts: ["移动侦测告警", "人体感应告警", "电池电量低告警", "声音侦测告警", "人脸侦测告警",
        "电梯呼叫告警", "人形侦测告警", "猫咪侦测告警", "狗狗侦测告警", "有人出现", "有人逗留", "门铃呼叫",
        "门铃强拆告警", ""]

    Component {
        id: panelComponent
        Loader {
            anchors.fill: parent
            source: "qrc:/Component/DeviceManager/DeviceManagerPage.qml"
        }
    }

    TestCase {
        id: testCase
        name: "AlarmPage"
        when: windowShown

        property var panel: null
        property var page: null
        property var list: null
        property bool signedIn: false

        function iso(day) {
            return day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2)
        }

        function child(parentItem, name) {
            var found = findChild(parentItem, name)
            verify(found, name)
            return found
        }

        // A click that is never taken for the second half of a double click.
        function click(item) {
            wait(300)
            mouseClick(item, item.width / 2, item.height / 2)
        }

        function shot(state) {
            verify(TestSupport.waitForFrame(stage))
            verify(TestSupport.saveWindowImage(stage.Window.window, "alarm-" + state) !== "", state)
        }

        function signIn() {
            AlarmTest.signIn(true)
            tryVerify(function() { return devList.rowCount() === 3 }, 30000)
            signedIn = true
        }

        // The queries since the mark, as "uid/date/index".
        function queries() {
            var out = []
            var all = AlarmTest.queries()
            for (var i = 0; i < all.length; ++i) {
                verify(!all[i].flagged, "a query the simulator refused")
                out.push(all[i].uid + "/" + all[i].date + "/" + all[i].index)
            }
            return out
        }

        function query(uid, day, index) {
            return uid + "/" + day + "/" + index
        }

        function row(i) {
            var item = list.itemAtIndex(i)
            verify(item, "row " + i)
            return item
        }

        // Rows first to first + n - 1 show pictures number + 1 ... of camera name on day.
        function checkRows(first, n, number, name, day) {
            for (var i = first; i < first + n; ++i) {
                list.positionViewAtIndex(i, ListView.Contain)
                var r = row(i)
                var k = number + i - first
                compare(child(r, "typeText").text, stage.typeTexts[(k - 1) % stage.typeTexts.length], "row " + i)
                compare(child(r, "typeText").font.bold, true)
                compare(child(r, "nameText").text, name)
                compare(child(r, "dateText").text.substr(0, 10), iso(day))
                var thumb = child(r, "thumbnail")
                verify(String(thumb.source).endsWith("/alarm/pic/" + k + ".png"), String(thumb.source))
                tryCompare(thumb, "status", Image.Ready, 10000)
            }
            list.positionViewAtBeginning()
        }

        function waitFirstPage() {
            tryCompare(list, "count", 15, 10000)
            compare(queries(), [query(AlarmTest.uidA, AlarmTest.today, 1)])
            AlarmTest.markRequests()
        }

        // The failure lines logged (as warnings) since the last take; any other warning fails.
        function takeFailureLines() {
            var lines = []
            var warnings = TestSupport.takeWarnings()
            for (var i = 0; i < warnings.length; ++i) {
                verify(warnings[i].indexOf("告警消息获取失败:") === 0, warnings[i])
                lines.push(warnings[i])
            }
            return lines
        }

        function logHas(text) {
            var log = AlarmTest.takeLog()
            for (var i = 0; i < log.length; ++i)
                if (log[i].indexOf(text) >= 0)
                    return log[i]
            return ""
        }

        function openSelector() {
            click(page.deviceBox)
            tryCompare(page.deviceBox.popup, "opened", true)
        }

        function entry(i) {
            var e = null
            tryVerify(function() { e = findChild(page.deviceBox.popup.contentItem, "deviceEntry_" + i); return !!e })
            return e
        }

        function marks() {
            var out = []
            for (var i = 0; i < page.deviceBox.count; ++i)
                out.push(child(entry(i), "checkMark").visible)
            return out
        }

        function openCalendar() {
            click(child(page, "calendarButton"))
            tryCompare(page.calendarPopup, "opened", true)
            var calendar = page.calendarPopup.contentItem
            compare(calendar.objectName, "alarmCalendar")
            compare(calendar.width, 320)
            compare(calendar.height, 383)
            verify(TestSupport.waitForFrame(calendar))
            return calendar
        }

        function cellOf(calendar, day) {
            for (var r = 0; r < 6; ++r)
                for (var c = 0; c < 7; ++c) {
                    var cell = child(calendar, "day_" + r + "_" + c)
                    if (cell.isEnable && cell.dateText === iso(day))
                        return cell
                }
            return null
        }

        function shownMonth(calendar) {
            var m = deviceObj.playBackCalendarListModel
            return m.currentYear + m.stringMonthToInt(m.currentMonth)
        }

        // Picks day in the calendar, leaving it through the month buttons when needed.
        function chooseDay(day) {
            var calendar = openCalendar()
            var guard = 0
            while (shownMonth(calendar) !== day.substr(0, 6) && guard++ < 24)
                click(child(calendar, shownMonth(calendar) > day.substr(0, 6) ? "previousMonthButton"
                                                                              : "nextMonthButton"))
            var cell = cellOf(calendar, day)
            verify(cell, day)
            click(cell)
            tryCompare(page.calendarPopup, "visible", false)
            compare(page.dateValue, day)
        }

        // Waits for n rows of day.
        function waitDayRows(n, day) {
            tryVerify(function() {
                return list.count === n && n > 0 && child(row(0), "dateText").text.substr(0, 10) === iso(day)
            }, 10000)
        }

        // Drags the list up past its end and lets go.
        function pull(shotState) {
            list.positionViewAtEnd()
            verify(TestSupport.waitForFrame(list))
            var x = list.width / 2
            var y = list.height - 30
            mousePress(list, x, y)
            for (var i = 1; i <= 14; ++i) {
                mouseMove(list, x, y - i * 20)
                wait(15)
            }
            tryCompare(page, "footerState", 1)
            compare(child(list, "footerText").text, "加载更多")
            mouseRelease(list, x, y - 280)
            tryCompare(page, "footerState", 2)
            compare(child(list, "footerText").text, "正在加载...")
            if (shotState)
                shot(shotState)
        }

        function topRow() {
            return list.indexAt(10, list.contentY + 1)
        }

        function initTestCase() {
            // Behind the test logger's handler, before the warning capture.
            AlarmTest.startLog()
        }

        function init() {
            TestSupport.captureWarnings()
            if (!signedIn)
                signIn()
            AlarmTest.clearFaults()
            AlarmTest.clearGate()
            AlarmTest.setQueryTimeout(10000)
            devList.clearMsgInfoList()
            AlarmTest.takeLog()
            AlarmTest.markRequests()
            var loader = createTemporaryObject(panelComponent, stage)
            verify(loader)
            tryCompare(loader, "status", Loader.Ready)
            panel = loader.item
            // Nothing asked before the tab is first chosen.
            compare(panel.alarmLoader.item, null)
            click(child(panel, "alarmTab"))
            tryVerify(function() { return panel.alarmLoader.item !== null })
            page = panel.alarmLoader.item
            list = page.messageList
            verify(TestSupport.waitForFrame(list))
        }

        function cleanup() {
            if (page && page.dialogLoader.item)
                page.dialogLoader.item.close()
            if (page)
                page.calendarPopup.close()
            AlarmTest.clearGate()
            page = null
            list = null
            panel = null
            TestSupport.flushDeletes()
            compare(TestSupport.takeWarnings(), [])
        }

        function test_firstOpening() {
            waitFirstPage()
            compare(page.deviceBox.count, 3)
            compare(page.deviceBox.currentIndex, 0)
            compare(page.deviceBox.currentText, AlarmTest.nameA)
            compare(page.currentDeviceUid, AlarmTest.uidA)
            compare(page.dateValue, AlarmTest.today)
            checkRows(0, 15, 1, AlarmTest.nameA, AlarmTest.today)
            shot("rows")
            // Choosing the tab again asks nothing more.
            click(child(panel, "deviceTab"))
            click(child(panel, "alarmTab"))
            wait(300)
            compare(queries(), [])
        }

        function test_selector() {
            waitFirstPage()
            openSelector()
            compare(marks(), [true, false, false])
            compare(child(entry(1), "checkMark").visible, false)
            AlarmTest.setGate(AlarmTest.uidB, AlarmTest.today, 1)
            click(entry(1))
            // Emptied at once, before B's answer comes.
            tryCompare(list, "count", 0)
            var key = AlarmTest.gateKey(AlarmTest.uidB, AlarmTest.today, 1)
            verify(AlarmTest.waitHeld(key))
            compare(queries(), [query(AlarmTest.uidB, AlarmTest.today, 1)])
            compare(page.currentDeviceUid, AlarmTest.uidB)
            verify(AlarmTest.release(key))
            tryCompare(list, "count", 15)
            checkRows(0, 15, 21, AlarmTest.nameB, AlarmTest.today)
            openSelector()
            compare(marks(), [false, true, false])
            shot("selector")

            // The shared camera without the alarm right: emptied, logged, nothing sent.
            AlarmTest.markRequests()
            AlarmTest.takeLog()
            click(entry(2))
            tryCompare(list, "count", 0)
            compare(page.currentDeviceUid, AlarmTest.uidShared)
            verify(logHas("不支持告警消息") !== "")
            wait(500)
            compare(queries(), [])
        }

        function test_calendar() {
            waitFirstPage()
            var calendar = openCalendar()
            compare(shownMonth(calendar), AlarmTest.today.substr(0, 6))
            compare(calendar.selectDateItem, iso(AlarmTest.today))
            verify(cellOf(calendar, AlarmTest.today).isSelected)
            compare(String(calendar.dateSelectBgColor), MessageInfoPageStyle.dateSelectBgColor.toLowerCase())
            shot("calendar")
            click(child(page, "calendarButton"))
            tryCompare(page.calendarPopup, "visible", false)

            chooseDay(AlarmTest.pastDay)
            waitDayRows(15, AlarmTest.pastDay)
            compare(queries(), [query(AlarmTest.uidA, AlarmTest.pastDay, 1)])
            checkRows(0, 15, 1, AlarmTest.nameA, AlarmTest.pastDay)

            // Opened again after moving to another month: back on the chosen day's month, marked.
            calendar = openCalendar()
            click(child(calendar, "nextMonthButton"))
            click(child(calendar, "nextMonthButton"))
            click(child(page, "calendarButton"))
            tryCompare(page.calendarPopup, "visible", false)
            calendar = openCalendar()
            compare(shownMonth(calendar), AlarmTest.pastDay.substr(0, 6))
            verify(cellOf(calendar, AlarmTest.pastDay).isSelected)
        }

        function test_paging() {
            waitFirstPage()
            AlarmTest.setGate(AlarmTest.uidA, AlarmTest.today, 2)
            pull("loading")
            var key = AlarmTest.gateKey(AlarmTest.uidA, AlarmTest.today, 2)
            verify(AlarmTest.waitHeld(key))
            compare(queries(), [query(AlarmTest.uidA, AlarmTest.today, 2)])
            tryCompare(page, "footerState", 0)
            tryCompare(list, "moving", false)
            var top = topRow()
            verify(top > 0, "the list stands at its end")
            verify(AlarmTest.release(key))
            tryCompare(list, "count", 30)
            verify(TestSupport.waitForFrame(list))
            compare(topRow(), top)
            compare(msgModel.lastPage, 2)
            compare(page.currentMsgIndex, 2)
            checkRows(15, 15, 16, AlarmTest.nameA, AlarmTest.today)
            checkRows(0, 1, 1, AlarmTest.nameA, AlarmTest.today)

            // A failed page 3 is asked again on the next pull.
            AlarmTest.clearGate()
            AlarmTest.markRequests()
            AlarmTest.setFault(AlarmTest.uidA, AlarmTest.today, 3, "html500")
            pull("")
            tryVerify(function() { return queries().length === 1 })
            var lines = []
            tryVerify(function() { lines = lines.concat(takeFailureLines()); return lines.length > 0 }, 10000)
            compare(list.count, 30)
            compare(msgModel.lastPage, 2)
            AlarmTest.clearFaults()
            pull("")
            tryCompare(list, "count", 40)
            compare(queries(), [query(AlarmTest.uidA, AlarmTest.today, 3), query(AlarmTest.uidA, AlarmTest.today, 3)])
            compare(msgModel.lastPage, 3)
        }

        function test_refresh() {
            waitFirstPage()
            chooseDay(AlarmTest.pastDay)
            waitDayRows(15, AlarmTest.pastDay)
            AlarmTest.markRequests()
            AlarmTest.setGate(AlarmTest.uidA, AlarmTest.pastDay, 1)
            click(child(page, "alarmRefreshButton"))
            verify(panel.busy)
            var key = AlarmTest.gateKey(AlarmTest.uidA, AlarmTest.pastDay, 1)
            verify(AlarmTest.waitHeld(key))
            compare(queries(), [query(AlarmTest.uidA, AlarmTest.pastDay, 1)])
            compare(page.dateValue, AlarmTest.pastDay)
            compare(page.currentMsgIndex, 1)
            verify(panel.busy)
            verify(AlarmTest.release(key))
            tryCompare(panel, "busy", false)
            compare(list.count, 15)
            AlarmTest.clearGate()
            pull("")
            tryCompare(list, "count", 20)
            compare(queries()[1], query(AlarmTest.uidA, AlarmTest.pastDay, 2))
            // The calendar keeps the chosen day marked.
            var calendar = openCalendar()
            verify(cellOf(calendar, AlarmTest.pastDay).isSelected)
        }

        // A's first page, held, comes after B's answer: B's rows and name stay.
        function test_lateAnswer() {
            waitFirstPage()
            AlarmTest.setGate(AlarmTest.uidA, AlarmTest.today, 1)
            openSelector()
            click(entry(0))
            var key = AlarmTest.gateKey(AlarmTest.uidA, AlarmTest.today, 1)
            verify(AlarmTest.waitHeld(key))
            tryCompare(list, "count", 0)
            openSelector()
            click(entry(1))
            tryCompare(list, "count", 15)
            compare(queries(), [query(AlarmTest.uidA, AlarmTest.today, 1), query(AlarmTest.uidB, AlarmTest.today, 1)])
            AlarmTest.takeLog()
            verify(AlarmTest.release(key))
            var dropped = ""
            tryVerify(function() { dropped = dropped || logHas("dropped"); return dropped !== "" }, 10000)
            compare(list.count, 15)
            compare(page.deviceBox.currentText, AlarmTest.nameB)
            checkRows(0, 15, 21, AlarmTest.nameB, AlarmTest.today)
        }

        function test_faults_data() {
            return [
                { tag: "html500", kind: "html500" },
                { tag: "textErrorCode", kind: "textErrorCode" },
                { tag: "notJson", kind: "notJson" },
                { tag: "stall", kind: "stall" },
            ]
        }

        function test_faults(data) {
            waitFirstPage()
            panel.refreshBusyInterval = 400
            AlarmTest.setQueryTimeout(600)
            AlarmTest.setFault(AlarmTest.uidA, AlarmTest.today, 1, data.kind)
            click(child(page, "alarmRefreshButton"))
            verify(panel.busy)
            tryVerify(function() { return queries().length === 1 })
            var lines = []
            tryVerify(function() { lines = lines.concat(takeFailureLines()); return lines.length > 0 }, 10000)
            compare(lines.length, 1)
            verify(lines[0].length <= "告警消息获取失败:".length + 300, lines[0])
            verify(lines[0].indexOf("tok-") < 0, lines[0])
            tryCompare(panel, "busy", false)
            compare(list.count, 15)
            checkRows(0, 2, 1, AlarmTest.nameA, AlarmTest.today)
        }

        function test_pictures() {
            waitFirstPage()
            AlarmTest.markRequests()
            chooseDay(AlarmTest.pictureDay)
            waitDayRows(4, AlarmTest.pictureDay)
            var thumbs = []
            for (var i = 0; i < 4; ++i)
                thumbs.push(child(row(i), "thumbnail"))
            // file: and qrc: are not loaded; the placeholder shows.
            compare(String(thumbs[0].source), "")
            compare(String(thumbs[1].source), "")
            verify(child(row(0), "placeholder").visible)
            tryCompare(thumbs[3], "status", Image.Ready, 10000)
            tryCompare(thumbs[2], "status", Image.Error, 10000)
            verify(child(row(2), "placeholder").visible)
            var line = ""
            tryVerify(function() { line = line || logHas("告警图片加载失败:"); return line !== "" })
            verify(line.indexOf("/alarm/pic/3.png") > 0, line)
            verify(line.indexOf("s3cr3t") < 0, line)
            compare(AlarmTest.untrustedRequests(), 0)
            compare(AlarmTest.plainPeerFetches(), ["4.png"])
            // Qt's own complaint about the picture it could not load is the only warning.
            var warnings = TestSupport.takeWarnings()
            for (var w = 0; w < warnings.length; ++w)
                verify(warnings[w].indexOf("QML Image:") >= 0, warnings[w])

            mouseDoubleClickSequence(row(3), row(3).width / 2, row(3).height / 2)
            tryVerify(function() { return page.dialogLoader.item !== null && page.dialogLoader.item.visible })
            var dialog = page.dialogLoader.item
            verify(TestSupport.waitExposed(dialog))
            compare(dialog.title, "预览")
            compare(child(dialog.contentItem, "infoLine0").text, "告警类型:" + child(row(3), "typeText").text)
            compare(child(dialog.contentItem, "infoLine1").text, "设备名称:" + AlarmTest.nameA)
            compare(child(dialog.contentItem, "infoLine2").text, child(row(3), "dateText").text)
            tryCompare(dialog.image, "status", Image.Ready, 10000)
            verify(TestSupport.waitForFrame(dialog))
            verify(TestSupport.saveWindowImage(dialog, "alarm-preview") !== "")
            dialog.close()
            tryCompare(dialog, "visible", false)
            wait(300)
            // A local address opens nothing in "预览" either.
            mouseDoubleClickSequence(row(0), row(0).width / 2, row(0).height / 2)
            tryCompare(dialog, "visible", true)
            compare(child(dialog.contentItem, "infoLine2").text, child(row(0), "dateText").text)
            compare(String(dialog.image.source), "")
        }

        function test_renameAndSignIn() {
            waitFirstPage()
            verify(AlarmTest.renameAccountCamera(0, "书房"))
            tryCompare(list, "count", 0)
            tryCompare(page.deviceBox, "currentText", "书房")
            compare(page.currentDeviceUid, AlarmTest.uidA)
            verify(AlarmTest.renameAccountCamera(0, AlarmTest.nameA))
            tryCompare(page.deviceBox, "currentText", AlarmTest.nameA)

            AlarmTest.signIn(false)
            tryCompare(page.deviceBox, "count", 0)
            compare(page.currentDeviceUid, "")
            AlarmTest.markRequests()
            signIn()
            tryCompare(page.deviceBox, "count", 3)
            compare(page.deviceBox.currentIndex, 0)
            compare(page.currentDeviceUid, AlarmTest.uidA)
            openSelector()
            compare(marks(), [true, false, false])
            wait(300)
            compare(queries(), [])
        }
    }
}
