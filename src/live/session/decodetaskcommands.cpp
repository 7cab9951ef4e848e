// DecodeTask: the command queue, its time-out sweep, the reply handler and
// the command operations.
#include "live/session/decodetask.h"

#include <QDebug>
#include <QMutexLocker>

#include "live/session/tutkrecvcmdtask.h"
#include "live/session/tutksendcmdtask.h"
#include "records/videooperatemessage.h"
#include "shell/informationnotifier.h"

namespace {

// Each reply code is its request code plus one, for example 0x10320 and 0x10321. kPanTilt has no
// reply code here and is sent without a pending entry.
enum : uint {
    kTalkFormatRequest = 0x32A,
    kTalkFormatReply = 0x32B,
    kClaritySet = 0x10320,
    kClaritySetReply = 0x10321,
    kClarityQuery = 0x10322,
    kClarityQueryReply = 0x10323,
    kPanTilt = 0x11001,
    kKeyFrame = 0x30000007,
    kKeyFrameReply = 0x30000008,
    kVolumeSet = 0x30000009,
    kVolumeSetReply = 0x3000000A,
    kVolumeGet = 0x3000000B,
    kVolumeGetReply = 0x3000000C,
};

// Appends the lowest byte first, whatever the host's byte order: 0x10320 becomes 20 03 01 00.
void putU32(QByteArray& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// Reverse of putU32. The caller must have checked that offset + 4 bytes exist. The cast through
// uint8_t keeps a byte such as 0xFF from being sign-extended over the higher bytes.
uint32_t readU32(const QByteArray& in, int offset)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(in.at(offset + i))) << (8 * i);
    return v;
}

} // namespace

// Queues a command for the thread that sends it; true means queued, not sent or answered. A name
// makes the command wait for a reply: it gets an entry in m_pendingCommands, without which
// slotHandleData ignores the reply and no time-out is raised. An empty name means send and forget.
bool DecodeTask::sendCommand(const int& videoIndex, int type, const char* payload, int size, const QString& name,
                             const int& timeoutMs)
{
    const int lensIndex = lensAvIndex(videoIndex);
    if (lensIndex == -1 || !payload || size < 0)
        return false;
    // The queue to the command thread is bounded: a camera that takes every
    // send's full second does not pile up requests.
    if (m_queuedCommands->load() >= kMaxQueuedCommands) {
        const QString what = name.isEmpty() ? QStringLiteral("0x%1").arg(uint(type), 0, 16) : name;
        qWarning().noquote() << "DecodeTask: command" << what << "refused:" << kMaxQueuedCommands
                             << "commands are waiting to be sent";
        return false;
    }
    const QString lensText = QString::number(lensIndex);
    const QString typeText = QString::number(uint(type));
    if (!name.isEmpty()) {
        // The list owns the entry until a reply, a failed send or the time-out sweep takes it out
        // and deletes it.
        auto* entry = new RequestMessageData;
        entry->tag = QStringList{name, lensText};
        // The type is stored as decimal text, which indexOfPendingCommand and settlePendingCommand
        // parse back.
        entry->body = typeText.toLatin1();
        entry->timeout = timeoutMs;
        m_pendingCommands.append(entry);
    }
    RequestMessageData request;
    request.tag = QStringList{name, lensText, typeText, QString::number(size),
                              QString::number(m_tutkVideo1Channel.load())};
    request.body = QByteArray(payload, size);
    request.timeout = timeoutMs;
    // A running timer is left alone. Restarting it for each command would push the sweep back, and
    // steady traffic could keep older entries from expiring.
    if (!m_cmdTimer.isActive())
        m_cmdTimer.start();
    // The sweep pauses polling once nothing is pending, so each command asks for it again, before
    // the command itself goes out.
    RequestMessageData startPolling;
    startPolling.body = TutkRecvCmdTask::kStartPolling;
    emit signalRecvVideoCmd(startPolling);
    // Counted before the signal, so the command is already in the total when the receiver gets it.
    m_queuedCommands->fetch_add(1);
    emit signalSendVideo1Cmd(request);
    return true;
}

