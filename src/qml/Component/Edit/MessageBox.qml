import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import Component.Login 1.0
import InformationNotifier 1.0
import ScreenTools 1.0

// A message with confirm and/or cancel. Confirm sends command 2, cancel and
// the title-bar close button command 1; the box hides after each.
ModalPage {
    id: messageBox
    objectName: "messageBox"

    signal sendCmd(real cmd, var sender)

    property string showContent: "错误"
    // A value of InformationNotifier.MessageBoxType; unset shows both buttons.
    property var notifierType: undefined

    property color confirmedBtnBgHoverColor: MessageBoxStyle.confirmedBtnBgHoverColor
    property color confirmedBtnBgNormalColor: MessageBoxStyle.confirmedBtnBgNormalColor
    property color confirmedBtnBgPressedColor: MessageBoxStyle.confirmedBtnBgPressedColor
    property color cancelBtnBgHoverColor: MessageBoxStyle.cancelBtnBgHoverColor
    property color cancelBtnBgNormalColor: MessageBoxStyle.cancelBtnBgNormalColor
    property color cancelBtnBgPressedColor: MessageBoxStyle.cancelBtnBgPressedColor

    readonly property bool typeIsKnown: notifierType === InformationNotifier.EgenerateType
                                        || notifierType === InformationNotifier.EokType
                                        || notifierType === InformationNotifier.EcancelType
    readonly property bool confirmShown: !typeIsKnown || notifierType !== InformationNotifier.EcancelType
    readonly property bool cancelShown: !typeIsKnown || notifierType !== InformationNotifier.EokType

    width: 400
    height: 200
    windowTitle: "提示"
    titleBarBgColor: "#F1F1F2"
    closeBtnBgColor: "transparent"
    colseBtnHoverColor: "#EEEEEE"
    colseBtnPressedColor: "red"
    closeButtonUrl: MessageBoxStyle.closeButtonUrl_img
    hoverButtonUrl: MessageBoxStyle.hoverButtonUrl_img
    pressedButtonUrl: MessageBoxStyle.pressedButtonUrl_img
    closeImgWidth: 24
    closeImgHeight: 24
    titleColor: "#0F0F0F"
    logoVisiable: false

    function confirm() {
        sendCmd(2, messageBox)
        isVisible = false
    }

    function cancel() {
        sendCmd(1, messageBox)
        isVisible = false
    }

    onCloseButtonClicked: cancel()

    customContent: Rectangle {
        color: "white"

        // A long message scrolls inside the box instead of being cut.
        Flickable {
            id: contentFlick
            objectName: "contentFlick"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: buttonRow.top
            anchors.topMargin: 16
            anchors.bottomMargin: 8
            // The scroll bar stands in the 10 px beside the text.
            anchors.leftMargin: 6
            anchors.rightMargin: 6
            clip: true
            contentWidth: width
            contentHeight: contentText.height
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds

            ScrollBar.vertical: ScrollBar {
                objectName: "contentScrollBar"
                policy: contentFlick.contentHeight > contentFlick.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            Text {
                id: contentText
                objectName: "contentText"
                x: 10
                width: contentFlick.width - 20
                // At least the view's height, so a short message stays centred.
                height: Math.max(contentFlick.height, implicitHeight)
                text: messageBox.showContent
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: "#010101"
                font.pixelSize: 16
                font.family: ScreenTools.fontFamily
            }
        }

        Row {
            id: buttonRow
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            spacing: 40

            BoxButton {
                objectName: "confirmButton"
                visible: messageBox.confirmShown
                text: "确 定"
                normalColor: messageBox.confirmedBtnBgNormalColor
                hoverColor: messageBox.confirmedBtnBgHoverColor
                pressedColor: messageBox.confirmedBtnBgPressedColor
                onClicked: messageBox.confirm()
            }

            BoxButton {
                objectName: "cancelButton"
                visible: messageBox.cancelShown
                text: "取 消"
                normalColor: messageBox.cancelBtnBgNormalColor
                hoverColor: messageBox.cancelBtnBgHoverColor
                pressedColor: messageBox.cancelBtnBgPressedColor
                onClicked: messageBox.cancel()
            }
        }
    }

    component BoxButton: Rectangle {
        id: button
        property alias text: label.text
        property color normalColor
        property color hoverColor
        property color pressedColor
        signal clicked()

        width: 100
        height: 44
        radius: 4
        color: area.pressed ? pressedColor : (area.containsMouse ? hoverColor : normalColor)

        Text {
            id: label
            anchors.centerIn: parent
            color: "white"
            font.pixelSize: 16
            font.family: ScreenTools.fontFamily
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.clicked()
        }
    }
}
