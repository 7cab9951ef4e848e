#include "calendarmessage.h"

CalendarMessage::CalendarMessage(QObject* parent) : QObject(parent) {}
