import QtQuick 2.15
import QtQuick.Controls 2.15
import ScreenTools 1.0

// The network page: the current network and its signal, IP and MAC; "更换"
// lists the networks the camera sees in the Wi-Fi window.
Item {
    id: networkPage
    objectName: "networkPage"

    property var setting: null
    readonly property var apWindow: apLoader.item

    function openWifiList() {
        setting.managerModel.getDeviceNetWorkInfo(setting.deviceUid)
        apLoader.active = true
        apLoader.item.isVisible = true
    }

    function handleResponse(type, d1, d2, d3, d4, d5, d6) {
        if (apLoader.item)
            apLoader.item.handleResponse(type, d1, d2, d3, d4, d5, d6)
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
                text: "网络名称:"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: NetworkInformationStyle.labelTextColor
            }
            Text {
                objectName: "networkNameText"
                width: 260
                anchors.verticalCenter: parent.verticalCenter
                text: networkPage.setting ? networkPage.setting.netWorkName : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: NetworkInformationStyle.valueTextColor
            }
            SettingButton {
                objectName: "changeWifiButton"
                text: "更换"
                onClicked: networkPage.openWifiList()
            }
        }
        Row {
            spacing: 10
            Text {
                width: 90
                text: "信号强度:"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: NetworkInformationStyle.labelTextColor
            }
            Text {
                objectName: "signalText"
                text: networkPage.setting ? (networkPage.setting.signalStrength + 100) + "%" : ""
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: NetworkInformationStyle.valueTextColor
            }
        }
        Row {
            spacing: 10
            Text {
                width: 90
                text: "IP地址:"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: NetworkInformationStyle.labelTextColor
            }
            Text {
                objectName: "ipText"
                text: networkPage.setting ? networkPage.setting.deviceIP : ""
                textFormat: Text.PlainText
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: NetworkInformationStyle.valueTextColor
            }
        }
        Row {
            spacing: 10
            Text {
                width: 90
                text: "MAC地址:"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: NetworkInformationStyle.labelTextColor
            }
            Text {
                objectName: "macText"
                text: networkPage.setting ? networkPage.setting.deviceMac : ""
                textFormat: Text.PlainText
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: NetworkInformationStyle.valueTextColor
            }
        }
    }

    Loader {
        id: apLoader
        active: false
        sourceComponent: DeviceAPList {
            setting: networkPage.setting
        }
    }
}
