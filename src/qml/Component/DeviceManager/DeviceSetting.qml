import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Component.Login 1.0
import ScreenTools 1.0

// The settings window of one camera: a menu on the left, the chosen page on
// the right. It keeps the camera's values, which its pages read and write,
// and shows the camera's answers in its message window. Built once and
// reused; each opening replaces the menu and the values.
ModalPage {
    id: deviceSetting
    objectName: "deviceSetting"

    signal closePage()

    property string deviceIP: ""
    property string deviceModel: "未知"
    property string deviceMac: "未知"
    property string deviceUid: "未知"
    property string deviceName: "未知"
    property string deviceVersion: "未知"
    property bool deviceOnLine: false
    property string deviceDate: ""
    property string netWorkName: "未知"
    property int signalStrength: -15
    property int nightVisionMode: 0
    property int imageFlip: 0
    property int messageReminder: 0
    property int humanoidDetection: 0
    property int mobileDetectionSensitivity: 0
    property int humanoidDetectionSensitivity: 0
    property int soundDetectionSensitivity: 0
    property int vehicleDetectionSensitivity: 0
    property int micVolume: 0
    property int speakVolume: 0
    property bool isMobileDetection: false
    property bool isHumanoidDetection: false
    property bool isNightVisionSwitch: false
    property bool isImageRollovers: false
    property bool isSoundDetection: false
    property bool isVehicleDetection: false
    property bool isVolumeSet: false
    // The Wi-Fi networks the camera listed last.
    property var apList: []

    // Opened from the management window (which shows again on close).
    property bool isFromManager: false
    // How long the busy layer waits for its answer at most.
    property int busyGuardInterval: 15000
    // The answer type the busy layer waits for ("" for none).
    property string awaitedType: ""
    readonly property bool isBusy: busyLayer.visible
    // The chosen menu entry and the last message shown.
    property string currentEntry: ""
    property string lastMessageTitle: ""
    property string lastMessageInfo: ""
    property bool basicExpanded: true

    readonly property var deviceObj: typeof DispatchManager !== "undefined" && DispatchManager
                                     ? DispatchManager.deviceObj : null
    readonly property var managerModel: deviceObj ? deviceObj.deviceManagerModel : null
    readonly property var pageItem: pageLoader.item

    readonly property var pageFiles: ({
        "设备基本信息": "DeviceBasicInformation.qml",
        "设备维护": "EquipmentMaintenance.qml",
        "网络信息": "NetworkInformation.qml",
        "图像设置": "ImageInformation.qml",
        "侦测报警": "DetectionAlarm.qml"
    })

    width: 810
    height: 510
    isVisible: false
    windowTitle: deviceName
    titleColor: "#0F0F0F"
    titleBarBgColor: DeviceSettingStyle.titleBarBgColor
    logoVisiable: false
    closeBtnBgColor: "transparent"
    colseBtnHoverColor: "#EEEEEE"
    colseBtnPressedColor: "red"
    closeButtonUrl: DeviceSettingStyle.closeButtonUrl_img
    hoverButtonUrl: DeviceSettingStyle.hoverButtonUrl_img
    pressedButtonUrl: DeviceSettingStyle.pressedButtonUrl_img
    closeImgWidth: 24
    closeImgHeight: 24

    onCloseButtonClicked: closeWindow()

    ListModel { id: menuModel }

    // Empties the menu and shows the basic page.
    function clearModelData() {
        menuModel.clear()
        basicExpanded = true
        deviceSetFinish()
        showEntry("设备基本信息")
    }

    // Adds the entry meetingName, or the sub-entry fileName under it.
    function addModelData(meetingName, date, fileName, size) {
        var parentIndex = -1
        for (var i = 0; i < menuModel.count; ++i) {
            if (menuModel.get(i).isChild === false && menuModel.get(i).name === meetingName) {
                parentIndex = i
                break
            }
        }
        if (parentIndex < 0) {
            menuModel.append({ "name": meetingName, "parentName": "", "isChild": false })
            parentIndex = menuModel.count - 1
        }
        if (fileName === undefined || fileName === null || String(fileName) === "")
            return
        var at = parentIndex + 1
        while (at < menuModel.count && menuModel.get(at).isChild)
            ++at
        menuModel.insert(at, { "name": String(fileName), "parentName": meetingName, "isChild": true })
    }

    // The entries of the menu in order, for the pages' hosts.
    function menuEntries() {
        var out = []
        for (var i = 0; i < menuModel.count; ++i)
            out.push(menuModel.get(i).name)
        return out
    }

    function setDeviceInfo(ip, model, mac, uid, version, online, name, currentSsid, floodlight, flipmirror,
                           messageRemindersw, mobileDetection, humanoidDetectionsw, humanoidDetectionst,
                           soundDetection, vehicleDetection, micValue, speakValue) {
        deviceIP = ip === undefined || ip === null ? "" : String(ip)
        deviceModel = String(model)
        deviceMac = String(mac)
        deviceUid = String(uid)
        deviceVersion = String(version)
        deviceOnLine = !!online
        deviceName = String(name)
        netWorkName = currentSsid === undefined || String(currentSsid) === "" ? "未知" : String(currentSsid)
        nightVisionMode = Number(floodlight) || 0
        imageFlip = Number(flipmirror) || 0
        messageReminder = Number(messageRemindersw) || 0
        mobileDetectionSensitivity = Number(mobileDetection) || 0
        humanoidDetection = Number(humanoidDetectionsw) || 0
        humanoidDetectionSensitivity = Number(humanoidDetectionst) || 0
        soundDetectionSensitivity = Number(soundDetection) || 0
        vehicleDetectionSensitivity = Number(vehicleDetection) || 0
        micVolume = Number(micValue) || 0
        speakVolume = Number(speakValue) || 0
        signalStrength = -15
        apList = []
        deviceDate = Qt.formatDateTime(new Date(), "yyyy-MM-dd hh:mm:ss")
        if (managerModel)
            managerModel.setCurrentDeviceUid(deviceUid)
    }

    function setSupportVisible(bMobileDetection, bHumanoidDetection, bNightVisionSwitch, bImageRollovers,
                               bSoundDetection, bVehicleDetection, bVolumeSet) {
        isMobileDetection = !!bMobileDetection
        isHumanoidDetection = !!bHumanoidDetection
        isNightVisionSwitch = !!bNightVisionSwitch
        isImageRollovers = !!bImageRollovers
        isSoundDetection = !!bSoundDetection
        isVehicleDetection = !!bVehicleDetection
        isVolumeSet = !!bVolumeSet
    }

    // Shows the busy layer until an answer of type arrives or the guard
    // runs out.
    function deviceSetWaiting(type) {
        awaitedType = type === undefined || type === null ? "" : String(type)
        busyLayer.visible = true
        busyGuard.restart()
    }

    function deviceSetFinish() {
        awaitedType = ""
        busyGuard.stop()
        busyLayer.visible = false
    }

    function showMessage(title, info) {
        lastMessageTitle = String(title)
        lastMessageInfo = info === undefined || info === null ? "" : String(info)
        messageLoader.active = true
        var box = messageLoader.item
        if (!box)
            return
        box.messageTitle = lastMessageTitle
        box.messageInfo = lastMessageInfo
        if (typeof box.setVisible === "function")
            box.setVisible(true)
        else
            box.setVisible = true
    }

    function showWindow() {
        isVisible = true
    }

    function closeWindow() {
        deviceSetFinish()
        pageLoader.source = ""
        currentEntry = ""
        isVisible = false
        closePage()
    }

    // Shows the page of a menu entry (a top entry with sub-entries folds).
    function showEntry(name) {
        if (name === "基本信息") {
            basicExpanded = !basicExpanded
            return
        }
        var file = pageFiles[name]
        if (!file)
            return
        currentEntry = name
        pageLoader.source = ""
        pageLoader.setSource(file, { "setting": deviceSetting })
        if (!managerModel)
            return
        if (name === "网络信息")
            managerModel.getDeviceNetWorkInfo(deviceUid)
        else if (name === "图像设置")
            managerModel.getImageInfoData(deviceUid)
        else if (name === "侦测报警")
            managerModel.getDetectionAlarm(deviceUid)
    }

    // A value is a number or a decimal text; anything else is a failure text.
    function isValue(v) {
        if (typeof v === "number")
            return isFinite(v)
        return typeof v === "string" && /^-?[0-9]+(\.[0-9]+)?$/.test(v)
    }

    // Takes a value answer into property, or shows its text under title.
    function takeValue(property, v, title) {
        if (isValue(v)) {
            if (Number(v) >= 0 || property === "signalStrength")
                deviceSetting[property] = Math.round(Number(v))
        } else {
            showMessage(title, v)
        }
    }

    function handleResponse(type, d1, d2, d3, d4, d5, d6) {
        switch (type) {
        case "ModifyDeviceName":
            if (awaitedType !== type)
                return
            if (d1 === true)
                deviceName = String(d2)
            showMessage("设备名称修改", d4)
            break
        case "DeviceRestart":
            if (awaitedType === type)
                showMessage("设备重启", d2)
            break
        case "DeviceReset":
            if (awaitedType === type)
                showMessage("恢复出厂设置", d2)
            break
        case "DeviceWifiInfo":
            takeValue("signalStrength", d1, "网络信息")
            break
        case "DeviceAPList":
            if (!Array.isArray(d3)) {
                showMessage("网络信息", d1)
                break
            }
            netWorkName = String(d1) === "" ? "无" : String(d1)
            if (isValue(d2))
                signalStrength = Math.round(Number(d2))
            apList = d3
            break
        case "SetCurrentWifiInfo":
            showMessage("更换WIFI", d2)
            break
        case "GetImageInfoData":
            takeValue("nightVisionMode", d1, "图像设置")
            takeValue("imageFlip", d2, "图像设置")
            break
        case "SetFlipmirror":
            takeValue("imageFlip", d1, "图像设置")
            break
        case "SetFloodlight":
            takeValue("nightVisionMode", d1, "图像设置")
            break
        case "DeviceVolume":
            takeValue("micVolume", d1, "图像设置")
            takeValue("speakVolume", d2, "图像设置")
            break
        case "SetImageInfoData":
            if (awaitedType === type)
                showMessage("图像设置修改", d2)
            break
        case "SetMobileDetection":
            takeValue("mobileDetectionSensitivity", d1, "侦测报警")
            break
        case "SetSoundDetection":
            takeValue("soundDetectionSensitivity", d1, "侦测报警")
            break
        case "SetHumanoidDetection":
            takeValue("humanoidDetection", d1, "侦测报警")
            break
        case "SetHumanoidDetectionSensitivity":
            takeValue("humanoidDetectionSensitivity", d1, "侦测报警")
            break
        case "SetVehicleDetection":
            takeValue("vehicleDetectionSensitivity", d1, "侦测报警")
            break
        case "SetMsgpushEnable":
            takeValue("messageReminder", d1, "侦测报警")
            break
        case "GetDetectionAlarmData":
            takeValue("messageReminder", d1, "侦测报警")
            takeValue("humanoidDetection", d2, "侦测报警")
            takeValue("mobileDetectionSensitivity", d3, "侦测报警")
            takeValue("soundDetectionSensitivity", d4, "侦测报警")
            takeValue("humanoidDetectionSensitivity", d5, "侦测报警")
            takeValue("vehicleDetectionSensitivity", d6, "侦测报警")
            break
        case "SetDetectionAlarm":
            if (awaitedType === type)
                showMessage("侦测报警修改", d2)
            break
        default:
            break
        }
    }

    Connections {
        target: deviceSetting.managerModel
        ignoreUnknownSignals: true
        function onMqttResponse(type, data, data2, data3, data4, data5, data6) {
            if (!deviceSetting.isVisible)
                return
            deviceSetting.handleResponse(type, data, data2, data3, data4, data5, data6)
            var page = pageLoader.item
            if (page && page.handleResponse)
                page.handleResponse(type, data, data2, data3, data4, data5, data6)
            if (deviceSetting.awaitedType !== "" && type === deviceSetting.awaitedType)
                deviceSetting.deviceSetFinish()
        }
    }

    Timer {
        id: busyGuard
        interval: deviceSetting.busyGuardInterval
        repeat: false
        onTriggered: {
            deviceSetting.deviceSetFinish()
            deviceSetting.showMessage("提示", "设置超时,请稍后重试")
        }
    }

    // The window's body below the title bar (the frame's 1 px left free).
    Rectangle {
        id: body
        objectName: "settingBody"
        anchors.fill: parent
        anchors.margins: 1
        anchors.topMargin: 31
        color: DeviceSettingStyle.pageBgColor

        Rectangle {
            id: menu
            objectName: "settingMenu"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 180
            color: DeviceSettingStyle.menuBgColor

            Column {
                anchors.fill: parent
                anchors.topMargin: 10
                Repeater {
                    model: menuModel
                    delegate: Rectangle {
                        id: entry
                        objectName: "menuEntry_" + model.name
                        readonly property bool isChosen: deviceSetting.currentEntry === model.name
                        width: menu.width
                        height: visible ? 40 : 0
                        visible: !model.isChild || deviceSetting.basicExpanded
                        color: isChosen ? DeviceSettingStyle.menuSelectedBgColor
                                        : (entryArea.containsMouse ? DeviceSettingStyle.menuHoverBgColor
                                                                   : "transparent")
                        Image {
                            id: entryIcon
                            anchors.left: parent.left
                            anchors.leftMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            visible: !model.isChild
                            source: {
                                switch (model.name) {
                                case "基本信息": return DeviceSettingStyle.basicInfoIcon_img
                                case "网络信息": return DeviceSettingStyle.networkIcon_img
                                case "图像设置": return DeviceSettingStyle.imageIcon_img
                                case "侦测报警": return DeviceSettingStyle.alarmIcon_img
                                default: return ""
                                }
                            }
                        }
                        Text {
                            anchors.left: parent.left
                            anchors.leftMargin: model.isChild ? 44 : 44
                            anchors.verticalCenter: parent.verticalCenter
                            text: model.name
                            textFormat: Text.PlainText
                            font.family: ScreenTools.fontFamily
                            font.pixelSize: model.isChild ? 13 : 14
                            color: entry.isChosen ? DeviceSettingStyle.menuSelectedTextColor
                                                  : DeviceSettingStyle.menuTextColor
                        }
                        Image {
                            objectName: "menuArrow"
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            width: 14
                            height: 14
                            visible: model.name === "基本信息"
                            source: DeviceSettingStyle.arrow_img
                            rotation: deviceSetting.basicExpanded ? 180 : 0
                            Behavior on rotation { NumberAnimation { duration: 100 } }
                        }
                        MouseArea {
                            id: entryArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: deviceSetting.showEntry(model.name)
                        }
                    }
                }
            }
        }

        Loader {
            id: pageLoader
            objectName: "settingPageLoader"
            anchors.left: menu.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
        }

        Loader {
            id: messageLoader
            objectName: "messageLoader"
            // Made on the first message.
            active: false
            source: "MessageBoxShow.qml"
        }
    }

    // Swallows input while a setting travels to the camera.
    MouseArea {
        id: busyLayer
        objectName: "busyLayer"
        anchors.fill: parent
        visible: false
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel.accepted = true
        Rectangle {
            anchors.fill: parent
            color: "#40000000"
        }
        BusyIndicator {
            anchors.centerIn: parent
            running: busyLayer.visible
        }
    }
}
