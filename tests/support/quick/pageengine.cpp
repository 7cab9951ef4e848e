/*
 * Sets up page tests in two steps: preparePageProcess() readies the process, its QML types and its
 * settings, then setUpPageEngine() fills an engine's root context.
 */
#include "pageengine.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>

#include "app/pagestylemanager.h"
#include "app/qmlregistration.h"
#include "live/display/capturescreen.h"
#include "ocltestmain.h"
#include "shell/configuremanager.h"
#include "testsupport.h"

namespace ocltest {

QString preparePageProcess()
{
    prepareProcess();
    registerOclQmlTypes();
    // Static, so the folder outlives this call and the returned path stays usable.
    static QTemporaryDir programDir;
    ConfigureManager::setProgramDirForTest(programDir.path());
    ConfigureManager::instance()->loadConfigureFile(QDir(programDir.path()).filePath("oclTools.ini"));
    return programDir.path();
}

void setUpPageEngine(QQmlEngine* engine, QObject* hub)
{
    engine->addImportPath(QStringLiteral("qrc:/"));
    // The engine takes ownership of the provider.
    engine->addImageProvider(QStringLiteral("captureScreen"), new CaptureScreen);
    QQmlContext* root = engine->rootContext();
    root->setContextProperty(QStringLiteral("DispatchManager"), hub);
    auto* support = new TestSupport(engine);
    // An object made in C++ has no QML context of its own; with this one, qmlEngine() in
    // TestSupport::collectGarbage() finds the engine.
    QQmlEngine::setContextForObject(support, root);
    root->setContextProperty(QStringLiteral("TestSupport"), support);
    auto* styles = new PageStyleManager(engine);
    styles->setTargetContext(root);
    styles->createInit();
}

} // namespace ocltest
