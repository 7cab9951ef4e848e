#include <QDebug>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QThreadPool>
#include <QtQuickTest>

#include "app/pagestylemanager.h"
#include "app/qmlregistration.h"
#include "live/display/capturescreen.h"
#include "ocltestmain.h"
#include "qmltestdoubles.h"
#include "shell/configuremanager.h"
#include "testsupport.h"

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
}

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
    // The software renderer paints into the window's backing store, which
    // the platform's screen can read back.
    QImage image;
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

// Each test file gets an engine with the program's registration, its page
// styles on the shipped sheets and a test hub as DispatchManager.
class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        ocltest::prepareProcess();
        registerOclQmlTypes();
        // A program folder with one snapshot for the fly-out.
        static QTemporaryDir programDir;
        ConfigureManager::setProgramDirForTest(programDir.path());
        ConfigureManager::instance()->loadConfigureFile(QDir(programDir.path()).filePath("oclTools.ini"));
        const QDir pictures(QDir(programDir.path()).filePath("MediaFile/Picture"));
        pictures.mkpath(".");
        QImage shot(160, 90, QImage::Format_RGB32);
        shot.fill(Qt::darkCyan);
        shot.save(pictures.filePath("flyout.png"));
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->addImageProvider(QStringLiteral("captureScreen"), new CaptureScreen);
        QQmlContext* root = engine->rootContext();
        auto* hub = new TestHub(engine);
        root->setContextProperty(QStringLiteral("DispatchManager"), hub);
        auto* support = new TestSupport(engine);
        QQmlEngine::setContextForObject(support, root);
        root->setContextProperty(QStringLiteral("TestSupport"), support);
        auto* styles = new PageStyleManager(engine);
        styles->setTargetContext(root);
        styles->createInit();
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_qmlcontrols, Setup)
#include "tst_qmlcontrols.moc"
