// PlayBackTask: the recorded sound, decoded and played on the default output.
#include "playback/playbacktask.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QDebug>

#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "live/codec/decodevideo.h"
#include "p2papi.h"

namespace {

constexpr int kAudioBufferSize = 1024;

} // namespace

void PlayBackTask::recvAudioData(int avIndex, int generation)
{
    if (avIndex < 0)
        return;
    const QAudioFormat format = cameraPcmFormat();
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    if (device.isNull() || !device.isFormatSupported(format)) {
        // Video and a silent recording go on; the page is not told.
        qInfo() << "audio is not supported,app exit....";
        return;
    }
    DecodeVideo decoder;
    QByteArray buffer(kAudioBufferSize + AV_INPUT_BUFFER_PADDING_SIZE, '\0');
    // Created, used and deleted on this thread, which has no event loop.
    std::unique_ptr<QAudioOutput> output(new QAudioOutput(device, format));
    output->setVolume(m_volumeValue.load() / 100.0);
    QIODevice* sink = output->start();
    m_isVolumeChanged = 0;
    while (m_isConnected.load() == 1 && isCurrentGeneration(generation)) {
        const int buffered = avCheckAudioBuf(avIndex);
        if (buffered < 0)
            break;
        if (buffered < 30) {
            QThread::msleep(3);
            continue;
        }
        P2PFrameInfo info{};
        unsigned int frameNumber = 0;
        const int r = avRecvAudioData(avIndex, buffer.data(), kAudioBufferSize, reinterpret_cast<char*>(&info),
                                      int(sizeof info), &frameNumber);
        if (r > 0) {
            const int size = qMin(r, kAudioBufferSize);
            playAudioFrame(&decoder, output.get(), sink, info.codecId, buffer.constData(), size);
            std::memset(buffer.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
            continue;
        }
        if (r == AV_ER_REMOTE_TIMEOUT_DISCONNECT || r == AV_ER_SESSION_CLOSE_BY_REMOTE || r == IOTC_ER_SESSION_UNUSABLE)
            break;
        if (r != AV_ER_LOSED_THIS_FRAME && r != AV_ER_DATA_NOREADY && r != 0)
            std::printf("Other error[%d]!!!\n", r);
        QThread::msleep(3);
    }
    output->stop();
    output.reset();
    std::printf("=========recvAudioData function end\n");
    std::fflush(stdout);
}
