#pragma once

#include <QQuickImageProvider>

// Image provider "captureScreen": serves saved snapshots from the picture
// folder to the pages ("image://captureScreen/<file name>").
class CaptureScreen : public QQuickImageProvider
{
public:
    CaptureScreen();
    // Called on the QML engine's image loading thread.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};
