#include "device/devicemanagermodel.h"

#include <QDebug>

DeviceManagerModel::DeviceManagerModel(QObject* parent) : OclAbstractItemModel(eDeviceManagerModel, parent) {}

QVariant DeviceManagerModel::data(const QModelIndex&, int) const
{
    return QVariant();
}
QHash<int, QByteArray> DeviceManagerModel::roleNames() const
{
    return {{257, "Obj"}};
}

void DeviceManagerModel::slotRefreshDeviceListModel(QVariant) {}

void DeviceManagerModel::slotDeviceVolumeResult(QVariant uid, QVariant, QVariant)
{
    qInfo() << "DeviceManagerModel::slotDeviceVolumeResult" << uid.toString();
}
