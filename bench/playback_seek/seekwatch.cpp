/*
 * Notes when each valid picture reaches a video item and what its stamp says, and turns a row of
 * seek times into printed figures. watchVideoItem() puts a SeekSurface between the item's
 * YuvProvider and the surface it had; from then on present() appends a record and hands the frame
 * on. Records are timed with msNow(), so an input time taken from the same function can be given
 * to firstAfter() to find the picture that answered it. waitFor() keeps the event loop running
 * meanwhile.
 */
#include "seekwatch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QTimer>
#include <QVideoSurfaceFormat>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framestamp.h"
#include "live/display/videoitem.h"
#include "live/display/yuvprovider.h"

namespace playbackseek {

double msNow()
{
    // Starts at the first call, so only differences between two values mean anything.
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return double(clock.nsecsElapsed()) / 1e6;
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    const double until = msNow() + ms;
    while (!done() && msNow() < until) {
        // The 1 ms nested loop lets timers and queued calls run between two tests of done(); a
        // condition that holds at once returns without running any events.
        QEventLoop loop;
        QTimer::singleShot(1, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Asked once more, as the last loop round may have fulfilled the condition after the deadline.
    return done();
}

SeekSurface::SeekSurface(QAbstractVideoSurface* inner, QObject* parent) : QAbstractVideoSurface(parent), m_inner(inner)
{
}

QList<QVideoFrame::PixelFormat> SeekSurface::supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const
{
    // m_inner is a QPointer: if the inner surface is destroyed it reads null, and this surface
    // goes on alone.
    if (m_inner)
        return m_inner->supportedPixelFormats(type);
    if (type != QAbstractVideoBuffer::NoHandle)
        return {};
    return {QVideoFrame::Format_YUV420P};
}

bool SeekSurface::isFormatSupported(const QVideoSurfaceFormat& format) const
{
    return m_inner ? m_inner->isFormatSupported(format) : QAbstractVideoSurface::isFormatSupported(format);
}

QVideoSurfaceFormat SeekSurface::nearestFormat(const QVideoSurfaceFormat& format) const
{
    return m_inner ? m_inner->nearestFormat(format) : format;
}

bool SeekSurface::start(const QVideoSurfaceFormat& format)
{
    // The inner surface goes first; if it refuses, this one stays stopped too, so their states
    // agree.
    if (m_inner && !m_inner->start(format))
        return false;
    return QAbstractVideoSurface::start(format);
}

void SeekSurface::stop()
{
    if (m_inner)
        m_inner->stop();
    QAbstractVideoSurface::stop();
}

bool SeekSurface::present(const QVideoFrame& frame)
{
    if (frame.isValid()) {
        Presented p;
        // Taken before the picture is mapped and read, so that work doesn't add to the measured
        // time.
        p.ms = msNow();
        // map() isn't const, hence the copy; it shares the frame's buffer.
        QVideoFrame picture(frame);
        if (picture.map(QAbstractVideoBuffer::ReadOnly)) {
            const int stride = picture.bytesPerLine(0) > 0 ? picture.bytesPerLine(0) : picture.bytesPerLine();
            const uchar* luma = picture.bits(0) ? picture.bits(0) : picture.bits();
            if (luma && stride >= picture.width()) {
                const FrameStamp::Value v = FrameStamp::read(luma, stride, picture.width(), picture.height());
                p.stamped = v.valid;
                p.number = v.number;
                const FrameStamp::Card c = FrameStamp::readCard(luma, stride, picture.width(), picture.height());
                p.card = c.valid;
                p.second = c.second;
                p.epoch = c.epoch;
            }
            picture.unmap();
        }
        // A picture that couldn't be mapped is still noted, with stamped and card false.
        m_presented.push_back(p);
    }
    return m_inner ? m_inner->present(frame) : true;
}

const Presented* SeekSurface::firstAfter(double t, const std::function<bool(const Presented&)>& matches) const
{
    // Oldest first. The pointer leads into m_presented and holds only until the next present()
    // appends.
    for (const Presented& p : m_presented)
        if (p.ms >= t && matches(p))
            return &p;
    return nullptr;
}

SeekSurface* watchVideoItem(QQuickItem* item)
{
    auto* video = qobject_cast<VideoItem*>(item);
    auto* provider = video ? qobject_cast<YuvProvider*>(video->yuvProvider()) : nullptr;
    if (!provider)
        return nullptr;
    // A repeated call finds the earlier watch, so watches don't stack and its records are kept.
    if (auto* watch = dynamic_cast<SeekSurface*>(provider->videoSurface()))
        return watch;
    auto* watch = new SeekSurface(provider->videoSurface(), video);
    provider->setVideoSurface(watch);
    return watch;
}

QString figures(const std::vector<double>& ms)
{
    std::vector<double> seen;
    for (double v : ms)
        if (v >= 0)
            seen.push_back(v);
    const int missed = int(ms.size() - seen.size());
    if (seen.empty())
        return QStringLiteral("- (all %1 missed)").arg(missed);
    std::sort(seen.begin(), seen.end());
    const auto at = [&](double p) {
        // Nearest rank: for 10 values the median is ceil(5) - 1 = index 4, and p95 is ceil(9.5) -
        // 1 = index 9, the largest.
        const size_t i = size_t(std::ceil(p * double(seen.size()))) - 1;
        return seen[std::min(i, seen.size() - 1)];
    };
    QString text = QStringLiteral("%1 / %2 / %3 (n=%4)")
                       .arg(at(0.5), 6, 'f', 0)
                       .arg(at(0.95), 6, 'f', 0)
                       .arg(seen.back(), 6, 'f', 0)
                       .arg(seen.size());
    if (missed)
        text += QStringLiteral(", %1 missed").arg(missed);
    return text;
}

void printRow(const Row& row)
{
    QString note = row.note;
    if (!row.waiting.empty()) {
        double sum = 0;
        for (int w : row.waiting)
            sum += w;
        note += QStringLiteral("  waiting frames in the VideoItem at the input: mean %1")
                    .arg(sum / double(row.waiting.size()), 0, 'f', 1);
    }
    std::printf("  %-44s %s%s\n", qPrintable(row.what), qPrintable(figures(row.ms)), qPrintable(note));
    std::fflush(stdout);
}

} // namespace playbackseek
