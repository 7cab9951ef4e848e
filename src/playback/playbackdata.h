#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>

#include "basedatastruct.h"

// One recorded segment or one alarm marker of a memory-card day. A value
// record; lists of it travel in signals.
class PlayBackData : public BaseDataStruct
{
public:
    // Registers the "PlayBackData" and "const PlayBackData&" metatypes.
    PlayBackData();
    PlayBackData(const PlayBackData& other) = default;
    PlayBackData& operator=(const PlayBackData& other) = default;

    int type() const override { return 8; }
    // Empty texts, positions and seconds 0, opaque red.
    void reset() override;

    QString startTimeText; // local "hh:mm:ss"
    QString endTimeText;   // local "hh:mm:ss"
    double startPos = 0;   // time-line units, set by the time line
    double endPos = 0;
    QColor color{255, 0, 0, 255};
    int64_t startSecs = 0; // seconds since the epoch
    int64_t endSecs = 0;
};

Q_DECLARE_METATYPE(PlayBackData)
Q_DECLARE_METATYPE(QList<PlayBackData>)

void registerPlayBackDataMetaType();
