#include "device/msgwraninfo.h"

MsgWranInfo::MsgWranInfo(QObject* parent) : QAbstractListModel(parent) {}

int MsgWranInfo::rowCount(const QModelIndex&) const { return 0; }
QVariant MsgWranInfo::data(const QModelIndex&, int) const { return QVariant(); }
