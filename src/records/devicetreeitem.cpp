/*
 * Keeps the device tree's links: each node lists its children as QVariants, which QML can read,
 * and holds a plain pointer back to its parent. Adding a child reports the list change through
 * childListChange, which a ChildListBatch can hold back. Removed children leave the list at once
 * and are deleted when the event loop runs.
 */
#include "records/devicetreeitem.h"

void registerDeviceTreeItemMetaType()
{
    static const int id = qRegisterMetaType<DeviceTreeItem*>("DeviceTreeItem*");
    Q_UNUSED(id);
}

namespace {
// Requires the exact stored type, so an element of another type gives null and is skipped by the
// loops below.
DeviceTreeItem* nodeOf(const QVariant& v)
{
    if (v.userType() != qMetaTypeId<DeviceTreeItem*>())
        return nullptr;
    return v.value<DeviceTreeItem*>();
}
} // namespace

// The QObject parent stays null: lifetime follows the child list, not Qt's own parent tree.
DeviceTreeItem::DeviceTreeItem(DeviceTreeItem* itemParent) : QObject(nullptr), m_itemParent(itemParent)
{
    registerDeviceTreeItemMetaType();
    emit parentChanged();
}

DeviceTreeItem::~DeviceTreeItem()
{
    for (const QVariant& v : qAsConst(m_children)) {
        if (DeviceTreeItem* c = nodeOf(v)) {
            // The child outlives this node until its deferred delete, so its back pointer must not
            // dangle. The test spares a child that already names another parent.
            if (c->m_itemParent == this)
                c->m_itemParent = nullptr;
            c->deleteLater();
        }
    }
}

void DeviceTreeItem::reset()
{
    m_children.clear();
    m_itemParent = nullptr;
    m_deviceName.clear();
}

// Leaves the child's parent pointer alone; construct the child with this node as itemParent, or
// its row() searches another list.
void DeviceTreeItem::appendChild(DeviceTreeItem* child)
{
    m_children.append(QVariant::fromValue(child));
    childListChange();
}

void DeviceTreeItem::insertChild(int row, DeviceTreeItem* child)
{
    if (row < 0 || row > m_children.size())
        return;
    m_children.insert(row, QVariant::fromValue(child));
    childListChange();
}

void DeviceTreeItem::childListChange()
{
    if (m_batchDepth > 0) {
        m_batchedChange = true;
        return;
    }
    emit childListChanged();
}

DeviceTreeItem::ChildListBatch::ChildListBatch(DeviceTreeItem* node) : m_node(node)
{
    if (m_node)
        ++m_node->m_batchDepth;
}

DeviceTreeItem::ChildListBatch::~ChildListBatch()
{
    // The QPointer is null if the node died during the batch. With two nested batches the inner
    // one lowers the depth from 2 to 1 and returns; the outer one reaches 0 and emits, if a change
    // was noted.
    if (!m_node || --m_node->m_batchDepth > 0 || !m_node->m_batchedChange)
        return;
    m_node->m_batchedChange = false;
    emit m_node->childListChanged();
}

DeviceTreeItem* DeviceTreeItem::child(int row) const
{
    if (row < 0 || row >= m_children.size())
        return nullptr;
    return nodeOf(m_children.at(row));
}

// Searches the siblings one by one, so the cost grows with the parent's child count.
int DeviceTreeItem::row() const
{
    if (!m_itemParent)
        return 0;
    const QVariantList& siblings = m_itemParent->m_children;
    for (int i = 0; i < siblings.size(); ++i) {
        if (nodeOf(siblings.at(i)) == this)
            return i;
    }
    return -1;
}

void DeviceTreeItem::removeChild(DeviceTreeItem* child)
{
    if (!child)
        return;
    for (int i = 0; i < m_children.size(); ++i) {
        if (nodeOf(m_children.at(i)) == child) {
            m_children.removeAt(i);
            if (child->m_itemParent == this)
                child->m_itemParent = nullptr;
            child->deleteLater();
            return;
        }
    }
}

void DeviceTreeItem::removeChildren(int first, int count)
{
    if (first < 0 || count < 0 || first + count > m_children.size())
        return;
    for (int i = 0; i < count; ++i) {
        // The position stays at first because each take shifts the rest down. Removing 2 from row
        // 1 of A, B, C, D takes B, then C.
        DeviceTreeItem* c = nodeOf(m_children.takeAt(first));
        if (c) {
            if (c->m_itemParent == this)
                c->m_itemParent = nullptr;
            c->deleteLater();
        }
    }
}

void DeviceTreeItem::setDeviceMessage(const DeviceMessage* message)
{
    // A null message leaves the record unchanged; the signal still goes out.
    m_deviceMessage.copyFrom(message);
    emit deviceMsgChanged();
}

void DeviceTreeItem::setDeviceName(const QString& name)
{
    m_deviceName = name;
    emit deviceNameChanged();
}

void DeviceTreeItem::setIsVisible(bool visible)
{
    m_isVisible = visible;
    emit isVisibleChanged();
}

void DeviceTreeItem::setIsPlaying(bool playing)
{
    m_isPlaying = playing;
    emit isPlayingChanged();
}
