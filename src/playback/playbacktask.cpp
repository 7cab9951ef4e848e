// PlayBackTask: life cycle, the connect job and its watch, stopping and the
// result handling.
#include "playback/playbacktask.h"

#include <QDate>
#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

#include "live/session/tutkrecvcmdtask.h"
#include "live/session/tutksendcmdtask.h"
#include "p2papi.h"
#include "records/videooperatemessage.h"

namespace {

const char* const kListFailTip = "获取录像文件失败，请稍后再试";

} // namespace

PlayBackTask::PlayBackTask(QObject* parent) : DecodeTask(parent)
{
    registerPlayBackDataMetaType();
    m_cmdThread.setObjectName(QStringLiteral("playBackCmd"));
    m_requestGuardTimer.setInterval(10000);
    m_requestGuardTimer.setSingleShot(true);
}

PlayBackTask::~PlayBackTask()
{
    stopTask(nullptr);
    waitForJobs();
    if (m_cmdThread.isRunning()) {
        m_cmdThread.quit();
        if (!m_cmdThread.wait(5000)) {
            qWarning() << "PlayBackTask: command thread still running after 5 s";
            m_cmdThread.wait();
        }
    }
}

void PlayBackTask::waitForJobs()
{
    QElapsedTimer clock;
    clock.start();
    bool logged = false;
    auto running = [this] {
        if (m_initTutkFunture.isRunning())
            return true;
        for (const auto& f : qAsConst(m_retiringInitFutures))
            if (f.isRunning())
                return true;
        return hasRunningLoops();
    };
    while (running()) {
        if (!logged && clock.elapsed() > 5000) {
            qWarning() << "PlayBackTask: still waiting for the connect job or a media loop";
            logged = true;
        }
        QThread::msleep(2);
    }
}

bool PlayBackTask::hasRunningLoops()
{
    for (const auto& f : qAsConst(m_recvFutures))
        if (f.isRunning())
            return true;
    for (const auto& f : qAsConst(m_retiringFutures))
        if (f.isRunning())
            return true;
    return false;
}

void PlayBackTask::initTask()
{
    DecodeTask::initTask();
    // The card's own watch and sweep replace the live ones.
    disconnect(&m_initTimer, &QTimer::timeout, this, nullptr);
    disconnect(&m_cmdTimer, &QTimer::timeout, this, nullptr);
    connect(&m_initTimer, &QTimer::timeout, this, &PlayBackTask::slotsCheckTutkInitTimerOut, Qt::UniqueConnection);
    connect(&m_cmdTimer, &QTimer::timeout, this, &PlayBackTask::slotsVideoCmdTimeOut, Qt::UniqueConnection);
    m_playBackVideo1Channel = -1;
    m_playBackVideo2Channel = -1;
    m_playBackAudioChannel = -1;
    m_resetDecoder = 0;
    m_lens[0].isPlaying = 0;
    m_lens[1].isPlaying = 0;
    m_isWheelControlPtzOpen = false;
    setCurrentSpeedIndex(0);
    m_requestGuardTimer.setInterval(10000);
    m_requestGuardTimer.setSingleShot(true);
}

void PlayBackTask::firstInit(BaseDataStruct* data)
{
    if (m_isConnected.load() == 1 || m_initTutkFunture.isRunning())
        return;
    setDeviceMessage(dynamic_cast<DeviceMessage*>(data));
}

void PlayBackTask::doTask(DeviceMessage* device)
{
    if (!device || m_isConnected.load() == 1 || m_initTutkFunture.isRunning() || m_initTimer.isActive())
        return;
    firstInit(device);
    if (!m_deviceMessage.uid.isEmpty())
        doTask(static_cast<BaseDataStruct*>(device));
}

void PlayBackTask::doTask(BaseDataStruct*)
{
    // Also nothing while a connect job runs.
    if (m_isConnected.load() == 1 || m_initTutkFunture.isRunning() || m_initTimer.isActive())
        return;
    if (m_deviceMessage.uid.isEmpty())
        return;
    if (!m_deviceMessage.isSupportPlayBack) {
        // The item sits at lens index 0, whichever lens the record names.
        emit signalSendResultCallBack(0, ResultType::eInitError, QStringLiteral("此设备不支持回放功能"));
        return;
    }
    m_isStopped = 0;
    m_initCountDown = m_connectTicks;
    retireFinishedFutures();
    const int generation = m_generation.load();
    const QByteArray uid = m_deviceMessage.uid;
    const QByteArray pwd = m_deviceMessage.pwd;
    const int networkMode = m_deviceMessage.networkMode;
    const int deviceType = m_deviceMessage.deviceType;
    m_initTutkFunture = QtConcurrent::run([this, generation, uid, pwd, networkMode, deviceType] {
        return initTutkPlayBack(generation, uid, pwd, networkMode, deviceType);
    });
    m_initTimer.start();
}

