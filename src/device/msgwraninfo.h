#pragma once

#include <QAbstractListModel>

// Alarm messages of one camera and day. Holds no rows yet.
class MsgWranInfo : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit MsgWranInfo(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
};
