// PlayBackTask: the video loops, the bounded frame queue, the decode loop and
// the hand-over of pictures and snapshot notices to the playback item.
#include "playback/playbacktask.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "live/codec/decodevideo.h"
#include "live/codec/ffmpeghelpers.h"
#include "live/display/rendertask.h"
#include "p2papi.h"
#include "records/videooperatemessage.h"

namespace {

constexpr int kVideoBufferSize = 262144;
const QByteArray kKeyFrame = QByteArrayLiteral("K");
const QByteArray kOtherFrame = QByteArrayLiteral("P");

bool isKeyEntry(const QList<QByteArray>& entry)
{
    return entry.size() == 3 && entry.at(1) == kKeyFrame;
}

qint64 entryBytes(const QList<QByteArray>& entry)
{
    return entry.isEmpty() ? 0 : entry.last().size();
}

} // namespace

void PlayBackTask::startLoops(int video1, int video2, int audio, bool twoLenses)
{
    const int generation = m_generation.load();
    clearFrameQueue();
    m_resetDecoder = 0;
    // The GUI thread sets the shown flags; the loops set no property.
    setIsPlayVideo1(true);
    setIsPlayVideo2(true);
    m_recvFutures.append(QtConcurrent::run(this, &PlayBackTask::recvAudioData, audio, generation));
    m_recvFutures.append(QtConcurrent::run(this, &PlayBackTask::decodeVideoData, generation));
    if (twoLenses)
        m_recvFutures.append(QtConcurrent::run(this, &PlayBackTask::recvVideo1Data, video2, generation));
    m_recvFutures.append(QtConcurrent::run(this, &PlayBackTask::recvVideoData, video1, generation));
}

int PlayBackTask::queuedFrames()
{
    QMutexLocker lock(&m_frameMutex);
    return m_frameQueue.size();
}

void PlayBackTask::clearFrameQueue()
{
    QMutexLocker lock(&m_frameMutex);
    m_frameQueue.clear();
    m_frameQueueBytes = 0;
    // The next decodable frame after a jump is a key frame.
    m_skipToKeyFrame = true;
}

void PlayBackTask::recvVideoData(int avIndex, int generation)
{
    receiveStream(avIndex, generation, true);
}

void PlayBackTask::recvVideo1Data(int avIndex, int generation)
{
    receiveStream(avIndex, generation, false);
}

void PlayBackTask::receiveStream(int avIndex, int generation, bool queueFrames)
{
    if (avIndex < 0)
        return;
    // The decoder reads up to the padding past a frame: the padding stays zeroed.
    QByteArray buffer(kVideoBufferSize + AV_INPUT_BUFFER_PADDING_SIZE, '\0');
    bool first = true;
    if (queueFrames) {
        const int running = ++m_videoLoops;
        int seen = m_maxVideoLoops.load();
        while (running > seen && !m_maxVideoLoops.compare_exchange_weak(seen, running)) {
        }
    }
    const char* name = queueFrames ? "recvVideoData" : "recvVideo1Data";
    while (m_isConnected.load() == 1 && isCurrentGeneration(generation)) {
        int actualSize = 0;
        int expectedSize = 0;
        int infoSize = 0;
        unsigned int frameNumber = 0;
        P2PFrameInfo info{};
        const int r = avRecvFrameData2(avIndex, buffer.data(), kVideoBufferSize, &actualSize, &expectedSize,
                                       reinterpret_cast<char*>(&info), int(sizeof info), &infoSize, &frameNumber);
        if (r > 0) {
            if (!queueFrames)
                continue;
            if (!isPlayVideo1()) {
                QThread::msleep(3);
                continue;
            }
            if (first) {
                qInfo() << "===========play back have frame===";
                first = false;
            }
            ++m_receivedFrames;
            queueFrame(buffer.constData(), qMin(r, kVideoBufferSize), info.codecId != P2P_CODEC_H264,
                       (info.flags & P2P_FRAME_KEY) != 0);
            continue;
        }
        if (r == AV_ER_LOSED_THIS_FRAME) {
            std::printf("[%s] Lost video frame NO[%u]\n", name, frameNumber);
        } else if (r == AV_ER_INCOMPLETE_FRAME) {
            std::printf("[%s] Incomplete video frame NO[%u]\n", name, frameNumber);
        } else if (r == AV_ER_SESSION_CLOSE_BY_REMOTE || r == AV_ER_REMOTE_TIMEOUT_DISCONNECT
                   || r == IOTC_ER_SESSION_UNUSABLE) {
            std::printf("[%s] stream ends [%d]\n", name, r);
            break;
        }
        QThread::msleep(3);
    }
    std::fflush(stdout);
    if (queueFrames)
        --m_videoLoops;
    qInfo() << "PlayBackTask:" << name << "ends";
}

