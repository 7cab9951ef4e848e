#include "device/deviceobject.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

#include "account/loginobj.h"
#include "device/landevicelist.h"
#include "device/msgwrandevlist.h"
#include "live/wall/videolistmodel.h"
#include "preview/previewobject.h"
#include "records/calendarlistmodel.h"
#include "records/devicelistmodel.h"
#include "records/devicetreeitem.h"
#include "records/notifymessage.h"
#include "shell/configuremanager.h"
#include "shell/dispatchobj.h"
#include "shell/enumnamespace.h"
#include "shell/informationnotifier.h"
#include "shell/requestframe.h"
#include "wifibroadcast.h"

namespace {
const QString kDeviceListTag = QStringLiteral("requestDeviceList");
const QString kRenameTag = QStringLiteral("renNameTheIpcName");
const int kRequestTimeoutMs = 10000;

QString lensName(int lens)
{
    return lens == 0 ? QStringLiteral("球机画面") : QStringLiteral("枪机画面");
}

void showDeviceListError(const QString& content)
{
    InformationNotifier::instance()->setMessageBoxInfo(QStringLiteral("获取设备提示"), content,
                                                       InformationNotifier::EgenerateType);
}

// A strict descendant of the folder (both canonical).
bool isInside(const QString& canonicalFile, const QString& canonicalFolder)
{
    return !canonicalFolder.isEmpty() && canonicalFile.startsWith(canonicalFolder + QLatin1Char('/'));
}
} // namespace

DeviceObject::DeviceObject(QObject* parent) : AbstractObject(toInt(OclEnum::TaskType::eDeviceType), parent)
{
    // The pages read the models through properties.
    static const bool registered = [] {
        qRegisterMetaType<DeviceListModel*>("DeviceListModel*");
        qRegisterMetaType<CalendarListModel*>("CalendarListModel*");
        qRegisterMetaType<LanDeviceList*>("LanDeviceList*");
        qRegisterMetaType<MsgWranDevList*>("MsgWranDevList*");
        qRegisterMetaType<DeviceManagerModel*>("DeviceManagerModel*");
        registerRequestMessageDataMetaType();
        registerDeviceTreeItemMetaType();
        return true;
    }();
    Q_UNUSED(registered);
    m_updateCheckTimer.setSingleShot(true);
    m_updateCheckTimer.setInterval(2000);
    connect(&m_updateCheckTimer, &QTimer::timeout, this, [this] {
        if (m_loginObject)
            m_loginObject->checkAppUpdate();
    });
}

DeviceObject::~DeviceObject()
{
    // Deleted directly, in this order: deferred deletes asked while the hub
    // goes would only run in the last flush of the shut-down.
    ++m_refreshGeneration;
    m_startPending = false;
    m_updateCheckTimer.stop();
    // The adder's outcomes and the pending cache write need the tree.
    stopLanAdder(2000);
    waitLanCacheWriter(5000);
    DeviceListModel* tree = m_deviceListModel;
    LanDeviceList* lan = m_lanDeviceList;
    MsgWranDevList* messages = m_msgWranDevList;
    DeviceManagerModel* manager = m_deviceManagerModel;
    m_deviceListModel = nullptr;
    m_lanDeviceList = nullptr;
    m_msgWranDevList = nullptr;
    m_deviceManagerModel = nullptr;
    delete tree;
    delete lan;
    delete messages;
    delete manager;
    if (WifiBroadcast* broadcast = m_wifiBroadcast) {
        emit signalSendBroadcast(false, 10);
        disconnect(m_lanReplyConnection);
        disconnect(m_broadcastConnection);
        m_wifiBroadcast = nullptr;
        delete broadcast;
    }
    CalendarListModel* calendar = m_playBackCalendarListModel;
    m_playBackCalendarListModel = nullptr;
    delete calendar;
    disconnect(m_requestConnection);
    disconnect(m_replyConnection);
    m_asynRequest.quitRequest();
}

