#include "testsupport.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

namespace {
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The offscreen platform's own complaint about flushing a hidden window.
    const bool platformNoise = text.startsWith(QLatin1String("QBackingStore::flush() called for"));
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !platformNoise)
        TestSupport::addWarning(text);
    if (g_previous)
        g_previous(type, context, text);
}
} // namespace

void TestSupport::captureWarnings()
{
    const QtMessageHandler current = qInstallMessageHandler(collect);
    if (current != collect)
        g_previous = current;
    g_warnings.clear();
}

void TestSupport::addWarning(const QString& text)
{
    g_warnings << text;
}

QString TestSupport::saveWindowImage(QObject* window, const QString& name)
{
    auto* quickWindow = qobject_cast<QQuickWindow*>(window);
    if (!quickWindow)
        return QString();
    // The window renders its own scene into the picture, so windows of
    // other tests on the same X screen never show in it; reading the
    // screen back is the fallback.
    quickWindow->update();
    QTest::qWait(20);
    QImage image = quickWindow->grabWindow();
    for (int i = 0; i < 50 && image.isNull(); ++i) {
        quickWindow->update();
        QTest::qWait(20);
        if (QScreen* screen = quickWindow->screen())
            image = screen->grabWindow(quickWindow->winId()).toImage();
    }
    if (image.isNull())
        qWarning() << "cannot grab" << quickWindow->title() << quickWindow->isExposed();
    QDir dir(QString::fromUtf8(qgetenv("OCL_BINARY_DIR")));
    dir.mkpath(QStringLiteral("qml-shots"));
    const QString path = dir.filePath(QStringLiteral("qml-shots/") + name + QStringLiteral(".png"));
    return !image.isNull() && image.save(path, "PNG") ? path : QString();
}

bool TestSupport::waitExposed(QObject* window)
{
    auto* w = qobject_cast<QWindow*>(window);
    return w && w->isVisible() && QTest::qWaitForWindowExposed(w);
}

int TestSupport::windowCount(const QString& title) const
{
    int count = 0;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        count += w->title() == title ? 1 : 0;
    return count;
}

int TestSupport::visibleWindowCount(const QString& title) const
{
    int count = 0;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        count += (w->title() == title && w->isVisible()) ? 1 : 0;
    return count;
}

void TestSupport::flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList TestSupport::takeWarnings()
{
    const QStringList out = g_warnings;
    g_warnings.clear();
    return out;
}

void TestSupport::collectGarbage()
{
    if (auto* engine = qmlEngine(this))
        engine->collectGarbage();
}
