#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

struct AVFrame;

// Media made at run time by the ffmpeg CLI and read back with libavformat.
namespace media {

// One encoded packet; `bytes` holds `size` bytes followed by the zeroed input
// padding the decoders may read.
struct EncodedUnit
{
    QByteArray bytes;
    int size = 0;
    bool key = false;
    const char* data() const { return bytes.constData(); }
};

// A picture copied as tightly packed planar YUV 4:2:0.
struct YuvPicture
{
    int width = 0;
    int height = 0;
    QByteArray planes;
    bool operator==(const YuvPicture& o) const
    {
        return width == o.width && height == o.height && planes == o.planes;
    }
};

struct RecordingInfo
{
    bool opened = false;
    int videoCodec = 0;
    int videoProfile = 0;
    int width = 0;
    int height = 0;
    int fpsNum = 0;
    int fpsDen = 0;
    int videoPackets = 0;
    QVector<int64_t> videoPts; // in 1/15
    int audioCodec = 0;
    int audioProfile = 0;
    int sampleRate = 0;
    int channels = 0;
    int audioPackets = 0;
    int64_t audioSamples = 0; // decoded, after the encoder delay is skipped
    int decodeErrors = 0;
    YuvPicture firstPicture;
};

QString ffmpegProgram();
// Runs ffmpeg quietly (-v error) with the given arguments; false with the
// output in *error when it fails.
bool runFfmpeg(const QStringList& args, QString* error = nullptr);
// ffmpeg's complete output (stdout and stderr) and exit code.
QString ffmpegOutput(const QStringList& args, int* exitCode);
// ffprobe's output (stdout only) and exit code.
QString ffprobeOutput(const QStringList& args, int* exitCode);

QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);

// Packets of a file through the given demuxer ("h264", "hevc", "aac", ...).
QVector<EncodedUnit> readPackets(const QString& path, const char* demuxer);
EncodedUnit padded(const QByteArray& data);

YuvPicture copyYuv(const AVFrame* frame);
// BGRA of a YUV picture by a scaler of its own (bicubic, as the client does),
// rows packed.
QByteArray referenceBgra(const AVFrame* frame);
// Packed rows of a one-plane picture with 4 bytes per pixel.
QByteArray packedBgra(const AVFrame* frame);

RecordingInfo probeRecording(const QString& path);

// Mean absolute difference of two luma planes of the same size.
double lumaDifference(const YuvPicture& a, const YuvPicture& b);

} // namespace media
