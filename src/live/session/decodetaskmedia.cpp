// DecodeTask: the video receive jobs, decoding, snapshots, the thread
// notices, the frame hand-off, showing and hiding lenses, the volume and the
// small property setters.
#include "live/session/decodetask.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QImage>
#include <QMetaObject>
#include <QMutexLocker>

#include <atomic>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "live/codec/decodevideo.h"
#include "live/codec/ffmpeghelpers.h"
#include "live/display/rendertask.h"
#include "live/session/mediafilename.h"
#include "p2papi.h"
#include "records/videooperatemessage.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"

namespace {

// Largest frame one receive call may deliver; the loop's buffer adds the decoder's padding on top.
constexpr int kVideoBufferSize = 262144;
// Picture buffers a lens keeps for reuse: enough for the frames on their way
// to the GUI thread, the item's waiting frames and the ones on screen.
constexpr int kPooledPictures = 16;

// A buffer of `size` bytes for the next picture of a lens, and where to write
// it: a spent one of the lens's pool when one is free, else a new one, kept in
// the pool while it has room. The caller's copy keeps it in use until that
// copy and every copy made of it have gone. Buffers of another size (the
// picture size changed) leave the pool.
QByteArray takePictureBuffer(QMutex& poolMutex, QList<QByteArray>& pool, int size, char** out)
{
    QMutexLocker lock(&poolMutex);
    // Walks backwards so that removing a buffer does not shift the ones still to be looked at.
    for (int i = pool.size() - 1; i >= 0; --i) {
        if (pool.at(i).size() != size) {
            pool.removeAt(i);
            continue;
        }
        // isDetached is true when the pool's copy is the only one. A buffer that a frame on its
        // way or on screen still shares is passed over.
        if (!pool.at(i).isDetached())
            continue;
        // Only the pool holds it: whoever held it last has stopped reading
        // it. Pairs with the release of its last copy on another thread.
        std::atomic_thread_fence(std::memory_order_acquire);
        QByteArray& spent = pool[i];
        *out = spent.data(); // not shared: no copy
        return spent;
    }
    // The write pointer is taken before the pool gets its copy. Calling data() on a shared
    // QByteArray would detach it, and the picture would be written to memory the pool does not
    // hold.
    QByteArray fresh(size, Qt::Uninitialized);
    *out = fresh.data();
    // When all 16 pooled buffers are in use, the new one stays outside the pool and is freed with
    // its last copy.
    if (pool.size() < kPooledPictures)
        pool.append(fresh);
    return fresh;
}

// A decoded picture as tightly packed planar YUV 4:2:0 in a buffer of the
// lens's pool; empty when it cannot be packed.
QByteArray packPooledI420(const AVFrame* picture, QMutex& poolMutex, QList<QByteArray>& pool)
{
    // A 1920 x 1080 picture takes 1920 * 1080 * 3 / 2 = 3110400 bytes.
    const int size = packedI420Size(picture->width, picture->height);
    if (size <= 0)
        return QByteArray();
    char* target = nullptr;
    // bytes shares the memory target points to, so what packI420 writes there is what the caller
    // receives. If packing fails, this copy goes away and the pooled buffer is free again.
    const QByteArray bytes = takePictureBuffer(poolMutex, pool, size, &target);
    return packI420(picture, reinterpret_cast<uint8_t*>(target), size) ? bytes : QByteArray();
}

} // namespace

void DecodeTask::recvVideoData(int avIndex, int generation)
{
    recvVideoLoop(0, avIndex, generation);
}

void DecodeTask::recvVideo2Data(int avIndex, int generation)
{
    recvVideoLoop(1, avIndex, generation);
}