void DeviceObject::createInit()
{
    if (!m_deviceListModel) {
        m_deviceListModel = new DeviceListModel;
        emit deviceListModelChanged();
    }
    if (!m_lanDeviceList) {
        m_lanDeviceList = new LanDeviceList;
        emit lanDeviceListChanged();
    }
    if (!m_wifiBroadcast) {
        ConfigureManager* config = ConfigureManager::instance();
        m_wifiBroadcast =
            new WifiBroadcast(config->lanBindAddress(), config->lanBroadcastAddress(), config->lanBroadcastPort());
        m_lanReplyConnection = connect(m_wifiBroadcast, &WifiBroadcast::signalSendOneIp, this,
                                       &DeviceObject::slotHandleLanDevice, Qt::QueuedConnection);
        m_broadcastConnection = connect(this, &DeviceObject::signalSendBroadcast, m_wifiBroadcast,
                                        &WifiBroadcast::slotSendBroadcast, Qt::QueuedConnection);
    }
    setPageOperateMode(toInt(OclEnum::DeviceOperateMode::ePreviewMode));
    if (!m_deviceManagerModel) {
        m_deviceManagerModel = new DeviceManagerModel;
        m_deviceManagerModel->setDeviceListModel(m_deviceListModel);
        emit deviceManagerModelChanged();
        connect(m_deviceManagerModel, &DeviceManagerModel::signalDeviceOperation, this,
                &DeviceObject::slotDeviceOperation);
        connect(this, &DeviceObject::signalRefreshDeviceListModel, m_deviceManagerModel,
                &DeviceManagerModel::slotRefreshDeviceListModel);
        connect(this, &DeviceObject::signalDeviceVolumeResult, m_deviceManagerModel,
                &DeviceManagerModel::slotDeviceVolumeResult);
        connect(this, &DeviceObject::signalAccountListRefreshFinished, m_deviceManagerModel,
                &DeviceManagerModel::slotAccountListRefreshFinished);
    }
    if (!m_msgWranDevList) {
        m_msgWranDevList = new MsgWranDevList;
        m_msgWranDevList->setDeviceListModel(m_deviceListModel);
        emit msgWranDevListChanged();
        connect(this, &DeviceObject::signalRefreshDeviceListModel, m_msgWranDevList,
                &MsgWranDevList::slotRefreshDeviceListModel);
    }
    if (!m_playBackCalendarListModel) {
        m_playBackCalendarListModel = new CalendarListModel;
        emit signalPlayBackCalendarListModelChanged();
    }
    if (!m_requestConnection) {
        m_requestConnection = connect(this, &DeviceObject::signalSendRequestData, &m_asynRequest,
                                      &AsynRequest::startRequest, Qt::QueuedConnection);
        m_replyConnection = connect(&m_asynRequest, &AsynRequest::signalResponseRequest, this,
                                    &DeviceObject::slotAsynReuqest, Qt::QueuedConnection);
    }
}

void DeviceObject::afterPageLoadInit()
{
    readLanDeviceCache();
}

void DeviceObject::bindDispatchObj(DispatchObj* hub)
{
    if (!hub)
        return;
    setLoginObject(hub->loginObj());
    setPreviewObject(hub->previewObj());
    if (m_previewObject) {
        // The walls mark the playing cameras in the tree.
        m_previewObject->setDeviceListModel(m_deviceListModel);
        if (m_deviceManagerModel)
            m_deviceManagerModel->setPreviewTaskHolder(m_previewObject->onLineVideoListModel());
    }
}

void DeviceObject::handleNotifyMessage(NotifyMessage* message)
{
    if (!message)
        return;
    switch (message->command) {
    case NotifyCommand::SignIn:
        if (!message->flag) {
            ++m_refreshGeneration;
            m_startPending = false;
            if (m_refreshRunning)
                endRefresh(false, QStringLiteral("signed out"));
            if (m_deviceListModel)
                m_deviceListModel->remove();
            emit signalRefreshDeviceListModel(QStringLiteral(""));
        } else {
            if (m_previewObject)
                m_previewObject->setIsOnLineVideo(true);
            slotHandleRequestDeviceList();
            if (!m_updateCheckTimer.isActive())
                m_updateCheckTimer.start();
        }
        break;
    case NotifyCommand::CameraRenamed:
        emit signalRefreshDeviceListModel(QStringLiteral(""));
        break;
    case NotifyCommand::VolumeSetResult:
    case NotifyCommand::VolumeGetResult:
        handleVolumeResult(message);
        break;
    default:
        break;
    }
}

