import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Component.Login 1.0
import ScreenTools 1.0

// The Wi-Fi window: the networks the camera sees, the current one checked;
// "连接" opens one network's password line. The password is checked before
// anything is sent and cleared whenever its line closes.
ModalPage {
    id: apWindow
    objectName: "deviceAPList"

    property var setting: null
    readonly property var apList: setting ? setting.apList : []
    // The row whose password line is open (-1 for none).
    property int openRow: -1
    property string passwordError: ""
    // The answer type the indicator waits for ("" for none).
    property string awaitedType: ""
    readonly property bool isWaiting: awaitedType !== ""

    width: 420
    height: 460
    isVisible: false
    windowTitle: "选择WIFI网络"
    titleColor: "#0F0F0F"
    titleBarBgColor: DeviceAPListStyle.titleBarBgColor
    logoVisiable: false
    colseBtnHoverColor: "#EEEEEE"
    closeButtonUrl: DeviceAPListStyle.closeButtonUrl_img
    hoverButtonUrl: DeviceAPListStyle.hoverButtonUrl_img
    pressedButtonUrl: DeviceAPListStyle.pressedButtonUrl_img
    closeImgWidth: 24
    closeImgHeight: 24

    onCloseButtonClicked: {
        closeLine()
        stopWaiting()
        isVisible = false
    }

    // Bars of a signal: -30 or more 4, down to -60 3, down to -70 2, else 1.
    function signalBars(signal) {
        var s = Number(signal)
        if (s >= -30)
            return 4
        if (s >= -60)
            return 3
        if (s >= -70)
            return 2
        return 1
    }

    // The style key of a row's icon.
    function iconKey(entry, isCurrent) {
        return "wifi" + (Number(entry.enctype) === 2 ? "Open" : "Lock") + signalBars(entry.signal)
                + (isCurrent ? "" : "Grey") + "_img"
    }

    function openLine(row) {
        closeLine()
        openRow = row
    }

    function closeLine() {
        passwordField.text = ""
        passwordField.echoMode = TextInput.Password
        passwordError = ""
        openRow = -1
    }

    function stopWaiting() {
        awaitedType = ""
        wifiGuard.stop()
    }

    function confirm() {
        if (openRow < 0 || openRow >= apList.length || isWaiting)
            return
        var entry = apList[openRow]
        var enctype = Number(entry.enctype)
        var password = passwordField.text
        if (enctype !== 2) {
            if (password === "") {
                passwordError = "请输入WIFI密码"
                return
            }
            if (password.length > 64) {
                passwordError = "WIFI密码不能超过64个字符"
                return
            }
        } else {
            password = ""
        }
        passwordError = ""
        awaitedType = "SetCurrentWifiInfo"
        wifiGuard.restart()
        setting.managerModel.setHandoverWifi(setting.deviceUid, String(entry.ssid), password, enctype)
    }

    function handleResponse(type, d1, d2, d3, d4, d5, d6) {
        if (type !== "SetCurrentWifiInfo" || awaitedType !== type)
            return
        stopWaiting()
        if (d1 === true)
            closeLine()
    }

    Timer {
        id: wifiGuard
        interval: apWindow.setting ? apWindow.setting.busyGuardInterval : 15000
        onTriggered: {
            apWindow.stopWaiting()
            apWindow.setting.showMessage("更换WIFI", "设置超时,请稍后重试")
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        anchors.topMargin: 31
        color: DeviceAPListStyle.pageBgColor

        ListView {
            id: list
            objectName: "apListView"
            anchors.fill: parent
            anchors.margins: 10
            clip: true
            model: apWindow.apList
            delegate: Column {
                id: row
                objectName: "apRow_" + index
                readonly property var entry: modelData
                readonly property bool isCurrent: apWindow.setting && String(modelData.ssid) === apWindow.setting.netWorkName
                readonly property string iconKey: apWindow.iconKey(modelData, isCurrent)
                readonly property bool lineOpen: apWindow.openRow === index
                width: list.width

                Rectangle {
                    width: parent.width
                    height: 44
                    color: rowArea.containsMouse ? DeviceAPListStyle.rowHoverColor : "transparent"
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: apWindow.closeLine()
                    }
                    Image {
                        objectName: "signalIcon"
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        height: 22
                        source: DeviceAPListStyle[row.iconKey]
                    }
                    Text {
                        x: 44
                        width: parent.width - 140
                        anchors.verticalCenter: parent.verticalCenter
                        text: String(modelData.ssid)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: ScreenTools.fontFamily
                        font.pixelSize: 14
                        color: row.isCurrent ? DeviceAPListStyle.currentTextColor : DeviceAPListStyle.textColor
                    }
                    Image {
                        objectName: "checkMark"
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        visible: row.isCurrent
                        source: DeviceAPListStyle.checkMark_img
                    }
                    SettingButton {
                        objectName: "connectButton"
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 64
                        height: 28
                        visible: !row.isCurrent
                        text: "连接"
                        onClicked: apWindow.openLine(index)
                    }
                }
                Item {
                    width: parent.width
                    height: row.lineOpen ? 64 : 0
                    visible: row.lineOpen
                }
            }
        }

        // The password line, placed under its row.
        Item {
            id: passwordLine
            objectName: "passwordLine"
            readonly property var rowItem: apWindow.openRow >= 0 ? list.itemAtIndex(apWindow.openRow) : null
            visible: rowItem !== null
            x: list.x
            y: rowItem ? list.y + rowItem.y - list.contentY + 44 : 0
            width: list.width
            height: 64
            Row {
                x: 44
                spacing: 10
                TextField {
                    id: passwordField
                    objectName: "passwordField"
                    width: 200
                    height: 32
                    placeholderText: "请输入密码"
                    echoMode: TextInput.Password
                    selectByMouse: true
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 13
                    onTextChanged: apWindow.passwordError = ""
                }
                Image {
                    objectName: "eyeButton"
                    width: 20
                    height: 20
                    anchors.verticalCenter: parent.verticalCenter
                    source: passwordField.echoMode === TextInput.Normal ? DeviceAPListStyle.eyeOpen_img
                                                                       : DeviceAPListStyle.eyeClose_img
                    MouseArea {
                        anchors.fill: parent
                        onClicked: passwordField.echoMode = passwordField.echoMode === TextInput.Normal
                                                           ? TextInput.Password : TextInput.Normal
                    }
                }
                SettingButton {
                    objectName: "confirmButton"
                    width: 64
                    height: 32
                    primary: true
                    text: "确定"
                    enabled: !apWindow.isWaiting
                    onClicked: apWindow.confirm()
                }
                BusyIndicator {
                    objectName: "wifiIndicator"
                    width: 28
                    height: 28
                    running: apWindow.isWaiting
                    visible: apWindow.isWaiting
                }
            }
            Text {
                objectName: "passwordErrorText"
                x: 44
                y: 38
                text: apWindow.passwordError
                textFormat: Text.PlainText
                font.family: ScreenTools.fontFamily
                font.pixelSize: 12
                color: DeviceAPListStyle.errorTextColor
            }
        }
    }
}
