#include "device/devicemanagermodel.h"

#include <QJsonObject>

// Placeholder bodies; the settings commands come next.

void DeviceManagerModel::setCurrentDeviceUid(QString) {}
void DeviceManagerModel::getDeviceNetWorkInfo(QString) {}
void DeviceManagerModel::deviceUpdate(QString) {}
void DeviceManagerModel::deviceReset(QString) {}
void DeviceManagerModel::deviceRestart(QString) {}
void DeviceManagerModel::setHandoverWifi(QString, QString, QString, int) {}
void DeviceManagerModel::setDetectionAlarm(QString, int, int, int, int, int, int) {}
void DeviceManagerModel::getDetectionAlarm(QString) {}
void DeviceManagerModel::setImageInfoData(QString, int, int, int, int) {}
void DeviceManagerModel::getImageInfoData(QString) {}
void DeviceManagerModel::slot_mqttRecvMessage(QString, QString) {}
void DeviceManagerModel::slot_queryDeviceUpdateProess() {}
void DeviceManagerModel::slot_setTimeOut() {}
void DeviceManagerModel::startOperation(const QString&, const QString&) {}
void DeviceManagerModel::sendCommand(const QString&, int, const QJsonObject&, bool) {}
void DeviceManagerModel::handleMessage(const QString&, const QJsonObject&) {}
void DeviceManagerModel::checkCompletion() {}
