#pragma once
// The simulated memory card of a camera: recorded days with their recordings
// and alarm markers, the recordings' media, and the card's fault switches.

#include <QDate>
#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QVector>

#include <cstdint>
#include <map>
#include <vector>

struct CardRecording
{
    int startSecs = 0; // local time of day
    int seconds = 0;   // 1-65535
    int dayOffset = 0; // the start's day against the listing day (-1: the evening before)
};

struct CardMarkers
{
    uint32_t type = 0;
    QVector<int> times; // local times of day in seconds
};

struct CardDay
{
    QString day;                       // "today", "today-N" or "yyyy-MM-dd"
    QVector<CardRecording> recordings; // in time order, none overlapping
    CardMarkers markers{6, {}};        // multi-detection markers
    CardMarkers signMarkers{1, {}};    // the other alarm markers
    // The local date the entry stands for, as of now.
    QDate date() const;
};

// One value of the start answer a test asks for: a number, or an index the
// camera knows (its opened streams, the computer's AV clients).
struct CardStartValue
{
    enum Ref { Literal, Lens0, Lens1, Client0, Client1 } ref = Literal;
    int32_t value = 0;
};

struct CardFaults
{
    std::vector<int> noAnswer; // control commands left unanswered
    std::map<int, int> lateMs; // control command -> answer delay
    int overClaim = -1;        // count byte of the list replies; -1 the real count
    bool hasStartValues = false;
    CardStartValue startValues[2];
    std::map<int, int> answerAs; // control command -> the command its answer names
    int endAfterSec = 0;         // the playback ends this long after a start
    bool stall = false;          // the card streams send nothing
    int lostEvery = 0;
    int incompleteEvery = 0;
    QSize size; // pictures change to this size when valid
};

struct CardConfig
{
    bool present = true;
    int codec = -1; // -1 the camera's, 0 H.264, 1 H.265
    QSize size{640, 360};
    int fps = 0;              // 0: the camera's
    int gop = 0;              // 0: the camera's
    bool canned = false;      // "media": "canned" replays a clip encoded once
    bool keysAtSpeed = false; // "speedFrames": "keys"
    QVector<CardDay> days;
};

bool parseCardConfig(const QJsonObject& object, CardConfig* out, QString* error);
bool parseCardFaults(const QJsonObject& object, CardFaults* out, QString* error);
