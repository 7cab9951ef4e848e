import QtQuick 2.15
import QtTest 1.15
import OCL.Enum 1.0
import InformationNotifier 1.0
import ScreenTools 1.0

// The main page's boxes and settings window, with a test hub.
Item {
    id: stage
    width: 1000
    height: 600

TestCase {
    id: testCase
    name: "MainWindow"
    when: windowShown

    property var mainPage: null
    readonly property var log: DispatchManager.log
    readonly property var login: DispatchManager.loginObj

    Component {
        id: pageLoader
        Loader {
            anchors.fill: parent
            source: "qrc:/MainWindow.qml"
        }
    }

    function init() {
        TestSupport.captureWarnings()
        log.clear()
        var loader = createTemporaryObject(pageLoader, stage)
        compare(loader.status, Loader.Ready)
        mainPage = loader.item
        verify(mainPage)
    }

    function cleanup() {
        mainPage = null
        ScreenTools.setBrandForTest(false)
        InformationNotifier.isLogin = false
        TestSupport.flushDeletes()
        compare(TestSupport.takeWarnings(), [])
    }

    function box(name) {
        var found = findChild(mainPage, name)
        verify(found, name)
        return found
    }

    function button(window, name) {
        var found = findChild(window.contentItem, name)
        verify(found, name)
        return found
    }

    function test_requestedBoxesStayOpenUntilAnswered() {
        InformationNotifier.setMessageBoxInfo("第一", "内容一", InformationNotifier.EgenerateType)
        InformationNotifier.setMessageBoxInfo("第二", "内容二", InformationNotifier.EokType)
        compare(mainPage.messageBoxList.length, 2)
        var first = mainPage.messageBoxList[0]
        var second = mainPage.messageBoxList[1]
        compare(first.windowTitle, "第一")
        compare(first.showContent, "内容一")
        compare(second.notifierType, InformationNotifier.EokType)
        tryCompare(first, "visible", true)
        verify(TestSupport.waitExposed(first))
        tryCompare(second, "visible", true)
        verify(TestSupport.waitExposed(second))

        // Nothing but the list holds them: they survive the collector.
        gc()
        TestSupport.collectGarbage()
        TestSupport.flushDeletes()
        compare(TestSupport.visibleWindowCount("第一"), 1)
        compare(TestSupport.visibleWindowCount("第二"), 1)

        mouseClick(button(first, "confirmButton"))
        compare(mainPage.messageBoxList.length, 1)
        compare(mainPage.messageBoxList[0], second)
        TestSupport.flushDeletes()
        compare(TestSupport.windowCount("第一"), 0)
        compare(TestSupport.visibleWindowCount("第二"), 1)

        mouseClick(button(second, "closeButton"))
        compare(mainPage.messageBoxList.length, 0)
        TestSupport.flushDeletes()
        compare(TestSupport.windowCount("第二"), 0)
    }

    function test_boxesLeftOpenGoWithThePage() {
        InformationNotifier.setMessageBoxInfo("留下", "x", InformationNotifier.EokType)
        tryCompare(mainPage.messageBoxList[0], "visible", true)
        var loader = mainPage.parent
        loader.source = ""
        TestSupport.flushDeletes()
        compare(TestSupport.windowCount("留下"), 0)
    }

    function test_signOutConfirmation() {
        var quitBox = box("quitLoginMessageBox")
        compare(quitBox.visible, false)
        login.signalLoginOperate(OclEnum.LoginType.eHaveLogin)
        tryCompare(quitBox, "visible", true)
        verify(TestSupport.waitExposed(quitBox))
        compare(quitBox.windowTitle, "退出登录提示")
        compare(quitBox.showContent, "所有在线的播放的设备将会停止,确定要退出吗?")
        compare(button(quitBox, "confirmButton").visible, true)
        compare(button(quitBox, "cancelButton").visible, false)

        // Closing does nothing but hide it.
        mouseClick(button(quitBox, "closeButton"))
        compare(quitBox.visible, false)
        compare(log.calls, [])

        // It opens again, and confirming signs out.
        login.signalLoginOperate(OclEnum.LoginType.eHaveLogin)
        tryCompare(quitBox, "visible", true)
        verify(TestSupport.waitExposed(quitBox))
        mouseClick(button(quitBox, "confirmButton"))
        compare(quitBox.visible, false)
        compare(log.calls, ["logOut", "logOutCorvane"])
    }

    function test_signInResult_data() {
        var R = OclEnum.LoginResult
        return [
            { tag: "quit app", first: R.eLoginQuitApp, second: R.eSuccess, failed: false, calls: 1 },
            { tag: "ui closed", first: R.eLoginCorvaneCloseUi, second: R.eSuccess, failed: false, calls: 1 },
            { tag: "sign-in failed", first: R.eLoginFail, second: R.eSuccess, failed: true, calls: 1 },
            { tag: "other result", first: R.eSystemError, second: R.eSuccess, failed: false, calls: 1 },
            { tag: "token exchange busy", first: R.eSuccess, second: R.eLoginIng, failed: false, calls: 2 },
            { tag: "token exchange done", first: R.eSuccess, second: R.eLoginFunctionCallFinished, failed: false, calls: 2 },
            { tag: "token exchange failed", first: R.eSuccess, second: R.eLoginFail, failed: true, calls: 2 },
            { tag: "token exchange other", first: R.eSuccess, second: R.eSuccess, failed: true, calls: 2 },
        ]
    }

    function test_signInResult(data) {
        login.loginCorvaneResult = data.first
        login.loginCorvaneToPellorResult = data.second
        login.signalLoginOperate(OclEnum.LoginType.eNotLogin)
        var expected = ["loginCorvane"]
        if (data.calls > 1)
            expected.push("loginCorvaneToPellor:true")
        compare(log.calls, expected)
        var message = box("mainWindowMessage")
        compare(message.isVisible, data.failed)
        if (data.failed) {
            compare(message.windowTitle, "登录结果提示")
            compare(message.showContent, "登录失败")
            compare(button(message, "cancelButton").visible, false)
            tryCompare(message, "visible", true)
        verify(TestSupport.waitExposed(message))
            mouseClick(button(message, "confirmButton"))
            compare(message.visible, false)
        }
    }

    function test_partnerSignInResult() {
        var message = box("mainWindowMessage")
        login.generalObjetNofity(OclEnum.CustomObjCmd.eLoginCorvaneToPellorResult, ["0", "账号已冻结"])
        tryCompare(message, "visible", true)
        verify(TestSupport.waitExposed(message))
        compare(message.windowTitle, "登录结果提示")
        compare(message.showContent, "账号已冻结")
        compare(InformationNotifier.isLogin, false)
        message.close()
        tryCompare(message, "isVisible", false)

        // Other commands are not sign-in results.
        login.generalObjetNofity(OclEnum.CustomObjCmd.eReNameResultCmd, ["1", "x"])
        compare(InformationNotifier.isLogin, false)

        login.generalObjetNofity(OclEnum.CustomObjCmd.eLoginCorvaneToPellorResult, ["1", "ok"])
        compare(InformationNotifier.isLogin, true)
        compare(message.isVisible, false)
    }

    // The page loaded again under a brand.
    function loadUnderBrand(pellor) {
        ScreenTools.setBrandForTest(pellor)
        compare(ScreenTools.isPellor, pellor)
        compare(ScreenTools.isCorvane, !pellor)
        var loader = mainPage.parent
        loader.source = ""
        loader.source = "qrc:/MainWindow.qml"
        compare(loader.status, Loader.Ready)
        mainPage = loader.item
    }

    function test_brandSignIn_data() {
        return [
            { tag: "corvane", pellor: false, signIn: ["loginCorvane"], signOut: ["logOut", "logOutCorvane"] },
            { tag: "pellor", pellor: true, signIn: [], signOut: ["logOut"] },
        ]
    }

    // Under the own-account brand a sign-in request shows the sign-in page,
    // again after it was closed; the partner brand starts the SDK sign-in.
    function test_brandSignIn(data) {
        loadUnderBrand(data.pellor)
        var pages = box("loginMainPage")
        var loginPage = pages.theloginPageItem
        compare(pages.currentIndex, -1)
        compare(loginPage.visible, false)

        login.signalLoginOperate(OclEnum.LoginType.eNotLogin)
        compare(log.calls, data.signIn)
        compare(pages.currentIndex, data.pellor ? 0 : -1)
        if (data.pellor) {
            tryCompare(loginPage, "visible", true)
            verify(TestSupport.waitExposed(loginPage))
            mouseClick(button(loginPage, "closeButton"))
            compare(loginPage.visible, false)
            compare(pages.currentIndex, 0)
            login.signalLoginOperate(OclEnum.LoginType.eNotLogin)
            tryCompare(loginPage, "visible", true)
            compare(pages.thesafePageAuth.visible, false)
        } else {
            compare(loginPage.visible, false)
        }
        compare(log.calls, data.signIn)

        log.clear()
        var quitBox = box("quitLoginMessageBox")
        login.signalLoginOperate(OclEnum.LoginType.eHaveLogin)
        tryCompare(quitBox, "visible", true)
        verify(TestSupport.waitExposed(quitBox))
        mouseClick(button(quitBox, "confirmButton"))
        compare(log.calls, data.signOut)
    }

    function test_settingsWindow() {
        var loader = box("settingPageLoader")
        compare(loader.status, Loader.Null)
        InformationNotifier.openSettingPage()
        compare(loader.status, Loader.Ready)
        var page = loader.item
        tryCompare(page, "visible", true)
        verify(TestSupport.waitExposed(page))
        compare(page.windowTitle, "应用程序设置")

        var check = findChild(page.contentItem, "indexCheckBox")
        mouseClick(check)
        compare(check.checked, false)
        compare(log.calls, ["online:false", "lan:false"])

        // Open again while shown: the same window, nothing else happens.
        InformationNotifier.openSettingPage()
        compare(loader.item, page)
        compare(page.visible, true)

        mouseClick(findChild(page.contentItem, "closeButton"))
        compare(page.visible, false)
        InformationNotifier.openSettingPage()
        compare(loader.item, page)
        tryCompare(page, "visible", true)
        verify(TestSupport.waitExposed(page))
        compare(findChild(page.contentItem, "indexCheckBox").checked, false)
        compare(TestSupport.windowCount("应用程序设置"), 1)
    }

    // The busy overlay follows the preview object's command 1 and swallows clicks.
    function test_busyOverlay() {
        var overlay = box("mainWindowBusyIndicator")
        var under = Qt.createQmlObject('import QtQuick 2.15; MouseArea { anchors.fill: parent; z: 50;'
                                       + ' property int clicks: 0; onClicked: clicks++ }', mainPage)
        var preview = DispatchManager.previewObj
        compare(overlay.visible, false)
        preview.generalObjetNofity(OclEnum.CustomObjCmd.eMainWindowBusyIndicatorStatus, true)
        compare(overlay.visible, true)
        mouseClick(mainPage, 500, 300)
        compare(under.clicks, 0)
        preview.generalObjetNofity(OclEnum.CustomObjCmd.eMainWindowBusyIndicatorStatus, 0)
        compare(overlay.visible, false)
        mouseClick(mainPage, 500, 300)
        compare(under.clicks, 1)
        preview.generalObjetNofity(OclEnum.CustomObjCmd.eMainWindowBusyIndicatorStatus, 1)
        compare(overlay.visible, true)
        preview.generalObjetNofity(OclEnum.CustomObjCmd.eMainWindowBusyIndicatorStatus, false)
        compare(overlay.visible, false)
        // Other commands, and the same command from another sender, change nothing.
        preview.generalObjetNofity(OclEnum.CustomObjCmd.eReNameResultCmd, true)
        login.generalObjetNofity(OclEnum.CustomObjCmd.eMainWindowBusyIndicatorStatus, true)
        compare(overlay.visible, false)
        under.destroy()
    }

    // A snapshot flies from its tile to the device panel, then hides.
    function test_captureFlyOut() {
        var flyOut = box("captureScreenControl")
        var panel = box("deviceManagerPage")
        var picture = box("captureScreenControlImage")
        mainPage.showCaptureScreen("flyout.png", 400, 200, 320, 180)
        compare(flyOut.visible, true)
        compare(flyOut.imageName, "flyout.png")
        // The URL keeps the provider name, as QUrl writes a host: in lower case.
        compare(String(picture.source), "image://capturescreen/flyout.png")
        tryCompare(picture, "status", Image.Ready)
        wait(2100)
        compare(flyOut.width, 20)
        compare(flyOut.height, 20)
        compare(flyOut.x, panel.x + 22)
        compare(flyOut.y, panel.height - 65)
        compare(flyOut.visible, true)
        tryCompare(flyOut, "visible", false, 1500)
    }

    // The video page's snapshot request starts the fly-out from the tile's
    // rectangle, moved into the main page's coordinates.
    function test_videoPageCaptureRequest() {
        var flyOut = box("captureScreenControl")
        var videoPage = box("mainVideoPage")
        var picture = box("captureScreenControlImage")
        var origin = videoPage.mapToItem(mainPage, 10, 20)
        verify(origin.x > 10)
        videoPage.captureScreenRequested("flyout.png", 10, 20, 160, 90)
        // The animation starts from there.
        compare(flyOut.x, origin.x)
        compare(flyOut.y, origin.y)
        compare(flyOut.width, 160)
        compare(flyOut.height, 90)
        compare(flyOut.visible, true)
        compare(flyOut.imageName, "flyout.png")
        compare(String(picture.source), "image://capturescreen/flyout.png")
        flyOut.visible = false
    }

    // The device panel hides while the shown wall fills the screen in the
    // current mode; without a wall or a mode it stays.
    function test_panelVisibility_data() {
        return [
            { tag: "online preview full", online: true, mode: 0, previewFull: true, playFull: false, device: true, shown: false },
            { tag: "online preview normal", online: true, mode: 0, previewFull: false, playFull: true, device: true, shown: true },
            { tag: "online playback full", online: true, mode: 1, previewFull: false, playFull: true, device: true, shown: false },
            { tag: "online playback normal", online: true, mode: 1, previewFull: true, playFull: false, device: true, shown: true },
            { tag: "lan preview full", online: false, mode: 0, previewFull: true, playFull: false, device: true, shown: false },
            { tag: "no device hub", online: true, mode: 0, previewFull: true, playFull: true, device: false, shown: true },
            { tag: "no wall", online: true, mode: 0, previewFull: true, playFull: true, device: true, shown: true, noWall: true },
        ]
    }

    function test_panelVisibility(data) {
        var preview = DispatchManager.previewObj
        var panel = box("deviceManagerPage")
        DispatchManager.setDeviceObjPresent(data.device)
        preview.restoreWalls()
        preview.isOnLineVideo = data.online
        var wall = data.online ? preview.onLineVideoListModel : preview.lanVideoListModel
        var other = data.online ? preview.lanVideoListModel : preview.onLineVideoListModel
        wall.isPreviewShowFullScreen = data.previewFull
        wall.isPlayBackShowFullScreen = data.playFull
        // The wall that is not shown never counts.
        other.isPreviewShowFullScreen = true
        other.isPlayBackShowFullScreen = true
        if (data.device)
            DispatchManager.deviceObj.pageOperateMode = data.mode
        if (data.noWall) {
            if (data.online)
                preview.onLineVideoListModel = null
            else
                preview.lanVideoListModel = null
        }
        compare(panel.visible, data.shown)
        compare(panel.width, 264)

        for (var w of [wall, other]) {
            w.isPreviewShowFullScreen = false
            w.isPlayBackShowFullScreen = false
        }
        preview.restoreWalls()
        preview.isOnLineVideo = true
        DispatchManager.setDeviceObjPresent(false)
        compare(panel.visible, true)
    }
}
}
