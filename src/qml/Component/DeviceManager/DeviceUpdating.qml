import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Component.Login 1.0
import ScreenTools 1.0

// The firmware update dialog: the offered version with its log, then the
// progress of the upgrade. After "100" or "升级失败" it ignores progress
// until the next "立即更新".
ModalPage {
    id: deviceUpdating
    objectName: "deviceUpdating"

    signal closed()

    property string uid: ""
    property string newVersion: ""
    property string updataLog: "1.优化固件功能，提高用户体验。"
    property int updateProgress: 0
    // "", "升级成功" or "升级失败".
    property string updateState: ""
    // "info" (the offer) or "progress".
    property string view: "info"
    property bool progressEnded: false
    readonly property string hintText: updateState === "升级成功" ? "设备升级成功,等待设备重启!"
                                       : (updateState === "升级失败" ? "升级失败"
                                                                    : "升级过程中设备会重启，请勿断电,\n全程需要2-10分钟。")
    readonly property var managerModel: typeof DispatchManager !== "undefined" && DispatchManager
                                        && DispatchManager.deviceObj ? DispatchManager.deviceObj.deviceManagerModel
                                                                     : null

    width: 432
    height: 188
    isVisible: false
    windowTitle: "固件更新"
    titleColor: "#0F0F0F"
    titleBarBgColor: "#F1F1F2"
    logoVisiable: false
    colseBtnHoverColor: "#EEEEEE"
    closeImgWidth: 24
    closeImgHeight: 24

    onCloseButtonClicked: finish()

    function show() {
        view = "info"
        isVisible = true
    }

    function finish() {
        view = "info"
        isVisible = false
        closed()
    }

    function later() {
        newVersion = ""
        finish()
    }

    function updateNow() {
        if (newVersion === "")
            return
        updateProgress = 0
        updateState = ""
        progressEnded = false
        view = "progress"
        if (managerModel)
            managerModel.deviceUpdate(uid)
    }

    // A progress answer: "100" (done), "升级失败" or 0..99.
    function takeProgress(data) {
        if (progressEnded || view !== "progress")
            return
        var text = String(data)
        if (text === "100") {
            updateProgress = 100
            updateState = "升级成功"
            progressEnded = true
        } else if (text === "升级失败") {
            updateState = "升级失败"
            progressEnded = true
        } else if (/^[0-9]+$/.test(text) && Number(text) <= 99) {
            updateProgress = Number(text)
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        anchors.topMargin: 31
        color: "#FFFFFF"

        Item {
            objectName: "infoView"
            anchors.fill: parent
            visible: deviceUpdating.view === "info"
            Column {
                x: 24
                y: 16
                spacing: 10
                Text {
                    objectName: "versionText"
                    text: "检测到新版本:  " + deviceUpdating.newVersion
                    textFormat: Text.PlainText
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 14
                    color: "#0F0F0F"
                }
                Text {
                    objectName: "logText"
                    width: 380
                    height: 40
                    text: deviceUpdating.updataLog
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    elide: Text.ElideRight
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 13
                    color: "#5C5C5C"
                }
            }
            Row {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 16
                spacing: 16
                SettingButton {
                    objectName: "laterButton"
                    text: "以后再说"
                    onClicked: deviceUpdating.later()
                }
                SettingButton {
                    objectName: "updateNowButton"
                    text: "立即更新"
                    primary: true
                    enabled: deviceUpdating.newVersion !== ""
                    onClicked: deviceUpdating.updateNow()
                }
            }
        }

        Item {
            objectName: "progressView"
            anchors.fill: parent
            visible: deviceUpdating.view === "progress"
            Column {
                x: 24
                y: 14
                spacing: 10
                Text {
                    text: "固件升级中..."
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 14
                    color: "#0F0F0F"
                }
                Row {
                    spacing: 10
                    ProgressBar {
                        objectName: "progressBar"
                        width: 330
                        anchors.verticalCenter: parent.verticalCenter
                        from: 0
                        to: 100
                        value: deviceUpdating.updateProgress
                    }
                    Text {
                        objectName: "progressText"
                        text: deviceUpdating.updateProgress + "%"
                        font.family: ScreenTools.fontFamily
                        font.pixelSize: 13
                        color: "#0F0F0F"
                    }
                }
                Text {
                    objectName: "hintText"
                    text: deviceUpdating.hintText
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 13
                    color: deviceUpdating.updateState === "升级失败" ? "#E34D59" : "#5C5C5C"
                }
            }
        }
    }
}
