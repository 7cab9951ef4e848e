/*
 * Shows the frameless window and checks that it reports keys, mouse releases, button clicks and
 * close requests through its signals, while its content still receives the same input. Tests that
 * inject input first wait until the window is exposed, then attach signal spies, so only the input
 * under test is counted. The remaining tests cover full screen, dragging by the title bar, the
 * login label and scaling. Some events are delivered by hand with the spontaneous mark set,
 * because the window must tell the window system's requests from the program's own. A slot ending
 * in _data fills the table for the test named before that ending.
 */
#include "customframelesswidget.h"
#include "ocltestmain.h"

#include <QCloseEvent>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QToolButton>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace {

// Content that records what reaches it, to prove the window only watches.
class RecordingWidget : public QWidget
{
public:
    // One entry for each press, in order of arrival; key releases are not recorded, so a press and
    // release pair leaves a single entry.
    QList<int> keys;
    // Positions are in this widget's own coordinates, not the window's.
    QList<QPoint> releases;

protected:
    // Accepting the key stops Qt from passing it on to the parent widgets. A signal from the
    // window therefore cannot come from the key merely bubbling up unhandled.
    void keyPressEvent(QKeyEvent* e) override
    {
        keys << e->key();
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        releases << e->pos();
        e->accept();
    }
};

struct Fixture
{
    // Scale 1.0 gives a title bar 30 pixels high, the figure releaseInContentCoordinates counts
    // on.
    CustomFramelessWidget window{1.0};
    RecordingWidget* content = new RecordingWidget;

    // show() only requests the window; exposure comes later through the event loop, so a test
    // calls shown() before it sends input.
    Fixture()
    {
        window.setWindowTitle(QStringLiteral("CorvaneSentra"));
        window.setContent(content);
        window.resize(800, 600);
        window.show();
    }
    // Returns false on a timeout. The caller wraps it in QVERIFY, since that macro leaves only the
    // function it stands in and has to end the test itself.
    bool shown() { return QTest::qWaitForWindowExposed(&window); }
};

// Delivers an event as the window system would (sendEvent clears the flag).
bool deliverSpontaneous(QObject* target, QEvent* event)
{
    // Delivery is synchronous and the event stays with the caller, who can read its accepted flag
    // afterwards.
    QSpontaneKeyEvent::setSpontaneous(event);
    return qApp->notify(target, event);
}

// Hands both events straight to the target, so neither keyboard focus nor an active window is
// needed. Everything has been delivered on return and spies can be read at once.
void sendKey(QWidget* target, Qt::Key key, bool autoRepeat)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    deliverSpontaneous(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
    deliverSpontaneous(target, &release);
}

} // namespace

