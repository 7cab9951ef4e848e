import QtQuick 2.15
import QtQuick.Controls 2.15
import ScreenTools 1.0

// The detection page: the message reminder and the four detections, each
// a switch and a distance (0 off, 1 "近", 2 "中", 3 "远").
Item {
    id: alarmPage
    objectName: "alarmPage"

    property var setting: null

    function save() {
        var s = setting
        s.deviceSetWaiting("SetDetectionAlarm")
        s.managerModel.setDetectionAlarm(s.deviceUid, s.messageReminder, s.humanoidDetection,
                                         s.mobileDetectionSensitivity, s.humanoidDetectionSensitivity,
                                         s.soundDetectionSensitivity, s.vehicleDetectionSensitivity)
    }

    // Switching on sets the far distance, off sets 0; the humanoid switch
    // also sets humanoid detection.
    function toggle(kind, on) {
        var s = setting
        switch (kind) {
        case "mobile":
            s.mobileDetectionSensitivity = on ? 3 : 0
            break
        case "humanoid":
            s.humanoidDetection = on ? 1 : 0
            s.humanoidDetectionSensitivity = on ? 3 : 0
            break
        case "sound":
            s.soundDetectionSensitivity = on ? 3 : 0
            break
        case "vehicle":
            s.vehicleDetectionSensitivity = on ? 3 : 0
            break
        }
    }

    readonly property var groups: [
        { "kind": "mobile", "title": "移动侦测开关:", "level": "移动侦测灵敏度:", "supported": "isMobileDetection",
          "value": "mobileDetectionSensitivity" },
        { "kind": "humanoid", "title": "人形侦测开关:", "level": "人形侦测灵敏度:", "supported": "isHumanoidDetection",
          "value": "humanoidDetectionSensitivity" },
        { "kind": "sound", "title": "声音侦测开关:", "level": "声音侦测灵敏度:", "supported": "isSoundDetection",
          "value": "soundDetectionSensitivity" },
        { "kind": "vehicle", "title": "车辆侦测开关:", "level": "车辆侦测灵敏度:", "supported": "isVehicleDetection",
          "value": "vehicleDetectionSensitivity" }
    ]

    Flickable {
        anchors.fill: parent
        anchors.bottomMargin: 80
        contentHeight: content.height + 40
        clip: true

        Column {
            id: content
            x: 40
            y: 20
            spacing: 10

            Text {
                text: "事件消息提醒"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 15
                font.bold: true
                color: DetectionAlarmStyle.titleTextColor
            }
            Row {
                spacing: 10
                Text {
                    width: 120
                    anchors.verticalCenter: parent.verticalCenter
                    text: "消息提醒开关:"
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 14
                    color: DetectionAlarmStyle.labelTextColor
                }
                Switch {
                    objectName: "reminderSwitch"
                    checked: alarmPage.setting ? alarmPage.setting.messageReminder === 1 : false
                    onToggled: alarmPage.setting.messageReminder = checked ? 1 : 0
                }
            }
            Text {
                text: "开启后，设备侦测到报警事件时，客户端会收到消息"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 12
                color: DetectionAlarmStyle.noteTextColor
            }
            Text {
                text: "事件侦测"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 15
                font.bold: true
                color: DetectionAlarmStyle.titleTextColor
            }
            Repeater {
                model: alarmPage.groups
                Row {
                    id: group
                    objectName: "group_" + modelData.kind
                    readonly property int groupIndex: index
                    readonly property int level: alarmPage.setting ? alarmPage.setting[modelData.value] : 0
                    readonly property bool isOn: modelData.kind === "humanoid"
                                                 ? (alarmPage.setting ? alarmPage.setting.humanoidDetection === 1 : false)
                                                 : level !== 0
                    visible: alarmPage.setting ? alarmPage.setting[modelData.supported] : false
                    spacing: 10
                    Text {
                        width: 100
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.title
                        font.family: ScreenTools.fontFamily
                        font.pixelSize: 14
                        color: DetectionAlarmStyle.labelTextColor
                    }
                    Switch {
                        objectName: "switch_" + modelData.kind
                        checked: group.isOn
                        onToggled: alarmPage.toggle(modelData.kind, checked)
                    }
                    Text {
                        width: 116
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.level
                        font.family: ScreenTools.fontFamily
                        font.pixelSize: 14
                        color: DetectionAlarmStyle.labelTextColor
                    }
                    Repeater {
                        model: [{ "text": "远", "value": 3 }, { "text": "中", "value": 2 }, { "text": "近", "value": 1 }]
                        RadioButton {
                            objectName: "level_" + alarmPage.groups[group.groupIndex].kind + "_" + modelData.value
                            text: modelData.text
                            font.family: ScreenTools.fontFamily
                            font.pixelSize: 14
                            enabled: group.isOn
                            checked: group.level === modelData.value
                            onClicked: alarmPage.setting[alarmPage.groups[group.groupIndex].value] = modelData.value
                        }
                    }
                }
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
            onClicked: alarmPage.setting.closeWindow()
        }
        SettingButton {
            objectName: "saveButton"
            text: "保存"
            primary: true
            onClicked: alarmPage.save()
        }
    }
}
