#pragma once

#include <QVariant>

#include "oclabstractitemmodel.h"

class DeviceListModel;

// Cameras of the alarm message page. Holds no rows yet; the members the
// device hub wires are in place. GUI thread only.
class MsgWranDevList : public OclAbstractItemModel
{
    Q_OBJECT
public:
    explicit MsgWranDevList(QObject* parent = nullptr);

    int itemCount() const override { return 0; }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The device tree the rows are built from (not owned).
    void setDeviceListModel(DeviceListModel* tree) { m_deviceListModel = tree; }
    DeviceListModel* deviceListModel() const { return m_deviceListModel; }

public slots:
    // The device tree changed; 1 (a LAN change) is ignored.
    void slotRefreshDeviceListModel(QVariant data);

private:
    DeviceListModel* m_deviceListModel = nullptr;
};
