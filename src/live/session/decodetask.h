#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "live/session/resulttype.h"
#include "records/devicemessage.h"
#include "records/notifymessage.h"
#include "records/videoinformation.h"
#include "task.h"

class DecodeVideo;
class QAudioFormat;
class QAudioOutput;
class QIODevice;
class RenderTask;
class TutkRecvCmdTask;
class TutkSendCmdTask;
class VideoOperateMessage;
struct AVFrame;

// The live P2P session with one camera (one or two lenses). Connects by UID,
// starts the stream, runs the receive jobs, the command tasks and the command
// queue, and reports progress and failures to the tiles registered with it.
//
// The object lives on the GUI thread; its jobs run on the global thread pool
// and talk to it only through queued signals and atomic members. Every stop
// advances a generation: jobs of an older generation end and their results
// are dropped.
class DecodeTask : public Task
{
    Q_OBJECT
    Q_PROPERTY(bool isPlayVideo1 READ isPlayVideo1 NOTIFY isPlayVideo1Changed)
    Q_PROPERTY(bool isPlayVideo2 READ isPlayVideo2 NOTIFY isPlayVideo2Changed)
    Q_PROPERTY(int volumeValue READ volumeValue NOTIFY volumeValueChanged)
    Q_PROPERTY(bool isVolumeOpen READ isVolumeOpen WRITE setIsVolumeOpen NOTIFY isVolumeOpenChanged)
    Q_PROPERTY(bool isWheelControlPtzOpen READ isWheelControlPtzOpen WRITE setIsWheelControlPtzOpen NOTIFY isWheelControlPtzOpenChanged)
    Q_PROPERTY(int videoClarity READ videoClarity NOTIFY videoClarityChanged)
    Q_PROPERTY(int talkChannelId READ talkChannelId NOTIFY talkChannelIdChanged)
    Q_PROPERTY(bool isSaveMp4ToVideo1File READ isSaveMp4ToVideo1File NOTIFY isSaveMp4ToVideo1FileChanged)
    Q_PROPERTY(bool isSaveMp4ToVideo2File READ isSaveMp4ToVideo2File NOTIFY isSaveMp4ToVideo2FileChanged)
public:
    explicit DecodeTask(QObject* parent = nullptr);
    ~DecodeTask() override;

    // Registration of the tile and render task of lens 0 or 1; null removes.
    // True when something was removed or inserted.
    bool setVideoMessage(int videoIndex, VideoOperateMessage* tile);
    bool setRenderTask(int videoIndex, RenderTask* task);
    // Copies the camera record, as firstInit does.
    void setDeviceMessage(DeviceMessage* message);
    // The session's camera record; GUI thread (jobs take their copies under m_deviceMessageMutex).
    const DeviceMessage& deviceMessage() const { return m_deviceMessage; }

    // No connect job, no receive, talk-back or MP4 job runs and the session is not connected.
    bool isSessionIdle() const;
    // Called from any thread.
    bool isConnected() const { return m_isConnected.load() == 1; }
    QString errorString() const { return m_errorString; }
    int pendingCommandCount() const { return m_pendingCommands.size(); }
    // Frames of lens 0 or 1 on their way to the GUI thread. Called from any thread.
    int framesInFlight(int lens) const { return lens == 0 || lens == 1 ? m_lens[lens].framesInFlight.load() : 0; }
    // The MP4 writer of lens 0 or 1 still runs (it drains its queue after a stop).
    bool isRecordingWriterRunning(int lens) const;
    // The talk-back job still runs.
    bool isTalkJobRunning() const { return m_talkFuture.isRunning(); }
    // Pictures waiting in the MP4 queue of lens 0 or 1. Called from any thread.
    int mp4QueuedPictures(int lens);
    // AV index of lens 0 or 1, -1 when none. Called from any thread.
    int lensAvIndex(int lens) const { return lens == 0 ? m_tutkVideo1Channel.load() : m_tutkVideo2Channel.load(); }

    // Sets errorTips of every registered tile.
    void showTipsOnAllVideoMessages(const QString& text);

    // Property readers. Called from any thread.
    bool isPlayVideo1() const { return m_lens[0].isPlaying.load() != 0; }
    bool isPlayVideo2() const { return m_lens[1].isPlaying.load() != 0; }
    int volumeValue() const { return m_volumeValue.load(); }
    bool isVolumeOpen() const { return m_isVolumeOpen.load(); }
    bool isWheelControlPtzOpen() const { return m_isWheelControlPtzOpen.load(); }
    int videoClarity() const { return m_videoClarity.load(); }
    int talkChannelId() const { return m_talkChannelId.load(); }
    bool isSaveMp4ToVideo1File() const { return m_lens[0].isRecording.load() != 0; }
    bool isSaveMp4ToVideo2File() const { return m_lens[1].isRecording.load() != 0; }

