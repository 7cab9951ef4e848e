import QtQuick 2.15
import QtQuick.Controls 2.15
import OCL.Enum 1.0
import ScreenTools 1.0
import Component.Login 1.0
import Component.Button 1.0

// Renames one camera of the device tree: an account camera on the cloud (the
// answer comes back as a rename result), a LAN camera at once. A refused or
// failed name keeps the typed text and says why.
ModalPage {
    id: dialog
    objectName: "reNameDialog"

    signal closePage()

    // The tree item to rename.
    property var item: null
    readonly property var deviceObj: typeof DispatchManager !== "undefined" && DispatchManager
                                     ? DispatchManager.deviceObj : null
    // The name sent to the cloud while its answer is awaited.
    property string pendingName: ""
    property bool requestPending: false
    // The name field and the error line of the page below the title bar.
    property var nameField: null
    property var errorText: null

    width: 410
    height: 190
    windowTitle: item ? item.deviceName : ""
    titleBarBgColor: ReNameDialogStyle.titleBarBgColor
    titleColor: ReNameDialogStyle.titleColor
    closeBtnBgColor: "transparent"
    colseBtnHoverColor: "#EEEEEE"
    colseBtnPressedColor: "red"
    closeButtonUrl: ReNameDialogStyle.closeButtonUrl_img
    hoverButtonUrl: ReNameDialogStyle.hoverButtonUrl_img
    pressedButtonUrl: ReNameDialogStyle.pressedButtonUrl_img
    closeImgWidth: 24
    closeImgHeight: 24
    logoVisiable: false

    function showError(text) {
        if (!errorText)
            return
        errorText.text = text
        errorText.visible = true
    }

    function closeDialog() {
        requestPending = false
        isVisible = false
        closePage()
    }

    function confirm() {
        if (!item || !deviceObj || requestPending)
            return
        if (!nameField)
            return
        var name = nameField.text
        var refusal = deviceObj.deviceNameError(name)
        if (refusal !== "") {
            showError(refusal)
            return
        }
        if (item.deviceMessage && item.deviceMessage.networkMode === 0) {
            if (!deviceObj.modifyOnLineIpcName(name, item)) {
                showError("更改名字失败")
                return
            }
            pendingName = name
            requestPending = true
            return
        }
        if (!deviceObj.modifyOneLanIpcName(name, item)) {
            showError("更改名字失败")
            return
        }
        closeDialog()
    }

    onCloseButtonClicked: closeDialog()

    // Only the answer to this dialog's own request counts.
    Connections {
        target: dialog.deviceObj
        function onGeneralObjetNofity(customCmd, customData) {
            if (customCmd !== OclEnum.CustomObjCmd.eReNameResultCmd || !dialog.requestPending)
                return
            dialog.requestPending = false
            if (Number(customData) === 1) {
                var name = dialog.pendingName
                var target = dialog.item
                dialog.closeDialog()
                if (target)
                    dialog.deviceObj.updateOneIpcName(name, target)
                return
            }
            dialog.showError("更改名字失败")
        }
    }

    customContent: Rectangle {
        color: ReNameDialogStyle.contentBgColor
        Component.onCompleted: {
            dialog.nameField = nameField
            dialog.errorText = errorText
        }

        TextField {
            id: nameField
            objectName: "nameField"
            x: 40
            y: 22
            width: parent.width - 80
            height: 36
            placeholderText: "请输入新的名字"
            font.family: ScreenTools.fontFamily
            font.pixelSize: 14
            selectByMouse: true
            background: Rectangle {
                radius: 4
                border.width: 1
                border.color: nameField.activeFocus ? ReNameDialogStyle.editActiveBorderColor
                                                    : ReNameDialogStyle.editBorderColor
            }
            onTextEdited: errorText.visible = false
            Keys.onReturnPressed: dialog.confirm()
        }
        Text {
            id: errorText
            objectName: "errorText"
            anchors.left: nameField.left
            anchors.top: nameField.bottom
            anchors.topMargin: 4
            width: nameField.width
            visible: false
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: ScreenTools.fontFamily
            font.pixelSize: 12
            color: ReNameDialogStyle.errorTextColor
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            spacing: 40
            DrawButton {
                objectName: "confirmButton"
                width: 100
                height: 36
                radius: 4
                borderWidth: 0
                buttonText: "确定"
                textPixelSize: 14
                normalBgColor: ReNameDialogStyle.confirmBtnBgColor
                hoverBgColor: ReNameDialogStyle.confirmBtnHoverColor
                pressedBgColor: ReNameDialogStyle.confirmBtnBgColor
                normalTextColor: ReNameDialogStyle.buttonTextColor
                hoverTextColor: ReNameDialogStyle.buttonTextColor
                pressedTextColor: ReNameDialogStyle.buttonTextColor
                onClicked: dialog.confirm()
            }
            DrawButton {
                objectName: "cancelButton"
                width: 100
                height: 36
                radius: 4
                borderWidth: 0
                buttonText: "取消"
                textPixelSize: 14
                normalBgColor: ReNameDialogStyle.cancelBtnBgColor
                hoverBgColor: ReNameDialogStyle.cancelBtnHoverColor
                pressedBgColor: ReNameDialogStyle.cancelBtnBgColor
                normalTextColor: ReNameDialogStyle.buttonTextColor
                hoverTextColor: ReNameDialogStyle.buttonTextColor
                pressedTextColor: ReNameDialogStyle.buttonTextColor
                onClicked: dialog.closeDialog()
            }
        }
    }
}
