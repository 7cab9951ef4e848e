import QtQuick 2.15
import Component.Button 1.0

// The pan-tilt pad: a close button over a round pad with four press zones.
// A press inside exactly one zone emits its direction (up 1, left 0,
// right 2, down 3); the close button emits 4.
Item {
    id: panel

    signal clicked(int direction)

    // The zone held down now, or -1.
    property int pressedDirection: -1

    // The zones in pad coordinates, indexed by direction.
    readonly property var zones: [
        Qt.rect(0, 13.5, 47, 67),     // left
        Qt.rect(13.5, 0, 67, 47),     // up
        Qt.rect(47, 13.5, 47, 67),    // right
        Qt.rect(13.5, 47, 67, 47)     // down
    ]

    // The one zone that holds the point, or -1 (none, or an overlap).
    function directionAt(x, y) {
        var found = -1
        for (var d = 0; d < zones.length; ++d) {
            var r = zones[d]
            if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) {
                if (found !== -1)
                    return -1
                found = d
            }
        }
        return found
    }

    width: 94
    height: 94 + 22

    ImageButton {
        id: closeButton
        objectName: "ptzCloseButton"
        anchors.top: parent.top
        anchors.right: parent.right
        width: 20
        height: 20
        isHoverButton: true
        image: PtzControlPannelStyle.closeButton_img
        disableImage: PtzControlPannelStyle.closeButton_img
        onClicked: panel.clicked(4)
    }

    Image {
        id: pad
        objectName: "ptzPad"
        y: 22
        width: 94
        height: 94
        source: PtzControlPannelStyle.padBackground_img

        Repeater {
            model: [PtzControlPannelStyle.leftPressed_img, PtzControlPannelStyle.upPressed_img,
                PtzControlPannelStyle.rightPressed_img, PtzControlPannelStyle.downPressed_img]
            Image {
                objectName: "ptzPressed" + index
                x: panel.zones[index].x
                y: panel.zones[index].y
                width: panel.zones[index].width
                height: panel.zones[index].height
                source: modelData
                visible: panel.pressedDirection === index
            }
        }

        MouseArea {
            objectName: "ptzPadArea"
            anchors.fill: parent
            onPressed: {
                var d = panel.directionAt(mouse.x, mouse.y)
                panel.pressedDirection = d
                if (d !== -1)
                    panel.clicked(d)
            }
            onReleased: panel.pressedDirection = -1
            onCanceled: panel.pressedDirection = -1
        }
    }
}
