/*
 * Drives CalendarListModel, a month page of six rows and seven columns whose cells are
 * CalendarMessage records. The helper cells() flattens the page through the item-model interface,
 * and verifyPage() holds the result against QDate's own calendar arithmetic. Most cases move the
 * model to a month, by stepping or by a date string, and hand it to verifyPage(). The others cover
 * a single cell record, the month-name lookup, the answers to views, and the delayed deletion of
 * cells. Cases that change the default locale rely on init() and cleanup() to restore it.
 */
#include <QDate>
#include <QLocale>
#include <QSignalSpy>
#include <memory>

#include "ocltestmain.h"
#include "records/calendarlistmodel.h"

namespace {

// Indexed by month minus one, so November is kMonths.at(10). The texts are fixed here rather than
// taken from QLocale, because the model must show them under any locale.
const QStringList kMonths = {
    QStringLiteral("一月"), QStringLiteral("二月"), QStringLiteral("三月"), QStringLiteral("四月"),
    QStringLiteral("五月"), QStringLiteral("六月"), QStringLiteral("七月"), QStringLiteral("八月"),
    QStringLiteral("九月"), QStringLiteral("十月"), QStringLiteral("十一月"), QStringLiteral("十二月"),
};

// Reads the page as a view would: the role 257 value of column 0 is the list of cells in that row.
// Appending row after row puts the cell of row r and column c at position r * 7 + c, which
// verifyPage() relies on. The pointers stay owned by the model.
QList<CalendarMessage*> cells(const CalendarListModel& model)
{
    QList<CalendarMessage*> out;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QVariantList row = model.index(r, 0).data(257).toList();
        for (const QVariant& v : row)
            out << v.value<CalendarMessage*>();
    }
    return out;
}

// Checks the page of (year, month): the month's days 1..N are the enabled
// cells, contiguous and in order, and today is marked only on its month.
void verifyPage(const CalendarListModel& model, int year, int month)
{
    // A failing QCOMPARE returns from this helper only, so a caller carries on with its next
    // statement although the test is already marked as failed.
    QCOMPARE(model.currentMonth(), kMonths.at(month - 1));
    QCOMPARE(model.currentYear(), QString::number(year));
    const QList<CalendarMessage*> all = cells(model);
    QCOMPARE(all.size(), 42);
    const QDate today = QDate::currentDate();
    // The day number expected in the next enabled cell; after the loop it is one more than the
    // number of days found.
    int next = 1;
    int firstEnabled = -1;
    int todays = 0;
    for (int i = 0; i < all.size(); ++i) {
        CalendarMessage* c = all.at(i);
        QCOMPARE(c->rowIndex(), i / 7);
        QCOMPARE(c->columnIndex(), i % 7);
        QVERIFY(!c->isSelect());
        if (c->isEnable()) {
            if (firstEnabled < 0)
                firstEnabled = i;
            // Ties position to day number, so a gap or a swapped pair fails. In September 2024 the
            // 1st is at position 7, so the 15th must be at 7 + 15 - 1 = 21, which is row 3, column
            // 0.
            QCOMPARE(i, firstEnabled + next - 1);
            QCOMPARE(c->dateString(), QString::number(next));
            ++next;
        } else {
            QVERIFY(!c->isToday());
        }
        if (c->isToday()) {
            ++todays;
            QCOMPARE(QDate(year, month, c->dateString().toInt()), today);
        }
    }
    // For a month of 30 days the loop leaves next at 31. This catches a page that stops early,
    // which the check inside the loop cannot see.
    QCOMPARE(next - 1, QDate(year, month, 1).daysInMonth());
    // Sunday first: the column of the 1st is its weekday, Sunday 0.
    QCOMPARE(firstEnabled % 7, QDate(year, month, 1).dayOfWeek() % 7);
    // The 1st has to be in one of the first two rows.
    QVERIFY(firstEnabled < 14);
    const bool shownIsToday = today.year() == year && today.month() == month;
    QCOMPARE(todays, shownIsToday ? 1 : 0);
}

// Looks for the enabled cell with the text 1, so a disabled cell with the same text is passed
// over. Returns null if there is none, which the caller has to check.
CalendarMessage* firstOfMonth(const CalendarListModel& model)
{
    for (CalendarMessage* c : cells(model)) {
        if (c->isEnable() && c->dateString() == QLatin1String("1"))
            return c;
    }
    return nullptr;
}

} // namespace

