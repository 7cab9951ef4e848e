import QtQuick 2.15

Rectangle {
    color: "#FFFFFF"
    Text {
        anchors.centerIn: parent
        text: "bare"
    }
}
