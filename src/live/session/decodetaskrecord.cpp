// DecodeTask: recording each lens to an MP4 file (H.264 + AAC) in the video
// folder. The frame handler and the audio job feed a bounded queue per lens;
// a writer job per recording encodes it.
#include "live/session/decodetask.h"

#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>
#include <QThread>
#include <QtConcurrent>

#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include "live/codec/decodevideo.h"
#include "live/session/mediafilename.h"
#include "records/videooperatemessage.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"

namespace {

// Kind of a queued frame, carried in its opaque pointer.
constexpr intptr_t kMp4Video = 1;
constexpr intptr_t kMp4Audio = 2;
// The recordings' time base: 1/15 s.
constexpr int kMp4Fps = 15;

intptr_t frameKind(const AVFrame* frame)
{
    return reinterpret_cast<intptr_t>(frame->opaque);
}

// A copy of a PCM frame: 16-bit mono, byte count in the first line size.
AVFrame* copyPcmFrame(const AVFrame* pcm)
{
    const int bytes = pcm->linesize[0];
    if (bytes <= 0 || !pcm->data[0])
        return nullptr;
    AVFrame* copy = av_frame_alloc();
    if (!copy)
        return nullptr;
    copy->buf[0] = av_buffer_alloc(static_cast<size_t>(bytes));
    if (!copy->buf[0]) {
        av_frame_free(&copy);
        return nullptr;
    }
    std::memcpy(copy->buf[0]->data, pcm->data[0], static_cast<size_t>(bytes));
    copy->data[0] = copy->buf[0]->data;
    copy->extended_data = copy->data;
    copy->linesize[0] = bytes;
    copy->nb_samples = bytes / 2;
    copy->format = AV_SAMPLE_FMT_S16;
    copy->sample_rate = 8000;
    return copy;
}

// Drops the oldest frame of a kind when the queue holds `limit` of them.
bool dropOldestOver(QList<AVFrame*>& queue, intptr_t kind, int limit)
{
    int count = 0;
    int oldest = -1;
    for (int i = 0; i < queue.size(); ++i) {
        if (frameKind(queue.at(i)) != kind)
            continue;
        if (oldest < 0)
            oldest = i;
        ++count;
    }
    if (count < limit || oldest < 0)
        return false;
    AVFrame* frame = queue.takeAt(oldest);
    av_frame_free(&frame);
    return true;
}

} // namespace

void DecodeTask::queueMp4Frame(int lens, const AVFrame* frame, bool isAudio)
{
    if (lens != 0 && lens != 1 || !frame)
        return;
    const std::atomic<int>& recording = m_lens[lens].isRecording;
    if (!recording.load())
        return;
    AVFrame* copy = nullptr;
    if (isAudio) {
        copy = copyPcmFrame(frame);
    } else {
        // Video is timed by its arrival since the first recorded picture, on
        // the recording's 1/15 grid; a second picture on one slot is skipped.
        if (m_lens[lens].mp4ClockRestart.exchange(0)) {
            m_lens[lens].mp4Clock.start();
            m_lens[lens].mp4LastPts = -1;
        }
        if (!m_lens[lens].mp4Clock.isValid())
            return;
        const int64_t pts = std::llround(m_lens[lens].mp4Clock.elapsed() * double(kMp4Fps) / 1000.0);
        if (pts <= m_lens[lens].mp4LastPts)
            return;
        copy = av_frame_clone(frame);
        if (copy) {
            copy->pts = pts;
            m_lens[lens].mp4LastPts = pts;
        }
    }
    if (!copy)
        return;
    copy->opaque = reinterpret_cast<void*>(isAudio ? kMp4Audio : kMp4Video);
    QList<AVFrame*>& queue = mp4Queue(lens);
    QMutexLocker lock(&m_lens[lens].mp4Mutex);
    if (isAudio ? dropOldestOver(queue, kMp4Audio, kMaxMp4AudioFrames)
                : dropOldestOver(queue, kMp4Video, kMaxMp4VideoFrames))
        ++(isAudio ? m_lens[lens].mp4DroppedAudio : m_lens[lens].mp4DroppedVideo);
    queue.append(copy);
}

bool DecodeTask::isRecordingWriterRunning(int lens) const
{
    if (lens == 0)
        return m_mp4Video1Future.isRunning();
    return lens == 1 && m_mp4Video2Future.isRunning();
}

