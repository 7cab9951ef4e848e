/*
 * Holds the state of one calendar cell for bound views. A setter stores its field before it emits,
 * so a slot reading the property back gets the new value.
 */
#include "records/calendarmessage.h"

CalendarMessage::CalendarMessage(QObject* parent) : QObject(parent)
{
    static const int id = qRegisterMetaType<CalendarMessage*>("CalendarMessage*");
    Q_UNUSED(id);
}

// Writes the fields directly and emits nothing; bound views re-read a property when its setter
// next runs.
void CalendarMessage::reset()
{
    m_dateString.clear();
    m_rowIndex = 0;
    m_columnIndex = 0;
    m_isEnable = false;
    m_isSelect = false;
    m_isToday = false;
}

void CalendarMessage::setDateString(const QString& text)
{
    m_dateString = text;
    emit dateStringChanged();
}

void CalendarMessage::setRowIndex(int row)
{
    m_rowIndex = row;
    emit rowIndexChanged();
}

void CalendarMessage::setColumnIndex(int column)
{
    m_columnIndex = column;
    emit columnIndexChanged();
}

void CalendarMessage::setIsEnable(bool enable)
{
    m_isEnable = enable;
    emit isEnableChanged();
}

void CalendarMessage::setIsSelect(bool select)
{
    m_isSelect = select;
    emit isSelectChanged();
}

void CalendarMessage::setIsToday(bool today)
{
    m_isToday = today;
    emit isTodyChanged();
}
