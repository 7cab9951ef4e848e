import QtQuick 2.15
import OCL.Enum 1.0

// The playback area of the video page: the memory-card player in mode 1,
// the cloud player in mode 2, each on its play item.
Item {
    id: playBackPage

    readonly property var previewObj: DispatchManager ? DispatchManager.previewObj : null
    readonly property var cloudObj: DispatchManager ? DispatchManager.cloudObj : null
    readonly property var cardItem: previewObj && previewObj.playBackVideoItem ? previewObj.playBackVideoItem : null
    readonly property var cloudItem: cloudObj && cloudObj.playBackVideoItem ? cloudObj.playBackVideoItem : null
    readonly property int playBackMode: previewObj && previewObj.currentPlayBackMode !== undefined
                                        ? previewObj.currentPlayBackMode : 1

    // A snapshot's fly-out: the picture's name and the video area's
    // rectangle in this page's coordinates.
    signal captureScreenRequested(string imageName, real x, real y, real w, real h)

    function forwardCapture(source, imageName, x, y, w, h) {
        var p = source.mapToItem(playBackPage, x, y)
        captureScreenRequested(imageName, p.x, p.y, w, h)
    }

    // A LAN camera has no cloud recordings: back to the card.
    Connections {
        target: playBackPage.cloudItem
        ignoreUnknownSignals: true
        function onDeviceMessageChanged() {
            var msg = playBackPage.cloudItem.deviceMsg
            if (playBackPage.playBackMode === 2 && msg
                    && msg.networkMode !== OclEnum.NetWorkModeType.eOnLineType && playBackPage.previewObj)
                playBackPage.previewObj.currentPlayBackMode = 1
        }
    }

    CardPlayBackPage {
        id: cardPage
        objectName: "cardPlayBackPage"
        anchors.fill: parent
        visible: playBackPage.playBackMode === 1
        currentPlayBackVideoItem: playBackPage.cardItem
        deviceMsg: playBackPage.cardItem ? playBackPage.cardItem.deviceMsg : null
        task: playBackPage.cardItem && playBackPage.cardItem.controlTask ? playBackPage.cardItem.controlTask : null
        renderTask: playBackPage.cardItem && playBackPage.cardItem.task ? playBackPage.cardItem.task : null
        cloudMsg: playBackPage.cloudItem ? playBackPage.cloudItem.deviceMsg : null
        onCaptureScreenRequested: playBackPage.forwardCapture(cardPage, imageName, x, y, w, h)
    }

    CloudPlayBackPage {
        id: cloudPage
        objectName: "cloudPlayBackPage"
        anchors.fill: parent
        visible: playBackPage.playBackMode === 2
        currentPlayBackVideoItem: playBackPage.cloudItem
        deviceMsg: playBackPage.cloudItem ? playBackPage.cloudItem.deviceMsg : null
        task: playBackPage.cloudItem && playBackPage.cloudItem.controlTask ? playBackPage.cloudItem.controlTask : null
        renderTask: playBackPage.cloudItem && playBackPage.cloudItem.task ? playBackPage.cloudItem.task : null
        onCaptureScreenRequested: playBackPage.forwardCapture(cloudPage, imageName, x, y, w, h)
    }
}
