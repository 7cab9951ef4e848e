// DecodeTask: the receive jobs, the thread notices, the frame hand-off and
// the small property setters. Decoding, playback, snapshots, talk-back and
// recording hang off the hooks at the end of this file.
#include "decodetask.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "decodevideo.h"
#include "p2papi.h"
#include "rendertask.h"
#include "videooperatemessage.h"

namespace {

// Fetches video and audio from a connected camera and passes notices and pictures on to the tiles
// and render tasks. Each receive job loops while the task is connected and its generation is
// current, so raising the generation or disconnecting ends it without a separate stop signal.
// Video frames go to a hook per lens together with a decoder that belongs to the job; a lens that
// is not shown is still received, but its frames are dropped. Errors that end the session are
// reported under the job's generation and finish the loop, while others lead to a short pause and
// a new try.
constexpr int kVideoBufferSize = 262144;
constexpr int kAudioBufferSize = 1024;

} // namespace

QMutex DecodeTask::s_talkPasswordMutex;
QList<QByteArray> DecodeTask::s_talkPasswordQueue;

void DecodeTask::recvVideoData(int avIndex, int generation)
{
    recvVideoLoop(0, avIndex, generation);
}

void DecodeTask::recvVideo2Data(int avIndex, int generation)
{
    recvVideoLoop(1, avIndex, generation);
}

