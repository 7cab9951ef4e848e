#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include "basedatastruct.h"

// One decoded picture (planar YUV 4:2:0, planes packed without padding) on
// its way to the screen, or a session's result record (errorString, status).
class VideoInformation : public BaseDataStruct
{
public:
    VideoInformation();

    int type() const override { return 5; }
    // Empties bytes and text, width and height 0, status 1.
    void reset() override;

    int width = 0;
    int height = 0;
    QString errorString;
    QByteArray data;
    int status = 1; // 1 after reset, 0 when the session reports a failure
};

Q_DECLARE_METATYPE(VideoInformation)

// Registers VideoInformation for queued connections (once per process).
void registerVideoInformationMetaType();
