import QtQuick 2.15

// The playback area of the video page; the playback pages fill it.
Item {
    id: playBackPage
}
