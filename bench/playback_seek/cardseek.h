#pragma once
// Seeks on a memory-card day: the camera simulator in its own process with a
// day of 1920x1080 15 fps H.264 recordings of detailed pictures at 3000 kb/s,
// each picture stamped with its recorded second and the stream epoch.

#include <QString>
#include <QStringList>

#include <functional>

#include "seekwatch.h"

namespace playbackseek {

struct CardSettings
{
    int seeks = 20;
    int fps = 15;
    int gop = 30;
};

// The simulator's configuration file for the bench camera.
bool writeCardConfig(const QString& path, const CardSettings& settings, QString* error);
QString cardUid();

// The targets of the seeks: minutes of today, inside the recordings, far apart from one another.
QStringList cardTargets(int count);

// Is p the first picture of a seek to target (its recorded second within a key-frame interval, from a
// stream epoch other than the one shown before)?
bool cardPictureOf(const Presented& p, qint64 targetSecs, uint32_t epochBefore, int gopSeconds);

// Direct calls: a PlayBackTask wired by hand to a render task and a VideoItem
// outside any window; the first target starts playback, the rest are
// slotsSeekPlayPositonTimeStr calls.
bool directCardSeeks(const CardSettings& settings, Row* start, Row* seeks, QString* error);

} // namespace playbackseek
