import QtQuick 2.15
import OCL.Enum 1.0
import Component.Button 1.0

// The video page's title bar: live view or playback, and in playback of an
// account camera the choice between card and cloud recordings.
Rectangle {
    id: titleBar

    // 0 live, 1 playback.
    property int whichButttonChecked: 0
    property var videoModel: null

    readonly property var previewObj: DispatchManager ? DispatchManager.previewObj : null
    readonly property var deviceObj: DispatchManager ? DispatchManager.deviceObj : null
    readonly property var cloudObj: DispatchManager ? DispatchManager.cloudObj : null

    readonly property var playBackMsg: previewObj && previewObj.playBackVideoItem
                                       ? previewObj.playBackVideoItem.deviceMsg : null
    readonly property bool showsSourceSwitch: whichButttonChecked === 1 && playBackMsg !== null
                                              && playBackMsg !== undefined && playBackMsg.uid !== ""
                                              && playBackMsg.networkMode === OclEnum.NetWorkModeType.eOnLineType
    readonly property int playBackMode: previewObj && previewObj.currentPlayBackMode !== undefined
                                        ? previewObj.currentPlayBackMode : 1

    function showLive() {
        if (whichButttonChecked === 0)
            return
        if (deviceObj)
            deviceObj.pageOperateMode = OclEnum.DeviceOperateMode.ePreviewMode
        if (cloudObj)
            cloudObj.resetPlayBackVideoItemMsg()
        if (previewObj)
            previewObj.resetPlayBackVideoItemMsg()
        whichButttonChecked = 0
    }

    function showPlayBack() {
        if (whichButttonChecked === 1)
            return
        if (deviceObj)
            deviceObj.pageOperateMode = OclEnum.DeviceOperateMode.ePlayBackMode
        whichButttonChecked = 1
        var tile = videoModel ? videoModel.currentVideoItem : null
        var msg = tile ? tile.deviceMsg : null
        if (!msg || !msg.uid)
            return
        if (cloudObj)
            cloudObj.setUpPlayBackVideoItemMsg(msg)
        if (previewObj)
            previewObj.setUpPlayBackVideoItemMsg(msg)
    }

    height: 62
    color: TitleBarPanelStyle.backgroundColor

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 24

        CanSelectButton {
            objectName: "liveButton"
            width: 72
            height: 40
            buttonText: "实时预览"
            textPixelSize: 16
            buttonChecked: titleBar.whichButttonChecked === 0
            bIsLineVisiable: true
            buttonSelectColor: TitleBarPanelStyle.backgroundColor
            buttonUnSelectColor: TitleBarPanelStyle.backgroundColor
            buttonTextSelectColor: TitleBarPanelStyle.modeButtonCheckedTextColor
            buttonTextUnSelectColor: TitleBarPanelStyle.modeButtonTextColor
            lineSelectColor: TitleBarPanelStyle.modeButtonCheckedLineColor
            onClicked: titleBar.showLive()
        }
        CanSelectButton {
            objectName: "playBackButton"
            width: 72
            height: 40
            buttonText: "录像回放"
            textPixelSize: 16
            buttonChecked: titleBar.whichButttonChecked === 1
            bIsLineVisiable: true
            buttonSelectColor: TitleBarPanelStyle.backgroundColor
            buttonUnSelectColor: TitleBarPanelStyle.backgroundColor
            buttonTextSelectColor: TitleBarPanelStyle.modeButtonCheckedTextColor
            buttonTextUnSelectColor: TitleBarPanelStyle.modeButtonTextColor
            lineSelectColor: TitleBarPanelStyle.modeButtonCheckedLineColor
            onClicked: titleBar.showPlayBack()
        }
    }

    Rectangle {
        objectName: "sourceSwitch"
        anchors.centerIn: parent
        visible: titleBar.showsSourceSwitch
        width: 200
        height: 32
        radius: 16
        color: TitleBarPanelStyle.pillBackgroundColor

        Row {
            anchors.centerIn: parent
            spacing: 4
            Repeater {
                model: ["卡存视频", "云存视频"]
                Rectangle {
                    objectName: index === 0 ? "cardPill" : "cloudPill"
                    readonly property bool current: titleBar.playBackMode === index + 1
                    width: 96
                    height: 28
                    radius: 14
                    color: current ? TitleBarPanelStyle.pillCheckedColor : TitleBarPanelStyle.pillBackgroundColor
                    Text {
                        anchors.centerIn: parent
                        text: modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: parent.current ? TitleBarPanelStyle.pillCheckedTextColor
                                              : TitleBarPanelStyle.pillTextColor
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: if (titleBar.previewObj) titleBar.previewObj.currentPlayBackMode = index + 1
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 1
        color: TitleBarPanelStyle.bottomLineColor
    }
}
