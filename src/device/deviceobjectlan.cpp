// The LAN search and the adding of LAN cameras.
#include "device/deviceobject.h"

#include <QDebug>

#include "device/landevicelist.h"
#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "shell/enumnamespace.h"
#include "wifibroadcast.h"

DeviceTreeItem* DeviceObject::appendLanCamera(const DeviceMessage& record)
{
    DeviceTreeItem* branch = m_deviceListModel->lanBranch();
    DeviceMessage copy;
    copy.copyFrom(&record);
    copy.isOnLine = true;
    const bool twoLenses = copy.deviceType == toInt(OclEnum::DeviceType::eBinocularType);
    if (!twoLenses)
        copy.videoIndex = 0;
    auto* node = new DeviceTreeItem(branch);
    node->setDeviceMessage(&copy);
    node->setDeviceName(copy.deviceName);
    branch->appendChild(node);
    if (!twoLenses)
        return node;
    for (int lens = 0; lens < 2; ++lens) {
        auto* child = new DeviceTreeItem(node);
        copy.videoIndex = lens;
        child->setDeviceMessage(&copy);
        child->setDeviceName(lens == 0 ? QStringLiteral("球机画面") : QStringLiteral("枪机画面"));
        node->appendChild(child);
    }
    return node;
}

DeviceTreeItem* DeviceObject::lanCamera(const QString& uid) const
{
    if (!m_deviceListModel || uid.isEmpty())
        return nullptr;
    DeviceTreeItem* branch = m_deviceListModel->lanBranch();
    for (int i = 0; i < branch->childCount(); ++i) {
        DeviceTreeItem* node = branch->child(i);
        if (node && node->deviceMessage()->getUid() == uid)
            return node;
    }
    return nullptr;
}

bool DeviceObject::isLanCamera(DeviceTreeItem* item) const
{
    if (!item || !m_deviceListModel)
        return false;
    DeviceTreeItem* branch = m_deviceListModel->lanBranch();
    for (int i = 0; i < branch->childCount(); ++i) {
        if (branch->child(i) == item)
            return !item->deviceMessage()->uid.isEmpty();
    }
    return false;
}

void DeviceObject::startFindLanDevice()
{
    qInfo() << "DeviceObject::startFindLanDevice"
            << "LAN search not available yet";
}

void DeviceObject::stopFindLanDevice()
{
    qInfo() << "DeviceObject::stopFindLanDevice"
            << "LAN search not available yet";
}

void DeviceObject::slotHandleLanDevice(QByteArray data, QString ip)
{
    qInfo() << "DeviceObject::slotHandleLanDevice"
            << "reply of" << data.size() << "bytes from" << ip << "not handled yet";
}

QVariantList DeviceObject::addDeviceToLanList()
{
    qInfo() << "DeviceObject::addDeviceToLanList"
            << "LAN adding not available yet";
    return QVariantList();
}

void DeviceObject::applyLanAddOutcome(const LanAddOutcome& outcome)
{
    Q_UNUSED(outcome);
}

void DeviceObject::finishLanAdd() {}

void DeviceObject::stopLanAdder(int ms)
{
    Q_UNUSED(ms);
}
