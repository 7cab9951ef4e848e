#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "live/session/decodetask.h"
#include "records/videoinformation.h"

struct AVCodec;

// The cloud clip player: plays one clip (MP4 or HLS over verified HTTPS)
// from the play URL the cloud object obtained. A demux job opens the URL,
// decodes pictures and sound and feeds two queues; its video job paces the
// pictures against the sound (or against their own time stamps) and hands
// them to the render task of video index 0; its audio job plays the sound as
// 16 kHz mono 16-bit PCM. Reports duration, position and progress through
// three properties, seeks to a fraction of the duration, pauses, resumes,
// replays after the end and saves PNG snapshots.
//
// The object lives on the GUI thread. The jobs run on the global thread pool
// with copies of the URL and the camera's flags, and write only atomics and
// the two queues; what they report to the GUI thread is posted with the
// playback generation, and posts of an older playback are dropped.
class CloudStorePlayTask : public DecodeTask
{
    Q_OBJECT
    Q_PROPERTY(double progressValue READ progressValue NOTIFY playProgressValueChanged)
    Q_PROPERTY(QString duration READ duration NOTIFY siganlDurationChanged)
    Q_PROPERTY(QString videoPlayTimeText READ videoPlayTimeText NOTIFY videoPlayTimeTextChanged)
public:
    // One queue element: PCM bytes of a sound chunk, or a picture in info.
    // The chunk's time in seconds is timestamp x timeBaseNum / timeBaseDen.
    struct MediaChunk
    {
        QByteArray data;
        int64_t timestamp = 0;
        int timeBaseNum = 0;
        int timeBaseDen = 1;
        VideoInformation info;
        double seconds() const { return timeBaseDen ? double(timestamp) * timeBaseNum / timeBaseDen : 0.0; }
    };

    // Chunks each queue holds at most.
    static constexpr int kMaxQueuedChunks = 20;

    explicit CloudStorePlayTask(QObject* parent = nullptr);
    ~CloudStorePlayTask() override;

    // The live session's virtual operations stay reachable beside the
    // argument-free forms below.
    using DecodeTask::captureScreen;
    using DecodeTask::continueTask;
    using DecodeTask::doTask;
    using DecodeTask::stopTask;
    using DecodeTask::suspendTask;

    // Invokable from QML (the cloud page reaches them as the play item's controlTask).
    Q_INVOKABLE void doTask();
    Q_INVOKABLE void stopTask();
    Q_INVOKABLE void suspendTask();
    // Resumes; after the end of the clip plays it again from the start.
    Q_INVOKABLE void continueTask();
    // Asks for a snapshot of the picture last decoded; true when the request was taken.
    Q_INVOKABLE bool captureScreen();
    // Seeks to value (0..1) of the duration; ignored while a seek is pending
    // or the duration is unknown.
    Q_INVOKABLE void dragProgressValue(double value);

    double progressValue() const { return m_progressValue; }
    QString duration() const { return m_duration; }
    QString videoPlayTimeText() const { return m_videoPlayTimeText; }

    // Loads the camera and the clip, as firstInit does with a cloud row; refused like firstInit.
    void loadClip(const QByteArray& uid, int deviceType, int videoIndex, const QString& url);
    QString playUrl() const { return m_playUrl; }
    // The demux job (and so its two children) still runs.
    bool isPlaybackRunning() const { return m_demuxFuture.isRunning(); }
    // A stop is waiting for the jobs to end.
    bool isStopping() const { return m_isStopping; }

    // CPU time over wall time of the last audio job that ended (0..1 of one core).
    double lastAudioJobLoad() const { return m_lastAudioJobLoad.load(); }

    // Test and bench hooks, set before doTask: the network read time-out
    // (10 000 ms), pictures shown as fast as they are decoded (no pacing,
    // no sound), and the lookup of a video decoder by codec id (null: FFmpeg's).
    void setReadTimeoutForTest(int ms) { m_readTimeoutMs = ms > 0 ? ms : 10000; }
    void setPacingForTest(bool paced) { m_paced = paced; }
    static void setVideoDecoderLookupForTest(std::function<const AVCodec*(int codecId)> lookup);

public slots:
    // Task operations, in the live session's slot order.
    void initTask() override;
    // The record is a cloud row copy carrying the play URL.
    void firstInit(BaseDataStruct* data) override;
    void doTask(BaseDataStruct* data) override;
    void stopTask(BaseDataStruct* data) override;
    void suspendTask(BaseDataStruct* data) override;
    void continueTask(BaseDataStruct* data) override;
    void slotHandleData(RequestMessageData data) override;
    void slotHandleData(BaseDataStruct* data) override;
    void attachNextTask(Task* task) override;
    bool detachNextTask(Task* task) override;
    // The player reports only through its tile's tip and its properties:
    // results of the inherited session code are ignored.
    void videoHandleResultCallBack(int videoIndex, ResultType type, QString errorStr) override;
    virtual void videoHandleResultCallBack(int videoIndex, ResultType type);

