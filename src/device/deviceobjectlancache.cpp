// The LAN cache file, and the delete and rename of LAN cameras.
#include "device/deviceobject.h"

#include <QDebug>

#include "records/devicemessage.h"
#include "records/devicetreeitem.h"

void DeviceObject::saveLanDeviceCache() {}

void DeviceObject::readLanDeviceCache()
{
    qInfo() << "DeviceObject::readLanDeviceCache"
            << "LAN cache load: not read yet";
}

void DeviceObject::waitLanCacheWriter(int ms)
{
    Q_UNUSED(ms);
}

bool DeviceObject::deleteOneLanIpcName(DeviceTreeItem* item)
{
    qInfo() << "DeviceObject::deleteOneLanIpcName" << (item ? item->deviceMessage()->getUid() : QString())
            << "LAN delete not available yet";
    return false;
}

bool DeviceObject::modifyOneLanIpcName(QString newName, DeviceTreeItem* item)
{
    Q_UNUSED(newName);
    qInfo() << "DeviceObject::modifyOneLanIpcName" << (item ? item->deviceMessage()->getUid() : QString())
            << "LAN rename not available yet";
    return false;
}
