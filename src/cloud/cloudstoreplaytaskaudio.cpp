// CloudStorePlayTask: the audio job, which plays the PCM chunks as 16 kHz
// mono 16-bit sound and keeps the clock the pictures follow.
#include "cloud/cloudstoreplaytask.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QDebug>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMutexLocker>

#include <memory>
#include <mutex>

#include <time.h>

namespace {

constexpr int kRate = 16000;

// CPU time of the calling thread, in seconds.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
constexpr int kBytesPerSecond = kRate * 2;
// About 200 ms of sound in the output's buffer: the pictures follow the
// chunk the job took last, so this is how far they may lead the sound.
constexpr int kOutputBufferBytes = kBytesPerSecond / 5;

QAudioFormat cloudPcmFormat()
{
    QAudioFormat format;
    format.setSampleRate(kRate);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

} // namespace

void CloudStorePlayTask::decodeAudioData(Playback playback)
{
    const int generation = playback.generation;
    const double cpuAtStart = threadCpuSeconds();
    QElapsedTimer lifetime;
    lifetime.start();
    const QAudioFormat format = cloudPcmFormat();
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    // Created, used and deleted on this thread.
    std::unique_ptr<QAudioOutput> output;
    QIODevice* sink = nullptr;
    if (playback.paced) {
        if (device.isNull() || !device.isFormatSupported(format)) {
            qInfo() << "audio is not supported,app exit....";
        } else {
            output.reset(new QAudioOutput(device, format));
            output->setBufferSize(kOutputBufferBytes);
            output->setVolume(m_volumeValue.load() / 100.0);
            sink = output->start();
            if (!sink) {
                qWarning() << "CloudStorePlayTask: the sound output does not start" << output->error();
                output.reset();
            }
        }
    }
    m_isVolumeChanged = 0;

    bool suspended = false;
    QElapsedTimer wall;
    wall.start();
    int epoch = m_seekEpoch.load();

    while (isRunning(generation)) {
        if (m_isVolumeChanged.exchange(0) && output)
            output->setVolume(m_volumeValue.load() / 100.0);
        if (!isPlayVideo1()) {
            if (output && !suspended) {
                output->suspend();
                suspended = true;
            }
            QThread::msleep(10);
            continue;
        }
        if (suspended) {
            output->resume();
            suspended = false;
        }
        MediaChunk chunk;
        bool taken = false;
        int chunkEpoch = 0;
        {
            std::lock_guard<std::mutex> lock(m_audioMutex);
            if (!m_audioQueue.isEmpty()) {
                chunk = m_audioQueue.takeFirst();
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
        epoch = chunkEpoch;
        const double t = chunk.seconds();
        m_audioClock = t;

        if (!playback.paced)
            continue; // pictures as fast as they come: the sound is dropped
        if (!output) {
            // No device: the chunk lasts as long as its sound would, and the
            // clock moves on meanwhile in slices of at most 10 ms.
            const qint64 lengthMs = qint64(chunk.data.size()) * 1000 / kBytesPerSecond;
            const qint64 begun = wall.elapsed();
            for (qint64 played = 0;
                 played < lengthMs && isRunning(generation) && isPlayVideo1() && m_seekEpoch.load() == epoch;
                 played = wall.elapsed() - begun) {
                m_audioClock = t + double(played) / 1000.0;
                QThread::msleep(ulong(qMin<qint64>(lengthMs - played, 10)));
            }
            if (m_seekEpoch.load() == epoch)
                m_audioClock = t + double(lengthMs) / 1000.0;
            continue;
        }

        // Whole periods while there is room; with none free, half a period's rest.
        const int period = output->periodSize() > 0 ? output->periodSize() : 1024;
        const ulong restMs = ulong(qMax(1, period * 1000 / kBytesPerSecond / 2));
        const char* bytes = chunk.data.constData();
        int left = chunk.data.size();
        while (left > 0 && isRunning(generation) && isPlayVideo1() && m_seekEpoch.load() == epoch) {
            const int periods = output->bytesFree() / period;
            if (periods <= 0) {
                QThread::msleep(restMs);
                continue;
            }
            const qint64 written = sink->write(bytes, qMin(left, periods * period));
            if (written <= 0) {
                QThread::msleep(restMs);
                continue;
            }
            bytes += written;
            left -= int(written);
            // The clock follows what was handed to the output.
            m_audioClock = t + double(chunk.data.size() - left) / kBytesPerSecond;
        }
    }
    if (output) {
        output->stop();
        output.reset();
    }
    {
        std::lock_guard<std::mutex> lock(m_audioMutex);
        m_audioQueue.clear();
    }
    const qint64 wallMs = lifetime.elapsed();
    if (wallMs > 0)
        m_lastAudioJobLoad = (threadCpuSeconds() - cpuAtStart) * 1000.0 / double(wallMs);
}