// Entries are appended in sending order, so the oldest one of a type is found first, and of two
// equal requests the first reply settles the first. The ok test keeps a body that is no number,
// which converts to 0, from matching type 0.
int DecodeTask::indexOfPendingCommand(uint type) const
{
    for (int i = 0; i < m_pendingCommands.size(); ++i) {
        bool ok = false;
        if (m_pendingCommands.at(i)->body.toUInt(&ok) == type && ok)
            return i;
    }
    return -1;
}

// The message lives on the stack, so the pointer handed to notifyAll is valid only during that
// call.
void DecodeTask::broadcastVolume(int command, const QStringList& params)
{
    NotifyMessage message;
    message.command = command;
    message.setParamList(params);
    InformationNotifier::instance()->notifyAll(&message);
}

void DecodeTask::setTipOnLens(int lens, const QString& text)
{
    if (VideoOperateMessage* tile = tileOf(lens))
        tile->setErrorTips(text);
}

void DecodeTask::showTipsOnAllVideoMessages(const QString& text)
{
    for (VideoOperateMessage* tile : tilesOf(-1))
        tile->setErrorTips(text);
}

// Tells the interface that a command got no answer. It neither removes nor deletes the entry; that
// stays with the caller. With showTips false the tile texts are left out, but flags are still
// reset and volume results still broadcast.
void DecodeTask::settlePendingCommand(RequestMessageData* entry, bool showTips)
{
    const uint type = entry->body.toUInt();
    const QString uid = QString::fromLatin1(m_deviceMessage.uid);
    switch (type) {
    case kTalkFormatRequest:
        // Cleared here as well as on a reply, so a request that is never answered does not leave
        // the flag set.
        m_isTalkRequesting = 0;
        qInfo() << "===========send start talk get information timeout";
        if (showTips)
            setTipOnLens(0, QStringLiteral("开启对讲超时"));
        break;
    case kClaritySet:
        if (showTips)
            setTipOnLens(0, QStringLiteral("切换清晰度超时"));
        break;
    case kKeyFrame:
        qInfo() << "=======force get i frame time out";
        break;
    case kVolumeSet:
        qInfo() << "=======start set VOLUME timeOut";
        if (showTips)
            setTipOnLens(0, QStringLiteral("设置音量值超时"));
        // Whoever waits for the volume result hears of a time-out as the same "0" that a refused
        // request gives.
        broadcastVolume(NotifyCommand::VolumeSetResult, {uid, QStringLiteral("0")});
        break;
    case kVolumeGet:
        qInfo() << "=======start get VOLUME timeOut";
        if (showTips)
            setTipOnLens(0, QStringLiteral("获取音量值超时"));
        broadcastVolume(NotifyCommand::VolumeGetResult, {uid, QStringLiteral("0")});
        break;
    default:
        break;
    }
}

// Takes the entries whose time is up out of the list and passes their ownership to the caller.
QList<RequestMessageData*> DecodeTask::takeExpiredCommands()
{
    QList<RequestMessageData*> expired;
    for (int i = 0; i < m_pendingCommands.size();) {
        RequestMessageData* entry = m_pendingCommands.at(i);
        // While an entry is pending, its replyData holds the milliseconds waited so far; empty
        // counts as 0. Time is counted in whole sweeps: with an interval of 200 and a timeout of
        // 1000, the entry is kept at 200, 400, 600 and 800 and expires on the fifth sweep.
        const int waited = entry->replyData.toInt() + m_cmdTimer.interval();
        if (waited < entry->timeout) {
            entry->replyData = QByteArray::number(waited);
            ++i;
        } else {
            expired.append(entry);
            // Removal moves the next entry to index i, so i is not advanced here.
            m_pendingCommands.removeAt(i);
        }
    }
    return expired;
}

