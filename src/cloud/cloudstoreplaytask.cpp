// CloudStorePlayTask: the object on the GUI thread: loading, start, stop,
// pause, seek and snapshot requests, and the properties.
#include "cloud/cloudstoreplaytask.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "cloud/clouddevicemessage.h"
#include "cloud/securemediainput.h"
#include "records/videooperatemessage.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"

namespace {

const char* const kZeroClock = "00:00:00";

} // namespace

CloudStorePlayTask::CloudStorePlayTask(QObject* parent) : DecodeTask(parent)
{
    registerVideoInformationMetaType();
    m_duration = QString::fromLatin1(kZeroClock);
    m_videoPlayTimeText = QString::fromLatin1(kZeroClock);
}

// The job works on this object, so destruction has to wait for it, however long that takes. It
// waits without an event loop, which could otherwise call into the half-destroyed object. The
// queues are cleared only after the job has ended.
CloudStorePlayTask::~CloudStorePlayTask()
{
    qInfo() << "==================CloudStorePlayTask==start to stop";
    m_playUrl.clear();
    m_playGeneration.fetch_add(1);
    m_isConnected = 0;
    waitForJobs(false);
    qInfo() << "==================CloudStorePlayTask==end to stop";
    m_lens[0].isPlaying = 0;
    clearQueues();
}

void CloudStorePlayTask::initTask()
{
    DecodeTask::initTask();
    m_playUrl.clear();
    m_duration = QString::fromLatin1(kZeroClock);
    m_videoPlayTimeText = QString::fromLatin1(kZeroClock);
    m_progressValue = 0.0;
    m_seekRequested = 0;
    m_seekFlushed = 0;
    m_hasAudio = 0;
    connect(this, &DecodeTask::signalSendResultCallBack, this,
            qOverload<int, ResultType>(&CloudStorePlayTask::videoHandleResultCallBack), Qt::UniqueConnection);
    // Queued delivery runs the setters on this object's thread, whichever thread emits. The unique
    // flag lets initTask run again without doubling the connections.
    const auto queued = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(this, &CloudStorePlayTask::signalSetProgressValue, this, &CloudStorePlayTask::setPlayProgressValue, queued);
    connect(this, &CloudStorePlayTask::signalSetVideoDuration, this, &CloudStorePlayTask::setVideoDuration, queued);
    connect(this, &CloudStorePlayTask::signalSetVideoPlayTimeText, this, &CloudStorePlayTask::setVideoPlayTimeText,
            queued);
}

void CloudStorePlayTask::firstInit(BaseDataStruct* data)
{
    if (auto* row = dynamic_cast<CloudDeviceMessage*>(data))
        loadClip(row->uid.toLatin1(), row->deviceType(), row->videoIndex(), row->playUrl());
}

void CloudStorePlayTask::loadClip(const QByteArray& uid, int deviceType, int videoIndex, const QString& url)
{
    // A clip can't be swapped under a running job: the call is ignored until stopTask has finished
    // or the clip has ended by itself.
    if (isPlayVideo1() || m_isConnected.load() == 1 || m_demuxFuture.isRunning() || m_isStopping)
        return;
    {
        QMutexLocker lock(&m_deviceMessageMutex);
        m_deviceMessage.uid = uid;
        m_deviceMessage.deviceType = deviceType;
        m_deviceMessage.videoIndex = videoIndex;
    }
    // The signals go out after the lock is released, so a slot may take the same mutex.
    emit m_deviceMessage.uidChanged();
    emit m_deviceMessage.videoIndexChanged();
    m_playUrl = url;
    if (!url.isEmpty())
        qInfo().noquote() << "CloudStorePlayTask::firstInit" << SecureMediaInput::loggableUrl(url) << "deviceType"
                          << deviceType;
}

void CloudStorePlayTask::doTask(BaseDataStruct*)
{
    doTask();
}

