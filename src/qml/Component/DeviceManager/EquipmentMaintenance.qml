import QtQuick 2.15
import QtQuick.Controls 2.15
import ScreenTools 1.0

// The maintenance page: the camera's state, restart and reset; the online
// upgrade section (hidden unless onlineUpgradeVisible) and its dialog.
Item {
    id: maintenancePage
    objectName: "maintenancePage"

    property var setting: null
    property bool onlineUpgradeVisible: false
    // The version the last check offered ("" for none).
    property string newVersion: ""
    readonly property var updateDialog: updateLoader.item

    function restart() {
        setting.deviceSetWaiting("DeviceRestart")
        setting.managerModel.deviceRestart(setting.deviceUid)
    }

    function reset() {
        setting.deviceSetWaiting("DeviceReset")
        setting.managerModel.deviceReset(setting.deviceUid)
    }

    function checkUpdate() {
        setting.deviceSetWaiting("CheckDeviceVersion")
        setting.managerModel.checkDeviceUpdate(setting.deviceUid)
    }

    function handleResponse(type, d1, d2, d3, d4, d5, d6) {
        if (type === "CheckDeviceVersion") {
            if (setting.awaitedType !== type)
                return
            var version = d2 === undefined || d2 === null ? "" : String(d2)
            if (d1 === true && version !== "") {
                newVersion = version
                updateLoader.active = true
                var dialog = updateLoader.item
                dialog.uid = setting.deviceUid
                dialog.newVersion = version
                if (d3 !== undefined && d3 !== null && String(d3) !== "")
                    dialog.updataLog = String(d3)
                dialog.show()
            } else {
                newVersion = ""
                setting.showMessage("检查版本更新", d1 === true ? "已是最新版本!" : version)
            }
        } else if (type === "DeviceUpdateProgress") {
            if (updateLoader.item)
                updateLoader.item.takeProgress(d1)
        }
    }

    Column {
        x: 40
        y: 40
        spacing: 28

        Row {
            spacing: 10
            Text {
                width: 90
                text: "设备状态"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: EquipmentMaintenanceStyle.labelTextColor
            }
            Text {
                objectName: "stateText"
                text: maintenancePage.setting && maintenancePage.setting.deviceOnLine ? "在线" : "离线"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: maintenancePage.setting && maintenancePage.setting.deviceOnLine
                       ? EquipmentMaintenanceStyle.onLineTextColor : EquipmentMaintenanceStyle.offLineTextColor
            }
        }
        Row {
            spacing: 20
            SettingButton {
                objectName: "restartButton"
                width: 120
                text: "重启"
                onClicked: maintenancePage.restart()
            }
            SettingButton {
                objectName: "resetButton"
                width: 120
                text: "恢复默认设置"
                onClicked: maintenancePage.reset()
            }
        }
        Column {
            objectName: "upgradeSection"
            visible: maintenancePage.onlineUpgradeVisible
            spacing: 12
            Text {
                text: "在线升级"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                font.bold: true
                color: EquipmentMaintenanceStyle.labelTextColor
            }
            Row {
                spacing: 20
                Text {
                    objectName: "versionText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "固件版本:  " + (maintenancePage.setting ? maintenancePage.setting.deviceVersion : "")
                    textFormat: Text.PlainText
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 14
                    color: EquipmentMaintenanceStyle.valueTextColor
                }
                SettingButton {
                    objectName: "checkUpdateButton"
                    text: "检查更新"
                    onClicked: maintenancePage.checkUpdate()
                }
            }
        }
    }

    Loader {
        id: updateLoader
        active: false
        sourceComponent: DeviceUpdating {
            onClosed: maintenancePage.newVersion = newVersion
        }
    }
}
