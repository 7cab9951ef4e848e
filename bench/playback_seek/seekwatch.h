#pragma once
// What the seek benchmark watches: a surface in front of a VideoItem's
// (forwarding to the VideoOutput's surface when there is one) that notes
// every picture presented with the stamp read from it, the frame number of
// a cloud clip or the recorded second and epoch of a card picture; and the
// figures of a row of seeks.

#include <QAbstractVideoSurface>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QQuickItem;

namespace playbackseek {

// ms on one monotonic clock since the bench started.
double msNow();
// Runs the event loop until done() or ms passed; done()'s last value.
bool waitFor(const std::function<bool()>& done, int ms);

struct Presented
{
    double ms = 0;
    bool stamped = false;
    uint32_t number = 0; // the frame number of the band
    bool card = false;   // the card rows could be read
    uint32_t second = 0; // recorded second (card)
    uint32_t epoch = 0;  // stream epoch (card)
};

class SeekSurface : public QAbstractVideoSurface
{
public:
    explicit SeekSurface(QAbstractVideoSurface* inner = nullptr, QObject* parent = nullptr);

    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const override;
    bool isFormatSupported(const QVideoSurfaceFormat& format) const override;
    QVideoSurfaceFormat nearestFormat(const QVideoSurfaceFormat& format) const override;
    bool start(const QVideoSurfaceFormat& format) override;
    void stop() override;
    bool present(const QVideoFrame& frame) override;

    // The first picture presented at or after t that matches, or null.
    const Presented* firstAfter(double t, const std::function<bool(const Presented&)>& matches) const;
    const Presented* last() const { return m_presented.empty() ? nullptr : &m_presented.back(); }
    int count() const { return int(m_presented.size()); }

private:
    QPointer<QAbstractVideoSurface> m_inner;
    std::vector<Presented> m_presented;
};

// Puts a SeekSurface in front of the video item's provider (once) and returns it.
SeekSurface* watchVideoItem(QQuickItem* videoItem);

// Seek times of one row, ms; a miss is -1.
struct Row
{
    QString what;
    std::vector<double> ms;
    QString note;
    std::vector<int> waiting; // the VideoItem's waiting frames at each input
};
// "median / p95 / max (n), k missed".
QString figures(const std::vector<double>& ms);
void printRow(const Row& row);

} // namespace playbackseek