class TstCalendarListModel : public QObject
{
    Q_OBJECT

private slots:
    // startsOnToday() replaces the process-wide default locale, so it is put back before a test as
    // well as after it.
    void init() { QLocale::setDefault(QLocale::system()); }
    void cleanup()
    {
        QLocale::setDefault(QLocale::system());
        // Cells of a destroyed model wait for a deferred delete. Delivering those events here
        // frees them before the next test begins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cellRecord()
    {
        CalendarMessage cell;
        QCOMPARE(cell.type(), 12);
        QSignalSpy today(&cell, &CalendarMessage::isTodyChanged);
        QSignalSpy text(&cell, &CalendarMessage::dateStringChanged);
        // False and the null string are also what reset() leaves behind, yet one signal is
        // expected from each setter, so these calls must not be swallowed as no change.
        cell.setIsToday(false);
        cell.setDateString(QString());
        QCOMPARE(today.count(), 1);
        QCOMPARE(text.count(), 1);
        // Gives the fields values that differ from the cleared state, so that the checks after
        // reset() can fail if a field is left out.
        cell.setDateString(QStringLiteral("7"));
        cell.setRowIndex(3);
        cell.setColumnIndex(4);
        cell.setIsEnable(true);
        cell.setIsSelect(true);
        cell.setIsToday(true);
        cell.reset();
        QCOMPARE(cell.dateString(), QString());
        QCOMPARE(cell.rowIndex() + cell.columnIndex(), 0);
        QVERIFY(!cell.isEnable() && !cell.isSelect() && !cell.isToday());
        // The cell pointer must survive the trip through QVariant, since that is how cells() gets
        // it out of the model.
        QCOMPARE(QVariant::fromValue(&cell).value<CalendarMessage*>(), &cell);
    }

    // Whatever the process's locale, the month texts are Chinese and the
    // year is digits.
    void startsOnToday_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("system") << QLocale::system();
        QTest::newRow("C") << QLocale::c();
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("Chinese") << QLocale(QLocale::Chinese, QLocale::China);
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
    }

    void startsOnToday()
    {
        QFETCH(QLocale, locale);
        // Set before the model is built, so that texts made in the constructor are covered too.
        QLocale::setDefault(locale);
        CalendarListModel model;
        const QDate today = QDate::currentDate();
        verifyPage(model, today.year(), today.month());
        // The number comes back as text of two digits, so March gives 03.
        QCOMPARE(model.stringMonthToInt(model.currentMonth()), QString::asprintf("%02d", today.month()));
        int todays = 0;
        for (CalendarMessage* c : cells(model))
            todays += c->isToday() ? 1 : 0;
        QCOMPARE(todays, 1);
    }

    // Walks 24 months forward and 48 back, ending two years before the current month, so year ends
    // are crossed in both directions. The cell pointers taken at the start are compared at the end
    // to show that paging reuses the same objects.
    void twoYearsForwardAndBack()
    {
        CalendarListModel model;
        const QList<CalendarMessage*> before = cells(model);
        QSignalSpy month(&model, &CalendarListModel::currentMonthChanged);
        QSignalSpy year(&model, &CalendarListModel::currentYearChanged);
        const QDate today = QDate::currentDate();
        QDate shown(today.year(), today.month(), 1);
        for (int i = 0; i < 24; ++i) {
            model.showNextMonth();
            shown = shown.addMonths(1);
            verifyPage(model, shown.year(), shown.month());
        }
        for (int i = 0; i < 48; ++i) {
            model.showPreviousMonth();
            shown = shown.addMonths(-1);
            verifyPage(model, shown.year(), shown.month());
        }
        QCOMPARE(month.count(), 72);
        // The year signal is expected on all 24 + 48 = 72 steps, including those that stay within
        // one year. The count is read before showCurrentMonth() can add to it.
        QCOMPARE(year.count(), 72);
        model.showCurrentMonth();
        verifyPage(model, today.year(), today.month());
        // The cells are updated in place, never replaced.
        QCOMPARE(cells(model), before);
    }

