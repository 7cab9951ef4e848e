import QtQuick 2.15
import QtQuick.Controls 2.15
import OCL.Enum 1.0
import InformationNotifier 1.0
import ScreenTools 1.0

// The device tree beside the video walls: the account branch and the LAN
// branch with their cameras and lens rows. A double-click plays a camera (or,
// in playback mode, hands it to both playback items); a right click opens the
// camera's menu.
Rectangle {
    id: page
    objectName: "deviceListPage"

    // "设备设置" of a camera's menu; the settings window is opened by the host.
    signal deviceSettingRequested(var item)

    readonly property var hub: typeof DispatchManager !== "undefined" ? DispatchManager : null
    readonly property var deviceObj: hub ? hub.deviceObj : null
    readonly property var treeModel: deviceObj ? deviceObj.deviceListModel : null
    // The row made current by the last double-click on a leaf.
    property var currentItem: null
    // The camera the open menu is for.
    property var menuItem: null
    readonly property alias menu: deviceMenu
    readonly property alias renameLoader: renameLoader

    color: DeviceListPageStyle.devicepage_bg_color

    function isAccountCamera(item) {
        return item && item.deviceMessage && item.deviceMessage.networkMode === 0
    }

    // A leaf was double-clicked: preview plays it, playback hands it over.
    function activateLeaf(item) {
        currentItem = item
        if (!deviceObj)
            return
        if (deviceObj.pageOperateMode === OclEnum.DeviceOperateMode.ePreviewMode) {
            deviceObj.playDevice(item)
            return
        }
        if (hub.cloudObj)
            hub.cloudObj.setUpPlayBackVideoItemMsg(item.deviceMessage)
        if (hub.previewObj)
            hub.previewObj.setUpPlayBackVideoItemMsg(item.deviceMessage)
    }

    function openMenu(item, row, x, y) {
        menuItem = item
        var p = row.mapToItem(page, x, y)
        deviceMenu.x = p.x
        deviceMenu.y = p.y
        deviceMenu.open()
    }

    // A fresh dialog for every rename.
    function openRename(item) {
        renameLoader.active = false
        renameLoader.renameItem = item
        renameLoader.active = true
    }

    function containsScenePoint(item, scenePos) {
        var p = item.mapFromItem(null, scenePos.x, scenePos.y)
        return p.x >= 0 && p.y >= 0 && p.x < item.width && p.y < item.height
    }

    Connections {
        target: InformationNotifier
        function onMouseReleaseEventChanged(pos) {
            if (!deviceMenu.opened || !deviceMenu.contentItem)
                return
            if (!page.containsScenePoint(deviceMenu.contentItem, pos))
                deviceMenu.close()
        }
    }

    ListView {
        id: treeView
        objectName: "deviceTreeView"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: page.treeModel
        ScrollBar.vertical: ScrollBar {}
        delegate: branchDelegate
    }

    Component {
        id: branchDelegate
        Column {
            id: branchColumn
            readonly property var branch: model.Obj
            readonly property bool isAccountBranch: index === 0
            property bool expanded: true
            width: treeView.width

            Rectangle {
                objectName: "branchRow" + index
                width: parent.width
                height: 36
                color: DeviceListPageStyle.devicepage_branch_bg_color

                Image {
                    id: branchArrow
                    objectName: "branchArrow"
                    x: 8
                    width: 16
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter
                    source: branchColumn.expanded ? DeviceListPageStyle.devicepage_arrow_expanded_img
                                                  : DeviceListPageStyle.devicepage_arrow_collapsed_img
                }
                Text {
                    objectName: "branchName"
                    anchors.left: branchArrow.right
                    anchors.leftMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    text: branchColumn.branch ? branchColumn.branch.deviceName : ""
                    textFormat: Text.PlainText
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 14
                    font.bold: true
                    color: DeviceListPageStyle.devicepage_branch_text_color
                }
                MouseArea {
                    anchors.fill: parent
                    onPressed: deviceMenu.close()
                    onClicked: branchColumn.expanded = !branchColumn.expanded
                }
            }

            // The account branch without cameras: sign in, or bind one in the app.
            Item {
                objectName: "accountHint"
                width: parent.width
                height: 36
                visible: branchColumn.isAccountBranch && branchColumn.expanded && !!branchColumn.branch
                         && branchColumn.branch.childCount === 0
                Row {
                    x: 32
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        objectName: "accountHintText"
                        text: InformationNotifier.isLogin ? "您还未添加设备，请先在APP中绑定设备" : "您还未登录，请先"
                        font.family: ScreenTools.fontFamily
                        font.pixelSize: 12
                        color: DeviceListPageStyle.devicepage_hint_text_color
                    }
                    Text {
                        id: loginLink
                        objectName: "loginLink"
                        visible: !InformationNotifier.isLogin
                        text: "登录"
                        font.family: ScreenTools.fontFamily
                        font.pixelSize: 12
                        font.underline: true
                        color: DeviceListPageStyle.devicepage_login_link_color
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                if (page.hub && page.hub.loginObj)
                                    page.hub.loginObj.signalLoginOperate(OclEnum.LoginType.eNotLogin)
                            }
                        }
                    }
                }
            }

            // By count: each row takes its node from the current child list,
            // so no copy of an older list outlives the nodes it names.
            Repeater {
                model: branchColumn.expanded && branchColumn.branch ? branchColumn.branch.childList.length : 0
                delegate: Loader {
                    readonly property var cameraItem: branchColumn.branch ? branchColumn.branch.childList[index] : null
                    width: treeView.width
                    visible: !!cameraItem && cameraItem.isVisible
                    sourceComponent: cameraDelegate
                }
            }
        }
    }

    // A camera with its lens rows (a lens row is a camera row without icon
    // and menu).
    Component {
        id: cameraDelegate
        Column {
            id: cameraColumn
            readonly property var item: cameraItem
            property bool expanded: true
            width: treeView.width

            Loader {
                width: parent.width
                sourceComponent: rowComponent
                property var rowItem: cameraColumn.item
                property bool rowIsLens: false
                property var rowColumn: cameraColumn
            }
            Repeater {
                model: cameraColumn.expanded && cameraColumn.item ? cameraColumn.item.childList.length : 0
                delegate: Loader {
                    width: cameraColumn.width
                    sourceComponent: rowComponent
                    readonly property var rowItem: cameraColumn.item ? cameraColumn.item.childList[index] : null
                    property bool rowIsLens: true
                    property var rowColumn: null
                    visible: !!rowItem && rowItem.isVisible
                }
            }
        }
    }

    Component {
        id: rowComponent
        Rectangle {
            id: row
            objectName: "deviceRow:" + (rowItem && rowItem.deviceMessage ? rowItem.deviceMessage.uid : "")
                        + (rowIsLens && rowItem ? ":" + rowItem.deviceName : "")
            readonly property var item: rowItem
            readonly property bool isLens: rowIsLens
            readonly property bool hasChildren: !!item && item.childCount > 0
            readonly property bool online: item && item.deviceMessage ? item.deviceMessage.isOnLine : false
            readonly property bool selected: !!item && (page.currentItem === item || item.isPlaying === true)
            height: 36
            color: selected ? DeviceListPageStyle.devicepage_deviceList_device_itemBg_onLine_selected_color
                            : (rowArea.containsMouse ? DeviceListPageStyle.devicepage_deviceList_device_itemBg_hover_color
                                                     : "transparent")

            Image {
                id: cameraIcon
                objectName: "cameraIcon"
                x: 24
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                visible: !row.isLens
                source: row.selected ? DeviceListPageStyle.devicepage_camera_selected_img
                                     : (row.online ? DeviceListPageStyle.devicepage_camera_onLine_img
                                                   : DeviceListPageStyle.devicepage_camera_offLine_img)
            }
            Text {
                id: nameText
                objectName: "deviceName"
                x: row.isLens ? 56 : 50
                width: Math.min(implicitWidth, row.width - x - 80)
                anchors.verticalCenter: parent.verticalCenter
                text: row.item ? row.item.deviceName : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: ScreenTools.fontFamily
                font.pixelSize: 13
                color: row.online || row.isLens ? DeviceListPageStyle.devicepage_deviceList_device_text_color
                                                : DeviceListPageStyle.devicepage_deviceList_device_offLine_text_color
            }
            Rectangle {
                objectName: "offLineBadge"
                visible: !row.isLens && !row.online
                anchors.left: nameText.right
                anchors.leftMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                width: badgeText.implicitWidth + 8
                height: 16
                radius: 3
                color: DeviceListPageStyle.devicepage_offLine_badge_color
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: "离线"
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 10
                    color: "white"
                }
            }
            Image {
                objectName: "rowArrow"
                visible: row.hasChildren
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                source: rowColumn && rowColumn.expanded ? DeviceListPageStyle.devicepage_arrow_expanded_img
                                                        : DeviceListPageStyle.devicepage_arrow_collapsed_img
            }
            MouseArea {
                id: rowArea
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onPressed: if (mouse.button === Qt.LeftButton) deviceMenu.close()
                onClicked: {
                    if (mouse.button === Qt.RightButton) {
                        if (!row.isLens)
                            page.openMenu(row.item, row, mouse.x, mouse.y)
                        return
                    }
                    if (row.hasChildren && rowColumn)
                        rowColumn.expanded = !rowColumn.expanded
                }
                // The first click of a double-click already toggled a camera
                // with lenses; a leaf plays.
                onDoubleClicked: {
                    if (mouse.button !== Qt.LeftButton || row.hasChildren)
                        return
                    page.activateLeaf(row.item)
                }
            }
        }
    }

    Menu {
        id: deviceMenu
        objectName: "deviceMenu"
        font.family: ScreenTools.fontFamily

        MenuItem {
            objectName: "menuSettings"
            text: "设备设置"
            onTriggered: page.deviceSettingRequested(page.menuItem)
        }
        MenuItem {
            objectName: "menuRename"
            text: "重命名"
            onTriggered: page.openRename(page.menuItem)
        }
        MenuItem {
            objectName: "menuDelete"
            text: "删除"
            enabled: page.menuItem !== null && !page.isAccountCamera(page.menuItem)
            onTriggered: {
                if (page.deviceObj && page.menuItem)
                    page.deviceObj.deleteOneLanIpcName(page.menuItem)
            }
        }
    }

    Loader {
        id: renameLoader
        objectName: "renameLoader"
        active: false
        property var renameItem: null
        sourceComponent: Component {
            ReNameDialog {
                item: renameLoader.renameItem
                onClosePage: renameLoader.active = false
            }
        }
    }
}