void CloudStorePlayTask::doTask()
{
    if (isPlayVideo1() || m_isConnected.load() == 1 || m_isStopping)
        return;
    // A job that has just ended by itself (end of the clip) only returns.
    if (m_demuxFuture.isRunning())
        m_demuxFuture.waitForFinished();
    if (m_playUrl.isEmpty())
        return;
    // The job gets a copy of all settings by value, so changing the members later doesn't alter a
    // playback already running.
    Playback playback;
    // fetch_add returns the old value: from 4 the counter goes to 5 and this playback is number 5.
    // Its posted functions run until a stop makes it 6.
    playback.generation = m_playGeneration.fetch_add(1) + 1;
    playback.url = m_playUrl;
    playback.caFile = ConfigureManager::instance()->mediaCaBundle();
    playback.readTimeoutMs = m_readTimeoutMs;
    playback.paced = m_paced;
    {
        QMutexLocker lock(&m_deviceMessageMutex);
        playback.snapshot3M = m_deviceMessage.isSupportScreenshot3MillionPixels;
        playback.snapshot5M = m_deviceMessage.isSupportScreenshot5MillionPixels;
    }
    playback.pictureDir = ConfigureManager::instance()->getAppDir(toInt(OclEnum::AppDir::eGetCapturePictureDir));
    // Leftover requests are cleared before the connected flag is set, because captureScreen and
    // dragProgressValue accept new ones from that moment on.
    m_seekRequested = 0;
    m_seekFlushed = 0;
    m_video1CaptureRequest = 0;
    m_isConnected.store(1, std::memory_order_release);
    m_demuxFuture = QtConcurrent::run([this, playback] { recvVideoData(playback); });
}

void CloudStorePlayTask::stopTask(BaseDataStruct*)
{
    stopTask();
}

void CloudStorePlayTask::stopTask()
{
    // The wait below runs an event loop that can deliver a second stop. That one returns at once,
    // possibly before the job has ended.
    if (m_isStopping)
        return;
    // Without the address, continueTask can't start the clip again. The new generation silences
    // functions already posted, and clearing the connected flag comes before the wait.
    m_playUrl.clear();
    m_playGeneration.fetch_add(1);
    m_isConnected = 0;
    qInfo() << "==================CloudStorePlayTask==start to stop";
    resetProgress();
    waitForJobs(true);
    qInfo() << "==================CloudStorePlayTask==end to stop";
    m_seekRequested = 0;
    m_video1CaptureRequest = 0;
    setIsPlayVideo1(false);
}

// Returns only when the job has ended; there is no time limit in either mode. Without event
// processing it polls every 2 ms and warns once after 3 s.
void CloudStorePlayTask::waitForJobs(bool processEvents)
{
    if (!m_demuxFuture.isRunning())
        return;
    QElapsedTimer clock;
    clock.start();
    if (!processEvents) {
        bool logged = false;
        while (m_demuxFuture.isRunning()) {
            if (!logged && clock.elapsed() > 3000) {
                qWarning() << "CloudStorePlayTask: still waiting for the demux job";
                logged = true;
            }
            QThread::msleep(2);
        }
        m_demuxFuture.waitForFinished();
        return;
    }
    // While the loop runs, slots of this object can be called. The flag makes loadClip, doTask,
    // continueTask and stopTask return early, so no new job starts during the wait.
    m_isStopping = true;
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    QTimer slow;
    slow.setSingleShot(true);
    QObject::connect(&slow, &QTimer::timeout, &loop,
                     [] { qWarning() << "CloudStorePlayTask: the stop still waits for the demux job after 3 s"; });
    // The watcher is connected before it gets the future, so the end of the job can't be missed.
    // If the job has already ended, the loop isn't entered.
    watcher.setFuture(m_demuxFuture);
    // The timer only writes a warning; it doesn't end the wait.
    slow.start(3000);
    if (m_demuxFuture.isRunning())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_demuxFuture.waitForFinished();
    m_isStopping = false;
}

// A pause only clears the playing flag; the job and the connection stay, so continueTask can
// resume by setting the flag again.
void CloudStorePlayTask::suspendTask(BaseDataStruct*)
{
    if (m_isConnected.load() == 1 && isPlayVideo1())
        setIsPlayVideo1(false);
}

