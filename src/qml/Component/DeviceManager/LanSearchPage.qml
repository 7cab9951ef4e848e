import QtQuick 2.15
import QtQuick.Controls 2.15
import ScreenTools 1.0
import Component.Login 1.0
import Component.Button 1.0

// The LAN search and adding window: a search of ten ticks fills the result
// list; the ticked cameras are added on the device hub's worker behind an
// overlay with the progress, then a panel tells how many were added. The
// result list stays for the next opening; opening does not search.
ModalPage {
    id: lanPage
    objectName: "lanSearchPage"

    readonly property var deviceObj: typeof DispatchManager !== "undefined" && DispatchManager
                                     ? DispatchManager.deviceObj : null
    readonly property var lanList: deviceObj ? deviceObj.lanDeviceList : null
    // Milliseconds per search tick; a search lasts ten ticks.
    property int searchTickInterval: 1000
    property int searchCount: 0
    readonly property bool searching: searchTimer.running
    // An add this window started is waiting for its result; a running add
    // of the hub shows the overlay too (a reopened window).
    property bool addPending: false
    readonly property bool adding: addPending || (deviceObj ? deviceObj.isAddingLanDevice : false)
    property real addProgress: 0
    property int addedCount: 0
    property int failedCount: 0
    property bool resultShown: false
    // The result list of the page below the title bar.
    property var resultView: null
    readonly property int rowCount: resultView ? resultView.count : 0

    width: 810
    height: 510
    windowTitle: "添加设备(局域网扫描添加)"
    titleBarBgColor: LanSearchPageStyle.titleBarBgColor
    titleColor: LanSearchPageStyle.titleColor
    closeBtnBgColor: "transparent"
    colseBtnHoverColor: "#EEEEEE"
    colseBtnPressedColor: "red"
    closeButtonUrl: LanSearchPageStyle.closeButtonUrl_img
    hoverButtonUrl: LanSearchPageStyle.hoverButtonUrl_img
    pressedButtonUrl: LanSearchPageStyle.pressedButtonUrl_img
    closeImgWidth: 24
    closeImgHeight: 24
    logoVisiable: false

    onCloseButtonClicked: isVisible = false

    function startSearch() {
        if (!deviceObj || adding)
            return
        searchCount = 0
        deviceObj.startFindLanDevice()
        searchTimer.restart()
    }

    function startAdd() {
        if (!deviceObj || adding || !lanList || !lanList.isHaveItemChecked)
            return
        addProgress = 0
        resultShown = false
        addPending = true
        var result = deviceObj.addDeviceToLanList()
        if (result.length > 0)
            finishAdd(result)
    }

    function finishAdd(result) {
        addPending = false
        failedCount = Number(result[0])
        addedCount = Number(result[1])
        resultShown = true
    }

    Timer {
        id: searchTimer
        interval: lanPage.searchTickInterval
        repeat: true
        onTriggered: {
            lanPage.searchCount += 1
            if (lanPage.searchCount >= 10) {
                lanPage.searchCount = 0
                stop()
                if (lanPage.deviceObj)
                    lanPage.deviceObj.stopFindLanDevice()
            }
        }
    }

    Connections {
        target: lanPage.deviceObj
        function onSignalAddDevicePercent(p) {
            lanPage.addProgress = Math.round(p * 100) / 100
        }
        function onSignalAddDeviceFinished(result) {
            lanPage.finishAdd(result)
        }
    }

    customContent: Rectangle {
        id: content
        color: LanSearchPageStyle.contentBgColor

        // Column titles.
        Rectangle {
            id: header
            objectName: "lanHeader"
            x: 20
            y: 12
            width: parent.width - 40
            height: 36
            color: LanSearchPageStyle.headerBgColor
            CheckBox {
                id: headerBox
                objectName: "headerBox"
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                enabled: lanPage.rowCount > 0
                text: "设备ID"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 13
                onClicked: if (lanPage.lanList) lanPage.lanList.setAllIsSelect(checked)
            }
            Text {
                x: parent.width * 0.45
                anchors.verticalCenter: parent.verticalCenter
                text: "IP"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 13
                color: LanSearchPageStyle.headerTextColor
            }
            Text {
                x: parent.width * 0.7
                anchors.verticalCenter: parent.verticalCenter
                text: "MAC地址"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 13
                color: LanSearchPageStyle.headerTextColor
            }
            // A new list starts with the box clear.
            Connections {
                target: lanPage.lanList
                function onModelReset() { headerBox.checked = false }
            }
        }

        ListView {
            id: resultView
            objectName: "resultView"
            anchors.top: header.bottom
            anchors.left: header.left
            anchors.right: header.right
            anchors.bottom: buttons.top
            anchors.bottomMargin: 10
            clip: true
            visible: !lanPage.searching
            model: lanPage.lanList
            Component.onCompleted: lanPage.resultView = resultView
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: Rectangle {
                readonly property var entry: model.Obj
                objectName: "lanRow:" + (entry ? entry.uid : "")
                width: resultView.width
                height: errorLine.visible ? 52 : 36
                color: "transparent"
                CheckBox {
                    id: rowBox
                    objectName: "rowBox"
                    x: 8
                    y: 2
                    height: 32
                    checked: entry ? entry.isSelect : false
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 13
                    text: entry ? entry.uid : ""
                    contentItem: Text {
                        leftPadding: rowBox.indicator.width + rowBox.spacing
                        text: rowBox.text
                        textFormat: Text.PlainText
                        font: rowBox.font
                        color: LanSearchPageStyle.rowTextColor
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: {
                        if (!entry)
                            return
                        entry.isSelect = checked
                        if (lanPage.lanList)
                            lanPage.lanList.checkIsHaveChecked()
                    }
                }
                Text {
                    id: errorLine
                    objectName: "errorLine"
                    x: 40
                    y: 32
                    visible: entry ? entry.errorTips !== "" : false
                    text: "添加失败，失败的原因:%1".arg(entry ? entry.errorTips : "")
                    textFormat: Text.PlainText
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 11
                    color: LanSearchPageStyle.errorTextColor
                }
                Text {
                    objectName: "ipText"
                    x: resultView.width * 0.45
                    y: 10
                    text: entry ? entry.ip : ""
                    textFormat: Text.PlainText
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 13
                    color: LanSearchPageStyle.rowTextColor
                }
                Text {
                    objectName: "macText"
                    x: resultView.width * 0.7
                    y: 10
                    text: entry ? entry.mac : ""
                    textFormat: Text.PlainText
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 13
                    color: LanSearchPageStyle.rowTextColor
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: LanSearchPageStyle.rowSplitColor
                }
            }
        }

        // Nothing found.
        Column {
            objectName: "emptyView"
            anchors.centerIn: resultView
            spacing: 12
            visible: !lanPage.searching && lanPage.rowCount === 0
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 96
                height: 96
                source: LanSearchPageStyle.emptyPicture_img
            }
            Text {
                objectName: "emptyText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "未搜索到任何设备，请确认设备状态"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: LanSearchPageStyle.hintTextColor
            }
        }

        // The running search.
        Column {
            objectName: "searchView"
            anchors.centerIn: resultView
            spacing: 14
            visible: lanPage.searching
            Text {
                objectName: "searchText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "正在搜索局域网设备，请稍后..."
                font.family: ScreenTools.fontFamily
                font.pixelSize: 14
                color: LanSearchPageStyle.hintTextColor
            }
            ProgressBar {
                id: searchBar
                objectName: "searchBar"
                width: 400
                from: 0
                to: 1
                value: lanPage.searchCount / 10
                background: Rectangle {
                    implicitHeight: 8
                    radius: 4
                    color: LanSearchPageStyle.progressBgColor
                }
                contentItem: Item {
                    implicitHeight: 8
                    Rectangle {
                        width: searchBar.visualPosition * parent.width
                        height: parent.height
                        radius: 4
                        color: LanSearchPageStyle.progressColor
                    }
                }
            }
        }

        Row {
            id: buttons
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 18
            height: 36
            spacing: 40
            DrawButton {
                objectName: "searchButton"
                visible: !lanPage.searching
                isEnable: !lanPage.adding
                width: 120
                height: 36
                radius: 4
                borderWidth: 0
                buttonText: "重新扫描"
                textPixelSize: 14
                normalBgColor: LanSearchPageStyle.buttonNormalColor
                hoverBgColor: LanSearchPageStyle.buttonHoverColor
                pressedBgColor: LanSearchPageStyle.buttonNormalColor
                normalTextColor: LanSearchPageStyle.buttonTextColor
                hoverTextColor: LanSearchPageStyle.buttonTextColor
                pressedTextColor: LanSearchPageStyle.buttonTextColor
                onClicked: lanPage.startSearch()
            }
            DrawButton {
                objectName: "addButton"
                visible: lanPage.rowCount > 0 && !lanPage.searching
                isEnable: !lanPage.adding && lanPage.lanList !== null && lanPage.lanList.isHaveItemChecked
                width: 120
                height: 36
                radius: 4
                borderWidth: 0
                buttonText: "立即添加"
                textPixelSize: 14
                normalBgColor: LanSearchPageStyle.buttonNormalColor
                hoverBgColor: LanSearchPageStyle.buttonHoverColor
                pressedBgColor: LanSearchPageStyle.buttonNormalColor
                normalTextColor: LanSearchPageStyle.buttonTextColor
                hoverTextColor: LanSearchPageStyle.buttonTextColor
                pressedTextColor: LanSearchPageStyle.buttonTextColor
                onClicked: lanPage.startAdd()
            }
        }

        // The add in progress: covers the window and takes its clicks.
        Item {
            objectName: "addOverlay"
            anchors.fill: parent
            visible: lanPage.adding
            Rectangle {
                anchors.fill: parent
                color: LanSearchPageStyle.overlayColor
                opacity: 0.6
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.AllButtons
            }
            Rectangle {
                anchors.centerIn: parent
                width: 360
                height: 120
                radius: 6
                color: LanSearchPageStyle.panelBgColor
                Column {
                    anchors.centerIn: parent
                    spacing: 12
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "正在添加设备"
                        font.family: ScreenTools.fontFamily
                        font.pixelSize: 14
                        color: LanSearchPageStyle.rowTextColor
                    }
                    Row {
                        spacing: 10
                        ProgressBar {
                            id: addBar
                            objectName: "addBar"
                            width: 260
                            anchors.verticalCenter: parent.verticalCenter
                            from: 0
                            to: 1
                            value: lanPage.addProgress
                            background: Rectangle {
                                implicitHeight: 8
                                radius: 4
                                color: LanSearchPageStyle.progressBgColor
                            }
                            contentItem: Item {
                                implicitHeight: 8
                                Rectangle {
                                    width: addBar.visualPosition * parent.width
                                    height: parent.height
                                    radius: 4
                                    color: LanSearchPageStyle.progressColor
                                }
                            }
                        }
                        Text {
                            objectName: "addPercentText"
                            text: "%1%".arg(Math.round(lanPage.addProgress * 100))
                            font.family: ScreenTools.fontFamily
                            font.pixelSize: 13
                            color: LanSearchPageStyle.rowTextColor
                        }
                    }
                }
            }
        }

        // The outcome of the last add.
        Item {
            objectName: "resultPanel"
            anchors.fill: parent
            visible: lanPage.resultShown && !lanPage.adding
            Rectangle {
                anchors.fill: parent
                color: LanSearchPageStyle.overlayColor
                opacity: 0.6
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
            }
            Rectangle {
                anchors.centerIn: parent
                width: 360
                height: 180
                radius: 6
                color: LanSearchPageStyle.panelBgColor
                Column {
                    anchors.centerIn: parent
                    spacing: 12
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "添加完成"
                        font.family: ScreenTools.fontFamily
                        font.pixelSize: 16
                        font.bold: true
                        color: LanSearchPageStyle.rowTextColor
                    }
                    Text {
                        objectName: "addedText"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "添加成功的设备: %1".arg(lanPage.addedCount)
                        font.family: ScreenTools.fontFamily
                        font.pixelSize: 14
                        color: LanSearchPageStyle.rowTextColor
                    }
                    Text {
                        objectName: "failedText"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "添加失败的设备: %1".arg(lanPage.failedCount)
                        font.family: ScreenTools.fontFamily
                        font.pixelSize: 14
                        color: LanSearchPageStyle.rowTextColor
                    }
                    DrawButton {
                        objectName: "resultConfirmButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 100
                        height: 36
                        radius: 4
                        borderWidth: 0
                        buttonText: "确 定"
                        textPixelSize: 14
                        normalBgColor: LanSearchPageStyle.buttonNormalColor
                        hoverBgColor: LanSearchPageStyle.buttonHoverColor
                        pressedBgColor: LanSearchPageStyle.buttonNormalColor
                        normalTextColor: LanSearchPageStyle.buttonTextColor
                        hoverTextColor: LanSearchPageStyle.buttonTextColor
                        pressedTextColor: LanSearchPageStyle.buttonTextColor
                        onClicked: lanPage.resultShown = false
                    }
                }
            }
        }
    }
}
