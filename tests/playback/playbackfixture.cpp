/*
 * Drives a PlayBackTask the way a client would and packs camera answers by hand. The constructor
 * fills the device record and registers the item, connect hands the record to the task and polls
 * until it reports a connection, and destroy ends it. The answer builders put their numbers in
 * through u32 and i64, low byte first whatever the host order.
 */
#include "playbackfixture.h"

#include <QElapsedTimer>
#include <QtTest>

#include "ocltestmain.h"

namespace playbacktest {

Player::Player(const QString& uid, int deviceType, int videoIndex, int networkMode) : m_task(new PlayBackTask)
{
    m_device.uid = uid.toLatin1();
    m_device.pwd = livesession::password();
    m_device.deviceType = deviceType;
    m_device.videoIndex = videoIndex;
    m_device.networkMode = networkMode;
    m_device.isSupportPlayBack = true;
    m_device.isSupportMultipleDetectEvents = true;
    m_device.isSupportVideoSignRed = true;
    m_task->initTask();
    m_task->setVideoMessage(0, &m_item);
}

Player::~Player()
{
    // The destructor body runs before the members go, so the task is deleted while the item and
    // device whose addresses it was given still exist.
    destroy();
}

bool Player::connect(int ms)
{
    m_task->doTask(&m_device);
    return ocltest::waitUntil([this] { return m_task->isConnected(); }, ms);
}

qint64 Player::destroy()
{
    // After an early, timed destroy the pointer is null, so the destructor's call returns 0
    // instead of deleting twice.
    if (!m_task)
        return 0;
    QElapsedTimer clock;
    clock.start();
    delete m_task;
    m_task = nullptr;
    return clock.elapsed();
}

QByteArray u32(uint32_t v)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

QByteArray i64(int64_t value)
{
    const auto v = static_cast<uint64_t>(value);
    QByteArray out;
    for (int i = 0; i < 8; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

QByteArray recordingsAnswer(const QList<QPair<int64_t, int>>& recordings, int claimed, bool noCard)
{
    QByteArray out(16, '\0');
    if (noCard)
        out.replace(4, 4, u32(0xFFFFFFFFu));
    // A negative claim means the real count. One byte is kept, so 300 recordings would be claimed
    // as 44.
    out[10] = char(claimed < 0 ? recordings.size() : claimed);
    for (const auto& r : recordings) {
        QByteArray entry = i64(r.first);
        entry.append(2, '\0');
        // Low byte first: 600 is stored as 0x58, 0x02 at offsets 10 and 11 of the 16-byte entry.
        entry.append(char(r.second & 0xFF));
        entry.append(char((r.second >> 8) & 0xFF));
        entry.append(4, char(0xEE));
        out.append(entry);
    }
    return out;
}

QByteArray multiAlarmAnswer(uint32_t type, const QList<uint32_t>& times, int claimed)
{
    QByteArray out(16, '\0');
    out[10] = char(claimed < 0 ? times.size() : claimed);
    out.append(u32(type));
    for (uint32_t t : times)
        out.append(u32(t));
    return out;
}

QByteArray alarmAnswer(uint8_t type, const QList<uint32_t>& times, int claimed)
{
    QByteArray out(12, '\0');
    out[10] = char(claimed < 0 ? times.size() : claimed);
    out[11] = char(type);
    for (uint32_t t : times)
        out.append(u32(t));
    return out;
}

QByteArray controlAnswer(uint32_t command, int32_t first, int32_t second)
{
    QByteArray out = u32(command) + u32(uint32_t(first)) + u32(uint32_t(second));
    out.append(4, '\0');
    return out;
}

int64_t secondsOf(const QByteArray& payload)
{
    if (payload.size() < 16)
        return -1;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(uint8_t(payload.at(8 + i))) << (8 * i);
    return static_cast<int64_t>(v);
}

} // namespace playbacktest
