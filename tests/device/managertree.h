#pragma once
// Cameras put straight into a device tree for the device-manager model
// tests, and the model's cloud paths as the simulator sees them.

#include <QString>

#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"

namespace managertest {

const QString kLookupPath = QStringLiteral("/v3/am/query_device_mqttcluster");
const QString kFirmwarePath = QStringLiteral("/v2/dm/query_device_upgrade_task");
const QString kUnbindPath = QStringLiteral("/v3/am/device_bind_unbind");

// A camera node appended to the account (networkMode 0) or LAN (1) branch.
inline DeviceTreeItem* addCamera(DeviceListModel& tree, const QString& uid, const QString& name, int networkMode,
                                 const QString& mac = QString(), bool volume = false)
{
    DeviceTreeItem* branch = networkMode == 0 ? tree.onLineBranch() : tree.lanBranch();
    DeviceMessage record;
    record.uid = uid.toLatin1();
    record.deviceName = name;
    record.mac = mac;
    record.networkMode = networkMode;
    record.isSupportVolumeSetting = volume;
    auto* node = new DeviceTreeItem(branch);
    node->setDeviceMessage(&record);
    node->setDeviceName(name);
    branch->appendChild(node);
    return node;
}

inline QString accountUid(int i)
{
    return QStringLiteral("ACC%1").arg(i, 2, 10, QLatin1Char('0'));
}

inline QString lanUid(int i)
{
    return QStringLiteral("LAN%1").arg(i, 2, 10, QLatin1Char('0'));
}

} // namespace managertest
