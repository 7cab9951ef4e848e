// The main page's dialogs open in the middle of the monitor that holds the
// main window, on an X server with two monitors (run-two-monitors.sh).
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "app/pagestylemanager.h"
#include "app/qmlregistration.h"
#include "app/qmlwidget.h"
#include "customframelesswidget.h"
#include "ocltestmain.h"
#include "qmltestdoubles.h"
#include "shell/configuremanager.h"
#include "shell/informationnotifier.h"

// Each data row places the main window on one monitor, opens one of its dialogs and compares the
// dialog's geometry with that monitor. The setup checks the screen layout first, because the
// expected positions depend on it.
class tst_DialogScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dialogOpensOnMainWindowMonitor_data();
    void dialogOpensOnMainWindowMonitor();

private:
    QWindow* shownWindow(const QString& title) const;

    QTemporaryDir m_programDir;
    // Deleting the main window also takes m_qml, which is created with it as parent.
    CustomFramelessWidget* m_mainWindow = nullptr;
    QmlWidget* m_qml = nullptr;
};

void tst_DialogScreen::initTestCase()
{
    // The layout checked below comes from the X server, so another platform plugin would make the
    // cases meaningless. A failure in this function stops all rows.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // What Qt makes of the two Xinerama monitors: two screens, both at the
    // origin, the second the larger.
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* s : screens)
        qInfo() << "screen" << s->name() << s->geometry() << s->logicalDotsPerInch();
    QCOMPARE(screens.size(), 2);
    QCOMPARE(screens[0]->geometry(), QRect(0, 0, 1920, 1040));
    QCOMPARE(screens[1]->geometry(), QRect(0, 0, 2560, 1440));

    registerOclQmlTypes();
    QVERIFY(m_programDir.isValid());
    // Points the configuration at an empty temporary directory before it is loaded, so settings on
    // the machine do not affect the dialogs.
    ConfigureManager::setProgramDirForTest(m_programDir.path());
    ConfigureManager::instance()->loadConfigureFile(QDir(m_programDir.path()).filePath("oclTools.ini"));
}

// A fresh main window as the application builds it, for each case.
void tst_DialogScreen::init()
{
    m_mainWindow = new CustomFramelessWidget(1.0, nullptr);
    m_mainWindow->setWindowTitle(QStringLiteral("CorvaneSentra"));
    m_qml = new QmlWidget(m_mainWindow);
    QQmlEngine* engine = m_qml->engine();
    engine->addImportPath(QStringLiteral("qrc:/"));
    QQmlContext* root = engine->rootContext();
    // The hub and the styles must be in the root context before setSource, because MainWindow.qml
    // is created during that call.
    root->setContextProperty(QStringLiteral("DispatchManager"), new TestHub(engine));
    auto* styles = new PageStyleManager(engine);
    styles->setTargetContext(root);
    styles->createInit();
    m_qml->setSource(QUrl(QStringLiteral("qrc:/MainWindow.qml")));
    QCOMPARE(m_qml->status(), QQuickWidget::Ready);
    m_qml->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_mainWindow->setContent(m_qml);
}

void tst_DialogScreen::cleanup()
{
    // m_qml is only cleared, not deleted, since it went with the main window.
    delete m_mainWindow;
    m_mainWindow = nullptr;
    m_qml = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Hidden windows with the same title are passed over. Null means not shown yet, which lets the
// caller poll.
QWindow* tst_DialogScreen::shownWindow(const QString& title) const
{
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (w->title() == title && w->isVisible())
            return w;
    }
    return nullptr;
}

void tst_DialogScreen::dialogOpensOnMainWindowMonitor_data()
{
    // The monitor is an index into QGuiApplication::screens(), and an empty movedTo means that the
    // window stays where it was shown.
    QTest::addColumn<int>("monitor");
    QTest::addColumn<QRect>("mainGeometry");
    QTest::addColumn<QRect>("movedTo");
    QTest::addColumn<QString>("dialog");

    // The window system keeps a window on its screen while it overlaps it,
    // and monitor 2 covers monitor 1: a fresh main window goes on monitor 2
    // where it lies on monitor 2 alone, else on monitor 1.
    const QRect onSecond(1940, 600, 600, 500);
    // Lies inside both monitors, as they share the origin. The rectangle above starts at x 1940,
    // past the 1920 width of monitor 1, and ends at 2539, within the 2560 of monitor 2.
    const QRect onFirst(100, 100, 800, 500);
    // These names choose the branch in the test, where the last one falls to the plain else; a new
    // name needs a branch of its own.
    const QStringList dialogs{QStringLiteral("requested"), QStringLiteral("sign-out"),
                              QStringLiteral("sign-in result"), QStringLiteral("settings")};
    for (const QString& d : dialogs)
        QTest::addRow("monitor 2, %s", qPrintable(d)) << 1 << onSecond << QRect() << d;
    for (const QString& d : dialogs)
        QTest::addRow("monitor 1, %s", qPrintable(d)) << 0 << onFirst << QRect() << d;
    // Shown on monitor 1, then dragged over to monitor 2.
    for (const QString& d : dialogs)
        QTest::addRow("moved to monitor 2, %s", qPrintable(d)) << 1 << onFirst << onSecond << d;
}