    // Setters: store and emit the property's NOTIFY signal.
    void setIsVolumeOpen(bool open);
    void setIsWheelControlPtzOpen(bool open);
    void setIsPlayVideo1(bool play);
    void setIsPlayVideo2(bool play);
    void setTalkChannelId(int channel);
    void setVideoClarity(int clarity);

    // Invokable operations (QML reaches them through a tile's controlTask).
    Q_INVOKABLE bool captureScreen(int videoIndex);
    Q_INVOKABLE bool playOrSuspendVideo(bool isPlay, int videoIndex);
    Q_INVOKABLE bool setVolume(int volume);
    Q_INVOKABLE bool switchVideoClarity(int clarityIndex, int videoIndex);
    Q_INVOKABLE void controlPTZ(int direction);
    Q_INVOKABLE bool setDeviceVolume(int loudspeakerValue, int microphonesValue);
    Q_INVOKABLE bool getDeviceVolume();
    Q_INVOKABLE bool forcedDeviceSendIframeCmd();
    Q_INVOKABLE bool operateTalk(bool isStart, int videoIndex);
    Q_INVOKABLE bool operateMp4File(int videoIndex, bool isSave);

    // Test hooks: poll ticks of a connect (300) and the no-data check interval (10000 ms).
    void setConnectCountDownForTest(int ticks) { m_initCountDownStart = ticks > 0 ? ticks : 300; }
    void setNoDataIntervalForTest(int ms);
    // Test hook: the older-mode talk-back job pauses this long just before its server start.
    void setTalkServerStartDelayForTest(int ms) { m_talkServerStartDelayMs = ms; }

    // The SDK's password callback of the talk-back AV server. Called from an SDK thread.
    static int32_t talkServerPasswordCallback(const char* account, char* password, uint32_t bufferSize);
    // Reads what the microphone device holds in pieces of at most 80 ms, encodes
    // each to G.711 A-law and hands it to send until the device is empty or send
    // returns false; the count of pieces handed over. Runs on the talk-back job.
    static int sendTalkChunks(QIODevice* source, const std::function<bool(const QByteArray&)>& send);
    // Sends what the microphone device holds each time it has data, until
    // signalQuickTalkThread arrives while stopped() is true. Runs on the
    // talk-back job, which owns source.
    void runTalkLoop(QIODevice* source, const std::function<bool()>& stopped,
                     const std::function<bool(const QByteArray&)>& send);

public slots:
    // Task operations, in slot order.
    void initTask() override;
    void firstInit(BaseDataStruct* data) override;
    void doTask(BaseDataStruct* data) override;
    void stopTask(BaseDataStruct* data) override;
    void suspendTask(BaseDataStruct* data) override;
    void continueTask(BaseDataStruct* data) override;
    void slotHandleData(RequestMessageData data) override;
    void slotHandleData(BaseDataStruct* data) override;
    virtual bool sendCommand(const int& videoIndex, int type, const char* payload, int size, const QString& name,
                             const int& timeoutMs);
    virtual void attachNextTask(Task* task);
    virtual bool detachNextTask(Task* task);
    virtual void videoHandleResultCallBack(int videoIndex, ResultType type, QString errorStr);
    virtual void slotHandleThreadNotifyMessage(int videoIndex, NotifyMessage msg);
    virtual void slotHandleOneVideoFrame(int videoIndex, VideoInformation msg);
    virtual void slotHandleTutkRequestInit();

    void checkTutkInitTimer();
    void slotsVideoCmdTimeOut();
    void slotsCheckVideo1TimeOut();
    void slotsCheckVideo2TimeOut();

signals:
    // A result; videoIndex -1 addresses every lens.
    void signalSendResultCallBack(int videoIndex, ResultType type, QString errorStr);
    void signalTutkRequestInit();
    void signalQuickTalkThread();
    void threadNotifyMessage(int videoIndex, NotifyMessage msg);
    void threadRenderOneFrame(int videoIndex, VideoInformation videoFrame);
    void signalSendVideo1Cmd(RequestMessageData data);
    void signalSendVideo2Cmd(RequestMessageData data);
    void signalRecvVideoCmd(RequestMessageData data);

