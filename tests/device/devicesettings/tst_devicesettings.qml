import QtQuick 2.15
import QtTest 1.15

TestCase {
    id: testCase
    name: "DeviceSettings"
    when: windowShown

    readonly property string uid: "CAMA00000000000000A1"
    readonly property string wifiPassword: "s3cret-wifi-pw"
    readonly property string switching: "摄像头切换网络中，大约需要1分钟，\n请耐心等待。如切换失败，\n摄像头将连接更新前的网络。"
    readonly property var model: DispatchManager.deviceObj.recordingModel
    property var setting: null

    function initTestCase() {
        var component = Qt.createComponent("qrc:/Component/DeviceManager/DeviceSetting.qml")
        compare(component.status, Component.Ready, component.errorString())
        setting = component.createObject(null)
        verify(setting)
    }

    function cleanupTestCase() {
        setting.destroy()
        TestSupport.flushDeletes()
    }

    function init() {
        TestSupport.captureWarnings()
        setting.busyGuardInterval = 15000
    }

    function cleanup() {
        if (setting.isVisible)
            setting.closeWindow()
        // A failed test over the real model leaves nothing behind for the next.
        if (MqttRig.model()) {
            MqttRig.setRenameStall(false)
            MqttRig.playCamera(false)
            DispatchManager.deviceObj.useModel(null)
        }
        model.takeCalls()
        compare(TestSupport.takeWarnings(), [])
        compare(SettingsTest.messagesContaining(wifiPassword), [])
    }

    // As the management window's "设置" does.
    function open(online) {
        setting.clearModelData()
        setting.addModelData("基本信息", "", "设备基本信息", 0)
        if (online) {
            setting.addModelData("基本信息", "", "设备维护", 0)
            setting.addModelData("网络信息", "", "", 0)
            setting.addModelData("图像设置", "", "", 0)
            setting.addModelData("侦测报警", "", "", 0)
        }
        setting.setDeviceInfo("127.0.0.21", "C1", "AA:BB:CC:DD:EE:01", uid, "V1.0.3", online, "客厅摄像头",
                              "HomeNet", 1, 0, 1, 3, 1, 2, 0, 0, 0, 0)
        setting.setSupportVisible(true, true, true, true, true, true, true)
        setting.showWindow()
        tryCompare(setting, "visible", true)
        verify(TestSupport.waitExposed(setting))
        // The menu's entries of the last opening go before a click looks one up by name.
        TestSupport.flushDeletes()
        compare(model.takeCalls(), [["setCurrentDeviceUid", uid]])
    }

    function item(name, root) {
        var found = findChild(root ? root : setting.contentItem, name)
        verify(found, name)
        return found
    }

    function choose(entry) {
        // A frame lays the rebuilt menu out: the click goes where the entry is drawn.
        verify(TestSupport.waitForFrame(setting.contentItem))
        mouseClick(item("menuEntry_" + entry))
        if (entry !== "基本信息")
            tryCompare(setting, "currentEntry", entry, 15000)
        verify(TestSupport.waitForFrame(setting.contentItem))
    }

    function page() {
        return setting.pageItem
    }

    function shot(window, state) {
        verify(TestSupport.waitForFrame(window.contentItem))
        verify(TestSupport.saveWindowImage(window, "device-" + state) !== "", state)
    }

    function test_menu_data() {
        return [
            { tag: "offline", online: false, entries: ["基本信息", "设备基本信息"] },
            { tag: "online", online: true,
              entries: ["基本信息", "设备基本信息", "设备维护", "网络信息", "图像设置", "侦测报警"] }
        ]
    }

    function test_menu(data) {
        open(data.online)
        compare(setting.menuEntries(), data.entries)
        compare(setting.width, 810)
        compare(setting.height, 510)
        compare(setting.windowTitle, "客厅摄像头")
        compare(setting.currentEntry, "设备基本信息")
        compare(item("uidText", page()).text, uid)
        compare(item("stateText", page()).text, data.online ? "· 在线" : "· 离线")
        verify(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/.test(item("dateText", page()).text))
        shot(setting, "settings-basic-" + data.tag)
        if (!data.online)
            return
        var queries = { "设备维护": [], "网络信息": [["getDeviceNetWorkInfo", uid]],
                        "图像设置": [["getImageInfoData", uid]], "侦测报警": [["getDetectionAlarm", uid]] }
        for (var entry in queries) {
            choose(entry)
            compare(model.takeCalls(), queries[entry], entry)
        }
        // "基本信息" folds its sub-entries and unfolds them again.
        choose("基本信息")
        compare(item("menuEntry_设备维护").visible, false)
        choose("基本信息")
        compare(item("menuEntry_设备维护").visible, true)
        // Closing emits closePage; reopening starts on the basic page.
        var closes = 0
        var onClose = function() { ++closes }
        setting.closePage.connect(onClose)
        mouseClick(item("cancelButton", page()))
        setting.closePage.disconnect(onClose)
        compare(closes, 1)
        compare(setting.isVisible, false)
    }

    function test_networkAnswers() {
        open(true)
        choose("网络信息")
        model.takeCalls()
        compare(item("networkNameText", page()).text, "HomeNet")
        compare(item("signalText", page()).text, "85%")
        model.respond("DeviceWifiInfo", "-40")
        compare(item("signalText", page()).text, "60%")
        model.respond("DeviceAPList", "Office", -35, [{ ssid: "Office", signal: -35, enctype: 0 }])
        compare(item("networkNameText", page()).text, "Office")
        compare(item("signalText", page()).text, "65%")
        compare(item("ipText", page()).text, "127.0.0.21")
        compare(item("macText", page()).text, "AA:BB:CC:DD:EE:01")
        shot(setting, "settings-network")
        // Failure texts go to the message window under the page's name.
        model.respond("DeviceWifiInfo", "获取wifi信息失败")
        compare(setting.lastMessageTitle, "网络信息")
        compare(setting.lastMessageInfo, "获取wifi信息失败")
        var box = item("messageLoader").item
        compare([box.messageTitle, box.messageInfo, box.setVisible], ["网络信息", "获取wifi信息失败", true])
        compare(item("signalText", page()).text, "65%")
        model.respond("DeviceAPList", "获取wifi列表失败")
        compare(setting.lastMessageInfo, "获取wifi列表失败")
        compare(item("networkNameText", page()).text, "Office")
        model.respond("DeviceAPList", "", 0, [])
        compare(item("networkNameText", page()).text, "无")
    }

    function openWifiWindow(list, current) {
        open(true)
        choose("网络信息")
        mouseClick(item("changeWifiButton", page()))
        var window = page().apWindow
        verify(window)
        tryCompare(window, "visible", true)
        verify(TestSupport.waitExposed(window))
        compare(model.takeCalls(), [["getDeviceNetWorkInfo", uid], ["getDeviceNetWorkInfo", uid]])
        model.respond("DeviceAPList", current, -50, list)
        compare(window.windowTitle, "选择WIFI网络")
        verify(TestSupport.waitForFrame(window.contentItem))
        return window
    }

    function test_wifiBars_data() {
        return [
            { tag: "-30", signal: -30, bars: 4 }, { tag: "-31", signal: -31, bars: 3 },
            { tag: "-60", signal: -60, bars: 3 }, { tag: "-61", signal: -61, bars: 2 },
            { tag: "-70", signal: -70, bars: 2 }, { tag: "-71", signal: -71, bars: 1 },
            { tag: "-75", signal: -75, bars: 1 }
        ]
    }

    function test_wifiBars(data) {
        var window = openWifiWindow([{ ssid: "Locked", signal: data.signal, enctype: 0 },
                                     { ssid: "Open", signal: data.signal, enctype: 2 },
                                     { ssid: "HomeNet", signal: data.signal, enctype: 0 }], "HomeNet")
        var list = item("apListView", window.contentItem)
        tryCompare(list, "count", 3)
        compare(list.itemAtIndex(0).iconKey, "wifiLock" + data.bars + "Grey_img")
        compare(list.itemAtIndex(1).iconKey, "wifiOpen" + data.bars + "Grey_img")
        compare(list.itemAtIndex(2).iconKey, "wifiLock" + data.bars + "_img")
        compare(item("checkMark", list.itemAtIndex(2)).visible, true)
        compare(item("connectButton", list.itemAtIndex(2)).visible, false)
        compare(item("connectButton", list.itemAtIndex(0)).visible, true)
        if (data.signal === -61)
            shot(window, "settings-wifi-list")
        window.isVisible = false
    }

    function test_wifiSwitch_data() {
        var longPassword = ""
        for (var i = 0; i < 65; ++i)
            longPassword += "p"
        return [
            { tag: "switched", row: 0, password: wifiPassword, answer: [true, switching],
              sent: [uid, "Office", wifiPassword, 0], message: switching, lineOpen: false },
            { tag: "empty", row: 0, password: "", error: "请输入WIFI密码", lineOpen: true },
            { tag: "65 characters", row: 0, password: longPassword, error: "WIFI密码不能超过64个字符", lineOpen: true },
            { tag: "refused", row: 0, password: wifiPassword, answer: [false, "更换wifi失败"],
              sent: [uid, "Office", wifiPassword, 0], message: "更换wifi失败", lineOpen: true },
            { tag: "silence", row: 0, password: wifiPassword, sent: [uid, "Office", wifiPassword, 0],
              message: "设置超时,请稍后重试", lineOpen: true },
            { tag: "open network", row: 1, password: "", answer: [true, switching],
              sent: [uid, "Cafe", "", 2], message: switching, lineOpen: false }
        ]
    }

    function test_wifiSwitch(data) {
        setting.busyGuardInterval = 300
        var window = openWifiWindow([{ ssid: "Office", signal: -45, enctype: 0 },
                                     { ssid: "Cafe", signal: -65, enctype: 2 },
                                     { ssid: "HomeNet", signal: -50, enctype: 0 }], "HomeNet")
        var list = item("apListView", window.contentItem)
        tryCompare(list, "count", 3)
        mouseClick(item("connectButton", list.itemAtIndex(data.row)))
        var line = item("passwordLine", window.contentItem)
        tryCompare(line, "visible", true)
        var field = item("passwordField", window.contentItem)
        compare(field.echoMode, TextInput.Password)
        field.text = data.password
        mouseClick(item("confirmButton", window.contentItem))
        if (data.error) {
            compare(item("passwordErrorText", window.contentItem).text, data.error)
            compare(model.takeCalls(), [])
            compare(window.isWaiting, false)
            compare(field.text, data.password)
            shot(window, "settings-wifi-refused-" + data.tag.replace(/ /g, "-"))
            window.isVisible = false
            return
        }
        compare(model.takeCalls(), [["setHandoverWifi"].concat(data.sent)])
        compare(window.isWaiting, true)
        if (data.answer)
            model.respond("SetCurrentWifiInfo", data.answer[0], data.answer[1])
        tryCompare(window, "isWaiting", false)
        compare(setting.lastMessageInfo, data.message)
        compare(setting.lastMessageTitle, "更换WIFI")
        compare(line.visible, data.lineOpen)
        compare(field.text, data.lineOpen ? data.password : "")
        if (data.tag === "refused")
            shot(window, "settings-wifi-camera-refused")
        // Closing the line clears the password.
        window.closeLine()
        compare(field.text, "")
        window.isVisible = false
    }

    function test_pictureSave() {
        open(true)
        choose("图像设置")
        compare(model.takeCalls(), [["getImageInfoData", uid]])
        model.respond("GetImageInfoData", 2, 1)
        model.respond("DeviceVolume", 30, 40)
        var p = page()
        compare(item("nightMode_2", p).checked, true)
        compare(item("flipSwitch", p).checked, true)
        compare(item("micSlider", p).value, 30)
        compare(item("speakSlider", p).value, 40)
        compare(item("micField", p).text, "30")
        // A failed flip keeps the flip and says why.
        model.respond("SetFlipmirror", "设置图像翻转失败")
        compare(setting.imageFlip, 1)
        compare(setting.lastMessageTitle, "图像设置")
        compare(setting.lastMessageInfo, "设置图像翻转失败")
        mouseClick(item("nightMode_0", p))
        mouseClick(item("saveButton", p))
        compare(model.takeCalls(), [["setImageInfoData", uid, 0, 1, 30, 40]])
        compare(setting.isBusy, true)
        shot(setting, "settings-picture-busy")
        model.respond("SetImageInfoData", true, "设置成功")
        compare(setting.isBusy, false)
        compare(setting.lastMessageTitle, "图像设置修改")
        compare(setting.lastMessageInfo, "设置成功")
        shot(setting, "settings-picture")
    }

    function test_volumeFields_data() {
        return [
            { tag: "letters", text: "abc", refused: true }, { tag: "sign", text: "-5", refused: true },
            { tag: "decimal", text: "2.5", refused: true }, { tag: "empty", text: "", refused: true },
            { tag: "150", text: "150", value: 100 }, { tag: "0", text: "0", value: 1 },
            { tag: "55", text: "55", value: 55 }
        ]
    }

    function test_volumeFields(data) {
        open(true)
        choose("图像设置")
        model.respond("DeviceVolume", 30, 40)
        model.takeCalls()
        var p = page()
        var field = item("micField", p)
        field.forceActiveFocus()
        field.selectAll()
        // Keys go straight to the field: another test's window may hold the
        // shared screen's focus.
        if (data.text === "")
            TestSupport.keyInto(field, Qt.Key_Delete)
        TestSupport.typeInto(field, data.text)
        if (data.refused) {
            compare(item("volumeErrorText", p).text, "请输入0到100的整数")
            compare(field.text, data.text)
            compare(item("micSlider", p).value, 30)
            mouseClick(item("saveButton", p))
            compare(model.takeCalls(), [])
            compare(setting.isBusy, false)
            if (data.tag === "letters")
                shot(setting, "settings-volume-refused")
            return
        }
        compare(item("volumeErrorText", p).text, "")
        compare(item("micSlider", p).value, data.value)
        compare(field.text, String(data.value))
        mouseClick(item("saveButton", p))
        compare(model.takeCalls(), [["setImageInfoData", uid, 1, 0, data.value, 40]])
        model.respond("SetImageInfoData", true, "设置成功")
        compare(setting.isBusy, false)
    }

    function test_detectionSave() {
        open(true)
        choose("侦测报警")
        compare(model.takeCalls(), [["getDetectionAlarm", uid]])
        // Reminder, humanoid, motion, sound, humanoid and vehicle levels.
        model.respond("GetDetectionAlarmData", 1, 1, 2, 0, 3, 0)
        var p = page()
        compare(item("switch_humanoid", p).checked, true)
        compare(item("switch_sound", p).checked, false)
        compare(item("level_mobile_2", p).checked, true)
        shot(setting, "settings-detection")
        mouseClick(item("switch_humanoid", p))
        mouseClick(item("switch_vehicle", p))
        mouseClick(item("saveButton", p))
        compare(model.takeCalls(), [["setDetectionAlarm", uid, 1, 0, 2, 0, 0, 3]])
        compare(setting.isBusy, true)
        model.respond("SetMobileDetection", 2)
        compare(setting.isBusy, true)
        model.respond("SetDetectionAlarm", true, "设置成功")
        compare(setting.isBusy, false)
        compare(setting.lastMessageTitle, "侦测报警修改")
        // A failure text in a value answer keeps the value.
        model.respond("SetSoundDetection", "设置声音侦测失败")
        compare(setting.soundDetectionSensitivity, 0)
        compare(setting.lastMessageTitle, "侦测报警")
    }

    function test_maintenance_data() {
        return [
            { tag: "restart", button: "restartButton", call: "deviceRestart", type: "DeviceRestart", title: "设备重启" },
            { tag: "reset", button: "resetButton", call: "deviceReset", type: "DeviceReset", title: "恢复出厂设置" }
        ]
    }

    function test_maintenance(data) {
        open(true)
        choose("设备维护")
        compare(item("upgradeSection", page()).visible, false)
        mouseClick(item(data.button, page()))
        compare(model.takeCalls(), [[data.call, uid]])
        compare(setting.isBusy, true)
        model.respond(data.type, true, "设置成功")
        compare(setting.isBusy, false)
        compare(setting.lastMessageTitle, data.title)
        compare(setting.lastMessageInfo, "设置成功")
        shot(setting, "settings-maintenance-" + data.tag)
    }

    function test_firmware_data() {
        return [
            { tag: "upgraded", answer: [true, "V2.0.0", "修复问题"], progress: ["20", "60", "100", "30"],
              percent: "100%", hint: "设备升级成功,等待设备重启!" },
            { tag: "failed", answer: [true, "V2.0.0", "修复问题"], progress: ["20", "升级失败", "70"],
              percent: "20%", hint: "升级失败" },
            { tag: "no task", answer: [true, "", ""], message: "已是最新版本!" },
            { tag: "html500", answer: [false, "http请求失败"], message: "http请求失败" }
        ]
    }

    function test_firmware(data) {
        open(true)
        choose("设备维护")
        var p = page()
        p.onlineUpgradeVisible = true
        mouseClick(item("checkUpdateButton", p))
        compare(model.takeCalls(), [["checkDeviceUpdate", uid]])
        compare(setting.isBusy, true)
        model.respond("CheckDeviceVersion", data.answer[0], data.answer[1], data.answer[2] || "")
        compare(setting.isBusy, false)
        if (data.message) {
            compare(setting.lastMessageTitle, "检查版本更新")
            compare(setting.lastMessageInfo, data.message)
            compare(p.updateDialog === null || !p.updateDialog.visible, true)
            return
        }
        var dialog = p.updateDialog
        tryCompare(dialog, "visible", true)
        verify(TestSupport.waitExposed(dialog))
        compare(dialog.width, 432)
        compare(dialog.height, 188)
        compare(item("versionText", dialog.contentItem).text, "检测到新版本:  V2.0.0")
        compare(item("logText", dialog.contentItem).text, "修复问题")
        shot(dialog, "settings-firmware-offer")
        mouseClick(item("updateNowButton", dialog.contentItem))
        compare(model.takeCalls(), [["deviceUpdate", uid]])
        compare(item("progressText", dialog.contentItem).text, "0%")
        for (var i = 0; i < data.progress.length; ++i)
            model.respond("DeviceUpdateProgress", data.progress[i])
        compare(item("progressText", dialog.contentItem).text, data.percent)
        compare(item("hintText", dialog.contentItem).text, data.hint)
        shot(dialog, "settings-firmware-" + data.tag)
        dialog.finish()
    }

    function test_rename_data() {
        var long32 = "", long33 = "a"
        for (var i = 0; i < 32; ++i)
            long32 += "名"
        long33 += long32
        return [
            { tag: "renamed", name: "书房", answer: [true, "书房", uid, "修改成功"], title: "书房",
              message: "修改成功" },
            { tag: "32 characters", name: long32, answer: [true, long32, uid, "修改成功"], title: long32,
              message: "修改成功" },
            { tag: "refused by the cloud", name: "书房", answer: [false, "", "", "修改失败"], title: "客厅摄像头",
              message: "修改失败" },
            { tag: "empty", name: "", error: "名字不能为空" },
            { tag: "blanks", name: "   ", error: "名字不能为空" },
            { tag: "33 characters", name: long33, error: "名字不能超过32个字符" },
            { tag: "line break", name: "书\n房", error: "名字不能包含换行等控制字符" }
        ]
    }

    function test_rename(data) {
        open(true)
        var p = page()
        var field = item("nameField", p)
        compare(field.text, "客厅摄像头")
        field.text = data.name
        mouseClick(item("saveButton", p))
        if (data.error) {
            compare(item("nameErrorText", p).text, data.error)
            compare(field.text, data.name)
            compare(model.takeCalls(), [])
            compare(setting.isBusy, false)
            shot(setting, "settings-rename-refused-" + data.tag.replace(/ /g, "-"))
            return
        }
        compare(model.takeCalls(), [["ModifyModelName", uid, data.name]])
        compare(setting.isBusy, true)
        model.respond("ModifyDeviceName", data.answer[0], data.answer[1], data.answer[2], data.answer[3])
        compare(setting.isBusy, false)
        compare(setting.windowTitle, data.title)
        compare(setting.lastMessageTitle, "设备名称修改")
        compare(setting.lastMessageInfo, data.message)
        // A late answer no request waits for renames nothing.
        model.respond("ModifyDeviceName", true, "别的名字", uid, "修改成功")
        compare(setting.windowTitle, data.title)
    }

    // Each way the busy layer goes; afterwards a click gets through.
    function test_busyLayer_data() {
        return [
            { tag: "answered", start: "rename", answer: ["ModifyDeviceName", true, "书房", uid, "修改成功"] },
            { tag: "status -1", start: "picture", answer: ["SetImageInfoData", false, "设置超时,请稍后重试"] },
            { tag: "silence", start: "picture", message: "设置超时,请稍后重试" },
            { tag: "stalled rename", start: "rename", message: "设置超时,请稍后重试" },
            { tag: "unanswered wait", start: "wait", message: "设置超时,请稍后重试" }
        ]
    }

    function test_busyLayer(data) {
        setting.busyGuardInterval = 400
        open(true)
        if (data.start === "rename") {
            item("nameField", page()).text = "书房"
            mouseClick(item("saveButton", page()))
        } else if (data.start === "picture") {
            choose("图像设置")
            mouseClick(item("saveButton", page()))
        } else {
            setting.deviceSetWaiting("SomethingElse")
        }
        compare(setting.isBusy, true)
        // Another answer type does not lift the layer, nor does a click.
        model.respond("DeviceWifiInfo", "-40")
        mouseClick(item("menuEntry_侦测报警"))
        compare(setting.isBusy, true)
        compare(setting.currentEntry === "侦测报警", false)
        shot(setting, "settings-busy-" + data.tag.replace(/ /g, "-"))
        if (data.answer)
            model.respond.apply(model, data.answer)
        tryCompare(setting, "isBusy", false, 3000)
        if (data.message) {
            compare(setting.lastMessageInfo, data.message)
            shot(setting, "settings-busy-timeout-" + data.tag.replace(/ /g, "-"))
        }
        model.takeCalls()
        choose("侦测报警")
        compare(model.takeCalls(), [["getDetectionAlarm", uid]])
    }

    // The real model over MQTT: what each page's action publishes to the
    // camera and what the camera's answers show.
    function openMqtt(volume) {
        verify(MqttRig.start(), "broker, camera responder and model")
        DispatchManager.deviceObj.useModel(MqttRig.model())
        MqttRig.clearFaults()
        MqttRig.resetNetwork()
        MqttRig.clearRequests()
        mqttSpy.target = MqttRig.model()
        mqttSpy.clear()
        setting.clearModelData()
        setting.addModelData("基本信息", "", "设备基本信息", 0)
        setting.addModelData("基本信息", "", "设备维护", 0)
        setting.addModelData("网络信息", "", "", 0)
        setting.addModelData("图像设置", "", "", 0)
        setting.addModelData("侦测报警", "", "", 0)
        setting.setDeviceInfo("127.0.0.22", "C1", "AA:BB:CC:DD:EE:02", MqttRig.uid, "V1.0.3", true, "MQTT 摄像头",
                              "home-wifi", 0, 0, 1, 2, 1, 2, 1, 0, 0, 0)
        setting.setSupportVisible(true, true, true, true, true, true, !!volume)
        setting.showWindow()
        tryCompare(setting, "visible", true)
        verify(TestSupport.waitExposed(setting))
        TestSupport.flushDeletes()
        settledMqtt()
        MqttRig.clearRequests()
        mqttSpy.clear()
    }

    // Every network list asked for has come back.
    function settledMqtt() {
        tryVerify(function() {
            var lists = 0
            for (var i = 0; i < mqttSpy.count; ++i)
                if (mqttSpy.signalArguments[i][0] === "DeviceAPList")
                    ++lists
            return lists >= MqttRig.requests(66416).length && MqttRig.requests(66416).length > 0
        }, 10000)
    }

    SignalSpy { id: mqttSpy; signalName: "mqttResponse" }

    // The model's answers of a type since the spy was cleared, as argument lists.
    function answered(type) {
        var out = []
        for (var i = 0; i < mqttSpy.count; ++i)
            if (mqttSpy.signalArguments[i][0] === type)
                out.push(mqttSpy.signalArguments[i])
        return out
    }

    function endMqtt() {
        if (setting.isVisible)
            setting.closeWindow()
        DispatchManager.deviceObj.useModel(null)
    }

    function test_overMqtt_data() {
        return [
            { tag: "network", action: "network", commands: [66524, 66416] },
            { tag: "wifi", action: "wifi", commands: [66417], title: "更换WIFI", message: switching },
            { tag: "wifi refused", action: "wifi", fault: [66417, -1], commands: [66417], title: "更换WIFI",
              message: "更换wifi失败", lineOpen: true },
            { tag: "wifi silence", action: "wifi", fault: [66417, 0, true], commands: [66417], title: "更换WIFI",
              message: "设置超时,请稍后重试", lineOpen: true },
            { tag: "picture", action: "picture", commands: [66435, 66352], title: "图像设置修改", message: "设置成功" },
            { tag: "detection", action: "detection", commands: [66436, 88009, 66437, 66406], title: "侦测报警修改",
              message: "设置成功" },
            { tag: "restart", action: "restartButton", commands: [66371], title: "设备重启" },
            { tag: "reset", action: "resetButton", commands: [66370], title: "恢复出厂设置" }
        ]
    }

    function test_overMqtt(data) {
        setting.busyGuardInterval = 4000
        openMqtt()
        if (data.fault)
            MqttRig.setFault(data.fault[0], data.fault[1], !!data.fault[2])
        var window = null
        if (data.action === "network" || data.action === "wifi") {
            choose("网络信息")
            tryCompare(item("networkNameText", page()), "text", "home-wifi", 10000)
            tryCompare(item("signalText", page()), "text", "52%", 10000)
            if (data.action === "network") {
                settledMqtt()
                compare(MqttRig.commands(), data.commands)
                shot(setting, "settings-network-mqtt")
                endMqtt()
                return
            }
            settledMqtt()
            MqttRig.clearRequests()
            mqttSpy.clear()
            mouseClick(item("changeWifiButton", page()))
            window = page().apWindow
            tryCompare(window, "visible", true)
            var list = item("apListView", window.contentItem)
            settledMqtt()
            tryCompare(list, "count", 3, 10000)
            MqttRig.clearRequests()
            mouseClick(item("connectButton", list.itemAtIndex(1)))
            item("passwordField", window.contentItem).text = wifiPassword
            mouseClick(item("confirmButton", window.contentItem))
            verify(MqttRig.waitForRequest(66417))
            var sent = MqttRig.requests(66417)[0]
            compare([sent.ssid, sent.password, sent.enctype], ["office-5G", wifiPassword, 4])
            tryCompare(window, "isWaiting", false, 8000)
            compare(item("passwordLine", window.contentItem).visible, !!data.lineOpen)
            compare(item("passwordField", window.contentItem).text, data.lineOpen ? wifiPassword : "")
            window.closeLine()
            window.isVisible = false
        } else if (data.action === "picture" || data.action === "detection") {
            choose(data.action === "picture" ? "图像设置" : "侦测报警")
            if (data.action === "picture") {
                mouseClick(item("nightMode_2", page()))
                mouseClick(item("flipSwitch", page()))
            } else {
                mouseClick(item("switch_humanoid", page()))
                mouseClick(item("switch_vehicle", page()))
            }
            MqttRig.clearRequests()
            mouseClick(item("saveButton", page()))
            compare(setting.isBusy, true)
            tryCompare(setting, "isBusy", false, 8000)
            if (data.action === "picture") {
                compare(MqttRig.requests(66435)[0].value, 2)
                compare(MqttRig.requests(66352)[0].value, 1)
            } else {
                compare(MqttRig.requests(66436)[0].value, 0)
                compare(MqttRig.requests(88009)[0].value, 0)
                compare(MqttRig.requests(66437)[0].value, 3)
                verify(MqttRig.requests(66406)[0].msgpush_schedule !== undefined)
            }
        } else {
            choose("设备维护")
            MqttRig.clearRequests()
            mouseClick(item(data.action, page()))
            compare(setting.isBusy, true)
            tryCompare(setting, "isBusy", false, 8000)
        }
        var got = MqttRig.commands()
        for (var i = 0; i < data.commands.length; ++i)
            verify(got.indexOf(data.commands[i]) >= 0, data.commands[i] + " in " + got)
        compare(setting.lastMessageTitle, data.title)
        if (data.message)
            compare(setting.lastMessageInfo, data.message)
        shot(setting, "settings-mqtt-" + data.tag.replace(/ /g, "-"))
        endMqtt()
    }

    // Types a valid volume and commits it with Return. The keys go straight
    // to the field: on the shared X screen of a test run, other programs'
    // windows take the focus now and then.
    function enterVolume(field, slider, text) {
        field.forceActiveFocus()
        field.selectAll()
        TestSupport.typeInto(field, text)
        compare(slider.value, Number(text))
        compare(field.text, text)
    }

    // With the camera playing over P2P, the picture page's sliders show the
    // volume the camera holds, and a save sets it at the camera.
    function test_volumeOverP2P() {
        setting.busyGuardInterval = 8000
        openMqtt(true)
        verify(MqttRig.playCamera(true), "the camera plays in the account wall")
        compare([MqttRig.microphone(), MqttRig.speaker()], [50, 50])
        choose("图像设置")
        var p = page()
        tryCompare(item("micSlider", p), "value", 50, 10000)
        tryCompare(item("speakSlider", p), "value", 50, 10000)
        // Every volume read the camera answered has reached the page: a late
        // answer would put the camera's 50 back over the typed values.
        tryVerify(function() { return MqttRig.volumeReads() > 0
                                      && answered("DeviceVolume").length >= MqttRig.volumeReads() }, 10000)
        tryVerify(function() { return answered("GetImageInfoData").length > 0 }, 10000)
        enterVolume(item("micField", p), item("micSlider", p), "42")
        enterVolume(item("speakField", p), item("speakSlider", p), "58")
        mouseClick(item("saveButton", p))
        compare(setting.isBusy, true)
        tryCompare(setting, "isBusy", false, 8000)
        compare(setting.lastMessageTitle, "图像设置修改")
        tryVerify(function() { return MqttRig.microphone() === 42 && MqttRig.speaker() === 58 }, 10000)
        // A fresh page shows what the camera reads back, not what the window held.
        setting.micVolume = 1
        setting.speakVolume = 1
        choose("网络信息")
        choose("图像设置")
        tryCompare(item("micSlider", page()), "value", 42, 10000)
        tryCompare(item("speakSlider", page()), "value", 58, 10000)
        compare(item("micField", page()).text, "42")
        shot(setting, "settings-volume-p2p")
        verify(MqttRig.playCamera(false), "the camera's session closed")
        endMqtt()
    }

    // A rename the cloud never answers: the guard lifts the layer, a click
    // gets through, and the model's late refusal renames nothing.
    function test_stalledCloudRename() {
        setting.busyGuardInterval = 400
        openMqtt(false)
        MqttRig.setRenameStall(true)
        var before = MqttRig.renameRequests()
        item("nameField", page()).text = "书房"
        mouseClick(item("saveButton", page()))
        compare(setting.isBusy, true)
        tryVerify(function() { return MqttRig.renameRequests() === before + 1 }, 5000)
        tryCompare(setting, "isBusy", false, 3000)
        compare(setting.lastMessageInfo, "设置超时,请稍后重试")
        shot(setting, "settings-busy-timeout-stalled-cloud-rename")
        // The click reaches the page and its model.
        choose("侦测报警")
        compare(answered("GetDetectionAlarmData").length, 1)
        // The model gives the stalled request up after its own time-out and
        // says why in the log.
        tryVerify(function() { return answered("ModifyDeviceName").length === 1 }, 15000)
        compare(setting.windowTitle, "MQTT 摄像头")
        compare(setting.isBusy, false)
        var warnings = TestSupport.takeWarnings()
        compare(warnings.length, 1)
        verify(warnings[0].indexOf("http请求失败") === 0, warnings[0])
        MqttRig.setRenameStall(false)
        endMqtt()
    }

    // Firmware over the cloud simulator's task route and the camera's
    // progress answers.
    function test_firmwareOverMqtt_data() {
        return [
            { tag: "upgraded", firmware: "one", progress: [20, 60, 100], status: 0, percent: "100%",
              hint: "设备升级成功,等待设备重启!" },
            { tag: "minus one", firmware: "one", progress: [20, -1], status: 0, percent: "100%",
              hint: "设备升级成功,等待设备重启!" },
            { tag: "failed", firmware: "one", progress: [20], status: -2, percent: "0%", hint: "升级失败" },
            { tag: "no task", firmware: "none", message: "已是最新版本!" },
            { tag: "html500", firmware: "html500", message: "http请求失败" }
        ]
    }

    function test_firmwareOverMqtt(data) {
        setting.busyGuardInterval = 8000
        openMqtt()
        MqttRig.setFirmware(data.firmware)
        if (data.progress)
            MqttRig.setProgress(data.progress, data.status)
        choose("设备维护")
        var p = page()
        p.onlineUpgradeVisible = true
        mouseClick(item("checkUpdateButton", p))
        compare(setting.isBusy, true)
        tryCompare(setting, "isBusy", false, 8000)
        if (data.message) {
            compare(setting.lastMessageTitle, "检查版本更新")
            compare(setting.lastMessageInfo, data.message)
            // The model logs the failed request; nothing else may warn.
            var warnings = TestSupport.takeWarnings()
            for (var i = 0; i < warnings.length; ++i)
                verify(data.firmware === "html500" && warnings[i].indexOf("http请求失败") === 0, warnings[i])
            endMqtt()
            return
        }
        var dialog = p.updateDialog
        tryCompare(dialog, "visible", true)
        compare(item("versionText", dialog.contentItem).text, "检测到新版本:  2.0.0")
        compare(item("logText", dialog.contentItem).text, "修复夜视问题")
        mouseClick(item("updateNowButton", dialog.contentItem))
        verify(MqttRig.waitForRequest(66400))
        compare(MqttRig.requests(66400)[0].version, "2.0.0")
        tryCompare(item("hintText", dialog.contentItem), "text", data.hint, 15000)
        compare(item("progressText", dialog.contentItem).text, data.percent)
        shot(dialog, "settings-firmware-mqtt-" + data.tag.replace(/ /g, "-"))
        dialog.finish()
        endMqtt()
    }
}
