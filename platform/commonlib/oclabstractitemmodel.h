#pragma once

#include <QAbstractItemModel>

// Base of the program's list models; each carries its kind.
class OclAbstractItemModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum ModleType {
        eVideoListModel = 1,
        eDeviceListModel = 2,
        eLanDeviceList = 3,
        eCloudStoreList = 4,
        eMsgWranDevList = 5,
        eDeviceManagerModel = 6,
        eCalendarListModel = 7,
    };
    Q_ENUM(ModleType)

    OclAbstractItemModel(const ModleType& type, QObject* parent = nullptr)
        : QAbstractItemModel(parent), m_modelType(type) {}

    ModleType modelType() const { return m_modelType; }

    // Number of items the model holds.
    virtual int itemCount() const = 0;

    // A flat list of itemCount() rows in one column; tree models override.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        if (parent.isValid() || row < 0 || row >= rowCount(parent) || column < 0 || column >= columnCount(parent))
            return QModelIndex();
        return createIndex(row, column);
    }
    QModelIndex parent(const QModelIndex&) const override { return QModelIndex(); }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : itemCount();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : 1;
    }

    // A reset of the whole model for owners that rebuild it from outside;
    // every begin needs its end.
    void beginModelReset() { beginResetModel(); }
    void endModelReset() { endResetModel(); }

private:
    ModleType m_modelType;
};