void DeviceObject::handleVolumeResult(const NotifyMessage* message)
{
    const QStringList& params = message->paramList;
    if (message->command == NotifyCommand::VolumeSetResult) {
        if (params.size() < 2) {
            qWarning() << "DeviceObject::handleNotifyMessage"
                       << "volume set result with" << params.size() << "parameters ignored";
            return;
        }
        if (params.last().toUInt() != 0)
            emit signalDeviceVolumeResult(params.first(), QStringLiteral(""), QStringLiteral(""));
        return;
    }
    if (params.size() < 2 || (params.at(1).toUInt() != 0 && params.size() < 4)) {
        qWarning() << "DeviceObject::handleNotifyMessage"
                   << "volume get result with" << params.size() << "parameters ignored";
        return;
    }
    if (params.at(1).toUInt() != 0)
        emit signalDeviceVolumeResult(params.first(), params.at(2).toUInt(), params.at(3).toUInt());
}

void DeviceObject::appAboutToQuit()
{
    // Cameras added before the quit stay added, and the last cache write
    // reaches the file.
    if (m_wifiBroadcast)
        m_wifiBroadcast->slotSendBroadcast(false, ConfigureManager::instance()->lanSearchInterval());
    stopLanAdder(2000);
    waitLanCacheWriter(5000);
}

void DeviceObject::setPageOperateMode(int mode)
{
    m_pageOperateMode = mode;
    emit signalOperateMode();
}

void DeviceObject::playDevice(DeviceTreeItem* deviceItem)
{
    qInfo() << "DeviceObject::playDevice"
            << "==page operate mode==" << m_pageOperateMode;
    if (!deviceItem || deviceItem->deviceMessage()->uid.isEmpty()) {
        qInfo() << "DeviceObject::playDevice"
                << "no camera on that row; ignored";
        return;
    }
    if (!m_previewObject)
        return;
    DeviceMessage* record = deviceItem->deviceMessage();
    m_previewObject->setIsOnLineVideo(record->networkMode == toInt(OclEnum::NetWorkModeType::eOnLineType));
    m_previewObject->playOneDevice(record);
}

// --- The account device list -------------------------------------------------

void DeviceObject::slotHandleRequestDeviceList()
{
    if (!InformationNotifier::instance()->isLogin()) {
        qInfo() << "DeviceObject::slotHandleRequestDeviceList"
                << "signed out: no device list";
        return;
    }
    ++m_refreshGeneration;
    if (m_refreshRunning)
        endRefresh(false, QStringLiteral("restarted"));
    if (m_pageInFlight) {
        // The page of the ended refresh is dropped when it comes back; this
        // one starts then, so only one page is ever on its way.
        m_startPending = true;
        return;
    }
    beginRefresh();
}

void DeviceObject::beginRefresh()
{
    m_startPending = false;
    m_refreshUidSet.clear();
    m_listFrom = 0;
    m_listShareFrom = 0;
    m_onlineDeviceNames.clear();
    m_pagesRequested = 0;
    for (DeviceTreeItem* node : accountCameras())
        m_refreshUidSet.insert(node->deviceMessage()->getUid());
    m_refreshRunning = true;
    requestDeviceList();
}

void DeviceObject::requestDeviceList()
{
    ConfigureManager* config = ConfigureManager::instance();
    const int urlIndex = toInt(OclEnum::ServerQuestUrl::eGetUserDeviceList);
    if (config->serverUrl(urlIndex).isEmpty()) {
        showDeviceListError(QStringLiteral("获取设备列表失败"));
        endRefresh(false, QStringLiteral("no device list URL"));
        return;
    }
    if (config->userId().isEmpty() || config->token().isEmpty()) {
        showDeviceListError(QStringLiteral("用户信息错误"));
        endRefresh(false, QStringLiteral("no user id or token"));
        return;
    }
    if (m_pagesRequested >= m_pageCap) {
        qWarning().noquote() << QStringLiteral("device list still not at its end after %1 pages").arg(m_pageCap);
        endRefresh(false, QStringLiteral("page cap %1 reached").arg(m_pageCap));
        return;
    }
    QJsonObject page;
    page.insert(QStringLiteral("mode"), 1);
    page.insert(QStringLiteral("size"), m_listPageSize);
    page.insert(QStringLiteral("from"), m_listFrom);
    page.insert(QStringLiteral("shareFrom"), m_listShareFrom);
    QJsonObject members;
    members.insert(QStringLiteral("force_query_bind"), QStringLiteral("1"));
    members.insert(QStringLiteral("page"), page);
    const QByteArray body =
        RequestFrame::makeBody(RequestFrame::makeHeader(RequestFrame::eSignedIn | RequestFrame::ePackageName), members);
    const RequestMessageData data = RequestFrame::makeRequest(urlIndex, body, kRequestTimeoutMs, kDeviceListTag);
    qInfo().noquote() << QStringLiteral("request device list size %1 from %2 shareFrom %3")
                             .arg(m_listPageSize)
                             .arg(m_listFrom)
                             .arg(m_listShareFrom);
    ++m_pagesRequested;
    m_pageInFlight = true;
    m_inFlightGeneration = m_refreshGeneration;
    emit signalSendRequestData(data);
}

