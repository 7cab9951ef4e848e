/*
 * Shows the QML calendar in a real window on top of a CalendarListModel, clicks its cells and
 * buttons, and checks the title, the today dot, the selection and the emitted date. Each case gets
 * a fresh engine, model, calendar and window from init, and cleanup takes them down in dependency
 * order. Items are looked up by objectName in the visual tree, while the model supplies the day
 * number behind a cell. QML warnings raised during a case are gathered in a global list, and
 * cleanup fails the case if there are any.
 */
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <memory>

#include "app/pagestylemanager.h"
#include "ocltestmain.h"
#include "records/calendarlistmodel.h"
#include "shell/screentools.h"

namespace {

// Indexed by month minus one, so June is kMonths.at(5), "六月".
const QStringList kMonths = {
    QStringLiteral("一月"), QStringLiteral("二月"), QStringLiteral("三月"), QStringLiteral("四月"),
    QStringLiteral("五月"), QStringLiteral("六月"), QStringLiteral("七月"), QStringLiteral("八月"),
    QStringLiteral("九月"), QStringLiteral("十月"), QStringLiteral("十一月"), QStringLiteral("十二月"),
};

// The device hub as the calendar reads it.
class CalendarDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* playBackCalendarListModel READ model CONSTANT)
public:
    // The model is borrowed from the test, which resets the engine, and this object with it,
    // before the model.
    CalendarDevice(CalendarListModel* model, QObject* parent) : QObject(parent), m_model(model) {}
    QObject* model() const { return m_model; }

private:
    CalendarListModel* m_model;
};

// Set as DispatchManager in the root context, so QML reaches the model through deviceObj and then
// playBackCalendarListModel.
class CalendarHub : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* deviceObj READ deviceObj CONSTANT)
public:
    CalendarHub(CalendarListModel* model, QObject* parent) : QObject(parent), m_device(new CalendarDevice(model, this)) {}
    QObject* deviceObj() const { return m_device; }

private:
    CalendarDevice* m_device;
};

// Global because a Qt message handler is a plain function with no place for a user pointer.
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

// Keeps warnings and critical messages, and passes every message on to the earlier handler so the
// test output still shows it.
void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings << text;
    if (g_previous)
        g_previous(type, context, text);
}

// Depth first, testing the root before its children, and returns the first match or null. It walks
// childItems, the visual tree, so delegates placed there by a Repeater are found even when they
// are not QObject children.
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

class TstCustomCalendar : public QObject
{
    Q_OBJECT

private:
    // Row and column count from zero: "day_0_0" is the top left cell and "day_5_6" the bottom
    // right one.
    QQuickItem* cellItem(int row, int column)
    {
        return findItem(m_calendar, QStringLiteral("day_%1_%2").arg(row).arg(column));
    }