int DecodeTask::mp4QueuedPictures(int lens)
{
    if (lens != 0 && lens != 1)
        return 0;
    QMutexLocker lock(&m_lens[lens].mp4Mutex);
    const QList<AVFrame*>& queue = mp4Queue(lens);
    int count = 0;
    for (const AVFrame* frame : queue)
        count += frameKind(frame) == kMp4Video ? 1 : 0;
    return count;
}

bool DecodeTask::operateMp4File(int videoIndex, bool isSave)
{
    if (videoIndex != 0 && videoIndex != 1)
        return false;
    std::atomic<int>& recording = m_lens[videoIndex].isRecording;
    auto notify = [this, videoIndex] {
        if (videoIndex == 0)
            emit isSaveMp4ToVideo1FileChanged();
        else
            emit isSaveMp4ToVideo2FileChanged();
    };
    if (!isSave) {
        recording = 0;
        notify();
        return true;
    }
    QFuture<void>& writer = videoIndex == 0 ? m_mp4Video1Future : m_mp4Video2Future;
    if (writer.isRunning()) {
        setTipOnLens(videoIndex, QStringLiteral("操作过快，请稍等"));
        return false;
    }
    const bool shown = videoIndex == 0 ? isPlayVideo1() : isPlayVideo2();
    if (m_isConnected.load() != 1 || !shown || recording.load())
        return false;
    freeMp4Queue(mp4Queue(videoIndex), m_lens[videoIndex].mp4Mutex);
    m_lens[videoIndex].mp4DroppedVideo = 0;
    m_lens[videoIndex].mp4DroppedAudio = 0;
    m_lens[videoIndex].mp4ClockRestart = 1;
    recording = 1;
    notify();
    forcedDeviceSendIframeCmd();
    writer = videoIndex == 0 ? QtConcurrent::run(this, &DecodeTask::writeVideo1Mp4File)
                             : QtConcurrent::run(this, &DecodeTask::writeVideo2Mp4File);
    return true;
}

void DecodeTask::writeVideo1Mp4File()
{
    writeMp4File(0);
}

void DecodeTask::writeVideo2Mp4File()
{
    writeMp4File(1);
}

void DecodeTask::writeMp4File(int lens)
{
    DecodeVideo recorder;
    const QString folder = ConfigureManager::instance()->getAppDir(toInt(OclEnum::AppDir::eGetVideoDir));
    const QString base = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
    const QString path = MediaFileName::reserve(folder, base, QStringLiteral("mp4"));
    const std::atomic<int>& recording = m_lens[lens].isRecording;
    const std::atomic<int>& width = m_lens[lens].width;
    const std::atomic<int>& height = m_lens[lens].height;
    const std::atomic<int>& isH265 = m_lens[lens].isH265;
    QMutex& mutex = m_lens[lens].mp4Mutex;
    QList<AVFrame*>& queue = mp4Queue(lens);
    if (path.isEmpty())
        qWarning() << "DecodeTask: no free recording name in the video folder";

    bool stopping = false;
    int written = 0;
    for (;;) {
        if (!recording.load())
            stopping = true;
        if (!recorder.isMp4EncoderOpen() && !path.isEmpty() && width.load() > 0 && height.load() > 0) {
            if (!recorder.initMp4Encoder(isH265.load() != 0, path, width.load(), height.load()))
                QThread::msleep(3);
        }
        AVFrame* frame = nullptr;
        {
            QMutexLocker lock(&mutex);
            if (!queue.isEmpty())
                frame = queue.takeFirst();
        }
        if (!frame) {
            if (stopping)
                break;
            QThread::msleep(10);
            continue;
        }
        if (recorder.isMp4EncoderOpen()) {
            recorder.writeMp4Frame(frame, frameKind(frame) == kMp4Audio ? 1 : 0, false);
            ++written;
        }
        av_frame_free(&frame);
    }
    if (recorder.isMp4EncoderOpen()) {
        recorder.writeMp4Frame(nullptr, 1, true);
        recorder.closeMp4Encoder();
    }
    const int droppedVideo = m_lens[lens].mp4DroppedVideo.load();
    const int droppedAudio = m_lens[lens].mp4DroppedAudio.load();
    if (droppedVideo || droppedAudio)
        qInfo() << "DecodeTask: recording of lens" << lens << "dropped" << droppedVideo << "pictures and"
                << droppedAudio << "sound frames the writer could not keep up with";
    qInfo() << "DecodeTask: recording of lens" << lens << "ends after" << written << "frames";
    MediaFileName::release(path);
}
