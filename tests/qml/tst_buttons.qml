import QtQuick 2.15
import QtTest 1.15
import Component.Button 1.0
import Component.Edit 1.0

// TestCase itself is never visible: the controls go on this item.
Item {
    id: stage
    width: 400
    height: 300

TestCase {
    id: testCase
    name: "Buttons"
    when: windowShown

    Component { id: drawComponent; DrawButton {} }
    Component {
        id: imageComponent
        ImageButton {
            isCheckedButton: true
            hoverImage: "qrc:/general/image/general/closeHover.png"
            checkedButtonCheckedImage: "qrc:/general/image/general/closePressed.png"
            checkedButtonUnCheckedImage: "qrc:/general/image/general/closeBtn.png"
            disableImage: "qrc:/general/image/general/closeBtn_2.png"
        }
    }
    Component { id: toggleComponent; ToggleButton { leftString: "关"; rightString: "开" } }
    Component { id: checkComponent; CustomCheckBox { boxText: "选项" } }
    Component { id: textComponent; CustomText { text: "忘记密码"; width: 100; height: 30 } }

    SignalSpy { id: clickSpy; signalName: "clicked" }
    SignalSpy { id: rightSpy; signalName: "toggleRight" }
    SignalSpy { id: leftSpy; signalName: "toggleLeft" }

    function init() {
        TestSupport.captureWarnings()
        clickSpy.clear()
    }

    function cleanup() {
        compare(TestSupport.takeWarnings(), [])
    }

    function test_disabledDrawButton() {
        var button = createTemporaryObject(drawComponent, stage, { isEnable: false })
        clickSpy.target = button
        compare(button.look, "disable")
        verify(Qt.colorEqual(button.color, "#EEEEEE"))
        mouseMove(button, 20, 20)
        mouseClick(button)
        compare(clickSpy.count, 0)
        compare(button.look, "disable")
        verify(Qt.colorEqual(button.color, "#EEEEEE"))
        verify(Qt.colorEqual(button.border.color, "gray"))

        // Enabled after creation: normal, then hover and a click.
        mouseMove(stage, 390, 290)
        button.isEnable = true
        compare(button.look, "normal")
        mouseMove(button, 20, 20)
        compare(button.look, "hover")
        verify(Qt.colorEqual(button.color, "#004EEB"))
        mousePress(button)
        compare(button.look, "pressed")
        mouseRelease(button)
        compare(clickSpy.count, 1)
        compare(button.look, "hover")
        mouseMove(stage, 390, 290)
        compare(button.look, "normal")
        button.isEnable = false
        compare(button.look, "disable")
    }

    function test_drawButtonDefaults() {
        var button = createTemporaryObject(drawComponent, stage, {})
        compare(button.width, 200)
        compare(button.height, 40)
        compare(button.radius, 10)
        compare(button.buttonText, "登录")
    }

    function test_checkedImageButton() {
        var button = createTemporaryObject(imageComponent, stage, {})
        clickSpy.target = button
        var picture = findChild(button, "picture")
        compare(button.isChecked, false)
        mouseClick(button)
        compare(button.isChecked, true)
        compare(String(picture.source), "qrc:/general/image/general/closePressed.png")
        compare(clickSpy.count, 1)
        mouseClick(button)
        compare(button.isChecked, false)
        compare(String(picture.source), "qrc:/general/image/general/closeBtn.png")

        button.buttonEnable = false
        mouseClick(button)
        compare(button.isChecked, false)
        compare(clickSpy.count, 2)
        compare(String(picture.source), "qrc:/general/image/general/closeBtn_2.png")
        compare(picture.opacity, 0.3)
    }

    function test_toggleButton() {
        var toggle = createTemporaryObject(toggleComponent, stage, {})
        rightSpy.target = toggle
        leftSpy.target = toggle
        compare(toggle.stateString, "left")
        compare(toggle.width, 60)
        compare(toggle.height, 20)
        mousePress(toggle)
        mouseRelease(toggle)
        compare(toggle.stateString, "right")
        compare(rightSpy.count, 1)
        compare(leftSpy.count, 0)
        var knob = findChild(toggle, "knob")
        tryCompare(knob, "x", toggle.width - knob.width)
        verify(Qt.colorEqual(knob.color, "#0052D9"))
        mousePress(toggle)
        compare(toggle.stateString, "left")
        compare(leftSpy.count, 1)
        compare(rightSpy.count, 1)
        toggle.stateString = "right"
        compare(findChild(toggle, "knobText").text, "开")
    }

    function test_checkBoxAndLinkText() {
        var box = createTemporaryObject(checkComponent, stage, {})
        compare(box.checked, true)
        mouseClick(box)
        compare(box.checked, false)
        box.enabled = false
        compare(findChild(box, "boxLabel").opacity, 0.3)

        var link = createTemporaryObject(textComponent, stage, {})
        clickSpy.target = link
        mouseClick(findChild(link, "label"))
        compare(clickSpy.count, 1)
    }
}
}
