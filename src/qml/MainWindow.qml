import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import OCL.Enum 1.0
import InformationNotifier 1.0
import ScreenTools 1.0
import Component.DeviceManager 1.0
import Component.Edit 1.0
import Component.Login 1.0
import Component.VideoPage 1.0

// The main page: device panel beside the video page, the busy overlay and
// the snapshot fly-out, the message boxes, the settings window and the
// reactions of the sign-in flow.
Item {
    id: mainWindow
    objectName: "mainWindow"

    readonly property var previewObj: DispatchManager ? DispatchManager.previewObj : null
    readonly property var deviceObj: DispatchManager ? DispatchManager.deviceObj : null
    readonly property var loginObj: DispatchManager ? DispatchManager.loginObj : null

    // The wall shown now, and whether it fills the screen in the current mode.
    readonly property var activeWall: previewObj
                                      ? (previewObj.isOnLineVideo ? previewObj.onLineVideoListModel
                                                                  : previewObj.lanVideoListModel)
                                      : null
    readonly property bool activeWallFullScreen: {
        if (!activeWall || !deviceObj || deviceObj.pageOperateMode === undefined)
            return false
        if (deviceObj.pageOperateMode === OclEnum.DeviceOperateMode.ePreviewMode)
            return activeWall.isPreviewShowFullScreen === true
        return activeWall.isPlayBackShowFullScreen === true
    }

    // Told when the sign-out confirmation or the result box opens.
    signal quitLoginBoxRequested()
    signal mainWindowMessageRequested(string title, string content)

    // The message boxes opened on request that are still open. Holding them
    // here keeps the garbage collector off them while they are shown.
    property var messageBoxList: []

    function openQuitLoginBox() {
        quitLoginMessageBox.isVisible = true
        quitLoginBoxRequested()
    }

    function openMainWindowMessage(title, content) {
        mainWindowMessage.windowTitle = title
        mainWindowMessage.showContent = content
        mainWindowMessage.isVisible = true
        mainWindowMessageRequested(title, content)
    }

    // Opens a new box for the notifier's current message request.
    function openRequestedMessageBox() {
        var info = InformationNotifier.messageBoxInfo
        if (!info || info.length < 3)
            return null
        var component = Qt.createComponent("qrc:/Component/Edit/MessageBox.qml")
        if (component.status !== Component.Ready) {
            console.warn("message box cannot be created:", component.errorString())
            return null
        }
        // Without a parent, but opened from this page: it centres on the
        // main window's screen.
        var box = component.createObject(null, {
                                             "transientParent": mainWindow.Window.window,
                                             "windowTitle": String(info[0]),
                                             "showContent": String(info[1]),
                                             "notifierType": Number(info[2]),
                                             "isVisible": false
                                         })
        if (!box)
            return null
        box.sendCmd.connect(messageBoxClose)
        messageBoxList = messageBoxList.concat([box])
        box.isVisible = true
        return box
    }

    // Closes and destroys a box opened on request, whatever its command.
    function messageBoxClose(cmd, sender) {
        var index = messageBoxList.indexOf(sender)
        if (index < 0)
            return
        var rest = messageBoxList.slice()
        rest.splice(index, 1)
        messageBoxList = rest
        sender.isVisible = false
        sender.destroy()
    }

    // Shows the settings window, loading it the first time.
    function openSettingPage() {
        if (settingPageLoader.status === Loader.Null) {
            // Opened from this page: it centres on the main window's screen.
            settingPageLoader.setSource("qrc:/Component/AppSettingPage.qml",
                                        { "transientParent": mainWindow.Window.window })
            return
        }
        var page = settingPageLoader.item
        if (page && !page.isVisible)
            page.isVisible = true
    }

    function startCorvaneLogin() {
        if (!loginObj)
            return
        var result = loginObj.loginCorvane()
        if (result === OclEnum.LoginResult.eLoginQuitApp || result === OclEnum.LoginResult.eLoginCorvaneCloseUi)
            return
        if (result === OclEnum.LoginResult.eLoginFail) {
            openMainWindowMessage("登录结果提示", "登录失败")
            return
        }
        if (result !== OclEnum.LoginResult.eSuccess)
            return
        var next = loginObj.loginCorvaneToPellor(true)
        if (next === OclEnum.LoginResult.eLoginIng)
            return
        if (next !== OclEnum.LoginResult.eLoginFunctionCallFinished)
            openMainWindowMessage("登录结果提示", "登录失败")
    }

    // The own-account sign-in: the sign-in page shown again (also when it
    // is the current one), with the remembered sign-in.
    function openOwnAccountLogin() {
        loginMainPage.currentIndex = -1
        loginMainPage.currentIndex = 0
        loginMainPage.theloginPageItem.autoLogin()
    }

    // Shows a snapshot flying from a tile's rectangle to the device panel.
    function showCaptureScreen(imageName, x, y, w, h) {
        captureScreenControl.visible = false
        captureScreenControl.imageName = imageName
        captureScreenControlImage.source = "image://captureScreen/" + imageName
        captureScreenControl.x = x
        captureScreenControl.y = y
        captureScreenControl.width = w
        captureScreenControl.height = h
        captureScreenControl.visible = true
    }

    Rectangle {
        id: topLine
        objectName: "topLine"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 1
        color: MainWindowStyle.lineSplitColor
    }

    RowLayout {
        id: contentRow
        anchors.top: topLine.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        spacing: 0

        DeviceManagerPage {
            id: deviceManagerPage
            objectName: "deviceManagerPage"
            Layout.preferredWidth: 264
            Layout.fillHeight: true
            z: 1
            visible: !mainWindow.activeWallFullScreen
        }

        MainVideoPage {
            id: mainVideoPage
            objectName: "mainVideoPage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            onCaptureScreenRequested: {
                var p = mainVideoPage.mapToItem(mainWindow, x, y)
                mainWindow.showCaptureScreen(imageName, p.x, p.y, w, h)
            }
        }
    }

    Connections {
        target: mainWindow.loginObj
        ignoreUnknownSignals: true
        function onSignalLoginOperate(type) {
            if (type === OclEnum.LoginType.eHaveLogin) {
                mainWindow.openQuitLoginBox()
            } else if (type === OclEnum.LoginType.eNotLogin) {
                if (ScreenTools.isPellor) {
                    mainWindow.openOwnAccountLogin()
                } else if (ScreenTools.isCorvane) {
                    mainWindow.startCorvaneLogin()
                }
            }
        }
        function onGeneralObjetNofity(customCmd, customData) {
            if (customCmd !== OclEnum.CustomObjCmd.eLoginCorvaneToPellorResult || !customData)
                return
            if (customData[0] === "0")
                mainWindow.openMainWindowMessage("登录结果提示", customData.length > 1 ? customData[1] : "")
            else if (customData[0] === "1")
                InformationNotifier.isLogin = true
        }
    }

    Connections {
        target: mainWindow.previewObj
        ignoreUnknownSignals: true
        function onGeneralObjetNofity(customCmd, customData) {
            if (customCmd === OclEnum.CustomObjCmd.eMainWindowBusyIndicatorStatus)
                mainWindowBusyIndicator.visible = customData ? true : false
        }
    }

    Connections {
        target: InformationNotifier
        function onMessageBoxInfoChanged() {
            mainWindow.openRequestedMessageBox()
        }
        function onOpenSettingPage() {
            mainWindow.openSettingPage()
        }
    }

    // The own-account sign-in windows.
    LoginMainPage {
        id: loginMainPage
        objectName: "loginMainPage"
    }

    // Sign-out confirmation; only the confirm button.
    MessageBox {
        id: quitLoginMessageBox
        objectName: "quitLoginMessageBox"
        isVisible: false
        windowTitle: "退出登录提示"
        showContent: "所有在线的播放的设备将会停止,确定要退出吗?"
        notifierType: InformationNotifier.EokType
        onSendCmd: {
            if (cmd !== 2 || !mainWindow.loginObj)
                return
            if (ScreenTools.isPellor) {
                mainWindow.loginObj.logOut()
            } else if (ScreenTools.isCorvane) {
                mainWindow.loginObj.logOut()
                mainWindow.loginObj.logOutCorvane()
            }
        }
    }

    // Result of a sign-in; the flow fills title and content.
    MessageBox {
        id: mainWindowMessage
        objectName: "mainWindowMessage"
        isVisible: false
        windowTitle: ""
        showContent: ""
        notifierType: InformationNotifier.EokType
    }

    Loader {
        id: settingPageLoader
        objectName: "settingPageLoader"
    }

    Component.onDestruction: {
        // No box may outlive the page and the style maps it binds. Every
        // window is hidden first, so none is still shown when it is deleted.
        var boxes = messageBoxList
        messageBoxList = []
        for (var i = 0; i < boxes.length; ++i)
            boxes[i].isVisible = false
        quitLoginMessageBox.isVisible = false
        mainWindowMessage.isVisible = false
        if (settingPageLoader.item)
            settingPageLoader.item.isVisible = false
        for (var j = 0; j < boxes.length; ++j)
            boxes[j].destroy()
    }

    Rectangle {
        id: mainWindowBusyIndicator
        objectName: "mainWindowBusyIndicator"
        anchors.fill: parent
        opacity: 0.8
        visible: false
        z: 100
        color: "#FFFFFF"

        BusyIndicator {
            anchors.centerIn: parent
            running: mainWindowBusyIndicator.visible
        }

        MouseArea {
            objectName: "busyMouseArea"
            anchors.fill: parent
            enabled: mainWindowBusyIndicator.visible
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: wheel.accepted = true
        }
    }

    Rectangle {
        id: captureScreenControl
        objectName: "captureScreenControl"
        property string imageName: ""
        visible: false
        z: 90
        color: "transparent"
        border.color: "#FFFFFF"
        border.width: 1

        Image {
            id: captureScreenControlImage
            objectName: "captureScreenControlImage"
            anchors.fill: parent
            fillMode: Image.PreserveAspectFit
            cache: false
        }

        onVisibleChanged: {
            if (visible) {
                flyOut.restart()
                hideTimer.restart()
            } else {
                flyOut.stop()
                hideTimer.stop()
            }
        }

        ParallelAnimation {
            id: flyOut
            NumberAnimation { target: captureScreenControl; property: "x"; to: deviceManagerPage.x + 22; duration: 2000; easing.type: Easing.OutExpo }
            NumberAnimation { target: captureScreenControl; property: "y"; to: deviceManagerPage.height - 65; duration: 2000; easing.type: Easing.OutExpo }
            NumberAnimation { target: captureScreenControl; property: "width"; to: 20; duration: 2000; easing.type: Easing.OutExpo }
            NumberAnimation { target: captureScreenControl; property: "height"; to: 20; duration: 2000; easing.type: Easing.OutExpo }
        }

        Timer {
            id: hideTimer
            interval: 3000
            repeat: false
            onTriggered: captureScreenControl.visible = false
        }
    }
}
