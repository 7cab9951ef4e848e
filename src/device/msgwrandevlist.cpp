/*
 * Keeps copies of the cameras under the tree's onLineBranch(), turns a row number into a message
 * query and hands the answer to the message model. A query leaves as signal_QueryMsgInfo for the
 * fetcher and comes back through slot_QueryMsgInfoResult with its generation, which the model
 * compares with its own. Rows appear only after setDeviceListModel has supplied a tree and
 * slotRefreshDeviceListModel has run.
 */
#include "device/msgwrandevlist.h"

#include <QtDebug>

#include "device/getdevicewranmessagefromserver.h"
#include "device/msgwraninfo.h"
#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"

MsgWranDevList::MsgWranDevList(QObject* parent)
    : OclAbstractItemModel(eMsgWranDevList, parent), m_fetcher(new getDeviceWranMessageFromServer),
      m_msgWranInfo(new MsgWranInfo)
{
    connect(this, &MsgWranDevList::signal_QueryMsgInfo, m_fetcher, &getDeviceWranMessageFromServer::slot_QueryMsgInfo);
    connect(m_fetcher, &getDeviceWranMessageFromServer::signal_QueryMsgInfoResult, this,
            &MsgWranDevList::slot_QueryMsgInfoResult);
}

MsgWranDevList::~MsgWranDevList()
{
    // Deleted directly: deferred deletes asked while the hub goes would run
    // only in the shut-down's last flush.
    getDeviceWranMessageFromServer* fetcher = m_fetcher;
    MsgWranInfo* messages = m_msgWranInfo;
    m_fetcher = nullptr;
    m_msgWranInfo = nullptr;
    // The members are null and the link is cut before the deletes, so nothing the fetcher emits
    // while it dies can reach this object's slot.
    disconnect(fetcher, nullptr, this, nullptr);
    delete fetcher;
    delete messages;
    qDeleteAll(m_devices);
    m_devices.clear();
}

QVariant MsgWranDevList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_devices.size() || index.column() != 0)
        return QVariant();
    const DeviceMessage* device = m_devices.at(index.row());
    switch (role) {
    case NameRole:
        return device->deviceName;
    case UidRole:
        return device->uid;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> MsgWranDevList::roleNames() const
{
    QHash<int, QByteArray> roles = OclAbstractItemModel::roleNames();
    roles.insert(NameRole, "name");
    roles.insert(UidRole, "uid");
    return roles;
}

void MsgWranDevList::setDeviceListModel(DeviceListModel* tree)
{
    if (tree)
        m_deviceListModel = tree;
}

bool MsgWranDevList::isSupportMsgWarnInfo(int index) const
{
    if (index < 0 || index >= m_devices.size())
        return false;
    return m_devices.at(index)->isSupportMsgPush;
}

void MsgWranDevList::getDevMsgWranFromServer(int index, QString sDate, QString sType, int iCurrentMsgIndex)
{
    if (index < 0 || index >= m_devices.size())
        return;
    const QString uid = QString::fromUtf8(m_devices.at(index)->uid);
    const int page = qMax(1, iCurrentMsgIndex);
    // Only a later page of the same camera and day keeps the generation. At generation 4, page 2
    // goes out as 4 and is added to the list; asking page 1 again goes out as 5, so its answer
    // replaces the list.
    if (page == 1 || uid != m_queryUid || sDate != m_queryDate)
        ++m_generation;
    m_queryUid = uid;
    m_queryDate = sDate;
    emit signal_QueryMsgInfo(QStringList{uid}, sDate, sType, 0, 1, kPageSize, page, m_generation);
}

QVariant MsgWranDevList::getDeviceUid(int index) const
{
    if (index < 0 || index >= m_devices.size())
        return QVariant(QString());
    return QVariant(m_devices.at(index)->uid);
}

void MsgWranDevList::clearMsgInfoList()
{
    ++m_generation;
    m_queryUid.clear();
    m_queryDate.clear();
    m_msgWranInfo->clearMsgInfoList(m_generation);
}

void MsgWranDevList::slot_QueryMsgInfoResult(int m_pageIndex, QString sUid, QJsonObject msgInfoList, int generation)
{
    if (m_msgWranInfo)
        m_msgWranInfo->setMsgInfoList(m_pageIndex, sUid, msgInfoList, generation);
}

void MsgWranDevList::slotRefreshDeviceListModel(QVariant data)
{
    bool isInt = false;
    if (data.toInt(&isInt) == 1 && isInt)
        return;
    if (!m_deviceListModel)
        return;
    // Row numbers may mean other cameras after the rebuild, so the old messages and their
    // generation go first.
    clearMsgInfoList();
    beginResetModel();
    // data() reads through these pointers, so they are deleted only inside the reset, when views
    // must not ask for rows.
    qDeleteAll(m_devices);
    m_devices.clear();
    if (DeviceTreeItem* branch = m_deviceListModel->onLineBranch()) {
        for (int i = 0; i < branch->childCount(); ++i) {
            DeviceTreeItem* item = branch->child(i);
            if (!item || !item->deviceMessage())
                continue;
            auto* device = new DeviceMessage;
            device->copyFrom(item->deviceMessage());
            // Set after copyFrom so that the tree item's name is the one shown.
            device->deviceName = item->deviceName();
            emit device->deviceNameChanged();
            m_devices.append(device);
        }
    }
    endResetModel();
    emit devlistCountChanged();
}
