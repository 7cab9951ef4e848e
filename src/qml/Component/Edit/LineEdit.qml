import QtQuick 2.15
import QtQuick.Controls 2.15
import ScreenTools 1.0

// A one-line edit with an icon at the left and, for passwords, an eye at the
// right that shows or hides the text. The text is never logged.
Rectangle {
    id: lineEdit

    signal rightButtonClicked(bool isChecked)
    signal textChanged()

    property url iconUrl: ""
    property color activeColor: "#9747ff"
    property color enableColor: "gray"
    property string placeholderText: ""
    property color editTextColor: "black"
    property int editTextFontPixSize: 20
    property color placeholderTextColor: "gray"
    property var validator: null
    property bool isPwd: false
    property url rightOPenImageUrl: ""
    property url rightCloseImageUrl: ""
    property bool isShowRightImage: true
    property bool isShowLeftImage: true
    property int leftImageWidth: 20
    property int leftImageHeight: 20
    property int rightImageWidth: 20
    property int rightImageHeight: 20
    property int buttonBorderWidth: 2
    property int buttonRadius: 4
    property int leftMargin: 5
    property int rightMargin: 5
    property int textMargin: 16
    property string fontFamily: ScreenTools.fontFamily

    readonly property string editText: textField.text
    property alias editTextField: textField
    property alias theRightEyeIsOpen: eye.isOpen
    property alias theLogoObj: logo

    width: 262
    height: 40
    radius: buttonRadius
    border.width: buttonBorderWidth
    border.color: textField.activeFocus ? activeColor : enableColor
    color: "white"

    Image {
        id: logo
        objectName: "leftIcon"
        anchors.left: parent.left
        anchors.leftMargin: lineEdit.leftMargin
        anchors.verticalCenter: parent.verticalCenter
        width: lineEdit.leftImageWidth
        height: lineEdit.leftImageHeight
        visible: lineEdit.isShowLeftImage
        source: lineEdit.iconUrl
    }

    TextField {
        id: textField
        objectName: "textField"
        anchors.left: logo.visible ? logo.right : parent.left
        anchors.leftMargin: logo.visible ? lineEdit.textMargin - lineEdit.leftMargin : lineEdit.leftMargin
        anchors.right: eye.visible ? eye.left : parent.right
        anchors.rightMargin: lineEdit.rightMargin
        anchors.verticalCenter: parent.verticalCenter
        height: parent.height - 2 * lineEdit.buttonBorderWidth
        background: null
        leftPadding: 0
        rightPadding: 0
        placeholderText: lineEdit.placeholderText
        placeholderTextColor: lineEdit.placeholderTextColor
        color: lineEdit.editTextColor
        font.pixelSize: lineEdit.editTextFontPixSize
        font.family: lineEdit.fontFamily
        selectByMouse: true
        validator: lineEdit.validator
        echoMode: lineEdit.isPwd && !eye.isOpen ? TextInput.Password : TextInput.Normal
        onTextChanged: lineEdit.textChanged()
    }

    Image {
        id: eye
        objectName: "eye"
        // A password starts hidden.
        property bool isOpen: false
        anchors.right: parent.right
        anchors.rightMargin: lineEdit.rightMargin
        anchors.verticalCenter: parent.verticalCenter
        width: lineEdit.rightImageWidth
        height: lineEdit.rightImageHeight
        visible: lineEdit.isShowRightImage
        source: isOpen ? lineEdit.rightOPenImageUrl : lineEdit.rightCloseImageUrl

        MouseArea {
            objectName: "eyeArea"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                eye.isOpen = !eye.isOpen
                lineEdit.rightButtonClicked(eye.isOpen)
            }
        }
    }
}