void DeviceObject::slotAsynReuqest(RequestMessageData data)
{
    const QString tag = data.tag.toString();
    if (tag == kDeviceListTag) {
        if (!m_pageInFlight)
            return;
        m_pageInFlight = false;
        if (m_inFlightGeneration != m_refreshGeneration) {
            qInfo() << "DeviceObject::slotAsynReuqest"
                    << "page of an ended device list refresh dropped";
            if (m_startPending) {
                if (InformationNotifier::instance()->isLogin())
                    beginRefresh();
                else
                    m_startPending = false;
            }
            return;
        }
        handleDeviceListPage(data);
    } else if (tag == kRenameTag) {
        handleRenameReply(data);
    }
}

void DeviceObject::handleDeviceListPage(const RequestMessageData& data)
{
    if (data.result != RequestMessageData::eAnswered) {
        qWarning().noquote() << QStringLiteral("============request device list error==") + data.errorString;
        endRefresh(false, QStringLiteral("request failed"));
        return;
    }
    const RequestFrame::ReplyCheck check = RequestFrame::checkReply(data);
    if (!check.success) {
        const QString code = check.errorCode.isEmpty() ? QStringLiteral("(none)") : check.errorCode;
        endRefresh(false, QStringLiteral("error code %1").arg(code));
        return;
    }
    const QJsonValue listValue = check.object.value(QStringLiteral("device_info_list"));
    if (!listValue.isArray()) {
        endRefresh(false, QStringLiteral("device_info_list is not an array"));
        return;
    }
    const QJsonArray list = listValue.toArray();
    if (list.isEmpty()) {
        endRefresh(true, QStringLiteral("empty page"));
        return;
    }

    QList<DeviceEntryReader::Verdict> verdicts;
    verdicts.reserve(list.size());
    for (const QJsonValue& value : list)
        verdicts.append(DeviceEntryReader::examine(value));
    // A camera whose lens count changed gets a new node; the old one goes
    // before the tree is rebuilt.
    for (const DeviceEntryReader::Verdict& v : qAsConst(verdicts)) {
        if (v.kind != DeviceEntryReader::Kind::Camera)
            continue;
        DeviceTreeItem* node = accountCamera(v.uid);
        if (node && node->deviceMessage()->deviceType != v.deviceType) {
            qInfo().noquote() << QStringLiteral("device list: uid %1 changed its lens count").arg(v.uid);
            removeAccountCamera(node);
        }
    }

    int created = 0;
    int updated = 0;
    int skipped = 0;
    m_deviceListModel->beginModelReset();
    // The page's new cameras reach the tree's views as one change.
    auto batch = std::make_unique<DeviceTreeItem::ChildListBatch>(m_deviceListModel->onLineBranch());
    m_listShareFrom = check.object.value(QStringLiteral("share_page_from")).toInt();
    for (const DeviceEntryReader::Verdict& v : qAsConst(verdicts)) {
        // Listed, even when not shown: the camera stays bound to the account.
        if (!v.uid.isEmpty())
            m_refreshUidSet.remove(v.uid);
        switch (v.kind) {
        case DeviceEntryReader::Kind::NotObject:
        case DeviceEntryReader::Kind::Incomplete:
            ++skipped;
            qInfo().noquote() << QStringLiteral("device list skips an incomplete entry uid %1").arg(v.uid);
            continue;
        case DeviceEntryReader::Kind::FourG:
        case DeviceEntryReader::Kind::Doorbell:
            ++skipped;
            qInfo().noquote() << QStringLiteral("device list skips %1 uid %2 model %3")
                                     .arg(v.kind == DeviceEntryReader::Kind::FourG ? QStringLiteral("4G camera")
                                                                                   : QStringLiteral("doorbell"),
                                          v.uid, v.model);
            continue;
        case DeviceEntryReader::Kind::Camera:
            break;
        }
        qInfo().noquote() << QStringLiteral("device list camera uid %1 model %2").arg(v.uid, v.model);
        if (DeviceTreeItem* node = accountCamera(v.uid)) {
            updateAccountCamera(node, v);
            ++updated;
        } else {
            createAccountCamera(v);
            ++created;
        }
    }
    batch.reset();
    m_deviceListModel->endModelReset();
    qInfo().noquote() << QStringLiteral("device list page from %1: %2 entries, %3 new, %4 updated, %5 skipped")
                             .arg(m_listFrom)
                             .arg(list.size())
                             .arg(created)
                             .arg(updated)
                             .arg(skipped);
    emit signalRefreshDeviceListModel(0);
    m_listFrom += m_listPageSize;
    if (list.size() < m_listPageSize) {
        endRefresh(true, QStringLiteral("short page"));
        return;
    }
    requestDeviceList();
}

