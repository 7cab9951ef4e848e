#include "device/landevicelist.h"

LanDeviceList::LanDeviceList(QObject* parent) : OclAbstractItemModel(eLanDeviceList, parent) {}

QVariant LanDeviceList::data(const QModelIndex&, int) const { return QVariant(); }
QHash<int, QByteArray> LanDeviceList::roleNames() const { return {{257, "Obj"}}; }
