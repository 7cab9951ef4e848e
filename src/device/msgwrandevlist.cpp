#include "device/msgwrandevlist.h"

MsgWranDevList::MsgWranDevList(QObject* parent) : OclAbstractItemModel(eMsgWranDevList, parent) {}

QVariant MsgWranDevList::data(const QModelIndex&, int) const
{
    return QVariant();
}
QHash<int, QByteArray> MsgWranDevList::roleNames() const
{
    return {{257, "Obj"}};
}

void MsgWranDevList::slotRefreshDeviceListModel(QVariant) {}
