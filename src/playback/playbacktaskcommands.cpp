// PlayBackTask: the command queue, its sweep, the day lists, the playback
// control and the camera's answers.
#include "playback/playbacktask.h"

#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>

#include "live/session/tutkrecvcmdtask.h"
#include "p2papi.h"
#include "records/videooperatemessage.h"

namespace {

enum : uint {
    kRecordingsRequest = 0x10318,
    kRecordingsReply = 0x10319,
    kControlRequest = 0x1031C,
    kControlReply = 0x1031D,
    kMultiAlarmRequest = 0x30000005,
    kMultiAlarmReply = 0x30000006,
    kKeyFrameRequest = 0x30000007,
    kKeyFrameReply = 0x30000008,
    kAlarmRequest = 0x50010,
    kAlarmReply = 0x50011,
};

// Control commands.
enum : uint32_t {
    kPause = 0,
    kStop = 1,
    kSpeed1 = 5,
    kSeek = 6,
    kStart = 16,
    kAudioOn = 17,
    kAudioOff = 18,
    kContinue = 20,
    kSpeed4 = 22,
    kSpeed16 = 23,
};

// Shortest answers that hold what is read of them.
constexpr int kMinRecordings = 16;
constexpr int kMinControl = 12;
constexpr int kMinMultiAlarm = 20;
constexpr int kMinAlarm = 12;
constexpr int kMinKeyFrame = 4;

constexpr int kCommandTimeoutMs = 3000;
constexpr int kAlarmSeconds = 90;

const char* const kListFailTip = "获取录像文件失败，请稍后再试";
const char* const kTooFastTip = "操作太快了，请慢一点";
const char* const kTimeFormat = "yyyy-MM-dd hh:mm:ss";

void putU32(QByteArray& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

void putI64(QByteArray& out, int64_t value)
{
    const auto v = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

uint32_t readU32(const QByteArray& in, int offset)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(in.at(offset + i))) << (8 * i);
    return v;
}

int64_t readI64(const QByteArray& in, int offset)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(uint8_t(in.at(offset + i))) << (8 * i);
    return static_cast<int64_t>(v);
}

uint16_t readU16(const QByteArray& in, int offset)
{
    return uint16_t(uint8_t(in.at(offset)) | (uint16_t(uint8_t(in.at(offset + 1))) << 8));
}

// Local midnight of "yyyy-MM-dd" in seconds since the epoch; false when unreadable.
bool dayStart(const QString& date, int64_t* out)
{
    const QDateTime start = QDateTime::fromString(date + QStringLiteral(" 00:00:00"), QString::fromLatin1(kTimeFormat));
    if (!start.isValid())
        return false;
    *out = start.toSecsSinceEpoch();
    return true;
}

QString localClock(int64_t secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("hh:mm:ss"));
}

PlayBackData segment(int64_t start, int64_t end, const QColor& color)
{
    PlayBackData d;
    d.startSecs = start;
    d.endSecs = end;
    d.startTimeText = localClock(start);
    d.endTimeText = localClock(end);
    d.color = color;
    return d;
}

// Entries of `size` bytes after a header that fit into the reply, cut to
// what fits with a log line.
int fittingCount(int claimed, int replySize, int header, int entrySize, const char* what)
{
    const int fit = (replySize - header) / entrySize;
    if (claimed <= fit)
        return claimed;
    qWarning() << "PlayBackTask:" << what << "claims" << claimed << "entries, the answer holds" << fit;
    return fit;
}

} // namespace