    void isPlayVideo1Changed();
    void isPlayVideo2Changed();
    void volumeValueChanged();
    void isVolumeOpenChanged();
    void isWheelControlPtzOpenChanged();
    void videoClarityChanged();
    void talkChannelIdChanged();
    void isSaveMp4ToVideo1FileChanged();
    void isSaveMp4ToVideo2FileChanged();

    // A job's report with its generation; stale ones are dropped on the GUI thread.
    void signalJobResult(int generation, int videoIndex, ResultType type, QString errorStr);

protected:
    // Jobs (global thread pool). Each captures its AV index and generation.
    bool initTutkSdk(int videoIndex, int generation, QByteArray uid, QByteArray pwd, int networkMode, int deviceType);
    void recvVideoData(int avIndex, int generation);
    void recvVideo2Data(int avIndex, int generation);
    void recvAudioData(int avIndex, int generation);
    // The talk-back job of one start, with its own copy of the camera's
    // password (older mode); ends when that start is stopped.
    void sendTalkData(bool isNewMode, int talkGeneration, QByteArray password);
    // Called from any thread.
    bool isTalkStopRequested(int talkGeneration) const
    {
        return m_talkStopGeneration.load() >= talkGeneration || m_isConnected.load() != 1;
    }
    void writeVideo1Mp4File();
    void writeVideo2Mp4File();
    void writeMp4File(int lens);
    // Frame handlers, on the video job's thread: [codec name, frame bytes].
    void handleVideo1Frame(DecodeVideo* decoder, const QList<QByteArray>& frame);
    void handleVideo2Frame(DecodeVideo* decoder, const QList<QByteArray>& frame);
    // Called from a video job's thread.
    void handleVideoFrame(int lens, DecodeVideo* decoder, const QList<QByteArray>& frame);
    // Saves the lens's snapshot of a decoded picture; false while no BGRA
    // picture could be made (the request stays pending). Called from a video job's thread.
    bool saveSnapshot(int lens, DecodeVideo* decoder, const AVFrame* picture);
    // Appends a copy of a decoded picture or PCM frame to a lens's MP4 queue
    // when that lens is being recorded. Called from a receive job's thread.
    void queueMp4Frame(int lens, const AVFrame* frame, bool isAudio);
    // Decodes one audio frame, queues it for recording and plays it. Called from the audio job's thread.
    void playAudioFrame(DecodeVideo* decoder, QAudioOutput* output, QIODevice* sink, int codecId, const char* data,
                        int size);

    // What a connect job reports at each step that fails; "%1" in a channel
    // text takes the error code.
    struct ConnectTexts
    {
        QString noSessionId;
        QString noConnection;
        QString noSessionInfo;
        QString notLan; // a LAN camera reached other than over the LAN
        QString wrongPassword;
        QString channel1;
        QString channel2;
        const char* fromLine; // printed before the peer's address, uid and mode
        bool printVersion;    // also print the camera's version and NAT type
    };
    // Opens the session and the AV clients of the record's lenses, publishing
    // each handle for the generation as it is made (sid, av1, av2 hold what
    // this job opened). A failed step releases them, reports its text under
    // reportIndex and gives false; so does a stopped generation, silently.
    // Called from the connect job.
    bool openSessionAndClients(int generation, int reportIndex, const QByteArray& uid, const QByteArray& pwd,
                               int networkMode, int deviceType, const ConnectTexts& texts, int& sid, int& av1,
                               int& av2);
    // Breaks off a connect or an AV start in progress on session sid (none for -1).
    static void cancelConnect(int sid);
    // The camera's sound as PCM: 8 kHz mono 16-bit, for playback and the microphone.
    static QAudioFormat cameraPcmFormat();
    // The tip for a receive result that ends the stream (empty for any other
    // result), printed under the job's name. Called from the receive jobs.
    static QString streamEnding(int code, const char* job);
    // Called from a job thread.
    void reportFromJob(int generation, int videoIndex, ResultType type, const QString& text);
    // Called from any thread.
    bool isCurrentGeneration(int generation) const { return m_generation.load() == generation; }

