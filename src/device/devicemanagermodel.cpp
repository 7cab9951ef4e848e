#include "device/devicemanagermodel.h"

#include <QDebug>

#include "device/mqttclient.h"
#include "records/devicemessage.h"

// Placeholder bodies; the list, paging and cloud requests come next.

DeviceManagerModel::DeviceManagerModel(QObject* parent) : OclAbstractItemModel(eDeviceManagerModel, parent)
{
    mqttClient = new MqttClient;
}

DeviceManagerModel::~DeviceManagerModel()
{
    delete mqttClient;
    qDeleteAll(allDevices);
}

int DeviceManagerModel::itemCount() const { return shownDevices.size(); }
int DeviceManagerModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : itemCount(); }
int DeviceManagerModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 7; }
QVariant DeviceManagerModel::data(const QModelIndex&, int) const { return QVariant(); }
QHash<int, QByteArray> DeviceManagerModel::roleNames() const { return QAbstractItemModel::roleNames(); }
bool DeviceManagerModel::insertRows(int, int, const QModelIndex&) { return false; }
bool DeviceManagerModel::removeRows(int, int, const QModelIndex&) { return false; }
void DeviceManagerModel::setDeviceListModel(DeviceListModel* tree)
{
    if (tree)
        deviceListModelPtr = tree;
}
void DeviceManagerModel::setPreviewTaskHolder(VideoListModel* wall)
{
    if (wall)
        accountWall = wall;
}
int DeviceManagerModel::updateModel(int) { return 0; }
void DeviceManagerModel::setClassification(QString) {}
void DeviceManagerModel::pageUp() {}
void DeviceManagerModel::pageDown() {}
void DeviceManagerModel::togoCurrentPage(int) {}
void DeviceManagerModel::setPageSize(QString) {}
bool DeviceManagerModel::searchDevice(QString) { return false; }
bool DeviceManagerModel::deleteDevice(QString) { return false; }
void DeviceManagerModel::ModifyModelName(QString, QString) {}
void DeviceManagerModel::checkDeviceUpdate(QString) {}
void DeviceManagerModel::slotRefreshDeviceListModel(QVariant) {}
void DeviceManagerModel::slotAccountListRefreshFinished() {}
void DeviceManagerModel::slot_HttpResponse(RequestMessageData) {}
void DeviceManagerModel::slot_DeviceBindOrUnbind(QString) {}
void DeviceManagerModel::slotDeviceVolumeResult(QVariant, QVariant, QVariant) {}
void DeviceManagerModel::rebuildFromTree() {}
bool DeviceManagerModel::passesClass(const DeviceMessage*) const { return true; }
void DeviceManagerModel::sendBrokerLookup() {}
void DeviceManagerModel::sendRequest(int, const QByteArray&, const QString&) {}
void DeviceManagerModel::handleFirmwareReply(const QString&, const RequestMessageData&) {}
DeviceMessage* DeviceManagerModel::recordOf(const QString&, bool) const { return nullptr; }
void DeviceManagerModel::recordChanged(DeviceMessage*) {}
QList<DecodeTask*> DeviceManagerModel::volumeSessionsOf(const QString&) const { return {}; }
