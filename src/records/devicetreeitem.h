#pragma once

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "basedatastruct.h"
#include "records/devicemessage.h"

// One node of the device tree: a branch (account or LAN cameras), a camera
// or a lens. A node owns its children: destroying it schedules each child
// for deferred deletion. Belongs to the GUI thread.
class DeviceTreeItem : public QObject, public BaseDataStruct
{
    Q_OBJECT
    Q_PROPERTY(int childCount READ childCount NOTIFY childCountChanged)
    Q_PROPERTY(QVariantList childList READ childList NOTIFY childListChanged)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY deviceNameChanged)
    Q_PROPERTY(DeviceMessage* deviceMessage READ deviceMessage NOTIFY deviceMsgChanged)
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(DeviceTreeItem* itemParent READ itemParent NOTIFY parentChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
public:
    // The node is not added to the parent's children; see appendChild.
    explicit DeviceTreeItem(DeviceTreeItem* itemParent = nullptr);
    ~DeviceTreeItem() override;

    int type() const override { return 7; }
    // Empties the child list without deleting the children, clears the
    // parent and the label; the record and the flags stay.
    void reset() override;

    // Holds childListChanged of one node while many children are added, so
    // that views bound to the list rebuild once and not once per child; the
    // signal goes out when the last batch of the node ends, if the list
    // changed. Batches of one node may nest.
    class ChildListBatch
    {
    public:
        explicit ChildListBatch(DeviceTreeItem* node);
        ~ChildListBatch();
        ChildListBatch(const ChildListBatch&) = delete;
        ChildListBatch& operator=(const ChildListBatch&) = delete;

    private:
        QPointer<DeviceTreeItem> m_node;
    };

    void appendChild(DeviceTreeItem* child);
    // Places the child at row (0 to childCount) and emits childListChanged;
    // a row out of range is ignored.
    void insertChild(int row, DeviceTreeItem* child);
    // Null for a row out of range or an element that is not a node.
    DeviceTreeItem* child(int row) const;
    // Index among the parent's children; 0 without a parent, -1 when the
    // parent does not list this node.
    int row() const;
    // Schedules the child for deletion and takes it out; ignores strangers.
    void removeChild(DeviceTreeItem* child);
    // Schedules count children from first on for deletion and takes them
    // out; a bad range is ignored.
    void removeChildren(int first, int count);

    int childCount() const { return m_children.size(); }
    QVariantList childList() const { return m_children; }
    QString deviceName() const { return m_deviceName; }
    // Valid as long as the node lives.
    DeviceMessage* deviceMessage() { return &m_deviceMessage; }
    const DeviceMessage* deviceMessage() const { return &m_deviceMessage; }
    bool isVisible() const { return m_isVisible; }
    DeviceTreeItem* itemParent() const { return m_itemParent; }
    bool isPlaying() const { return m_isPlaying; }

    // Copies the message into the held record and emits deviceMsgChanged.
    void setDeviceMessage(const DeviceMessage* message);
    void setDeviceName(const QString& name);
    // Emits isVisibleChanged also when unchanged.
    void setIsVisible(bool visible);
    void setIsPlaying(bool playing);

signals:
    void childCountChanged();
    void childListChanged();
    void deviceNameChanged();
    void deviceMsgChanged();
    void isVisibleChanged();
    void parentChanged();
    void isPlayingChanged();

private:
    QVariantList m_children;
    DeviceTreeItem* m_itemParent = nullptr;
    QString m_deviceName;
    DeviceMessage m_deviceMessage;
    bool m_isVisible = true;
    bool m_isPlaying = false;
    int m_batchDepth = 0;
    bool m_batchedChange = false;

    void childListChange();
};

Q_DECLARE_METATYPE(DeviceTreeItem*)

// Registers "DeviceTreeItem*" (once per process).
void registerDeviceTreeItemMetaType();
