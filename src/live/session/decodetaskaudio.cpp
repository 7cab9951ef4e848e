// DecodeTask: the audio receive job, its decoding and playback, and the
// sound of the MP4 recordings.
#include "live/session/decodetask.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QDebug>
#include <QIODevice>

#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include "live/codec/decodevideo.h"
#include "p2papi.h"

namespace {

// Upper limit for one received audio frame. It is also the size passed to avRecvAudioData, so the
// padding allocated behind it lies outside what a receive call may fill.
constexpr int kAudioBufferSize = 1024;

// Writes whole periods of PCM into the output's free space; the rest is dropped.
void playPcm(QAudioOutput* output, QIODevice* device, const char* pcm, int bytes)
{
    if (!device || output->state() == QAudio::StoppedState || output->state() == QAudio::SuspendedState)
        return;
    const int period = output->periodSize();
    if (period <= 0)
        return;
    // Only periods that fit right now are written, so this never waits for the device. With a
    // period of 640 bytes and 1500 bytes free, two periods fit: of 1600 bytes of PCM, 1280 are
    // written and 320 are dropped.
    int periods = output->bytesFree() / period;
    while (periods > 0 && bytes > 0) {
        const int chunk = bytes < period ? bytes : period;
        device->write(pcm, chunk);
        pcm += chunk;
        bytes -= chunk;
        --periods;
    }
}

} // namespace

// 8000 Hz, mono, 16 bits make 16000 bytes per second. The rate and channel count must match the
// 8000 and 1 that playAudioFrame passes when it opens a codec, or the sound plays at the wrong
// speed.
QAudioFormat DecodeTask::cameraPcmFormat()
{
    QAudioFormat format;
    format.setSampleRate(8000);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setCodec(QStringLiteral("audio/pcm"));
    return format;
}

// Runs until the connection ends, a newer generation replaces this one, or an error is reported.
// The decoder and the output are local to the job, so a later job starts with fresh ones.
void DecodeTask::recvAudioData(int avIndex, int generation)
{
    std::printf("[thread_ReceiveAudio] Starting....\n");
    std::fflush(stdout);
    DecodeVideo decoder;
    QByteArray buffer(kAudioBufferSize + AV_INPUT_BUFFER_PADDING_SIZE, '\0');

    const QAudioFormat format = cameraPcmFormat();
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    if (device.isNull() || !device.isFormatSupported(format)) {
        qInfo() << "audio is not supported,app exit....";
        reportFromJob(generation, -1, ResultType::eAudioDeviceError, tr("the audio format is not supported"));
        std::printf("[thread_ReceiveAudio] thread exit\n");
        std::fflush(stdout);
        return;
    }
    // Created, used and deleted on this thread, which has no event loop.
    std::unique_ptr<QAudioOutput> output(new QAudioOutput(device, format));
    // The stored volume is a percentage and QAudioOutput takes a factor: 50 becomes 0.5.
    output->setVolume(m_volumeValue.load() / 100.0);
    QIODevice* sink = output->start();
    m_isVolumeChanged = 0;
    while (m_isConnected.load() == 1 && isCurrentGeneration(generation)) {
        const int buffered = avCheckAudioBuf(avIndex);
        if (buffered < 0) {
            qInfo() << "============avCheckAudioBuf==error" << buffered;
            reportFromJob(generation, -1, ResultType::eStreamError,
                          tr("play error ,error string is avCheckAudioBuf get fail,errorCode[%1]").arg(buffered));
            break;
        }
        // A cushion against uneven delivery: with fewer than 30 buffered, nothing is taken out and
        // the count is tried again 3 ms later.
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
            // Frames are taken from the channel even while both lenses are hidden, and then
            // discarded, so old sound does not pile up and play when a lens is shown again.
            if (isPlayVideo1() || isPlayVideo2())
                playAudioFrame(&decoder, output.get(), sink, info.codecId, buffer.constData(), size);
            std::memset(buffer.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
            continue;
        }
        // An empty text means the stream goes on: a lost frame, no data yet or an unlisted code
        // only costs the 3 ms pause below.
        const QString ending = streamEnding(r, "thread_ReceiveAudio");
        if (r == AV_ER_LOSED_THIS_FRAME)
            std::printf("AV_ER_LOSED_THIS_FRAME[%u]\n", frameNumber);
        else if (ending.isEmpty() && r != AV_ER_DATA_NOREADY && r != 0)
            std::printf("Other error[%d]!!!\n", r);
        if (!ending.isEmpty()) {
            std::fflush(stdout);
            reportFromJob(generation, -1, ResultType::eStreamError, ending);
            break;
        }
        QThread::msleep(3);
    }
    // The sink belongs to the output and disappears with it, so neither may be used from here on.
    output->stop();
    output.reset();
    std::printf("[thread_ReceiveAudio] thread exit\n");
    std::fflush(stdout);
}

void DecodeTask::playAudioFrame(DecodeVideo* decoder, QAudioOutput* output, QIODevice* sink, int codecId,
                                const char* data, int size)
{
    const bool isAac = codecId == P2P_CODEC_AAC;
    // The codec is opened by the first frame, since only the frame tells AAC from G.711. A failed
    // open is closed again and the frame dropped, which leaves the next frame to retry.
    if (!decoder->isAudioCodecOpen()) {
        const bool opened = isAac ? decoder->initAacAudioCodec(AV_SAMPLE_FMT_FLTP, 1, 8000)
                                  : decoder->initG711aAudioCodec(AV_SAMPLE_FMT_S16, 1, 8000);
        if (!opened) {
            if (isAac)
                decoder->closeAacAudioCodec();
            else
                decoder->closeG711aAudioCodec();
            return;
        }
    }
    AVFrame* pcm = isAac ? decoder->decodeAacAudio(data, size) : decoder->decodeG711aAudio(data, size);
    if (!pcm)
        return;
    // Reading and clearing the flag is one step, so a change made just afterwards sets it again
    // and is applied with the next frame.
    if (m_isVolumeChanged.exchange(0))
        output->setVolume(m_volumeValue.load() / 100.0);
    // The one audio stream serves the recordings of both lenses. It is queued before playback, so
    // PCM that playPcm drops is still offered to the files.
    queueMp4Frame(0, pcm, true);
    queueMp4Frame(1, pcm, true);
    const int bytes = pcm->linesize[0];
    if (bytes > 0 && pcm->data[0])
        playPcm(output, sink, reinterpret_cast<const char*>(pcm->data[0]), bytes);
}

