/*
 * Fills a fixed grid of day cells from the table inside a QCalendarWidget that serves purely as a
 * date engine. The constructor creates the cells, sets up the widget and reads it once. Each
 * method that changes the month moves the widget's page and then calls updateCalendarData, which
 * rewrites the texts and flags of the existing cells; without that call the grid would keep the
 * old month. Views read the cells through data(), one by one or as whole rows.
 */
#include "records/calendarlistmodel.h"

#include <QCalendarWidget>
#include <QDate>
#include <QLocale>
#include <QTableView>
#include <QToolButton>

namespace {
const QStringList& chineseMonthNames()
{
    // The order matters: a name's position plus one is its month number.
    static const QStringList names = {
        QStringLiteral("一月"), QStringLiteral("二月"), QStringLiteral("三月"), QStringLiteral("四月"),
        QStringLiteral("五月"), QStringLiteral("六月"), QStringLiteral("七月"), QStringLiteral("八月"),
        QStringLiteral("九月"), QStringLiteral("十月"), QStringLiteral("十一月"), QStringLiteral("十二月"),
    };
    return names;
}
}

CalendarListModel::CalendarListModel(QObject* parent) : OclAbstractItemModel(eCalendarListModel, parent)
{
    // The cells have to exist before updateCalendarData runs at the end of the constructor, since
    // it writes to them without a null check. The text set here is replaced by that call.
    for (int r = 0; r < RowCount; ++r) {
        QVariantList row;
        for (int c = 0; c < ColumnCount; ++c) {
            auto* cell = new CalendarMessage();
            cell->setDateString(QStringLiteral("31"));
            cell->setRowIndex(r);
            cell->setColumnIndex(c);
            row.append(QVariant::fromValue(cell));
        }
        m_grid.append(row);
    }

    // The engine's month texts are matched against the Chinese month names,
    // so it works in the Chinese locale whatever the system's. A locale
    // change resets the first weekday, so Sunday is set after it.
    m_engine = new QCalendarWidget();
    m_engine->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    m_engine->setFirstDayOfWeek(Qt::Sunday);
    // The table model and the buttons belong to the widget, so they are only borrowed and must not
    // be deleted or used after it.
    if (auto* view = m_engine->findChild<QTableView*>())
        m_engineModel = view->model();
    m_monthButton = m_engine->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    m_yearButton = m_engine->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
    if (!m_monthButton || !m_yearButton) {
        // The navigation bar's third and fourth buttons.
        const QList<QToolButton*> buttons = m_engine->findChildren<QToolButton*>();
        if (buttons.size() >= 4) {
            m_monthButton = buttons.at(2);
            m_yearButton = buttons.at(3);
        }
    }
    updateCalendarData();
}

CalendarListModel::~CalendarListModel()
{
    // Deferred, so bindings of a page that goes down with the model still
    // read live cells.
    for (const QVariantList& row : qAsConst(m_grid)) {
        for (const QVariant& v : row) {
            if (auto* cell = v.value<CalendarMessage*>())
                cell->deleteLater();
        }
    }
    // The variants hold plain pointers, so clearing the grid frees no cell; the deleteLater calls
    // above do that.
    m_grid.clear();
    if (m_engine)
        m_engine->deleteLater();
    m_engine = nullptr;
}

CalendarMessage* CalendarListModel::cell(int row, int column) const
{
    if (row < 0 || row >= m_grid.size() || column < 0 || column >= m_grid.at(row).size())
        return nullptr;
    return m_grid.at(row).at(column).value<CalendarMessage*>();
}

void CalendarListModel::showCurrentMonth()
{
    const QDate today = QDate::currentDate();
    m_engine->setCurrentPage(today.year(), today.month());
    updateCalendarData();
}

void CalendarListModel::showNextMonth()
{
    m_engine->showNextMonth();
    updateCalendarData();
}

void CalendarListModel::showPreviousMonth()
{
    m_engine->showPreviousMonth();
    updateCalendarData();
}

