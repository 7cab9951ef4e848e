import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import InformationNotifier 1.0
import Component.Edit 1.0

TestCase {
    id: testCase
    name: "MessageBox"
    when: windowShown

    property var box: null

    SignalSpy {
        id: cmdSpy
        signalName: "sendCmd"
    }

    function createBox(properties) {
        var component = Qt.createComponent("qrc:/Component/Edit/MessageBox.qml")
        compare(component.status, Component.Ready, component.errorString())
        box = component.createObject(null, properties)
        verify(box)
        cmdSpy.clear()
        cmdSpy.target = box
        return box
    }

    function part(name) {
        var item = findChild(box.contentItem, name)
        verify(item, name)
        return item
    }

    function init() {
        TestSupport.captureWarnings()
    }

    function cleanup() {
        if (box) {
            box.destroy()
            box = null
        }
        TestSupport.flushDeletes()
        compare(TestSupport.takeWarnings(), [])
    }

    function test_buttons_data() {
        return [
            { tag: "generate", type: InformationNotifier.EgenerateType, confirm: true, cancel: true },
            { tag: "ok", type: InformationNotifier.EokType, confirm: true, cancel: false },
            { tag: "cancel", type: InformationNotifier.EcancelType, confirm: false, cancel: true },
            { tag: "unset", type: undefined, confirm: true, cancel: true },
        ]
    }

    function test_buttons(data) {
        var props = { windowTitle: "类型" + data.tag, showContent: "内容 " + data.tag }
        if (data.type !== undefined)
            props.notifierType = data.type
        createBox(props)
        // Shown as soon as it is created.
        tryCompare(box, "visible", true)
        verify(TestSupport.waitExposed(box))
        verify(box.isVisible)
        compare(box.width, 400)
        compare(box.height, 200)
        var confirm = part("confirmButton")
        var cancel = part("cancelButton")
        compare(confirm.visible, data.confirm)
        compare(cancel.visible, data.cancel)
        if (data.confirm && data.cancel) {
            var a = confirm.mapToItem(null, 0, 0)
            var b = cancel.mapToItem(null, 0, 0)
            compare(b.x - (a.x + confirm.width), 40)
            compare(a.y, b.y)
        }
        if (data.confirm) {
            compare(confirm.width, 100)
            compare(confirm.height, 44)
        }
        verify(TestSupport.waitForFrame(box.contentItem))
        verify(TestSupport.saveWindowImage(box, "MessageBox-" + data.tag) !== "")
    }

    function test_commands_data() {
        return [
            { tag: "confirm", button: "confirmButton", cmd: 2 },
            { tag: "cancel", button: "cancelButton", cmd: 1 },
            { tag: "title-bar close", button: "closeButton", cmd: 1 },
        ]
    }

    function test_commands(data) {
        createBox({ notifierType: InformationNotifier.EgenerateType })
        tryCompare(box, "visible", true)
        verify(TestSupport.waitExposed(box))
        var button = data.button === "closeButton" ? findChild(box.contentItem, "closeButton") : part(data.button)
        verify(button)
        mouseClick(button)
        compare(cmdSpy.count, 1)
        compare(cmdSpy.signalArguments[0][0], data.cmd)
        compare(cmdSpy.signalArguments[0][1], box)
        compare(box.isVisible, false)
        compare(box.visible, false)
        // A hidden box shows again when asked.
        box.isVisible = true
        tryCompare(box, "visible", true)
        verify(TestSupport.waitExposed(box))
    }

    function longText(tag) {
        if (tag === "lines") {
            var lines = []
            for (var i = 1; i <= 30; ++i)
                lines.push("服务器消息第 " + i + " 行")
            lines.push("最后一行 END")
            return lines.join("\n")
        }
        // One long paragraph without line breaks, as a server sends it.
        var words = ""
        for (var j = 0; j < 60; ++j)
            words += "设备响应超时请稍后重试 "
        return words + "END"
    }

    function test_longContentScrolls_data() {
        return [ { tag: "lines" }, { tag: "paragraph" } ]
    }

    // A message longer than the box keeps every line: the box stays 400 x 200
    // and the text scrolls to its last line.
    function test_longContentScrolls(data) {
        var full = longText(data.tag)
        createBox({ windowTitle: "长消息", showContent: full, notifierType: InformationNotifier.EokType })
        tryCompare(box, "visible", true)
        verify(TestSupport.waitExposed(box))
        compare(box.width, 400)
        compare(box.height, 200)
        var content = part("contentText")
        compare(content.text, full)
        compare(content.textFormat, Text.PlainText)
        verify(content.lineCount > 5, "lines: " + content.lineCount)
        compare(content.truncated, false)
        // The whole text is laid out, none of it cut off at the bottom.
        verify(content.height >= content.implicitHeight)
        var view = part("contentFlick")
        verify(view.contentHeight > view.height + 40, view.contentHeight + " in " + view.height)
        var bar = part("contentScrollBar")
        verify(bar.visible)
        verify(bar.size < 1)
        compare(view.contentY, 0)
        verify(TestSupport.waitForFrame(box.contentItem))
        verify(TestSupport.saveWindowImage(box, "MessageBox-long-" + data.tag + "-top") !== "")
        // The wheel scrolls down to the end.
        for (var i = 0; i < 100 && !view.atYEnd; ++i)
            mouseWheel(view, view.width / 2, view.height / 2, 0, -120)
        tryVerify(function() { return view.atYEnd })
        verify(view.contentY > 0)
        // The text's bottom, its last line, is at the bottom of the view.
        var bottom = content.mapToItem(view, 0, content.height).y
        verify(Math.abs(bottom - view.height) <= 1, "bottom " + bottom + " view " + view.height)
        verify(bar.position + bar.size > 0.99)
        verify(TestSupport.waitForFrame(box.contentItem))
        verify(TestSupport.saveWindowImage(box, "MessageBox-long-" + data.tag + "-end") !== "")
        // And back up again.
        for (var k = 0; k < 100 && !view.atYBeginning; ++k)
            mouseWheel(view, view.width / 2, view.height / 2, 0, 120)
        tryVerify(function() { return view.atYBeginning })
    }

    // A short message stays in the middle of the box, without a scroll bar.
    function test_shortContentCentred() {
        createBox({ showContent: "短消息", notifierType: InformationNotifier.EokType })
        tryCompare(box, "visible", true)
        verify(TestSupport.waitExposed(box))
        var content = part("contentText")
        var view = part("contentFlick")
        compare(content.lineCount, 1)
        compare(view.contentHeight, view.height)
        compare(part("contentScrollBar").visible, false)
        var centre = content.mapToItem(view, 0, content.height / 2).y
        verify(Math.abs(centre - view.height / 2) <= 1)
    }

    function test_okTypeCloseSendsCancel() {
        createBox({ notifierType: InformationNotifier.EokType })
        tryCompare(box, "visible", true)
        verify(TestSupport.waitExposed(box))
        mouseClick(findChild(box.contentItem, "closeButton"))
        compare(cmdSpy.count, 1)
        compare(cmdSpy.signalArguments[0][0], 1)
        compare(box.visible, false)
    }

    function test_closeHides() {
        createBox({ notifierType: InformationNotifier.EokType })
        tryCompare(box, "visible", true)
        verify(TestSupport.waitExposed(box))
        box.close()
        tryCompare(box, "isVisible", false)
        box.isVisible = true
        tryCompare(box, "visible", true)
        verify(TestSupport.waitExposed(box))
    }

    function test_contentIsPlainText() {
        createBox({ showContent: "<b>x</b>", windowTitle: "<i>t</i>" })
        tryCompare(box, "visible", true)
        verify(TestSupport.waitExposed(box))
        var content = part("contentText")
        compare(content.text, "<b>x</b>")
        compare(content.textFormat, Text.PlainText)
        var plain = Qt.createQmlObject('import QtQuick 2.15; Text { textFormat: Text.PlainText; text: "<b>x</b>" }',
                                       testCase)
        plain.font = content.font
        // The tags are drawn, not applied.
        compare(content.implicitWidth, plain.implicitWidth)
        plain.destroy()
        var title = findChild(box.contentItem, "windowTitleText")
        compare(title.textFormat, Text.PlainText)
        compare(title.text, "<i>t</i>")
    }

    function test_defaults() {
        createBox({})
        compare(box.windowTitle, "提示")
        compare(box.showContent, "错误")
        verify(Qt.colorEqual(box.titleBarBgColor, "#F1F1F2"))
        compare(String(box.closeButtonUrl), MessageBoxStyle.closeButtonUrl_img)
        verify(Qt.colorEqual(box.confirmedBtnBgNormalColor, MessageBoxStyle.confirmedBtnBgNormalColor))
        compare(box.modality, Qt.ApplicationModal)
        verify(box.flags & Qt.FramelessWindowHint)
    }
}
