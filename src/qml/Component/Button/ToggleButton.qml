import QtQuick 2.15
import ScreenTools 1.0

// A pill switch with a sliding knob; a press flips it between "left" and
// "right".
Rectangle {
    id: toggleButton

    signal toggleRight()
    signal toggleLeft()

    property string stateString: "left"
    property string leftString: ""
    property string rightString: ""
    property color leftKnobColor: "#CCCCCC"
    property color rightKnobColor: "#0052D9"
    property color textColor: "#FFFFFF"
    property int textPixelSize: 10
    property string fontFamily: ScreenTools.fontFamily
    readonly property bool isRight: stateString === "right"

    width: 60
    height: 20
    radius: 13
    color: "#EAEAEA"

    Rectangle {
        id: knob
        objectName: "knob"
        width: toggleButton.width * 0.6
        height: toggleButton.height
        radius: toggleButton.radius
        x: toggleButton.isRight ? toggleButton.width - width : 0
        color: toggleButton.isRight ? toggleButton.rightKnobColor : toggleButton.leftKnobColor

        Behavior on x {
            NumberAnimation { duration: 200 }
        }

        Text {
            objectName: "knobText"
            anchors.centerIn: parent
            text: toggleButton.isRight ? toggleButton.rightString : toggleButton.leftString
            textFormat: Text.PlainText
            color: toggleButton.textColor
            font.pixelSize: toggleButton.textPixelSize
            font.family: toggleButton.fontFamily
        }
    }

    MouseArea {
        anchors.fill: parent
        onPressed: {
            if (toggleButton.isRight) {
                toggleButton.stateString = "left"
                toggleButton.toggleLeft()
            } else {
                toggleButton.stateString = "right"
                toggleButton.toggleRight()
            }
        }
    }
}