// Receive loop of one lens: each frame is decoded within the loop before the next is fetched, so
// one buffer is enough. It ends on disconnect, on a newer generation or on an error that
// streamEnding names.
void DecodeTask::recvVideoLoop(int lens, int avIndex, int generation)
{
    // Sent before the first frame arrives: slotHandleThreadNotifyMessage sets the tile to Shown as
    // soon as the job starts.
    NotifyMessage notice;
    notice.command = NotifyCommand::ThreadNotice;
    notice.setData(lens == 0 ? QStringLiteral("videoIndex1LoadStatus") : QStringLiteral("videoIndex2LoadStatus"));
    notice.setParamList({QString()});
    emit threadNotifyMessage(lens, notice);

    DecodeVideo decoder;
    // The decoder reads up to the padding past a frame: the padding stays zeroed.
    QByteArray buffer(kVideoBufferSize + AV_INPUT_BUFFER_PADDING_SIZE, '\0');
    qInfo() << (lens == 0 ? "===========start recv video data" : "=============start to recv the two VideoData");
    std::atomic<int>& noFrame = lens == 0 ? m_video1NoFrame : m_video2NoFrame;
    std::atomic<int>& shown = m_lens[lens].isPlaying;
    bool wasShown = false;

    while (m_isConnected.load() == 1 && isCurrentGeneration(generation)) {
        int actualSize = 0;
        int expectedSize = 0;
        int infoSize = 0;
        unsigned int frameNumber = 0;
        P2PFrameInfo info{};
        const int r = avRecvFrameData2(avIndex, buffer.data(), kVideoBufferSize, &actualSize, &expectedSize,
                                       reinterpret_cast<char*>(&info), int(sizeof info), &infoSize, &frameNumber);
        if (r > 0) {
            noFrame = 0;
            const int size = qMin(r, kVideoBufferSize);
            if (shown.load()) {
                wasShown = true;
                // fromRawData does not copy, so the frame is valid only until the buffer is
                // reused; the handlers must finish with it before they return. A codec id other
                // than H264 is labelled H265.
                const QList<QByteArray> frame{info.codecId == P2P_CODEC_H264 ? QByteArrayLiteral("H264")
                                                                             : QByteArrayLiteral("H265"),
                                              QByteArray::fromRawData(buffer.constData(), size)};
                if (lens == 0)
                    handleVideo1Frame(&decoder, frame);
                else
                    handleVideo2Frame(&decoder, frame);
                std::memset(buffer.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
                continue;
            }
            std::memset(buffer.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
            // Runs once, on the first frame after the lens was hidden. Closing the decoder here
            // means that a lens shown again starts with a new one and not with reference pictures
            // from before the gap. Frames are still received while hidden, so the channel keeps
            // draining.
            if (wasShown) {
                decoder.closeVideoCodec();
                wasShown = false;
            }
            QThread::msleep(3);
            continue;
        }
        // Lost and incomplete frames are only logged. Of the codes at or below zero, only those
        // with an ending text stop the job.
        const QString ending = streamEnding(r, "thread_ReceiveVideo");
        if (r == AV_ER_LOSED_THIS_FRAME)
            std::printf("Lost video frame NO[%u]\n", frameNumber);
        else if (r == AV_ER_INCOMPLETE_FRAME)
            std::printf("Incomplete video frame NO[%u]\n", frameNumber);
        if (!ending.isEmpty()) {
            std::fflush(stdout);
            reportFromJob(generation, -1, ResultType::eStreamError, ending);
            break;
        }
        QThread::msleep(3);
    }
    {
        // Buffers still on their way or on screen stay with their holders.
        QMutexLocker lock(&m_lens[lens].pictures.mutex);
        m_lens[lens].pictures.buffers.clear();
    }
    qInfo() << "DecodeTask: video receive of lens" << lens << "ends";
}

// Decides for the audio and video jobs alike whether a receive code ends the stream. The text is
// shown to the user; an empty one means carry on. The job name is used only in the log.
QString DecodeTask::streamEnding(int code, const char* job)
{
    switch (code) {
    case AV_ER_SESSION_CLOSE_BY_REMOTE:
        std::printf("[%s] AV_ER_SESSION_CLOSE_BY_REMOTE\n", job);
        return tr("play error ,error string is AV_ER_SESSION_CLOSE_BY_REMOTE");
    case AV_ER_REMOTE_TIMEOUT_DISCONNECT:
        std::printf("[%s] AV_ER_REMOTE_TIMEOUT_DISCONNECT\n", job);
        return tr("play error ,error string is AV_ER_REMOTE_TIMEOUT_DISCONNECT");
    case IOTC_ER_SESSION_UNUSABLE:
        std::printf("[%s] Session cant be used anymore\n", job);
        return tr("play error ,error string is Session cant be used anymore");
    default:
        return QString();
    }
}

void DecodeTask::slotHandleThreadNotifyMessage(int videoIndex, NotifyMessage msg)
{
    if (videoIndex != 0 && videoIndex != 1)
        return;
    const QString key = msg.data.toString();
    VideoOperateMessage* tile = tileOf(videoIndex);
    if (!tile)
        return;
    if (key == QLatin1String("videoIndex1LoadStatus") || key == QLatin1String("videoIndex2LoadStatus")) {
        if (tile->videoLoadStatus() != VideoLoadStatus::Shown)
            tile->setVideoLoadStatus(VideoLoadStatus::Shown);
    } else if (key == QLatin1String("videoIndex1CaptureScreen1") || key == QLatin1String("videoIndex2CaptureScreen1")) {
        // Queued, so captureImage runs later from the tile's event loop and not inside this slot.
        // It is looked up by name at run time, so renaming it or changing its QString parameter
        // breaks the call without a compile error.
        QMetaObject::invokeMethod(tile, "captureImage", Qt::QueuedConnection, Q_ARG(QString, msg.paramList.value(0)));
    }
}

void DecodeTask::slotHandleOneVideoFrame(int videoIndex, VideoInformation msg)
{
    if (videoIndex != 0 && videoIndex != 1)
        return;
    // Counterpart of the increment in handleVideoFrame. It happens before the render task is
    // looked up, because a frame without a task must be counted off too; otherwise the count would
    // stay at its limit and no further frames would be sent. The test keeps it from going below
    // zero.
    if (m_lens[videoIndex].framesInFlight.load() > 0)
        --m_lens[videoIndex].framesInFlight;
    // Held until doTask returns, so code that changes the map under this mutex has to wait until
    // the frame has been handed over.
    QMutexLocker lock(&m_renderTaskMutex);
    if (RenderTask* task = m_renderTaskMap.value(videoIndex))
        task->doTask(&msg);
}

void DecodeTask::setIsVolumeOpen(bool open)
{
    m_isVolumeOpen = open;
    emit isVolumeOpenChanged();
}

void DecodeTask::setIsWheelControlPtzOpen(bool open)
{
    m_isWheelControlPtzOpen = open;
    emit isWheelControlPtzOpenChanged();
}

// The receive loop reads this flag for every frame: clearing it stops decoding and makes that loop
// close its decoder.
void DecodeTask::setIsPlayVideo1(bool play)
{
    m_lens[0].isPlaying = play ? 1 : 0;
    emit isPlayVideo1Changed();
}

void DecodeTask::setIsPlayVideo2(bool play)
{
    m_lens[1].isPlaying = play ? 1 : 0;
    emit isPlayVideo2Changed();
}

void DecodeTask::setTalkChannelId(int channel)
{
    m_talkChannelId = channel;
    emit talkChannelIdChanged();
}

// Holds the interface's index, not the device's value; saveSnapshot treats 2 as full clarity.
void DecodeTask::setVideoClarity(int clarity)
{
    m_videoClarity = clarity;
    emit videoClarityChanged();
}

void DecodeTask::handleVideo1Frame(DecodeVideo* decoder, const QList<QByteArray>& frame)
{
    // After a confirmed clarity switch lens 1 reopens first, then lens 2.
    if (m_isClarityChanged.load() == 1) {
        // handleVideoFrame finds the codec closed and reopens it with this same frame, so the new
        // stream does not meet the old decoder state.
        decoder->closeVideoCodec();
        m_isClarityChanged = 2;
    }
    handleVideoFrame(0, decoder, frame);
}

void DecodeTask::handleVideo2Frame(DecodeVideo* decoder, const QList<QByteArray>& frame)
{
    if (m_isClarityChanged.load() == 2) {
        decoder->closeVideoCodec();
        m_isClarityChanged = 3;
    }
    handleVideoFrame(1, decoder, frame);
}

// Takes one frame through decoding, snapshot, recording and display, in that order. The steps
// before display see every decoded picture, including those that are not shown because too many
// are waiting.
void DecodeTask::handleVideoFrame(int lens, DecodeVideo* decoder, const QList<QByteArray>& frame)
{
    if (frame.size() < 2 || frame.at(1).isEmpty())
        return;
    // The frame's label picks the codec only while none is open; later frames use the open one
    // until it is closed.
    if (!decoder->isVideoCodecOpen()) {
        const bool isH265 = frame.at(0).contains("H265");
        m_lens[lens].isH265 = isH265 ? 1 : 0;
        if (!decoder->initVideoCodec(isH265, 1))
            return;
    }
    const QByteArray& bytes = frame.at(1);
    AVFrame* picture = decoder->decodeVideo(bytes.constData(), bytes.size(), false);
    if (!picture)
        return;
    m_lens[lens].width = picture->width;
    m_lens[lens].height = picture->height;

    std::atomic<int>& captureRequest = lens == 0 ? m_video1CaptureRequest : m_video2CaptureRequest;
    // The request stays set when saveSnapshot returns false, so the next decoded picture tries
    // again.
    if (captureRequest.load() && saveSnapshot(lens, decoder, picture))
        captureRequest = 0;

    queueMp4Frame(lens, picture, false);

    std::atomic<int>& inFlight = m_lens[lens].framesInFlight;
    // Tested before packing, so a picture that cannot be shown in time costs no copy. This also
    // limits the memory held when display is slower than the stream.
    if (inFlight.load() >= kMaxFramesInFlight)
        return;
    VideoInformation info;
    info.status = 1;
    info.width = picture->width;
    info.height = picture->height;
    Lens::PicturePool& pool = m_lens[lens].pictures;
    info.data = packPooledI420(picture, pool.mutex, pool.buffers);
    if (info.data.isEmpty())
        return;
    // Raised before the signal: the receiving slot may run on another thread at once, and it
    // counts down only from above zero.
    ++inFlight;
    emit threadRenderOneFrame(lens, info);
}

// The result says whether the request is finished, not whether a file exists. False means there
// was no usable RGB picture; a failure after that point returns true, so a full disk does not lead
// to a new attempt with every frame.
bool DecodeTask::saveSnapshot(int lens, DecodeVideo* decoder, const AVFrame* picture)
{
    const AVFrame* rgb = decoder->convertFrameToRgb(picture);
    if (!rgb || !rgb->data[0] || rgb->width <= 0 || rgb->height <= 0)
        return false;
    // This QImage constructor only wraps the decoder's memory. The copy gives the image pixels of
    // its own, with the line padding taken into account.
    QImage image = QImage(rgb->data[0], rgb->width, rgb->height, rgb->linesize[0], QImage::Format_RGB32).copy();
    if (image.isNull())
        return true;
    const bool fullClarity = m_videoClarity.load() == 2;
    bool threeMegapixels = false;
    bool fiveMegapixels = false;
    {
        // The GUI thread may be rewriting the record (a rename).
        QMutexLocker lock(&m_deviceMessageMutex);
        threeMegapixels = m_deviceMessage.isSupportScreenshot3MillionPixels;
        fiveMegapixels = m_deviceMessage.isSupportScreenshot5MillionPixels;
    }
    // Below full clarity the picture is enlarged to the size the device is listed for. If both
    // flags are set, the second step decides and the result is 2960 x 1665.
    if (threeMegapixels && !fullClarity)
        image = image.scaled(2304, 1296, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (fiveMegapixels && !fullClarity)
        image = image.scaled(2960, 1665, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const QString folder = ConfigureManager::instance()->getAppDir(toInt(OclEnum::AppDir::eGetCapturePictureDir));
    const QString base = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
    // Names have a resolution of one second, so both lenses may ask for the same one. The reserved
    // path must be released after the save, whether it worked or not.
    const QString path = MediaFileName::reserve(folder, base, QStringLiteral("png"));
    if (path.isEmpty()) {
        qWarning() << "DecodeTask: no free snapshot name in the picture folder";
        return true;
    }
    const bool saved = image.save(path);
    MediaFileName::release(path);
    if (!saved) {
        qWarning() << "DecodeTask: the snapshot could not be saved";
        return true;
    }
    NotifyMessage notice;
    notice.command = NotifyCommand::ThreadNotice;
    notice.setData(lens == 0 ? QStringLiteral("videoIndex1CaptureScreen1")
                             : QStringLiteral("videoIndex2CaptureScreen1"));
    // Only the file name is passed on; the notice slot hands it to the tile's captureImage.
    notice.setParamList({QFileInfo(path).fileName()});
    emit threadNotifyMessage(lens, notice);
    return true;
}

bool DecodeTask::captureScreen(int videoIndex)
{
    if (m_isConnected.load() != 1)
        return false;
    if (videoIndex == 0 && isPlayVideo1()) {
        int idle = 0;
        // Succeeds only when the request goes from 0 to 1. A second call before the first snapshot
        // is finished returns false and leaves the waiting request alone.
        return m_video1CaptureRequest.compare_exchange_strong(idle, 1);
    }
    if (videoIndex == 1 && isPlayVideo2()) {
        int idle = 0;
        return m_video2CaptureRequest.compare_exchange_strong(idle, 1);
    }
    return false;
}

// Showing or hiding a lens also mutes: the volume goes to 0 and the volume switch is turned off,
// whichever lens is meant.
bool DecodeTask::playOrSuspendVideo(bool isPlay, int videoIndex)
{
    if (m_isConnected.load() != 1)
        return false;
    m_volumeValue = 0;
    m_isVolumeChanged = 1;
    emit volumeValueChanged();
    setIsVolumeOpen(false);
    if (videoIndex == 0)
        setIsPlayVideo1(isPlay);
    else if (videoIndex == 1)
        setIsPlayVideo2(isPlay);
    else
        return false;
    // A hidden lens passes no more pictures to queueMp4Frame, so its recording is dealt with here
    // and not left waiting for frames.
    if (!isPlay)
        operateMp4File(videoIndex, false);
    return true;
}

// Only stores the percentage; the audio job applies it with its next decoded frame, as the output
// belongs to that thread.
bool DecodeTask::setVolume(int volume)
{
    if (m_isConnected.load() != 1)
        return false;
    // The value is written before the flag, so the audio job cannot see the flag and still read
    // the old volume.
    m_volumeValue = volume;
    m_isVolumeChanged = 1;
    emit volumeValueChanged();
    return true;
}
