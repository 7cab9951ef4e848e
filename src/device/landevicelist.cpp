#include "device/landevicelist.h"

#include <QDebug>

#include "records/devicemessage.h"

LanDeviceList::LanDeviceList(QObject* parent) : OclAbstractItemModel(eLanDeviceList, parent)
{
    registerDeviceMessageMetaType();
    registerLanSearchReplyMetaType();
}

LanDeviceList::~LanDeviceList()
{
    releaseDevices();
}

QVariant LanDeviceList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.column() != 0 || index.row() < 0
        || index.row() >= m_devices.size() || role != eObjRole)
        return QVariant();
    return QVariant::fromValue(m_devices.at(index.row()));
}

QHash<int, QByteArray> LanDeviceList::roleNames() const
{
    return {{eObjRole, QByteArrayLiteral("Obj")}};
}

void LanDeviceList::setSearchResult(const QStringList& ips, const QList<LanSearchReply>& replies)
{
    if (ips.isEmpty() || replies.isEmpty())
        return;
    if (ips.size() != replies.size())
        qWarning() << "LanDeviceList::setSearchResult" << ips.size() << "addresses for" << replies.size()
                   << "replies; the extra ones are left out";
    beginModelReset();
    releaseDevices();
    const int count = qMin(ips.size(), replies.size());
    for (int i = 0; i < count; ++i) {
        const LanSearchReply& reply = replies.at(i);
        if (!reply.isAcceptable()) {
            qWarning().noquote() << "LanDeviceList::setSearchResult: unusable reply from" << ips.at(i);
            continue;
        }
        auto* entry = new DeviceMessage;
        entry->uid = reply.uidBytes();
        emit entry->uidChanged();
        entry->pwd.clear();
        entry->ip = ips.at(i);
        emit entry->ipChanged();
        entry->deviceName = reply.name();
        emit entry->deviceNameChanged();
        entry->mac = reply.mac();
        emit entry->macChanged();
        entry->setIsSelect(false);
        connect(entry, &DeviceMessage::isSelectChanged, this, &LanDeviceList::checkIsHaveChecked);
        m_devices.append(entry);
    }
    endModelReset();
    m_isHaveItemChecked = false;
    emit isHaveCheckedChanged();
}

void LanDeviceList::clearDevices()
{
    beginModelReset();
    releaseDevices();
    endModelReset();
}

bool LanDeviceList::takeDevice(DeviceMessage* entry)
{
    if (!entry || !m_devices.removeOne(entry))
        return false;
    entry->disconnect(this);
    entry->deleteLater();
    return true;
}

void LanDeviceList::setAllIsSelect(bool isSelect)
{
    // Each entry's change signal runs checkIsHaveChecked.
    const QList<DeviceMessage*> entries = m_devices;
    for (DeviceMessage* entry : entries)
        entry->setIsSelect(isSelect);
}

void LanDeviceList::checkIsHaveChecked()
{
    const auto* from = qobject_cast<DeviceMessage*>(sender());
    bool checked = from && m_devices.contains(const_cast<DeviceMessage*>(from)) && from->isSelect;
    for (int i = 0; !checked && i < m_devices.size(); ++i)
        checked = m_devices.at(i)->isSelect;
    m_isHaveItemChecked = checked;
    emit isHaveCheckedChanged();
}

void LanDeviceList::releaseDevices()
{
    const QList<DeviceMessage*> entries = m_devices;
    m_devices.clear();
    for (DeviceMessage* entry : entries) {
        entry->disconnect(this);
        entry->deleteLater();
    }
}