void PlayBackTask::stopTask()
{
    stopTask(nullptr);
}

bool PlayBackTask::initTutkPlayBack(int generation, QByteArray uid, QByteArray pwd, int networkMode, int deviceType)
{
    const QString failTip = QString::fromUtf8(kListFailTip);
    const ConnectTexts texts{failTip, failTip, failTip, QStringLiteral("仅支持局域网下使用"),
                             failTip, failTip, failTip, "Play back device is from",
                             false};
    int sid = -1;
    int av1 = -1;
    int av2 = -1;
    if (!openSessionAndClients(generation, 0, uid, pwd, networkMode, deviceType, texts, sid, av1, av2))
        return false;
    // No start command: the recorded stream starts with the playback start.
    if (isCurrentGeneration(generation))
        return true;
    releaseJobHandles(sid, av1, av2);
    return false;
}

void PlayBackTask::slotsCheckTutkInitTimerOut()
{
    if (m_isConnected.load() == 1) {
        m_initTimer.stop();
        return;
    }
    if (m_initTutkFunture.isRunning()) {
        if (--m_initCountDown <= 0) {
            cancelConnect(m_sessionId.load());
            m_initTimer.stop();
            emit signalSendResultCallBack(-1, ResultType::eStreamError, QString::fromUtf8(kListFailTip));
        }
        return;
    }
    m_initTimer.stop();
    // A failed job has reported already; its handling stops the session.
    if (m_isStopped.load() || !m_initTutkFunture.result()) {
        qInfo() << "PlayBackTask: connect ended without a session";
        return;
    }
    const int av1 = m_tutkVideo1Channel.load();
    if (av1 >= 0)
        createCardCommandTasks(av1);
    RequestMessageData startPolling;
    startPolling.body = TutkRecvCmdTask::kStartPolling;
    emit signalRecvVideoCmd(startPolling);
    {
        QMutexLocker lock(&m_frameMutex);
        m_frameQueue.clear();
        m_frameQueueBytes = 0;
        m_skipToKeyFrame = false;
    }
    m_isConnected = 1;
    emit signalTutkRequestInit();
}

void PlayBackTask::createCardCommandTasks(int avIndex)
{
    auto* sendTask = new TutkSendCmdTask;
    auto* recvTask = new TutkRecvCmdTask(avIndex);
    m_queuedCommands->store(0);
    sendTask->setQueuedCounter(m_queuedCommands);
    sendTask->moveToThread(&m_cmdThread);
    recvTask->moveToThread(&m_cmdThread);
    connect(sendTask, qOverload<const RequestMessageData&>(&Task::signalSendResult), this,
            qOverload<RequestMessageData>(&PlayBackTask::slotHandleData), Qt::QueuedConnection);
    connect(this, &DecodeTask::signalSendVideo1Cmd, sendTask, &TutkSendCmdTask::slotHandleData, Qt::QueuedConnection);
    connect(this, &DecodeTask::signalRecvVideoCmd, recvTask, qOverload<RequestMessageData>(&Task::slotHandleData),
            Qt::QueuedConnection);
    connect(recvTask, qOverload<const RequestMessageData&>(&Task::signalSendResult), this,
            qOverload<RequestMessageData>(&PlayBackTask::slotHandleData), Qt::QueuedConnection);
    connect(&m_cmdThread, &QThread::finished, sendTask, &QObject::deleteLater);
    connect(&m_cmdThread, &QThread::finished, recvTask, &QObject::deleteLater);
    m_video1SendTask = sendTask;
    m_video1RecvTask = recvTask;
    m_cmdThread.start(QThread::InheritPriority);
}

void PlayBackTask::releaseCardCommandTasks()
{
    RequestMessageData stopPolling;
    stopPolling.body = TutkRecvCmdTask::kStopPolling;
    emit signalRecvVideoCmd(stopPolling);
    if (m_video1SendTask) {
        disconnect(m_video1SendTask, nullptr, this, nullptr);
        disconnect(this, nullptr, m_video1SendTask, nullptr);
    }
    if (m_video1RecvTask) {
        disconnect(m_video1RecvTask, nullptr, this, nullptr);
        disconnect(this, nullptr, m_video1RecvTask, nullptr);
    }
    const int av1 = m_tutkVideo1Channel.load();
    if (av1 != -1)
        avSendIOCtrlExit(av1);
    if (m_cmdThread.isRunning()) {
        m_cmdThread.quit();
        if (!m_cmdThread.wait(3000))
            qWarning() << "PlayBackTask: command thread did not end within 3 s";
    }
    m_video1SendTask = nullptr;
    m_video1RecvTask = nullptr;
}

