import QtQuick 2.15
import QtQuick.Window 2.15
import Component.Login 1.0
import Component.Edit 1.0
import ScreenTools 1.0

// Application settings: whether the tiles of both video walls show their
// numbers. The choice lasts for the run.
ModalPage {
    id: appSettingPage
    objectName: "appSettingPage"

    signal sendCmd(real cmd, var sender)

    readonly property var previewObj: typeof DispatchManager !== "undefined" && DispatchManager
                                      ? DispatchManager.previewObj : null

    // Shows or hides the tile numbers on the online wall, then the LAN wall.
    function setLogicIndexVisible(isVisible) {
        if (!previewObj)
            return
        var walls = [previewObj.onLineVideoListModel, previewObj.lanVideoListModel]
        for (var i = 0; i < walls.length; ++i) {
            if (walls[i])
                walls[i].setAllLogicIndexIsVisiable(isVisible)
        }
    }

    width: 410
    height: 210
    windowTitle: "应用程序设置"
    titleBarBgColor: "#F1F1F2"
    closeBtnBgColor: "transparent"
    colseBtnHoverColor: "#EEEEEE"
    colseBtnPressedColor: "red"
    closeButtonUrl: AppSettingPageStyle.closeButtonUrl_img
    hoverButtonUrl: AppSettingPageStyle.hoverButtonUrl_img
    pressedButtonUrl: AppSettingPageStyle.pressedButtonUrl_img
    closeImgWidth: 24
    closeImgHeight: 24
    titleColor: "#0F0F0F"
    logoVisiable: false

    onCloseButtonClicked: {
        sendCmd(1, appSettingPage)
        isVisible = false
    }

    customContent: Rectangle {
        color: "white"

        CustomCheckBox {
            id: indexCheckBox
            objectName: "indexCheckBox"
            anchors.centerIn: parent
            boxText: "视频窗口是否显示序号"
            textPixelSize: 20
            textBold: true
            onClicked: appSettingPage.setLogicIndexVisible(checked)
        }
    }
}
