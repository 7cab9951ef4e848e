#pragma once

#include <QQuickImageProvider>

// Image provider "captureScreen": serves saved snapshots to the pages.
class CaptureScreen : public QQuickImageProvider
{
public:
    CaptureScreen();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
