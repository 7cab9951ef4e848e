#include "pagewatch.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QVideoSurfaceFormat>

#include <algorithm>

namespace videopage {

double msNow()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return double(clock.nsecsElapsed()) / 1e6;
}

WatchSurface::WatchSurface(QAbstractVideoSurface* inner, QObject* parent)
    : QAbstractVideoSurface(parent), m_inner(inner)
{
}

QList<QVideoFrame::PixelFormat> WatchSurface::supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const
{
    return m_inner ? m_inner->supportedPixelFormats(type) : QList<QVideoFrame::PixelFormat>();
}

bool WatchSurface::isFormatSupported(const QVideoSurfaceFormat& format) const
{
    return m_inner && m_inner->isFormatSupported(format);
}

QVideoSurfaceFormat WatchSurface::nearestFormat(const QVideoSurfaceFormat& format) const
{
    return m_inner ? m_inner->nearestFormat(format) : format;
}

bool WatchSurface::start(const QVideoSurfaceFormat& format)
{
    if (!m_inner || !m_inner->start(format))
        return false;
    return QAbstractVideoSurface::start(format);
}

void WatchSurface::stop()
{
    if (m_inner)
        m_inner->stop();
    QAbstractVideoSurface::stop();
}

bool WatchSurface::present(const QVideoFrame& frame)
{
    if (frame.isValid())
        m_presented.push_back(msNow());
    return m_inner && m_inner->present(frame);
}

double WatchSurface::firstAfter(double t) const
{
    const auto it = std::lower_bound(m_presented.begin(), m_presented.end(), t);
    return it == m_presented.end() ? -1 : *it;
}

int WatchSurface::countIn(double from, double to) const
{
    return int(std::lower_bound(m_presented.begin(), m_presented.end(), to)
               - std::lower_bound(m_presented.begin(), m_presented.end(), from));
}

void HostWindow::watchScene(QQuickWindow* window)
{
    // The QML host renders on this (the GUI) thread; direct calls are in order.
    connect(
        window, &QQuickWindow::beforeSynchronizing, this, [this] { m_syncStart = msNow(); }, Qt::DirectConnection);
    connect(
        window, &QQuickWindow::afterRendering, this,
        [this, window] {
            m_renders.push_back({m_syncStart < 0 ? msNow() : m_syncStart, msNow()});
            m_syncStart = -1;
            if (m_renderer.isEmpty()) {
                if (QOpenGLContext* gl = window->openglContext())
                    m_renderer = reinterpret_cast<const char*>(gl->functions()->glGetString(GL_RENDERER));
            }
        },
        Qt::DirectConnection);
}

bool HostWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::UpdateRequest)
        m_swaps.push_back(msNow());
    return handled;
}

double HostWindow::swapAfterRenderAfter(double t) const
{
    const auto render = std::find_if(m_renders.begin(), m_renders.end(), [t](const Render& r) { return r.end >= t; });
    if (render == m_renders.end())
        return -1;
    const auto swap = std::lower_bound(m_swaps.begin(), m_swaps.end(), render->end);
    return swap == m_swaps.end() ? -1 : *swap;
}

int HostWindow::swapsIn(double from, double to) const
{
    return int(std::lower_bound(m_swaps.begin(), m_swaps.end(), to)
               - std::lower_bound(m_swaps.begin(), m_swaps.end(), from));
}

std::vector<double> HostWindow::renderMsIn(double from, double to) const
{
    std::vector<double> out;
    for (const Render& r : m_renders)
        if (r.end >= from && r.end < to)
            out.push_back(r.end - r.start);
    return out;
}

} // namespace videopage
