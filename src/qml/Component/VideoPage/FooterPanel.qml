import QtQuick 2.15
import OCL.Enum 1.0
import InformationNotifier 1.0
import Component.Button 1.0

// The footer of one video wall: the selected tile's controls, the pager,
// the order and layout menus and the full-screen button.
Rectangle {
    id: footer

    // The wall, and whether it is the account wall.
    property var videoModel: null
    property bool isOnLineWall: true

    // A pager click or a layout choice leaves a maximised tile first.
    signal returnToGridRequested()

    readonly property var currentPage: videoModel && videoModel.currentPage ? videoModel.currentPage : null
    readonly property var currentVideoItem: videoModel && videoModel.currentVideoItem ? videoModel.currentVideoItem
                                                                                    : null
    readonly property var deviceMsg: currentVideoItem && currentVideoItem.deviceMsg ? currentVideoItem.deviceMsg : null
    readonly property var task: currentVideoItem && currentVideoItem.controlTask ? currentVideoItem.controlTask : null
    readonly property int videoIndex: deviceMsg ? deviceMsg.videoIndex : 0

    readonly property bool isLensPlaying: task ? (videoIndex === 0 ? task.isPlayVideo1 : task.isPlayVideo2) === true
                                               : false
    readonly property bool isLensRecording: task ? (videoIndex === 0 ? task.isSaveMp4ToVideo1File
                                                                      : task.isSaveMp4ToVideo2File) === true
                                                 : false
    readonly property bool isTalking: task ? task.talkChannelId !== undefined && task.talkChannelId !== -1 : false
    readonly property bool isPanTiltOpen: task ? task.isWheelControlPtzOpen === true : false

    readonly property var clarityNames: ["超清", "高清", "流畅"]
    readonly property string clarityText: {
        if (!task || task.videoClarity === undefined)
            return "高清"
        return task.videoClarity === 0 ? "超清" : (task.videoClarity === 1 ? "高清" : "流畅")
    }
    readonly property var layoutNames: ["1画面", "4画面", "9画面"]
    readonly property var sortNames: ["顺序排序", "上次排序"]
    property int sortChoice: 0

    // Pager state: the page numbers on the three buttons, the page shown and
    // the page count.
    property var pagerNumbers: []
    property int pagerCurrent: 0
    property int pagerCount: 0
    readonly property bool previousEnabled: pagerCount > 0 && pagerCurrent > 1
    readonly property bool nextEnabled: pagerCount > 0 && pagerCurrent < pagerCount

    // The three page numbers shown for page p of n.
    function pagerWindow(n, p) {
        var numbers = []
        if (n > 3) {
            var full = 3 * Math.floor(n / 3)
            if (p <= 3) {
                numbers = [1, 2, 3]
            } else if (p > full) {
                numbers = [full + 1]
                if (n % 3 === 2)
                    numbers.push(full + 2)
            } else {
                var r = p % 3
                var first = r === 0 ? p - 2 : (r === 1 ? p : p - 1)
                numbers = [first, first + 1, first + 2]
            }
        } else {
            for (var i = 1; i <= n; ++i)
                numbers.push(i)
        }
        return numbers
    }

    function recomputePager() {
        var page = currentPage
        if (!page)
            return
        var n = page.pageCount
        if (!(n > 0))
            return
        pagerNumbers = pagerWindow(n, page.pageIndex)
        pagerCurrent = page.pageIndex
        pagerCount = n
    }

    function goToPage(pageIndex) {
        if (!videoModel)
            return
        returnToGridRequested()
        videoModel.switchToPage(pageIndex)
        recomputePager()
    }

    // The layout change's page: the one that holds the selected tile.
    function followCurrentPage() {
        if (!pagerReady)
            return
        recomputePager()
        if (videoModel && currentPage)
            videoModel.switchToPage(currentPage.pageIndex)
    }
    property bool pagerReady: false
    onCurrentPageChanged: followCurrentPage()
    Component.onCompleted: {
        pagerReady = true
        followCurrentPage()
    }

    Connections {
        target: footer.currentPage
        ignoreUnknownSignals: true
        function onActivePageIndexChanged() { footer.recomputePager() }
        function onPageCountChanged() { footer.recomputePager() }
    }

    // Menus.
    property var openMenu: null
    function toggleMenu(menu) {
        openMenu = openMenu === menu ? null : menu
    }
    function closeMenus() {
        openMenu = null
    }
    function contains(item, scenePos) {
        if (!item || !item.visible)
            return false
        var p = item.mapFromItem(null, scenePos.x, scenePos.y)
        return p.x >= 0 && p.y >= 0 && p.x < item.width && p.y < item.height
    }
    onVisibleChanged: if (!visible) closeMenus()

    Connections {
        target: InformationNotifier
        function onMouseReleaseEventChanged(pos) {
            var menu = footer.openMenu
            if (!menu)
                return
            if (!footer.contains(menu, pos) && !footer.contains(menu.button, pos))
                footer.closeMenus()
        }
        function onLoginChanged() {
            if (InformationNotifier.isLogin)
                return
            if (footer.openMenu === clarityMenu || footer.openMenu === layoutMenu
                    || (footer.isOnLineWall && footer.openMenu === sortMenu))
                footer.closeMenus()
        }
    }

    height: 72
    color: FooterPanelStyle.backgroundColor

    Rectangle {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 1
        color: FooterPanelStyle.topLineColor
    }

    component MenuButton: Rectangle {
        id: menuButton
        signal clicked()
        property string text: ""
        width: 84
        height: 28
        radius: 2
        color: FooterPanelStyle.backgroundColor
        border.color: FooterPanelStyle.menuButtonBorderColor
        border.width: 1
        Text {
            objectName: "buttonLabel"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: menuButton.text
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: FooterPanelStyle.textColor
        }
        Image {
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            source: FooterPanelStyle.menuArrowButton_img
        }
        MouseArea {
            anchors.fill: parent
            onClicked: menuButton.clicked()
        }
    }

    // A list of entries above its button; the checked entry is coloured.
    component Menu: Rectangle {
        id: menu
        signal chosen(int index)
        property var button: null
        property var entries: []
        property int checkedIndex: -1
        visible: footer.openMenu === menu
        z: 10
        width: button ? button.width : 84
        height: entries.length * 30 + 4
        x: visible && button ? footer.mapFromItem(button.parent, button.x, 0).x : 0
        y: -height - 2
        color: FooterPanelStyle.menuColor
        border.color: FooterPanelStyle.menuBorderColor
        border.width: 1
        Column {
            x: 1
            y: 2
            Repeater {
                model: menu.entries
                Rectangle {
                    objectName: "menuEntry" + index
                    property string text: modelData
                    width: menu.width - 2
                    height: 30
                    color: entryArea.containsMouse ? FooterPanelStyle.menuItemHoverColor : FooterPanelStyle.menuColor
                    Text {
                        anchors.centerIn: parent
                        text: modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: index === menu.checkedIndex ? FooterPanelStyle.menuItemCheckedTextColor
                                                            : FooterPanelStyle.menuItemTextColor
                    }
                    MouseArea {
                        id: entryArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            footer.closeMenus()
                            menu.chosen(index)
                        }
                    }
                }
            }
        }
    }

    component FooterButton: ImageButton {
        width: 32
        height: 32
        imageWidth: 24
        imageHeight: 24
        isHoverButton: true
        disableImage: image
    }

    Row {
        id: controls
        objectName: "tileControls"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        MenuButton {
            id: clarityButton
            objectName: "clarityButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 64
            visible: footer.deviceMsg ? footer.deviceMsg.isSupportClarity === true : false
            text: footer.clarityText
            onClicked: footer.toggleMenu(clarityMenu)
        }
        FooterButton {
            objectName: "playButton"
            buttonEnable: footer.task !== null
            image: footer.isLensPlaying ? FooterPanelStyle.pauseButton_img : FooterPanelStyle.playButton_img
            onClicked: if (footer.task) footer.task.playOrSuspendVideo(!footer.isLensPlaying, footer.videoIndex)
        }
        FooterButton {
            objectName: "soundButton"
            readonly property bool isOpen: footer.task ? footer.task.isVolumeOpen === true : false
            image: isOpen ? FooterPanelStyle.soundOnButton_img : FooterPanelStyle.soundOffButton_img
            onClicked: {
                var t = footer.task
                if (!t)
                    return
                if (t.setVolume(isOpen ? 0 : 100))
                    t.isVolumeOpen = !isOpen
            }
        }
        FooterButton {
            objectName: "snapshotButton"
            buttonEnable: footer.task !== null
            image: FooterPanelStyle.snapshotButton_img
            onClicked: if (footer.task) footer.task.captureScreen(footer.videoIndex)
        }
        FooterButton {
            objectName: "recordButton"
            buttonEnable: footer.task !== null
            image: footer.isLensRecording ? FooterPanelStyle.recordOnButton_img : FooterPanelStyle.recordButton_img
            onClicked: if (footer.task) footer.task.operateMp4File(footer.videoIndex, !footer.isLensRecording)
        }
        FooterButton {
            objectName: "talkButton"
            visible: footer.deviceMsg ? footer.deviceMsg.isSupportIntercom === true : false
            image: footer.isTalking ? FooterPanelStyle.talkOnButton_img : FooterPanelStyle.talkButton_img
            onClicked: {
                var t = footer.task
                if (!t)
                    return
                if (!footer.isTalking && footer.videoModel && footer.videoModel.isHaveDeviceTalk()) {
                    footer.currentVideoItem.setErrorTips("不支持多个设备同时对讲")
                    return
                }
                t.operateTalk(!footer.isTalking, footer.videoIndex)
            }
        }
        FooterButton {
            id: panTiltButton
            objectName: "panTiltButton"
            visible: footer.deviceMsg ? footer.deviceMsg.isSupportWheelControlPtz === true : false
            image: footer.isPanTiltOpen ? FooterPanelStyle.panTiltOnButton_img : FooterPanelStyle.panTiltButton_img
            onClicked: if (footer.task) footer.task.isWheelControlPtzOpen = !footer.isPanTiltOpen
        }
    }

    PtzControlPannel {
        id: panTiltPad
        objectName: "ptzControlPannel"
        z: 10
        visible: footer.isPanTiltOpen && panTiltButton.visible
        x: visible ? footer.mapFromItem(controls, panTiltButton.x, 0).x + panTiltButton.width / 2 - width / 2 : 0
        y: -height - 4
        onClicked: {
            var t = footer.task
            if (!t)
                return
            if (direction === 4)
                t.isWheelControlPtzOpen = !t.isWheelControlPtzOpen
            else
                t.controlPTZ(direction)
        }
    }

    Row {
        id: pager
        objectName: "pager"
        anchors.centerIn: parent
        spacing: 6

        FooterButton {
            objectName: "previousPageButton"
            anchors.verticalCenter: parent.verticalCenter
            buttonEnable: footer.previousEnabled
            image: FooterPanelStyle.previousPageButton_img
            onClicked: footer.goToPage(footer.pagerCurrent - 1)
        }
        Repeater {
            model: 3
            CanSelectButton {
                objectName: "pageButton" + (index + 1)
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 28
                readonly property int number: index < footer.pagerNumbers.length ? footer.pagerNumbers[index] : 0
                visible: index < footer.pagerNumbers.length
                buttonText: number > 0 ? String(number) : ""
                buttonChecked: number > 0 && number === footer.pagerCurrent
                buttonSelectColor: FooterPanelStyle.pageButtonCheckedColor
                buttonUnSelectColor: FooterPanelStyle.pageButtonColor
                buttonTextSelectColor: FooterPanelStyle.pageButtonCheckedTextColor
                buttonTextUnSelectColor: FooterPanelStyle.pageButtonTextColor
                textPixelSize: 12
                border.color: FooterPanelStyle.pageButtonBorderColor
                border.width: buttonChecked ? 0 : 1
                onClicked: if (!buttonChecked && number > 0) footer.goToPage(number)
            }
        }
        FooterButton {
            objectName: "nextPageButton"
            anchors.verticalCenter: parent.verticalCenter
            buttonEnable: footer.nextEnabled
            image: FooterPanelStyle.nextPageButton_img
            onClicked: footer.goToPage(footer.pagerCurrent + 1)
        }
        Text {
            objectName: "pageCountText"
            anchors.verticalCenter: parent.verticalCenter
            text: "共%1页".arg(footer.pagerCount)
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: FooterPanelStyle.textColor
        }
    }

    Row {
        id: wallControls
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        MenuButton {
            id: sortButton
            objectName: "sortButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: footer.isOnLineWall ? InformationNotifier.isLogin : true
            text: footer.sortNames[footer.sortChoice]
            onClicked: footer.toggleMenu(sortMenu)
            onVisibleChanged: if (!visible && footer.openMenu === sortMenu) footer.closeMenus()
        }
        MenuButton {
            id: layoutButton
            objectName: "layoutButton"
            anchors.verticalCenter: parent.verticalCenter
            readonly property int mode: footer.videoModel && footer.videoModel.mode !== undefined
                                        ? footer.videoModel.mode : 1
            text: mode >= 0 && mode < footer.layoutNames.length ? footer.layoutNames[mode] : ""
            onClicked: footer.toggleMenu(layoutMenu)
        }
        FooterButton {
            objectName: "fullScreenButton"
            anchors.verticalCenter: parent.verticalCenter
            image: FooterPanelStyle.fullScreenButton_img
            onClicked: if (footer.videoModel) footer.videoModel.isPreviewShowFullScreen = true
        }
    }

    Menu {
        id: clarityMenu
        objectName: "clarityMenu"
        button: clarityButton
        entries: footer.clarityNames
        checkedIndex: footer.clarityNames.indexOf(footer.clarityText)
        onChosen: {
            if (index === checkedIndex || !footer.task)
                return
            footer.task.switchVideoClarity(index, footer.videoIndex)
        }
    }
    Menu {
        id: sortMenu
        objectName: "sortMenu"
        button: sortButton
        entries: footer.sortNames
        checkedIndex: footer.sortChoice
        onChosen: {
            footer.sortChoice = index
            if (footer.videoModel)
                footer.videoModel.switchVideoOrder(index + 1)
        }
    }
    Menu {
        id: layoutMenu
        objectName: "layoutMenu"
        button: layoutButton
        entries: footer.layoutNames
        checkedIndex: layoutButton.mode
        onChosen: {
            if (index === checkedIndex || !footer.videoModel)
                return
            footer.returnToGridRequested()
            footer.videoModel.switchPageIndex(index)
        }
    }
}