void DecodeTask::slotsVideoCmdTimeOut()
{
    // The timer and polling stop one tick after the last entry has gone, not at once. The next
    // sendCommand starts both again.
    if (m_pendingCommands.isEmpty()) {
        m_cmdTimer.stop();
        RequestMessageData pausePolling;
        pausePolling.body = TutkRecvCmdTask::kPausePolling;
        emit signalRecvVideoCmd(pausePolling);
        return;
    }
    // Expired entries leave the list before their handling, which may queue anew.
    const QList<RequestMessageData*> expired = takeExpiredCommands();
    for (RequestMessageData* entry : expired) {
        settlePendingCommand(entry, true);
        delete entry;
    }
}

// Handles two kinds of record, told apart by the last part of the colon-separated tag. A reply has
// three parts, as in "0:66337:RecvCmd": channel, reply type (66337 is kClaritySetReply) and the
// marker. A send report has four, with the channel second and the request type third.
void DecodeTask::slotHandleData(RequestMessageData data)
{
    qInfo() << "======send cmd ctrl response data==" << data.tag.toString();
    const int av1 = m_tutkVideo1Channel.load();
    const int av2 = m_tutkVideo2Channel.load();
    if (av1 == -1 && av2 == -1)
        return;
    const QStringList parts = data.tag.toString().split(QLatin1Char(':'));
    if (parts.isEmpty() || m_pendingCommands.isEmpty())
        return;
    const QString uid = QString::fromLatin1(m_deviceMessage.uid);
    // Records of an earlier connect carry AV indexes that are no longer open.
    auto isOpenIndex = [&](const QString& text) {
        bool ok = false;
        const int index = text.toInt(&ok);
        // A lens without a channel holds -1, so -1 is ruled out first; otherwise a record carrying
        // -1 would match the closed lens.
        return ok && index != -1 && (index == av1 || index == av2);
    };

    if (parts.last() == QLatin1String("RecvCmd")) {
        if (data.result != RequestMessageData::eAnswered || parts.size() != 3 || !isOpenIndex(parts.at(0)))
            return;
        bool ok = false;
        const uint type = parts.at(1).toUInt(&ok);
        if (!ok)
            return;
        const QByteArray& reply = data.replyData;
        // An empty reply changes nothing; its entry times out.
        auto takeEntry = [&](uint requestType) -> RequestMessageData* {
            if (reply.isEmpty())
                return nullptr;
            // Taking the entry out passes its ownership to the case that asked, which must delete
            // it. No match gives null, and most cases then ignore the reply as late or
            // unrequested.
            const int i = indexOfPendingCommand(requestType);
            return i < 0 ? nullptr : m_pendingCommands.takeAt(i);
        };
        switch (type) {
        case kTalkFormatReply: {
            RequestMessageData* entry = takeEntry(kTalkFormatRequest);
            // Reset for any reply with content, even when no entry matches because the request has
            // already expired.
            if (!reply.isEmpty())
                m_isTalkRequesting = 0;
            if (!entry)
                break;
            delete entry;
            if (reply.size() < 12)
                showTipsOnAllVideoMessages(QStringLiteral("开启对讲失败"));
            else
                startTalkFromFormatReply(reply);
            break;
        }
        case kClaritySetReply: {
            RequestMessageData* entry = takeEntry(kClaritySet);
            if (!entry)
                break;
            const QStringList tag = entry->tag.toStringList();
            // The entry keeps the channel the command was sent on, which tells which lens's tile
            // gets the result.
            const int lens = tag.value(1).toInt() == av1 ? 0 : 1;
            // The first four bytes are the status, 0 for success. A reply too short to hold them
            // counts as a failure.
            if (reply.size() < 4 || int32_t(readU32(reply, 0)) != 0) {
                setTipOnLens(lens, QStringLiteral("切换清晰度失败!"));
            } else {
                const QString name = tag.value(0);
                bool clarityOk = false;
                // The requested clarity travels in the command's name: "sendSwitchVideoClarity_2"
                // gives 2. The reply itself is read only for its status.
                const int clarity = name.mid(name.lastIndexOf(QLatin1Char('_')) + 1).toInt(&clarityOk);
                if (clarityOk)
                    setVideoClarity(clarity);
                // The decoders belong to the receive jobs, so they are not touched here. The value
                // 1 makes handleVideo1Frame close its decoder and set 2, and handleVideo2Frame
                // then does the same and sets 3.
                m_isClarityChanged = 1;
                setTipOnLens(lens, QStringLiteral("切换清晰度成功!"));
            }
            delete entry;
            break;
        }
        case kClarityQueryReply: {
            RequestMessageData* entry = takeEntry(kClarityQuery);
            if (!entry)
                break;
            delete entry;
            if (reply.size() < 5)
                break;
            // Reverse of the table in switchVideoClarity: device value 3 is index 0, while 1 and 2
            // stand for themselves. Another value leaves the shown clarity as it is.
            switch (uint8_t(reply.at(4))) {
            case 1: setVideoClarity(1); break;
            case 2: setVideoClarity(2); break;
            case 3: setVideoClarity(0); break;
            default: break;
            }
            break;
        }
        case kKeyFrameReply: {
            RequestMessageData* entry = takeEntry(kKeyFrame);
            if (!entry)
                break;
            delete entry;
            if (reply.size() >= 4)
                qInfo() << "==============force get i frame result==" << int32_t(readU32(reply, 0));
            else
                qInfo() << "==============force get i frame result== short reply";
            break;
        }
        case kVolumeSetReply: {
            RequestMessageData* entry = takeEntry(kVolumeSet);
            if (!entry)
                break;
            delete entry;
            // A reply under four bytes is tested first, so readU32 stays in range and the short
            // reply is broadcast as "0".
            const bool success = reply.size() >= 4 && readU32(reply, 0) == 0;
            qInfo() << "==============set device volume result back==" << success;
            broadcastVolume(NotifyCommand::VolumeSetResult, {uid, success ? QStringLiteral("1") : QStringLiteral("0")});
            break;
        }
        case kVolumeGetReply: {
            RequestMessageData* entry = takeEntry(kVolumeGet);
            if (!entry)
                break;
            delete entry;
            qInfo() << "==============get device volume result back==" << reply.size();
            if (reply.size() < 12) {
                broadcastVolume(NotifyCommand::VolumeGetResult, {uid, QStringLiteral("0")});
                break;
            }
            // The status is the last of three words, at offset 8; the words at 0 and 4 are passed
            // on unchanged. Receivers get four parameters here, but only two after a short reply
            // or a time-out, so they must check the count before reading the values.
            broadcastVolume(NotifyCommand::VolumeGetResult,
                            {uid, readU32(reply, 8) == 0 ? QStringLiteral("1") : QStringLiteral("0"),
                             QString::number(readU32(reply, 0)), QString::number(readU32(reply, 4))});
            break;
        }
        default:
            break;
        }
        return;
    }

    if (parts.last() == QLatin1String("SendCmd")) {
        // Only failed sends matter here; a successful one is settled later by its reply or by the
        // sweep.
        if (data.result != RequestMessageData::eFailed || parts.size() != 4 || !isOpenIndex(parts.at(1)))
            return;
        qInfo() << "DecodeTask: command failed" << data.errorString;
        // Only a clarity switch is ended at once. Other commands that fail to send keep their
        // entry and go through the normal time-out.
        if (parts.at(2).toUInt() != kClaritySet)
            return;
        const int i = indexOfPendingCommand(kClaritySet);
        if (i < 0)
            return;
        // With the entry gone, the sweep cannot add a time-out tip to the failure shown here.
        delete m_pendingCommands.takeAt(i);
        setTipOnLens(parts.at(1).toInt() == av1 ? 0 : 1, QStringLiteral("切换清晰度失败!"));
    }
}

