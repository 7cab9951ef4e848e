import QtQuick 2.15
import Component.Login 1.0

// Asks before the selected cloud recordings are deleted: "取消" reports 0,
// "确定删除" 1; the dialog hides after either.
ModalPage {
    id: dialog

    signal closeReuslt(real cmd)

    // How many recordings are selected.
    property real deleteCount: 0

    function answer(cmd) {
        isVisible = false
        closeReuslt(cmd)
    }

    width: 264
    height: 92
    titleBarIsVisiable: false
    windowTitle: "删除云录像"
    color: DeleteCloudFileDialogStyle.borderColor

    onCloseButtonClicked: answer(0)

    customContent: Rectangle {
        color: DeleteCloudFileDialogStyle.backgroundColor

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 14
            spacing: 8

            Image {
                objectName: "warningIcon"
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                source: DeleteCloudFileDialogStyle.warningIcon_img
            }
            Text {
                objectName: "questionText"
                anchors.verticalCenter: parent.verticalCenter
                text: "确定删除选中的%1个云录像？".arg(Math.round(dialog.deleteCount).toFixed(0))
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: DeleteCloudFileDialogStyle.textColor
            }
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            spacing: 12

            DialogButton {
                objectName: "cancelButton"
                text: "取消"
                normalColor: DeleteCloudFileDialogStyle.cancelButtonColor
                hoverColor: DeleteCloudFileDialogStyle.cancelButtonHoverColor
                textColor: DeleteCloudFileDialogStyle.cancelButtonTextColor
                borderColor: DeleteCloudFileDialogStyle.cancelButtonBorderColor
                onClicked: dialog.answer(0)
            }
            DialogButton {
                objectName: "confirmButton"
                text: "确定删除"
                normalColor: DeleteCloudFileDialogStyle.confirmButtonColor
                hoverColor: DeleteCloudFileDialogStyle.confirmButtonHoverColor
                textColor: DeleteCloudFileDialogStyle.confirmButtonTextColor
                borderColor: DeleteCloudFileDialogStyle.confirmButtonColor
                onClicked: dialog.answer(1)
            }
        }
    }

    component DialogButton: Rectangle {
        id: button
        property alias text: label.text
        property color normalColor
        property color hoverColor
        property color textColor
        property color borderColor
        signal clicked()

        width: 72
        height: 28
        radius: 4
        border.width: 1
        border.color: borderColor
        color: area.containsMouse ? hoverColor : normalColor

        Text {
            id: label
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: button.textColor
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.clicked()
        }
    }
}
