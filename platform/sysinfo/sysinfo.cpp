#include "sysinfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace sysinfo {
namespace {
DpiProvider& provider()
{
    static DpiProvider p;
    return p;
}

VersionProvider& versionProvider()
{
    static VersionProvider p;
    return p;
}
} // namespace

QString productVersionOf(const QString& exeFileName)
{
    if (versionProvider())
        return versionProvider()(exeFileName);
    if (exeFileName.isEmpty())
        return QString();
    // The version resource lives in the executable the build made; any copy
    // of it, whatever folder it runs from, carries the same version.
    const QString running = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (exeFileName == running)
        return QStringLiteral(OCL_APP_VERSION);
    return QString();
}

int foregroundWindowDpi(bool* ok)
{
    bool dummy = false;
    bool& good = ok ? *ok : dummy;
    good = false;
    if (provider())
        return provider()(&good);
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    QScreen* screen = nullptr;
    if (QWindow* w = QGuiApplication::focusWindow())
        screen = w->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    good = true;
    return qRound(screen->logicalDotsPerInch());
}

void setDpiProviderForTest(DpiProvider p)
{
    provider() = std::move(p);
}

void setVersionProviderForTest(VersionProvider p)
{
    versionProvider() = std::move(p);
}

} // namespace sysinfo