void CloudStorePlayTask::suspendTask()
{
    suspendTask(static_cast<BaseDataStruct*>(nullptr));
}

void CloudStorePlayTask::continueTask(BaseDataStruct*)
{
    if (m_isStopping)
        return;
    if (m_isConnected.load() == 1) {
        if (!isPlayVideo1())
            setIsPlayVideo1(true);
        return;
    }
    // A clip that has ended by itself still has its address and starts anew. After stopTask the
    // address is empty, so nothing happens until loadClip sets one.
    if (!m_playUrl.isEmpty() && !m_demuxFuture.isRunning())
        doTask();
}

void CloudStorePlayTask::continueTask()
{
    continueTask(static_cast<BaseDataStruct*>(nullptr));
}

bool CloudStorePlayTask::captureScreen()
{
    if (m_isConnected.load() != 1)
        return false;
    int expected = 0;
    // The exchange succeeds only when no request is pending, so a second call before the first is
    // taken up returns false. True means requested, not that a picture exists.
    return m_video1CaptureRequest.compare_exchange_strong(expected, 1);
}

void CloudStorePlayTask::dragProgressValue(double value)
{
    // One seek at a time: further drags are ignored while one is pending, and also as long as the
    // duration isn't known.
    if (m_seekRequested.load(std::memory_order_acquire) || m_isConnected.load() != 1 || m_durationUs.load() <= 0)
        return;
    // The fraction is stored before the flag is released, so a reader that acquires the flag sees
    // the matching value. A value of 1.3 is stored as 1.0.
    m_seekFraction.store(qBound(0.0, value, 1.0), std::memory_order_relaxed);
    m_seekRequested.store(1, std::memory_order_release);
}

void CloudStorePlayTask::slotHandleData(RequestMessageData) {}
void CloudStorePlayTask::slotHandleData(BaseDataStruct*) {}

void CloudStorePlayTask::attachNextTask(Task* task)
{
    Task::appendNextTask(task);
}

bool CloudStorePlayTask::detachNextTask(Task* task)
{
    return Task::removeNextTask(task);
}

void CloudStorePlayTask::videoHandleResultCallBack(int videoIndex, ResultType type, QString)
{
    videoHandleResultCallBack(videoIndex, type);
}

void CloudStorePlayTask::videoHandleResultCallBack(int, ResultType) {}

void CloudStorePlayTask::setPlayProgressValue(double value)
{
    m_progressValue = value;
    emit playProgressValueChanged();
}

void CloudStorePlayTask::setVideoDuration(QString value)
{
    m_duration = value;
    emit siganlDurationChanged();
}

void CloudStorePlayTask::setVideoPlayTimeText(QString value)
{
    m_videoPlayTimeText = value;
    emit videoPlayTimeTextChanged();
}

void CloudStorePlayTask::resetProgress()
{
    setPlayProgressValue(0.0);
    setVideoPlayTimeText(QString::fromLatin1(kZeroClock));
}

// Runs fn later on this object's thread, and checks the generation then, not when posting: a
// function posted for playback 5 is dropped if a stop has made it 6 meanwhile.
void CloudStorePlayTask::post(int generation, std::function<void()> fn)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, fn = std::move(fn)] {
            if (m_playGeneration.load() == generation)
                fn();
        },
        Qt::QueuedConnection);
}

void CloudStorePlayTask::postTip(int generation, const QString& text)
{
    post(generation, [this, text] {
        // The tile is looked up when the function runs, so one that has gone in the meantime is
        // simply skipped.
        if (VideoOperateMessage* tile = tileOf(0))
            tile->setErrorTips(text);
    });
}

void CloudStorePlayTask::postPlaying(int generation, bool playing)
{
    // The flag changes at once on the calling thread, while the change signal follows on this
    // object's thread.
    m_lens[0].isPlaying = playing ? 1 : 0;
    post(generation, [this] { emit isPlayVideo1Changed(); });
}
