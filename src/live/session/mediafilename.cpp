#include "live/session/mediafilename.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include "shell/configuremanager.h"

namespace {

QMutex& reservedMutex()
{
    static QMutex mutex;
    return mutex;
}

QSet<QString>& reservedPaths()
{
    static QSet<QString> paths;
    return paths;
}

constexpr int kMaxSuffixNumber = 9999;

} // namespace

QString MediaFileName::folderPath(const QString& folder)
{
    return QDir::cleanPath(QDir(ConfigureManager::programDir()).absoluteFilePath(folder));
}

QString MediaFileName::reserve(const QString& folder, const QString& base, const QString& suffix)
{
    const QDir dir(folderPath(folder));
    QMutexLocker lock(&reservedMutex());
    for (int n = 0; n <= kMaxSuffixNumber; ++n) {
        const QString name = n == 0 ? QStringLiteral("%1.%2").arg(base, suffix)
                                    : QStringLiteral("%1-%2.%3").arg(base).arg(n).arg(suffix);
        const QString path = dir.filePath(name);
        if (reservedPaths().contains(path) || QFileInfo::exists(path))
            continue;
        reservedPaths().insert(path);
        return path;
    }
    return QString();
}

void MediaFileName::release(const QString& path)
{
    QMutexLocker lock(&reservedMutex());
    reservedPaths().remove(path);
}
