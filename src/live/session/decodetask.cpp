#include "live/session/decodetask.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

extern "C" {
#include <libavutil/frame.h>
}

#include "live/display/rendertask.h"
#include "live/session/tutkrecvcmdtask.h"
#include "live/session/tutksendcmdtask.h"
#include "p2papi.h"
#include "records/videooperatemessage.h"

void registerResultTypeMetaType()
{
    static const bool once = [] {
        qRegisterMetaType<ResultType>("ResultType");
        qRegisterMetaType<ResultType>("ResultType&");
        qRegisterMetaType<ResultType>("const ResultType&");
        return true;
    }();
    Q_UNUSED(once);
}

namespace {

const char* const kFailTip = "加载视频失败，请稍后重试";

// Waits without processing events; past 5 s logs once and keeps waiting.
template <typename T>
void waitForJob(QFuture<T>& future, const char* what)
{
    QElapsedTimer clock;
    clock.start();
    bool logged = false;
    while (!future.isFinished()) {
        if (!logged && clock.elapsed() > 5000) {
            qWarning() << "DecodeTask: still waiting for the job" << what;
            logged = true;
        }
        QThread::msleep(2);
    }
}

} // namespace

DecodeTask::DecodeTask(QObject* parent) : Task(parent)
{
    registerResultTypeMetaType();
    registerNotifyMessageMetaType();
    registerVideoInformationMetaType();
    registerRequestMessageDataMetaType();
    m_video1CmdThread.setObjectName(QStringLiteral("video1Cmd"));
    m_video2CmdThread.setObjectName(QStringLiteral("video2Cmd"));
}

DecodeTask::~DecodeTask()
{
    qInfo() << "----~DecodeTask start--1";
    DecodeTask::stopTask(nullptr);
    setVideoMessage(0, nullptr);
    setVideoMessage(1, nullptr);
    setRenderTask(0, nullptr);
    setRenderTask(1, nullptr);
    // Every job ends within milliseconds of the stop; none is dropped unwaited.
    waitForJob(m_talkFuture, "talk-back");
    waitForJob(m_mp4Video1Future, "MP4 writer 1");
    waitForJob(m_mp4Video2Future, "MP4 writer 2");
    waitForJob(m_initTutkFunture, "connect");
    for (auto& f : m_retiringInitFutures)
        waitForJob(f, "earlier connect");
    for (auto& f : m_recvFutures)
        waitForJob(f, "receive");
    for (auto& f : m_retiringFutures)
        waitForJob(f, "earlier receive");
    m_recvFutures.clear();
    m_retiringFutures.clear();
    m_retiringInitFutures.clear();
    for (QThread* thread : {&m_video1CmdThread, &m_video2CmdThread}) {
        thread->quit();
        if (!thread->wait(5000)) {
            qWarning() << "DecodeTask: command thread" << thread->objectName() << "still running after 5 s";
            thread->wait();
        }
    }
    freeMp4Queue(m_mp4Video1frameList, m_lens[0].mp4Mutex);
    freeMp4Queue(m_mp4Video2frameList, m_lens[1].mp4Mutex);
    qDeleteAll(m_pendingCommands);
    m_pendingCommands.clear();
    qInfo() << "----~DecodeTask release";
}

