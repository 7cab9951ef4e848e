#include "devicelistmodel.h"

DeviceListModel::DeviceListModel(QObject* parent) : OclAbstractItemModel(eDeviceListModel, parent) {}

QVariant DeviceListModel::data(const QModelIndex&, int) const { return QVariant(); }
QHash<int, QByteArray> DeviceListModel::roleNames() const { return {{257, "Obj"}}; }
