import QtQuick 2.15
import QtQuick.Window 2.15
import ScreenTools 1.0

// The preview of an alarm picture: the picture over the alarm type, the
// camera name and the date. Only an absolute http(s) address with a host is
// loaded.
Window {
    id: dialog
    objectName: "dialogImg"

    readonly property alias image: picture
    property string alarmType: ""
    property string deviceName: ""
    property string alarmDate: ""

    width: 700
    height: 500
    title: "预览"
    modality: Qt.ApplicationModal
    color: "#FFFFFF"

    function isWebAddress(url) {
        var text = String(url)
        return /^https?:\/\/([^\/?#@\s]*@)?[A-Za-z0-9.\-]+(:[0-9]+)?([\/?#][^\s]*)?$/i.test(text)
               || /^https?:\/\/([^\/?#@\s]*@)?\[[0-9A-Fa-f:.]+\](:[0-9]+)?([\/?#][^\s]*)?$/i.test(text)
    }

    function setInfo(imgUrl, type, device, date) {
        picture.source = isWebAddress(imgUrl) ? String(imgUrl) : ""
        alarmType = type === undefined || type === null ? "" : String(type)
        deviceName = device === undefined || device === null ? "" : String(device)
        alarmDate = date === undefined || date === null ? "" : String(date)
    }

    Image {
        id: picture
        objectName: "picture"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: texts.top
        anchors.bottomMargin: 8
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: false
    }

    Column {
        id: texts
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        spacing: 4
        Repeater {
            model: ["告警类型:" + dialog.alarmType, "设备名称:" + dialog.deviceName, dialog.alarmDate]
            Text {
                objectName: "infoLine" + index
                anchors.horizontalCenter: parent.horizontalCenter
                text: modelData
                textFormat: Text.PlainText
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: "#333333"
            }
        }
    }
}