void DeviceObject::updateAccountCamera(DeviceTreeItem* node, const DeviceEntryReader::Verdict& verdict)
{
    DeviceMessage* record = node->deviceMessage();
    DeviceEntryReader::fill(verdict.entry, record);
    record->videoIndex = 0;
    emit record->videoIndexChanged();
    if (verdict.nickName != node->deviceName()) {
        record->deviceName = verdict.nickName;
        node->setDeviceName(verdict.nickName);
        updateOneIpcName(verdict.nickName, node);
    }
    if (record->deviceType != toInt(OclEnum::DeviceType::eBinocularType))
        return;
    for (int lens = 0; lens < node->childCount(); ++lens) {
        DeviceTreeItem* child = node->child(lens);
        if (!child)
            continue;
        child->setDeviceMessage(record);
        child->deviceMessage()->videoIndex = lens;
        emit child->deviceMessage()->videoIndexChanged();
    }
}

void DeviceObject::createAccountCamera(const DeviceEntryReader::Verdict& verdict)
{
    DeviceTreeItem* branch = m_deviceListModel->onLineBranch();
    DeviceMessage record;
    record.reset();
    record.uid = verdict.uid.toLatin1();
    DeviceEntryReader::fill(verdict.entry, &record);
    record.deviceName = verdict.nickName;
    emit record.deviceNameChanged();
    record.videoIndex = 0;
    emit record.videoIndexChanged();

    auto* node = new DeviceTreeItem(branch);
    node->setDeviceMessage(&record);
    node->setDeviceName(verdict.nickName);
    m_onlineDeviceNames.append(verdict.nickName);
    branch->appendChild(node);
    if (record.deviceType != toInt(OclEnum::DeviceType::eBinocularType))
        return;
    for (int lens = 0; lens < 2; ++lens) {
        auto* child = new DeviceTreeItem(node);
        record.videoIndex = lens;
        child->setDeviceMessage(&record);
        child->setDeviceName(lensName(lens));
        node->appendChild(child);
    }
}

void DeviceObject::endRefresh(bool clean, const QString& reason)
{
    if (!m_refreshRunning)
        return;
    m_refreshRunning = false;
    if (!clean) {
        qInfo().noquote() << QStringLiteral("device list refresh ended: ") + reason;
        emit signalAccountListRefreshFinished();
        return;
    }
    removeUnlistedCameras();
    QStringList uids;
    for (DeviceTreeItem* node : accountCameras())
        uids.append(node->deviceMessage()->getUid());
    std::sort(uids.begin(), uids.end());
    qInfo().noquote() << QStringLiteral("device list refresh ended clean, account uids: ")
                             + uids.join(QLatin1Char(','));
    emit signalAccountListRefreshFinished();
}

void DeviceObject::removeUnlistedCameras()
{
    QList<DeviceTreeItem*> gone;
    for (DeviceTreeItem* node : accountCameras()) {
        if (m_refreshUidSet.contains(node->deviceMessage()->getUid()))
            gone.append(node);
    }
    m_refreshUidSet.clear();
    if (gone.isEmpty())
        return;
    for (DeviceTreeItem* node : qAsConst(gone)) {
        qInfo().noquote()
            << QStringLiteral("device list no longer holds uid %1; removed").arg(node->deviceMessage()->getUid());
        removeAccountCamera(node);
    }
    emit signalRefreshDeviceListModel(0);
}

