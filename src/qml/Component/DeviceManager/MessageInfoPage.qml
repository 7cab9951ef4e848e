import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import ScreenTools 1.0
import Component.Edit 1.0

// The alarm messages of one account camera and one day, 15 a page: the
// camera selector, the calendar and refresh buttons, and the list of
// messages (picture, type, camera name, date). Pulling past the end asks
// for the next page; a double click shows the picture in "预览".
Item {
    id: page
    objectName: "messageInfoPage"

    // The panel's busy layer while a refresh is asked.
    signal showBusyLayerRequested()
    signal hideBusyLayerRequested()

    // The last page asked for.
    property int currentMsgIndex: 1
    // The selected day, "yyyyMMdd".
    property string dateValue: Qt.formatDate(new Date(), "yyyyMMdd")
    // The selected camera's uid, as text.
    property string currentDeviceUid: ""
    // How long the "正在加载..." footer shows before the next page is asked, in ms.
    property int loadMoreDelay: 1000
    // 0 no footer, 1 "加载更多", 2 "正在加载...".
    property int footerState: 0

    readonly property var deviceObj: typeof DispatchManager !== "undefined" && DispatchManager
                                     ? DispatchManager.deviceObj : null
    readonly property var devList: deviceObj ? deviceObj.msgWranDevList : null
    readonly property var msgModel: devList ? devList.msgWranInfoModel : null
    readonly property alias deviceBox: deviceBox
    readonly property alias messageList: messageList
    readonly property alias calendarPopup: calendarPopup
    readonly property alias dialogLoader: dialogLoader

    // Only an absolute http or https address with a host is loaded.
    function isWebAddress(url) {
        return /^https?:\/\/[^\/?#\s]+/i.test(String(url))
    }

    // scheme://host:port/path of a picture address: its query may sign it.
    function pictureForLog(url) {
        var text = String(url)
        var m = /^([A-Za-z][A-Za-z0-9+.\-]*:\/\/)(?:[^\/?#@]*@)?([^\/?#]*)([^?#]*)/.exec(text)
        return m ? m[1] + m[2] + m[3] : ""
    }

    // "yyyyMMdd" as "yyyy-MM-dd".
    function isoDay(day) {
        return day.length === 8 ? day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2) : ""
    }

    function supported(index) {
        return !!devList && index >= 0 && devList.isSupportMsgWarnInfo(index)
    }

    function readUid() {
        currentDeviceUid = devList && deviceBox.currentIndex >= 0 ? devList.getDeviceUid(deviceBox.currentIndex) : ""
    }

    // Page 1 of the selected day for the selected camera.
    function askFirstPage() {
        currentMsgIndex = 1
        devList.getDevMsgWranFromServer(deviceBox.currentIndex, dateValue, "", 1)
    }

    function chooseCamera(index) {
        readUid()
        // The old camera's messages never stand under the new name.
        devList.clearMsgInfoList()
        if (!supported(index)) {
            console.log("告警消息:该设备不支持告警消息查询")
            return
        }
        askFirstPage()
    }

    function chooseDay(date) {
        dateValue = Qt.formatDate(date, "yyyyMMdd")
        if (supported(deviceBox.currentIndex))
            askFirstPage()
        calendarPopup.close()
    }

    function refresh() {
        if (!supported(deviceBox.currentIndex))
            return
        askFirstPage()
        page.showBusyLayerRequested()
    }

    function loadMore() {
        footerState = 0
        if (!supported(deviceBox.currentIndex))
            return
        currentMsgIndex = msgModel.lastPage + 1
        devList.getDevMsgWranFromServer(deviceBox.currentIndex, dateValue, "", currentMsgIndex)
    }

    Component.onCompleted: {
        if (!devList || !msgModel || devList.rowCount() === 0)
            return
        deviceBox.currentIndex = 0
        readUid()
        if (msgModel.rowCount() === 0 && supported(0))
            askFirstPage()
    }

    Connections {
        target: page.devList
        function onDevlistCountChanged() {
            // An emptied selector keeps -1; the cameras' return selects the first, asking nothing.
            if (deviceBox.count > 0 && (deviceBox.currentIndex < 0 || deviceBox.currentIndex >= deviceBox.count))
                deviceBox.currentIndex = 0
            page.readUid()
        }
    }

    Connections {
        target: page.msgModel
        function onMsgInfoModelChanged() {
            page.hideBusyLayerRequested()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: MessageInfoPageStyle.pageBgColor
    }

    // The camera selector and the two buttons.
    Item {
        id: toolBar
        objectName: "alarmToolBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 46

        ComboBox {
            id: deviceBox
            objectName: "deviceBox"
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.right: calendarButton.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            height: 30
            model: page.devList
            textRole: "name"
            font.family: ScreenTools.fontFamily
            font.pixelSize: 12
            onCurrentIndexChanged: page.readUid()
            onActivated: page.chooseCamera(index)

            contentItem: Text {
                leftPadding: 10
                rightPadding: 24
                text: deviceBox.displayText
                textFormat: Text.PlainText
                font: deviceBox.font
                color: MessageInfoPageStyle.selectorTextColor
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            indicator: Image {
                x: deviceBox.width - width - 6
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                source: MessageInfoPageStyle.selectorArrow_img
            }
            background: Rectangle {
                radius: 4
                color: MessageInfoPageStyle.selectorBgColor
                border.width: 1
                border.color: deviceBox.popup.visible ? MessageInfoPageStyle.selectorFocusBorderColor
                                                      : MessageInfoPageStyle.selectorBorderColor
            }
            delegate: ItemDelegate {
                id: entry
                objectName: "deviceEntry_" + index
                // The uid role holds bytes; as text it compares with currentDeviceUid.
                property string uidText: model.uid
                readonly property bool marked: uidText === page.currentDeviceUid
                width: 188
                height: 32
                highlighted: deviceBox.highlightedIndex === index
                contentItem: Text {
                    leftPadding: 4
                    rightPadding: 22
                    text: model.name
                    textFormat: Text.PlainText
                    font: deviceBox.font
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    color: entry.marked ? MessageInfoPageStyle.popupItemMarkedTextColor
                                        : MessageInfoPageStyle.popupItemTextColor
                }
                background: Rectangle {
                    color: entry.highlighted ? MessageInfoPageStyle.popupItemHoverColor : "transparent"
                }
                Image {
                    objectName: "checkMark"
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    visible: entry.marked
                    source: MessageInfoPageStyle.checkMark_img
                }
            }
            popup: Popup {
                objectName: "devicePopup"
                y: deviceBox.height + 2
                width: 188
                height: Math.min(320, contentItem.implicitHeight + topPadding + bottomPadding)
                padding: 1
                contentItem: ListView {
                    clip: true
                    implicitHeight: contentHeight
                    model: deviceBox.popup.visible ? deviceBox.delegateModel : null
                    currentIndex: deviceBox.highlightedIndex
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollIndicator.vertical: ScrollIndicator {}
                }
                background: Rectangle {
                    radius: 4
                    color: MessageInfoPageStyle.popupBgColor
                    border.width: 1
                    border.color: MessageInfoPageStyle.popupBorderColor
                }
            }
        }

        Rectangle {
            id: calendarButton
            objectName: "calendarButton"
            anchors.right: refreshButton.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            radius: 15
            color: calendarArea.containsMouse ? MessageInfoPageStyle.toolHoverBgColor : "transparent"
            Image {
                anchors.centerIn: parent
                width: 20
                height: 20
                source: calendarArea.containsMouse ? MessageInfoPageStyle.calendarHover_img
                                                   : MessageInfoPageStyle.calendar_img
            }
            MouseArea {
                id: calendarArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    if (calendarPopup.opened)
                        calendarPopup.close()
                    else
                        calendarPopup.open()
                }
            }
        }

        Rectangle {
            id: refreshButton
            objectName: "alarmRefreshButton"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            radius: 15
            color: refreshArea.containsMouse ? MessageInfoPageStyle.toolHoverBgColor : "transparent"
            Image {
                anchors.centerIn: parent
                width: 20
                height: 20
                source: refreshArea.containsMouse ? MessageInfoPageStyle.refreshHover_img
                                                  : MessageInfoPageStyle.refresh_img
            }
            MouseArea {
                id: refreshArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: page.refresh()
            }
        }
    }

    Rectangle {
        id: toolSplit
        anchors.top: toolBar.bottom
        width: parent.width
        height: 1
        color: MessageInfoPageStyle.lineSplitColor
    }

    // The messages; pulling past the end shows the footer.
    ListView {
        id: messageList
        objectName: "messageList"
        anchors.top: toolSplit.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: page.msgModel
        boundsBehavior: Flickable.DragAndOvershootBounds
        ScrollBar.vertical: ScrollBar {}

        onVerticalOvershootChanged: {
            if (verticalOvershoot > 0 && (dragging || flicking) && page.footerState === 0)
                page.footerState = 1
        }
        onDraggingChanged: {
            if (dragging || page.footerState !== 1)
                return
            if (verticalOvershoot > 0 || atYEnd) {
                page.footerState = 2
                loadTimer.restart()
            } else {
                page.footerState = 0
            }
        }
        onMovementEnded: {
            if (page.footerState === 1)
                page.footerState = 0
        }

        delegate: Rectangle {
            id: row
            objectName: "messageRow_" + index
            width: messageList.width
            height: 81
            color: rowArea.containsMouse ? MessageInfoPageStyle.rowHoverBgColor : "transparent"
            readonly property alias thumbnail: thumbnail

            Image {
                objectName: "placeholder"
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 70
                height: 55
                source: MessageInfoPageStyle.thumbnail_img
                visible: thumbnail.status !== Image.Ready
            }
            Image {
                id: thumbnail
                objectName: "thumbnail"
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 70
                height: 55
                asynchronous: true
                cache: false
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: 70 * Screen.devicePixelRatio
                sourceSize.height: 55 * Screen.devicePixelRatio
                source: page.isWebAddress(model.img) ? model.img : ""
                onStatusChanged: {
                    if (status === Image.Error)
                        console.log("告警图片加载失败:" + page.pictureForLog(source))
                }
            }
            Column {
                anchors.left: thumbnail.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    objectName: "typeText"
                    width: parent.width
                    text: model.type
                    textFormat: Text.PlainText
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 13
                    font.bold: true
                    color: MessageInfoPageStyle.typeTextColor
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "nameText"
                    width: parent.width
                    text: deviceBox.currentText
                    textFormat: Text.PlainText
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 12
                    color: MessageInfoPageStyle.nameTextColor
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "dateText"
                    width: parent.width
                    text: model.date
                    textFormat: Text.PlainText
                    font.family: ScreenTools.fontFamily
                    font.pixelSize: 12
                    color: MessageInfoPageStyle.dateTextColor
                    elide: Text.ElideRight
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                x: 10
                width: parent.width - 20
                height: 1
                color: MessageInfoPageStyle.lineSplitColor
            }
            MouseArea {
                id: rowArea
                anchors.fill: parent
                hoverEnabled: true
                onDoubleClicked: page.openPreview(model.img, model.type, deviceBox.currentText, model.date)
            }
        }

        footer: Item {
            objectName: "loadFooter"
            width: messageList.width
            height: page.footerState > 0 ? 40 : 0
            visible: page.footerState > 0
            Text {
                objectName: "footerText"
                anchors.centerIn: parent
                text: page.footerState === 2 ? "正在加载..." : "加载更多"
                textFormat: Text.PlainText
                font.family: ScreenTools.fontFamily
                font.pixelSize: 12
                color: MessageInfoPageStyle.footerTextColor
            }
        }
    }

    Timer {
        id: loadTimer
        interval: page.loadMoreDelay
        repeat: false
        onTriggered: page.loadMore()
    }

    function openPreview(img, type, name, date) {
        dialogLoader.active = true
        var dialog = dialogLoader.item
        if (!dialog)
            return
        dialog.setInfo(isWebAddress(img) ? img : "", type, name, date)
        dialog.show()
        dialog.raise()
    }

    // The calendar below the buttons; each opening shows the selected day's month.
    Popup {
        id: calendarPopup
        objectName: "calendarPopup"
        x: Math.max(0, page.width - width - 4)
        y: toolBar.height
        // The calendar's own size and a border.
        width: 322
        height: 385
        padding: 1
        modal: false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onAboutToShow: {
            var day = page.isoDay(page.dateValue)
            if (page.deviceObj && page.deviceObj.playBackCalendarListModel)
                page.deviceObj.playBackCalendarListModel.setCurrentSelectDate(day)
            calendar.currentSelectDate = day
            calendar.selectDateItem = day
        }
        background: Rectangle {
            radius: 8
            color: "white"
            border.width: 1
            border.color: MessageInfoPageStyle.calendarBorderColor
        }
        contentItem: CustomCalendar {
            id: calendar
            objectName: "alarmCalendar"
            dateSelectBgColor: MessageInfoPageStyle.dateSelectBgColor
            onSelectData: page.chooseDay(date)
        }
    }

    Loader {
        id: dialogLoader
        objectName: "dialogImgLoader"
        active: false
        sourceComponent: Component {
            DialogImg {
                transientParent: page.Window.window
            }
        }
    }
}
