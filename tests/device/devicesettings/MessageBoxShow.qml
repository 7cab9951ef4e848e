import QtQuick 2.15

// Stands in for the device pages' message window while the resources have
// none: the same properties, nothing shown.
Item {
    property string messageTitle: ""
    property string messageInfo: ""
    property bool setVisible: false
}
