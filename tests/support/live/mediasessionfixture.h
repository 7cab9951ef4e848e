#pragma once
// Helpers of the live media tests: a render task that records what reaches
// it, the media folders of the process, and sound read back from PulseAudio.

#include <QMap>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

#include <vector>

#include "live/display/rendertask.h"

namespace livemedia {

struct ShownFrame
{
    int width = 0;
    int height = 0;
    int bytes = 0;
    bool stamped = false;
    uint32_t number = 0;
    int lens = -1;
};

// A running render task that keeps the size and frame stamp of every frame.
class FrameSpy : public QObject
{
    Q_OBJECT
public:
    FrameSpy();
    RenderTask task;
    QVector<ShownFrame> frames;
    // When set, the I420 bytes of every stamped frame by frame number.
    bool keepPictures = false;
    QMap<uint32_t, QByteArray> pictures;
    bool waitFor(int count, int ms = 10000);
};

// Picture and video folders in a temporary folder, set through a settings
// file the way the user sets them (the folder texts end without "/").
class MediaFolders
{
public:
    bool setUp();
    QString pictureDir() const { return m_dir.filePath(QStringLiteral("pictures")); }
    QString videoDir() const { return m_dir.filePath(QStringLiteral("videos")); }
    QStringList files(const QString& dir) const;

private:
    QTemporaryDir m_dir;
};

// Records the default sink's monitor for `ms` as 8 kHz mono samples; empty
// without PulseAudio.
std::vector<float> recordMonitor(int ms);
// Relative power of `hz` in 8 kHz samples (Goertzel, mean of 50 ms blocks
// with sound), 0 for silence.
double tonePower(const std::vector<float>& samples, double hz);
double rms(const std::vector<float>& samples);

} // namespace livemedia
