#pragma once
// The card player of the playback tests: a PlayBackTask with its playback
// item registered at lens index 0 (as the preview controller does it), the
// camera record it plays, and the camera's answers made by hand.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>

#include <cstdint>

#include "camerasimfixture.h"
#include "playback/playbacktask.h"
#include "records/devicemessage.h"
#include "records/videooperatemessage.h"
#include "sessionfixture.h"

namespace playbacktest {

// Request and answer types of the card.
enum : uint32_t {
    kRecordings = 0x10318,
    kRecordingsReply = 0x10319,
    kControl = 0x1031C,
    kControlReply = 0x1031D,
    kMultiAlarm = 0x30000005,
    kMultiAlarmReply = 0x30000006,
    kAlarm = 0x50010,
    kAlarmReply = 0x50011,
    kKeyFrame = 0x30000007,
};

class Player
{
public:
    // deviceType 1 for two lenses; videoIndex the lens the record names.
    Player(const QString& uid, int deviceType, int videoIndex = 0, int networkMode = 1);
    ~Player();
    PlayBackTask& task() { return *m_task; }
    VideoOperateMessage& item() { return m_item; }
    DeviceMessage& device() { return m_device; }
    // doTask and wait until connected.
    bool connect(int ms = 10000);
    // Deletes the task and reports how long that took.
    qint64 destroy();

private:
    VideoOperateMessage m_item;
    DeviceMessage m_device;
    PlayBackTask* m_task = nullptr;
};

inline int64_t todayAt(int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate::currentDate(), QTime(hour, minute, second)).toSecsSinceEpoch();
}

inline int64_t midnight(const QDate& day = QDate::currentDate())
{
    return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
}

inline QString timeText(int64_t secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QByteArray u32(uint32_t v);
QByteArray i64(int64_t v);
// 0x10319: header with the claimed count and the no-card flag, then the recordings.
QByteArray recordingsAnswer(const QList<QPair<int64_t, int>>& recordings, int claimed = -1, bool noCard = false);
// 0x30000006 with the alarm type and times.
QByteArray multiAlarmAnswer(uint32_t type, const QList<uint32_t>& times, int claimed = -1);
// 0x50011 with the alarm type and times.
QByteArray alarmAnswer(uint8_t type, const QList<uint32_t>& times, int claimed = -1);
// 0x1031D: command, first and second value.
QByteArray controlAnswer(uint32_t command, int32_t first = 0, int32_t second = 0);

// Bytes 8-15 of a request payload.
int64_t secondsOf(const QByteArray& payload);

} // namespace playbacktest
