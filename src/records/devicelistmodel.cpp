/*
 * Presents a tree of DeviceTreeItem nodes as a one-column Qt item model. An index carries its node
 * in the internal pointer, and the invalid index stands for the root, so lookups go through
 * itemFromIndex. Row changes alter the node lists between the begin and end calls of
 * QAbstractItemModel. Filtering leaves the rows alone and changes the visibility flag of the
 * nodes.
 */
#include "records/devicelistmodel.h"

// The append order is fixed: onLineBranch() and lanBranch() find their nodes as root children 0
// and 1.
DeviceListModel::DeviceListModel(QObject* parent)
    : OclAbstractItemModel(eDeviceListModel, parent), m_rootItem(new DeviceTreeItem(nullptr))
{
    m_rootItem->setDeviceName(QStringLiteral("root"));
    auto* onLine = new DeviceTreeItem(m_rootItem);
    onLine->setDeviceName(QStringLiteral("账号设备"));
    m_rootItem->appendChild(onLine);
    auto* lan = new DeviceTreeItem(m_rootItem);
    lan->setDeviceName(QStringLiteral("本地设备"));
    m_rootItem->appendChild(lan);
}

DeviceListModel::~DeviceListModel()
{
    // The subtree goes with deferred deletes, so pages that still bind a
    // node see it until the event loop turns.
    delete m_rootItem;
}

DeviceTreeItem* DeviceListModel::itemFromIndex(const QModelIndex& index) const
{
    // An index of another model also falls back to the root, because its internal pointer need not
    // be a DeviceTreeItem.
    if (!index.isValid() || index.model() != this)
        return m_rootItem;
    return static_cast<DeviceTreeItem*>(index.internalPointer());
}

QModelIndex DeviceListModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks row and column against rowCount and columnCount of the parent, so the lookup
    // below runs within range.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    DeviceTreeItem* child = itemFromIndex(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex DeviceListModel::parent(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return QModelIndex();
    DeviceTreeItem* up = itemFromIndex(index)->itemParent();
    // Top-level rows report an invalid parent, since the root has no index of its own. For a lens
    // under the third account camera, up is that camera and the result is row 2, column 0.
    if (!up || up == m_rootItem)
        return QModelIndex();
    const int row = up->row();
    return row < 0 ? QModelIndex() : createIndex(row, 0, up);
}

int DeviceListModel::rowCount(const QModelIndex& parent) const
{
    // By Qt convention only column 0 of a tree has children.
    if (parent.column() > 0)
        return 0;
    return itemFromIndex(parent)->childCount();
}

int DeviceListModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool DeviceListModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return false;
    return rowCount(parent) > 0;
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const
{
    // Needed before the lookup: itemFromIndex would answer with the root and expose its label as
    // data.
    if (!index.isValid() || index.model() != this)
        return QVariant();
    DeviceTreeItem* item = itemFromIndex(index);
    if (role == ObjRole)
        return QVariant::fromValue(item);
    if (role == Qt::DisplayRole)
        return item->deviceName();
    return QVariant();
}

Qt::ItemFlags DeviceListModel::flags(const QModelIndex& index) const
{
    return OclAbstractItemModel::flags(index);
}

QHash<int, QByteArray> DeviceListModel::roleNames() const
{
    QHash<int, QByteArray> names = OclAbstractItemModel::roleNames();
    names.insert(ObjRole, "Obj");
    return names;
}

int DeviceListModel::itemCount() const
{
    return m_rootItem->childCount();
}

bool DeviceListModel::insertRows(int row, int count, const QModelIndex& parent)
{
    DeviceTreeItem* parentItem = itemFromIndex(parent);
    // row may equal the child count, which appends.
    if (count <= 0 || row < 0 || row > parentItem->childCount())
        return false;
    // Views must hear of the range before the list changes. With row 1 and count 2 it is rows 1 to
    // 2, which get the labels device--0--name and device--1--name.
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        auto* item = new DeviceTreeItem(parentItem);
        item->setDeviceName(QStringLiteral("device--%1--name").arg(i));
        parentItem->insertChild(row + i, item);
    }
    endInsertRows();
    return true;
}

bool DeviceListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    DeviceTreeItem* parentItem = itemFromIndex(parent);
    const int children = parentItem->childCount();
    if (count <= 0 || row < 0 || row > children || row + count > children)
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    // The nodes leave the list at once but are deleted later, so the row count is already right
    // when endRemoveRows runs.
    parentItem->removeChildren(row, count);
    endRemoveRows();
    return true;
}

void DeviceListModel::remove()
{
    // A reset makes views drop their indexes, including those of lens rows below the removed
    // cameras.
    beginResetModel();
    DeviceTreeItem* onLine = onLineBranch();
    onLine->removeChildren(0, onLine->childCount());
    endResetModel();
}

void DeviceListModel::filterShowString(QString str)
{
    for (int b = 0; b < m_rootItem->childCount(); ++b) {
        DeviceTreeItem* branch = m_rootItem->child(b);
        if (!branch)
            continue;
        for (int c = 0; c < branch->childCount(); ++c) {
            DeviceTreeItem* camera = branch->child(c);
            if (!camera)
                continue;
            const bool shown = str.isEmpty() || camera->deviceName().contains(str, Qt::CaseInsensitive);
            camera->setIsVisible(shown);
            // Only cameras with deviceType 1 pass their visibility on; children of other cameras
            // keep theirs.
            if (camera->deviceMessage()->deviceType != 1)
                continue;
            for (int l = 0; l < camera->childCount(); ++l) {
                if (DeviceTreeItem* lens = camera->child(l))
                    lens->setIsVisible(shown);
            }
        }
    }
}

void DeviceListModel::addAgain()
{
    // With 5 account cameras the new node lands at row 3 and the last two move to rows 4 and 5.
    // With 2 it goes to row 0; with fewer nothing is inserted.
    const int row = onLineBranch()->childCount() - 2;
    if (row < 0)
        return;
    insertRows(row, 1, index(0, 0));
}

void DeviceListModel::addTest() {}