void DecodeTask::initTask()
{
    m_resultData.reset();
    {
        QMutexLocker lock(&m_deviceMessageMutex);
        m_deviceMessage.reset();
    }
    registerResultTypeMetaType();
    m_isConnected = 0;
    retireFinishedFutures();
    for (const auto& f : qAsConst(m_recvFutures))
        m_retiringFutures.append(f);
    m_recvFutures.clear();
    m_tutkVideo1Channel = -1;
    m_tutkVideo2Channel = -1;
    m_lens[0].isPlaying = 0;
    m_lens[1].isPlaying = 0;
    m_video1CaptureRequest = 0;
    m_video2CaptureRequest = 0;
    m_isClarityChanged = 0;
    m_videoClarity = 1;
    m_sessionId = -1;
    m_talkChannelId = -1;
    m_talkOnVideoChannel = 0;
    m_volumeValue = 0;
    m_isVolumeChanged = 0;
    m_isVolumeOpen = false;
    m_isWheelControlPtzOpen = false;
    m_isStopped = 0;
    m_isTalkRequesting = 0;
    m_lens[0].isRecording = 0;
    emit isSaveMp4ToVideo1FileChanged();
    m_lens[1].isRecording = 0;
    emit isSaveMp4ToVideo2FileChanged();
    m_video1SendTask = nullptr;
    m_video2SendTask = nullptr;
    m_video1RecvTask = nullptr;
    m_video2RecvTask = nullptr;

    m_cmdTimer.setInterval(500);
    m_initTimer.setInterval(100);
    m_video1CheckTimer.setInterval(m_noDataIntervalMs);
    m_video2CheckTimer.setInterval(m_noDataIntervalMs);
    for (QTimer* t : {&m_cmdTimer, &m_initTimer, &m_video1CheckTimer, &m_video2CheckTimer})
        t->setSingleShot(false);

    connect(&m_initTimer, &QTimer::timeout, this, &DecodeTask::checkTutkInitTimer, Qt::UniqueConnection);
    connect(this, &DecodeTask::signalSendResultCallBack, this, &DecodeTask::videoHandleResultCallBack,
            Qt::UniqueConnection);
    connect(this, &DecodeTask::signalJobResult, this, &DecodeTask::slotHandleJobResult,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(&m_cmdTimer, &QTimer::timeout, this, &DecodeTask::slotsVideoCmdTimeOut, Qt::UniqueConnection);
    connect(this, &DecodeTask::signalTutkRequestInit, this, &DecodeTask::slotHandleTutkRequestInit,
            Qt::UniqueConnection);
    connect(&m_video1CheckTimer, &QTimer::timeout, this, &DecodeTask::slotsCheckVideo1TimeOut, Qt::UniqueConnection);
    connect(&m_video2CheckTimer, &QTimer::timeout, this, &DecodeTask::slotsCheckVideo2TimeOut, Qt::UniqueConnection);
    connect(this, &DecodeTask::threadNotifyMessage, this, &DecodeTask::slotHandleThreadNotifyMessage,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(this, &DecodeTask::threadRenderOneFrame, this, &DecodeTask::slotHandleOneVideoFrame,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

void DecodeTask::setNoDataIntervalForTest(int ms)
{
    m_noDataIntervalMs = ms > 0 ? ms : 10000;
    m_video1CheckTimer.setInterval(m_noDataIntervalMs);
    m_video2CheckTimer.setInterval(m_noDataIntervalMs);
}

void DecodeTask::firstInit(BaseDataStruct* data)
{
    setDeviceMessage(dynamic_cast<DeviceMessage*>(data));
}

void DecodeTask::setDeviceMessage(DeviceMessage* message)
{
    if (!message)
        return;
    QMutexLocker lock(&m_deviceMessageMutex);
    m_deviceMessage.copyFrom(message);
}

bool DecodeTask::setVideoMessage(int videoIndex, VideoOperateMessage* tile)
{
    QMutexLocker lock(&m_videoMessageMutex);
    const bool removed = m_videoMessageMap.remove(videoIndex) > 0;
    if (tile)
        m_videoMessageMap.insert(videoIndex, tile);
    return removed || tile;
}

bool DecodeTask::setRenderTask(int videoIndex, RenderTask* task)
{
    QMutexLocker lock(&m_renderTaskMutex);
    const bool removed = m_renderTaskMap.remove(videoIndex) > 0;
    if (task)
        m_renderTaskMap.insert(videoIndex, task);
    return removed || task;
}

bool DecodeTask::isSessionIdle() const
{
    if (m_isConnected.load() != 0 || m_initTutkFunture.isRunning())
        return false;
    if (m_talkFuture.isRunning() || m_mp4Video1Future.isRunning() || m_mp4Video2Future.isRunning())
        return false;
    for (const auto& f : m_recvFutures)
        if (f.isRunning())
            return false;
    for (const auto& f : m_retiringFutures)
        if (f.isRunning())
            return false;
    for (const auto& f : m_retiringInitFutures)
        if (f.isRunning())
            return false;
    return true;
}

void DecodeTask::retireFinishedFutures()
{
    for (int i = m_retiringFutures.size() - 1; i >= 0; --i)
        if (m_retiringFutures.at(i).isFinished())
            m_retiringFutures.removeAt(i);
    for (int i = m_retiringInitFutures.size() - 1; i >= 0; --i)
        if (m_retiringInitFutures.at(i).isFinished())
            m_retiringInitFutures.removeAt(i);
}

void DecodeTask::doTask(BaseDataStruct* data)
{
    auto* device = dynamic_cast<DeviceMessage*>(data);
    const int lens = device ? device->videoIndex : 0;
    if (m_initTimer.isActive()) {
        if (VideoOperateMessage* tile = tileOf(lens))
            tile->setVideoLoadStatus(VideoLoadStatus::Loading);
        return;
    }
    if (m_isConnected.load() == 1 || m_video1CmdThread.isRunning() || m_video2CmdThread.isRunning()) {
        emit signalSendResultCallBack(lens, ResultType::eInitError, tr("The video has been played."));
        return;
    }
    if (m_deviceMessage.pwd.isEmpty() || m_deviceMessage.uid.isEmpty()) {
        emit signalSendResultCallBack(lens, ResultType::eInitError,
                                      tr("Incorrect information needed to play the video."));
        return;
    }
    if (VideoOperateMessage* tile = tileOf(lens))
        tile->setVideoLoadStatus(VideoLoadStatus::Loading);
    m_isStopped = 0;
    m_isTalkRequesting = 0;
    m_initCountDown = m_initCountDownStart;
    retireFinishedFutures();
    if (m_initTutkFunture.isRunning()) {
        // A connect whose count-down ran out without a tile to stop the
        // session: it becomes stale and releases what it opened.
        m_generation.fetch_add(1);
        cancelConnect(m_sessionId.load());
        m_retiringInitFutures.append(m_initTutkFunture);
    }
    const int generation = m_generation.load();
    const QByteArray uid = m_deviceMessage.uid;
    const QByteArray pwd = m_deviceMessage.pwd;
    const int networkMode = m_deviceMessage.networkMode;
    const int deviceType = m_deviceMessage.deviceType;
    m_initTutkFunture = QtConcurrent::run([this, lens, generation, uid, pwd, networkMode, deviceType] {
        return initTutkSdk(lens, generation, uid, pwd, networkMode, deviceType);
    });
    m_initTimer.start();
}

bool DecodeTask::takeHandle(std::atomic<int>& slot, int value)
{
    if (value < 0)
        return false;
    int expected = value;
    return slot.compare_exchange_strong(expected, -1);
}

bool DecodeTask::publishHandle(std::atomic<int>& slot, int value, int generation)
{
    // A stale job may hold the slot for a moment before it sees the stop.
    for (int i = 0; i < 100; ++i) {
        int expected = -1;
        if (slot.compare_exchange_strong(expected, value))
            return true;
        if (!isCurrentGeneration(generation))
            return false;
        QThread::msleep(2);
    }
    return false;
}

void DecodeTask::releaseJobHandles(int sid, int av1, int av2)
{
    if (av2 >= 0 && takeHandle(m_tutkVideo2Channel, av2)) {
        avClientStop(av2);
        if (sid >= 0)
            avClientExit(sid, 1);
    }
    if (av1 >= 0 && takeHandle(m_tutkVideo1Channel, av1)) {
        avClientStop(av1);
        if (sid >= 0)
            avClientExit(sid, 0);
    }
    if (sid >= 0 && takeHandle(m_sessionId, sid))
        IOTC_Session_Close(sid);
}

void DecodeTask::reportFromJob(int generation, int videoIndex, ResultType type, const QString& text)
{
    if (isCurrentGeneration(generation))
        emit signalJobResult(generation, videoIndex, type, text);
}

void DecodeTask::slotHandleJobResult(int generation, int videoIndex, ResultType type, QString errorStr)
{
    if (!isCurrentGeneration(generation) || m_isStopped.load())
        return;
    emit signalSendResultCallBack(videoIndex, type, errorStr);
}

bool DecodeTask::openSessionAndClients(int generation, int reportIndex, const QByteArray& uid, const QByteArray& pwd,
                                       int networkMode, int deviceType, const ConnectTexts& texts, int& sid, int& av1,
                                       int& av2)
{
    // Releases what this job opened that a stop has not taken yet.
    auto release = [&] { releaseJobHandles(sid, av1, av2); };
    auto fail = [&](const QString& text) {
        release();
        reportFromJob(generation, reportIndex, ResultType::eInitError, text);
        return false;
    };
    auto stale = [&] {
        if (isCurrentGeneration(generation))
            return false;
        release();
        return true;
    };
    auto withCode = [](QString text, int code) { return text.replace(QLatin1String("%1"), QString::number(code)); };

    const int id = IOTC_Get_SessionID();
    if (id < 0)
        return fail(texts.noSessionId);
    if (!publishHandle(m_sessionId, id, generation)) {
        IOTC_Session_Close(id);
        return false;
    }
    sid = id;
    if (stale())
        return false;

    const int connected = IOTC_Connect_ByUID_Parallel(uid.constData(), sid);
    if (connected < 0)
        return fail(texts.noConnection);
    if (connected != sid) {
        int expected = sid;
        if (m_sessionId.compare_exchange_strong(expected, connected))
            sid = connected;
    }
    if (stale())
        return false;

    P2PSessionInfo info{};
    info.cbSize = sizeof info;
    if (IOTC_Session_Check_Ex(sid, &info) < 0)
        return fail(texts.noSessionInfo);
    info.remoteIP[sizeof info.remoteIP - 1] = '\0';
    info.uid[sizeof info.uid - 1] = '\0';
    static const char* const modes[] = {"P2P", "RLY", "LAN"};
    if (info.mode < 3)
        std::printf("%s %s:%d[%s] Mode=%s\n", texts.fromLine, info.remoteIP, int(info.remotePort), info.uid,
                    modes[info.mode]);
    if (texts.printVersion)
        std::printf("Device info VER[%X] NAT[%d]\n", info.version, int(info.natType));
    std::fflush(stdout);
    if (networkMode == 1 && info.mode != 2)
        return fail(texts.notLan);
    if (stale())
        return false;

    AVClientStartInConfig in{};
    in.cbSize = sizeof in;
    in.iotcSessionId = sid;
    in.iotcChannelId = 0;
    in.timeoutSec = 10;
    in.account = "admin";
    in.password = pwd.constData();
    in.resend = 1;
    in.securityMode = 2;
    AVClientStartOutConfig out{};
    out.cbSize = sizeof out;
    const int index1 = avClientStartEx(&in, &out);
    if (index1 < 0)
        return fail(index1 == AV_ER_WRONG_VIEWACCorPWD ? texts.wrongPassword : withCode(texts.channel1, index1));
    if (!publishHandle(m_tutkVideo1Channel, index1, generation)) {
        avClientStop(index1);
        release();
        return false;
    }
    av1 = index1;
    if (stale())
        return false;
    m_avSecurityMode = out.securityMode;
    avClientSetRecvBufMaxSize(av1, 10240);

    if (deviceType == 1) {
        in.iotcChannelId = 1;
        AVClientStartOutConfig out2{};
        out2.cbSize = sizeof out2;
        const int index2 = avClientStartEx(&in, &out2);
        if (index2 < 0)
            return fail(withCode(texts.channel2, index2));
        if (!publishHandle(m_tutkVideo2Channel, index2, generation)) {
            avClientStop(index2);
            release();
            return false;
        }
        av2 = index2;
        if (stale())
            return false;
        avClientSetRecvBufMaxSize(av2, 10240);
    }
    return true;
}

bool DecodeTask::initTutkSdk(int videoIndex, int generation, QByteArray uid, QByteArray pwd, int networkMode,
                             int deviceType)
{
    static const ConnectTexts texts{QStringLiteral("init tutk session id error"),
                                    QStringLiteral("connect tutk uid error"),
                                    QStringLiteral("check tutk session information error"),
                                    QStringLiteral("no support lan mode"),
                                    QStringLiteral("init tutk pwd error"),
                                    QStringLiteral("init tutk channel error,errorCode[%1]"),
                                    QStringLiteral("create Binocular channnel error,errorCode[%1]"),
                                    "Device is from",
                                    true};
    int sid = -1;
    int av1 = -1;
    int av2 = -1;
    if (!openSessionAndClients(generation, videoIndex, uid, pwd, networkMode, deviceType, texts, sid, av1, av2))
        return false;
    auto release = [&] { releaseJobHandles(sid, av1, av2); };
    auto fail = [&](const QString& text) {
        release();
        reportFromJob(generation, videoIndex, ResultType::eInitError, text);
        return false;
    };
    auto stale = [&] {
        if (isCurrentGeneration(generation))
            return false;
        release();
        return true;
    };

    const char zeros[8] = {};
    int r = avSendIOCtrl(av1, 0x1FF, zeros, 8);
    if (r < 0) {
        if (stale())
            return false;
        return fail(QStringLiteral("send ipc video start cmd error,errorCode[%1]").arg(r));
    }
    r = avSendIOCtrl(av1, 0x300, zeros, 8);
    if (r < 0) {
        if (stale())
            return false;
        return fail(QStringLiteral("send ipc audio start cmd error,errorCode[%1]").arg(r));
    }
    return !stale();
}

void DecodeTask::checkTutkInitTimer()
{
    if (m_isConnected.load() == 1) {
        m_initTimer.stop();
        return;
    }
    if (m_initTutkFunture.isRunning()) {
        if (--m_initCountDown <= 0) {
            const int sid = m_sessionId.load();
            if (sid != -1)
                IOTC_Connect_Stop_BySID(sid);
            m_initTimer.stop();
            emit signalSendResultCallBack(-1, ResultType::eStreamError, tr("init tutk sdk error--------"));
        }
        return;
    }
    m_initTimer.stop();
    if (m_isStopped.load() || !m_initTutkFunture.result()) {
        qInfo() << "DecodeTask: connect ended without a session";
        return;
    }
    for (const auto& f : qAsConst(m_recvFutures))
        m_retiringFutures.append(f);
    m_recvFutures.clear();
    m_resultData.reset();
    {
        QMutexLocker lock(&m_frameMutex);
        m_frameQueue.clear();
    }
    m_isConnected = 1;
    const int generation = m_generation.load();
    const int av1 = m_tutkVideo1Channel.load();
    const int av2 = m_tutkVideo2Channel.load();
    if (av1 >= 0) {
        m_recvFutures.append(QtConcurrent::run(this, &DecodeTask::recvVideoData, av1, generation));
        m_recvFutures.append(QtConcurrent::run(this, &DecodeTask::recvAudioData, av1, generation));
    }
    if (av2 >= 0)
        m_recvFutures.append(QtConcurrent::run(this, &DecodeTask::recvVideo2Data, av2, generation));
    if (av1 >= 0)
        createCommandTasks(0, av1);
    if (av2 >= 0)
        createCommandTasks(1, av2);
    emit signalTutkRequestInit();
    m_video1NoFrame = -1;
    m_video2NoFrame = -1;
    m_video1CheckTimer.start(m_noDataIntervalMs);
    m_video2CheckTimer.start(m_noDataIntervalMs);
}

void DecodeTask::createCommandTasks(int lens, int avIndex)
{
    QThread& thread = lens == 0 ? m_video1CmdThread : m_video2CmdThread;
    auto* sendTask = new TutkSendCmdTask;
    auto* recvTask = new TutkRecvCmdTask(avIndex, this);
    sendTask->moveToThread(&thread);
    if (lens == 0) {
        // Requests left in an earlier thread's queue were dropped with it.
        m_queuedCommands->store(0);
        sendTask->setQueuedCounter(m_queuedCommands);
    }
    connect(sendTask, qOverload<const RequestMessageData&>(&Task::signalSendResult), this,
            qOverload<RequestMessageData>(&DecodeTask::slotHandleData), Qt::QueuedConnection);
    if (lens == 0)
        connect(this, &DecodeTask::signalSendVideo1Cmd, sendTask, &TutkSendCmdTask::slotHandleData,
                Qt::QueuedConnection);
    else
        connect(this, &DecodeTask::signalSendVideo2Cmd, sendTask, &TutkSendCmdTask::slotHandleData,
                Qt::QueuedConnection);
    connect(&thread, &QThread::finished, sendTask, &QObject::deleteLater);
    connect(this, &DecodeTask::signalRecvVideoCmd, recvTask, qOverload<RequestMessageData>(&Task::slotHandleData),
            Qt::DirectConnection);
    connect(recvTask, qOverload<const RequestMessageData&>(&Task::signalSendResult), this,
            qOverload<RequestMessageData>(&DecodeTask::slotHandleData), Qt::DirectConnection);
    if (lens == 0) {
        m_video1SendTask = sendTask;
        m_video1RecvTask = recvTask;
    } else {
        m_video2SendTask = sendTask;
        m_video2RecvTask = recvTask;
    }
    thread.start(QThread::InheritPriority);
}

void DecodeTask::releaseCommandTasks()
{
    // The receive tasks stop polling before they are cut off.
    RequestMessageData stopPolling;
    stopPolling.body = TutkRecvCmdTask::kStopPolling;
    emit signalRecvVideoCmd(stopPolling);
    for (TutkSendCmdTask* sendTask : {m_video1SendTask, m_video2SendTask}) {
        if (!sendTask)
            continue;
        disconnect(sendTask, nullptr, this, nullptr);
        disconnect(this, nullptr, sendTask, nullptr);
    }
    for (TutkRecvCmdTask* recvTask : {m_video1RecvTask, m_video2RecvTask}) {
        if (!recvTask)
            continue;
        disconnect(recvTask, nullptr, this, nullptr);
        disconnect(this, nullptr, recvTask, nullptr);
        recvTask->deleteLater();
    }
}

void DecodeTask::cancelConnect(int sid)
{
    if (sid != -1) {
        IOTC_Connect_Stop_BySID(sid);
        avClientExit(sid, 0);
        avClientExit(sid, 1);
    }
}

void DecodeTask::stopTask(BaseDataStruct*)
{
    // 1. No further polls, results dropped, jobs of this generation end.
    m_initTimer.stop();
    m_isStopped = 1;
    m_generation.fetch_add(1);

    // 2. Cancel a connect or an AV start in progress; stop the no-data checks.
    const int sid = m_sessionId.load();
    cancelConnect(sid);
    m_video1NoFrame = -1;
    m_video2NoFrame = -1;
    m_video1CheckTimer.stop();
    m_video2CheckTimer.stop();

    // 3. Pending commands are settled now, without tips.
    m_cmdTimer.stop();
    const QList<RequestMessageData*> pending = m_pendingCommands;
    m_pendingCommands.clear();
    for (RequestMessageData* entry : pending) {
        settlePendingCommand(entry, false);
        delete entry;
    }

    // 4. Talk-back ends; only a real IOTC channel is turned off.
    emit signalQuickTalkThread();
    const int talkChannel = m_talkChannelId.exchange(-1);
    if (talkChannel != -1 && !m_talkOnVideoChannel.load() && sid != -1)
        IOTC_Session_Channel_OFF(sid, talkChannel);
    m_talkOnVideoChannel = 0;
    emit talkChannelIdChanged();

    // 5. The receive loops end by themselves.
    m_isConnected = 0;

    // 6. Command tasks are cut off.
    releaseCommandTasks();

    // 7. Sends in progress return at once.
    const int av1 = m_tutkVideo1Channel.load();
    const int av2 = m_tutkVideo2Channel.load();
    if (av1 != -1)
        avSendIOCtrlExit(av1);
    if (av2 != -1)
        avSendIOCtrlExit(av2);

    // 8. Command threads, each with a bound.
    for (QThread* thread : {&m_video1CmdThread, &m_video2CmdThread}) {
        if (!thread->isRunning())
            continue;
        thread->quit();
        if (!thread->wait(3000))
            qWarning() << "DecodeTask: command thread" << thread->objectName() << "did not end within 3 s";
    }

    // 9. AV clients, each released once.
    const int taken1 = m_tutkVideo1Channel.exchange(-1);
    if (taken1 != -1) {
        avClientStop(taken1);
        if (sid != -1)
            avClientExit(sid, 0);
    }
    const int taken2 = m_tutkVideo2Channel.exchange(-1);
    if (taken2 != -1) {
        avClientStop(taken2);
        if (sid != -1)
            avClientExit(sid, 1);
    }

    // 10. The session, released once.
    const int takenSid = m_sessionId.exchange(-1);
    if (takenSid != -1)
        IOTC_Session_Close(takenSid);

    // 11. Back to idle values.
    m_video1SendTask = nullptr;
    m_video2SendTask = nullptr;
    m_video1RecvTask = nullptr;
    m_video2RecvTask = nullptr;
    m_lens[0].isPlaying = 0;
    m_lens[1].isPlaying = 0;
    m_isClarityChanged = 0;
    m_isVolumeOpen = false;
    m_lens[0].isRecording = 0;
    emit isSaveMp4ToVideo1FileChanged();
    m_lens[1].isRecording = 0;
    emit isSaveMp4ToVideo2FileChanged();
    m_video1CaptureRequest = 0;
    m_video2CaptureRequest = 0;
    emit signalQuickTalkThread();

    // 12. Queued recording frames are freed.
    freeMp4Queue(m_mp4Video1frameList, m_lens[0].mp4Mutex);
    freeMp4Queue(m_mp4Video2frameList, m_lens[1].mp4Mutex);
}

void DecodeTask::freeMp4Queue(QList<AVFrame*>& queue, QMutex& mutex)
{
    QMutexLocker lock(&mutex);
    for (AVFrame* frame : queue)
        av_frame_free(&frame);
    queue.clear();
}

void DecodeTask::suspendTask(BaseDataStruct* data)
{
    if (m_isConnected.load() != 1)
        return;
    auto* device = dynamic_cast<DeviceMessage*>(data);
    const int lens = device ? device->videoIndex : 0;
    if (lens == 0) {
        setIsPlayVideo1(false);
        m_lens[0].isRecording = 0;
        emit isSaveMp4ToVideo1FileChanged();
    } else if (lens == 1) {
        setIsPlayVideo2(false);
        m_lens[1].isRecording = 0;
        emit isSaveMp4ToVideo2FileChanged();
    }
    if (!isPlayVideo1() && !isPlayVideo2())
        operateTalk(false, lens);
}

void DecodeTask::continueTask(BaseDataStruct* data)
{
    auto* device = dynamic_cast<DeviceMessage*>(data);
    const int lens = device ? device->videoIndex : 0;
    if (m_initTimer.isActive()) {
        qInfo() << "===========DecodeTask===the other obj is init tutk doing";
        return;
    }
    if (m_isConnected.load() == 1) {
        if (lens == 0)
            setIsPlayVideo1(true);
        else if (lens == 1)
            setIsPlayVideo2(true);
        return;
    }
    VideoOperateMessage* tile = tileOf(lens);
    if (tile && tile->videoLoadStatus() == VideoLoadStatus::Shown)
        tile->setVideoLoadStatus(VideoLoadStatus::Failed);
}

void DecodeTask::slotHandleData(BaseDataStruct* data)
{
    Q_UNUSED(data);
}

void DecodeTask::attachNextTask(Task* task)
{
    Q_UNUSED(task);
}

bool DecodeTask::detachNextTask(Task* task)
{
    Q_UNUSED(task);
    return false;
}

void DecodeTask::videoHandleResultCallBack(int videoIndex, ResultType type, QString errorStr)
{
    if (m_isStopped.load())
        return;
    const QList<VideoOperateMessage*> tiles = tilesOf(videoIndex);
    if (tiles.isEmpty())
        return;
    switch (type) {
    case ResultType::eInitError:
    case ResultType::eStreamError:
        m_resultData.errorString = errorStr;
        m_resultData.status = 0;
        m_errorString = errorStr;
        emit signalSendResult(static_cast<BaseDataStruct*>(&m_resultData));
        m_isConnected = 0;
        stopTask(nullptr);
        for (VideoOperateMessage* tile : qAsConst(tiles)) {
            tile->setVideoLoadStatus(VideoLoadStatus::Failed);
            tile->setErrorTips(QString::fromUtf8(kFailTip));
        }
        break;
    case ResultType::eAudioDeviceError:
        m_resultData.errorString = errorStr;
        m_resultData.status = 0;
        m_errorString = errorStr;
        emit signalSendResult(static_cast<BaseDataStruct*>(&m_resultData));
        for (VideoOperateMessage* tile : qAsConst(tiles))
            tile->setErrorTips(QStringLiteral("当前电脑音频设备暂不支持"));
        break;
    case ResultType::eTalkError:
        m_resultData.errorString = errorStr;
        m_resultData.status = 0;
        m_errorString = errorStr;
        operateTalk(false, videoIndex);
        emit signalSendResult(static_cast<BaseDataStruct*>(&m_resultData));
        for (VideoOperateMessage* tile : qAsConst(tiles))
            tile->setErrorTips(QStringLiteral("操作对讲功能失败"));
        break;
    default:
        qInfo() << "----finish handle call back==" << int(type);
        break;
    }
}

void DecodeTask::slotsCheckVideo1TimeOut()
{
    checkLensNoFrame(0, m_video1NoFrame);
}

void DecodeTask::slotsCheckVideo2TimeOut()
{
    checkLensNoFrame(1, m_video2NoFrame);
}

void DecodeTask::checkLensNoFrame(int lens, std::atomic<int>& noFrame)
{
    if (VideoOperateMessage* tile = tileOf(lens)) {
        const int flag = noFrame.load();
        if (flag == -1 && tile->videoLoadStatus() == VideoLoadStatus::Shown)
            tile->setVideoLoadStatus(VideoLoadStatus::Failed);
        else if (flag == 0 && tile->videoLoadStatus() != VideoLoadStatus::Shown)
            tile->setVideoLoadStatus(VideoLoadStatus::Shown);
    }
    noFrame = -1;
}

VideoOperateMessage* DecodeTask::tileOf(int lens) const
{
    QMutexLocker lock(&m_videoMessageMutex);
    return m_videoMessageMap.value(lens);
}

QList<VideoOperateMessage*> DecodeTask::tilesOf(int lens) const
{
    QMutexLocker lock(&m_videoMessageMutex);
    if (lens == -1)
        return m_videoMessageMap.values();
    VideoOperateMessage* tile = m_videoMessageMap.value(lens);
    return tile ? QList<VideoOperateMessage*>{tile} : QList<VideoOperateMessage*>{};
}