bool PlayBackTask::sendCommand(const int& videoIndex, int type, const char* payload, int size, const QString& name,
                               const int& timeoutMs)
{
    Q_UNUSED(videoIndex);
    const int av1 = m_tutkVideo1Channel.load();
    if (av1 == -1 || !payload || size < 0)
        return false;
    // A command whose name is pending is not sent again.
    if (!name.isEmpty() && isCommandPending(name))
        return false;
    if (m_queuedCommands->load() >= kMaxQueuedCommands) {
        qWarning().noquote() << "PlayBackTask: command" << name << "refused:" << kMaxQueuedCommands
                             << "commands are waiting to be sent";
        return false;
    }
    const QString avText = QString::number(av1);
    const QString typeText = QString::number(uint(type));
    if (!name.isEmpty()) {
        auto* entry = new RequestMessageData;
        entry->tag = QStringList{name, avText};
        entry->body = typeText.toLatin1();
        entry->timeout = timeoutMs;
        m_pendingCommands.append(entry);
    }
    RequestMessageData request;
    request.tag = QStringList{name, avText, typeText, QString::number(size), avText};
    request.body = QByteArray(payload, size);
    request.timeout = timeoutMs;
    if (!m_cmdTimer.isActive())
        m_cmdTimer.start();
    m_queuedCommands->fetch_add(1);
    emit signalSendVideo1Cmd(request);
    return true;
}

bool PlayBackTask::isCommandPending(const QString& name) const
{
    for (const RequestMessageData* entry : m_pendingCommands)
        if (entry->tag.toStringList().value(0) == name)
            return true;
    return false;
}

RequestMessageData* PlayBackTask::takePending(uint type)
{
    const int i = indexOfPendingCommand(type);
    return i < 0 ? nullptr : m_pendingCommands.takeAt(i);
}

void PlayBackTask::slotsVideoCmdTimeOut()
{
    if (m_pendingCommands.isEmpty()) {
        m_cmdTimer.stop();
        return;
    }
    const QList<RequestMessageData*> expired = takeExpiredCommands();
    for (RequestMessageData* entry : expired) {
        const uint type = entry->body.toUInt();
        const QString name = entry->tag.toStringList().value(0);
        if (type == kRecordingsRequest) {
            qInfo() << "=======get ipc list event error==";
        } else if (type == kControlRequest) {
            qInfo() << "=======start play video error=timeout" << name;
            if (name == QLatin1String("playBackSeekVideoData")) {
                m_resetDecoder = 1;
                clearFrameQueue();
            }
        } else if (type == kKeyFrameRequest) {
            qInfo() << "=======force get i frame time out";
        }
        delete entry;
    }
}

void PlayBackTask::slotHandleData(RequestMessageData data)
{
    const QStringList parts = data.tag.toString().split(QLatin1Char(':'));
    if (parts.size() != 3 || parts.at(2) != QLatin1String("RecvCmd"))
        return;
    // Only answers on the session's own command channel count.
    bool ok = false;
    const int av = parts.at(0).toInt(&ok);
    const int av1 = m_tutkVideo1Channel.load();
    if (!ok || av1 == -1 || av != av1)
        return;
    const uint type = parts.at(1).toUInt(&ok);
    if (!ok)
        return;
    const QByteArray& reply = data.replyData;
    switch (type) {
    case kRecordingsReply:
        handleRecordingsReply(reply);
        break;
    case kControlReply:
        handleControlReply(reply);
        break;
    case kMultiAlarmReply:
        handleMultiAlarmReply(reply);
        break;
    case kAlarmReply:
        handleAlarmReply(reply);
        break;
    case kKeyFrameReply:
        handleKeyFrameReply(reply);
        break;
    default:
        break;
    }
}

bool PlayBackTask::getDevicePlayBackVideoList(QString date)
{
    if (m_isConnected.load() != 1 || date.isEmpty() || m_tutkVideo1Channel.load() < 0)
        return false;
    int64_t start = 0;
    if (!dayStart(date, &start)) {
        qInfo() << "==============dataTime format error";
        return false;
    }
    if (m_requestGuardTimer.isActive()) {
        qInfo() << "============can not  call getDevicePlayBackVideoList,timeLineTime two times";
        return false;
    }
    QByteArray payload;
    putU32(payload, 0);
    putU32(payload, 0);
    putI64(payload, start);
    putI64(payload, 0);
    if (!sendCommand(0, int(kRecordingsRequest), payload.constData(), payload.size(),
                     QStringLiteral("getDevicePlayBackVideoList"), kCommandTimeoutMs)) {
        qInfo() << "PlayBackTask: the day list of" << date << "was not sent";
        return false;
    }
    setUserSelecTimeStr(date);
    m_requestGuardTimer.start();
    m_eventList.clear();
    getAlramMsg(date);
    return true;
}

