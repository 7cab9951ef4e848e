import QtQuick 2.15
import QtQml 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import QtMultimedia 5.15
import QtGraphicalEffects 1.15
import OCL.Enum 1.0
import VideoItem 1.0
import InformationNotifier 1.0
import Component.Button 1.0
import Component.Edit 1.0

// The cloud playback page: the play item's picture with its controls above
// the day's cloud events, listed by hour with a thumbnail per event. A
// double click plays an event; pulling the list refreshes it or loads more;
// batch mode deletes the selected events after a confirmation.
Rectangle {
    id: page
    objectName: "cloudPlayBackPage"

    // The cloud play item and what it carries: the player (task), its
    // render task and the camera whose events are listed.
    property var renderTask: null
    property var task: null
    property var deviceMsg: null
    property var currentPlayBackVideoItem: null
    // True while a clip is being opened: the page is covered and takes no input.
    property bool isVideoLoading: false

    // A snapshot was saved: the picture's name and the video area's
    // rectangle in this page's coordinates.
    signal captureScreenRequested(string imageName, real x, real y, real w, real h)

    // Null, never undefined, where a hub lacks an object.
    readonly property var cloudObj: DispatchManager && DispatchManager.cloudObj ? DispatchManager.cloudObj : null
    readonly property var cloudStoreList: cloudObj && cloudObj.cloudStoreList ? cloudObj.cloudStoreList : null
    readonly property var calendarModel: DispatchManager && DispatchManager.deviceObj
                                         && DispatchManager.deviceObj.playBackCalendarListModel
                                         ? DispatchManager.deviceObj.playBackCalendarListModel : null
    readonly property bool hasCamera: !!deviceMsg && !!deviceMsg.uid
    readonly property bool isPlaying: task ? task.isPlayVideo1 === true : false

    // The list area: small (160 px, with the operation bar) or large (540 px).
    property bool isLargeState: false
    readonly property int listAreaHeight: isLargeState ? 540 : 160
    readonly property int operationBarHeight: isLargeState ? 0 : 54
    // The pull distance past either end of the list that asks for events.
    readonly property int pullThreshold: isLargeState ? 80 : 40
    property bool batchMode: false
    // itemIndex of the event played last.
    property int lastPlayedIndex: -1
    property bool tipShown: false
    property string tipMessage: ""
    // A load-more is waiting for its answer: the next reset of the list
    // keeps the scroll position.
    property bool keepScrollOnReset: false
    property real keptContentY: 0
    property bool alive: true

    readonly property alias videoArea: videoArea
    readonly property alias calendarLoader: calendarLoader

    color: CloudPlayBackPageStyle.backgroundColor

    function showTip(text) {
        if (text === "")
            return
        tipMessage = text
        tipShown = true
        tipTimer.restart()
    }

    function togglePlay() {
        if (!hasCamera || !task)
            return
        if (task.isPlayVideo1)
            task.suspendTask()
        else
            task.continueTask()
    }

    function toggleSound() {
        if (!task)
            return
        if (task.setVolume(task.isVolumeOpen ? 0 : 100))
            task.isVolumeOpen = !task.isVolumeOpen
    }

    function capture() {
        if (!hasCamera || !task)
            return
        task.captureScreen()
    }

    function seek(value) {
        if (!hasCamera || !task)
            return
        task.dragProgressValue(value)
    }

    // The event of a thumbnail: the player opens it (the call waits for the
    // play URL while the window keeps painting).
    function playEvent(row) {
        if (!hasCamera || !cloudObj || !row || isVideoLoading)
            return
        var index = row.itemIndex
        isVideoLoading = true
        cloudObj.playOneCloudVideo(row)
        if (!alive)
            return
        lastPlayedIndex = index
        isVideoLoading = false
    }

    function restoreScroll() {
        if (!alive || eventList.dragging)
            return
        eventList.cancelFlick()
        eventList.forceLayout()
        eventList.contentY = Math.min(keptContentY, eventList.endY)
    }

    function askForEvents(isUp) {
        if (isUp) {
            refreshStrip.text = "正在刷新..."
            refreshStrip.shown = true
        } else {
            loadStrip.text = "正在加载..."
            loadStrip.shown = true
            // Where the list rests once the pull lets go.
            keptContentY = Math.max(eventList.originY, Math.min(eventList.contentY, eventList.endY))
            keepScrollOnReset = true
        }
        cloudObj.requestColundEventImages(deviceMsg, "", isUp)
    }

    // The day the calendar opens on: the one whose events are listed.
    function openCalendarOn(calendar) {
        var day = cloudObj && cloudObj.userSelecTimeStr ? cloudObj.userSelecTimeStr : ""
        if (calendarModel) {
            if (day !== "")
                calendarModel.setCurrentSelectDate(day)
            else
                calendarModel.showCurrentMonth()
        }
        calendar.currentSelectDate = day
    }

    function toggleCalendar() {
        if (calendarLoader.item && calendarLoader.item.visible) {
            closeCalendar()
            return
        }
        if (!calendarLoader.active) {
            calendarLoader.active = true
            return
        }
        if (calendarLoader.item) {
            openCalendarOn(calendarLoader.item)
            calendarLoader.item.visible = true
        }
    }

    function closeCalendar() {
        if (calendarLoader.item)
            calendarLoader.item.visible = false
    }

    // A day of the calendar: its events replace the list.
    function selectDate(date) {
        closeCalendar()
        var day = Qt.formatDate(date, "yyyy-MM-dd")
        if (hasCamera && cloudObj) {
            cloudObj.closeCloudVideo()
            if (cloudStoreList)
                cloudStoreList.destroyAllItem()
            cloudObj.userSelecTimeStr = day
            cloudObj.requestColundEventImages(deviceMsg, day, true)
        }
        // Unloaded once the calendar's own signal has returned (stopping the
        // player above runs the events).
        Qt.callLater(unloadCalendar)
    }

    function unloadCalendar() {
        if (alive)
            calendarLoader.active = false
    }

    function askToDelete() {
        if (!cloudObj)
            return
        var count = cloudObj.selectAllCloudVideoCount()
        if (count === 0)
            return
        if (deleteDialogLoader.item) {
            deleteDialogLoader.item.deleteCount = count
            deleteDialogLoader.item.isVisible = true
        } else {
            deleteDialogLoader.pendingCount = count
            deleteDialogLoader.active = true
        }
    }

    function deleteCloudFile(cmd) {
        if (cmd === 1 && hasCamera && cloudObj)
            cloudObj.deleteCloudStore()
    }

    function showMessage(text) {
        if (messageBoxLoader.item) {
            messageBoxLoader.item.showContent = text
            messageBoxLoader.item.isVisible = true
        } else {
            messageBoxLoader.pendingText = text
            messageBoxLoader.active = true
        }
    }

    onDeviceMsgChanged: closeCalendar()
    onVisibleChanged: if (!visible) closeCalendar()
    Component.onDestruction: {
        alive = false
        // No window outlives the page while still shown.
        if (deleteDialogLoader.item)
            deleteDialogLoader.item.isVisible = false
        if (messageBoxLoader.item)
            messageBoxLoader.item.isVisible = false
    }

    Connections {
        target: page.currentPlayBackVideoItem ? page.currentPlayBackVideoItem : null
        ignoreUnknownSignals: true
        function onErrorTipsChanged() {
            var text = page.currentPlayBackVideoItem.errorTips
            if (text !== "") {
                page.showTip(text)
            } else {
                page.tipShown = false
                tipTimer.stop()
            }
        }
        function onCaptureImage(imagePath) {
            page.captureScreenRequested(imagePath, videoArea.x, videoArea.y, videoArea.width, videoArea.height)
        }
    }

    // Another camera in the same record.
    Connections {
        target: page.deviceMsg ? page.deviceMsg : null
        ignoreUnknownSignals: true
        function onUidChanged() {
            page.closeCalendar()
        }
    }

    Connections {
        target: page.cloudObj ? page.cloudObj : null
        ignoreUnknownSignals: true
        function onRequestCloudResult(result, isUp, tipsMessage) {
            var strip = isUp ? refreshStrip : loadStrip
            strip.text = tipsMessage
            strip.shown = true
            strip.hideLater()
            if (!isUp)
                page.keepScrollOnReset = false
        }
        function onMessageTips(customCmd, result, message) {
            if (result !== OclEnum.CloudRequestResult.eRequestFail)
                return
            if (customCmd === "deleteCloudStore")
                page.showMessage(message)
            else if (customCmd === "playCloudVideo")
                page.showTip(message)
        }
    }

    // A load-more's answer resets the list: the view stays where it was.
    Connections {
        target: page.cloudStoreList ? page.cloudStoreList : null
        ignoreUnknownSignals: true
        function onModelReset() {
            if (!page.keepScrollOnReset)
                return
            page.keepScrollOnReset = false
            // After the view has rebuilt its delegates, and once more when
            // its first layouts have settled.
            Qt.callLater(page.restoreScroll)
            restoreTimer.restart()
        }
    }

    Timer {
        id: restoreTimer
        interval: 200
        onTriggered: page.restoreScroll()
    }

    Item {
        id: content
        anchors.fill: parent
        enabled: !page.isVideoLoading

        Rectangle {
            id: videoArea
            objectName: "cloudVideoArea"
            x: 0
            y: 0
            width: page.width
            height: Math.max(0, page.height - page.operationBarHeight - page.listAreaHeight - 1)
            color: CloudPlayBackPageStyle.videoBackgroundColor
            clip: true

            VideoItem {
                id: video
                objectName: "cloudVideoItem"
                anchors.fill: parent
                task: page.renderTask ? page.renderTask : null

                VideoOutput {
                    anchors.fill: parent
                    source: video.yuvProvider
                    fillMode: VideoOutput.Stretch
                }
            }

            Rectangle {
                objectName: "tipBox"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 24
                visible: page.tipShown
                width: Math.min(parent.width - 20, tipText.implicitWidth + 32)
                height: 32
                radius: 4
                color: CloudPlayBackPageStyle.tipBoxColor
                Text {
                    id: tipText
                    objectName: "tipText"
                    anchors.centerIn: parent
                    width: parent.width - 16
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: page.tipMessage
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: CloudPlayBackPageStyle.tipBoxTextColor
                }
                Timer {
                    id: tipTimer
                    interval: 5000
                    onTriggered: page.tipShown = false
                }
            }
        }

        Rectangle {
            id: operationBar
            objectName: "operationBar"
            anchors.top: videoArea.bottom
            width: page.width
            height: page.operationBarHeight
            visible: !page.isLargeState
            color: CloudPlayBackPageStyle.operationBarColor

            Row {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16

                ImageButton {
                    objectName: "playButton"
                    anchors.verticalCenter: parent.verticalCenter
                    buttonEnable: !!page.task
                    image: page.isPlaying ? CloudPlayBackPageStyle.pauseButton_img
                                          : CloudPlayBackPageStyle.playButton_img
                    hoverImage: image
                    pressImage: image
                    disableImage: CloudPlayBackPageStyle.playButton_img
                    onClicked: page.togglePlay()
                }

                ImageButton {
                    objectName: "soundButton"
                    anchors.verticalCenter: parent.verticalCenter
                    image: page.task && page.task.isVolumeOpen ? CloudPlayBackPageStyle.soundOnButton_img
                                                               : CloudPlayBackPageStyle.soundOffButton_img
                    hoverImage: image
                    pressImage: image
                    disableImage: image
                    onClicked: page.toggleSound()
                }

                ImageButton {
                    objectName: "snapshotButton"
                    anchors.verticalCenter: parent.verticalCenter
                    image: CloudPlayBackPageStyle.snapshotButton_img
                    hoverImage: image
                    pressImage: image
                    disableImage: image
                    onClicked: page.capture()
                }
            }

            Row {
                id: progressRow
                anchors.left: parent.left
                anchors.leftMargin: 136
                anchors.right: calendarButton.left
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12

                Text {
                    id: positionText
                    objectName: "positionText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.task && page.task.videoPlayTimeText !== undefined ? page.task.videoPlayTimeText
                                                                                 : "00:00:00"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: CloudPlayBackPageStyle.timeTextColor
                }

                Slider {
                    id: progressSlider
                    objectName: "progressSlider"
                    // Moved by the user since the press, and where to.
                    property bool moved: false
                    property real target: 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, progressRow.width - positionText.width - durationText.width
                                       - 2 * progressRow.spacing)
                    from: 0
                    to: 1
                    onMoved: {
                        moved = true
                        target = value
                    }
                    onPressedChanged: {
                        if (pressed) {
                            moved = false
                            return
                        }
                        if (moved)
                            page.seek(target)
                        moved = false
                    }
                    Binding on value {
                        when: !progressSlider.pressed
                        value: page.task && page.task.progressValue !== undefined ? page.task.progressValue : 0
                        restoreMode: Binding.RestoreNone
                    }
                }

                Text {
                    id: durationText
                    objectName: "durationText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.task && page.task.duration !== undefined ? page.task.duration : "00:00:00"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: CloudPlayBackPageStyle.timeTextColor
                }
            }

            ImageButton {
                id: calendarButton
                objectName: "calendarButton"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                image: CloudPlayBackPageStyle.calendarButton_img
                hoverImage: image
                pressImage: image
                disableImage: image
                onClicked: page.toggleCalendar()
            }
        }

        Rectangle {
            id: listArea
            objectName: "listArea"
            anchors.bottom: bottomLine.top
            width: page.width
            height: page.listAreaHeight
            color: CloudPlayBackPageStyle.listBackgroundColor

            ListView {
                id: eventList
                objectName: "eventList"
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: buttonColumn.left
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                clip: true
                model: page.cloudStoreList
                boundsBehavior: Flickable.DragOverBounds

                readonly property real endY: originY + Math.max(0, contentHeight - height)

                onContentYChanged: {
                    if (!dragging || !page.hasCamera || !page.cloudObj)
                        return
                    if (refreshStrip.busy || loadStrip.busy)
                        return
                    if (originY - contentY > page.pullThreshold)
                        page.askForEvents(true)
                    else if (contentY - endY > page.pullThreshold && count > 0)
                        page.askForEvents(false)
                }

                delegate: Item {
                    id: entry
                    readonly property var row: model.Obj ? model.Obj : null
                    readonly property bool isHour: !!row && row.parentShowDataTime !== ""
                    readonly property var events: isHour && row.childList ? row.childList : []
                    objectName: isHour ? "hourEntry_" + row.parentShowDataTime : "eventEntry"
                    width: eventList.width
                    height: isHour ? hourColumn.height + 12 : 0
                    visible: isHour

                    // The dot and the line of the time axis.
                    Rectangle {
                        x: 0
                        y: 6
                        width: 9
                        height: 9
                        radius: 4.5
                        color: CloudPlayBackPageStyle.axisColor
                    }
                    Rectangle {
                        x: 4
                        y: 15
                        width: 1
                        height: entry.height - 15
                        color: CloudPlayBackPageStyle.axisColor
                    }

                    Column {
                        id: hourColumn
                        x: 20
                        y: 2
                        width: entry.width - 20
                        spacing: 8

                        Text {
                            objectName: "hourText"
                            text: entry.isHour ? entry.row.parentShowDataTime : ""
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            color: CloudPlayBackPageStyle.hourTextColor
                        }

                        Grid {
                            objectName: "thumbnailGrid"
                            columns: 6
                            columnSpacing: 16
                            rowSpacing: 8

                            Repeater {
                                model: entry.events
                                delegate: Column {
                                    id: cell
                                    readonly property var event: modelData ? modelData : null
                                    readonly property bool played: !!event && event.itemIndex === page.lastPlayedIndex
                                    objectName: "thumbnail_" + (event ? event.itemIndex : -1)
                                    spacing: 4

                                    Rectangle {
                                        objectName: "thumbnailFrame"
                                        width: 116
                                        height: 76
                                        radius: 10
                                        color: "transparent"
                                        border.width: cell.played ? 3 : 0
                                        border.color: "#0099FF"

                                        Rectangle {
                                            id: thumbnailMask
                                            anchors.centerIn: parent
                                            width: 112
                                            height: 72
                                            radius: 8
                                            visible: false
                                        }
                                        Rectangle {
                                            anchors.centerIn: parent
                                            width: 112
                                            height: 72
                                            radius: 8
                                            color: CloudPlayBackPageStyle.thumbnailBackgroundColor
                                        }
                                        Image {
                                            id: thumbnail
                                            objectName: "thumbnailImage"
                                            anchors.centerIn: parent
                                            width: 112
                                            height: 72
                                            sourceSize.width: 112
                                            sourceSize.height: 72
                                            asynchronous: true
                                            cache: false
                                            fillMode: Image.Stretch
                                            source: {
                                                var url = cell.event ? String(cell.event.showImageUrl) : ""
                                                return url.indexOf("https://") === 0 ? url : ""
                                            }
                                            layer.enabled: true
                                            layer.effect: OpacityMask {
                                                maskSource: thumbnailMask
                                            }
                                        }

                                        ImageButton {
                                            objectName: "selectTick"
                                            anchors.top: parent.top
                                            anchors.right: parent.right
                                            anchors.topMargin: 6
                                            anchors.rightMargin: 6
                                            width: 16
                                            height: 16
                                            z: 2
                                            visible: page.batchMode
                                            image: cell.event && cell.event.isSelect
                                                   ? CloudPlayBackPageStyle.tickOnButton_img
                                                   : CloudPlayBackPageStyle.tickOffButton_img
                                            hoverImage: image
                                            pressImage: image
                                            disableImage: image
                                            onClicked: {
                                                if (page.hasCamera && cell.event)
                                                    cell.event.isSelect = !cell.event.isSelect
                                            }
                                        }

                                        MouseArea {
                                            objectName: "thumbnailArea"
                                            anchors.fill: parent
                                            onDoubleClicked: page.playEvent(cell.event)
                                        }
                                    }

                                    Text {
                                        objectName: "eventTimeText"
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: cell.event ? cell.event.startDateTime : ""
                                        textFormat: Text.PlainText
                                        font.pixelSize: 12
                                        color: CloudPlayBackPageStyle.eventTimeTextColor
                                    }
                                }
                            }
                        }
                    }
                }
            }

            PullStrip {
                id: refreshStrip
                objectName: "refreshStrip"
                anchors.top: parent.top
            }

            PullStrip {
                id: loadStrip
                objectName: "loadStrip"
                anchors.bottom: parent.bottom
            }

            Column {
                id: buttonColumn
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.top: parent.top
                anchors.topMargin: 12
                spacing: 10

                PageButton {
                    objectName: "expandButton"
                    buttonText: page.isLargeState ? "收起" : "展开"
                    onClicked: {
                        page.closeCalendar()
                        page.isLargeState = !page.isLargeState
                    }
                }
                PageButton {
                    objectName: "batchButton"
                    visible: !page.batchMode
                    buttonText: "批量管理"
                    onClicked: page.batchMode = true
                }
                PageButton {
                    objectName: "deleteButton"
                    visible: page.batchMode
                    buttonText: "删除"
                    onClicked: page.askToDelete()
                }
                PageButton {
                    objectName: "selectAllButton"
                    visible: page.batchMode
                    buttonText: "全选"
                    onClicked: if (page.hasCamera && page.cloudStoreList) page.cloudStoreList.setAllIsSelect(true)
                }
                PageButton {
                    objectName: "cancelBatchButton"
                    visible: page.batchMode
                    buttonText: "取消"
                    onClicked: {
                        page.batchMode = false
                        if (page.hasCamera && page.cloudStoreList)
                            page.cloudStoreList.setAllIsSelect(false)
                    }
                }
            }
        }

        Rectangle {
            id: bottomLine
            anchors.bottom: parent.bottom
            width: page.width
            height: 1
            color: CloudPlayBackPageStyle.bottomLineColor
        }

        Loader {
            id: calendarLoader
            objectName: "calendarLoader"
            active: false
            // Its right edge at the calendar button, its bottom on the video area's bottom.
            x: page.width - 16 - width
            y: videoArea.y + videoArea.height - height
            z: 10
            source: active ? "qrc:/Component/Edit/CustomCalendar.qml" : ""
            onLoaded: {
                item.dateSelectBgColor = CloudPlayBackPageStyle.calendarSelectColor
                item.selectData.connect(page.selectDate)
                page.openCalendarOn(item)
            }
        }
    }

    Rectangle {
        objectName: "loadingOverlay"
        anchors.fill: parent
        visible: page.isVideoLoading
        color: CloudPlayBackPageStyle.loadingCoverColor
        opacity: 0.6
        z: 20
        BusyIndicator {
            anchors.centerIn: parent
            running: page.isVideoLoading
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel.accepted = true
        }
    }

    Loader {
        id: deleteDialogLoader
        objectName: "deleteDialogLoader"
        property real pendingCount: 0
        active: false
        sourceComponent: Component {
            DeleteCloudFileDialog {
                objectName: "deleteCloudFileDialog"
                transientParent: page.Window.window
                deleteCount: deleteDialogLoader.pendingCount
                onCloseReuslt: page.deleteCloudFile(cmd)
            }
        }
    }

    Loader {
        id: messageBoxLoader
        objectName: "messageBoxLoader"
        property string pendingText: ""
        active: false
        sourceComponent: Component {
            MessageBox {
                objectName: "cloudMessageBox"
                transientParent: page.Window.window
                windowTitle: "提示"
                showContent: messageBoxLoader.pendingText
                notifierType: InformationNotifier.EokType
            }
        }
    }

    // A strip of 50 px over one end of the list with the state of a pull;
    // busy while shown and until its hide timer has run.
    component PullStrip: Rectangle {
        id: strip
        property string text: ""
        property bool shown: false
        readonly property bool busy: shown || hideTimer.running
        function hideLater() {
            hideTimer.restart()
        }
        width: parent.width
        height: 50
        visible: shown
        z: 5
        color: CloudPlayBackPageStyle.stripColor
        Text {
            objectName: "stripText"
            anchors.centerIn: parent
            text: strip.text
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: CloudPlayBackPageStyle.stripTextColor
        }
        Timer {
            id: hideTimer
            interval: 2000
            onTriggered: strip.shown = false
        }
    }

    component PageButton: DrawButton {
        width: 60
        height: 24
        radius: 4
        borderWidth: 1
        textPixelSize: 12
        normalBgColor: CloudPlayBackPageStyle.buttonColor
        normalBorderColor: CloudPlayBackPageStyle.buttonBorderColor
        normalTextColor: CloudPlayBackPageStyle.buttonTextColor
        hoverBgColor: CloudPlayBackPageStyle.buttonHoverColor
        hoverBorderColor: CloudPlayBackPageStyle.buttonBorderColor
        hoverTextColor: CloudPlayBackPageStyle.buttonTextColor
        pressedBgColor: CloudPlayBackPageStyle.buttonPressedColor
        pressedBorderColor: CloudPlayBackPageStyle.buttonBorderColor
        pressedTextColor: CloudPlayBackPageStyle.buttonTextColor
        disableBgColor: CloudPlayBackPageStyle.buttonColor
        disableBorderColor: CloudPlayBackPageStyle.buttonBorderColor
        disableTextColor: CloudPlayBackPageStyle.buttonTextColor
    }
}
