import QtQuick 2.15
import ScreenTools 1.0

// A label that can act as a link: underlined with a pointing hand on hover.
Item {
    id: customText

    signal clicked()

    property string text: ""
    property color textColor: "#366EF4"
    property color lineColor: textColor
    property bool isLinkText: true
    property int textPixelSize: 12
    property string fontFamily: ScreenTools.fontFamily
    // 0 centred, 1 left, 2 top, 3 right, 4 bottom.
    property int alginMode: 0
    readonly property alias hovered: area.containsMouse

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight + 2

    Text {
        id: label
        objectName: "label"
        text: customText.text
        textFormat: Text.PlainText
        color: customText.textColor
        font.pixelSize: customText.textPixelSize
        font.family: customText.fontFamily
        x: customText.alginMode === 1 ? 0
                                       : (customText.alginMode === 3 ? customText.width - width
                                                                     : (customText.width - width) / 2)
        y: customText.alginMode === 2 ? 0
                                       : (customText.alginMode === 4 ? customText.height - height - 1
                                                                     : (customText.height - height) / 2)
    }

    Rectangle {
        objectName: "underline"
        anchors.top: label.bottom
        anchors.left: label.left
        width: label.width
        height: 1
        color: customText.lineColor
        visible: customText.isLinkText && area.containsMouse
    }

    MouseArea {
        id: area
        anchors.fill: label
        hoverEnabled: true
        cursorShape: customText.isLinkText ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: customText.clicked()
    }
}
