import QtQuick 2.15
import QtQuick.Controls 2.15
import ScreenTools 1.0

// The basic page: the camera's name (editable), UID, state and the time the
// window was set up. A typed name is checked before anything is sent.
Item {
    id: basicPage
    objectName: "basicPage"

    // The settings window.
    property var setting: null
    readonly property var deviceObj: setting ? setting.deviceObj : null
    property alias nameText: nameField.text
    property string nameError: ""

    function save() {
        var name = nameField.text
        var error = deviceObj ? deviceObj.deviceNameError(name) : ""
        if (error !== "") {
            nameError = error
            return
        }
        nameError = ""
        if (!setting.managerModel)
            return
        setting.deviceSetWaiting("ModifyDeviceName")
        setting.managerModel.ModifyModelName(setting.deviceUid, name)
    }

    Component.onCompleted: nameField.text = setting ? setting.deviceName : ""

    // A new camera or a done rename shows the name.
    Connections {
        target: basicPage.setting
        function onDeviceNameChanged() {
            nameField.text = basicPage.setting.deviceName
        }
    }

    Column {
        x: 40
        y: 40
        spacing: 24

        Row {
            spacing: 10
            Text {
                width: 90
                anchors.verticalCenter: parent.verticalCenter
                text: "设备名称:"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: DeviceBasicInformationStyle.labelTextColor
            }
            TextField {
                id: nameField
                objectName: "nameField"
                width: 300
                height: 34
                selectByMouse: true
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: DeviceBasicInformationStyle.valueTextColor
                background: Rectangle {
                    border.width: 1
                    border.color: nameField.activeFocus ? DeviceBasicInformationStyle.editFocusBorderColor
                                                        : DeviceBasicInformationStyle.editBorderColor
                    radius: 4
                }
                onTextChanged: basicPage.nameError = ""
            }
        }
        Text {
            objectName: "nameErrorText"
            x: 100
            height: 14
            text: basicPage.nameError
            textFormat: Text.PlainText
            font.family: ScreenTools.fontFamily
            font.pixelSize: 12
            color: DeviceBasicInformationStyle.errorTextColor
        }
        Row {
            spacing: 10
            Text {
                width: 90
                text: "设备UID:"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: DeviceBasicInformationStyle.labelTextColor
            }
            Text {
                objectName: "uidText"
                text: basicPage.setting ? basicPage.setting.deviceUid : ""
                textFormat: Text.PlainText
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: DeviceBasicInformationStyle.valueTextColor
            }
        }
        Row {
            spacing: 10
            Text {
                width: 90
                text: "设备状态:"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: DeviceBasicInformationStyle.labelTextColor
            }
            Image {
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                source: basicPage.setting && basicPage.setting.deviceOnLine ? DeviceBasicInformationStyle.onLine_img
                                                                            : DeviceBasicInformationStyle.offLine_img
            }
            Text {
                objectName: "stateText"
                text: basicPage.setting && basicPage.setting.deviceOnLine ? "· 在线" : "· 离线"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: basicPage.setting && basicPage.setting.deviceOnLine ? DeviceBasicInformationStyle.onLineTextColor
                                                                           : DeviceBasicInformationStyle.offLineTextColor
            }
        }
        Row {
            spacing: 10
            Text {
                width: 90
                text: "系统时间:"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: DeviceBasicInformationStyle.labelTextColor
            }
            Text {
                objectName: "dateText"
                text: basicPage.setting ? basicPage.setting.deviceDate : ""
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: DeviceBasicInformationStyle.valueTextColor
            }
        }
    }

    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 30
        spacing: 20
        SettingButton {
            objectName: "cancelButton"
            text: "取消"
            onClicked: basicPage.setting.closeWindow()
        }
        SettingButton {
            objectName: "saveButton"
            text: "保存"
            primary: true
            onClicked: basicPage.save()
        }
    }
}