    // Command queue helpers (GUI thread).
    int indexOfPendingCommand(uint type) const;
    // Ages the pending entries by one tick of the command timer and takes out
    // those whose time is up, for the caller to settle and delete.
    QList<RequestMessageData*> takeExpiredCommands();
    void settlePendingCommand(RequestMessageData* entry, bool showTips);
    void broadcastVolume(int command, const QStringList& params);
    void setTipOnLens(int lens, const QString& text);
    void startTalkFromFormatReply(const QByteArray& reply);
    // Turns the talk channel off again every 50 ms while the stopped job of
    // talkGeneration is still about to start or inside its server start (a
    // stop that came just before the start began did not reach it).
    void keepEndingTalkServerStart(int sid, int channel, int talkGeneration, int ticksLeft);

private slots:
    void slotHandleJobResult(int generation, int videoIndex, ResultType type, QString errorStr);

protected:
    // The lens's tile, or every tile for -1, read under the map's lock (GUI thread).
    VideoOperateMessage* tileOf(int lens) const;
    QList<VideoOperateMessage*> tilesOf(int lens) const;
    // Drops the retired futures that have finished (GUI thread).
    void retireFinishedFutures();
    // Close-once release of a handle slot: true when this caller took the
    // value. Called from any thread (the connect job and the GUI thread's stop).
    static bool takeHandle(std::atomic<int>& slot, int value);
    // Stores a handle the connect job opened in its empty slot; false when the
    // job's generation was stopped meanwhile. Called from the connect job.
    bool publishHandle(std::atomic<int>& slot, int value, int generation);
    // Closes the handles the connect job opened that no one has taken yet.
    // Called from the connect job.
    void releaseJobHandles(int sid, int av1, int av2);
    void freeMp4Queue(QList<AVFrame*>& queue, QMutex& mutex);

private:
    // The no-data check of one lens: stalled or recovered from its frame flag (GUI thread).
    void checkLensNoFrame(int lens, std::atomic<int>& noFrame);
    // The receive loop of one lens's video. Runs on that lens's video job.
    void recvVideoLoop(int lens, int avIndex, int generation);
    void createCommandTasks(int lens, int avIndex);
    void releaseCommandTasks();
    // The MP4 queue of lens 0 or 1; used under that lens's mp4Mutex.
    QList<AVFrame*>& mp4Queue(int lens) { return lens == 0 ? m_mp4Video1frameList : m_mp4Video2frameList; }

protected:
    // What the session keeps for each lens (0, 1).
    struct Lens
    {
        // Written by jobs, atomic.
        // The isPlayVideo1/2 and isSaveMp4ToVideo1/2File property values.
        std::atomic<int> isPlaying{0};
        std::atomic<int> isRecording{0};
        // The stream's picture size and codec: written by the lens's video
        // job, read by its MP4 writer.
        std::atomic<int> width{0};
        std::atomic<int> height{0};
        std::atomic<int> isH265{0};
        // Frames emitted by threadRenderOneFrame and not yet handled on the
        // GUI thread; at kMaxFramesInFlight the handler skips the hand-over.
        std::atomic<int> framesInFlight{0};
        // The recording's drops since it started, and the request to restart
        // the producer's clock (set by each start).
        std::atomic<int> mp4DroppedVideo{0};
        std::atomic<int> mp4DroppedAudio{0};
        std::atomic<int> mp4ClockRestart{0};

        // The lens's video job only: the producer's clock of the recording.
        QElapsedTimer mp4Clock;
        int64_t mp4LastPts = -1;

        // Guards the lens's MP4 queue (m_mp4Video1frameList / m_mp4Video2frameList).
        QMutex mp4Mutex;

        // Under pictures.mutex: the buffers the lens's video receive job packs
        // pictures into for the hand-over (decodetaskmedia.cpp). A buffer is
        // packed again only when no one else holds it any more (every copy of
        // the frame on the GUI thread, in the item's queue and in the video
        // frames on screen has gone). The pool belongs to the receive job of
        // the lens, which empties it when it ends; a job of an earlier connect
        // that is still ending may use it at the same time, hence the lock.
        // Bounded, and all of the last picture size.
        struct PicturePool
        {
            QMutex mutex;
            QList<QByteArray> buffers;
        };
        PicturePool pictures;
    };

    // Bounds of the queues between threads.
    static constexpr int kMaxMp4VideoFrames = 30;
    static constexpr int kMaxMp4AudioFrames = 500;
    static constexpr int kMaxFramesInFlight = 8;
    // Requests on their way to lens 1's send task; sendCommand refuses more than kMaxQueuedCommands.
    static constexpr int kMaxQueuedCommands = 64;

