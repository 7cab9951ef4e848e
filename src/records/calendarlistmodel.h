#pragma once

#include "oclabstractitemmodel.h"

// The month grid of the playback calendar. Holds no rows yet.
class CalendarListModel : public OclAbstractItemModel
{
    Q_OBJECT
public:
    explicit CalendarListModel(QObject* parent = nullptr);

    int itemCount() const override { return 0; }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};
