#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QThreadPool>
#include <QtQuickTest>

#include "ocltestmain.h"
#include "pageengine.h"
#include "qmltestdoubles.h"
#include "quicktestmain.h"
#include "shell/configuremanager.h"

// Each test file gets an engine with the program's registration, its page
// styles on the shipped sheets and a test hub as DispatchManager.
class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        // A program folder with one snapshot for the fly-out.
        const QDir pictures(QDir(ocltest::preparePageProcess()).filePath("MediaFile/Picture"));
        pictures.mkpath(".");
        QImage shot(160, 90, QImage::Format_RGB32);
        shot.fill(Qt::darkCyan);
        shot.save(pictures.filePath("flyout.png"));
    }

    void qmlEngineAvailable(QQmlEngine* engine) { ocltest::setUpPageEngine(engine, new TestHub(engine)); }
};

OCL_QUICK_TEST_MAIN(tst_qmlcontrols, Setup)
#include "tst_qmlcontrols.moc"