    // --- GUI thread only ---
    QString m_errorString;
    VideoInformation m_resultData;
    QThread m_video1CmdThread;
    QThread m_video2CmdThread;
    TutkSendCmdTask* m_video1SendTask = nullptr;
    TutkSendCmdTask* m_video2SendTask = nullptr;
    TutkRecvCmdTask* m_video1RecvTask = nullptr;
    TutkRecvCmdTask* m_video2RecvTask = nullptr;
    QTimer m_cmdTimer;
    QList<RequestMessageData*> m_pendingCommands;
    QTimer m_initTimer;
    int m_initCountDown = 0;
    QTimer m_video1CheckTimer;
    QTimer m_video2CheckTimer;
    QList<QFuture<void>> m_recvFutures;
    QFuture<bool> m_initTutkFunture;
    QFuture<void> m_talkFuture;
    QFuture<void> m_mp4Video1Future;
    QFuture<void> m_mp4Video2Future;
    // Jobs of earlier connects and generations that may still run.
    QList<QFuture<void>> m_retiringFutures;
    QList<QFuture<bool>> m_retiringInitFutures;

    // --- Written by jobs, atomic ---
    std::atomic<int> m_isConnected{0};
    std::atomic<int> m_isStopped{0};
    // Advanced by every stop; jobs and results of an older value are stale.
    std::atomic<int> m_generation{0};
    // The connection's handles; each is closed once, by whoever takes it
    // (takeHandle), the connect job or the stop.
    std::atomic<int> m_sessionId{-1};
    std::atomic<int> m_tutkVideo1Channel{-1};
    std::atomic<int> m_tutkVideo2Channel{-1};
    std::atomic<int> m_talkChannelId{-1};
    // Set at talk-back start: the talk channel is lens 1's AV index, not an IOTC channel.
    std::atomic<int> m_talkOnVideoChannel{0};
    std::atomic<int> m_isTalkRequesting{0};
    std::atomic<int> m_videoClarity{1};
    std::atomic<int> m_isClarityChanged{0};
    std::atomic<int> m_volumeValue{0};
    std::atomic<int> m_isVolumeChanged{0};
    std::atomic<bool> m_isVolumeOpen{false};
    std::atomic<bool> m_isWheelControlPtzOpen{false};
    // The no-data check's frame flag of each lens.
    std::atomic<int> m_video1NoFrame{-1};
    std::atomic<int> m_video2NoFrame{-1};
    std::atomic<int> m_video1CaptureRequest{0};
    std::atomic<int> m_video2CaptureRequest{0};
    // Talk-back starts: each start has a generation; a stop request names the
    // newest generation it ends. Jobs read both.
    std::atomic<int> m_talkGeneration{0};
    std::atomic<int> m_talkStopGeneration{0};
    // The talk generation whose job is about to start or is inside its AV
    // server start, 0 for none (written by the job, read by the stop).
    std::atomic<int> m_talkServerStarting{0};
    // Shared with lens 1's send task, which counts the requests down.
    std::shared_ptr<std::atomic<int>> m_queuedCommands = std::make_shared<std::atomic<int>>(0);
    Lens m_lens[2];

    // --- Under m_deviceMessageMutex ---
    // Written on the GUI thread only, under m_deviceMessageMutex; jobs copy
    // what they need under it, the GUI thread reads it without.
    DeviceMessage m_deviceMessage;
    mutable QMutex m_deviceMessageMutex;

    // --- Under m_videoMessageMutex ---
    QMap<int, VideoOperateMessage*> m_videoMessageMap;
    // Guards the tile map only; tile setters (whose signals may come back
    // here) are called after it is released.
    mutable QMutex m_videoMessageMutex;

    // --- Under m_renderTaskMutex ---
    QMap<int, RenderTask*> m_renderTaskMap;
    QMutex m_renderTaskMutex;

    // --- Under m_frameMutex ---
    QList<QList<QByteArray>> m_frameQueue;
    QMutex m_frameMutex;

    // --- Under the lens's mp4Mutex (m_lens[0] / m_lens[1]) ---
    QList<AVFrame*> m_mp4Video1frameList;
    QList<AVFrame*> m_mp4Video2frameList;

    // --- Under s_talkPasswordMutex / s_talkPasswordEntryMutex ---
    // Talk-back password for the AV server's callback, which has no context
    // argument. s_talkPasswordMutex is held by one start at a time across
    // storing its camera's password, avServStartEx and wiping it (a start
    // waiting for it looks at its stop every 50 ms); the entry itself is read
    // by the callback under s_talkPasswordEntryMutex.
    static QMutex s_talkPasswordMutex;
    static QMutex s_talkPasswordEntryMutex;
    static QList<QByteArray> s_talkPasswordQueue;

    // --- Fixed while connected ---
    // Set by the test hooks before a connect.
    int m_initCountDownStart = 300;
    int m_noDataIntervalMs = 10000;
    std::atomic<int> m_talkServerStartDelayMs{0};
    // Written by the connect job once the AV client started, read by the talk-back job.
    std::atomic<int> m_avSecurityMode{0};
};
