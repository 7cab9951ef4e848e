import QtQuick 2.15
import QtQuick.Window 2.15
import ScreenTools 1.0

// Frameless application-modal window with a title bar; every dialog is built
// on it and puts its own page into customContent.
Window {
    id: modalPage

    signal closeButtonClicked()
    signal leftButtonClicked()

    property string windowTitle: "ModalPage"
    property bool titleBarIsVisiable: true
    property color titleBarBgColor: "white"
    property color closeBtnBgColor: "transparent"
    property color colseBtnHoverColor: "blue"
    property color colseBtnPressedColor: "red"
    property url logoUrl: "qrc:/general/image/general/closeBtn.png"
    property url closeButtonUrl: "qrc:/general/image/general/closeBtn.png"
    property url hoverButtonUrl: "qrc:/general/image/general/closeHover.png"
    property url pressedButtonUrl: "qrc:/general/image/general/closeHover.png"
    property bool titleVisiable: true
    property bool logoVisiable: true
    property bool closeBtnVisiable: true
    property bool closeBtnIsEnable: true
    property color titleColor: "white"
    property size backButtonSize: Qt.size(24, 24)
    property bool backBtnVisiable: false
    property url backHoverImage: ""
    property url backPressImage: ""
    property url backImage: ""
    property int windowTitleSize: 14
    property string windowTitleFamily: ScreenTools.fontFamily
    // Shown while true; every way of hiding the window sets it false.
    property bool isVisible: true
    property int closeImgWidth: 30
    property int closeImgHeight: 28
    // The page of the derived dialog, shown below the title bar.
    property Component customContent: null

    readonly property alias titleBar: titleBar
    readonly property alias contentLoader: contentLoader

    flags: Qt.SubWindow | Qt.FramelessWindowHint | Qt.WindowSystemMenuHint | Qt.WindowMinMaxButtonsHint
    modality: Qt.ApplicationModal
    color: "#DCDCDC"
    title: windowTitle

    // The screen the window belongs on: that of the window it was opened from
    // (its transient parent: the main window's page or another dialog), as
    // the window system has placed that window; without one, its own.
    function hostScreen() {
        var host = modalPage.transientParent
        if (!host || !host.contentItem)
            return modalPage.screen
        var probe = screenProbe.createObject(host.contentItem)
        if (!probe)
            return modalPage.screen
        var area = probe.area()
        probe.destroy()
        if (area.width <= 0 || area.height <= 0)
            return modalPage.screen
        return { virtualX: area.x, virtualY: area.y, width: area.width, height: area.height }
    }

    // Placed for a moment in the transient parent, it reads that window's
    // screen.
    Component {
        id: screenProbe
        Item {
            visible: false
            function area() {
                return Qt.rect(Screen.virtualX, Screen.virtualY, Screen.width, Screen.height)
            }
        }
    }

    // Places the window in the middle of that screen.
    function centreOnScreen() {
        var s = hostScreen()
        if (!s)
            return
        modalPage.x = s.virtualX + Math.round((s.width - modalPage.width) / 2)
        modalPage.y = s.virtualY + Math.round((s.height - modalPage.height) / 2)
    }

    function applyVisibility() {
        if (isVisible) {
            if (!visible)
                centreOnScreen()
            visible = true
            requestActivate()
        } else {
            visible = false
        }
    }

    onIsVisibleChanged: applyVisibility()
    // A hide by any other way (close(), the window system) is a hide too.
    onVisibleChanged: if (!visible && isVisible) isVisible = false
    Component.onCompleted: applyVisibility()

    Item {
        id: frame
        anchors.fill: parent
        // The window colour shows as a 1-px frame, except in full screen.
        anchors.margins: modalPage.visibility === Window.FullScreen ? 0 : 1

        Rectangle {
            id: titleBar
            objectName: "titleBar"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            height: modalPage.titleBarIsVisiable ? 30 : 0
            visible: modalPage.titleBarIsVisiable
            color: modalPage.titleBarBgColor

            // Drags the window by the movement of the pressed pointer.
            MouseArea {
                id: dragArea
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton
                property point pressPoint: Qt.point(0, 0)
                onPressed: pressPoint = Qt.point(mouse.x, mouse.y)
                onPositionChanged: {
                    if (!(mouse.buttons & Qt.LeftButton))
                        return
                    modalPage.x += mouse.x - pressPoint.x
                    modalPage.y += mouse.y - pressPoint.y
                }
            }

            Row {
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6

                Item {
                    id: backButton
                    objectName: "backButton"
                    width: modalPage.backButtonSize.width
                    height: modalPage.backButtonSize.height
                    visible: modalPage.backBtnVisiable
                    anchors.verticalCenter: parent.verticalCenter
                    Image {
                        anchors.fill: parent
                        source: backArea.pressed ? modalPage.backPressImage
                                                 : (backArea.containsMouse ? modalPage.backHoverImage
                                                                           : modalPage.backImage)
                    }
                    MouseArea {
                        id: backArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: modalPage.leftButtonClicked()
                    }
                }

                Image {
                    id: logo
                    objectName: "logo"
                    width: 24
                    height: 24
                    visible: modalPage.logoVisiable
                    source: modalPage.logoUrl
                    anchors.verticalCenter: parent.verticalCenter
                }

                Text {
                    id: titleText
                    objectName: "windowTitleText"
                    visible: modalPage.titleVisiable
                    text: modalPage.windowTitle
                    textFormat: Text.PlainText
                    color: modalPage.titleColor
                    font.pixelSize: modalPage.windowTitleSize
                    font.family: modalPage.windowTitleFamily
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, titleBar.width - 120)
                    anchors.verticalCenter: parent.verticalCenter
                }
            }

            Rectangle {
                id: closeButton
                objectName: "closeButton"
                anchors.right: parent.right
                anchors.rightMargin: 3
                anchors.verticalCenter: parent.verticalCenter
                width: modalPage.closeImgWidth
                height: modalPage.closeImgHeight
                visible: modalPage.closeBtnVisiable
                color: closeArea.pressed ? modalPage.colseBtnPressedColor
                                         : (closeArea.containsMouse ? modalPage.colseBtnHoverColor
                                                                    : modalPage.closeBtnBgColor)
                Image {
                    objectName: "closeButtonImage"
                    anchors.fill: parent
                    source: closeArea.pressed ? modalPage.pressedButtonUrl
                                              : (closeArea.containsMouse ? modalPage.hoverButtonUrl
                                                                         : modalPage.closeButtonUrl)
                }
                MouseArea {
                    id: closeArea
                    anchors.fill: parent
                    hoverEnabled: true
                    enabled: modalPage.closeBtnIsEnable
                    onClicked: modalPage.closeButtonClicked()
                }
            }
        }

        Loader {
            id: contentLoader
            objectName: "contentLoader"
            anchors.top: titleBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            sourceComponent: modalPage.customContent
        }
    }
}
