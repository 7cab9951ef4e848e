/*
 * An empty model that names role 257 and answers each data request with an invalid QVariant.
 */
#include "videolistmodel.h"

VideoListModel::VideoListModel(QObject* parent) : OclAbstractItemModel(eVideoListModel, parent) {}

QVariant VideoListModel::data(const QModelIndex&, int) const { return QVariant(); }
QHash<int, QByteArray> VideoListModel::roleNames() const { return {{257, "Obj"}}; }