void DeviceObject::removeAccountCamera(DeviceTreeItem* node)
{
    QPointer<DeviceTreeItem> guard(node);
    VideoListModel* wall = m_previewObject ? m_previewObject->onLineVideoListModel() : nullptr;
    if (wall) {
        // Copies: closing a tile may touch the node's records.
        std::vector<std::unique_ptr<DeviceMessage>> lenses;
        auto keep = [&lenses](const DeviceMessage* record) {
            lenses.push_back(std::make_unique<DeviceMessage>());
            lenses.back()->copyFrom(record);
        };
        if (node->deviceMessage()->deviceType == toInt(OclEnum::DeviceType::eBinocularType) && node->childCount() > 0) {
            for (int i = 0; i < node->childCount(); ++i)
                if (DeviceTreeItem* child = node->child(i))
                    keep(child->deviceMessage());
        } else {
            keep(node->deviceMessage());
        }
        for (const auto& lens : lenses)
            wall->closeVideo(lens.get());
    }
    if (!guard || !m_deviceListModel)
        return;
    const int row = node->row();
    if (node->itemParent() == m_deviceListModel->onLineBranch() && row >= 0)
        m_deviceListModel->removeRows(row, 1, m_deviceListModel->index(0, 0));
}

DeviceTreeItem* DeviceObject::accountCamera(const QString& uid) const
{
    for (DeviceTreeItem* node : accountCameras()) {
        if (node->deviceMessage()->getUid() == uid)
            return node;
    }
    return nullptr;
}

QList<DeviceTreeItem*> DeviceObject::accountCameras() const
{
    QList<DeviceTreeItem*> nodes;
    if (!m_deviceListModel)
        return nodes;
    DeviceTreeItem* branch = m_deviceListModel->onLineBranch();
    for (int i = 0; i < branch->childCount(); ++i) {
        if (DeviceTreeItem* node = branch->child(i))
            nodes.append(node);
    }
    return nodes;
}

// --- Names ---------------------------------------------------------------------

bool DeviceObject::modifyOnLineIpcName(QString newName, DeviceTreeItem* item)
{
    if (!item || item->deviceMessage()->uid.isEmpty()) {
        qInfo() << "DeviceObject::modifyOnLineIpcName"
                << "no camera given; nothing sent";
        return false;
    }
    ConfigureManager* config = ConfigureManager::instance();
    const int urlIndex = toInt(OclEnum::ServerQuestUrl::eModifyDeviceName);
    if (config->serverUrl(urlIndex).isEmpty() || config->userId().isEmpty() || config->token().isEmpty()) {
        qInfo() << "DeviceObject::modifyOnLineIpcName"
                << "no URL or no sign-in; nothing sent";
        return false;
    }
    const QString uid = item->deviceMessage()->getUid();
    if (!nameError(newName).isEmpty()) {
        qInfo().noquote() << QStringLiteral("rename of uid %1 refused: %2").arg(uid, nameError(newName));
        return false;
    }
    QJsonObject members;
    members.insert(QStringLiteral("alias_name"), newName);
    const QByteArray body = RequestFrame::makeBody(
        RequestFrame::makeHeader(RequestFrame::eSignedIn | RequestFrame::eDeviceList, QStringList{uid}), members);
    qInfo().noquote() << QStringLiteral("rename account camera uid %1").arg(uid);
    emit signalSendRequestData(RequestFrame::makeRequest(urlIndex, body, kRequestTimeoutMs, kRenameTag));
    return true;
}

void DeviceObject::handleRenameReply(const RequestMessageData& data)
{
    const RequestFrame::ReplyCheck check = RequestFrame::checkReply(data);
    qInfo().noquote() << QStringLiteral("rename result %1, code %2")
                             .arg(check.success ? 1 : -1)
                             .arg(check.errorCode.isEmpty() ? QStringLiteral("(none)") : check.errorCode);
    emit generalObjetNofity(toInt(OclEnum::CustomObjCmd::eReNameResultCmd), check.success ? 1 : -1);
}

bool DeviceObject::updateOneIpcName(QString newName, DeviceTreeItem* item)
{
    if (!item || item->deviceMessage()->uid.isEmpty()) {
        qInfo() << "DeviceObject::updateOneIpcName"
                << "no camera given; ignored";
        return false;
    }
    renameCameraNode(item, newName);
    broadcastCameraRenamed(item);
    return true;
}

