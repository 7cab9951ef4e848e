#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtQuickTest>

#include "app/pagestylemanager.h"
#include "app/qmlregistration.h"
#include "live/display/capturescreen.h"
#include "ocltestmain.h"
#include "qmltestdoubles.h"
#include "quicktestmain.h"
#include "shell/configuremanager.h"
#include "testsupport.h"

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

OCL_QUICK_TEST_MAIN(tst_qmlcontrols, Setup)
#include "tst_qmlcontrols.moc"
