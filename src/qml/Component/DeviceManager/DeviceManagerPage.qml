import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import InformationNotifier 1.0
import ScreenTools 1.0
import Component.Edit 1.0

// The device panel beside the video page: the device-list and alarm tabs,
// the tool buttons ("添加设备", "设备管理", "本地文件"), the name filter and
// the refresh. It owns the LAN search window, the management window and the
// settings window, each made on first use and then reused.
Rectangle {
    id: panel
    objectName: "deviceManagerPage"

    // How long the busy layer covers the panel after a refresh, in ms.
    property int refreshBusyInterval: 4000
    // 0 the device list, 1 the alarm messages.
    property int currentTab: 0

    readonly property var hub: typeof DispatchManager !== "undefined" ? DispatchManager : null
    readonly property var deviceObj: hub && hub.deviceObj ? hub.deviceObj : null
    readonly property var treeModel: deviceObj && deviceObj.deviceListModel ? deviceObj.deviceListModel : null
    readonly property bool busy: busyLayer.visible
    readonly property alias deviceListPage: deviceListPage
    readonly property alias lanSearchLoader: lanSearchLoader
    readonly property alias managerLoader: managerLoader
    readonly property alias settingLoader: settingLoader
    readonly property alias refreshBoxLoader: refreshBoxLoader
    readonly property alias alarmLoader: alarmLoader

    color: DeviceManagerPageStyle.panelBgColor

    onCurrentTabChanged: {
        if (currentTab === 1)
            alarmLoader.active = true
    }

    // The busy layer over the panel, for refresh and for the alarm page;
    // each call starts its time again.
    function showBusyLayer() {
        busyLayer.visible = true
        busyTimer.restart()
    }

    function hideBusyLayer() {
        busyTimer.stop()
        busyLayer.visible = false
    }

    function openLanSearch() {
        if (lanSearchLoader.item)
            lanSearchLoader.item.isVisible = true
        else
            lanSearchLoader.active = true
    }

    function openManager() {
        if (managerLoader.item)
            managerLoader.item.isVisible = true
        else
            managerLoader.active = true
    }

    function openLocalFiles() {
        if (deviceObj && typeof deviceObj.operateCapturePicture === "function")
            deviceObj.operateCapturePicture(2, "")
    }

    function askRefresh() {
        if (refreshBoxLoader.item)
            refreshBoxLoader.item.isVisible = true
        else
            refreshBoxLoader.active = true
    }

    function refresh() {
        showBusyLayer()
        if (deviceObj && typeof deviceObj.slotHandleRequestDeviceList === "function")
            deviceObj.slotHandleRequestDeviceList()
    }

    // What the settings window needs of a camera, by name, from a tree
    // item's record (name from the item).
    function settingInfoOfItem(item) {
        var r = item && item.deviceMessage ? item.deviceMessage : null
        if (!r)
            return null
        return {
            ip: r.ip, model: r.deviceModel, mac: r.mac, uid: r.uid, version: r.deviceVersion,
            online: r.isOnLine, name: item.deviceName, currentSsid: r.currentSsid, floodlight: r.floodlight,
            flipmirror: r.flipmirror, messageRemindersw: r.msgpushEnable, mobileDetection: r.mobileDetection,
            humanoidDetectionsw: r.humanoidDetection, humanoidDetectionst: r.humanoidDetectionSensitivity,
            soundDetection: r.soundDetection, vehicleDetection: r.vehicleDetection, networkMode: r.networkMode,
            bMobileDetection: r.isSupportMobileDetection, bHumanoidDetection: r.isSupportHumanoidDetection,
            bNightVisionSwitch: r.isSupportNightVisionSwitch, bImageRollovers: r.isSupportImageRollovers,
            bSoundDetection: r.isSupportSoundDetection, bVehicleDetection: r.isSupportVehicleDetection,
            bVolumeSet: r.isSupportVolumeSetting
        }
    }

    // The same from a row of the management table (its role names).
    function settingInfoOfRow(row) {
        if (!row)
            return null
        return {
            ip: row.ip, model: row.devModel, mac: row.mac, uid: row.uid, version: row.version,
            online: row.isOnLine, name: row.name, currentSsid: row.currentSsid, floodlight: row.floodlight,
            flipmirror: row.flipmirror, messageRemindersw: row.msgpushEnable, mobileDetection: row.mobileDetection,
            humanoidDetectionsw: row.humanoidDetection, humanoidDetectionst: row.humanoidDetectionSensitivity,
            soundDetection: row.soundDetection, vehicleDetection: row.vehicleDetection, networkMode: row.netMode,
            bMobileDetection: row.isSupportMobileDetection, bHumanoidDetection: row.isSupportHumanoidDetection,
            bNightVisionSwitch: row.isSupportNightVisionSwitch, bImageRollovers: row.isSupportImageRollovers,
            bSoundDetection: row.isSupportSoundDetection, bVehicleDetection: row.isSupportVehicleDetection,
            bVolumeSet: row.isSupportVolumeSetting
        }
    }

    // Opens the settings window of a camera, from the tree or (fromManager)
    // from the management table, which shows again when it closes. One entry
    // for a LAN or offline camera; five for an online account camera.
    function openDeviceSetting(info, fromManager) {
        if (!info)
            return
        if (!settingLoader.item)
            settingLoader.active = true
        var setting = settingLoader.item
        if (!setting)
            return
        setting.isFromManager = !!fromManager
        setting.clearModelData()
        setting.addModelData("基本信息", "", "设备基本信息", 0)
        if (info.online && info.networkMode === 0) {
            setting.addModelData("基本信息", "", "设备维护", 0)
            setting.addModelData("网络信息", "", "", 0)
            setting.addModelData("图像设置", "", "", 0)
            setting.addModelData("侦测报警", "", "", 0)
        }
        setting.setDeviceInfo(info.ip, info.model, info.mac, info.uid, info.version, info.online, info.name,
                              info.currentSsid, info.floodlight, info.flipmirror, info.messageRemindersw,
                              info.mobileDetection, info.humanoidDetectionsw, info.humanoidDetectionst,
                              info.soundDetection, info.vehicleDetection, 0, 0)
        setting.setSupportVisible(info.bMobileDetection, info.bHumanoidDetection, info.bNightVisionSwitch,
                                  info.bImageRollovers, info.bSoundDetection, info.bVehicleDetection,
                                  info.bVolumeSet)
        setting.showWindow()
        if (fromManager && managerLoader.item)
            managerLoader.item.isVisible = false
    }

    // The tabs.
    Row {
        id: tabRow
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 40

        Repeater {
            model: [
                { name: "deviceTab", text: "设备列表" },
                { name: "alarmTab", text: "告警消息" }
            ]
            delegate: Rectangle {
                id: tab
                objectName: modelData.name
                readonly property bool selected: panel.currentTab === index
                width: tabRow.width / 2
                height: tabRow.height
                color: selected ? DeviceManagerPageStyle.tabSelectedBgColor : DeviceManagerPageStyle.tabBgColor
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        source: index === 0
                                ? (tab.selected ? DeviceManagerPageStyle.deviceTabSelected_img
                                                : DeviceManagerPageStyle.deviceTab_img)
                                : (tab.selected ? DeviceManagerPageStyle.alarmTabSelected_img
                                                : DeviceManagerPageStyle.alarmTab_img)
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.text
                        font.family: ScreenTools.fontFamily
                        font.pixelSize: 14
                        font.bold: tab.selected
                        color: tab.selected ? DeviceManagerPageStyle.tabSelectedTextColor
                                            : DeviceManagerPageStyle.tabTextColor
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 2
                    visible: tab.selected
                    color: DeviceManagerPageStyle.tabIndicatorColor
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: panel.currentTab = index
                }
            }
        }
    }

    // The tool buttons.
    Row {
        id: toolRow
        anchors.top: tabRow.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56

        Repeater {
            model: [
                { name: "addDeviceButton", text: "添加设备", icon: "addDevice" },
                { name: "manageDeviceButton", text: "设备管理", icon: "manageDevice" },
                { name: "localFileButton", text: "本地文件", icon: "localFile" }
            ]
            delegate: Rectangle {
                id: tool
                objectName: modelData.name
                width: toolRow.width / 3
                height: toolRow.height
                color: toolArea.containsMouse ? DeviceManagerPageStyle.toolHoverBgColor : "transparent"
                Column {
                    anchors.centerIn: parent
                    spacing: 3
                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 22
                        height: 22
                        source: DeviceManagerPageStyle[modelData.icon + (toolArea.containsMouse ? "Hover_img" : "_img")]
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.text
                        font.family: ScreenTools.fontFamily
                        font.pixelSize: 12
                        color: toolArea.containsMouse ? DeviceManagerPageStyle.toolHoverTextColor
                                                      : DeviceManagerPageStyle.toolTextColor
                    }
                }
                MouseArea {
                    id: toolArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        if (index === 0)
                            panel.openLanSearch()
                        else if (index === 1)
                            panel.openManager()
                        else
                            panel.openLocalFiles()
                    }
                }
            }
        }
    }

    Rectangle {
        id: toolSplit
        anchors.top: toolRow.bottom
        width: parent.width
        height: 1
        color: DeviceManagerPageStyle.lineSplitColor
    }

    // The name filter and the refresh, with the device list only.
    Item {
        id: searchRow
        objectName: "searchRow"
        anchors.top: toolSplit.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: panel.currentTab === 0 ? 46 : 0
        visible: panel.currentTab === 0

        TextField {
            id: filterField
            objectName: "filterField"
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.right: refreshButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            height: 30
            leftPadding: 30
            placeholderText: "请输入设备名称搜索"
            placeholderTextColor: DeviceManagerPageStyle.searchHintColor
            color: DeviceManagerPageStyle.searchTextColor
            font.family: ScreenTools.fontFamily
            font.pixelSize: 12
            selectByMouse: true
            background: Rectangle {
                radius: 15
                color: DeviceManagerPageStyle.searchBgColor
                border.width: 1
                border.color: filterField.activeFocus ? DeviceManagerPageStyle.searchFocusBorderColor
                                                      : DeviceManagerPageStyle.searchBorderColor
                Image {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    source: DeviceManagerPageStyle.search_img
                }
            }
            onTextChanged: {
                if (panel.treeModel && typeof panel.treeModel.filterShowString === "function")
                    panel.treeModel.filterShowString(text)
            }
        }

        Rectangle {
            id: refreshButton
            objectName: "refreshButton"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            radius: 15
            color: refreshArea.containsMouse ? DeviceManagerPageStyle.toolHoverBgColor : "transparent"
            Image {
                anchors.centerIn: parent
                width: 20
                height: 20
                source: refreshArea.containsMouse ? DeviceManagerPageStyle.refreshHover_img
                                                  : DeviceManagerPageStyle.refresh_img
            }
            MouseArea {
                id: refreshArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: panel.askRefresh()
            }
        }
    }

    Item {
        id: tabContent
        anchors.top: searchRow.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        DeviceListPage {
            id: deviceListPage
            anchors.fill: parent
            visible: panel.currentTab === 0
            onDeviceSettingRequested: panel.openDeviceSetting(panel.settingInfoOfItem(item), false)
        }

        // The alarm messages, made when the tab is first chosen and kept.
        Loader {
            id: alarmLoader
            objectName: "alarmPage"
            anchors.fill: parent
            visible: panel.currentTab === 1
            active: false
            sourceComponent: Component {
                MessageInfoPage {
                    onShowBusyLayerRequested: panel.showBusyLayer()
                    onHideBusyLayerRequested: panel.hideBusyLayer()
                }
            }
        }
    }

    // Swallows every input over the panel while shown.
    MouseArea {
        id: busyLayer
        objectName: "panelBusyLayer"
        anchors.fill: parent
        z: 10
        visible: false
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel.accepted = true
        Rectangle {
            anchors.fill: parent
            color: DeviceManagerPageStyle.busyLayerColor
        }
        BusyIndicator {
            anchors.centerIn: parent
            running: busyLayer.visible
        }
    }

    Timer {
        id: busyTimer
        interval: panel.refreshBusyInterval
        repeat: false
        onTriggered: busyLayer.visible = false
    }

    Loader {
        id: lanSearchLoader
        objectName: "lanSearchLoader"
        active: false
        sourceComponent: Component {
            LanSearchPage {
                transientParent: panel.Window.window
            }
        }
    }

    Loader {
        id: managerLoader
        objectName: "managerLoader"
        active: false
        sourceComponent: Component {
            DeviceMamager {
                transientParent: panel.Window.window
                onSettingRequested: panel.openDeviceSetting(panel.settingInfoOfRow(row), true)
            }
        }
    }

    Loader {
        id: settingLoader
        objectName: "settingLoader"
        active: false
        sourceComponent: Component {
            DeviceSetting {
                transientParent: panel.Window.window
                onClosePage: {
                    if (isFromManager && managerLoader.item)
                        managerLoader.item.isVisible = true
                }
            }
        }
    }

    Loader {
        id: refreshBoxLoader
        objectName: "refreshBoxLoader"
        active: false
        sourceComponent: Component {
            MessageBox {
                objectName: "refreshMessageBox"
                transientParent: panel.Window.window
                windowTitle: "提示"
                showContent: "刷新设备可能导致一些正在播放的设备被关掉,确认继续刷新?"
                notifierType: InformationNotifier.EgenerateType
                onSendCmd: if (cmd === 2) panel.refresh()
            }
        }
    }

    Component.onDestruction: {
        // No window outlives the page while still shown.
        var loaders = [lanSearchLoader, managerLoader, settingLoader, refreshBoxLoader]
        for (var i = 0; i < loaders.length; ++i)
            if (loaders[i].item)
                loaders[i].item.isVisible = false
    }
}
