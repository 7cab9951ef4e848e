import QtQuick 2.15

// The cloud playback page: the play item's picture, its controls and the
// day's cloud events listed by hour.
Rectangle {
    id: cloudPlayBackPage

    // The cloud play item and what it carries.
    property var renderTask: null
    property var task: null
    property var deviceMsg: null
    property var currentPlayBackVideoItem: null
    // True while a clip is being opened.
    property bool isVideoLoading: false

    // A snapshot was saved: the picture's name and the video area's
    // rectangle in this page's coordinates.
    signal captureScreenRequested(string imageName, real x, real y, real w, real h)

    color: "transparent"
}