class WindowTest : public QObject
{
    Q_OBJECT
private slots:
    // Escape is among the rows because it also ends full screen; in a normal window it must be
    // reported like any other key.
    void keyPressReportedOnce_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("autoRepeat");
        QTest::newRow("space") << int(Qt::Key_Space) << false;
        QTest::newRow("letter") << int(Qt::Key_A) << false;
        QTest::newRow("escape") << int(Qt::Key_Escape) << false;
        // Same key as the first row, so only the repeat flag can explain a different signal count.
        QTest::newRow("auto-repeat") << int(Qt::Key_Space) << true;
    }

    void keyPressReportedOnce()
    {
        QFETCH(int, key);
        QFETCH(bool, autoRepeat);
        Fixture f;
        QVERIFY(f.shown());
        QSignalSpy spy(&f.window, &CustomFramelessWidget::signalWindowKeyPress);
        sendKey(f.content, Qt::Key(key), autoRepeat);
        QCOMPARE(f.content->keys, QList<int>{key});
        // A repeated press still reaches the content, as checked above, but the window must not
        // report it: a held key counts as one press.
        QCOMPARE(spy.count(), autoRepeat ? 0 : 1);
        // Without an emission the spy is empty and at(0) would be out of range, hence the
        // condition.
        if (!autoRepeat)
            QCOMPARE(spy.at(0).at(0).value<Qt::Key>(), Qt::Key(key));
    }

    void releaseInContentCoordinates()
    {
        Fixture f;
        QVERIFY(f.shown());
        // Makes sure the two coordinate systems differ. With an offset of at least 30, a release
        // reported relative to the window would have y of 51 or more instead of 21, and the last
        // check would catch it.
        QVERIFY(f.content->mapTo(&f.window, QPoint(0, 0)).y() >= 30); // below the title bar
        QSignalSpy spy(&f.window, &CustomFramelessWidget::signalMouseReleaseEvent);
        QTest::mouseClick(f.content, Qt::LeftButton, Qt::NoModifier, QPoint(37, 21));
        QCOMPARE(f.content->releases, QList<QPoint>{QPoint(37, 21)});
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toPoint(), QPoint(37, 21));
    }

    // A QML host: keys and clicks reach the scene and the window's signals.
    void qmlContentStillGetsEvents()
    {
        QTemporaryDir tmp;
        const QString qml = QDir(tmp.path()).filePath(QStringLiteral("Content.qml"));
        QFile file(qml);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The root item takes focus and accepts each key, and the mouse area covers it completely.
        // lastRelease starts at (-1, -1), which no click inside the item can produce, so a lost
        // release is noticed.
        file.write("import QtQuick 2.15\n"
                   "Item {\n"
                   "  property int lastKey: 0\n"
                   "  property point lastRelease: Qt.point(-1, -1)\n"
                   "  focus: true\n"
                   "  Keys.onPressed: { lastKey = event.key; event.accepted = true }\n"
                   "  MouseArea { anchors.fill: parent\n"
                   "    onReleased: parent.lastRelease = Qt.point(mouse.x, mouse.y) }\n"
                   "}\n");
        // Writes out the buffered text; the QML engine reads the file by its path further down.
        file.close();

        // Input delivery is under test, not drawing: no OpenGL needed.
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
        CustomFramelessWidget window(1.0);
        // Created after the backend was chosen, because Qt settles the scene graph backend with
        // the first Quick window.
        auto* host = new QQuickWidget(&window);
        // The root item grows with the host, so item and host coordinates are the same and the
        // click at (120, 45) lands in the mouse area.
        host->setResizeMode(QQuickWidget::SizeRootObjectToView);
        host->setSource(QUrl::fromLocalFile(qml));
        // A local file is loaded inside setSource(), so the status is already final here.
        QVERIFY2(host->status() == QQuickWidget::Ready, qPrintable(QString::number(host->status())));
        window.setContent(host);
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A QML item has active focus only while its window is active and the host widget has
        // focus. Activation arrives through the event loop, which is why the check below retries.
        window.activateWindow();
        host->setFocus();
        QTRY_VERIFY(host->rootObject()->hasActiveFocus());

        QSignalSpy keys(&window, &CustomFramelessWidget::signalWindowKeyPress);
        QSignalSpy releases(&window, &CustomFramelessWidget::signalMouseReleaseEvent);
        QTest::keyClick(host, Qt::Key_Space);
        QCOMPARE(host->rootObject()->property("lastKey").toInt(), int(Qt::Key_Space));
        QCOMPARE(keys.count(), 1);
        QCOMPARE(keys.at(0).at(0).value<Qt::Key>(), Qt::Key_Space);

        QTest::mouseClick(host, Qt::LeftButton, Qt::NoModifier, QPoint(120, 45));
        QCOMPARE(host->rootObject()->property("lastRelease").toPointF(), QPointF(120, 45));
        QCOMPARE(releases.count(), 1);
        QCOMPARE(releases.at(0).at(0).toPoint(), QPoint(120, 45));
    }

    void buttonsReportTheirType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("quit");
        QTest::newRow("login") << int(CustomFramelessWidget::eLoginButton) << false;
        QTest::newRow("settings") << int(CustomFramelessWidget::eSettingButton) << false;
        // Only the close button also asks the program to quit.
        QTest::newRow("close") << int(CustomFramelessWidget::eCloseButton) << true;
    }

    void buttonsReportTheirType()
    {
        QFETCH(int, type);
        QFETCH(bool, quit);
        Fixture f;
        QVERIFY(f.shown());
        QSignalSpy clicked(&f.window, &CustomFramelessWidget::signalButtonClicked);
        QSignalSpy quits(&f.window, &CustomFramelessWidget::signalQuitApp);
        QToolButton* b = f.window.button(CustomFramelessWidget::ButtonType(type));
        // Ends the test on a missing button before the pointer is used for the click.
        QVERIFY(b && b->isVisible());
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).value<QToolButton*>(), b);
        QCOMPARE(clicked.at(0).at(1).value<CustomFramelessWidget::ButtonType>(), CustomFramelessWidget::ButtonType(type));
        QCOMPARE(quits.count(), quit ? 1 : 0);
        QVERIFY(f.window.isVisible()); // closing is the program's decision
    }

    void windowManagerCloseIsIgnored()
    {
        Fixture f;
        QVERIFY(f.shown());
        QSignalSpy quits(&f.window, &CustomFramelessWidget::signalQuitApp);
        // A new event starts out accepted, so finding it not accepted proves that the window
        // refused it.
        QCloseEvent event;
        deliverSpontaneous(&f.window, &event);
        QVERIFY(!event.isAccepted());
        QCOMPARE(quits.count(), 1);
        QVERIFY(f.window.isVisible());
    }

    void programCloseIsAccepted()
    {
        Fixture f;
        QVERIFY(f.shown());
        QSignalSpy quits(&f.window, &CustomFramelessWidget::signalQuitApp);
        // close() sends an event without the spontaneous mark. It must go through and must not ask
        // to quit again, unlike the window manager's request above.
        QVERIFY(f.window.close());
        QVERIFY(!f.window.isVisible());
        QCOMPARE(quits.count(), 0);
    }

    void fullScreenEnterAndLeave_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("call") << false;
        QTest::newRow("escape") << true;
    }

    void fullScreenEnterAndLeave()
    {
        QFETCH(bool, byEscape);
        Fixture f;
        QVERIFY(f.shown());
        f.window.showFullScreenEnter(true);
        QTRY_VERIFY(f.window.isFullScreen());
        QVERIFY(!f.window.titleBar()->isVisible());
        // Content at the origin shows that the hidden title bar has also given up its space; the
        // layout may need a few event loop rounds for that.
        QTRY_COMPARE(f.content->mapTo(&f.window, QPoint(0, 0)), QPoint(0, 0));

        QSignalSpy keys(&f.window, &CustomFramelessWidget::signalWindowKeyPress);
        // Escape goes to the content, not the window. It must leave full screen and still reach
        // both the content and the signal.
        if (byEscape)
            sendKey(f.content, Qt::Key_Escape, false);
        else
            f.window.showFullScreenEnter(false);
        QTRY_VERIFY(!f.window.isFullScreen());
        QVERIFY(f.window.titleBar()->isVisible());
        QCOMPARE(keys.count(), byEscape ? 1 : 0);
        if (byEscape)
            QCOMPARE(f.content->keys, QList<int>{Qt::Key_Escape});
    }

    void loginButtonFollowsStatus()
    {
        Fixture f;
        QToolButton* login = f.window.button(CustomFramelessWidget::eLoginButton);
        // The label names the action on offer: log in while the status is false, log out while it
        // is true. No exposure is needed to read it.
        QCOMPARE(login->text(), QStringLiteral("登录"));
        QCOMPARE(f.window.button(CustomFramelessWidget::eSettingButton)->text(), QStringLiteral("设置"));
        f.window.setIsLoginButtonStatus(true);
        QVERIFY(f.window.isLoginButtonStatus());
        QCOMPARE(login->text(), QStringLiteral("退出登录"));
        f.window.setIsLoginButtonStatus(false);
        QCOMPARE(login->text(), QStringLiteral("登录"));
    }

    void titleBarDragMovesWindow()
    {
        Fixture f;
        QVERIFY(f.shown());
        const QPoint start = f.window.pos();
        QWidget* bar = f.window.titleBar();
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(200, 10));
        // A move names no changed button but lists the left one as held, which marks it as a drag.
        // From (200, 10) to (300, 60) the pointer travels (100, 50), and the window must travel as
        // far.
        QMouseEvent move(QEvent::MouseMove, QPointF(300, 60), QPointF(bar->mapToGlobal(QPoint(300, 60))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        deliverSpontaneous(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(300, 60));
        QTRY_COMPARE(f.window.pos(), start + QPoint(100, 50));
    }

    void scaleSizesTitleBar_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("height");
        QTest::newRow("1.0") << 1.0 << 30;
        // 30 * 1.25 is 37.5 and must round up to 38; cutting it to 37 fails.
        QTest::newRow("1.25") << 1.25 << 38;
        QTest::newRow("2.0") << 2.0 << 60;
    }

    void scaleSizesTitleBar()
    {
        QFETCH(double, scale);
        QFETCH(int, height);
        // Built directly because the fixture is fixed at scale 1.0.
        CustomFramelessWidget window(scale);
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.titleBar()->height(), height);
        QCOMPARE(window.button(CustomFramelessWidget::eCloseButton)->height(), height);
    }
};

// The offscreen platform plugin of Qt 5.15 never frees its screen; the
// allocations below it are found only with full stacks.
extern "C" const char* __lsan_default_suppressions()
{
    // The leak checker calls this hook by its name and ignores leaks whose stack passes through a
    // module matching the pattern.
    return "leak:libqoffscreen\n";
}
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

OCL_TEST_MAIN(WindowTest)
#include "tst_customframelesswidget.moc"