void PlayBackTask::queueFrame(const char* data, int size, bool isH265, bool isKey)
{
    QByteArray bytes(size + AV_INPUT_BUFFER_PADDING_SIZE, '\0');
    std::memcpy(bytes.data(), data, size_t(size));
    QMutexLocker lock(&m_frameMutex);
    if (m_skipToKeyFrame) {
        if (!isKey) {
            ++m_droppedQueueFrames;
            ++m_dropBurst;
            return;
        }
        m_skipToKeyFrame = false;
    }
    if (m_queueBounded.load()) {
        const auto full = [&] {
            return m_frameQueue.size() >= kMaxQueuedFrames || m_frameQueueBytes + bytes.size() > kMaxQueuedBytes;
        };
        while (!m_frameQueue.isEmpty() && full()) {
            // Drop up to the next queued key frame, so no kept frame loses its reference.
            int next = -1;
            for (int i = 1; i < m_frameQueue.size(); ++i)
                if (isKeyEntry(m_frameQueue.at(i))) {
                    next = i;
                    break;
                }
            const int drop = next < 0 ? m_frameQueue.size() : next;
            for (int i = 0; i < drop; ++i)
                m_frameQueueBytes -= entryBytes(m_frameQueue.takeFirst());
            m_droppedQueueFrames += drop;
            m_dropBurst += drop;
            if (next < 0 && !isKey) {
                // Nothing decodable left: skip to the next key frame.
                m_skipToKeyFrame = true;
                ++m_droppedQueueFrames;
                ++m_dropBurst;
                return;
            }
        }
    }
    if (m_dropBurst > 0) {
        qInfo() << "PlayBackTask: the decoder fell behind;" << m_dropBurst << "frames dropped up to a key frame";
        m_dropBurst = 0;
    }
    m_frameQueueBytes += bytes.size();
    m_frameQueue.append(QList<QByteArray>{isH265 ? QByteArrayLiteral("H265") : QByteArrayLiteral("H264"),
                                          isKey ? kKeyFrame : kOtherFrame, bytes});
    if (m_frameQueue.size() > m_maxQueuedFrames.load())
        m_maxQueuedFrames = m_frameQueue.size();
    if (m_frameQueueBytes > m_maxQueuedBytes.load())
        m_maxQueuedBytes = m_frameQueueBytes;
}

void PlayBackTask::decodeVideoData(int generation)
{
    DecodeVideo decoder;
    while (m_isConnected.load() == 1 && isCurrentGeneration(generation)) {
        QList<QByteArray> entry;
        {
            QMutexLocker lock(&m_frameMutex);
            if (!m_frameQueue.isEmpty()) {
                entry = m_frameQueue.takeFirst();
                m_frameQueueBytes -= entryBytes(entry);
            }
        }
        if (entry.size() < 2) {
            QThread::msleep(3);
            continue;
        }
        if (m_resetDecoder.exchange(0))
            decoder.closeVideoCodec();
        if (!decoder.isVideoCodecOpen()) {
            const bool isH265 = entry.at(0).contains("H265");
            if (!decoder.initVideoCodec(isH265, 1))
                continue;
            m_lens[0].isH265 = isH265 ? 1 : 0;
            m_lens[1].isH265 = isH265 ? 1 : 0;
        }
        if (const int delay = m_decodeDelayMs.load())
            QThread::msleep(delay);
        const QByteArray& bytes = entry.last();
        AVFrame* picture = decoder.decodeVideo(bytes.constData(), bytes.size() - AV_INPUT_BUFFER_PADDING_SIZE, false);
        if (!picture)
            continue;
        ++m_decodedFrames;
        for (Lens& lens : m_lens) {
            lens.width = picture->width;
            lens.height = picture->height;
        }
        // One picture serves a snapshot request of either lens.
        if ((m_video1CaptureRequest.load() || m_video2CaptureRequest.load()) && saveSnapshot(0, &decoder, picture)) {
            m_video1CaptureRequest = 0;
            m_video2CaptureRequest = 0;
        }
        queueMp4Frame(0, picture, false);
        queueMp4Frame(1, picture, false);

        std::atomic<int>& inFlight = m_lens[0].framesInFlight;
        if (inFlight.load() >= kMaxFramesInFlight)
            continue;
        const int size = packedI420Size(picture->width, picture->height);
        if (size <= 0)
            continue;
        VideoInformation info;
        info.status = 1;
        info.width = picture->width;
        info.height = picture->height;
        info.data = QByteArray(size, Qt::Uninitialized);
        if (!packI420(picture, reinterpret_cast<uint8_t*>(info.data.data()), size))
            continue;
        ++inFlight;
        emit threadRenderOneFrame(0, info);
    }
    std::printf("[thread_Decocde_Video_1_Data] thread exit\n");
    std::fflush(stdout);
}

void PlayBackTask::slotHandleOneVideoFrame(int videoIndex, VideoInformation msg)
{
    if (videoIndex != 0)
        return;
    if (m_lens[0].framesInFlight.load() > 0)
        --m_lens[0].framesInFlight;
    QMutexLocker lock(&m_renderTaskMutex);
    if (RenderTask* task = m_renderTaskMap.value(0))
        task->doTask(&msg);
}

void PlayBackTask::slotHandleThreadNotifyMessage(int videoIndex, NotifyMessage msg)
{
    if (videoIndex != 0 || msg.data.toString() != QLatin1String("videoIndex1CaptureScreen1"))
        return;
    if (VideoOperateMessage* item = tileOf(0))
        QMetaObject::invokeMethod(item, "captureImage", Qt::QueuedConnection, Q_ARG(QString, msg.paramList.value(0)));
}
