#include "cloud/cloudstorelist.h"

CloudStoreList::CloudStoreList(QObject* parent) : OclAbstractItemModel(eCloudStoreList, parent) {}

QVariant CloudStoreList::data(const QModelIndex&, int) const { return QVariant(); }
QHash<int, QByteArray> CloudStoreList::roleNames() const { return {{257, "Obj"}}; }