    // Each stores the value and emits the property's NOTIFY signal.
    void setPlayProgressValue(double value);
    void setVideoDuration(QString value);
    void setVideoPlayTimeText(QString value);

signals:
    void playProgressValueChanged();
    void signalSetProgressValue(double value);
    void siganlDurationChanged();
    void videoPlayTimeTextChanged();
    void signalSetVideoDuration(QString d);
    void signalSetVideoPlayTimeText(QString v);

private:
    // What one playback's jobs work with, copied on the GUI thread at doTask.
    struct Playback
    {
        int generation = 0;
        QString url;
        QString caFile;
        int readTimeoutMs = 10000;
        bool paced = true;
        bool snapshot3M = false;
        bool snapshot5M = false;
        QString pictureDir;
    };
    struct Demux;

    // --- The jobs (global thread pool) ---
    // The demux and decode job; starts and joins the two below.
    void recvVideoData(Playback playback);
    void videoFrameLoop(Playback playback);
    void decodeAudioData(Playback playback);
    // Steps of the demux job (cloudstoreplaytaskdemux.cpp).
    bool openStream(Demux& d);
    void demuxLoop(Demux& d);
    void decodeVideoPacket(Demux& d, const struct AVPacket* packet);
    void decodeAudioPacket(Demux& d, const struct AVPacket* packet);
    // Queues the sound converted since the last chunk; false once the playback stopped.
    bool queuePendingSound(Demux& d);
    void drainDecoders(Demux& d);
    void takeSnapshot(Demux& d);
    bool seekStream(Demux& d);
    void releaseDemux(Demux& d);
    // Appends to a queue, waiting while it is full; false once the playback stopped.
    bool queueChunk(Demux& d, bool video, MediaChunk chunk);
    // Sleeps up to ms in slices of at most 100 ms; false once the playback stopped.
    bool sleepWhileRunning(int generation, int ms);
    void clearQueues();

    // Called from any thread.
    bool isRunning(int generation) const
    {
        return m_isConnected.load(std::memory_order_acquire) == 1 && m_playGeneration.load() == generation;
    }
    // Runs fn on the GUI thread unless the playback has become stale by then.
    void post(int generation, std::function<void()> fn);
    void postTip(int generation, const QString& text);
    void postPlaying(int generation, bool playing);
    // The position last reported by the video job.
    struct Position
    {
        int second = -1;
        double progress = -1.0;
    };
    // Reports the picture's position (when it changed) and shows it. Video job.
    void showPicture(int generation, const MediaChunk& chunk, Position* reported);
    void resetProgress();
    // Waits for the demux job: in a local loop without user input on the GUI
    // thread, or without any event processing when processEvents is false.
    void waitForJobs(bool processEvents);

    // --- GUI thread only ---
    QString m_playUrl;
    double m_progressValue = 0.0;
    QString m_duration;
    QString m_videoPlayTimeText;
    bool m_isStopping = false;
    int m_readTimeoutMs = 10000;
    bool m_paced = true;
    QFuture<void> m_demuxFuture;

    // --- Written by the jobs or read by them, atomic ---
    // Advanced by each doTask and stopTask; posts and jobs of an older value are stale.
    std::atomic<int> m_playGeneration{0};
    // seekRequested publishes seekFraction (release / acquire).
    std::atomic<int> m_seekRequested{0};
    std::atomic<double> m_seekFraction{0.0};
    std::atomic<int> m_seekFlushed{0};
    std::atomic<int> m_hasAudio{0};
    // Seconds: the time stamp of the PCM chunk the audio job took last.
    std::atomic<double> m_audioClock{0.0};
    // Microseconds of the stream's duration (0 unknown) and its start.
    std::atomic<int64_t> m_durationUs{0};
    std::atomic<double> m_startSeconds{0.0};
    std::atomic<int> m_durationSecs{0};
    std::atomic<double> m_lastAudioJobLoad{0.0};
    // The demux job waits for room in the full video queue.
    std::atomic<int> m_demuxHeld{0};
    // The demux job has read the whole input and drained its decoders.
    std::atomic<int> m_inputEnded{0};
    // Advanced by each seek (under both queue locks): the video job drops
    // the picture it holds from before and restarts its own clock.
    std::atomic<int> m_seekEpoch{0};

    // --- Under m_videoMutex / m_audioMutex (m_videoMutex first when both) ---
    std::mutex m_videoMutex;
    std::mutex m_audioMutex;
    QList<MediaChunk> m_videoQueue;
    QList<MediaChunk> m_audioQueue;
};
