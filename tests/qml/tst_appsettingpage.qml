import QtQuick 2.15
import QtTest 1.15

TestCase {
    id: testCase
    name: "AppSettingPage"
    when: windowShown

    property var page: null
    readonly property var preview: DispatchManager.previewObj
    readonly property var log: DispatchManager.log

    SignalSpy { id: cmdSpy; signalName: "sendCmd" }

    function init() {
        TestSupport.captureWarnings()
        preview.restoreWalls()
        log.clear()
        var component = Qt.createComponent("qrc:/Component/AppSettingPage.qml")
        compare(component.status, Component.Ready, component.errorString())
        page = component.createObject(null)
        verify(page)
        cmdSpy.clear()
        cmdSpy.target = page
        tryCompare(page, "visible", true)
        verify(TestSupport.waitExposed(page))
    }

    function cleanup() {
        page.destroy()
        page = null
        TestSupport.flushDeletes()
        preview.restoreWalls()
        compare(TestSupport.takeWarnings(), [])
    }

    function checkBox() {
        var box = findChild(page.contentItem, "indexCheckBox")
        verify(box)
        return box
    }

    function test_look() {
        compare(page.windowTitle, "应用程序设置")
        compare(page.width, 410)
        compare(page.height, 210)
        var box = checkBox()
        compare(box.checked, true)
        compare(box.text, "视频窗口是否显示序号")
        compare(box.textPixelSize, 20)
        compare(box.textBold, true)
        compare(String(page.closeButtonUrl), AppSettingPageStyle.closeButtonUrl_img)
        verify(TestSupport.waitForFrame(page.contentItem))
        verify(TestSupport.saveWindowImage(page, "AppSettingPage") !== "")
    }

    function test_clicksReachBothWalls() {
        var box = checkBox()
        mouseClick(box)
        compare(box.checked, false)
        compare(log.calls, ["online:false", "lan:false"])
        mouseClick(box)
        compare(box.checked, true)
        compare(log.calls, ["online:false", "lan:false", "online:true", "lan:true"])
    }

    function test_closeHides() {
        mouseClick(findChild(page.contentItem, "closeButton"))
        compare(cmdSpy.count, 1)
        compare(cmdSpy.signalArguments[0][0], 1)
        compare(cmdSpy.signalArguments[0][1], page)
        compare(page.isVisible, false)
        compare(page.visible, false)
    }

    function test_missingWalls_data() {
        return [
            { tag: "no online wall", online: false, lan: true, calls: ["lan:false"] },
            { tag: "no lan wall", online: true, lan: false, calls: ["online:false"] },
            { tag: "no walls", online: false, lan: false, calls: [] },
        ]
    }

    function test_missingWalls(data) {
        if (!data.online)
            preview.onLineVideoListModel = null
        if (!data.lan)
            preview.lanVideoListModel = null
        mouseClick(checkBox())
        compare(log.calls, data.calls)
        compare(checkBox().checked, false)
    }
}