// Asks the camera for its current clarity and volume, each only if the device record says it is
// supported. The answers arrive later in slotHandleData.
void DecodeTask::slotHandleTutkRequestInit()
{
    if (m_isConnected.load() != 1)
        return;
    if (m_deviceMessage.isSupportClarity) {
        const char zeros[8] = {};
        sendCommand(0, int(kClarityQuery), zeros, 8, QStringLiteral("requestVideoClarity"), 1000);
    }
    if (m_deviceMessage.isSupportVolumeSetting)
        getDeviceVolume();
}

bool DecodeTask::switchVideoClarity(int clarityIndex, int videoIndex)
{
    if (m_isConnected.load() != 1)
        return false;
    // A recording of either lens blocks the switch, since a confirmed switch makes the decoders of
    // both lenses reopen.
    if (isSaveMp4ToVideo1File() || isSaveMp4ToVideo2File()) {
        showTipsOnAllVideoMessages(QStringLiteral("不支持在录制过程中切换分辨率"));
        return false;
    }
    if (!((videoIndex == 0 && isPlayVideo1()) || (videoIndex == 1 && isPlayVideo2())))
        return false;
    // Maps the interface's index to the device's value: 0 to 3, 1 to 1, 2 to 2. The range check
    // below must come before the lookup.
    static const int qualities[] = {3, 1, 2};
    if (clarityIndex < 0 || clarityIndex > 2)
        return false;
    // Eight bytes: the lens as a 32-bit number, the quality, three zeros. Index 0 on lens 1 gives
    // 01 00 00 00 03 00 00 00.
    QByteArray payload;
    putU32(payload, uint32_t(videoIndex));
    payload.append(char(qualities[clarityIndex]));
    payload.append(3, '\0');
    return sendCommand(videoIndex, int(kClaritySet), payload.constData(), payload.size(),
                       QStringLiteral("sendSwitchVideoClarity_%1").arg(clarityIndex), 1000);
}

