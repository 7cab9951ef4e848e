#include "testsupport.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

namespace {
// Warnings come from any thread: the scene graph's render thread, workers.
QMutex g_warningsLock;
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
    QMutexLocker lock(&g_warningsLock);
    g_warnings.clear();
}

void TestSupport::addWarning(const QString& text)
{
    QMutexLocker lock(&g_warningsLock);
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

bool TestSupport::waitForFrame(QObject* itemOrWindow, int timeoutMs)
{
    QQuickWindow* window = qobject_cast<QQuickWindow*>(itemOrWindow);
    if (!window)
        if (auto* item = qobject_cast<QQuickItem*>(itemOrWindow))
            window = item->window();
    if (!window)
        return false;
    // The render thread's signal is queued to this thread's receiver, which
    // goes with this call: a late frame finds no one to tell.
    int frames = 0;
    QObject receiver;
    QObject::connect(window, &QQuickWindow::frameSwapped, &receiver, [&frames] { ++frames; }, Qt::QueuedConnection);
    window->update();
    QElapsedTimer timer;
    timer.start();
    // As TestCase's own wait, the deletes that destroy() and the views queued run too.
    while (frames == 0 && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return frames > 0;
}

void TestSupport::typeInto(QObject* item, const QString& text)
{
    if (!item)
        return;
    for (const QChar c : text)
        keyInto(item, c.isDigit() ? Qt::Key_0 + c.digitValue() : c.toUpper().unicode(), QString(c));
    keyInto(item, Qt::Key_Return, QStringLiteral("\r"));
}

void TestSupport::keyInto(QObject* item, int key, const QString& text)
{
    if (!item)
        return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(item, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(item, &release);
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
    QMutexLocker lock(&g_warningsLock);
    const QStringList out = g_warnings;
    g_warnings.clear();
    return out;
}

void TestSupport::collectGarbage()
{
    if (auto* engine = qmlEngine(this))
        engine->collectGarbage();
}
