import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import OCL.Enum 1.0
import InformationNotifier 1.0

// The device list page, the rename dialog, the LAN search window, the
// message window and the picture preview against the program's hub, the
// cloud simulator and the simulated cameras.
Item {
    id: stage
    width: 360
    height: 720

    readonly property var deviceObj: DispatchManager.deviceObj

    Component {
        id: pageComponent
        Loader {
            anchors.fill: parent
            source: "qrc:/Component/DeviceManager/DeviceListPage.qml"
        }
    }

    // The texts the add overlay's percentage showed.
    property var percentTexts: []
    Connections {
        id: percentWatch
        target: null
        ignoreUnknownSignals: true
        function onTextChanged() { stage.percentTexts.push(percentWatch.target.text) }
    }

    SignalSpy { id: loginSpy; signalName: "signalLoginOperate" }
    SignalSpy { id: settingSpy; signalName: "deviceSettingRequested" }
    SignalSpy { id: renameSpy; target: stage.deviceObj; signalName: "generalObjetNofity" }

    TestCase {
        id: testCase
        name: "DevicePages"
        when: windowShown

        property var page: null

        function init() {
            TestSupport.captureWarnings()
            var loader = createTemporaryObject(pageComponent, stage)
            verify(loader)
            tryCompare(loader, "status", Loader.Ready)
            page = loader.item
            settingSpy.clear()
            settingSpy.target = page
            loginSpy.clear()
            loginSpy.target = DispatchManager.loginObj
        }

        function cleanup() {
            verify(DevicePages.closeAll())
            deviceObj.pageOperateMode = OclEnum.DeviceOperateMode.ePreviewMode
            DevicePages.setRenameAnswer("ok")
            page = null
            TestSupport.flushDeletes()
            compare(TestSupport.takeWarnings(), [])
        }

        function shot(window, state) {
            verify(TestSupport.saveWindowImage(window, "device-" + state) !== "", state)
        }

        function row(uid, lens) {
            return findChild(page, "deviceRow:" + uid + (lens ? ":" + lens : ""))
        }

        function shownRow(uid, lens) {
            var r = row(uid, lens)
            return r && r.visible && r.parent && r.parent.visible ? r : null
        }

        function child(parentItem, name) {
            var found = findChild(parentItem, name)
            verify(found, name)
            return found
        }

        // A click that is never taken for the second half of a double click.
        function click(item, button) {
            wait(400)
            mouseClick(item, item.width / 2, item.height / 2, button === undefined ? Qt.LeftButton : button)
        }

        function signedIn(withCameras) {
            DevicePages.setAccountCameras(withCameras)
            if (InformationNotifier.isLogin)
                DevicePages.signIn(false)
            DevicePages.signIn(true)
            if (withCameras)
                tryVerify(function() { return shownRow(DevicePages.offlineUid) !== null }, 15000)
        }

        function test_tree_signedOut() {
            DevicePages.signIn(false)
            compare(child(page, "accountHintText").text, "您还未登录，请先")
            verify(child(page, "accountHint").visible)
            // The cached LAN cameras show also signed out.
            verify(shownRow(DevicePages.cachedOneUid))
            verify(shownRow(DevicePages.cachedTwoUid, "枪机画面"))
            verify(TestSupport.waitForFrame(page))
            shot(stage.Window.window, "tree-signed-out")
            click(child(page, "loginLink"))
            compare(loginSpy.count, 1)
            compare(loginSpy.signalArguments[0][0], OclEnum.LoginType.eNotLogin)
        }

        function test_tree_signedInWithoutCameras() {
            signedIn(false)
            tryCompare(child(page, "accountHintText"), "text", "您还未添加设备，请先在APP中绑定设备")
            verify(!child(page, "loginLink").visible)
            wait(500)
            verify(child(page, "accountHint").visible)
            shot(stage.Window.window, "tree-no-cameras")
            DevicePages.signIn(false)
        }

        function test_tree_cameras() {
            signedIn(true)
            verify(!child(page, "accountHint").visible)
            // Camera rows with icon; lens rows without; "离线" only offline.
            var cameras = [DevicePages.oneLensUid, DevicePages.twoLensUid, DevicePages.offlineUid,
                           DevicePages.cachedOneUid, DevicePages.cachedTwoUid]
            for (var i = 0; i < cameras.length; ++i) {
                var r = shownRow(cameras[i])
                verify(r, cameras[i])
                verify(child(r, "cameraIcon").visible)
                compare(child(r, "offLineBadge").visible, cameras[i] === DevicePages.offlineUid, cameras[i])
            }
            compare(child(row(DevicePages.oneLensUid), "deviceName").text, "Garden Cam")
            compare(child(row(DevicePages.offlineUid), "cameraIcon").source,
                    DeviceListPageStyle.devicepage_camera_offLine_img)
            var uids = [DevicePages.twoLensUid, DevicePages.cachedTwoUid]
            for (var j = 0; j < uids.length; ++j) {
                for (var lens = 0; lens < 2; ++lens) {
                    var name = ["球机画面", "枪机画面"][lens]
                    var lensRow = shownRow(uids[j], name)
                    verify(lensRow, uids[j] + name)
                    verify(!child(lensRow, "cameraIcon").visible)
                    verify(!child(lensRow, "offLineBadge").visible)
                }
                verify(child(row(uids[j]), "rowArrow").visible)
            }
            verify(TestSupport.waitForFrame(page))
            shot(stage.Window.window, "tree")

            // The filter ignores case; lens rows follow their camera.
            deviceObj.deviceListModel.filterShowString("双目")
            verify(shownRow(DevicePages.twoLensUid))
            verify(shownRow(DevicePages.twoLensUid, "枪机画面"))
            verify(!shownRow(DevicePages.oneLensUid))
            verify(!shownRow(DevicePages.cachedTwoUid))
            deviceObj.deviceListModel.filterShowString("garden CAM")
            verify(shownRow(DevicePages.oneLensUid))
            verify(!shownRow(DevicePages.twoLensUid))
            verify(!shownRow(DevicePages.twoLensUid, "球机画面"))
            verify(TestSupport.waitForFrame(page))
            shot(stage.Window.window, "tree-filtered")
            deviceObj.deviceListModel.filterShowString("")
            verify(shownRow(DevicePages.twoLensUid, "球机画面"))
            verify(shownRow(DevicePages.cachedOneUid))
        }

        function test_doubleClick() {
            signedIn(true)
            // A one-lens account camera plays in the selected tile.
            DevicePages.selectTile(0, 1)
            var one = row(DevicePages.oneLensUid)
            mouseDoubleClickSequence(one)
            tryVerify(function() { return DevicePages.sessions(DevicePages.oneLensUid) === 1 }, 15000)
            compare(DevicePages.tileCamera(0, 1), DevicePages.oneLensUid + "/0")
            compare(child(one, "cameraIcon").source, DeviceListPageStyle.devicepage_camera_selected_img)
            verify(Qt.colorEqual(one.color, DeviceListPageStyle.devicepage_deviceList_device_itemBg_onLine_selected_color))

            // A camera with lenses only folds.
            var two = row(DevicePages.cachedTwoUid)
            wait(400)
            mouseDoubleClickSequence(two)
            tryVerify(function() { return !shownRow(DevicePages.cachedTwoUid, "枪机画面") })
            wait(300)
            compare(DevicePages.sessions(DevicePages.cachedTwoUid), 0)
            click(two)
            verify(shownRow(DevicePages.cachedTwoUid, "枪机画面"))

            // The second lens plays lens 1.
            DevicePages.selectTile(1, 2)
            mouseDoubleClickSequence(row(DevicePages.cachedTwoUid, "枪机画面"))
            tryVerify(function() { return DevicePages.sessions(DevicePages.cachedTwoUid) === 1 }, 15000)
            compare(DevicePages.tileCamera(1, 2), DevicePages.cachedTwoUid + "/1")

            // In playback mode the camera goes to both playback items, the
            // cloud's first.
            verify(DevicePages.closeAll())
            deviceObj.pageOperateMode = OclEnum.DeviceOperateMode.ePlayBackMode
            wait(400)
            mouseDoubleClickSequence(row(DevicePages.offlineUid))
            var calls = DevicePages.cloudCalls()
            compare(calls[calls.length - 1], "setUp:" + DevicePages.offlineUid + " preview:")
            tryVerify(function() { return DevicePages.playBackUid() === DevicePages.offlineUid }, 5000)
            wait(500)
            compare(DevicePages.sessions(DevicePages.offlineUid), 0)
        }

        function test_menu_data() {
            return [
                { tag: "lens", uid: "two", lens: "球机画面", opens: false },
                { tag: "account camera", uid: "one", lens: "", opens: true, deletable: false },
                { tag: "offline account camera", uid: "offline", lens: "", opens: true, deletable: false },
                { tag: "LAN camera", uid: "cachedOne", lens: "", opens: true, deletable: true },
            ]
        }

        function test_menu(data) {
            signedIn(true)
            var uid = DevicePages[data.uid + "LensUid"] || DevicePages[data.uid + "Uid"]
            var r = row(uid, data.lens)
            verify(r)
            click(r, Qt.RightButton)
            compare(page.menu.opened, data.opens)
            if (!data.opens)
                return
            compare(page.menuItem, DevicePages.node(data.lens === "" && data.uid.indexOf("cached") === 0 ? 1 : 0, uid))
            compare(page.menu.itemAt(0).text, "设备设置")
            compare(page.menu.itemAt(1).text, "重命名")
            compare(page.menu.itemAt(2).text, "删除")
            verify(page.menu.itemAt(0).enabled)
            verify(page.menu.itemAt(1).enabled)
            compare(page.menu.itemAt(2).enabled, data.deletable)
            verify(TestSupport.waitForFrame(page))
            if (data.uid === "one")
                shot(stage.Window.window, "tree-menu")
            // A release inside the menu keeps it; one outside closes it.
            var inside = page.menu.contentItem.mapToItem(null, 5, 5)
            InformationNotifier.mouseReleaseEventChanged(Qt.point(inside.x, inside.y))
            verify(page.menu.opened)
            InformationNotifier.mouseReleaseEventChanged(Qt.point(stage.width - 4, stage.height - 4))
            tryCompare(page.menu, "opened", false)
            // "设备设置" hands the camera to the host.
            click(r, Qt.RightButton)
            verify(page.menu.opened)
            click(page.menu.itemAt(0))
            compare(settingSpy.count, 1)
            compare(settingSpy.signalArguments[0][0], page.menuItem)
            tryCompare(page.menu, "opened", false)
        }

        // Opens the rename dialog of a camera through its menu.
        function openRename(uid) {
            var r = row(uid)
            verify(r, uid)
            click(r, Qt.RightButton)
            verify(page.menu.opened)
            click(page.menu.itemAt(1))
            tryVerify(function() { return page.renameLoader.item !== null })
            var dialog = page.renameLoader.item
            tryCompare(dialog, "visible", true)
            verify(TestSupport.waitExposed(dialog))
            compare(dialog.width, 410)
            compare(dialog.height, 190)
            return dialog
        }

        function test_rename_data() {
            var long32 = "一二三四五六七八九十abcdefghijABCDEFGHIJ01"
            return [
                { tag: "account ok", uid: "one", answer: "ok", text: "Front Door", sent: 1, closes: true, name: "Front Door" },
                { tag: "text error code", uid: "one", answer: "text", text: "Back Door", sent: 1,
                  error: "更改名字失败", shot: "rename-failed" },
                { tag: "empty", uid: "one", answer: "ok", text: "", sent: 0, error: "名字不能为空",
                  shot: "rename-empty" },
                { tag: "blanks", uid: "one", answer: "ok", text: "   ", sent: 0, error: "名字不能为空" },
                { tag: "33 characters", uid: "one", answer: "ok", text: long32 + "z", sent: 0,
                  error: "名字不能超过32个字符", shot: "rename-too-long" },
                { tag: "pasted line break", uid: "one", answer: "ok", text: "Front\nDoor", sent: 0,
                  error: "名字不能包含换行等控制字符" },
                { tag: "32 characters", uid: "one", answer: "ok", text: long32, sent: 1, closes: true, name: long32 },
                { tag: "LAN camera", uid: "cachedOne", answer: "ok", text: "门廊", sent: 0, closes: true, name: "门廊",
                  cache: true },
            ]
        }

        function test_rename(data) {
            signedIn(true)
            var uid = DevicePages[data.uid + "LensUid"] || DevicePages[data.uid + "Uid"]
            if (data.tag === "account ok" || data.tag === "LAN camera")
                verify(row(uid))
            DevicePages.setRenameAnswer(data.answer)
            var before = DevicePages.renameRequests()
            var dialog = openRename(uid)
            var nameBefore = child(row(uid), "deviceName").text
            compare(dialog.windowTitle, nameBefore)
            if (data.tag === "account ok") {
                verify(TestSupport.waitForFrame(dialog.contentItem))
                shot(dialog, "rename")
            }
            dialog.nameField.text = data.text
            click(child(dialog.contentItem, "confirmButton"))
            if (data.closes) {
                tryVerify(function() { return page.renameLoader.item === null }, 10000)
                tryCompare(child(row(uid), "deviceName"), "text", data.name)
            } else {
                tryCompare(dialog.errorText, "visible", true, 10000)
                compare(dialog.errorText.text, data.error)
                compare(dialog.nameField.text, data.text)
                if (data.shot) {
                    verify(TestSupport.waitForFrame(dialog.contentItem))
                    shot(dialog, data.shot)
                }
                click(child(dialog.contentItem, "cancelButton"))
                tryVerify(function() { return page.renameLoader.item === null })
                compare(child(row(uid), "deviceName").text, nameBefore)
            }
            compare(DevicePages.renameRequests() - before, data.sent)
            if (data.sent && data.closes)
                compare(DevicePages.cloudAlias(uid), data.name)
            if (data.cache)
                tryVerify(function() { return DevicePages.lanCache().indexOf(uid + " " + data.name) >= 0 }, 5000)
        }

        // A cancelled dialog's late answer does not reach the next dialog.
        function test_rename_lateAnswer() {
            signedIn(true)
            DevicePages.setRenameAnswer("delay")
            renameSpy.clear()
            var name = child(row(DevicePages.twoLensUid), "deviceName").text
            var dialog = openRename(DevicePages.twoLensUid)
            dialog.nameField.text = "Late Name"
            click(child(dialog.contentItem, "confirmButton"))
            verify(dialog.requestPending)
            click(child(dialog.contentItem, "cancelButton"))
            tryVerify(function() { return page.renameLoader.item === null })
            var next = openRename(DevicePages.twoLensUid)
            next.nameField.text = "Next Name"
            tryCompare(renameSpy, "count", 1, 10000)
            wait(300)
            verify(next.visible)
            verify(!next.errorText.visible)
            compare(next.nameField.text, "Next Name")
            compare(child(row(DevicePages.twoLensUid), "deviceName").text, name)
            click(child(next.contentItem, "cancelButton"))
            tryVerify(function() { return page.renameLoader.item === null })
        }

        function lanRow(lan, uid) {
            return findChild(lan.contentItem, "lanRow:" + uid)
        }

        function test_lanSearch() {
            var component = Qt.createComponent("qrc:/Component/DeviceManager/LanSearchPage.qml")
            compare(component.status, Component.Ready, component.errorString())
            var lan = createTemporaryObject(component, null, { searchTickInterval: 50 })
            verify(lan)
            verify(TestSupport.waitExposed(lan))
            compare(lan.width, 810)
            compare(lan.height, 510)
            compare(lan.windowTitle, "添加设备(局域网扫描添加)")
            var content = lan.contentItem
            var searchButton = child(content, "searchButton")
            var addButton = child(content, "addButton")

            click(searchButton)
            verify(lan.searching)
            verify(child(content, "searchView").visible)
            compare(child(content, "searchText").text, "正在搜索局域网设备，请稍后...")
            verify(!searchButton.visible)
            tryVerify(function() { return child(content, "searchBar").value >= 0.3 })
            verify(TestSupport.waitForFrame(content))
            shot(lan, "lan-searching")
            tryCompare(lan, "searching", false, 5000)
            tryCompare(lan, "rowCount", 3)
            var found = [DevicePages.foundOkUid, DevicePages.foundRefusedUid, DevicePages.foundOtherUid]
            for (var i = 0; i < found.length; ++i) {
                var r = lanRow(lan, found[i])
                verify(r, found[i])
                compare(child(r, "ipText").text, "127.0.0." + (12 + i))
                compare(child(r, "macText").text, "00:11:22:33:44:" + (12 + i))
                compare(child(r, "rowBox").text, found[i])
            }
            verify(addButton.visible)
            compare(addButton.isEnable, false)
            var header = child(content, "headerBox")
            verify(header.enabled)

            // The header box ticks and clears every row.
            click(header)
            for (var k = 0; k < found.length; ++k)
                verify(child(lanRow(lan, found[k]), "rowBox").checked)
            verify(addButton.isEnable)
            click(header)
            for (var m = 0; m < found.length; ++m)
                verify(!child(lanRow(lan, found[m]), "rowBox").checked)
            compare(addButton.isEnable, false)

            click(child(lanRow(lan, DevicePages.foundOkUid), "rowBox"))
            verify(addButton.isEnable)
            click(child(lanRow(lan, DevicePages.foundRefusedUid), "rowBox"))
            verify(TestSupport.waitForFrame(content))
            shot(lan, "lan-found")

            // The add runs behind the overlay; a second window shows it too.
            stage.percentTexts = []
            percentWatch.target = child(content, "addPercentText")
            click(addButton)
            verify(child(content, "addOverlay").visible)
            verify(!searchButton.isEnable)
            verify(!addButton.isEnable)
            var second = createTemporaryObject(component, null, { searchTickInterval: 50 })
            verify(second)
            verify(TestSupport.waitExposed(second))
            verify(child(second.contentItem, "addOverlay").visible)
            verify(!child(second.contentItem, "searchButton").isEnable)
            second.isVisible = false
            lan.requestActivate()
            tryVerify(function() { return stage.percentTexts.length > 0 }, 10000)
            verify(TestSupport.waitForFrame(content))
            shot(lan, "lan-adding")
            tryCompare(child(content, "resultPanel"), "visible", true, 20000)
            percentWatch.target = null
            verify(!child(content, "addOverlay").visible)
            compare(child(content, "addedText").text, "添加成功的设备: 1")
            compare(child(content, "failedText").text, "添加失败的设备: 1")
            verify(stage.percentTexts.indexOf("33%") >= 0, stage.percentTexts.join(" "))
            verify(stage.percentTexts.indexOf("67%") >= 0, stage.percentTexts.join(" "))
            verify(stage.percentTexts.indexOf("100%") < 0, stage.percentTexts.join(" "))
            verify(TestSupport.waitForFrame(content))
            shot(lan, "lan-result")
            click(child(content, "resultConfirmButton"))
            verify(!child(content, "resultPanel").visible)
            var refused = lanRow(lan, DevicePages.foundRefusedUid)
            verify(refused)
            compare(child(refused, "errorLine").text, "添加失败，失败的原因:设备不支持")
            verify(child(refused, "errorLine").visible)
            verify(TestSupport.waitForFrame(content))
            shot(lan, "lan-failure-reason")

            // A new list starts with the header box clear.
            click(header)
            verify(header.checked)
            click(searchButton)
            tryCompare(lan, "searching", false, 5000)
            verify(!header.checked)
            lan.isVisible = false

            // The added camera is a LAN camera of the tree; deleting it
            // clears its row, its cache entry and its tile.
            tryVerify(function() { return shownRow(DevicePages.foundOkUid) !== null }, 5000)
            tryVerify(function() { return DevicePages.lanCache().join(",").indexOf(DevicePages.foundOkUid) >= 0 }, 5000)
            DevicePages.selectTile(1, 3)
            var added = row(DevicePages.foundOkUid)
            mouseDoubleClickSequence(added)
            tryVerify(function() { return DevicePages.sessions(DevicePages.foundOkUid) === 1 }, 15000)
            click(added, Qt.RightButton)
            verify(page.menu.opened)
            verify(page.menu.itemAt(2).enabled)
            click(page.menu.itemAt(2))
            tryVerify(function() { return row(DevicePages.foundOkUid) === null })
            tryVerify(function() { return DevicePages.sessions(DevicePages.foundOkUid) === 0 }, 10000)
            tryVerify(function() { return DevicePages.lanCache().join(",").indexOf(DevicePages.foundOkUid) < 0 }, 5000)
            verify(row(DevicePages.cachedOneUid))
        }

        function test_lanSearchNothing() {
            DevicePages.setFoundSilent(true)
            var component = Qt.createComponent("qrc:/Component/DeviceManager/LanSearchPage.qml")
            var lan = createTemporaryObject(component, null, { searchTickInterval: 50 })
            verify(TestSupport.waitExposed(lan))
            click(child(lan.contentItem, "searchButton"))
            verify(lan.searching)
            verify(!child(lan.contentItem, "emptyView").visible)
            tryCompare(lan, "searching", false, 5000)
            DevicePages.setFoundSilent(false)
            compare(lan.rowCount, 0)
            verify(child(lan.contentItem, "emptyView").visible)
            compare(child(lan.contentItem, "emptyText").text, "未搜索到任何设备，请确认设备状态")
            verify(!child(lan.contentItem, "addButton").visible)
            verify(!child(lan.contentItem, "headerBox").enabled)
            verify(TestSupport.waitForFrame(lan.contentItem))
            shot(lan, "lan-nothing")
        }

        function test_messageBoxShow_data() {
            return [
                { tag: "short", info: "设置成功", width: 160, height: 110 },
                { tag: "ten", info: "一二三四五六七八九十", width: 160, height: 110 },
                { tag: "eleven", info: "设备升级成功,等待设备重启", width: 250, height: 150 },
            ]
        }

        function test_messageBoxShow(data) {
            var component = Qt.createComponent("qrc:/Component/DeviceManager/MessageBoxShow.qml")
            compare(component.status, Component.Ready, component.errorString())
            var box = createTemporaryObject(component, null, { messageTitle: "设备重启", messageInfo: data.info })
            verify(box)
            verify(!box.visible)
            box.setVisible = true
            tryCompare(box, "visible", true)
            verify(TestSupport.waitExposed(box))
            compare(box.width, data.width)
            compare(box.height, data.height)
            compare(box.windowTitle, "设备重启")
            compare(child(box.contentItem, "messageText").text, data.info)
            compare(child(box.contentItem, "messageText").textFormat, Text.PlainText)
            verify(TestSupport.waitForFrame(box.contentItem))
            shot(box, "messagebox-" + data.tag)
            click(child(box.contentItem, "closeButton"))
            compare(box.messageInfo, "")
            compare(box.setVisible, false)
            tryCompare(box, "visible", false)
        }

        function test_dialogImg_data() {
            return [
                { tag: "https", url: "web", loads: true },
                { tag: "file", url: "file", loads: false },
                { tag: "qrc", url: "qrc:/general/image/device/lanEmpty.png", loads: false },
                { tag: "no host", url: "https:///pictures/alarm.png", loads: false },
                { tag: "relative", url: "pictures/alarm.png", loads: false },
            ]
        }

        function test_dialogImg(data) {
            var component = Qt.createComponent("qrc:/Component/DeviceManager/DialogImg.qml")
            compare(component.status, Component.Ready, component.errorString())
            var dialog = createTemporaryObject(component, null)
            verify(dialog)
            compare(dialog.title, "预览")
            compare(dialog.width, 700)
            compare(dialog.height, 500)
            compare(dialog.modality, Qt.ApplicationModal)
            var url = data.url === "web" ? DevicePages.pictureUrl()
                                         : (data.url === "file" ? DevicePages.localPictureUrl() : data.url)
            dialog.setInfo(url, "移动侦测", "Garden Cam", "2026-12-31 08:15:00")
            dialog.visible = true
            verify(TestSupport.waitExposed(dialog))
            compare(child(dialog.contentItem, "infoLine0").text, "告警类型:移动侦测")
            compare(child(dialog.contentItem, "infoLine1").text, "设备名称:Garden Cam")
            compare(child(dialog.contentItem, "infoLine2").text, "2026-12-31 08:15:00")
            if (data.loads) {
                tryCompare(dialog.image, "status", Image.Ready, 10000)
                compare(dialog.image.sourceSize.width, 40)
                verify(TestSupport.waitForFrame(dialog.contentItem))
                shot(dialog, "dialogimg")
            } else {
                compare(String(dialog.image.source), "")
                compare(dialog.image.status, Image.Null)
            }
            dialog.visible = false
        }
    }
}
