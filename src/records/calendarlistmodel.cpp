#include "calendarlistmodel.h"

CalendarListModel::CalendarListModel(QObject* parent) : OclAbstractItemModel(eCalendarListModel, parent) {}

QVariant CalendarListModel::data(const QModelIndex&, int) const { return QVariant(); }
QHash<int, QByteArray> CalendarListModel::roleNames() const { return {{257, "Obj"}}; }
