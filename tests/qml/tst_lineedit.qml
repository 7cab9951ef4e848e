import QtQuick 2.15
import QtTest 1.15
import Component.Edit 1.0

// TestCase itself is never visible: the controls go on this item.
Item {
    id: stage
    width: 400
    height: 200

    Rectangle {
        id: elsewhere
        width: 10
        height: 10
        y: 150
        focus: false
    }

TestCase {
    id: testCase
    name: "LineEdit"
    when: windowShown

    Component {
        id: editComponent
        LineEdit {
            rightOPenImageUrl: "qrc:/general/image/general/closeHover.png"
            rightCloseImageUrl: "qrc:/general/image/general/closeBtn.png"
        }
    }


    SignalSpy { id: eyeSpy; signalName: "rightButtonClicked" }
    SignalSpy { id: textSpy; signalName: "textChanged" }

    function init() {
        TestSupport.captureWarnings()
    }

    function cleanup() {
        compare(TestSupport.takeWarnings(), [])
    }

    function test_passwordEye() {
        var edit = createTemporaryObject(editComponent, stage, { isPwd: true })
        eyeSpy.target = edit
        var field = edit.editTextField
        compare(edit.theRightEyeIsOpen, false)
        compare(field.echoMode, TextInput.Password)
        var eye = findChild(edit, "eye")
        compare(String(eye.source), "qrc:/general/image/general/closeBtn.png")

        mouseClick(eye)
        compare(edit.theRightEyeIsOpen, true)
        compare(field.echoMode, TextInput.Normal)
        compare(String(eye.source), "qrc:/general/image/general/closeHover.png")
        compare(eyeSpy.count, 1)
        compare(eyeSpy.signalArguments[0][0], true)

        mouseClick(eye)
        compare(field.echoMode, TextInput.Password)
        compare(eyeSpy.count, 2)
        compare(eyeSpy.signalArguments[1][0], false)
    }

    function test_plainEditShowsText() {
        var edit = createTemporaryObject(editComponent, stage, { isPwd: false })
        compare(edit.editTextField.echoMode, TextInput.Normal)
        compare(edit.width, 262)
        compare(edit.height, 40)
    }

    function test_textChangedOnEachEdit() {
        var edit = createTemporaryObject(editComponent, stage, {})
        textSpy.target = edit
        edit.editTextField.forceActiveFocus()
        TestSupport.keyInto(edit.editTextField, Qt.Key_A, "a")
        TestSupport.keyInto(edit.editTextField, Qt.Key_B, "b")
        TestSupport.keyInto(edit.editTextField, Qt.Key_Backspace)
        compare(textSpy.count, 3)
        compare(edit.editText, "a")
    }

    function test_borderFollowsFocus() {
        var edit = createTemporaryObject(editComponent, stage, {})
        verify(Qt.colorEqual(edit.border.color, edit.enableColor))
        mouseClick(edit.editTextField)
        verify(edit.editTextField.activeFocus)
        verify(Qt.colorEqual(edit.border.color, "#9747ff"))
        elsewhere.forceActiveFocus()
        verify(!edit.editTextField.activeFocus)
        verify(Qt.colorEqual(edit.border.color, "gray"))
    }
}
}
