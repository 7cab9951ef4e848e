#include "device/devicemanagermodel.h"

DeviceManagerModel::DeviceManagerModel(QObject* parent) : OclAbstractItemModel(eDeviceManagerModel, parent) {}

QVariant DeviceManagerModel::data(const QModelIndex&, int) const { return QVariant(); }
QHash<int, QByteArray> DeviceManagerModel::roleNames() const { return {{257, "Obj"}}; }
