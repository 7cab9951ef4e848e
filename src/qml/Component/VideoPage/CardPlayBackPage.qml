import QtQuick 2.15
import QtMultimedia 5.15
import OCL.Enum 1.0
import InformationNotifier 1.0
import VideoItem 1.0
import CustomTimeLine 1.0
import Component.Button 1.0
import "elapsedTime.js" as ElapsedTime

// The memory-card player: the recorded picture, its control row and the
// day's time line. A click on the time line plays from that minute (or
// seeks); the calendar picks another day.
Rectangle {
    id: cardPage

    // The card play item and what it carries: the render task, the
    // playback session, the camera lens.
    property var renderTask: null
    property var task: null
    property var deviceMsg: null
    property var currentPlayBackVideoItem: null
    property var cloudMsg: null

    // The camera record is copied into the play item without signals of its
    // own; this counter follows the item's deviceMessageChanged.
    property int deviceRevision: 0
    readonly property bool isOnLineDevie: {
        deviceRevision
        return deviceMsg ? deviceMsg.networkMode === OclEnum.NetWorkModeType.eOnLineType : false
    }
    readonly property int videoIndex: {
        deviceRevision
        return deviceMsg ? deviceMsg.videoIndex : 0
    }
    readonly property bool isPlaying: task ? task.isPlayVideo1 === true : false
    readonly property bool isVolumeOpen: task ? task.isVolumeOpen === true : false
    readonly property bool isRecording: task ? (videoIndex === 0 ? task.isSaveMp4ToVideo1File
                                                                 : task.isSaveMp4ToVideo2File) === true
                                             : false
    readonly property int speedIndex: task && task.currentSpeedIndex !== undefined ? task.currentSpeedIndex : 0
    readonly property var speedTexts: ["1倍速", "4倍速", "16倍速"]
    readonly property var speedMenuTexts: ["1倍数", "4倍数", "16倍数"]
    property bool speedMenuOpen: false
    // The menu entry shown checked.
    property int checkedSpeedIndex: 0
    property bool tipShown: false

    // A snapshot was saved: the picture's name and the video area's
    // rectangle in this page's coordinates.
    signal captureScreenRequested(string imageName, real x, real y, real w, real h)

    // A camera to talk to: a record with a uid.
    function hasCamera() {
        return !!deviceMsg && deviceMsg.uid !== undefined && deviceMsg.uid !== ""
    }

    function contains(item, scenePos) {
        if (!item || !item.visible)
            return false
        var p = item.mapFromItem(null, scenePos.x, scenePos.y)
        return p.x >= 0 && p.y >= 0 && p.x < item.width && p.y < item.height
    }

    function openSpeedMenu(open) {
        if (open)
            checkedSpeedIndex = speedIndex
        speedMenuOpen = open
    }

    function chooseSpeed(index) {
        openSpeedMenu(false)
        if (index === checkedSpeedIndex)
            return
        checkedSpeedIndex = index
        if (task && hasCamera())
            task.controlSpeedIndex(index)
    }

    // Shows the calendar on the selected day's month, or hides it.
    function toggleCalendar() {
        calendarLoader.active = !calendarLoader.active
    }

    function selectDate(date) {
        calendarLoader.active = false
        var day = Qt.formatDate(date, "yyyy-MM-dd")
        if (hasCamera() && task)
            task.getDevicePlayBackVideoList(day)
    }

    function play() {
        if (!task || !hasCamera())
            return
        if (!isPlaying)
            task.continueTask(timeLine.getCurrentPlayPositonTimeStr())
        else
            task.suspendTask()
    }

    function switchSound() {
        if (!task)
            return
        var open = isVolumeOpen
        if (task.setVolume(open ? 0 : 100))
            task.isVolumeOpen = !open
    }

    function snapshot() {
        if (task && hasCamera())
            task.captureScreen(videoIndex)
    }

    color: CardPlayBackPageStyle.backgroundColor

    onSpeedIndexChanged: checkedSpeedIndex = speedIndex
    onVisibleChanged: {
        openSpeedMenu(false)
        calendarLoader.active = false
    }

    Connections {
        target: cardPage.currentPlayBackVideoItem
        ignoreUnknownSignals: true
        function onDeviceMessageChanged() {
            cardPage.deviceRevision += 1
        }
        function onErrorTipsChanged() {
            if (cardPage.currentPlayBackVideoItem.errorTips !== "") {
                cardPage.tipShown = true
                tipTimer.restart()
            } else {
                cardPage.tipShown = false
                tipTimer.stop()
            }
        }
        function onCaptureImage(imagePath) {
            var p = videoArea.mapToItem(cardPage, 0, 0)
            cardPage.captureScreenRequested(imagePath, p.x, p.y, videoArea.width, videoArea.height)
        }
    }

    Connections {
        target: InformationNotifier
        function onMouseReleaseEventChanged(pos) {
            if (!cardPage.speedMenuOpen)
                return
            if (!cardPage.contains(speedMenu, pos) && !cardPage.contains(speedSelector, pos))
                cardPage.openSpeedMenu(false)
        }
    }

    Item {
        id: videoArea
        objectName: "videoArea"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: topLine.top

        Rectangle {
            anchors.fill: parent
            color: CardPlayBackPageStyle.videoBackgroundColor
        }

        VideoItem {
            id: video
            objectName: "videoItem"
            anchors.fill: parent
            task: cardPage.renderTask ? cardPage.renderTask : null

            VideoOutput {
                anchors.fill: parent
                source: video.yuvProvider
                fillMode: VideoOutput.Stretch
            }
        }

        Rectangle {
            id: recordBadge
            objectName: "recordBadge"
            property int seconds: 0
            property string elapsed: ""
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 16
            anchors.rightMargin: 16
            visible: cardPage.isRecording
            width: recordRow.width + 16
            height: 24
            radius: 12
            color: CardPlayBackPageStyle.badgeColor
            opacity: 0.85
            Row {
                id: recordRow
                anchors.centerIn: parent
                spacing: 6
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: "#EF4340"
                }
                Text {
                    objectName: "recordBadgeText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: recordBadge.elapsed
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: CardPlayBackPageStyle.badgeTextColor
                }
            }
            Timer {
                objectName: "recordTimer"
                interval: 1000
                repeat: true
                running: cardPage.isRecording
                onTriggered: {
                    recordBadge.seconds += 1
                    recordBadge.elapsed = ElapsedTime.badgeText(recordBadge.seconds)
                }
            }
            Connections {
                target: cardPage
                function onIsRecordingChanged() {
                    if (!cardPage.isRecording) {
                        recordBadge.seconds = 0
                        recordBadge.elapsed = ""
                    }
                }
            }
        }

        Rectangle {
            objectName: "tipBox"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            visible: cardPage.tipShown
            width: Math.min(videoArea.width - 20, tipText.implicitWidth + 32)
            height: 32
            radius: 4
            color: CardPlayBackPageStyle.tipBoxColor
            Text {
                id: tipText
                objectName: "tipText"
                anchors.centerIn: parent
                width: parent.width - 16
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: cardPage.currentPlayBackVideoItem ? cardPage.currentPlayBackVideoItem.errorTips : ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "#010101"
            }
            Timer {
                id: tipTimer
                objectName: "tipTimer"
                interval: 5000
                onTriggered: cardPage.tipShown = false
            }
        }
    }

    Rectangle {
        id: topLine
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: controlRow.top
        height: 1
        color: CardPlayBackPageStyle.lineColor
    }

    component ControlButton: ImageButton {
        width: 32
        height: 32
        imageWidth: 24
        imageHeight: 24
        isHoverButton: true
        disableImage: image
    }

    Rectangle {
        id: controlRow
        objectName: "controlRow"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bottomLine.top
        height: 54
        color: CardPlayBackPageStyle.controlBarColor

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            ControlButton {
                id: playButton
                objectName: "playButton"
                readonly property bool checked: cardPage.isPlaying
                buttonEnable: cardPage.task !== null && cardPage.task !== undefined
                image: checked ? CardPlayBackPageStyle.pauseButton_img : CardPlayBackPageStyle.playButton_img
                disableImage: CardPlayBackPageStyle.playDisabledButton_img
                onClicked: cardPage.play()
            }
            ControlButton {
                objectName: "soundButton"
                readonly property bool checked: cardPage.isVolumeOpen
                image: checked ? CardPlayBackPageStyle.soundOnButton_img : CardPlayBackPageStyle.soundOffButton_img
                onClicked: cardPage.switchSound()
            }
            ControlButton {
                objectName: "recordButton"
                readonly property bool checked: cardPage.isRecording
                image: checked ? CardPlayBackPageStyle.recordOnButton_img : CardPlayBackPageStyle.recordButton_img
                onClicked: if (cardPage.task) cardPage.task.operateMp4File(cardPage.videoIndex, !checked)
            }
            ControlButton {
                objectName: "snapshotButton"
                image: CardPlayBackPageStyle.snapshotButton_img
                onClicked: cardPage.snapshot()
            }

            Rectangle {
                id: speedSelector
                objectName: "speedSelector"
                anchors.verticalCenter: parent.verticalCenter
                width: 114
                height: 24
                radius: 2
                color: CardPlayBackPageStyle.speedBoxColor
                border.width: 1
                border.color: CardPlayBackPageStyle.speedBoxBorderColor
                Text {
                    objectName: "speedText"
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: cardPage.speedTexts[cardPage.speedIndex] !== undefined
                          ? cardPage.speedTexts[cardPage.speedIndex] : cardPage.speedTexts[0]
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: CardPlayBackPageStyle.speedTextColor
                }
                Image {
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    source: CardPlayBackPageStyle.speedArrow_img
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        if (cardPage.task)
                            cardPage.openSpeedMenu(!cardPage.speedMenuOpen)
                    }
                }

                // The speed menu, above the selector.
                Rectangle {
                    id: speedMenu
                    objectName: "speedMenu"
                    visible: cardPage.speedMenuOpen
                    z: 10
                    x: 0
                    y: -height - 2
                    width: speedSelector.width
                    height: cardPage.speedMenuTexts.length * 30 + 4
                    color: CardPlayBackPageStyle.menuColor
                    border.color: CardPlayBackPageStyle.menuBorderColor
                    border.width: 1
                    Column {
                        x: 1
                        y: 2
                        Repeater {
                            model: cardPage.speedMenuTexts
                            Rectangle {
                                objectName: "speedEntry" + index
                                readonly property bool checked: index === cardPage.checkedSpeedIndex
                                width: speedMenu.width - 2
                                height: 30
                                color: entryArea.containsMouse ? CardPlayBackPageStyle.menuItemHoverColor
                                                               : CardPlayBackPageStyle.menuColor
                                Text {
                                    objectName: "speedEntryText"
                                    anchors.left: parent.left
                                    anchors.leftMargin: 10
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    color: parent.checked ? CardPlayBackPageStyle.menuItemCheckedTextColor
                                                          : CardPlayBackPageStyle.menuItemTextColor
                                }
                                Image {
                                    anchors.right: parent.right
                                    anchors.rightMargin: 6
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 16
                                    height: 16
                                    visible: parent.checked
                                    source: CardPlayBackPageStyle.menuCheck_img
                                }
                                MouseArea {
                                    id: entryArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onClicked: cardPage.chooseSpeed(index)
                                }
                            }
                        }
                    }
                }
            }

            ControlButton {
                id: calendarButton
                objectName: "calendarButton"
                readonly property bool checked: calendarLoader.active
                image: checked ? CardPlayBackPageStyle.calendarOnButton_img : CardPlayBackPageStyle.calendarButton_img
                onClicked: cardPage.toggleCalendar()

                // The calendar, loaded on first use, its right edge at the button
                // and its bottom on the video area's bottom.
                Loader {
                    id: calendarLoader
                    objectName: "calendarLoader"
                    active: false
                    z: 11
                    x: calendarButton.width - width
                    // Its bottom on the line above the control row.
                    y: -calendarButton.parent.y - calendarButton.y - 1 - height
                    source: "qrc:/Component/Edit/CustomCalendar.qml"
                    onLoaded: {
                        var day = cardPage.task && cardPage.task.userSelecTimeStr ? cardPage.task.userSelecTimeStr : ""
                        var model = DispatchManager && DispatchManager.deviceObj
                                    ? DispatchManager.deviceObj.playBackCalendarListModel : null
                        if (model) {
                            if (day !== "")
                                model.setCurrentSelectDate(day)
                            else
                                model.showCurrentMonth()
                        }
                        item.objectName = "calendar"
                        item.dateSelectBgColor = CardPlayBackPageStyle.dateSelectBgColor
                        item.currentSelectDate = day
                        item.selectData.connect(cardPage.selectDate)
                    }
                }
            }
        }
    }

    Rectangle {
        id: bottomLine
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: timeLineArea.top
        height: 1
        color: CardPlayBackPageStyle.lineColor
    }

    Rectangle {
        id: timeLineArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 140
        color: CardPlayBackPageStyle.timeLineColor

        CustomTimeLine {
            id: timeLine
            objectName: "customTimeLine"
            anchors.fill: parent
            anchors.margins: 10
            task: cardPage.task ? cardPage.task : null
        }
    }

}