    // A month starting on Sunday begins in row 1, leaving a full row of disabled cells above it;
    // other months here begin in row 0. February 2026 thus fills positions 7 to 34, and both row 0
    // and row 5 are disabled.
    void knownMonths_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("firstColumn");
        QTest::addColumn<int>("firstRow");
        QTest::newRow("2024-09 starts on a Sunday") << QStringLiteral("2024-09-15") << 0 << 1;
        QTest::newRow("2024-02 starts on a Thursday") << QStringLiteral("2024-02-10") << 4 << 0;
        QTest::newRow("2025-03 starts on a Saturday") << QStringLiteral("2025-03-31") << 6 << 0;
        QTest::newRow("2026-02 four full weeks") << QStringLiteral("2026-02-01") << 0 << 1;
    }

    void knownMonths()
    {
        QFETCH(QString, date);
        QFETCH(int, firstColumn);
        QFETCH(int, firstRow);
        CalendarListModel model;
        model.setCurrentSelectDate(date);
        const QDate d = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
        verifyPage(model, d.year(), d.month());
        CalendarMessage* first = firstOfMonth(model);
        QVERIFY(first);
        QCOMPARE(first->columnIndex(), firstColumn);
        QCOMPARE(first->rowIndex(), firstRow);
        // Selection lives in the page, not in the cells.
        for (CalendarMessage* c : cells(model))
            QVERIFY(!c->isSelect());
    }

    void invalidSelectDateChangesNothing_data()
    {
        QTest::addColumn<QString>("date");
        QTest::newRow("empty") << QString();
        QTest::newRow("30 February") << QStringLiteral("2024-02-30");
        QTest::newRow("other format") << QStringLiteral("10/02/2024");
        QTest::newRow("month 13") << QStringLiteral("2024-13-01");
    }

    // Starts from July 2023 instead of the current month, so a model that fell back to today on
    // bad input would be noticed. The spies are created after that first call and therefore count
    // just the rejected one.
    void invalidSelectDateChangesNothing()
    {
        QFETCH(QString, date);
        CalendarListModel model;
        model.setCurrentSelectDate(QStringLiteral("2023-07-04"));
        QSignalSpy month(&model, &CalendarListModel::currentMonthChanged);
        QSignalSpy year(&model, &CalendarListModel::currentYearChanged);
        QSignalSpy cell(model.cell(2, 3), &CalendarMessage::dateStringChanged);
        model.setCurrentSelectDate(date);
        QCOMPARE(month.count() + year.count() + cell.count(), 0);
        verifyPage(model, 2023, 7);
    }

    void monthNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        // The answer for an unknown name is a string of the single character 0xFFFF, not an empty
        // string.
        const QString none(QChar(0xFFFF));
        for (int i = 0; i < 12; ++i)
            QTest::newRow(qPrintable(QString::number(i + 1))) << kMonths.at(i) << QString::asprintf("%02d", i + 1);
        QTest::newRow("digits") << QStringLiteral("11") << none;
        QTest::newRow("English") << QStringLiteral("November") << none;
        QTest::newRow("empty") << QString() << none;
        // The trailing blank must not be trimmed: the name has to match exactly.
        QTest::newRow("with blank") << QStringLiteral("一月 ") << none;
    }

    void monthNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, number);
        CalendarListModel model;
        QCOMPARE(model.stringMonthToInt(name), number);
    }

    void itemModelAnswers()
    {
        CalendarListModel model;
        QCOMPARE(model.modelType(), OclAbstractItemModel::eCalendarListModel);
        QCOMPARE(model.rowCount(), 6);
        QCOMPARE(model.columnCount(), 7);
        QCOMPARE(model.itemCount(), 6);
        QCOMPARE(model.roleNames().value(257), QByteArray("Obj"));
        // One step past the last row, one past the last column and one before the first row must
        // all give an invalid index.
        QVERIFY(!model.index(6, 0).isValid());
        QVERIFY(!model.index(0, 7).isValid());
        QVERIFY(!model.index(-1, 0).isValid());
        QVERIFY(!model.parent(model.index(1, 1)).isValid());

        const QVariantList row = model.index(2, 0).data(257).toList();
        QCOMPARE(row.size(), 7);
        for (int c = 0; c < 7; ++c) {
            CalendarMessage* cell = row.at(c).value<CalendarMessage*>();
            QCOMPARE(cell, model.cell(2, c));
            QCOMPARE(cell->rowIndex(), 2);
            QCOMPARE(cell->columnIndex(), c);
        }
        // The display role answers with the one cell at the index, whereas role 257 above answers
        // with a list for the whole row.
        QCOMPARE(model.index(2, 3).data(Qt::DisplayRole).value<CalendarMessage*>(), model.cell(2, 3));
        QVERIFY(!model.index(2, 3).data(Qt::EditRole + 100).isValid());
        QVERIFY(!model.data(QModelIndex(), 257).isValid());
    }

    // Destroying the model must leave the cells alive until deferred deletes are delivered, so
    // code still holding a cell pointer at that moment does not lose it at once. The QPointer
    // turns null when the cell really goes.
    void destructionDefersCells()
    {
        auto model = std::make_unique<CalendarListModel>();
        QPointer<CalendarMessage> cell = model->cell(5, 6);
        model.reset();
        QVERIFY(!cell.isNull());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(cell.isNull());
    }
};

OCL_TEST_MAIN(TstCalendarListModel)
#include "tst_calendarlistmodel.moc"
