// CloudStorePlayTask: the video job, which shows each picture when the sound
// reaches it, or by the pictures' own time stamps when there is no sound to
// follow, and reports the position.
#include "cloud/cloudstoreplaytask.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QTime>

#include <cmath>
#include <mutex>

#include "live/display/rendertask.h"

namespace {

QString clockText(double seconds)
{
    const int whole = seconds > 0 ? int(seconds) : 0;
    return QTime(0, 0).addSecs(whole).toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

void CloudStorePlayTask::videoFrameLoop(Playback playback)
{
    const int generation = playback.generation;
    QElapsedTimer wall;
    wall.start();
    // The picture shown last: its time and when it was shown. No reference
    // at the start and after a seek: the next picture is shown at once.
    bool haveReference = false;
    double shownAt = 0.0;
    qint64 shownWallMs = 0;
    int epoch = m_seekEpoch.load();
    Position reported;

    while (isRunning(generation)) {
        MediaChunk chunk;
        bool taken = false;
        int chunkEpoch = 0;
        {
            std::lock_guard<std::mutex> lock(m_videoMutex);
            if (!m_videoQueue.isEmpty()) {
                chunk = m_videoQueue.takeFirst();
                taken = true;
            }
            chunkEpoch = m_seekEpoch.load();
        }
        if (!taken) {
            if (m_inputEnded.load())
                break;
            QThread::msleep(3);
            continue;
        }
        if (chunkEpoch != epoch) {
            epoch = chunkEpoch;
            haveReference = false;
            m_seekFlushed = 0;
        }

        const double t = chunk.seconds();
        bool show = false;
        while (isRunning(generation)) {
            if (m_seekEpoch.load() != epoch)
                break; // a picture from before the seek
            if (!isPlayVideo1()) {
                QThread::msleep(100);
                continue;
            }
            if (!haveReference || !playback.paced) {
                show = true;
                break;
            }
            bool audioEmpty = false;
            {
                std::lock_guard<std::mutex> lock(m_audioMutex);
                audioEmpty = m_audioQueue.isEmpty();
            }
            // Sound leads unless there is none, or none can come before the
            // held-up reading or the end brings more.
            const bool followSound = m_hasAudio.load() && !(audioEmpty && (m_demuxHeld.load() || m_inputEnded.load()));
            if (!followSound) {
                const double gap = qBound(0.0, t - shownAt, 1.0);
                const qint64 due = shownWallMs + qint64(gap * 1000.0);
                const qint64 now = wall.elapsed();
                if (now >= due) {
                    show = true;
                    break;
                }
                QThread::msleep(ulong(qMin<qint64>(due - now, 100)));
                continue;
            }
            const double clock = m_audioClock.load();
            if (t <= clock) {
                show = true;
                break;
            }
            QThread::msleep(ulong(qBound(1, int((t - clock) * 1000.0), 5)));
        }
        if (!show)
            continue;
        haveReference = true;
        shownAt = t;
        shownWallMs = wall.elapsed();
        showPicture(generation, chunk, &reported);
    }
    std::lock_guard<std::mutex> lock(m_videoMutex);
    m_videoQueue.clear();
}

void CloudStorePlayTask::showPicture(int generation, const MediaChunk& chunk, Position* reported)
{
    const double position = qMax(0.0, chunk.seconds() - m_startSeconds.load());
    const int second = int(position);
    const int64_t durationUs = m_durationUs.load();
    double progress = 0.0;
    if (durationUs > 0)
        progress = std::round(qBound(0.0, position * 1e6 / double(durationUs), 1.0) * 10.0) / 10.0;
    if (second != reported->second) {
        reported->second = second;
        const QString text = clockText(position);
        post(generation, [this, text] { setVideoPlayTimeText(text); });
    }
    if (progress != reported->progress) {
        reported->progress = progress;
        post(generation, [this, progress] { setPlayProgressValue(progress); });
    }
    QMutexLocker lock(&m_renderTaskMutex);
    if (RenderTask* render = m_renderTaskMap.value(0)) {
        VideoInformation picture = chunk.info;
        render->doTask(&picture);
    }
}
