// DecodeTask: talk-back. The computer's microphone is captured as 8 kHz mono
// PCM, encoded to G.711 A-law and sent to the camera, either on lens 1's AV
// channel (newer cameras) or through an AV server on a free channel of the
// session (older cameras).
#include "live/session/decodetask.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioInput>
#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QIODevice>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <cstring>
#include <memory>

#include "live/codec/decodevideo.h"
#include "p2papi.h"

namespace {

constexpr uint32_t kSpeakerStart = 0x350;
constexpr uint32_t kSpeakerStop = 0x351;
constexpr uint32_t kTalkFormatRequestType = 0x32A;
// 80 ms of 8 kHz 16-bit mono: the most one packet carries.
constexpr int kMaxTalkChunk = 1280;
// The longest a talk-back start that waits for its turn goes without looking at its stop.
constexpr int kStopCheckMs = 50;

QByteArray u32Pair(uint32_t a, const QByteArray& b)
{
    QByteArray out(8, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((a >> (8 * i)) & 0xff);
    for (int i = 0; i < 4 && i < b.size(); ++i)
        out[4 + i] = b.at(i);
    return out;
}

int32_t acceptAll()
{
    return 0;
}

// Takes mutex unless stopped() turns true first; true when taken (and not stopped).
bool lockUnlessStopped(QMutex& mutex, const std::function<bool()>& stopped)
{
    while (!mutex.tryLock(kStopCheckMs))
        if (stopped())
            return false;
    if (stopped()) {
        mutex.unlock();
        return false;
    }
    return true;
}

} // namespace

QMutex DecodeTask::s_talkPasswordMutex;
QMutex DecodeTask::s_talkPasswordEntryMutex;
QList<QByteArray> DecodeTask::s_talkPasswordQueue;

bool DecodeTask::operateTalk(bool isStart, int videoIndex)
{
    Q_UNUSED(videoIndex);
    if (m_isConnected.load() != 1)
        return false;
    const int sid = m_sessionId.load();
    if (sid < 0) {
        showTipsOnAllVideoMessages(tr("session id not init."));
        return false;
    }
    if (isStart) {
        if (m_talkChannelId.load() != -1 || m_talkFuture.isRunning()) {
            showTipsOnAllVideoMessages(tr("start talk error."));
            return false;
        }
        if (m_isTalkRequesting.load()) {
            showTipsOnAllVideoMessages(QStringLiteral("正在开启对讲,请稍等"));
            return false;
        }
        qInfo() << "=========send request talk information cmd==";
        const char zeros[8] = {};
        if (!sendCommand(0, int(kTalkFormatRequestType), zeros, 8, QStringLiteral("GetTalkAudioFormatReqCmd"), 5000)) {
            showTipsOnAllVideoMessages(QStringLiteral("开启对讲失败"));
            return false;
        }
        m_isTalkRequesting = 1;
        return true;
    }

    const int channel = m_talkChannelId.load();
    if (channel == -1) {
        // A stop while the format request is out cancels it: its answer starts nothing.
        if (!m_isTalkRequesting.load())
            return false;
        const int pending = indexOfPendingCommand(kTalkFormatRequestType);
        if (pending >= 0)
            delete m_pendingCommands.takeAt(pending);
        m_isTalkRequesting = 0;
        return true;
    }
    // Every stop ends the job of the newest start, whatever it is doing now.
    const int stoppedGeneration = m_talkGeneration.load();
    m_talkStopGeneration = stoppedGeneration;
    const QByteArray stop = u32Pair(uint32_t(channel), QByteArray(4, '\0'));
    sendCommand(0, int(kSpeakerStop), stop.constData(), stop.size(), QString(), 1000);
    emit signalQuickTalkThread();
    const bool onVideoChannel = m_talkOnVideoChannel.load() != 0;
    qInfo() << "=================clost talk channel===,is use video channel==" << onVideoChannel;
    if (!onVideoChannel) {
        IOTC_Session_Channel_OFF(sid, channel);
        if (m_talkServerStarting.load() == stoppedGeneration)
            keepEndingTalkServerStart(sid, channel, stoppedGeneration, 200);
    }
    m_talkOnVideoChannel = 0;
    setTalkChannelId(-1);
    return true;
}

void DecodeTask::keepEndingTalkServerStart(int sid, int channel, int talkGeneration, int ticksLeft)
{
    QTimer::singleShot(kStopCheckMs, this, [this, sid, channel, talkGeneration, ticksLeft] {
        // A closed session ends the start by itself.
        if (m_talkServerStarting.load() != talkGeneration || m_sessionId.load() != sid || ticksLeft <= 0)
            return;
        IOTC_Session_Channel_OFF(sid, channel);
        keepEndingTalkServerStart(sid, channel, talkGeneration, ticksLeft - 1);
    });
}

void DecodeTask::startTalkFromFormatReply(const QByteArray& reply)
{
    if (reply.size() < 12 || m_isConnected.load() != 1)
        return;
    if (m_talkChannelId.load() != -1 || m_talkFuture.isRunning()) {
        // Talk-back of an earlier start is still open or its job still ends.
        qInfo() << "DecodeTask: talk-back format reply while an earlier talk-back is still open";
        showTipsOnAllVideoMessages(QStringLiteral("开启对讲失败"));
        return;
    }
    const bool isNewMode = reply.at(11) == 1;
    int channel = -1;
    if (isNewMode) {
        channel = m_tutkVideo1Channel.load();
    } else {
        channel = IOTC_Session_Get_Free_Channel(m_sessionId.load());
        if (channel < 0) {
            qInfo() << "============================create tutk talk channel fail ==" << channel;
            showTipsOnAllVideoMessages(QStringLiteral("开启对讲失败"));
            return;
        }
    }
    m_talkOnVideoChannel = isNewMode ? 1 : 0;
    setTalkChannelId(channel);
    const QByteArray start = u32Pair(uint32_t(channel), reply.mid(4, 4));
    sendCommand(0, int(kSpeakerStart), start.constData(), start.size(), QString(), 1000);
    const int talkGeneration = m_talkGeneration.fetch_add(1) + 1;
    // The job's own copy of the password, taken now.
    QByteArray password;
    if (!isNewMode) {
        QMutexLocker lock(&m_deviceMessageMutex);
        password = m_deviceMessage.pwd;
    }
    m_talkFuture = QtConcurrent::run(this, &DecodeTask::sendTalkData, isNewMode, talkGeneration, password);
}

void DecodeTask::sendTalkData(bool isNewMode, int talkGeneration, QByteArray password)
{
    const int sessionGeneration = m_generation.load();
    auto stopped = [&] { return isTalkStopRequested(talkGeneration) || !isCurrentGeneration(sessionGeneration); };
    // Tile state changes only on the GUI thread.
    auto failTip = [this] {
        QMetaObject::invokeMethod(
            this, [this] { showTipsOnAllVideoMessages(QStringLiteral("开启对讲失败")); }, Qt::QueuedConnection);
    };
    auto releaseChannel = [this, talkGeneration] {
        QMetaObject::invokeMethod(
            this,
            [this, talkGeneration] {
                if (m_talkGeneration.load() == talkGeneration && m_talkChannelId.load() != -1
                    && !isTalkStopRequested(talkGeneration))
                    setTalkChannelId(-1);
            },
            Qt::QueuedConnection);
    };

    const int sid = m_sessionId.load();
    if (sid < 0) {
        qInfo() << "===sessionId is not init";
        failTip();
        reportFromJob(sessionGeneration, -1, ResultType::eTalkError, tr("session id not init."));
        return;
    }
    const QAudioFormat format = cameraPcmFormat();
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
    if (device.isNull() || !device.isFormatSupported(format)) {
        qInfo() << "===Default format not supported, trying to use the nearest.";
        failTip();
        reportFromJob(sessionGeneration, -1, ResultType::eTalkError, tr("the audio format is not supported"));
        return;
    }
    if (stopped())
        return;

    int sendIndex = -1;
    int serverIndex = -1;
    if (isNewMode) {
        sendIndex = m_tutkVideo1Channel.load();
        qInfo() << "===========use new talk mode,m_tutkVideo1Channel=" << sendIndex;
    } else {
        AVServStartInConfig in{};
        in.cbSize = sizeof in;
        in.iotcSessionId = sid;
        in.iotcChannelId = uint8_t(m_talkChannelId.load());
        in.timeoutSec = 10;
        in.resend = 1;
        in.securityMode = m_avSecurityMode.load();
        in.passwordAuth = &DecodeTask::talkServerPasswordCallback;
        for (auto& cb : in.callbacks)
            cb = &acceptAll;
        AVServStartOutConfig out{};
        out.cbSize = sizeof out;
        qInfo() << "===========use old talk mode";
        // One start at a time holds the password, so a password never serves
        // another camera. A start waits for its turn as long as another
        // camera's start waits for its client (up to 10 s), watching its own
        // stop; a stop during the server start turns the channel off, which
        // ends that wait.
        if (!lockUnlessStopped(s_talkPasswordMutex, stopped)) {
            password.fill('\0');
            qInfo() << "DecodeTask: talk-back stopped while waiting for its turn";
            releaseChannel();
            return;
        }
        // A stop from here on keeps turning the channel off until the start
        // ends: one that comes before the start has begun waiting would not
        // reach it otherwise. Stored before the last look at the stop, so
        // either this job sees the stop or the stop sees this.
        m_talkServerStarting = talkGeneration;
        if (stopped()) {
            m_talkServerStarting = 0;
            s_talkPasswordMutex.unlock();
            password.fill('\0');
            releaseChannel();
            return;
        }
        if (const int delayMs = m_talkServerStartDelayMs.load())
            QThread::msleep(static_cast<unsigned long>(delayMs));
        {
            QMutexLocker entry(&s_talkPasswordEntryMutex);
            s_talkPasswordQueue = {password};
        }
        password.fill('\0');
        serverIndex = avServStartEx(&in, &out);
        m_talkServerStarting = 0;
        {
            QMutexLocker entry(&s_talkPasswordEntryMutex);
            for (QByteArray& pwd : s_talkPasswordQueue)
                pwd.fill('\0');
            s_talkPasswordQueue.clear();
        }
        s_talkPasswordMutex.unlock();
        if (serverIndex < 0) {
            qInfo() << "===========create channel fail" << serverIndex;
            if (!stopped()) {
                failTip();
                reportFromJob(sessionGeneration, -1, ResultType::eTalkError, tr("start talk error."));
            }
            return;
        }
        sendIndex = serverIndex;
    }

    if (!stopped()) {
        // Created, run and deleted on this thread.
        std::unique_ptr<QAudioInput> input(new QAudioInput(device, format));
        QIODevice* source = input->start();
        if (!source || input->error() != QAudio::NoError) {
            qInfo() << "=======audio error";
            failTip();
            reportFromJob(sessionGeneration, -1, ResultType::eTalkError, tr("the audio format is not supported"));
        } else {
            char frameInfo[16] = {};
            runTalkLoop(source, stopped, [&](const QByteArray& alaw) {
                if (avSendAudioData(sendIndex, alaw.constData(), alaw.size(), frameInfo, int(sizeof frameInfo)) < 0)
                    qInfo() << "========send audio error==";
                return !stopped();
            });
            if (input->error() != QAudio::NoError)
                qInfo() << "=======audio error";
        }
        input->stop();
        input.reset();
    }
    if (serverIndex >= 0)
        avServStop(serverIndex);
    releaseChannel();
    qInfo() << "DecodeTask: talk-back ends";
}

void DecodeTask::runTalkLoop(QIODevice* source, const std::function<bool()>& stopped,
                             const std::function<bool(const QByteArray&)>& send)
{
    QEventLoop loop;
    // Each notification of the device sends what it holds.
    QObject::connect(
        source, &QIODevice::readyRead, &loop,
        [&] {
            if (!stopped())
                sendTalkChunks(source, send);
        },
        Qt::DirectConnection);
    // A stop arrives as a queued call on this thread; the stop of an earlier
    // start leaves this one running.
    QObject::connect(
        this, &DecodeTask::signalQuickTalkThread, &loop,
        [&] {
            if (stopped())
                loop.quit();
        },
        Qt::QueuedConnection);
    // A stop that came before the connection was made.
    if (!stopped())
        loop.exec();
}

int DecodeTask::sendTalkChunks(QIODevice* source, const std::function<bool(const QByteArray&)>& send)
{
    char pcm[kMaxTalkChunk];
    int count = 0;
    for (;;) {
        const qint64 n = source->read(pcm, kMaxTalkChunk);
        if (n <= 0)
            return count;
        const QByteArray alaw = pcmToG711a(reinterpret_cast<const short*>(pcm), int(n));
        if (alaw.isEmpty())
            continue;
        ++count;
        if (!send(alaw))
            return count;
    }
}

int32_t DecodeTask::talkServerPasswordCallback(const char* account, char* password, uint32_t bufferSize)
{
    if (!password || bufferSize == 0)
        return -1;
    QMutexLocker lock(&s_talkPasswordEntryMutex);
    if (s_talkPasswordQueue.isEmpty())
        return -1;
    const QByteArray pwd = s_talkPasswordQueue.first();
    const QByteArray who = account ? QByteArray(account) : QByteArray();
    if (who == "admin") {
        if (uint32_t(pwd.size()) >= bufferSize)
            return -1;
        std::memcpy(password, pwd.constData(), size_t(pwd.size()));
        password[pwd.size()] = '\0';
        return 0;
    }
    if (who.isEmpty()) {
        password[0] = '\0';
        return 0;
    }
    return -1;
}