void DecodeTask::controlPTZ(int direction)
{
    if (m_isConnected.load() != 1 || (!isPlayVideo1() && !isPlayVideo2()))
        return;
    // Directions 0 to 3 become the device codes 6, 2, 3 and 1; other directions send nothing.
    static const char commands[] = {6, 2, 3, 1};
    if (direction < 0 || direction > 3)
        return;
    const char payload[4] = {commands[direction], 0, 0, 0};
    // No name, so a movement leaves no pending entry and cannot time out. It is still refused when
    // the send queue is full.
    sendCommand(0, int(kPanTilt), payload, 4, QString(), 1000);
}

bool DecodeTask::setDeviceVolume(int loudspeakerValue, int microphonesValue)
{
    if (m_isConnected.load() != 1 || !m_deviceMessage.isSupportVolumeSetting)
        return false;
    QByteArray payload;
    // The microphone value goes first, the reverse of the parameter order. setDeviceVolume(50, 80)
    // sends the words 80, 50 and 0.
    putU32(payload, uint32_t(microphonesValue));
    putU32(payload, uint32_t(loudspeakerValue));
    putU32(payload, 0);
    return sendCommand(0, int(kVolumeSet), payload.constData(), payload.size(), QStringLiteral("setAudioDataVolume"),
                       1000);
}

// True only says that the question was queued. The values come later as a VolumeGetResult
// broadcast, which also reports a time-out.
bool DecodeTask::getDeviceVolume()
{
    if (m_isConnected.load() != 1 || !m_deviceMessage.isSupportVolumeSetting)
        return false;
    QByteArray payload;
    putU32(payload, uint32_t(m_tutkVideo1Channel.load()));
    putU32(payload, 0);
    return sendCommand(0, int(kVolumeGet), payload.constData(), payload.size(), QStringLiteral("getAudioDataVolume"),
                       1000);
}

bool DecodeTask::forcedDeviceSendIframeCmd()
{
    if (m_isConnected.load() != 1)
        return false;
    QByteArray payload;
    // Names lens 1 only when it alone is recording. With both recording, or neither, the key frame
    // is requested for lens 0.
    putU32(payload, (!isSaveMp4ToVideo1File() && isSaveMp4ToVideo2File()) ? 1 : 0);
    putU32(payload, 0);
    return sendCommand(0, int(kKeyFrame), payload.constData(), payload.size(),
                       QStringLiteral("forcedDeviceSendIframeCmd"), 3000);
}