void PlayBackTask::getAlramMsg(const QString& date)
{
    if (m_sessionId.load() == -1)
        return;
    m_alarmEventList.clear();
    int64_t start = 0;
    if (!dayStart(date, &start)) {
        qInfo() << "==============dataTime format error";
        return;
    }
    QByteArray payload;
    if (m_deviceMessage.isSupportMultipleDetectEvents && m_deviceMessage.deviceType == 1) {
        putU32(payload, 320);
        putU32(payload, 0);
        putI64(payload, start);
        sendCommand(0, int(kMultiAlarmRequest), payload.constData(), payload.size(),
                    QStringLiteral("playBackAlramSoundEventData"), kCommandTimeoutMs);
    } else if (m_deviceMessage.isSupportVideoSignRed) {
        putI64(payload, 0);
        putI64(payload, start);
        sendCommand(0, int(kAlarmRequest), payload.constData(), payload.size(),
                    QStringLiteral("playBackAlramEventData"), kCommandTimeoutMs);
    } else {
        qInfo() << "============device not support get alarm message";
    }
}

void PlayBackTask::handleRecordingsReply(const QByteArray& reply)
{
    m_requestGuardTimer.stop();
    if (reply.isEmpty())
        return;
    delete takePending(kRecordingsRequest);
    m_eventList.clear();
    if (reply.size() < kMinRecordings) {
        qWarning() << "PlayBackTask: short day list of" << reply.size() << "bytes";
        emit signalSendEventList(m_eventList);
        return;
    }
    const int count = fittingCount(uint8_t(reply.at(10)), reply.size(), 16, 16, "the day list");
    const QColor color(QStringLiteral("#0090ff"));
    for (int i = 0; i < count; ++i) {
        const int at = 16 + 16 * i;
        const int64_t start = readI64(reply, at);
        m_eventList.append(segment(start, start + readU16(reply, at + 10), color));
    }
    emit signalSendEventList(m_eventList);
    if (readU32(reply, 4) == 0xFFFFFFFFu)
        setItemTips(QStringLiteral("设备未检测到SD卡"));
}

void PlayBackTask::handleMultiAlarmReply(const QByteArray& reply)
{
    if (reply.isEmpty())
        return;
    delete takePending(kMultiAlarmRequest);
    m_alarmEventList.clear();
    if (reply.size() < kMinMultiAlarm) {
        qWarning() << "PlayBackTask: short alarm list of" << reply.size() << "bytes";
        emit signalSendDeleteEventList(m_alarmEventList);
        return;
    }
    const uint32_t alarmType = readU32(reply, 16);
    const QColor color(alarmType == 6   ? QStringLiteral("#d9001b")
                       : alarmType == 8 ? QStringLiteral("#028c73")
                                        : QStringLiteral("#0090ff"));
    const int count = fittingCount(uint8_t(reply.at(10)), reply.size(), 20, 4, "the alarm list");
    for (int i = 0; i < count; ++i) {
        const int64_t t = readU32(reply, 20 + 4 * i);
        m_alarmEventList.append(segment(t, t + kAlarmSeconds, color));
    }
    emit signalSendDeleteEventList(m_alarmEventList);
}

void PlayBackTask::handleAlarmReply(const QByteArray& reply)
{
    if (reply.isEmpty())
        return;
    RequestMessageData* entry = takePending(kAlarmRequest);
    if (!entry)
        return;
    delete entry;
    m_alarmEventList.clear();
    if (reply.size() < kMinAlarm) {
        qWarning() << "PlayBackTask: short alarm list of" << reply.size() << "bytes";
        emit signalSendDeleteEventList(m_alarmEventList);
        return;
    }
    const QColor color(QStringLiteral("#d9001b"));
    const int count = fittingCount(uint8_t(reply.at(10)), reply.size(), 12, 4, "the alarm list");
    for (int i = 0; i < count; ++i) {
        const int64_t t = readU32(reply, 12 + 4 * i);
        m_alarmEventList.append(segment(t, t + kAlarmSeconds, color));
    }
    emit signalSendDeleteEventList(m_alarmEventList);
}

