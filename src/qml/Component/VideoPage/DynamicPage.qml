import QtQuick 2.15
import QtMultimedia 5.15
import OCL.Enum 1.0
import VideoItem 1.0
import Component.Button 1.0
import "elapsedTime.js" as ElapsedTime

// One video wall's grid: a cell per tile, the tiles of the current page
// (or the maximised one) on screen. Cells leaving the screen stop or
// suspend their sessions, cells returning resume them.
Rectangle {
    id: page

    property var videoModel: null
    // -1, or the number of the maximised tile.
    property int currentShowMaxIndex: -1
    // The cell clicked last (first the cell of tile 1).
    property var currentVideoItemBg: null
    // The cell under a dragged picture.
    property var dragOverCell: null
    property bool alive: true

    readonly property var previewObj: DispatchManager ? DispatchManager.previewObj : null

    // A snapshot of the selected tile was saved: the picture's name and the
    // cell's rectangle in this page's coordinates.
    signal captureScreenRequested(string imageName, real x, real y, real w, real h)

    readonly property int columns: {
        if (!videoModel || videoModel.mode === undefined)
            return 2
        if (currentShowMaxIndex !== -1)
            return 1
        var mode = videoModel.mode
        if (mode === OclEnum.VideoPageMode.eOneMode)
            return 1
        if (mode === OclEnum.VideoPageMode.eNineMode)
            return 3
        if (mode === OclEnum.VideoPageMode.eSixtyFourMode)
            return 8
        return 2
    }
    readonly property real cellWidth: Math.max(0, (width - (columns - 1)) / columns)
    readonly property real cellHeight: Math.max(0, (height - (columns - 1)) / columns)

    function cellOfTile(tile) {
        if (!tile)
            return null
        for (var i = 0; i < cells.count; ++i) {
            var cell = cells.itemAt(i)
            if (cell && cell.tile === tile)
                return cell
        }
        return null
    }

    function cellAt(x, y) {
        var p = grid.mapFromItem(page, x, y)
        var cell = grid.childAt(p.x, p.y)
        return cell && cell.tile !== undefined ? cell : null
    }

    color: DynamicPageStyle.backgroundColor

    Component.onDestruction: alive = false

    Connections {
        target: page.videoModel && page.videoModel.currentVideoItem ? page.videoModel.currentVideoItem : null
        ignoreUnknownSignals: true
        function onCaptureImage(imagePath) {
            var cell = page.currentVideoItemBg
            var selected = page.videoModel ? page.videoModel.currentVideoItem : null
            if (cell && selected && cell.tile !== selected)
                cell = page.cellOfTile(selected)
            if (!cell)
                return
            var p = cell.mapToItem(page, 0, 0)
            page.captureScreenRequested(imagePath, p.x, p.y, cell.width, cell.height)
        }
    }

    Grid {
        id: grid
        objectName: "videoGrid"
        anchors.fill: parent
        columns: page.columns
        spacing: 1

        Repeater {
            id: cells
            model: page.videoModel
            onItemAdded: {
                if (!page.currentVideoItemBg && item.tile && item.tile.logicIndex === 1)
                    page.currentVideoItemBg = item
            }
            onItemRemoved: {
                if (page.currentVideoItemBg === item)
                    page.currentVideoItemBg = null
                if (page.dragOverCell === item)
                    page.dragOverCell = null
            }

            delegate: Item {
                id: cell
                objectName: tile ? "videoCell" + tile.logicIndex : "videoCell"

                readonly property var tile: model.Obj ? model.Obj : null
                readonly property var session: tile && tile.controlTask ? tile.controlTask : null
                readonly property var deviceMsg: tile && tile.deviceMsg ? tile.deviceMsg : null
                readonly property int lens: deviceMsg ? deviceMsg.videoIndex : 0
                readonly property bool shown: {
                    if (!tile)
                        return false
                    if (page.currentShowMaxIndex === -1)
                        return tile.visible === true
                    return tile.logicIndex === page.currentShowMaxIndex
                }
                readonly property bool isRecording: session ? (lens === 0 ? session.isSaveMp4ToVideo1File
                                                                          : session.isSaveMp4ToVideo2File) === true
                                                            : false
                readonly property bool isTalking: session ? session.talkChannelId !== undefined
                                                            && session.talkChannelId !== -1
                                                          : false
                readonly property int loadStatus: tile ? tile.videoLoadStatus : 0
                readonly property bool failureShown: session !== null && loadStatus === 2
                property bool tipShown: false
                property bool hoverBarClosed: false
                property bool alive: true

                width: page.cellWidth
                height: page.cellHeight
                visible: shown

                onVisibleChanged: {
                    if (!alive || !page.alive || !tile || !page.videoModel)
                        return
                    if (visible)
                        page.videoModel.continueNoVisiableVideo(tile)
                    else
                        page.videoModel.stopNoVisiableVideo(tile)
                }
                onTileChanged: tipShown = false
                Component.onDestruction: alive = false

                Connections {
                    target: cell.tile
                    ignoreUnknownSignals: true
                    function onErrorTipsChanged() {
                        if (cell.tile.errorTips !== "") {
                            cell.tipShown = true
                            tipTimer.restart()
                        } else {
                            cell.tipShown = false
                            tipTimer.stop()
                        }
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    color: DynamicPageStyle.cellColor
                }

                VideoItem {
                    id: video
                    objectName: "videoItem"
                    width: cell.width
                    height: cell.height
                    task: cell.tile && cell.tile.task ? cell.tile.task : null
                    z: cellArea.drag.active ? 5 : 0

                    VideoOutput {
                        anchors.fill: parent
                        source: video.yuvProvider
                        fillMode: VideoOutput.Stretch
                    }
                }

                Text {
                    objectName: "logicIndexText"
                    anchors.centerIn: parent
                    visible: cell.tile ? cell.tile.isShowLogicIndex === true && !cell.tile.task : false
                    text: cell.tile ? String(cell.tile.logicIndex) : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    color: DynamicPageStyle.logicIndexColor
                }

                Rectangle {
                    objectName: "loadingCover"
                    anchors.fill: parent
                    visible: cell.session !== null && cell.loadStatus === 1
                    color: DynamicPageStyle.loadingCoverColor
                    Text {
                        anchors.centerIn: parent
                        text: "正在加载视频..."
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: DynamicPageStyle.overlayTextColor
                    }
                }

                Rectangle {
                    objectName: "failureCover"
                    anchors.fill: parent
                    visible: cell.failureShown
                    color: DynamicPageStyle.loadingCoverColor
                    // Above the cell's mouse area, so that "重试" gets its click;
                    // the rest of the cover lets clicks through to the cell.
                    z: 7
                    Column {
                        anchors.centerIn: parent
                        spacing: 12
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "加载视频错误，请重试"
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            color: DynamicPageStyle.overlayTextColor
                        }
                        Rectangle {
                            objectName: "retryButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 72
                            height: 28
                            radius: 2
                            color: DynamicPageStyle.retryButtonColor
                            Text {
                                anchors.centerIn: parent
                                text: "重试"
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: DynamicPageStyle.retryButtonTextColor
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: {
                                    if (!cell.tile || !page.videoModel)
                                        return
                                    page.videoModel.selectVideoItem(cell.tile.logicIndex)
                                    page.currentVideoItemBg = cell
                                    if (page.previewObj)
                                        page.previewObj.rePlayOneDevice(cell.tile.deviceMsg)
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "playTipsCover"
                    anchors.fill: parent
                    visible: cell.tile ? cell.tile.isShowPlayTips === true : false
                    color: DynamicPageStyle.playTipsBackgroundColor
                    z: 2
                    Text {
                        anchors.centerIn: parent
                        text: "你的视频已经在这里播放了"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: DynamicPageStyle.overlayTextColor
                    }
                }

                Rectangle {
                    objectName: "dragCover"
                    anchors.fill: parent
                    visible: page.dragOverCell === cell
                    color: DynamicPageStyle.dragCoverColor
                    z: 3
                }

                Row {
                    objectName: "badges"
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.topMargin: 48
                    anchors.rightMargin: 10
                    spacing: 8
                    z: 4

                    Rectangle {
                        id: recordBadge
                        objectName: "recordBadge"
                        property int seconds: 0
                        property string elapsed: ""
                        visible: cell.isRecording
                        width: recordRow.width + 16
                        height: 24
                        radius: 12
                        color: Qt.rgba(0.12, 0.12, 0.12, 0.7)
                        Row {
                            id: recordRow
                            anchors.centerIn: parent
                            spacing: 6
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 8
                                height: 8
                                radius: 4
                                color: DynamicPageStyle.recordDotColor
                            }
                            Text {
                                objectName: "recordBadgeText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: recordBadge.elapsed
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: DynamicPageStyle.badgeTextColor
                            }
                        }
                        Timer {
                            objectName: "recordTimer"
                            interval: 1000
                            repeat: true
                            running: cell.isRecording
                            onTriggered: {
                                recordBadge.seconds += 1
                                recordBadge.elapsed = ElapsedTime.badgeText(recordBadge.seconds)
                            }
                        }
                        Connections {
                            target: cell
                            function onIsRecordingChanged() {
                                if (!cell.isRecording) {
                                    recordBadge.seconds = 0
                                    recordBadge.elapsed = ""
                                }
                            }
                        }
                    }

                    Rectangle {
                        objectName: "talkBadge"
                        visible: cell.isTalking
                        width: talkRow.width + 16
                        height: 24
                        radius: 12
                        color: Qt.rgba(0.12, 0.12, 0.12, 0.7)
                        Row {
                            id: talkRow
                            anchors.centerIn: parent
                            spacing: 6
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 8
                                height: 8
                                radius: 4
                                color: DynamicPageStyle.talkDotColor
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "通话中"
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: DynamicPageStyle.badgeTextColor
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "tipBox"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 24
                    visible: cell.tipShown && !cell.failureShown
                    width: Math.min(cell.width - 20, tipText.implicitWidth + 32)
                    height: 32
                    radius: 4
                    z: 4
                    color: DynamicPageStyle.tipBoxColor
                    Text {
                        id: tipText
                        objectName: "tipText"
                        anchors.centerIn: parent
                        width: parent.width - 16
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        text: cell.tile ? cell.tile.errorTips : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: DynamicPageStyle.tipBoxTextColor
                    }
                    Timer {
                        id: tipTimer
                        interval: 5000
                        onTriggered: cell.tipShown = false
                    }
                }

                MouseArea {
                    id: cellArea
                    objectName: "cellArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    z: 6
                    drag.target: video
                    drag.threshold: 8
                    onClicked: {
                        if (!cell.tile || !page.videoModel)
                            return
                        page.videoModel.selectVideoItem(cell.tile.logicIndex)
                        page.currentVideoItemBg = cell
                    }
                    onDoubleClicked: {
                        if (!cell.tile)
                            return
                        page.currentShowMaxIndex = page.currentShowMaxIndex === -1 ? cell.tile.logicIndex : -1
                    }
                    onExited: cell.hoverBarClosed = false
                    onPositionChanged: {
                        if (!drag.active)
                            return
                        var p = mapToItem(page, mouse.x, mouse.y)
                        var target = page.cellAt(p.x, p.y)
                        page.dragOverCell = target !== cell ? target : null
                    }
                    onReleased: {
                        if (!drag.active)
                            return
                        var p = mapToItem(page, mouse.x, mouse.y)
                        var target = page.cellAt(p.x, p.y)
                        page.dragOverCell = null
                        video.x = 0
                        video.y = 0
                        if (!target || target === cell || !target.tile || !cell.tile || !page.videoModel)
                            return
                        page.videoModel.swap(cell.tile.showIndex - 1, target.tile.showIndex - 1)
                        page.currentVideoItemBg = target
                    }
                    onCanceled: {
                        page.dragOverCell = null
                        video.x = 0
                        video.y = 0
                    }

                    Rectangle {
                        objectName: "hoverBar"
                        anchors.top: parent.top
                        anchors.left: parent.left
                        anchors.right: parent.right
                        height: 40
                        color: DynamicPageStyle.hoverBarColor
                        visible: cellArea.containsMouse && cellArea.mouseY < 40 && !cell.hoverBarClosed
                                 && cell.session !== null && !(cell.tile && cell.tile.isShowPlayTips)
                                 && !cellArea.drag.active
                        Text {
                            objectName: "hoverBarName"
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.right: hoverClose.left
                            anchors.verticalCenter: parent.verticalCenter
                            elide: Text.ElideRight
                            text: {
                                var msg = cell.deviceMsg
                                if (!msg)
                                    return ""
                                var lan = msg.networkMode === OclEnum.NetWorkModeType.eOffLineType
                                return msg.deviceName + (lan ? "(局域网设备)" : "")
                            }
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: DynamicPageStyle.hoverBarTextColor
                        }
                        ImageButton {
                            id: hoverClose
                            objectName: "hoverCloseButton"
                            anchors.right: parent.right
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            width: 24
                            height: 24
                            isHoverButton: true
                            normalColor: "transparent"
                            hoverColor: "transparent"
                            pressedColor: "transparent"
                            image: DynamicPageStyle.hoverCloseButton_img
                            disableImage: DynamicPageStyle.hoverCloseButton_img
                            onClicked: {
                                cell.hoverBarClosed = true
                                if (page.previewObj && cell.deviceMsg)
                                    page.previewObj.closeOneDevice(cell.deviceMsg)
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "selectionBorder"
                    anchors.fill: parent
                    color: "transparent"
                    border.width: 2
                    border.color: DynamicPageStyle.selectedBorderColor
                    visible: cell.tile ? !!cell.tile.isSelect : false
                    z: 7
                }
            }
        }
    }
}
