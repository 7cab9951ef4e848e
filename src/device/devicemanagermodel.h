#pragma once

#include "oclabstractitemmodel.h"

// Cameras of the device settings list. Holds no rows yet.
class DeviceManagerModel : public OclAbstractItemModel
{
    Q_OBJECT
public:
    explicit DeviceManagerModel(QObject* parent = nullptr);

    int itemCount() const override { return 0; }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};
