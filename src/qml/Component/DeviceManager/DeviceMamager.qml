import QtQuick 2.15
import QtQuick.Controls 2.15
import Component.Login 1.0
import ScreenTools 1.0

// The management window: every camera in a table of pages, filtered by class
// or searched by name, MAC or uid. "设置" asks the host for the camera's
// settings window; "删除" (LAN cameras only) removes the camera at once.
ModalPage {
    id: manager
    objectName: "deviceMamager"

    // "设置" of a row: the row's fields by role name.
    signal settingRequested(var row)

    readonly property var deviceObj: typeof DispatchManager !== "undefined" && DispatchManager
                                     ? DispatchManager.deviceObj : null
    readonly property var managerModel: deviceObj && deviceObj.deviceManagerModel ? deviceObj.deviceManagerModel
                                                                                  : null
    readonly property int pageSize: managerModel && managerModel.pageSize > 0 ? managerModel.pageSize : 8
    readonly property var classNames: ["全部设备", "账号设备", "本地设备"]

    // The last pageChanged: the current page and the cameras in all pages.
    property int currentPage: 1
    property int totalCount: 0
    readonly property int pageCount: Math.ceil(totalCount / pageSize)
    // The page buttons: the first one's number, how many show, which is selected (from 0).
    readonly property var pager: pagerWindow(currentPage, pageCount)
    readonly property bool previousEnabled: pageCount > 0 && currentPage > 1
    readonly property bool nextEnabled: pageCount > 0 && currentPage < pageCount
    // The page asked for once when the current one lies past the last.
    property int correctedTo: 0
    // The table below the title bar.
    property var rowView: null

    width: 810
    height: 510
    windowTitle: "设备管理"
    titleBarBgColor: DeviceMamagerStyle.titleBarBgColor
    titleColor: DeviceMamagerStyle.titleColor
    closeBtnBgColor: "transparent"
    colseBtnHoverColor: "#EEEEEE"
    colseBtnPressedColor: "red"
    closeButtonUrl: DeviceMamagerStyle.closeButtonUrl_img
    hoverButtonUrl: DeviceMamagerStyle.hoverButtonUrl_img
    pressedButtonUrl: DeviceMamagerStyle.pressedButtonUrl_img
    closeImgWidth: 24
    closeImgHeight: 24
    logoVisiable: false

    onCloseButtonClicked: isVisible = false

    // Five buttons at most. Up to five pages: 1..pages. More: 1..5 while the
    // current page is among them; past that the current page sits first
    // (r 1), fifth (r 0) or third (else) of current mod 5, the window moved
    // back so that it ends at the last page.
    function pagerWindow(current, pages) {
        if (pages <= 0)
            return { first: 1, count: 0, selected: -1 }
        var page = Math.max(1, Math.min(current, pages))
        if (pages <= 5)
            return { first: 1, count: pages, selected: page - 1 }
        var first = 1
        if (page > 5) {
            var r = page % 5
            first = r === 0 ? page - 4 : (r === 1 ? page : page - 2)
            first = Math.min(first, pages - 4)
        }
        return { first: first, count: 5, selected: page - first }
    }

    function takePage(curPage, total) {
        currentPage = curPage
        totalCount = total
        var pages = pageCount
        if (pages > 0 && curPage > pages) {
            if (correctedTo !== pages && managerModel) {
                correctedTo = pages
                managerModel.togoCurrentPage(pages)
            }
            return
        }
        correctedTo = 0
    }

    // The current page of the model, as the window opens.
    function reload() {
        if (!managerModel)
            return
        var page = managerModel.getCurrentPage()
        takePage(page, managerModel.updateModel(page))
    }

    function goToPage(number) {
        if (managerModel && number !== currentPage)
            managerModel.togoCurrentPage(number)
    }

    function previousPage() {
        if (managerModel && previousEnabled)
            managerModel.pageUp()
    }

    function nextPage() {
        if (managerModel && nextEnabled)
            managerModel.pageDown()
    }

    function chooseClass(name) {
        if (managerModel)
            managerModel.setClassification(name)
    }

    function search(text) {
        if (managerModel)
            managerModel.searchDevice(text)
    }

    Connections {
        target: manager.managerModel
        ignoreUnknownSignals: true
        function onPageChanged(curPage, totalCount) {
            manager.takePage(curPage, totalCount)
        }
    }

    // Later pages follow by pageChanged, also while the window is hidden.
    Component.onCompleted: reload()

    component HeaderText: Text {
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        font.family: ScreenTools.fontFamily
        font.pixelSize: 13
        font.bold: true
        color: DeviceMamagerStyle.headerTextColor
        elide: Text.ElideRight
    }

    component CellText: Text {
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        textFormat: Text.PlainText
        font.family: ScreenTools.fontFamily
        font.pixelSize: 13
        color: DeviceMamagerStyle.rowTextColor
        elide: Text.ElideRight
    }

    // A flat button that only changes its colour under the pointer.
    component FlatButton: Rectangle {
        id: flat
        property alias text: flatLabel.text
        property color textColor: DeviceMamagerStyle.buttonTextColor
        property color normalColor: DeviceMamagerStyle.buttonNormalColor
        property color hoverColor: DeviceMamagerStyle.buttonHoverColor
        signal clicked()
        radius: 4
        color: flatArea.containsMouse ? hoverColor : normalColor
        Text {
            id: flatLabel
            anchors.centerIn: parent
            font.family: ScreenTools.fontFamily
            font.pixelSize: 13
            color: flat.textColor
        }
        MouseArea {
            id: flatArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: flat.clicked()
        }
    }

    customContent: Rectangle {
        id: content
        color: DeviceMamagerStyle.contentBgColor

        // Column widths of the table (x from the table's left edge).
        readonly property var columnX: [16, 170, 360, 510, 600, 680]

        Row {
            id: toolRow
            x: 20
            y: 14
            height: 32
            spacing: 12

            ComboBox {
                id: classBox
                objectName: "classBox"
                width: 130
                height: 32
                model: manager.classNames
                font.family: ScreenTools.fontFamily
                font.pixelSize: 13
                contentItem: Text {
                    leftPadding: 10
                    text: classBox.displayText
                    font: classBox.font
                    color: DeviceMamagerStyle.fieldTextColor
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 4
                    border.width: 1
                    border.color: classBox.activeFocus || classBox.popup.visible
                                  ? DeviceMamagerStyle.fieldFocusBorderColor : DeviceMamagerStyle.fieldBorderColor
                }
                onActivated: manager.chooseClass(manager.classNames[index])
            }
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 20
            y: 14
            height: 32
            spacing: 10

            TextField {
                id: searchField
                objectName: "searchField"
                width: 220
                height: 32
                placeholderText: "搜索设备名/ID"
                font.family: ScreenTools.fontFamily
                font.pixelSize: 13
                color: DeviceMamagerStyle.fieldTextColor
                leftPadding: 30
                selectByMouse: true
                background: Rectangle {
                    radius: 4
                    border.width: 1
                    border.color: searchField.activeFocus ? DeviceMamagerStyle.fieldFocusBorderColor
                                                          : DeviceMamagerStyle.fieldBorderColor
                    Image {
                        x: 7
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        source: DeviceMamagerStyle.search_img
                    }
                }
                onAccepted: manager.search(text)
            }
            FlatButton {
                objectName: "searchConfirmButton"
                width: 70
                height: 32
                text: "搜索"
                onClicked: manager.search(searchField.text)
            }
        }

        Rectangle {
            id: tableHeader
            objectName: "tableHeader"
            x: 20
            anchors.top: toolRow.bottom
            anchors.topMargin: 14
            width: parent.width - 40
            height: 36
            color: DeviceMamagerStyle.headerBgColor
            Repeater {
                model: ["设备名称", "设备ID", "MAC地址", "设备类型", "设备状态", "操作"]
                delegate: HeaderText {
                    x: content.columnX[index]
                    text: modelData
                }
            }
        }

        ListView {
            id: tableView
            objectName: "managerTable"
            anchors.top: tableHeader.bottom
            anchors.left: tableHeader.left
            anchors.right: tableHeader.right
            height: 36 * 8
            clip: true
            interactive: false
            model: manager.managerModel
            Component.onCompleted: manager.rowView = tableView
            delegate: Rectangle {
                id: row
                objectName: "managerRow_" + index
                readonly property bool isAccount: model.netMode === 0
                // The row's fields by role name, for the settings window.
                function fields() {
                    return {
                        name: model.name, uid: model.uid, mac: model.mac, netMode: model.netMode,
                        isOnLine: model.isOnLine, ip: model.ip, devModel: model.devModel, version: model.version,
                        currentSsid: model.currentSsid, floodlight: model.floodlight, flipmirror: model.flipmirror,
                        mobileDetection: model.mobileDetection, soundDetection: model.soundDetection,
                        humanoidDetection: model.humanoidDetection,
                        humanoidDetectionSensitivity: model.humanoidDetectionSensitivity,
                        vehicleDetection: model.vehicleDetection, msgpushEnable: model.msgpushEnable,
                        isSupportMobileDetection: model.isSupportMobileDetection,
                        isSupportHumanoidDetection: model.isSupportHumanoidDetection,
                        isSupportNightVisionSwitch: model.isSupportNightVisionSwitch,
                        isSupportImageRollovers: model.isSupportImageRollovers,
                        isSupportSoundDetection: model.isSupportSoundDetection,
                        isSupportVehicleDetection: model.isSupportVehicleDetection,
                        isSupportVolumeSetting: model.isSupportVolumeSetting
                    }
                }
                width: tableView.width
                height: 36
                color: index % 2 === 0 ? DeviceMamagerStyle.rowBgColor : DeviceMamagerStyle.rowAlternateBgColor

                CellText {
                    objectName: "nameText"
                    x: content.columnX[0]
                    width: content.columnX[1] - x - 8
                    text: model.name
                }
                CellText {
                    objectName: "uidText"
                    x: content.columnX[1]
                    width: content.columnX[2] - x - 8
                    text: model.uid
                }
                CellText {
                    objectName: "macText"
                    x: content.columnX[2]
                    width: content.columnX[3] - x - 8
                    text: model.mac
                }
                CellText {
                    objectName: "typeText"
                    x: content.columnX[3]
                    text: row.isAccount ? "账号设备" : "本地设备"
                }
                CellText {
                    objectName: "stateText"
                    x: content.columnX[4]
                    text: model.isOnLine ? "在线" : "离线"
                    color: model.isOnLine ? DeviceMamagerStyle.onLineTextColor : DeviceMamagerStyle.offLineTextColor
                }
                Row {
                    x: content.columnX[5]
                    height: parent.height
                    spacing: 4
                    FlatButton {
                        objectName: "settingButton_" + index
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 26
                        text: "设置"
                        textColor: DeviceMamagerStyle.settingTextColor
                        normalColor: "transparent"
                        hoverColor: DeviceMamagerStyle.pageButtonHoverBgColor
                        onClicked: manager.settingRequested(row.fields())
                    }
                    FlatButton {
                        objectName: "deleteButton_" + index
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !row.isAccount
                        width: 40
                        height: 26
                        text: "删除"
                        textColor: DeviceMamagerStyle.deleteTextColor
                        normalColor: "transparent"
                        hoverColor: DeviceMamagerStyle.pageButtonHoverBgColor
                        onClicked: {
                            if (manager.managerModel)
                                manager.managerModel.deleteDevice(model.uid)
                        }
                    }
                }
            }
        }

        Text {
            objectName: "emptyText"
            anchors.centerIn: tableView
            visible: tableView.count === 0
            text: "暂无设备"
            font.family: ScreenTools.fontFamily
            font.pixelSize: 14
            color: DeviceMamagerStyle.emptyTextColor
        }

        // Footer: the total, then the pager.
        Text {
            objectName: "totalText"
            x: 20
            anchors.verticalCenter: pagerRow.verticalCenter
            text: "共 %1 个设备".arg(manager.totalCount)
            font.family: ScreenTools.fontFamily
            font.pixelSize: 13
            color: DeviceMamagerStyle.footerTextColor
        }

        Row {
            id: pagerRow
            objectName: "pagerRow"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            height: 30
            spacing: 6

            Rectangle {
                id: previousButton
                objectName: "prevPageButton"
                readonly property bool isEnable: manager.previousEnabled
                width: 30
                height: 30
                radius: 4
                border.width: 1
                border.color: DeviceMamagerStyle.pageButtonBorderColor
                color: isEnable && previousArea.containsMouse ? DeviceMamagerStyle.pageButtonHoverBgColor
                                                              : DeviceMamagerStyle.pageButtonBgColor
                Image {
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    source: previousButton.isEnable ? DeviceMamagerStyle.previousPage_img
                                                    : DeviceMamagerStyle.previousPageDisabled_img
                }
                MouseArea {
                    id: previousArea
                    anchors.fill: parent
                    hoverEnabled: true
                    enabled: previousButton.isEnable
                    onClicked: manager.previousPage()
                }
            }

            Repeater {
                model: 5
                delegate: Rectangle {
                    id: pageButton
                    readonly property int number: manager.pager.first + index
                    readonly property bool selected: index === manager.pager.selected
                    objectName: "pageButton_" + number
                    visible: index < manager.pager.count
                    width: Math.max(30, pageLabel.implicitWidth + 14)
                    height: 30
                    radius: 4
                    border.width: selected ? 0 : 1
                    border.color: DeviceMamagerStyle.pageButtonBorderColor
                    color: selected ? DeviceMamagerStyle.pageButtonSelectedBgColor
                                    : (pageArea.containsMouse ? DeviceMamagerStyle.pageButtonHoverBgColor
                                                              : DeviceMamagerStyle.pageButtonBgColor)
                    Text {
                        id: pageLabel
                        objectName: "pageLabel"
                        anchors.centerIn: parent
                        text: pageButton.number
                        font.family: ScreenTools.fontFamily
                        font.pixelSize: 13
                        color: pageButton.selected ? DeviceMamagerStyle.pageButtonSelectedTextColor
                                                   : DeviceMamagerStyle.pageButtonTextColor
                    }
                    MouseArea {
                        id: pageArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: if (!pageButton.selected) manager.goToPage(pageButton.number)
                    }
                }
            }

            Rectangle {
                id: nextButton
                objectName: "nextPageButton"
                readonly property bool isEnable: manager.nextEnabled
                width: 30
                height: 30
                radius: 4
                border.width: 1
                border.color: DeviceMamagerStyle.pageButtonBorderColor
                color: isEnable && nextArea.containsMouse ? DeviceMamagerStyle.pageButtonHoverBgColor
                                                          : DeviceMamagerStyle.pageButtonBgColor
                Image {
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    source: nextButton.isEnable ? DeviceMamagerStyle.nextPage_img
                                                : DeviceMamagerStyle.nextPageDisabled_img
                }
                MouseArea {
                    id: nextArea
                    anchors.fill: parent
                    hoverEnabled: true
                    enabled: nextButton.isEnable
                    onClicked: manager.nextPage()
                }
            }
        }
    }
}
