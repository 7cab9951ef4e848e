#pragma once

#include "oclabstractitemmodel.h"

// The device tree: account and LAN cameras. Holds no rows yet.
class DeviceListModel : public OclAbstractItemModel
{
    Q_OBJECT
public:
    explicit DeviceListModel(QObject* parent = nullptr);

    int itemCount() const override { return 0; }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};
