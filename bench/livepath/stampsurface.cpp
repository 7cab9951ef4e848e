/*
 * Turns pictures into records of a time and a frame number. A presented frame is timed, mapped and
 * read through stampOf, and the record is appended to the list; stampNow does the same for a raw
 * I420 buffer. Both take the time before reading, so the reading does not delay it, and both
 * accept only a valid stamp of lens 0.
 */
#include "stampsurface.h"

#include <QByteArray>

#include "arrivaltap.h"

namespace livepath {

FrameStamp::Value stampOf(const uchar* luma, int stride, int width, int height, qint64 bytes)
{
    // The 64-bit product cannot overflow; 1280x720 at stride 1280 needs 921600 bytes.
    if (!luma || width <= 0 || height <= 0 || stride < width || bytes < qint64(stride) * height)
        return {};
    return FrameStamp::read(luma, stride, width, height);
}

Stamped stampNow(const QByteArray& i420, int width, int height)
{
    Stamped s;
    s.ms = nowMs();
    const FrameStamp::Value v =
        stampOf(reinterpret_cast<const uchar*>(i420.constData()), width, width, height, i420.size());
    s.stamped = v.valid && v.lens == 0;
    s.number = v.number;
    return s;
}

QList<QVideoFrame::PixelFormat> StampSurface::supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const
{
    if (type != QAbstractVideoBuffer::NoHandle)
        return {};
    return {QVideoFrame::Format_YUV420P};
}

bool StampSurface::present(const QVideoFrame& frame)
{
    if (!frame.isValid()) {
        ++m_blanks;
        return true;
    }
    Stamped s;
    s.ms = nowMs();
    QVideoFrame picture(frame);
    if (picture.map(QAbstractVideoBuffer::ReadOnly)) {
        const FrameStamp::Value v = stampOf(picture.bits(), picture.bytesPerLine(), picture.width(),
                                            picture.height(), picture.mappedBytes());
        s.stamped = v.valid && v.lens == 0;
        s.number = v.number;
        picture.unmap();
    }
    // A frame that could not be mapped is still recorded, unstamped.
    m_shown.append(s);
    return true;
}

} // namespace livepath
