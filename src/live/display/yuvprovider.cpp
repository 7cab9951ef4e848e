#include "live/display/yuvprovider.h"

YuvProvider::YuvProvider(QObject* parent) : QObject(parent) {}

void YuvProvider::setVideoSurface(QAbstractVideoSurface* surface)
{
    if (m_surface && m_surface != surface && m_surface->isActive())
        m_surface->stop();
    m_surface = surface;
    if (m_surface && m_format.isValid()) {
        m_format = m_surface->nearestFormat(m_format);
        m_surface->start(m_format);
    }
}

void YuvProvider::onNewVideoContentReceived(QVideoFrame frame)
{
    m_format = QVideoSurfaceFormat(frame.size(), frame.pixelFormat());
    if (!m_surface)
        return;
    if (m_surface->isActive())
        m_surface->stop();
    m_format = m_surface->nearestFormat(m_format);
    m_surface->start(m_format);
    m_surface->present(frame);
}
