#pragma once

#include "oclabstractitemmodel.h"

// Cameras found by the LAN search. Holds no rows yet.
class LanDeviceList : public OclAbstractItemModel
{
    Q_OBJECT
public:
    explicit LanDeviceList(QObject* parent = nullptr);

    int itemCount() const override { return 0; }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};
