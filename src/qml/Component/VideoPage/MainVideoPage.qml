import QtQuick 2.15
import QtQuick.Layouts 1.15

// The video area of the main window: the title bar, the playback page, and
// for each video wall its grid and footer.
Rectangle {
    id: mainVideoPage

    readonly property var previewObj: DispatchManager ? DispatchManager.previewObj : null
    readonly property var onLineWall: previewObj ? previewObj.onLineVideoListModel : null
    readonly property var lanWall: previewObj ? previewObj.lanVideoListModel : null
    readonly property bool isOnLine: previewObj ? previewObj.isOnLineVideo !== false : true
    readonly property var activeWall: isOnLine ? onLineWall : lanWall
    readonly property bool isLive: titleBar.whichButttonChecked === 0

    // A snapshot's fly-out: the picture's name and the tile's (or the
    // playback video area's) rectangle in this page's coordinates.
    signal captureScreenRequested(string imageName, real x, real y, real w, real h)

    function forwardCapture(source, imageName, x, y, w, h) {
        var p = source.mapToItem(mainVideoPage, x, y)
        captureScreenRequested(imageName, p.x, p.y, w, h)
    }

    color: MainVideoPageStyle.backgroundColor

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TitleBarPanel {
            id: titleBar
            objectName: "titleBarPanel"
            Layout.fillWidth: true
            Layout.preferredHeight: 62
            videoModel: mainVideoPage.activeWall
            visible: !(mainVideoPage.activeWall && mainVideoPage.activeWall.isPreviewShowFullScreen === true)
        }

        PlayBackPage {
            id: playBackPage
            objectName: "playBackPage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: titleBar.whichButttonChecked === 1
            onCaptureScreenRequested: mainVideoPage.forwardCapture(playBackPage, imageName, x, y, w, h)
        }

        DynamicPage {
            id: onLinePage
            objectName: "onLineDynamicPage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            videoModel: mainVideoPage.onLineWall
            visible: mainVideoPage.isLive && mainVideoPage.isOnLine
            onCaptureScreenRequested: mainVideoPage.forwardCapture(onLinePage, imageName, x, y, w, h)
        }

        FooterPanel {
            objectName: "onLineFooterPanel"
            Layout.fillWidth: true
            Layout.preferredHeight: 72
            videoModel: mainVideoPage.onLineWall
            isOnLineWall: true
            visible: mainVideoPage.isLive && mainVideoPage.isOnLine
                     && !(mainVideoPage.onLineWall && mainVideoPage.onLineWall.isPreviewShowFullScreen === true)
            onReturnToGridRequested: onLinePage.currentShowMaxIndex = -1
        }

        DynamicPage {
            id: lanPage
            objectName: "lanDynamicPage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            videoModel: mainVideoPage.lanWall
            visible: mainVideoPage.isLive && !mainVideoPage.isOnLine
            onCaptureScreenRequested: mainVideoPage.forwardCapture(lanPage, imageName, x, y, w, h)
        }

        FooterPanel {
            objectName: "lanFooterPanel"
            Layout.fillWidth: true
            Layout.preferredHeight: 72
            videoModel: mainVideoPage.lanWall
            isOnLineWall: false
            visible: mainVideoPage.isLive && !mainVideoPage.isOnLine
                     && !(mainVideoPage.lanWall && mainVideoPage.lanWall.isPreviewShowFullScreen === true)
            onReturnToGridRequested: lanPage.currentShowMaxIndex = -1
        }
    }
}