    QList<QQuickItem*> cellItems()
    {
        // The list has 42 entries, row by row. A missing cell stays in it as null, so callers
        // check before use.
        QList<QQuickItem*> out;
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 7; ++c)
                out << cellItem(r, c);
        return out;
    }

    // The enabled cell showing this day of the shown month.
    QQuickItem* dayItem(int day)
    {
        // A grid of 42 cells also shows days of the neighbouring months, so a number such as 30
        // can appear twice; the isEnable test picks the one in the shown month. The model's text
        // is compared without a leading zero, "5" and not "05".
        for (QQuickItem* item : cellItems()) {
            if (item && item->property("isEnable").toBool()
                && m_model->cell(item->property("cell").value<QObject*>()->property("rowIndex").toInt(),
                                 item->property("cell").value<QObject*>()->property("columnIndex").toInt())
                           ->dateString() == QString::number(day))
                return item;
        }
        return nullptr;
    }

    void click(QQuickItem* item)
    {
        // A failure here records the error and leaves only this helper; the calling test carries
        // on.
        QVERIFY(item);
        // The click takes window coordinates, and the calendar sits at an offset inside the
        // window, so the item's centre is mapped to the scene first.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    }

    QString title() { return findItem(m_calendar, QStringLiteral("titleText"))->property("text").toString(); }

    QString savePicture(const QString& name)
    {
        QImage image;
        // A grab can come back null before a frame is ready, so it is tried up to 50 times with 20
        // ms between, about one second in all.
        for (int i = 0; i < 50 && image.isNull(); ++i) {
            m_window->update();
            QTest::qWait(20);
            image = m_window->grabWindow();
        }
        QDir dir(QString::fromUtf8(qgetenv("OCL_BINARY_DIR")));
        dir.mkpath(QStringLiteral("qml-shots"));
        const QString path = dir.filePath(QStringLiteral("qml-shots/") + name + QStringLiteral(".png"));
        // An empty path means that the grab or the save failed; callers test for that.
        return !image.isNull() && image.save(path, "PNG") ? path : QString();
    }

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<CalendarListModel> m_model;
    std::unique_ptr<QQuickWindow> m_window;
    // Deleted by hand in cleanup: setParentItem gives the window's content item visual parentage,
    // not ownership.
    QQuickItem* m_calendar = nullptr;
    std::unique_ptr<QSignalSpy> m_select;

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips all the test functions, so none of them runs without a
        // display.
        if (qgetenv("DISPLAY").isEmpty())
            QSKIP("the calendar is drawn on an X display; DISPLAY is not set");
        g_previous = qInstallMessageHandler(collectWarnings);
        // Type registration is global to the process, so it is done once here and not for each
        // engine.
        qmlRegisterSingletonType<ScreenTools>("ScreenTools", 1, 0, "ScreenTools",
                                              [](QQmlEngine* engine, QJSEngine*) -> QObject* {
                                                  QObject* tools = ScreenTools::instance();
                                                  // Without this the engine would own the singleton
                                                  // and delete it at the end of the first case, while
                                                  // later engines ask for the same instance.
                                                  engine->setObjectOwnership(tools, QQmlEngine::CppOwnership);
                                                  return tools;
                                              });
    }

    void init()
    {
        // Cleanup judges this list, so it must hold only what the present case produces.
        g_warnings.clear();
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        m_model = std::make_unique<CalendarListModel>();
        QQmlContext* root = m_engine->rootContext();
        // Context properties are set before the component is created, so its bindings find them on
        // first evaluation. The hub is a child of the engine and goes with it.
        root->setContextProperty(QStringLiteral("DispatchManager"), new CalendarHub(m_model.get(), m_engine.get()));
        auto* styles = new PageStyleManager(m_engine.get());
        styles->setTargetContext(root);
        styles->createInit();

        QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/Component/Edit/CustomCalendar.qml")));
        // Creation is split in two so that currentSelectDate is already set when completeCreate
        // finishes the bindings and runs the completion handlers.
        QObject* object = component.beginCreate(root);
        QVERIFY2(object, qPrintable(component.errorString()));
        m_calendar = qobject_cast<QQuickItem*>(object);
        QVERIFY(m_calendar);
        m_calendar->setProperty("currentSelectDate", QString());
        component.completeCreate();

        m_window = std::make_unique<QQuickWindow>();
        m_window->setColor(QColor(QStringLiteral("#DCDCDC")));
        // Leaves a margin of 20 on each side of the 320 by 383 calendar: 320 + 40 = 360 and 383 +
        // 40 = 423.
        m_window->resize(360, 423);
        m_calendar->setParentItem(m_window->contentItem());
        m_calendar->setPosition(QPointF(20, 20));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Attached last, so signals sent during creation are not counted. The string form is
        // needed because selectData is reached through a QQuickItem pointer, whose C++ class has
        // no such signal.
        m_select = std::make_unique<QSignalSpy>(m_calendar, SIGNAL(selectData(QVariant)));
    }

    void cleanup()
    {
        m_select.reset();
        // The calendar goes while its window, engine and model still exist, because its bindings
        // use all three.
        delete m_calendar;
        m_calendar = nullptr;
        // Drops the cached pictures and their textures while the scene
        // graph still runs.
        m_window->releaseResources();
        m_window->update();
        QTest::qWait(50);
        m_window.reset();
        m_engine.reset();
        m_model.reset();
        // Runs pending deleteLater calls now, so that warnings they raise are still counted
        // against this case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The page binds and draws without a QML warning.
        QCOMPARE(g_warnings, QStringList());
    }

    // Pages reach the calendar through its module.
    void moduleImport()
    {
        QQmlComponent component(m_engine.get());
        component.setData("import QtQuick 2.15\nimport Component.Edit 1.0\nCustomCalendar { currentSelectDate: \"2024-03-10\" }\n",
                          QUrl(QStringLiteral("qrc:/moduleimport.qml")));
        std::unique_ptr<QObject> calendar(component.create());
        QVERIFY2(calendar, qPrintable(component.errorString()));
        // The date given at creation must already have reached selectDateItem, with no click and
        // no window.
        QCOMPARE(calendar->property("selectDateItem").toString(), QStringLiteral("2024-03-10"));
        QCOMPARE(calendar->property("width").toInt(), 320);
        QCOMPARE(calendar->property("height").toInt(), 383);
    }

    void showsTodaysMonth()
    {
        const QDate today = QDate::currentDate();
        QCOMPARE(title(), QString::number(today.year()) + QLatin1Char('/') + kMonths.at(today.month() - 1));
        // Exactly one dot may show, and it must be on today's cell; a dot on a neighbouring
        // month's cell fails the comparison.
        int dots = 0;
        for (QQuickItem* item : cellItems()) {
            QVERIFY(item);
            QQuickItem* dot = findItem(item, QStringLiteral("todayDot"));
            QVERIFY(dot);
            if (dot->isVisible()) {
                ++dots;
                QCOMPARE(item, dayItem(today.day()));
            }
        }
        QCOMPARE(dots, 1);
        // Day 5 has one digit, so this also checks that dateText pads it to "05".
        QCOMPARE(dayItem(5)->property("dateText").toString(),
                 QString::asprintf("%04d-%02d-05", today.year(), today.month()));
        // A run with TZ set gets its own picture. The slash would name a directory, so
        // "Europe/Paris" gives "customcalendar-Europe_Paris".
        const QString tz = QString::fromUtf8(qgetenv("TZ"));
        const QString picture = savePicture(tz.isEmpty() ? QStringLiteral("customcalendar")
                                                         : QStringLiteral("customcalendar-") + QString(tz).replace('/', '_'));
        QVERIFY(!picture.isEmpty());
        qInfo() << "picture" << picture;
    }

    // A click on an enabled day gives that local day, whatever the time zone.
    void clickEmitsLocalDay_data()
    {
        // The month column may hold any date of the month: "2024-09-20" with day 1 expects
        // 2024-09-01.
        QTest::addColumn<QString>("month");
        QTest::addColumn<int>("day");
        QTest::newRow("2024-03-05") << QStringLiteral("2024-03-01") << 5;
        QTest::newRow("2024-09-01 column 0") << QStringLiteral("2024-09-20") << 1;
        QTest::newRow("2024-02-29 leap day") << QStringLiteral("2024-02-10") << 29;
        QTest::newRow("2025-12-31") << QStringLiteral("2025-12-31") << 31;
    }

    void clickEmitsLocalDay()
    {
        QFETCH(QString, month);
        QFETCH(int, day);
        // This turns the page to the month but selects nothing in the calendar, so the row that
        // then clicks the very same date, 2025-12-31, still expects a signal.
        m_model->setCurrentSelectDate(month);
        const QDate first = QDate::fromString(month, QStringLiteral("yyyy-MM-dd"));
        const QDate expected(first.year(), first.month(), day);
        QQuickItem* item = dayItem(day);
        QVERIFY(item);
        QCOMPARE(item->property("dateText").toString(), expected.toString(QStringLiteral("yyyy-MM-dd")));
        click(item);
        QCOMPARE(m_select->count(), 1);
        const QDateTime picked = m_select->at(0).at(0).value<QVariant>().toDateTime();
        // Converted to local time before the date is read: midnight on 5 March at UTC+8 is 16:00
        // on 4 March in UTC, which would give the wrong day.
        QCOMPARE(picked.toLocalTime().date(), expected);
        QCOMPARE(picked.toLocalTime().time(), QTime(0, 0));
        QCOMPARE(m_calendar->property("selectDateItem").toString(), expected.toString(QStringLiteral("yyyy-MM-dd")));
        QVERIFY(item->property("isSelected").toBool());

        // The selected day again, and a day of a neighbouring month: nothing.
        click(item);
        QCOMPARE(m_select->count(), 1);
        // With day 1 in the first row, at index 6 at the latest, day 31 falls at index 36 or
        // earlier; this cell has index 41, so it belongs to the next month.
        QQuickItem* corner = cellItem(5, 6);
        QVERIFY(!corner->property("isEnable").toBool());
        click(corner);
        QQuickItem* start = cellItem(0, 0);
        // The first cell can be day 1 of the shown month, as in the September 2024 row, so it is
        // clicked only when disabled.
        if (!start->property("isEnable").toBool())
            click(start);
        QCOMPARE(m_select->count(), 1);
        QCOMPARE(m_calendar->property("selectDateItem").toString(), expected.toString(QStringLiteral("yyyy-MM-dd")));
    }

    void presetSelectionEmitsNothing()
    {
        // Both are needed: the property sets the selected date, and the model call brings its
        // month into view.
        m_calendar->setProperty("currentSelectDate", QStringLiteral("2024-03-10"));
        m_model->setCurrentSelectDate(QStringLiteral("2024-03-10"));
        QQuickItem* tenth = dayItem(10);
        QVERIFY(tenth->property("isSelected").toBool());
        QVERIFY(!savePicture(QStringLiteral("customcalendar-selected")).isEmpty());
        click(tenth);
        QCOMPARE(m_select->count(), 0);
        // The same day number in another month is not selected.
        m_model->showNextMonth();
        QVERIFY(!dayItem(10)->property("isSelected").toBool());
        // The preset day does not block the same number in April, so this click does emit.
        click(dayItem(10));
        QCOMPARE(m_select->count(), 1);
        QCOMPARE(m_select->at(0).at(0).value<QVariant>().toDateTime().toLocalTime().date(), QDate(2024, 4, 10));
    }

    void navigationButtons()
    {
        const QDate today = QDate::currentDate();
        // Only the year and month are used, so it does not matter that addMonths shortens 31
        // January to the end of February.
        const QDate next = today.addMonths(1);
        const QDate previous = today.addMonths(-1);
        click(findItem(m_calendar, QStringLiteral("nextMonthButton")));
        QCOMPARE(title(), QString::number(next.year()) + QLatin1Char('/') + kMonths.at(next.month() - 1));
        // Today may still appear among the leading days of next month's grid, but must not carry
        // the dot there.
        for (QQuickItem* item : cellItems())
            QVERIFY(!findItem(item, QStringLiteral("todayDot"))->isVisible());
        click(findItem(m_calendar, QStringLiteral("previousMonthButton")));
        // One step forward and two back leave the calendar one month before today.
        click(findItem(m_calendar, QStringLiteral("previousMonthButton")));
        QCOMPARE(title(), QString::number(previous.year()) + QLatin1Char('/') + kMonths.at(previous.month() - 1));
        m_model->setCurrentSelectDate(QStringLiteral("2019-06-01"));
        QCOMPARE(title(), QStringLiteral("2019/六月"));

        // "今" comes back to today's month with its dot.
        click(findItem(m_calendar, QStringLiteral("todayButton")));
        QCOMPARE(title(), QString::number(today.year()) + QLatin1Char('/') + kMonths.at(today.month() - 1));
        QVERIFY(findItem(dayItem(today.day()), QStringLiteral("todayDot"))->isVisible());
        // Moving between months must not count as picking a day.
        QCOMPARE(m_select->count(), 0);
    }
};

// The calendar is drawn on X when a display is there (scripts/test starts
// one); without one the test skips.
int main(int argc, char* argv[])
{
    // Has to be set before QApplication is constructed, since that is when the platform plugin is
    // chosen.
    if (!qgetenv("DISPLAY").isEmpty())
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ocltest::prepareProcess();
    TstCustomCalendar tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_customcalendar.moc"
