#pragma once

#include <QObject>

#include "basedatastruct.h"

// One day cell of the month grid.
class CalendarMessage : public QObject, public BaseDataStruct
{
    Q_OBJECT
public:
    explicit CalendarMessage(QObject* parent = nullptr);

    int type() const override { return 12; }
    void reset() override {}
};
