import QtQuick 2.15

// A picture button in one of three modes: hover (background colours follow
// the pointer), checked (a press toggles isChecked) or plain (pictures for
// normal, hover and pressed).
Rectangle {
    id: imageButton

    signal clicked()

    property bool buttonEnable: true
    property bool isHoverButton: false
    property bool isCheckedButton: false
    property bool isChecked: false

    property url image: ""
    property url hoverImage: ""
    property url pressImage: ""
    property url disableImage: ""
    property url checkedButtonCheckedImage: ""
    property url checkedButtonUnCheckedImage: ""

    property color normalColor: "transparent"
    property color hoverColor: "#EEEEEE"
    property color pressedColor: "#DDDDDD"

    property int imageWidth: width
    property int imageHeight: height

    // "normal", "hover" or "pressed", as the pointer left it.
    property string look: "normal"
    readonly property url currentImage: {
        if (!buttonEnable)
            return disableImage
        if (isCheckedButton) {
            if (look === "hover" && hoverImage != "")
                return hoverImage
            return isChecked ? checkedButtonCheckedImage : checkedButtonUnCheckedImage
        }
        if (isHoverButton)
            return image
        if (look === "pressed")
            return pressImage
        if (look === "hover")
            return hoverImage
        return image
    }

    width: 24
    height: 24
    color: isHoverButton && buttonEnable
           ? (look === "pressed" ? pressedColor : (look === "hover" ? hoverColor : normalColor))
           : "transparent"

    Image {
        id: picture
        objectName: "picture"
        anchors.centerIn: parent
        width: imageButton.imageWidth
        height: imageButton.imageHeight
        source: imageButton.currentImage
        opacity: imageButton.buttonEnable ? 1.0 : 0.3
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: imageButton.buttonEnable
        onEntered: imageButton.look = "hover"
        onExited: imageButton.look = "normal"
        onPressed: {
            if (imageButton.isCheckedButton) {
                imageButton.isChecked = !imageButton.isChecked
                imageButton.look = "normal"
            } else {
                imageButton.look = "pressed"
            }
        }
        onReleased: {
            if (imageButton.isCheckedButton)
                imageButton.look = "normal"
            else
                imageButton.look = containsMouse ? "hover" : "normal"
        }
        onClicked: imageButton.clicked()
    }

    onButtonEnableChanged: look = "normal"
}
