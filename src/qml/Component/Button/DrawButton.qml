import QtQuick 2.15
import ScreenTools 1.0

// A drawn button with looks for normal, hover, pressed and disabled, each
// with its own optional picture on either side.
Rectangle {
    id: drawButton

    signal clicked()

    property bool isEnable: true
    property string buttonText: "登录"
    property int textPixelSize: 16
    property string fontFamily: ScreenTools.fontFamily
    property int borderWidth: 2

    property color normalBgColor: "#FFFFFF"
    property color normalBorderColor: "#004EEB"
    property color normalTextColor: "black"
    property color hoverBgColor: "#004EEB"
    property color hoverBorderColor: "#009DFF"
    property color hoverTextColor: "black"
    property color pressedBgColor: "#004EEB"
    property color pressedBorderColor: "#009DFF"
    property color pressedTextColor: "red"
    property color disableBgColor: "#EEEEEE"
    property color disableBorderColor: "gray"
    property color disableTextColor: "white"

    property url leftNormalImage: ""
    property url leftHoverImage: ""
    property url leftPressedImage: ""
    property url leftDisableImage: ""
    property url rightNormalImage: ""
    property url rightHoverImage: ""
    property url rightPressedImage: ""
    property url rightDisableImage: ""
    property int imageWidth: 20
    property int imageHeight: 20

    // "normal", "hover", "pressed" or "disable".
    property string look: isEnable ? "normal" : "disable"

    function pick(normal, hover, pressed, disable) {
        switch (look) {
        case "hover": return hover
        case "pressed": return pressed
        case "disable": return disable
        default: return normal
        }
    }

    onIsEnableChanged: look = isEnable ? "normal" : "disable"

    width: 200
    height: 40
    radius: 10
    border.width: borderWidth
    color: pick(normalBgColor, hoverBgColor, pressedBgColor, disableBgColor)
    border.color: pick(normalBorderColor, hoverBorderColor, pressedBorderColor, disableBorderColor)

    Row {
        anchors.centerIn: parent
        spacing: 6

        Image {
            objectName: "leftImage"
            width: drawButton.imageWidth
            height: drawButton.imageHeight
            anchors.verticalCenter: parent.verticalCenter
            source: drawButton.pick(drawButton.leftNormalImage, drawButton.leftHoverImage,
                                    drawButton.leftPressedImage, drawButton.leftDisableImage)
            visible: source != ""
        }

        Text {
            objectName: "buttonLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: drawButton.buttonText
            textFormat: Text.PlainText
            font.pixelSize: drawButton.textPixelSize
            font.family: drawButton.fontFamily
            color: drawButton.pick(drawButton.normalTextColor, drawButton.hoverTextColor,
                                   drawButton.pressedTextColor, drawButton.disableTextColor)
        }

        Image {
            objectName: "rightImage"
            width: drawButton.imageWidth
            height: drawButton.imageHeight
            anchors.verticalCenter: parent.verticalCenter
            source: drawButton.pick(drawButton.rightNormalImage, drawButton.rightHoverImage,
                                    drawButton.rightPressedImage, drawButton.rightDisableImage)
            visible: source != ""
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: drawButton.isEnable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onEntered: if (drawButton.isEnable) drawButton.look = "hover"
        onExited: if (drawButton.isEnable) drawButton.look = "normal"
        onPressed: if (drawButton.isEnable) drawButton.look = "pressed"
        onReleased: if (drawButton.isEnable) drawButton.look = containsMouse ? "hover" : "normal"
        onClicked: if (drawButton.isEnable) drawButton.clicked()
    }
}
