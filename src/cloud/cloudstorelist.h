#pragma once

#include <QList>

#include "cloud/clouddevicemessage.h"
#include "oclabstractitemmodel.h"

// The rows of the cloud list, event rows and hour rows in the order they
// were made; owns them (as their parent) and frees them deferred. Each row taken in gets a
// number (itemIndex) unique for the life of the process. Role 257 ("Obj")
// gives the row. GUI thread only.
class CloudStoreList : public OclAbstractItemModel
{
    Q_OBJECT
public:
    enum { ObjRole = 257 };

    explicit CloudStoreList(QObject* parent = nullptr);
    // Frees every row at once, without allItemsDestroyed.
    ~CloudStoreList() override;

    int itemCount() const override { return m_rows.size(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<CloudDeviceMessage*>& rows() const { return m_rows; }
    // Number of rows whose isSelect is set.
    int selectedCount() const;

    // Inside one model reset: frees the rows held, numbers the new ones and
    // holds them instead. Nothing for an empty list.
    void setItems(const QList<CloudDeviceMessage*>& rows);
    // Inside one model reset: numbers the new rows and appends them. Nothing
    // for an empty list.
    void appendItems(const QList<CloudDeviceMessage*>& rows);
    // Inside one model reset: takes the rows out, frees them (deferred) and
    // removes each from its hour row's child list.
    void removeItems(const QList<CloudDeviceMessage*>& rows);

public slots:
    // Selects or clears every event row; hour rows stay as they are.
    void setAllIsSelect(bool is);
    // Inside one model reset: frees every row (deferred) and empties the
    // list, then emits allItemsDestroyed.
    void destroyAllItem();

signals:
    // Every row was freed by destroyAllItem: pointers to rows are dangling now.
    void allItemsDestroyed();

private:
    void freeRows();
    void number(const QList<CloudDeviceMessage*>& rows);

    QList<CloudDeviceMessage*> m_rows;
};
