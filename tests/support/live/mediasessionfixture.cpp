/*
 * Turns what the live pipeline puts out into values a test can compare: pictures become size and
 * stamp records, and played sound becomes float samples and tone levels. FrameSpy fills its lists
 * from a render task signal, and waitFor() runs the event loop so that they can grow.
 * MediaFolders::setUp() replaces the loaded configuration of the process. The samples of
 * recordMonitor() feed tonePower() and rms().
 */
#include "mediasessionfixture.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <cmath>

#include "framestamp.h"
#include "records/videoinformation.h"
#include "shell/configuremanager.h"

namespace livemedia {

FrameSpy::FrameSpy()
{
    task.initTask();
    // With this as context the lambda runs in the spy's thread; frames signalled from another
    // thread wait for its event loop, so the lists need no lock.
    QObject::connect(&task, &RenderTask::signalUpdateVideoData, this, [this](const VideoInformation& info) {
        ShownFrame f;
        f.width = info.width;
        f.height = info.height;
        f.bytes = info.data.size();
        // A stamp is looked for only when the data holds a full luma plane, e.g. 230400 bytes for
        // 640x360; a smaller frame is still recorded, unstamped.
        if (info.width > 0 && info.height > 0 && info.data.size() >= info.width * info.height) {
            const auto v = FrameStamp::read(reinterpret_cast<const uint8_t*>(info.data.constData()), info.width,
                                            info.width, info.height);
            f.stamped = v.valid;
            f.number = v.number;
            f.lens = v.lens;
            if (keepPictures && v.valid)
                pictures.insert(v.number, info.data);
        }
        frames.append(f);
    });
}

bool FrameSpy::waitFor(int count, int ms)
{
    QElapsedTimer t;
    t.start();
    // Counts frames since construction, not since the call, so to await new ones pass
    // frames.size() plus the number wanted.
    while (frames.size() < count && t.elapsed() < ms)
        QTest::qWait(10);
    return frames.size() >= count;
}

bool MediaFolders::setUp()
{
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(QStringLiteral("pictures"))
        || !QDir(m_dir.path()).mkpath(QStringLiteral("videos")))
        return false;
    const QString ini = m_dir.filePath(QStringLiteral("settings.ini"));
    {
        // The scope ends the writer before the file is loaded.
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Media/picturePath"), pictureDir());
        s.setValue(QStringLiteral("Media/videoPath"), videoDir());
        s.sync();
    }
    ConfigureManager::instance()->loadConfigureFile(ini);
    return true;
}

QStringList MediaFolders::files(const QString& dir) const
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

std::vector<float> recordMonitor(int ms)
{
    QProcess parec;
    parec.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("@DEFAULT_MONITOR@"),
                                          QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"),
                                          QStringLiteral("--format=s16le"), QStringLiteral("--raw")});
    if (!parec.waitForStarted(3000))
        return {};
    QByteArray bytes;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        parec.waitForReadyRead(50);
        bytes += parec.readAllStandardOutput();
    }
    parec.kill();
    parec.waitForFinished(3000);
    // An odd last byte is dropped by the division; -32768 becomes -1.0.
    std::vector<float> samples(static_cast<size_t>(bytes.size() / 2));
    const auto* pcm = reinterpret_cast<const int16_t*>(bytes.constData());
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = pcm[i] / 32768.0f;
    return samples;
}

double tonePower(const std::vector<float>& s, double hz)
{
    // Mean over 50 ms blocks that carry sound, so gaps and phase jumps
    // between played chunks do not hide the tone.
    constexpr size_t kBlock = 400;
    const double k = 2 * std::cos(2 * M_PI * hz / 8000.0);
    double sum = 0;
    int blocks = 0;
    for (size_t start = 0; start + kBlock <= s.size(); start += kBlock) {
        double a = 0, b = 0, energy = 0;
        for (size_t i = start; i < start + kBlock; ++i) {
            const double c = s[i] + k * a - b;
            b = a;
            a = c;
            energy += double(s[i]) * s[i];
        }
        // Skips blocks whose RMS is below 0.01 of full scale.
        if (energy < 1e-4 * kBlock)
            continue;
        // Dividing by energy times half the block makes the result independent of loudness: a pure
        // tone at hz gives about 1.
        sum += (a * a + b * b - k * a * b) / (energy * kBlock / 2.0);
        ++blocks;
    }
    return blocks ? sum / blocks : 0;
}

double rms(const std::vector<float>& s)
{
    if (s.empty())
        return 0;
    double e = 0;
    for (float x : s)
        e += double(x) * x;
    return std::sqrt(e / s.size());
}

} // namespace livemedia
