#pragma once

#include "oclabstractitemmodel.h"

// Cameras of the alarm message page. Holds no rows yet.
class MsgWranDevList : public OclAbstractItemModel
{
    Q_OBJECT
public:
    explicit MsgWranDevList(QObject* parent = nullptr);

    int itemCount() const override { return 0; }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};