void tst_DialogScreen::dialogOpensOnMainWindowMonitor()
{
    QFETCH(int, monitor);
    QFETCH(QRect, mainGeometry);
    QFETCH(QRect, movedTo);
    QFETCH(QString, dialog);

    QScreen* target = QGuiApplication::screens().at(monitor);
    m_mainWindow->setGeometry(mainGeometry);
    m_mainWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_mainWindow));
    // A default QRect is not valid, so the rows without a move skip this block.
    if (movedTo.isValid()) {
        // Waits until the window is really on monitor 1; otherwise the move could be merged with
        // the first placement and no change of monitor would be tested.
        QTRY_COMPARE(m_mainWindow->windowHandle()->screen(), QGuiApplication::screens().at(0));
        m_mainWindow->setGeometry(movedTo);
        mainGeometry = movedTo;
    }
    // Screen and geometry arrive from the window system after the call returns, so both are polled
    // before a dialog is opened.
    QTRY_COMPARE(m_mainWindow->windowHandle()->screen(), target);
    QTRY_COMPARE(m_mainWindow->geometry(), mainGeometry);

    QObject* page = m_qml->rootObject();
    QVERIFY(page);
    QString title;
    if (dialog == QLatin1String("requested")) {
        title = QStringLiteral("服务器消息");
        // This dialog is asked for through the notifier and not by a call on the page, so it
        // covers the path from a C++ request to the QML dialog.
        InformationNotifier::instance()->setMessageBoxInfo(title, QStringLiteral("内容"),
                                                           InformationNotifier::EokType);
    } else if (dialog == QLatin1String("sign-out")) {
        title = QStringLiteral("退出登录提示");
        // invokeMethod returns false when the page has no such function, which fails the row here
        // and not later as a missing window.
        QVERIFY(QMetaObject::invokeMethod(page, "openQuitLoginBox"));
    } else if (dialog == QLatin1String("sign-in result")) {
        title = QStringLiteral("登录结果提示");
        // Untyped QML function parameters are seen from C++ as QVariant, so the arguments have to
        // be passed as that type.
        QVERIFY(QMetaObject::invokeMethod(page, "openMainWindowMessage", Q_ARG(QVariant, title),
                                          Q_ARG(QVariant, QStringLiteral("登录失败"))));
    } else {
        title = QStringLiteral("应用程序设置");
        QVERIFY(QMetaObject::invokeMethod(page, "openSettingPage"));
    }
    QWindow* box = nullptr;
    // The assignment is repeated on each poll, so box holds the window found by the last,
    // successful attempt.
    QTRY_VERIFY((box = shownWindow(title)) != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(box));

    // In the middle of the main window's monitor, and wholly on it.
    const QRect screen = target->geometry();
    const QRect placed = box->geometry();
    qInfo() << dialog << "at" << placed << "main window" << m_mainWindow->geometry() << "on" << target->name();
    // Not enough alone: a dialog centred on monitor 1 also lies inside monitor 2. The centre check
    // separates them, with (959, 519) for the first and (1279, 719) for the second.
    QVERIFY2(screen.contains(placed), qPrintable(QStringLiteral("%1 not inside %2")
                                                     .arg(QVariant(placed).toString(), QVariant(screen).toString())));
    // One pixel is allowed because centres are whole numbers and halving an odd size rounds.
    QVERIFY2(qAbs(placed.center().x() - screen.center().x()) <= 1
                 && qAbs(placed.center().y() - screen.center().y()) <= 1,
             qPrintable(QStringLiteral("dialog centre %1,%2, monitor centre %3,%4")
                            .arg(placed.center().x())
                            .arg(placed.center().y())
                            .arg(screen.center().x())
                            .arg(screen.center().y())));

    // Waits for the dialog to go, since the next row with this title would otherwise find the old
    // window.
    box->setProperty("isVisible", false);
    QTRY_VERIFY(!box->isVisible());
}

OCL_TEST_MAIN(tst_DialogScreen)
#include "tst_dialogscreen.moc"
