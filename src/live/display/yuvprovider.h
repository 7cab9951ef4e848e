#pragma once

#include <QAbstractVideoSurface>
#include <QObject>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSurfaceFormat>

// Hands a VideoItem's frames to the video surface of the VideoOutput inside it.
class YuvProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractVideoSurface* videoSurface READ videoSurface WRITE setVideoSurface)
public:
    explicit YuvProvider(QObject* parent = nullptr);

    QAbstractVideoSurface* videoSurface() const { return m_surface.data(); }
    void setVideoSurface(QAbstractVideoSurface* surface);

public slots:
    void onNewVideoContentReceived(QVideoFrame frame);

private:
    QPointer<QAbstractVideoSurface> m_surface;
    QVideoSurfaceFormat m_format;
};
