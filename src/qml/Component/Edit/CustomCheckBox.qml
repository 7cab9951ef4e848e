import QtQuick 2.15
import QtQuick.Controls 2.15
import ScreenTools 1.0

// A check box, checked at creation, with a drawn or pictured 20 x 20 box.
CheckBox {
    id: checkBox

    property color boxBorderColor: "#21be2b"
    property color boxPressedBorderColor: "#17a81a"
    property bool isImageBox: false
    property url checkedImageUrl: ""
    property url hoverImageUrl: ""
    property url unCheckedImageUrl: ""
    property string boxText: ""
    property bool isTextShow: true
    property int textPixelSize: 14
    property bool textBold: false
    property string fontFamily: ScreenTools.fontFamily

    readonly property color currentBoxColor: down ? boxPressedBorderColor : boxBorderColor

    checked: true
    hoverEnabled: true
    text: boxText

    indicator: Item {
        implicitWidth: 20
        implicitHeight: 20
        x: checkBox.leftPadding
        y: (checkBox.height - height) / 2

        Rectangle {
            objectName: "drawnBox"
            anchors.fill: parent
            visible: !checkBox.isImageBox
            radius: 3
            color: "transparent"
            border.width: 1
            border.color: checkBox.currentBoxColor

            Rectangle {
                objectName: "checkMark"
                width: 12
                height: 12
                x: 4
                y: 4
                radius: 2
                color: checkBox.currentBoxColor
                visible: checkBox.checked
            }
        }

        Image {
            objectName: "imageBox"
            anchors.fill: parent
            visible: checkBox.isImageBox
            source: checkBox.checked ? checkBox.checkedImageUrl
                                     : (checkBox.hovered ? checkBox.hoverImageUrl : checkBox.unCheckedImageUrl)
        }
    }

    contentItem: Text {
        objectName: "boxLabel"
        visible: checkBox.isTextShow
        text: checkBox.text
        textFormat: Text.PlainText
        font.pixelSize: checkBox.textPixelSize
        font.bold: checkBox.textBold
        font.family: checkBox.fontFamily
        color: checkBox.currentBoxColor
        opacity: checkBox.enabled ? 1.0 : 0.3
        verticalAlignment: Text.AlignVCenter
        leftPadding: checkBox.indicator.width + checkBox.spacing
    }
}
