import QtQuick 2.15
import ScreenTools 1.0

// A tab-like button whose colours follow buttonChecked, with an optional
// underline while selected.
Rectangle {
    id: canSelectButton

    signal clicked()

    property bool buttonChecked: false
    property bool buttonEnable: true
    property string buttonText: ""
    property color buttonSelectColor: "#004EEB"
    property color buttonUnSelectColor: "#FFFFFF"
    property color buttonTextSelectColor: "#FFFFFF"
    property color buttonTextUnSelectColor: "#000000"
    property color lineSelectColor: "#004EEB"
    property int lineHeight: 2
    property bool bIsLineVisiable: false
    property string fontFamily: "微软雅黑"
    property int textPixelSize: 10

    width: 60 * ScreenTools.scale
    height: 40 * ScreenTools.scale
    color: buttonChecked ? buttonSelectColor : buttonUnSelectColor
    opacity: buttonEnable ? 1.0 : 0.3

    Text {
        id: label
        objectName: "buttonLabel"
        anchors.centerIn: parent
        text: canSelectButton.buttonText
        textFormat: Text.PlainText
        font.family: canSelectButton.fontFamily
        font.pixelSize: canSelectButton.textPixelSize
        color: canSelectButton.buttonChecked ? canSelectButton.buttonTextSelectColor
                                             : canSelectButton.buttonTextUnSelectColor
    }

    Rectangle {
        objectName: "selectLine"
        anchors.top: label.bottom
        anchors.topMargin: 2
        anchors.horizontalCenter: label.horizontalCenter
        width: label.width
        height: canSelectButton.lineHeight
        color: canSelectButton.lineSelectColor
        visible: canSelectButton.buttonChecked && canSelectButton.bIsLineVisiable
    }

    MouseArea {
        anchors.fill: parent
        enabled: canSelectButton.buttonEnable
        onClicked: canSelectButton.clicked()
    }
}