// Only the year and month count: "2024-03-15" shows March 2024, while "2024-02-30" does not parse
// to a valid date and leaves the page alone.
void CalendarListModel::setCurrentSelectDate(QString date)
{
    const QDate day = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return;
    m_engine->setCurrentPage(day.year(), day.month());
    updateCalendarData();
}

QString CalendarListModel::stringMonthToInt(QString str)
{
    const int n = chineseMonthNames().indexOf(str);
    if (n < 0)
        return QString(QChar(0xFFFF));
    // Pads to two digits: "三月" is at index 2 and gives "03", "十月" at index 9 gives "10".
    return QStringLiteral("%1").arg(n + 1, 2, 10, QLatin1Char('0'));
}

void CalendarListModel::updateCalendarData()
{
    const QDate today = QDate::currentDate();
    const int year = m_engine->yearShown();
    const int month = m_engine->monthShown();
    const int days = QDate(year, month, 1).daysInMonth();

    // Both signals are emitted on each update, even if the text is the same, and before the cells
    // change; a directly connected handler that reads cells still sees the previous month.
    m_currentMonth = m_monthButton ? m_monthButton->text() : QString();
    emit currentMonthChanged();
    m_currentYear = m_yearButton ? m_yearButton->text() : QString();
    emit currentYearChanged();

    // The engine's table: row 0 holds the weekday names, column 0 the week
    // numbers; the day cells follow, Sunday first.
    QStringList texts;
    for (int r = 1; r <= RowCount; ++r) {
        for (int c = 1; c <= ColumnCount; ++c) {
            // Without an engine table each text becomes "0", so no "1" is found, first stays -1
            // and all cells end up disabled.
            const QVariant day = m_engineModel ? m_engineModel->index(r, c).data(Qt::DisplayRole) : QVariant();
            texts << QString::number(day.toUInt());
        }
    }

    // The shown month starts at the first "1" of the first two rows; the
    // cells before and after it belong to the neighbouring months.
    int first = -1;
    // The search stops after 14 cells, because the following month's "1" comes at least 28 cells
    // after the shown one and must not be taken for it.
    for (int i = 0; i < 2 * ColumnCount && first < 0; ++i) {
        if (texts.at(i) == QLatin1String("1"))
            first = i;
    }
    for (int i = 0; i < texts.size(); ++i) {
        CalendarMessage* c = cell(i / ColumnCount, i % ColumnCount);
        // March 2024 starts on a Friday, so first is 5 and, with 31 days, cells 5 to 35 are
        // enabled; cell 35 is day 35 - 5 + 1 = 31.
        const bool enabled = first >= 0 && i >= first && i < first + days;
        c->setIsEnable(enabled);
        // The enabled test comes first, so no date is built from a day outside the month, such as
        // -4 for cell 0 in that example.
        c->setIsToday(enabled && QDate(year, month, i - first + 1) == today);
        c->setDateString(texts.at(i));
    }
}

QModelIndex CalendarListModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks against rowCount and columnCount, which ignore the parent.
    if (!hasIndex(row, column, parent) || row > RowCount - 1 || column > ColumnCount - 1)
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex CalendarListModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int CalendarListModel::rowCount(const QModelIndex&) const
{
    return m_grid.size();
}

int CalendarListModel::columnCount(const QModelIndex&) const
{
    return m_grid.isEmpty() ? 0 : m_grid.first().size();
}

QVariant CalendarListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    if (row < 0 || row >= m_grid.size() || column < 0 || column >= m_grid.at(row).size())
        return QVariant(false);
    // The display role gives the cell object itself, not its text; ObjRole gives the same row list
    // whatever the column.
    if (role == Qt::DisplayRole)
        return m_grid.at(row).at(column);
    if (role == ObjRole)
        return QVariant(m_grid.at(row));
    return QVariant();
}

QHash<int, QByteArray> CalendarListModel::roleNames() const
{
    // The base class's names are kept and "Obj" is added, so QML can use both.
    QHash<int, QByteArray> names = OclAbstractItemModel::roleNames();
    names.insert(ObjRole, "Obj");
    return names;
}

int CalendarListModel::itemCount() const
{
    return m_grid.size();
}
