import QtQuick 2.15
import ScreenTools 1.0
import Component.Login 1.0

// A small message window: the title and one centred message; larger for a
// message over ten characters. setVisible shows and hides it.
ModalPage {
    id: messageBox
    objectName: "messageBoxShow"

    property string messageTitle: ""
    property string messageInfo: ""
    property bool setVisible: false

    width: messageInfo.length > 10 ? 250 : 160
    height: messageInfo.length > 10 ? 150 : 110
    windowTitle: messageTitle
    isVisible: setVisible
    titleBarBgColor: MessageBoxShowStyle.titleBarBgColor
    titleColor: MessageBoxShowStyle.titleColor
    closeBtnBgColor: "transparent"
    colseBtnHoverColor: "#EEEEEE"
    colseBtnPressedColor: "red"
    closeButtonUrl: MessageBoxShowStyle.closeButtonUrl_img
    hoverButtonUrl: MessageBoxShowStyle.hoverButtonUrl_img
    pressedButtonUrl: MessageBoxShowStyle.pressedButtonUrl_img
    closeImgWidth: 24
    closeImgHeight: 24
    logoVisiable: false

    onSetVisibleChanged: isVisible = setVisible
    onIsVisibleChanged: if (setVisible !== isVisible) setVisible = isVisible

    onCloseButtonClicked: {
        messageInfo = ""
        setVisible = false
    }

    customContent: Rectangle {
        color: MessageBoxShowStyle.contentBgColor
        Text {
            objectName: "messageText"
            anchors.fill: parent
            anchors.margins: 8
            text: messageBox.messageInfo
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: ScreenTools.fontFamily
            font.pixelSize: 14
            font.bold: true
            color: MessageBoxShowStyle.messageTextColor
        }
    }
}
