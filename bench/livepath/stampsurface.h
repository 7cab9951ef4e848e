#pragma once
// The surface a VideoItem's provider hands its frames to, in place of a
// VideoOutput's: notes the time of every hand-over and the frame number read
// from the picture's stamp, and counts the blank frames. Keeps no picture.

#include <QAbstractVideoSurface>
#include <QVector>

#include <cstdint>

#include "framestamp.h"

class QByteArray;

namespace livepath {

struct Stamped
{
    uint32_t number = 0;
    bool stamped = false; // the stamp could be read
    double ms = 0;        // ms since the epoch
};

// The stamp of a tightly packed I420 picture; not valid when it is too short.
FrameStamp::Value stampOf(const uchar* luma, int stride, int width, int height, qint64 bytes);
Stamped stampNow(const QByteArray& i420, int width, int height);

class StampSurface : public QAbstractVideoSurface
{
public:
    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const override;
    bool present(const QVideoFrame& frame) override;

    const QVector<Stamped>& shown() const { return m_shown; }
    int blanks() const { return m_blanks; }

private:
    QVector<Stamped> m_shown;
    int m_blanks = 0;
};

} // namespace livepath
