#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include "oclabstractitemmodel.h"
#include "records/calendarmessage.h"

class QAbstractItemModel;
class QCalendarWidget;
class QToolButton;

// The month grid of the playback and message pages: 6 rows of 7 day cells,
// Sunday first. The dates come from a hidden QCalendarWidget (so the
// program needs a QApplication); the cells are created once and updated in
// place, so QML bindings to a cell stay valid. Role 257 ("Obj") gives a
// whole row, the list of its 7 cells. GUI thread only.
class CalendarListModel : public OclAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(QString currentYear READ currentYear NOTIFY currentYearChanged)
    Q_PROPERTY(QString currentMonth READ currentMonth NOTIFY currentMonthChanged)
public:
    explicit CalendarListModel(QObject* parent = nullptr);
    ~CalendarListModel() override;

    enum { ObjRole = 257, RowCount = 6, ColumnCount = 7 };

    // The shown year in digits, e.g. "2024".
    QString currentYear() const { return m_currentYear; }
    // The shown month's Chinese name, e.g. "三月".
    QString currentMonth() const { return m_currentMonth; }

    // The cell at (row, column); null outside the grid.
    CalendarMessage* cell(int row, int column) const;

    Q_INVOKABLE void showCurrentMonth();
    Q_INVOKABLE void showNextMonth();
    Q_INVOKABLE void showPreviousMonth();
    // Shows the month of date ("yyyy-MM-dd"); an invalid date changes nothing.
    // Selects nothing.
    Q_INVOKABLE void setCurrentSelectDate(QString date);
    // "一月" gives "01" ... "十二月" "12"; anything else the U+FFFF string.
    Q_INVOKABLE QString stringMonthToInt(QString str);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    // 6 and 7, whatever the parent.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int itemCount() const override;

signals:
    void currentYearChanged();
    void currentMonthChanged();

private:
    void updateCalendarData();

    QList<QVariantList> m_grid;
    QCalendarWidget* m_engine = nullptr;
    QAbstractItemModel* m_engineModel = nullptr;
    QToolButton* m_monthButton = nullptr;
    QToolButton* m_yearButton = nullptr;
    QString m_currentYear;
    QString m_currentMonth;
};
