#include "wifibroadcast.h"

#include <QDebug>

WifiBroadcast::WifiBroadcast(QObject* parent) : QObject(parent) {}

void WifiBroadcast::slotSendBroadcast(const bool& isSend, const int& interval)
{
    qInfo() << "WifiBroadcast::slotSendBroadcast" << isSend << interval;
}
