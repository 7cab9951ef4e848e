#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include "basedatastruct.h"

// One day cell of the 6 x 7 month grid. Every setter emits its signal, also
// when the value does not change. GUI thread only.
class CalendarMessage : public QObject, public BaseDataStruct
{
    Q_OBJECT
    Q_PROPERTY(QString dateString READ dateString NOTIFY dateStringChanged)
    Q_PROPERTY(int rowIndex READ rowIndex NOTIFY rowIndexChanged)
    Q_PROPERTY(int columnIndex READ columnIndex NOTIFY columnIndexChanged)
    Q_PROPERTY(bool isEnable READ isEnable NOTIFY isEnableChanged)
    Q_PROPERTY(bool isSelect READ isSelect NOTIFY isSelectChanged)
    Q_PROPERTY(bool isToday READ isToday NOTIFY isTodyChanged)
public:
    explicit CalendarMessage(QObject* parent = nullptr);

    int type() const override { return 12; }
    // Clears the text; the numbers and flags go to 0 and false.
    void reset() override;

    QString dateString() const { return m_dateString; }
    int rowIndex() const { return m_rowIndex; }
    int columnIndex() const { return m_columnIndex; }
    bool isEnable() const { return m_isEnable; }
    bool isSelect() const { return m_isSelect; }
    bool isToday() const { return m_isToday; }

    void setDateString(const QString& text);
    void setRowIndex(int row);
    void setColumnIndex(int column);
    void setIsEnable(bool enable);
    void setIsSelect(bool select);
    void setIsToday(bool today);

signals:
    void dateStringChanged();
    void rowIndexChanged();
    void columnIndexChanged();
    void isEnableChanged();
    void isSelectChanged();
    void isTodyChanged();

private:
    QString m_dateString;
    int m_rowIndex = 0;
    int m_columnIndex = 0;
    bool m_isEnable = false;
    bool m_isSelect = false;
    bool m_isToday = false;
};

Q_DECLARE_METATYPE(CalendarMessage*)
