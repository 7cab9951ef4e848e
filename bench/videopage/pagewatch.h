#pragma once
// What the video page shows, as the screen gets it: a surface that sits in
// front of a cell's VideoOutput surface and notes each picture the cell's
// VideoItem presents, the top-level window that notes each composed frame
// (the swap), and the scene graph's sync and render times.

#include <QAbstractVideoSurface>
#include <QPointer>
#include <QWidget>

#include <vector>

class QQuickWindow;

namespace videopage {

// ms on one monotonic clock since the bench started. GUI thread.
double msNow();

// Forwards everything to the VideoOutput's surface and notes the time of
// every valid picture presented to it.
class WatchSurface : public QAbstractVideoSurface
{
public:
    explicit WatchSurface(QAbstractVideoSurface* inner, QObject* parent = nullptr);

    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const override;
    bool isFormatSupported(const QVideoSurfaceFormat& format) const override;
    QVideoSurfaceFormat nearestFormat(const QVideoSurfaceFormat& format) const override;
    bool start(const QVideoSurfaceFormat& format) override;
    void stop() override;
    bool present(const QVideoFrame& frame) override;

    // Time of the first picture presented at or after t, or -1.
    double firstAfter(double t) const;
    // Pictures presented in [from, to).
    int countIn(double from, double to) const;

private:
    QPointer<QAbstractVideoSurface> m_inner;
    std::vector<double> m_presented;
};

// The top-level window around the page's QML host: its UpdateRequest
// composes the page's rendered texture onto the window and swaps.
class HostWindow : public QWidget
{
public:
    // Follows the scene graph of the host's offscreen window.
    void watchScene(QQuickWindow* window);

    // Time of the first swap whose composition followed a scene render that
    // ended at or after t, or -1.
    double swapAfterRenderAfter(double t) const;
    int swapsIn(double from, double to) const;
    // Sync plus render durations (ms) of the scene frames that ended in [from, to).
    std::vector<double> renderMsIn(double from, double to) const;
    QByteArray glRenderer() const { return m_renderer; }

protected:
    bool event(QEvent* event) override;

private:
    struct Render
    {
        double start;
        double end;
    };
    std::vector<double> m_swaps;
    std::vector<Render> m_renders;
    double m_syncStart = -1;
    QByteArray m_renderer;
};

} // namespace videopage
