#pragma once

#include <QString>

#include "oclabstractitemmodel.h"
#include "records/devicetreeitem.h"

// The device tree behind the device list page: a root with two branches,
// row 0 the account's cameras ("账号设备"), row 1 the LAN cameras ("本地设备").
// A camera node holds its record; a two-lens camera has one child per lens.
// Each node reaches QML through role 257 ("Obj"), its label through role 0.
// GUI thread only.
class DeviceListModel : public OclAbstractItemModel
{
    Q_OBJECT
public:
    explicit DeviceListModel(QObject* parent = nullptr);
    ~DeviceListModel() override;

    enum { ObjRole = 257 };

    // The root node; its children 0 and 1 are the account and LAN branches.
    DeviceTreeItem* rootItem() const { return m_rootItem; }
    DeviceTreeItem* onLineBranch() const { return m_rootItem->child(0); }
    DeviceTreeItem* lanBranch() const { return m_rootItem->child(1); }

    // The node an index of this model points at; the root for an invalid one.
    DeviceTreeItem* itemFromIndex(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // False for the invalid index, although the root has two rows.
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The number of branches.
    int itemCount() const override;

    // Inserts count test nodes labelled "device--N--name" at row.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

public slots:
    // Empties the account branch (sign-out); the LAN branch stays.
    void remove();
    // Shows the cameras whose label holds str (any case); the lens rows of
    // a two-lens camera follow their camera.
    void filterShowString(QString str);
    // Inserts one test node into the account branch, two rows from its end.
    void addAgain();
    void addTest();

private:
    DeviceTreeItem* m_rootItem;
};