// Shared body of both video jobs; lens 0 is the first picture, any other value selects the second.
// It blocks its thread until the connection ends, the generation changes or the session fails.
void DecodeTask::recvVideoLoop(int lens, int avIndex, int generation)
{
    NotifyMessage notice;
    notice.setData(lens == 0 ? QStringLiteral("videoIndex1LoadStatus") : QStringLiteral("videoIndex2LoadStatus"));
    notice.setParamList({QString()});
    // Sent before the first receive, so the tile's load status is reset even when no frame ever
    // arrives.
    emit threadNotifyMessage(lens, notice);

    // Lives on this job's stack: no other thread has it, as DecodeVideo requires, and it is
    // destroyed when the loop ends.
    DecodeVideo decoder;
    // The decoder reads up to the padding past a frame: the padding stays zeroed.
    QByteArray buffer(kVideoBufferSize + AV_INPUT_BUFFER_PADDING_SIZE, '\0');
    qInfo() << (lens == 0 ? "===========start recv video data" : "=============start to recv the two VideoData");
    // Bound once to the atomics of this lens. The setters change the shown flag from outside, and
    // the loop sees the new value with its next frame.
    std::atomic<int>& noFrame = lens == 0 ? m_video1NoFrame : m_video2NoFrame;
    std::atomic<int>& shown = lens == 0 ? m_isPlayVideo1 : m_isPlayVideo2;
    bool wasShown = false;

    // Checked once per round, so a stop takes effect only after the current receive and frame
    // handling have returned.
    while (m_isConnected.load() == 1 && isCurrentGeneration(generation)) {
        int actualSize = 0;
        int expectedSize = 0;
        int infoSize = 0;
        unsigned int frameNumber = 0;
        P2PFrameInfo info{};
        // The capacity given leaves out the padding, so the room behind the largest frame is not
        // offered for received data.
        const int r = avRecvFrameData2(avIndex, buffer.data(), kVideoBufferSize, &actualSize, &expectedSize,
                                       reinterpret_cast<char*>(&info), int(sizeof info), &infoSize, &frameNumber);
        if (r > 0) {
            // Cleared for each received frame, shown or not, since it concerns arrival and not
            // display.
            noFrame = 0;
            // Keeps the offsets used below inside the buffer: at the limit of 262144 the padding
            // is exactly what remains.
            const int size = qMin(r, kVideoBufferSize);
            if (shown.load()) {
                wasShown = true;
                // The first element names the codec, and whatever is not H.264 is passed as H.265.
                // The second only points into the receive buffer, without a copy, and the next
                // receive overwrites it; a handler that keeps the data has to make a deep copy.
                const QList<QByteArray> frame{
                    info.codecId == P2P_CODEC_H264 ? QByteArrayLiteral("H264") : QByteArrayLiteral("H265"),
                    QByteArray::fromRawData(buffer.constData(), size)};
                if (lens == 0)
                    handleVideo1Frame(&decoder, frame);
                else
                    handleVideo2Frame(&decoder, frame);
                std::memset(buffer.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
                continue;
            }
            std::memset(buffer.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
            // The first frame after hiding closes the decoder, and wasShown keeps this from being
            // repeated for each further hidden frame.
            if (wasShown) {
                decoder.closeVideoCodec();
                wasShown = false;
            }
            QThread::msleep(3);
            continue;
        }
        // Stays empty for errors that can pass, such as a lost or incomplete frame; a text in it
        // means that the session is over and the loop must end.
        QString ending;
        switch (r) {
        case AV_ER_LOSED_THIS_FRAME:
            std::printf("Lost video frame NO[%u]\n", frameNumber);
            break;
        case AV_ER_INCOMPLETE_FRAME:
            std::printf("Incomplete video frame NO[%u]\n", frameNumber);
            break;
        case AV_ER_SESSION_CLOSE_BY_REMOTE:
            std::printf("[thread_ReceiveVideo] AV_ER_SESSION_CLOSE_BY_REMOTE\n");
            ending = tr("play error ,error string is AV_ER_SESSION_CLOSE_BY_REMOTE");
            break;
        case AV_ER_REMOTE_TIMEOUT_DISCONNECT:
            std::printf("[thread_ReceiveVideo] AV_ER_REMOTE_TIMEOUT_DISCONNECT\n");
            ending = tr("play error ,error string is AV_ER_REMOTE_TIMEOUT_DISCONNECT");
            break;
        case IOTC_ER_SESSION_UNUSABLE:
            std::printf("[thread_ReceiveVideo] Session cant be used anymore\n");
            ending = tr("play error ,error string is Session cant be used anymore");
            break;
        default:
            break;
        }
        if (!ending.isEmpty()) {
            // printf output may sit in a buffer, so it is pushed out before the job ends.
            std::fflush(stdout);
            // Carries the job's generation, so that a report can be told apart from those of a
            // newer connection.
            reportFromJob(generation, -1, ResultType::eStreamError, ending);
            break;
        }
        // Without the pause, a receive call that returns at once with nothing would keep a
        // processor core busy.
        QThread::msleep(3);
    }
    qInfo() << "DecodeTask: video receive of lens" << lens << "ends";
}

// Same life cycle as the video loop, but it asks for the fill level before it receives.
void DecodeTask::recvAudioData(int avIndex, int generation)
{
    std::printf("[thread_ReceiveAudio] Starting....\n");
    std::fflush(stdout);
    QByteArray buffer(kAudioBufferSize + AV_INPUT_BUFFER_PADDING_SIZE, '\0');
    while (m_isConnected.load() == 1 && isCurrentGeneration(generation)) {
        const int buffered = avCheckAudioBuf(avIndex);
        // Any negative level counts as a broken stream and ends the job, unlike receive errors, of
        // which only three do.
        if (buffered < 0) {
            qInfo() << "============avCheckAudioBuf==error" << buffered;
            reportFromJob(generation, -1, ResultType::eStreamError,
                          tr("play error ,error string is avCheckAudioBuf get fail,errorCode[%1]").arg(buffered));
            break;
        }
        // Below 30 the loop waits instead of receiving; a level of exactly 30 goes on.
        if (buffered < 30) {
            QThread::msleep(3);
            continue;
        }
        P2PFrameInfo info{};
        unsigned int frameNumber = 0;
        const int r = avRecvAudioData(avIndex, buffer.data(), kAudioBufferSize, reinterpret_cast<char*>(&info),
                                      int(sizeof info), &frameNumber);
        if (r > 0) {
            // Decoding and playback come with the audio output; the frame is dropped for now.
            std::memset(buffer.data() + qMin(r, kAudioBufferSize), 0, AV_INPUT_BUFFER_PADDING_SIZE);
            continue;
        }
        QString ending;
        switch (r) {
        case AV_ER_REMOTE_TIMEOUT_DISCONNECT:
            std::printf("[thread_ReceiveAudio] AV_ER_REMOTE_TIMEOUT_DISCONNECT\n");
            ending = tr("play error ,error string is AV_ER_REMOTE_TIMEOUT_DISCONNECT");
            break;
        case AV_ER_SESSION_CLOSE_BY_REMOTE:
            std::printf("[thread_ReceiveAudio] AV_ER_SESSION_CLOSE_BY_REMOTE\n");
            ending = tr("play error ,error string is AV_ER_SESSION_CLOSE_BY_REMOTE");
            break;
        case IOTC_ER_SESSION_UNUSABLE:
            std::printf("[thread_ReceiveAudio] Session cant be used anymore\n");
            ending = tr("play error ,error string is Session cant be used anymore");
            break;
        case AV_ER_LOSED_THIS_FRAME:
            std::printf("AV_ER_LOSED_THIS_FRAME[%u]\n", frameNumber);
            break;
        // Having no data yet is normal, so it is not printed; the loop only pauses and asks again.
        case AV_ER_DATA_NOREADY:
        case 0:
            break;
        default:
            std::printf("Other error[%d]!!!\n", r);
            break;
        }
        if (!ending.isEmpty()) {
            std::fflush(stdout);
            reportFromJob(generation, -1, ResultType::eStreamError, ending);
            break;
        }
        QThread::msleep(3);
    }
    std::printf("[thread_ReceiveAudio] thread exit\n");
    std::fflush(stdout);
}

// Applies a job's notice to the tile of that index. Notices for other indexes, for a missing tile
// or with an unknown key are dropped silently.
void DecodeTask::slotHandleThreadNotifyMessage(int videoIndex, NotifyMessage msg)
{
    if (videoIndex != 0 && videoIndex != 1)
        return;
    const QString key = msg.data.toString();
    // Held from the lookup to the end, so code that takes the same mutex to change the map cannot
    // do so while the tile is in use.
    QMutexLocker lock(&m_videoMessageMutex);
    VideoOperateMessage* tile = m_videoMessageMap.value(videoIndex);
    if (!tile)
        return;
    // Either key is accepted for either tile, because videoIndex alone decides which one is meant.
    if (key == QLatin1String("videoIndex1LoadStatus") || key == QLatin1String("videoIndex2LoadStatus")) {
        if (tile->videoLoadStatus() != 0)
            tile->setVideoLoadStatus(0);
    } else if (key == QLatin1String("videoIndex1CaptureScreen1") || key == QLatin1String("videoIndex2CaptureScreen1")) {
        // Queued, so the capture runs later from the event loop of the tile's thread, after this
        // lock is released. Without a parameter the path is an empty string.
        QMetaObject::invokeMethod(tile, "captureImage", Qt::QueuedConnection,
                                  Q_ARG(QString, msg.paramList.value(0)));
    }
}

void DecodeTask::slotHandleOneVideoFrame(int videoIndex, VideoInformation msg)
{
    if (videoIndex != 0 && videoIndex != 1)
        return;
    // The lock covers the whole doTask call, so a slow task delays everyone else who needs this
    // map.
    QMutexLocker lock(&m_renderTaskMutex);
    // The task gets the address of this method's own copy, which ends with the call; it must not
    // keep the pointer.
    if (RenderTask* task = m_renderTaskMap.value(videoIndex))
        task->doTask(&msg);
}

void DecodeTask::setIsVolumeOpen(bool open)
{
    // The value is stored before the signal goes out, so that a slot reading it back gets the new
    // one. The setters here signal on every call, even when the value stays the same.
    m_isVolumeOpen = open;
    emit isVolumeOpenChanged();
}

void DecodeTask::setIsWheelControlPtzOpen(bool open)
{
    m_isWheelControlPtzOpen = open;
    emit isWheelControlPtzOpenChanged();
}

void DecodeTask::setIsPlayVideo1(bool play)
{
    // Read by the receive loop of lens 0. Setting 0 does not stop reception; it makes the loop
    // drop frames and close its decoder.
    m_isPlayVideo1 = play ? 1 : 0;
    emit isPlayVideo1Changed();
}

void DecodeTask::setIsPlayVideo2(bool play)
{
    // The same switch for lens 1, independent of the first, so either picture can be hidden alone.
    m_isPlayVideo2 = play ? 1 : 0;
    emit isPlayVideo2Changed();
}

void DecodeTask::setTalkChannelId(int channel)
{
    m_talkChannelId = channel;
    emit talkChannelIdChanged();
}

void DecodeTask::setVideoClarity(int clarity)
{
    // Stores the number and signals it, nothing more: no request goes to the camera from here, and
    // the range is not checked.
    m_videoClarity = clarity;
    emit videoClarityChanged();
}

// Hooks completed together with decoding, playback, talk-back and recording.

void DecodeTask::handleVideo1Frame(DecodeVideo* decoder, const QList<QByteArray>& frame)
{
    Q_UNUSED(decoder);
    Q_UNUSED(frame);
}

void DecodeTask::handleVideo2Frame(DecodeVideo* decoder, const QList<QByteArray>& frame)
{
    Q_UNUSED(decoder);
    Q_UNUSED(frame);
}

bool DecodeTask::captureScreen(int videoIndex)
{
    Q_UNUSED(videoIndex);
    return false;
}

bool DecodeTask::playOrSuspendVideo(bool isPlay, int videoIndex)
{
    Q_UNUSED(isPlay);
    Q_UNUSED(videoIndex);
    return false;
}

bool DecodeTask::setVolume(int volume)
{
    Q_UNUSED(volume);
    return false;
}

bool DecodeTask::operateTalk(bool isStart, int videoIndex)
{
    Q_UNUSED(isStart);
    Q_UNUSED(videoIndex);
    return false;
}

bool DecodeTask::operateMp4File(int videoIndex, bool isSave)
{
    Q_UNUSED(videoIndex);
    Q_UNUSED(isSave);
    return false;
}

void DecodeTask::startTalkFromFormatReply(const QByteArray& reply)
{
    Q_UNUSED(reply);
}

void DecodeTask::sendTalkData(bool isNewMode)
{
    Q_UNUSED(isNewMode);
}

void DecodeTask::writeVideo1Mp4File() {}

void DecodeTask::writeVideo2Mp4File() {}

int32_t DecodeTask::talkServerPasswordCallback(const char* account, char* password, uint32_t bufferSize)
{
    Q_UNUSED(account);
    Q_UNUSED(password);
    Q_UNUSED(bufferSize);
    return -1;
}
