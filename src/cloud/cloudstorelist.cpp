/*
 * Keeps the cloud rows behind an item model and wraps each change in a full model reset, so views
 * read the list anew. Rows enter through one step that numbers them and makes the list their
 * parent, and leave through deleteLater. Only the complete emptying by destroyAllItem is announced
 * by a signal; replacing or removing rows is not.
 */
#include "cloud/cloudstorelist.h"

#include <atomic>

namespace {
// Numbers rows for the life of the process; never reset.
std::atomic<quint64> g_nextItemIndex{0};
} // namespace

CloudStoreList::CloudStoreList(QObject* parent) : OclAbstractItemModel(eCloudStoreList, parent) {}

// The rows are children of the list: they go with it, also when their
// deferred deletion has not run yet.
CloudStoreList::~CloudStoreList() = default;

QVariant CloudStoreList::data(const QModelIndex& index, int role) const
{
    if (role != ObjRole || !index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    return QVariant::fromValue(m_rows.at(index.row()));
}

QHash<int, QByteArray> CloudStoreList::roleNames() const
{
    return {{ObjRole, "Obj"}};
}

int CloudStoreList::selectedCount() const
{
    int count = 0;
    for (const CloudDeviceMessage* row : m_rows)
        count += row->isSelect() ? 1 : 0;
    return count;
}

void CloudStoreList::number(const QList<CloudDeviceMessage*>& rows)
{
    for (CloudDeviceMessage* row : rows) {
        row->setParent(this);
        row->setItemIndex(static_cast<int>(static_cast<quint32>(g_nextItemIndex.fetch_add(1))));
    }
}

void CloudStoreList::setItems(const QList<CloudDeviceMessage*>& rows)
{
    if (rows.isEmpty())
        return;
    beginResetModel();
    // The rows passed in must not be among those held, because these are freed here.
    freeRows();
    number(rows);
    m_rows = rows;
    endResetModel();
}

void CloudStoreList::appendItems(const QList<CloudDeviceMessage*>& rows)
{
    if (rows.isEmpty())
        return;
    beginResetModel();
    number(rows);
    m_rows.append(rows);
    endResetModel();
}

void CloudStoreList::removeItems(const QList<CloudDeviceMessage*>& rows)
{
    if (rows.isEmpty())
        return;
    beginResetModel();
    for (int i = m_rows.size() - 1; i >= 0; --i) {
        CloudDeviceMessage* row = m_rows.at(i);
        if (!rows.contains(row))
            continue;
        // An hour row removed in the same call may already have been passed to deleteLater, since
        // it can stand behind its event. Deferred deletion keeps it alive for this call.
        if (CloudDeviceMessage* hour = row->parentMessage())
            hour->removeChild(row);
        row->deleteLater();
        m_rows.removeAt(i);
    }
    endResetModel();
}

void CloudStoreList::setAllIsSelect(bool is)
{
    for (CloudDeviceMessage* row : qAsConst(m_rows))
        if (!row->hourTime().isValid())
            row->setIsSelect(is);
}

void CloudStoreList::destroyAllItem()
{
    beginResetModel();
    freeRows();
    endResetModel();
    // Comes after the reset has ended, so slots see a consistent, empty model.
    emit allItemsDestroyed();
}

void CloudStoreList::freeRows()
{
    for (CloudDeviceMessage* row : qAsConst(m_rows))
        row->deleteLater();
    m_rows.clear();
}
