#pragma once

#include "oclabstractitemmodel.h"

// Cloud events of a day grouped by hour. Holds no rows yet.
class CloudStoreList : public OclAbstractItemModel
{
    Q_OBJECT
public:
    explicit CloudStoreList(QObject* parent = nullptr);

    int itemCount() const override { return 0; }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};
