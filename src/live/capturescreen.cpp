/*
 * Answers every image request with a null QImage and, if asked, an invalid size.
 */
#include "capturescreen.h"

CaptureScreen::CaptureScreen() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage CaptureScreen::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    Q_UNUSED(id);
    Q_UNUSED(requestedSize);
    if (size)
        *size = QSize();
    return QImage();
}
