#pragma once

#include "oclabstractitemmodel.h"

// The video wall: 99 tiles shown in pages. Holds no tiles yet.
class VideoListModel : public OclAbstractItemModel
{
    Q_OBJECT
public:
    explicit VideoListModel(QObject* parent = nullptr);

    int itemCount() const override { return 0; }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};
