import QtQuick 2.15
import ScreenTools 1.0

// The month calendar of the playback and message pages. It shows the hub's
// calendar model and reports the day the user clicks; the opening page
// sets the selection colour and the selected day.
Rectangle {
    id: customCalendar

    // A JavaScript date of the clicked day, at local midnight.
    signal selectData(var date)

    // The selected day, "yyyy-MM-dd"; empty for none.
    property string currentSelectDate: ""
    property color dateSelectBgColor: "#009DFF"
    property string fontFamily: ScreenTools.fontFamily
    // The selected day's text, "yyyy-MM-dd".
    property string selectDateItem: ""

    readonly property var calendarModel: (typeof DispatchManager !== "undefined" && DispatchManager
                                          && DispatchManager.deviceObj)
                                         ? DispatchManager.deviceObj.playBackCalendarListModel : null
    readonly property string shownYear: calendarModel ? calendarModel.currentYear : ""
    readonly property string shownMonth: calendarModel ? calendarModel.currentMonth : ""
    readonly property string shownMonthNumber: calendarModel ? calendarModel.stringMonthToInt(shownMonth) : ""

    width: 320
    height: 383
    radius: 8
    color: "white"

    onCurrentSelectDateChanged: selectDateItem = currentSelectDate
    Component.onCompleted: selectDateItem = currentSelectDate

    // The "yyyy-MM-dd" text of a day of the shown month.
    function dayText(year, monthNumber, day) {
        return year + "-" + monthNumber + "-" + (day.length === 1 ? "0" + day : day)
    }

    function pick(cell, text) {
        if (!cell || !cell.isEnable || text === selectDateItem)
            return
        selectDateItem = text
        var parts = text.split("-")
        // Built from its parts: a parsed "yyyy-MM-dd" would be UTC midnight,
        // the previous day west of Greenwich.
        selectData(new Date(Number(parts[0]), Number(parts[1]) - 1, Number(parts[2])))
    }

    component MonthButton: Item {
        id: monthButton
        property url normalImage
        property url hoverImage
        signal clicked()
        width: 24
        height: 24
        Image {
            anchors.centerIn: parent
            width: 16
            height: 16
            fillMode: Image.PreserveAspectFit
            smooth: true
            source: buttonArea.containsMouse ? monthButton.hoverImage : monthButton.normalImage
        }
        MouseArea {
            id: buttonArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: monthButton.clicked()
        }
    }

    Item {
        id: header
        objectName: "header"
        x: 20
        y: 12
        width: 280
        height: 40

        Text {
            id: titleText
            objectName: "titleText"
            anchors.verticalCenter: parent.verticalCenter
            text: customCalendar.shownYear + "/" + customCalendar.shownMonth
            color: CustomCalendarStyle.titleTextColor
            font.pixelSize: 16
            font.bold: true
            font.family: customCalendar.fontFamily
        }

        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            MonthButton {
                objectName: "previousMonthButton"
                normalImage: CustomCalendarStyle.lastMonthButtonUrl_img
                hoverImage: CustomCalendarStyle.lastMonthHoverUrl_img
                onClicked: if (customCalendar.calendarModel) customCalendar.calendarModel.showPreviousMonth()
            }

            Rectangle {
                objectName: "todayButton"
                width: 24
                height: 24
                radius: 12
                color: todayArea.containsMouse ? "#EEEEEE" : "transparent"
                Text {
                    anchors.centerIn: parent
                    text: "今"
                    color: customCalendar.dateSelectBgColor
                    font.pixelSize: 14
                    font.family: customCalendar.fontFamily
                }
                MouseArea {
                    id: todayArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (customCalendar.calendarModel) customCalendar.calendarModel.showCurrentMonth()
                }
            }

            MonthButton {
                objectName: "nextMonthButton"
                normalImage: CustomCalendarStyle.nextMonthButtonUrl_img
                hoverImage: CustomCalendarStyle.nextMonthHoverUrl_img
                onClicked: if (customCalendar.calendarModel) customCalendar.calendarModel.showNextMonth()
            }
        }
    }

    Row {
        id: weekRow
        objectName: "weekRow"
        anchors.top: header.bottom
        anchors.topMargin: 8
        x: 20

        Repeater {
            model: ["日", "一", "二", "三", "四", "五", "六"]
            delegate: Text {
                width: 40
                height: 40
                text: modelData
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: CustomCalendarStyle.weekTextColor
                font.pixelSize: 14
                font.family: customCalendar.fontFamily
            }
        }
    }

    Column {
        id: grid
        objectName: "grid"
        anchors.top: weekRow.bottom
        x: 20

        Repeater {
            model: customCalendar.calendarModel
            delegate: Row {
                id: weekLine
                // The 7 day cells of this row.
                readonly property var cells: model.Obj

                Repeater {
                    model: weekLine.cells
                    delegate: Item {
                        id: dayCell
                        readonly property var cell: modelData
                        readonly property string dateText: cell
                            ? customCalendar.dayText(customCalendar.shownYear, customCalendar.shownMonthNumber,
                                                     cell.dateString)
                            : ""
                        readonly property bool isEnable: cell ? cell.isEnable : false
                        readonly property bool isToday: cell ? cell.isToday : false
                        readonly property bool isSelected: isEnable && dateText === customCalendar.selectDateItem
                        readonly property bool hovered: dayArea.containsMouse

                        objectName: cell ? "day_" + cell.rowIndex + "_" + cell.columnIndex : ""
                        width: 40
                        height: 40

                        Rectangle {
                            anchors.centerIn: parent
                            width: 34
                            height: 34
                            radius: 17
                            visible: dayCell.isEnable && (dayCell.isSelected || dayCell.hovered)
                            color: dayCell.isSelected ? customCalendar.dateSelectBgColor : "#EEEEEE"
                        }

                        Text {
                            anchors.centerIn: parent
                            text: dayCell.cell ? dayCell.cell.dateString : ""
                            font.pixelSize: 14
                            font.family: customCalendar.fontFamily
                            color: !dayCell.isEnable ? "#BDBDBD"
                                 : dayCell.isSelected ? "white"
                                 : dayCell.isToday ? customCalendar.dateSelectBgColor : "#191919"
                        }

                        Rectangle {
                            objectName: "todayDot"
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 3
                            width: 6
                            height: 6
                            radius: 3
                            color: customCalendar.dateSelectBgColor
                            visible: dayCell.isEnable && dayCell.isToday && !dayCell.isSelected
                        }

                        MouseArea {
                            id: dayArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: customCalendar.pick(dayCell.cell, dayCell.dateText)
                        }
                    }
                }
            }
        }
    }
}