void PlayBackTask::stopTask(BaseDataStruct*)
{
    qInfo() << "==============play back stop start";
    // No further watch ticks, sweeps or guard; jobs of this generation end.
    m_initTimer.stop();
    m_cmdTimer.stop();
    m_requestGuardTimer.stop();
    m_isStopped = 1;
    m_isConnected = 0;
    m_generation.fetch_add(1);
    const int sid = m_sessionId.load();
    cancelConnect(sid);

    // Pending entries go without tips.
    qDeleteAll(m_pendingCommands);
    m_pendingCommands.clear();

    // The loops and a connect job of this start become retiring ones.
    retireFinishedFutures();
    for (const auto& f : qAsConst(m_recvFutures))
        m_retiringFutures.append(f);
    m_recvFutures.clear();
    if (m_initTutkFunture.isRunning()) {
        m_retiringInitFutures.append(m_initTutkFunture);
        m_initTutkFunture = QFuture<bool>();
    }

    releaseCardCommandTasks();
    operateMp4File(m_deviceMessage.videoIndex == 1 ? 1 : 0, false);

    // Each handle is closed once, by whoever takes it.
    for (std::atomic<int>* slot : {&m_playBackVideo1Channel, &m_playBackVideo2Channel}) {
        const int index = slot->exchange(-1);
        if (index != -1)
            avClientStop(index);
    }
    m_playBackAudioChannel = -1;
    for (std::atomic<int>* slot : {&m_tutkVideo1Channel, &m_tutkVideo2Channel}) {
        const int index = slot->exchange(-1);
        if (index != -1)
            avClientStop(index);
    }
    const int takenSid = m_sessionId.exchange(-1);
    if (takenSid != -1)
        IOTC_Session_Close(takenSid);

    m_resetDecoder = 0;
    m_video1CaptureRequest = 0;
    m_video2CaptureRequest = 0;
    setIsVolumeOpen(false);
    setIsPlayVideo1(false);
    setIsPlayVideo2(false);
    m_volumeValue = 0;
    m_isVolumeChanged = 1;
    emit volumeValueChanged();

    m_eventList.clear();
    m_alarmEventList.clear();
    emit signalSendEventList(m_eventList);
    emit signalSendDeleteEventList(m_alarmEventList);

    freeMp4Queue(m_mp4Video1frameList, m_lens[0].mp4Mutex);
    freeMp4Queue(m_mp4Video2frameList, m_lens[1].mp4Mutex);
    setCurrentSpeedIndex(0);
    clearFrameQueue();
    qInfo() << "==============play back stop end";
}

void PlayBackTask::slotHandleData(BaseDataStruct* data)
{
    Q_UNUSED(data);
}

void PlayBackTask::attachNextTask(Task* task)
{
    Task::appendNextTask(task);
}

bool PlayBackTask::detachNextTask(Task* task)
{
    return Task::removeNextTask(task);
}

void PlayBackTask::videoHandleResultCallBack(int videoIndex, ResultType type, QString errorStr)
{
    qInfo() << "--play back --play error==" << videoIndex << int(type) << errorStr;
    const QList<VideoOperateMessage*> targets = tilesOf(videoIndex);
    if (targets.isEmpty())
        return;
    if (type != ResultType::eInitError && type != ResultType::eStreamError)
        return;
    m_resultData.errorString = errorStr;
    m_resultData.status = 0;
    m_errorString = errorStr;
    m_isConnected = 0;
    emit signalSendResult(static_cast<BaseDataStruct*>(&m_resultData));
    stopTask(nullptr);
    for (VideoOperateMessage* tile : targets)
        tile->setErrorTips(errorStr);
}

void PlayBackTask::slotHandleTutkRequestInit()
{
    if (m_isConnected.load() != 1)
        return;
    openAudio();
    getDevicePlayBackVideoList(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

void PlayBackTask::setUserSelecTimeStr(const QString& day)
{
    m_userSelecTimeStr = day;
    emit userSelecTimeStrChanged();
}

void PlayBackTask::setCurrentSpeedIndex(int index)
{
    m_currentSpeedIndex = index;
    emit currentSpeedIndexChanged();
}

void PlayBackTask::setItemTips(const QString& text)
{
    if (VideoOperateMessage* item = tileOf(0))
        item->setErrorTips(text);
}

int PlayBackTask::playBackChannel(int which) const
{
    switch (which) {
    case 0:
        return m_playBackVideo1Channel.load();
    case 1:
        return m_playBackVideo2Channel.load();
    case 2:
        return m_playBackAudioChannel.load();
    default:
        return -1;
    }
}