void PlayBackTask::handleKeyFrameReply(const QByteArray& reply)
{
    if (reply.isEmpty())
        return;
    RequestMessageData* entry = takePending(kKeyFrameRequest);
    if (!entry)
        return;
    delete entry;
    if (reply.size() >= kMinKeyFrame)
        qInfo() << "==============force get i frame result==" << int32_t(readU32(reply, 0));
    else
        qInfo() << "==============force get i frame result== short reply";
}

bool PlayBackTask::sendControl(uint32_t command, int64_t seconds, const QString& name)
{
    QByteArray payload;
    putU32(payload, command);
    putU32(payload, 0);
    putI64(payload, seconds);
    putI64(payload, 0);
    return sendCommand(0, int(kControlRequest), payload.constData(), payload.size(), name, kCommandTimeoutMs);
}

void PlayBackTask::playBackVideoData(QString timeLineTime)
{
    if (m_isConnected.load() != 1 || timeLineTime.isEmpty())
        return;
    const QDateTime at = QDateTime::fromString(timeLineTime, QString::fromLatin1(kTimeFormat));
    if (!at.isValid())
        return;
    // The guard runs only for a start that went out.
    if (sendControl(kStart, at.toSecsSinceEpoch(), QStringLiteral("playBackVideoData")))
        m_requestGuardTimer.start();
}

void PlayBackTask::continueTask(QString timeLineTime)
{
    if (m_isConnected.load() != 1)
        return;
    if (!isStreaming()) {
        if (!m_requestGuardTimer.isActive())
            playBackVideoData(timeLineTime);
        else
            qInfo() << "============can not  call playBackVideoData,timeLineTime two times";
        return;
    }
    if (m_sessionId.load() != -1)
        sendControl(kContinue, 0, QStringLiteral("playBackContinueVideoData"));
}

void PlayBackTask::suspendTask()
{
    if (m_isConnected.load() != 1)
        return;
    operateMp4File(0, false);
    sendControl(kPause, 0, QStringLiteral("playBackPauseVideoData"));
}

void PlayBackTask::slotsSeekPlayPositonTimeStr(QString timeStr)
{
    if (m_isConnected.load() != 1 || timeStr.isEmpty())
        return;
    const QDateTime at = QDateTime::fromString(timeStr, QString::fromLatin1(kTimeFormat));
    if (!at.isValid())
        return;
    if (m_requestGuardTimer.isActive()) {
        qInfo() << "============can not  call playBackVideoData,timeLineTime two times";
        return;
    }
    const int64_t t = at.toSecsSinceEpoch();
    if (!isStreaming()) {
        for (const PlayBackData& d : qAsConst(m_eventList)) {
            if (d.startSecs <= t && t <= d.endSecs) {
                playBackVideoData(timeStr);
                return;
            }
        }
        return;
    }
    // The position jumps only once the seek went out.
    if (sendControl(kSeek, t, QStringLiteral("playBackSeekVideoData"))) {
        m_resetDecoder = 1;
        clearFrameQueue();
    }
}

void PlayBackTask::controlSpeedIndex(int index)
{
    if (m_isConnected.load() != 1 || !isStreaming() || m_sessionId.load() == -1)
        return;
    sendControl(kAudioOff, 0, QStringLiteral("playBackCloseAudioData"));
    static const uint32_t speeds[] = {kSpeed1, kSpeed4, kSpeed16};
    const uint32_t command = index >= 0 && index <= 2 ? speeds[index] : kPause;
    sendControl(command, 0, QStringLiteral("playBackSpeedAudioData"));
}

void PlayBackTask::openAudio()
{
    if (m_isConnected.load() != 1 || !isStreaming() || m_sessionId.load() == -1)
        return;
    sendControl(kAudioOn, 0, QStringLiteral("playBackOpenAudioData"));
}

void PlayBackTask::closeAudio()
{
    if (m_isConnected.load() != 1 || !isStreaming() || m_sessionId.load() == -1)
        return;
    sendControl(kAudioOff, 0, QStringLiteral("playBackCloseAudioData"));
}