void DeviceObject::renameCameraNode(DeviceTreeItem* item, const QString& newName)
{
    item->setDeviceName(newName);
    DeviceMessage* record = item->deviceMessage();
    record->deviceName = newName;
    emit record->deviceNameChanged();
    if (record->deviceType != toInt(OclEnum::DeviceType::eBinocularType))
        return;
    // The lens rows keep their own labels.
    for (int i = 0; i < item->childCount(); ++i) {
        if (DeviceTreeItem* lens = item->child(i)) {
            lens->deviceMessage()->deviceName = newName;
            emit lens->deviceMessage()->deviceNameChanged();
        }
    }
}

void DeviceObject::broadcastCameraRenamed(DeviceTreeItem* item)
{
    NotifyMessage message;
    message.command = NotifyCommand::CameraRenamed;
    message.setData(QVariant::fromValue(item));
    InformationNotifier::instance()->notifyAll(&message);
}

QString DeviceObject::nameError(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("名字不能为空");
    const QVector<uint> characters = name.toUcs4();
    if (characters.size() > 32)
        return QStringLiteral("名字不能超过32个字符");
    for (const uint c : characters) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            return QStringLiteral("名字不能包含换行等控制字符");
    }
    return QString();
}

bool DeviceObject::isOnlineNameRepeate(QString newName)
{
    for (DeviceTreeItem* node : accountCameras()) {
        if (node->deviceName() == newName)
            return true;
    }
    return false;
}

void DeviceObject::slotDeviceOperation(DeviceManagerModel::eDevOperation type, QString uid, QVariant data)
{
    if (!m_deviceListModel)
        return;
    auto matching = [&uid](DeviceTreeItem* branch) {
        QList<QPointer<DeviceTreeItem>> nodes;
        for (int i = 0; i < branch->childCount(); ++i) {
            DeviceTreeItem* node = branch->child(i);
            if (node && node->deviceMessage()->getUid() == uid)
                nodes.append(node);
        }
        return nodes;
    };
    // Collected first: deleting and renaming change the branches.
    const QList<QPointer<DeviceTreeItem>> account = matching(m_deviceListModel->onLineBranch());
    const QList<QPointer<DeviceTreeItem>> lan = matching(m_deviceListModel->lanBranch());
    if (type == DeviceManagerModel::eDeleteDevice) {
        for (const QPointer<DeviceTreeItem>& node : lan)
            if (node)
                deleteOneLanIpcName(node);
    } else if (type == DeviceManagerModel::eRenameDevice) {
        const QString name = data.toString();
        for (const QPointer<DeviceTreeItem>& node : account)
            if (node)
                updateOneIpcName(name, node);
        for (const QPointer<DeviceTreeItem>& node : lan)
            if (node)
                modifyOneLanIpcName(name, node);
    }
}

// --- Snapshots and clips -------------------------------------------------------

bool DeviceObject::operateCapturePicture(int cmd, QString imageName)
{
    ConfigureManager* config = ConfigureManager::instance();
    const QString picture = config->getAppDir(toInt(OclEnum::AppDir::eGetCapturePictureDir));
    const QString video = config->getAppDir(toInt(OclEnum::AppDir::eGetVideoDir));
    const QString base = QDir::cleanPath(QDir(picture).absoluteFilePath(QStringLiteral("..")));
    if (cmd == 2) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(base));
    }
    if (cmd != 1)
        return false;
    if (imageName.isEmpty()) {
        qInfo() << "DeviceObject::operateCapturePicture"
                << "no file name; nothing deleted";
        return false;
    }
    const QString path = QDir(base).filePath(imageName);
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    const bool inside = isInside(canonical, QFileInfo(picture).canonicalFilePath())
                        || isInside(canonical, QFileInfo(video).canonicalFilePath());
    if (canonical.isEmpty() || !info.isFile() || !inside) {
        qWarning() << "DeviceObject::operateCapturePicture"
                   << "refused to delete" << imageName << "(not a file of the picture or video folder)";
        return false;
    }
    const bool removed = QFile::remove(path);
    qInfo() << "DeviceObject::operateCapturePicture"
            << "delete" << imageName << (removed ? "done" : "failed");
    return removed;
}
