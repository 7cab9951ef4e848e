import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import InformationNotifier 1.0

// The device panel with its tools, refresh and busy layer; the management
// window's pager, rows, class box and search; the settings window opened
// from the tree and from the table. Against the program's hub, the cloud
// simulator's account and two cached LAN cameras.
Item {
    id: stage
    width: 300
    height: 720

    readonly property var deviceObj: DispatchManager.deviceObj
    readonly property var managerModel: deviceObj.deviceManagerModel

    Component {
        id: panelComponent
        Loader {
            anchors.fill: parent
            source: "qrc:/Component/DeviceManager/DeviceManagerPage.qml"
        }
    }

    SignalSpy { id: pageSpy; target: stage.managerModel; signalName: "pageChanged" }

    TestCase {
        id: testCase
        name: "DeviceManager"
        when: windowShown

        property var panel: null
        // The account cameras of the last sign-in (-1: signed out).
        property int accountCameras: -1

        function init() {
            TestSupport.captureWarnings()
            var loader = createTemporaryObject(panelComponent, stage)
            verify(loader)
            tryCompare(loader, "status", Loader.Ready)
            panel = loader.item
            panel.refreshBusyInterval = 400
        }

        function cleanup() {
            var windows = [panel.lanSearchLoader.item, panel.managerLoader.item, panel.settingLoader.item,
                           panel.refreshBoxLoader.item]
            for (var i = 0; i < windows.length; ++i)
                if (windows[i])
                    windows[i].isVisible = false
            managerModel.setClassification("全部设备")
            panel = null
            TestSupport.flushDeletes()
            compare(TestSupport.takeWarnings(), [])
        }

        function child(parentItem, name) {
            var found = findChild(parentItem, name)
            verify(found, name)
            return found
        }

        function shot(window, state) {
            verify(TestSupport.waitForFrame(window.contentItem))
            verify(TestSupport.saveWindowImage(window, "device-manager-" + state) !== "", state)
        }

        // A click that is never taken for the second half of a double click.
        function click(item, button) {
            wait(300)
            mouseClick(item, item.width / 2, item.height / 2, button === undefined ? Qt.LeftButton : button)
        }

        // Signed in with n account cameras (the cached LAN ones come too).
        function signedIn(n) {
            if (accountCameras === n && InformationNotifier.isLogin)
                return
            ManagerTest.setAccountCameras(n)
            if (InformationNotifier.isLogin)
                ManagerTest.signIn(false)
            ManagerTest.signIn(true)
            accountCameras = n
            tryVerify(function() { return managerModel.updateModel(managerModel.getCurrentPage())
                                          === n + ManagerTest.lanCameras }, 30000)
            managerModel.togoCurrentPage(1)
        }

        function openManager() {
            click(child(panel, "manageDeviceButton"))
            tryVerify(function() { return panel.managerLoader.item !== null })
            var manager = panel.managerLoader.item
            tryCompare(manager, "visible", true)
            verify(TestSupport.waitExposed(manager))
            compare(manager.objectName, "deviceMamager")
            compare(manager.windowTitle, "设备管理")
            compare(manager.width, 810)
            compare(manager.height, 510)
            return manager
        }

        // The shown page buttons: their labels and the selected one's.
        function pageButtons(manager) {
            var row = child(manager.contentItem, "pagerRow")
            var out = { labels: [], selected: 0 }
            for (var i = 0; i < row.children.length; ++i) {
                var b = row.children[i]
                if (String(b.objectName).indexOf("pageButton_") !== 0 || !b.visible)
                    continue
                out.labels.push(b.number)
                compare(b.objectName, "pageButton_" + b.number)
                compare(child(b, "pageLabel").text, String(b.number))
                if (b.selected)
                    out.selected = b.number
            }
            return out
        }

        function rowUids(manager) {
            var uids = []
            for (var i = 0; i < manager.rowView.count; ++i)
                uids.push(child(child(manager.contentItem, "managerRow_" + i), "uidText").text)
            return uids
        }

        function rowOf(manager, uid) {
            for (var i = 0; i < manager.rowView.count; ++i) {
                var r = child(manager.contentItem, "managerRow_" + i)
                if (child(r, "uidText").text === uid)
                    return i
            }
            return -1
        }

        function test_pager_data() {
            return [
                { tag: "13, page 1", cameras: 11, page: 1, labels: [1, 2], prev: false, next: true, rows: 8 },
                { tag: "13, page 2", cameras: 11, page: 2, labels: [1, 2], prev: true, next: false, rows: 5 },
                { tag: "40, page 5", cameras: 38, page: 5, labels: [1, 2, 3, 4, 5], prev: true, next: false, rows: 8 },
                { tag: "96, page 6", cameras: 94, page: 6, labels: [6, 7, 8, 9, 10], prev: true, next: true, rows: 8 },
                { tag: "96, page 7", cameras: 94, page: 7, labels: [5, 6, 7, 8, 9], prev: true, next: true, rows: 8 },
                { tag: "96, page 10", cameras: 94, page: 10, labels: [6, 7, 8, 9, 10], prev: true, next: true, rows: 8 },
                { tag: "96, page 11", cameras: 94, page: 11, labels: [8, 9, 10, 11, 12], prev: true, next: true,
                  rows: 8, shot: "page-11-of-12" },
                { tag: "96, page 12", cameras: 94, page: 12, labels: [8, 9, 10, 11, 12], prev: true, next: false,
                  rows: 8 },
                { tag: "0", cameras: 11, search: "no such camera", page: 1, total: 0, labels: [], prev: false,
                  next: false, rows: 0, shot: "empty" },
            ]
        }

        function test_pager(data) {
            var manager = openManager()
            signedIn(data.cameras)
            var total = data.total !== undefined ? data.total : data.cameras + ManagerTest.lanCameras
            if (data.search)
                manager.search(data.search)
            else
                managerModel.togoCurrentPage(data.page)
            tryCompare(manager, "totalCount", total)
            compare(manager.currentPage, data.page)
            compare(child(manager.contentItem, "totalText").text, "共 %1 个设备".arg(total))
            var buttons = pageButtons(manager)
            compare(buttons.labels, data.labels)
            compare(buttons.selected, data.labels.length ? data.page : 0)
            compare(child(manager.contentItem, "prevPageButton").isEnable, data.prev)
            compare(child(manager.contentItem, "nextPageButton").isEnable, data.next)
            compare(manager.rowView.count, data.rows)
            // A disabled arrow does nothing.
            var count = pageSpy.count
            if (!data.next)
                click(child(manager.contentItem, "nextPageButton"))
            if (!data.prev)
                click(child(manager.contentItem, "prevPageButton"))
            compare(pageSpy.count, count)
            compare(manager.currentPage, data.page)
            if (data.shot)
                shot(manager, data.shot)
        }

        // A rebuild that leaves the current page past the last asks once
        // for the last page.
        function test_pager_pastLast() {
            var manager = openManager()
            signedIn(38)
            managerModel.togoCurrentPage(5)
            tryCompare(manager, "currentPage", 5)
            pageSpy.clear()
            ManagerTest.signIn(false)
            accountCameras = -1
            tryCompare(manager, "totalCount", ManagerTest.lanCameras)
            tryCompare(manager, "currentPage", 1)
            wait(200)
            // The rebuild kept page 5 of one; the window asked for page 1 once.
            var pages = []
            for (var i = 0; i < pageSpy.count; ++i)
                pages.push(pageSpy.signalArguments[i][0])
            verify(pages.indexOf(5) >= 0, pages.join(" "))
            compare(pages.filter(function(p) { return p === 1 }).length, 1, pages.join(" "))
            compare(managerModel.getCurrentPage(), 1)
            compare(pageButtons(manager).labels, [1])
            compare(manager.rowView.count, ManagerTest.lanCameras)
        }

        // Page buttons, arrows, the class box and "搜索" change the rows;
        // "删除" shows on LAN rows only.
        function test_rows() {
            var manager = openManager()
            signedIn(11)
            var content = manager.contentItem
            var first = rowUids(manager)
            compare(first.length, 8)
            compare(first[0], ManagerTest.onlineUid)
            compare(child(child(content, "managerRow_0"), "nameText").text, "客厅摄像头")
            compare(child(child(content, "managerRow_0"), "stateText").text, "在线")
            compare(child(child(content, "managerRow_1"), "stateText").text, "离线")
            for (var i = 0; i < 8; ++i) {
                var r = child(content, "managerRow_" + i)
                compare(r.height, 36)
                compare(child(r, "typeText").text, "账号设备")
                verify(child(r, "settingButton_" + i).visible)
                verify(!child(r, "deleteButton_" + i).visible)
            }
            shot(manager, "table")

            click(child(content, "pageButton_2"))
            tryCompare(manager, "currentPage", 2)
            var second = rowUids(manager)
            compare(second.length, 5)
            compare(second.slice(3), [ManagerTest.lanOneUid, ManagerTest.lanTwoUid])
            for (var j = 0; j < 5; ++j) {
                var lan = j >= 3
                var row = child(content, "managerRow_" + j)
                compare(child(row, "typeText").text, lan ? "本地设备" : "账号设备")
                compare(child(row, "deleteButton_" + j).visible, lan)
            }
            shot(manager, "table-page-2")
            click(child(content, "prevPageButton"))
            tryCompare(manager, "currentPage", 1)
            compare(rowUids(manager), first)
            click(child(content, "nextPageButton"))
            tryCompare(manager, "currentPage", 2)
            compare(rowUids(manager), second)

            // The class box.
            var classBox = child(content, "classBox")
            compare(classBox.currentText, "全部设备")
            var classes = [{ index: 2, total: 2, uids: [ManagerTest.lanOneUid, ManagerTest.lanTwoUid] },
                           { index: 1, total: 11, uids: first },
                           { index: 0, total: 13, uids: first }]
            for (var k = 0; k < classes.length; ++k) {
                classBox.currentIndex = classes[k].index
                classBox.activated(classes[k].index)
                tryCompare(manager, "totalCount", classes[k].total)
                compare(manager.currentPage, 1)
                compare(rowUids(manager), classes[k].uids)
            }

            // "搜索" by name, and by part of the uid.
            var field = child(content, "searchField")
            field.text = "Garage"
            click(child(content, "searchConfirmButton"))
            tryCompare(manager, "totalCount", 1)
            compare(rowUids(manager), [ManagerTest.offlineUid])
            field.text = "PGMLN"
            click(child(content, "searchConfirmButton"))
            tryCompare(manager, "totalCount", 2)
            compare(rowUids(manager), [ManagerTest.lanOneUid, ManagerTest.lanTwoUid])
            shot(manager, "search")
        }

        // The settings window's entries and values, whichever way it opened.
        function settingState(setting) {
            var names = ["deviceIP", "deviceModel", "deviceMac", "deviceUid", "deviceName", "deviceVersion",
                         "deviceOnLine", "netWorkName", "nightVisionMode", "imageFlip", "messageReminder",
                         "humanoidDetection", "mobileDetectionSensitivity", "humanoidDetectionSensitivity",
                         "soundDetectionSensitivity", "vehicleDetectionSensitivity", "micVolume", "speakVolume",
                         "isMobileDetection", "isHumanoidDetection", "isNightVisionSwitch", "isImageRollovers",
                         "isSoundDetection", "isVehicleDetection", "isVolumeSet"]
            var out = { entries: setting.menuEntries() }
            for (var i = 0; i < names.length; ++i)
                out[names[i]] = setting[names[i]]
            return out
        }

        function openFromTree(uid) {
            var list = panel.deviceListPage
            var r = findChild(list, "deviceRow:" + uid)
            verify(r, uid)
            click(r, Qt.RightButton)
            verify(list.menu.opened)
            click(list.menu.itemAt(0))
            return openedSetting(false)
        }

        function openFromTable(manager, uid) {
            var index = rowOf(manager, uid)
            if (index < 0) {
                manager.search(uid)
                index = rowOf(manager, uid)
            }
            verify(index >= 0, uid)
            click(child(manager.contentItem, "settingButton_" + index))
            return openedSetting(true)
        }

        function openedSetting(fromManager) {
            tryVerify(function() { return panel.settingLoader.item !== null })
            var setting = panel.settingLoader.item
            tryCompare(setting, "visible", true)
            verify(TestSupport.waitExposed(setting))
            compare(setting.objectName, "deviceSetting")
            compare(setting.isFromManager, fromManager)
            return setting
        }

        function closeSetting(setting) {
            click(child(setting.contentItem, "closeButton"))
            tryCompare(setting, "visible", false)
        }

        function test_settings_data() {
            var basic = ["基本信息", "设备基本信息"]
            var all = ["基本信息", "设备基本信息", "设备维护", "网络信息", "图像设置", "侦测报警"]
            return [
                { tag: "online account camera", uid: "onlineUid", entries: all, name: "客厅摄像头", online: true },
                { tag: "offline account camera", uid: "offlineUid", entries: basic, name: "Garage", online: false },
                { tag: "LAN camera", uid: "lanOneUid", entries: basic, name: "Porch", online: true },
            ]
        }

        // The tree's "设备设置" and the table's "设置" open the same window;
        // closed, only the table's shows the table again.
        function test_settings(data) {
            signedIn(11)
            var uid = ManagerTest[data.uid]
            var manager = openManager()
            manager.isVisible = false
            tryCompare(manager, "visible", false)

            var setting = openFromTree(uid)
            var fromTree = settingState(setting)
            compare(fromTree.entries, data.entries)
            compare(fromTree.deviceUid, uid)
            compare(fromTree.deviceName, data.name)
            compare(fromTree.deviceOnLine, data.online)
            compare(setting.windowTitle, data.name)
            if (data.uid === "onlineUid") {
                // The record's values by name (the simulator's entry).
                compare(fromTree.netWorkName, "home-wifi")
                compare(fromTree.mobileDetectionSensitivity, 2)
                compare(fromTree.humanoidDetection, 1)
                compare(fromTree.humanoidDetectionSensitivity, 2)
                compare(fromTree.messageReminder, 1)
                verify(fromTree.isVolumeSet)
                shot(setting, "settings-from-tree")
            }
            closeSetting(setting)
            wait(300)
            verify(!manager.visible)

            manager = openManager()
            var fromTable = openFromTable(manager, uid)
            verify(fromTable === setting)
            tryCompare(manager, "visible", false)
            compare(settingState(setting), fromTree)
            closeSetting(setting)
            tryCompare(manager, "visible", true)
            verify(TestSupport.waitExposed(manager))
        }

        // Refresh asks first; on "确 定" the busy layer swallows input until
        // its time is up and the account list is asked for again.
        function test_refresh() {
            signedIn(0)
            click(child(panel, "refreshButton"))
            tryVerify(function() { return panel.refreshBoxLoader.item !== null })
            var box = panel.refreshBoxLoader.item
            tryCompare(box, "visible", true)
            verify(TestSupport.waitExposed(box))
            compare(box.windowTitle, "提示")
            compare(box.showContent, "刷新设备可能导致一些正在播放的设备被关掉,确认继续刷新?")
            shot(box, "refresh-box")
            var requests = ManagerTest.deviceListRequests()
            click(child(box.contentItem, "cancelButton"))
            tryCompare(box, "visible", false)
            verify(!panel.busy)
            wait(300)
            compare(ManagerTest.deviceListRequests(), requests)

            panel.refreshBusyInterval = 2000
            click(child(panel, "refreshButton"))
            tryCompare(box, "visible", true)
            verify(TestSupport.waitExposed(box))
            click(child(box.contentItem, "confirmButton"))
            tryCompare(box, "visible", false)
            var layer = child(panel, "panelBusyLayer")
            verify(layer.visible)
            tryVerify(function() { return ManagerTest.deviceListRequests() > requests }, 10000)
            verify(TestSupport.waitForFrame(panel))
            verify(TestSupport.saveWindowImage(stage.Window.window, "device-manager-busy") !== "")
            // Swallowed: the LAN window does not open.
            click(child(panel, "addDeviceButton"))
            wait(200)
            compare(panel.lanSearchLoader.item, null)
            tryCompare(layer, "visible", false, 5000)
            click(child(panel, "addDeviceButton"))
            tryVerify(function() { return panel.lanSearchLoader.item !== null })
            verify(TestSupport.waitExposed(panel.lanSearchLoader.item))
        }

        function test_busyLayer() {
            panel.refreshBusyInterval = 1000
            var layer = child(panel, "panelBusyLayer")
            panel.showBusyLayer()
            verify(layer.visible)
            wait(700)
            // Shown again: its time starts again.
            panel.showBusyLayer()
            wait(700)
            verify(layer.visible)
            tryCompare(layer, "visible", false, 3000)
            panel.showBusyLayer()
            verify(layer.visible)
            panel.hideBusyLayer()
            verify(!layer.visible)
            wait(1300)
            verify(!layer.visible)
        }

        function test_tools() {
            // "本地文件" opens the media folder.
            click(child(panel, "localFileButton"))
            tryCompare(ManagerTest, "openedFiles", [ManagerTest.mediaFolder()])

            // "添加设备" opens the LAN window, one window for every opening.
            click(child(panel, "addDeviceButton"))
            tryVerify(function() { return panel.lanSearchLoader.item !== null })
            var lan = panel.lanSearchLoader.item
            tryCompare(lan, "visible", true)
            verify(TestSupport.waitExposed(lan))
            compare(lan.objectName, "lanSearchPage")
            compare(lan.windowTitle, "添加设备(局域网扫描添加)")
            verify(child(lan.contentItem, "searchButton").visible)
            verify(!lan.searching)
            lan.isVisible = false
            tryCompare(lan, "visible", false)
            click(child(panel, "addDeviceButton"))
            tryCompare(lan, "visible", true)
            verify(TestSupport.waitExposed(lan))
            verify(panel.lanSearchLoader.item === lan)
            lan.isVisible = false

            // The tabs: the alarm tab hides the list, the filter and refresh.
            verify(TestSupport.waitForFrame(panel))
            verify(TestSupport.saveWindowImage(stage.Window.window, "device-manager-panel") !== "")
            click(child(panel, "alarmTab"))
            verify(!panel.deviceListPage.visible)
            verify(!child(panel, "refreshButton").visible)
            verify(!child(panel, "filterField").visible)
            verify(child(panel, "alarmPage").visible)
            verify(TestSupport.waitForFrame(panel))
            verify(TestSupport.saveWindowImage(stage.Window.window, "device-manager-alarm-tab") !== "")
            click(child(panel, "deviceTab"))
            verify(panel.deviceListPage.visible)
            verify(child(panel, "refreshButton").visible)
        }

        // The filter row narrows the tree.
        function test_filter() {
            signedIn(3)
            var field = child(panel, "filterField")
            var row = function(uid) { return findChild(panel.deviceListPage, "deviceRow:" + uid) }
            tryVerify(function() { return row(ManagerTest.offlineUid) !== null }, 10000)
            field.text = "garage"
            tryVerify(function() { return !row(ManagerTest.onlineUid).visible })
            verify(row(ManagerTest.offlineUid).visible)
            field.text = ""
            tryVerify(function() { return row(ManagerTest.onlineUid).visible })
        }
    }
}