void PlayBackTask::handleControlReply(const QByteArray& reply)
{
    if (reply.size() < kMinControl) {
        // Unreadable: it settles the oldest control entry; a start it
        // answers is refused.
        qWarning() << "PlayBackTask: short control answer of" << reply.size() << "bytes";
        RequestMessageData* entry = takePending(kControlRequest);
        if (!entry)
            return;
        const bool wasStart = entry->tag.toStringList().value(0) == QLatin1String("playBackVideoData");
        delete entry;
        if (wasStart) {
            m_requestGuardTimer.stop();
            refuseStart("short start answer", QString::fromUtf8(kListFailTip));
        }
        return;
    }
    const uint32_t command = readU32(reply, 0);
    const int32_t first = int32_t(readU32(reply, 4));
    const int32_t second = int32_t(readU32(reply, 8));
    if (command == kStart)
        m_requestGuardTimer.stop();
    RequestMessageData* entry = takePending(kControlRequest);
    if (!entry) {
        // The camera's own end notice counts while a stream exists.
        if (command == kStop && isStreaming())
            handleEndReply();
        return;
    }
    delete entry;
    switch (command) {
    case kPause:
        setIsPlayVideo1(false);
        break;
    case kSeek:
    case kContinue:
        setIsPlayVideo1(true);
        break;
    case kSpeed1:
        setCurrentSpeedIndex(0);
        if (isVolumeOpen())
            openAudio();
        m_resetDecoder = 1;
        clearFrameQueue();
        break;
    case kSpeed4:
    case kSpeed16:
        setCurrentSpeedIndex(command == kSpeed4 ? 1 : 2);
        m_resetDecoder = 1;
        clearFrameQueue();
        break;
    case kAudioOn:
    case kAudioOff:
        break;
    case kStart:
        handleStartReply(first, second);
        break;
    case kStop:
        handleEndReply();
        break;
    default:
        qInfo() << "========the error cmd==" << command;
        if (m_isConnected.load() == 1 && isStreaming() && m_sessionId.load() != -1)
            sendControl(kStop, 0, QStringLiteral("playBackStopVideoData"));
        break;
    }
}

bool PlayBackTask::isCameraStream(int value) const
{
    if (value < 0)
        return false;
    const int sid = m_sessionId.load();
    if (sid == -1 || avStreamOwner(value) != sid)
        return false;
    return value != m_tutkVideo1Channel.load() && value != m_tutkVideo2Channel.load();
}

void PlayBackTask::refuseStart(const char* why, const QString& tip)
{
    if (m_deviceMessage.deviceType == 1) {
        qInfo() << "PlayBackTask: start refused:" << why;
        setItemTips(tip);
    } else {
        qInfo() << "========send play back result error" << why;
    }
}

void PlayBackTask::handleStartReply(int32_t first, int32_t second)
{
    const bool twoLenses = m_deviceMessage.deviceType == 1;
    const QString failTip = QString::fromUtf8(kListFailTip);
    if (!isCameraStream(first) || (twoLenses && (!isCameraStream(second) || second == first))) {
        refuseStart("not a stream of this session", failTip);
        return;
    }
    if (isStreaming() || m_playBackVideo2Channel.load() != -1) {
        qInfo() << "====play back have channel==";
        refuseStart("a stream exists", failTip);
        return;
    }
    retireFinishedFutures();
    if (hasRunningLoops()) {
        refuseStart("loops of an earlier start still run", QString::fromUtf8(kTooFastTip));
        return;
    }
    m_recvFutures.clear();
    int video1 = first;
    int video2 = -1;
    if (twoLenses) {
        const bool second_shown = m_deviceMessage.videoIndex == 1;
        video1 = second_shown ? second : first;
        video2 = second_shown ? first : second;
    }
    m_playBackAudioChannel = first;
    m_playBackVideo2Channel = video2;
    m_playBackVideo1Channel = video1;
    startLoops(video1, video2, first, twoLenses);
    openAudio();
}

void PlayBackTask::handleEndReply()
{
    if (!isStreaming()) {
        qInfo() << "====play back have stop==";
        return;
    }
    stopTask(nullptr);
    DeviceMessage camera;
    camera.copyFrom(&m_deviceMessage);
    firstInit(&camera);
    if (!m_deviceMessage.uid.isEmpty())
        doTask(static_cast<BaseDataStruct*>(&camera));
}
