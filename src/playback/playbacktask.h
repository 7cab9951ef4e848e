#pragma once

#include <QList>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdint>

#include "live/session/decodetask.h"
#include "playback/playbackdata.h"

class DecodeVideo;

// The memory-card playback session: one P2P session to a camera, the day's
// recordings and alarm markers, and the camera's playback of them (start,
// pause, continue, seek, 1x/4x/16x, camera sound, stop). The recorded stream
// arrives on AV indexes the camera opens and names in its start answer; the
// media loops receive, decode, show, play, record and snapshot it.
//
// The object lives on the GUI thread with its timers; both command tasks sit
// on m_cmdThread; the connect job and the media loops run on the global
// thread pool and take their generation and AV indexes as arguments. Every
// stop advances the generation: loops of an older one end, their reports are
// dropped.
class PlayBackTask : public DecodeTask
{
    Q_OBJECT
    Q_PROPERTY(QString userSelecTimeStr READ userSelecTimeStr WRITE setUserSelecTimeStr NOTIFY userSelecTimeStrChanged)
    Q_PROPERTY(int currentSpeedIndex READ currentSpeedIndex NOTIFY currentSpeedIndexChanged)
public:
    explicit PlayBackTask(QObject* parent = nullptr);
    ~PlayBackTask() override;

    // The virtual operations of the live session stay reachable beside the
    // card's own overloads.
    using DecodeTask::continueTask;
    using DecodeTask::suspendTask;

    // Invokable operations (the playback pages reach them as the item's controlTask).
    // Takes the camera and connects, unless running; an empty uid does not connect.
    Q_INVOKABLE void doTask(DeviceMessage* device);
    Q_INVOKABLE void stopTask();
    // Asks for the recordings and alarm markers of the day "yyyy-MM-dd"; true when sent.
    Q_INVOKABLE bool getDevicePlayBackVideoList(QString date);
    // Starts playback at "yyyy-MM-dd hh:mm:ss".
    Q_INVOKABLE void playBackVideoData(QString timeLineTime);
    Q_INVOKABLE void suspendTask();
    // Continues, or starts at the given time when no stream runs.
    Q_INVOKABLE void continueTask(QString timeLineTime);
    Q_INVOKABLE void openAudio();
    Q_INVOKABLE void closeAudio();
    // 0 = 1x, 1 = 4x, 2 = 16x.
    Q_INVOKABLE void controlSpeedIndex(int index);

    QString userSelecTimeStr() const { return m_userSelecTimeStr; }
    void setUserSelecTimeStr(const QString& day);
    int currentSpeedIndex() const { return m_currentSpeedIndex; }

    // GUI thread.
    QList<PlayBackData> eventList() const { return m_eventList; }
    QList<PlayBackData> alarmEventList() const { return m_alarmEventList; }
    bool isRequestGuardActive() const { return m_requestGuardTimer.isActive(); }
    bool isCommandPending(const QString& name) const;
    // A media loop of any start still runs.
    bool hasRunningLoops();
    // AV index of the shown lens's recorded video (0), the other lens's (1)
    // and the recorded sound (2); -1 when none. Called from any thread.
    int playBackChannel(int which) const;

    // The frame queue between the video loop and the decode loop. Called from any thread.
    int queuedFrames();
    int maxQueuedFrames() const { return m_maxQueuedFrames.load(); }
    qint64 maxQueuedBytes() const { return m_maxQueuedBytes.load(); }
    int droppedQueueFrames() const { return m_droppedQueueFrames.load(); }
    int decodedFrames() const { return m_decodedFrames.load(); }
    int receivedFrames() const { return m_receivedFrames.load(); }
    // The most video loops of the shown lens that ever ran at once.
    int maxConcurrentVideoLoops() const { return m_maxVideoLoops.load(); }
    static constexpr int kMaxQueuedFrames = 120;
    static constexpr qint64 kMaxQueuedBytes = 32 * 1024 * 1024;

    // Test hooks: every decode waits this long first; the queue bound off.
    void setDecodeDelayForTest(int ms) { m_decodeDelayMs = ms; }
    void setQueueBoundForTest(bool bounded) { m_queueBounded = bounded; }
    // Test hook: ticks of 100 ms a connect may take (50).
    void setConnectTicksForTest(int ticks) { m_connectTicks = ticks > 0 ? ticks : 50; }

public slots:
    // Task operations, in the live session's slot order.
    void initTask() override;
    void firstInit(BaseDataStruct* data) override;
    void doTask(BaseDataStruct* data) override;
    void stopTask(BaseDataStruct* data) override;
    void slotHandleData(RequestMessageData data) override;
    void slotHandleData(BaseDataStruct* data) override;
    bool sendCommand(const int& videoIndex, int type, const char* payload, int size, const QString& name,
                     const int& timeoutMs) override;
    void attachNextTask(Task* task) override;
    bool detachNextTask(Task* task) override;
    void videoHandleResultCallBack(int videoIndex, ResultType type, QString errorStr) override;
    void slotHandleThreadNotifyMessage(int videoIndex, NotifyMessage msg) override;
    void slotHandleOneVideoFrame(int videoIndex, VideoInformation msg) override;
    void slotHandleTutkRequestInit() override;

