#include "playback/playbackdata.h"

void registerPlayBackDataMetaType()
{
    static const bool once = [] {
        qRegisterMetaType<PlayBackData>("PlayBackData");
        qRegisterMetaType<PlayBackData>("const PlayBackData&");
        qRegisterMetaType<QList<PlayBackData>>("QList<PlayBackData>");
        return true;
    }();
    Q_UNUSED(once);
}

PlayBackData::PlayBackData()
{
    registerPlayBackDataMetaType();
}

void PlayBackData::reset()
{
    startTimeText.clear();
    endTimeText.clear();
    startPos = 0;
    endPos = 0;
    color = QColor(255, 0, 0, 255);
    startSecs = 0;
    endSecs = 0;
}
