#include "live/display/capturescreen.h"

#include <QDir>
#include <QFileInfo>

#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"

CaptureScreen::CaptureScreen() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage CaptureScreen::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    if (size)
        *size = QSize();
    // Only a plain file name inside the picture folder is served.
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')) ||
        id.contains(QLatin1String("..")))
        return QImage();
    const QString folder =
        ConfigureManager::instance()->getAppDir(toInt(OclEnum::AppDir::eGetCapturePictureDir));
    QDir dir(folder);
    if (dir.isRelative())
        dir.setPath(QDir(ConfigureManager::programDir()).filePath(folder));
    const QString canonicalFolder = QFileInfo(dir.path()).canonicalFilePath();
    const QFileInfo file(dir.filePath(id));
    const QString canonicalFile = file.canonicalFilePath();
    if (canonicalFolder.isEmpty() || canonicalFile.isEmpty() ||
        QFileInfo(canonicalFile).path() != canonicalFolder)
        return QImage();

    QImage image(canonicalFile);
    if (image.isNull())
        return QImage();
    if (size)
        *size = image.size();
    if (requestedSize.isValid())
        return image.scaled(requestedSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return image;
}