    // Seek, connected by the time line.
    void slotsSeekPlayPositonTimeStr(QString timeStr);
    // The pending sweep, every 500 ms.
    void slotsVideoCmdTimeOut();
    // The connect watch, every 100 ms while connecting.
    void slotsCheckTutkInitTimerOut();

signals:
    void signalSendEventList(QList<PlayBackData> eventList);
    void signalSendDeleteEventList(QList<PlayBackData> eventList);
    void userSelecTimeStrChanged();
    void currentSpeedIndexChanged();

protected:
    // The connect job (global thread pool).
    bool initTutkPlayBack(int generation, QByteArray uid, QByteArray pwd, int networkMode, int deviceType);
    // Media loops (global thread pool); each ends when the session stops or
    // its generation is stale.
    void recvVideoData(int avIndex, int generation);
    void recvVideo1Data(int avIndex, int generation);
    void decodeVideoData(int generation);
    void recvAudioData(int avIndex, int generation);

private:
    // One control command (0x1031C) with its seconds.
    bool sendControl(uint32_t command, int64_t seconds, const QString& name);
    void getAlramMsg(const QString& date);
    void handleRecordingsReply(const QByteArray& reply);
    void handleControlReply(const QByteArray& reply);
    void handleStartReply(int32_t first, int32_t second);
    void handleEndReply();
    void handleMultiAlarmReply(const QByteArray& reply);
    void handleAlarmReply(const QByteArray& reply);
    void handleKeyFrameReply(const QByteArray& reply);
    // A start the camera answered that cannot be played: the tip (two
    // lenses) or a log line (one lens).
    void refuseStart(const char* why, const QString& tip);
    // An index of a stream the camera opened on this session, none of ours.
    bool isCameraStream(int value) const;
    // Takes the pending entry of a request type out of the list (null for none).
    RequestMessageData* takePending(uint type);
    bool isStreaming() const { return m_playBackVideo1Channel.load() != -1; }
    void setCurrentSpeedIndex(int index);
    void setItemTips(const QString& text);
    // Empties the frame queue and skips to the next key frame (any thread).
    void clearFrameQueue();
    // Receives one recorded stream; queues its frames when queueFrames is set.
    void receiveStream(int avIndex, int generation, bool queueFrames);
    // Queues one received frame within the bound (video loop).
    void queueFrame(const char* data, int size, bool isH265, bool isKey);
    void startLoops(int video1, int video2, int audio, bool twoLenses);
    void createCardCommandTasks(int avIndex);
    void releaseCardCommandTasks();
    // Waits without event processing for the connect job and every loop.
    void waitForJobs();

    // --- GUI thread only ---
    QThread m_cmdThread;
    QTimer m_requestGuardTimer;
    QList<PlayBackData> m_eventList;
    QList<PlayBackData> m_alarmEventList;
    QString m_userSelecTimeStr;
    int m_currentSpeedIndex = 0;
    int m_connectTicks = 50;

    // --- Written by the GUI thread, read by the loops, atomic ---
    std::atomic<int> m_playBackVideo1Channel{-1};
    std::atomic<int> m_playBackVideo2Channel{-1};
    std::atomic<int> m_playBackAudioChannel{-1};
    // Set when the stream position jumps; the decode loop takes it and reopens its decoder.
    std::atomic<int> m_resetDecoder{0};
    std::atomic<int> m_decodeDelayMs{0};
    std::atomic<bool> m_queueBounded{true};
    // Counters the tests and benches read.
    std::atomic<int> m_maxQueuedFrames{0};
    std::atomic<qint64> m_maxQueuedBytes{0};
    std::atomic<int> m_droppedQueueFrames{0};
    std::atomic<int> m_decodedFrames{0};
    std::atomic<int> m_receivedFrames{0};
    std::atomic<int> m_videoLoops{0};
    std::atomic<int> m_maxVideoLoops{0};

    // --- Under m_frameMutex (with the inherited m_frameQueue) ---
    // Entries: [codec name, "K" or "P", frame bytes + zeroed decoder padding].
    qint64 m_frameQueueBytes = 0;
    // After a drop with no key frame queued: frames up to the next key frame are dropped.
    bool m_skipToKeyFrame = false;
    // Drops of the current burst, logged when it ends.
    int m_dropBurst = 0;
};
