/*
 * Shows the cameras of the device tree as a filtered, paged table and carries out the operations
 * on them. The model works on its own copies: a tree change rebuilds allDevices, which owns the
 * records, and showPage() fills shownDevices with pointers into it, so the page has to be emptied
 * or refilled whenever the records are deleted. Cloud requests leave through sendRequest() with a
 * routing tag and come back in slot_HttpResponse(), which sorts the answers by that tag. The
 * broker addresses from the lookup go by signal to an MQTT client that lives on its own thread and
 * is stopped and deleted with the model.
 */
#include "device/devicemanagermodel.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "device/deviceobject.h"
#include "device/mqttclient.h"
#include "live/session/decodetask.h"
#include "live/wall/videolistmodel.h"
#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "records/videooperatemessage.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "shell/requestframe.h"

namespace {
// Each tag goes out with its request and picks the branch for the answer. The rename, firmware and
// unbind tags are also the first argument of mqttResponse, so changing their text changes what
// receivers of that signal see.
const QString kLookupTag = QStringLiteral("QueryDeviceMqttCluster");
const QString kRenameTag = QStringLiteral("ModifyDeviceName");
const QString kFirmwareTag = QStringLiteral("CheckDeviceVersion");
const QString kUnbindTag = QStringLiteral("UnbindDevice");
// Compared letter for letter with the text given to setClassification(), so they must stay equal
// to the texts its callers pass.
const QString kAllClasses = QStringLiteral("全部设备");
const QString kAccountClass = QStringLiteral("账号设备");
const QString kLanClass = QStringLiteral("本地设备");
const int kRequestTimeoutMs = 10000;
const int kColumns = 7;
// Limits only the time until the destructor logs a warning; it goes on waiting for the thread
// after that.
const int kStopWaitMs = 5000;

// The rows' fields, by role from 257 on.
struct RoleField
{
    const char* name;
    QVariant (*read)(const DeviceMessage*);
};
// The position in this table is the role number: "name" is 257, "uid" 258, "mac" 259. Inserting an
// entry in the middle moves the roles after it, so code that uses numbers instead of names would
// read other fields; add new entries at the end. The lambdas capture nothing, which lets them
// convert to plain function pointers.
const RoleField kRoles[] = {
    {"name", [](const DeviceMessage* r) -> QVariant { return r->deviceName; }},
    {"uid", [](const DeviceMessage* r) -> QVariant { return r->getUid(); }},
    {"mac", [](const DeviceMessage* r) -> QVariant { return r->mac; }},
    {"netMode", [](const DeviceMessage* r) -> QVariant { return r->networkMode; }},
    {"isOnLine", [](const DeviceMessage* r) -> QVariant { return r->isOnLine; }},
    {"ip", [](const DeviceMessage* r) -> QVariant { return r->ip; }},
    {"devModel", [](const DeviceMessage* r) -> QVariant { return r->deviceModel; }},
    {"version", [](const DeviceMessage* r) -> QVariant { return r->deviceVersion; }},
    {"currentSsid", [](const DeviceMessage* r) -> QVariant { return r->currentSsid; }},
    {"floodlight", [](const DeviceMessage* r) -> QVariant { return r->floodlight; }},
    {"flipmirror", [](const DeviceMessage* r) -> QVariant { return r->flipmirror; }},
    {"mobileDetection", [](const DeviceMessage* r) -> QVariant { return r->mobileDetection; }},
    {"soundDetection", [](const DeviceMessage* r) -> QVariant { return r->soundDetection; }},
    {"humanoidDetection", [](const DeviceMessage* r) -> QVariant { return r->humanoidDetection; }},
    {"humanoidDetectionSensitivity",
     [](const DeviceMessage* r) -> QVariant { return r->humanoidDetectionSensitivity; }},
    {"vehicleDetection", [](const DeviceMessage* r) -> QVariant { return r->vehicleDetection; }},
    {"msgpushEnable", [](const DeviceMessage* r) -> QVariant { return r->msgpushEnable; }},
    {"isSupportImageRollovers", [](const DeviceMessage* r) -> QVariant { return r->isSupportImageRollovers; }},
    {"isSupportNightVisionSwitch", [](const DeviceMessage* r) -> QVariant { return r->isSupportNightVisionSwitch; }},
    {"isSupportMobileDetection", [](const DeviceMessage* r) -> QVariant { return r->isSupportMobileDetection; }},
    {"isSupportSoundDetection", [](const DeviceMessage* r) -> QVariant { return r->isSupportSoundDetection; }},
    {"isSupportHumanoidDetection", [](const DeviceMessage* r) -> QVariant { return r->isSupportHumanoidDetection; }},
    {"isSupportVehicleDetection", [](const DeviceMessage* r) -> QVariant { return r->isSupportVehicleDetection; }},
    {"isSupportVolumeSetting", [](const DeviceMessage* r) -> QVariant { return r->isSupportVolumeSetting; }},
};
// One above Qt::UserRole (256), so the table does not collide with Qt's own roles.
const int kFirstRole = 257;
const int kRoleCount = int(sizeof(kRoles) / sizeof(kRoles[0]));

// Tells where the camera comes from, not whether it can be reached: an account camera that is
// offline still counts, and its state is in isOnLine.
bool isAccountCamera(const DeviceMessage* record)
{
    return record->networkMode == toInt(OclEnum::NetWorkModeType::eOnLineType);
}

bool isLanCamera(const DeviceMessage* record)
{
    return record->networkMode == toInt(OclEnum::NetWorkModeType::eOffLineType);
}

// The routing tag's name; the broker lookup's tag also carries its
// generation.
QString tagName(const QVariant& tag)
{
    // The lookup's tag is a list such as {"QueryDeviceMqttCluster", "3"}, while the others are
    // plain strings; value(0) gives an empty name for an empty list instead of failing.
    if (tag.userType() == QMetaType::QStringList)
        return tag.toStringList().value(0);
    return tag.toString();
}

// Gives 0 when the second element is missing or is not a number.
quint64 tagGeneration(const QVariant& tag)
{
    return tag.toStringList().value(1).toULongLong();
}

// A page of the account list: nothing there asks for a broker lookup.
bool isAccountListPage(const QVariant& value)
{
    // The type is tested before the value because toInt() also gives 0 for an invalid variant or
    // for text that is no number, and those must not pass for a page.
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toInt() == 0;
    default:
        return false;
    }
}

// Both are needed; a token without a user id counts as signed out.
bool signedIn()
{
    ConfigureManager* config = ConfigureManager::instance();
    return !config->token().isEmpty() && !config->userId().isEmpty();
}

// The header of a request body, or an empty object.
QJsonObject requestHeader(const QByteArray& body)
{
    // Broken JSON gives an empty object at each step, so callers read empty fields and need no
    // error path of their own.
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("header")).toObject();
}
} // namespace

DeviceManagerModel::DeviceManagerModel(QObject* parent) : OclAbstractItemModel(eDeviceManagerModel, parent)
{
    // Qt can pass a type of our own through a queued connection only after it is registered, so
    // this comes before the connections.
    registerRequestMessageDataMetaType();
    qRegisterMetaType<DeviceManagerModel::eDevOperation>("DeviceManagerModel::eDevOperation");
    progressTimer.setInterval(1000);
    timeoutTimer.setSingleShot(true);
    timeoutTimer.setInterval(commandTimeoutMs);
    progressBoundTimer.setSingleShot(true);

    // Created without a parent, because Qt does not move an object that has one to another thread;
    // the model therefore has to see to its deletion, which the thread's finished handler does.
    mqttClient = new MqttClient;
    mqttClient->moveToThread(&mqttThread);

    connect(&mqttThread, &QThread::started, mqttClient, &MqttClient::startWork);
    // Emitted on the MQTT thread as it ends: the client drops its brokers
    // and is deleted there. The flag is set last, after everything the
    // client's deletion does (its QObject part included).
    MqttClient* client = mqttClient;
    // Connected without a context object, so the handler runs directly on the thread that emits
    // the signal. With this object as context it would be queued to the model's thread, which is
    // blocked in wait() at that moment, and the client would not be deleted in time.
    connect(&mqttThread, &QThread::finished, [this, client] {
        client->stopWork();
        delete client;
        mqttClientDeleted.store(true);
    });
    // The client lives on the MQTT thread, so these two signals reach it through that thread's
    // event loop, and the model does not call its slots directly while the thread runs.
    connect(this, &DeviceManagerModel::signalSetDeviceList, mqttClient, &MqttClient::setDeviceList);
    connect(this, &DeviceManagerModel::signalSendMqttMessage, mqttClient, &MqttClient::mqttPublishMessage);
    connect(mqttClient, &MqttClient::signalRecvMessage, this, &DeviceManagerModel::slot_mqttRecvMessage);
    connect(&request, &AsynRequest::signalResponseRequest, this, &DeviceManagerModel::slot_HttpResponse);
    connect(&progressTimer, &QTimer::timeout, this, &DeviceManagerModel::slot_queryDeviceUpdateProess);
    connect(&timeoutTimer, &QTimer::timeout, this, &DeviceManagerModel::slot_setTimeOut);

    // Started after the connections are made, so that the started signal finds startWork()
    // connected.
    mqttThread.start(QThread::InheritPriority);
}

DeviceManagerModel::~DeviceManagerModel()
{
    // The stop flag first: every wait on the MQTT thread then returns soon.
    mqttClient->requestStop();
    mqttThread.quit();
    // quit() merely asks the event loop to end; a slot that is running finishes first, which is
    // what the stop flag above shortens.
    if (!mqttThread.wait(kStopWaitMs)) {
        qWarning().noquote() << QStringLiteral(
                                    "DeviceManagerModel: the MQTT thread did not end within %1 ms; waiting on")
                                    .arg(kStopWaitMs);
        // Waits without a limit, since destroying a QThread that still runs ends the program.
        mqttThread.wait();
    }
    // Deleted on its thread as the thread ended. The wait above is Qt's, out
    // of sight of thread checkers; the flag orders that thread's work before
    // the rest of this destruction in a way they see.
    if (!mqttClientDeleted.load())
        qWarning("DeviceManagerModel: the MQTT client was not deleted on its thread");
    mqttClient = nullptr;
    progressTimer.stop();
    timeoutTimer.stop();
    progressBoundTimer.stop();
    // The page borrows its pointers from allDevices, so it is emptied before the records go.
    shownDevices.clear();
    qDeleteAll(allDevices);
    allDevices.clear();
}

// --- Item model ------------------------------------------------------------------

int DeviceManagerModel::itemCount() const
{
    return shownDevices.size();
}

int DeviceManagerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : itemCount();
}

int DeviceManagerModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant DeviceManagerModel::data(const QModelIndex& index, int role) const
{
    // The table is flat: an index with a parent, or one kept from a longer page, gives an empty
    // value instead of reading past the list.
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= shownDevices.size())
        return QVariant();
    if (role < kFirstRole || role >= kFirstRole + kRoleCount)
        return QVariant();
    return kRoles[role - kFirstRole].read(shownDevices.at(index.row()));
}

QHash<int, QByteArray> DeviceManagerModel::roleNames() const
{
    // Qt's standard names are kept and the table's are added to them.
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    for (int i = 0; i < kRoleCount; ++i)
        names.insert(kFirstRole + i, kRoles[i].name);
    return names;
}

bool DeviceManagerModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row > rowCount())
        return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        // Rows of their own, not cameras of the tree: the model owns them.
        auto* record = new DeviceMessage(this);
        // Not entered in allDevices, so the qDeleteAll() of a rebuild leaves these records alone;
        // deleting them there as well as through their parent would free them twice.
        shownDevices.insert(row + i, record);
    }
    endInsertRows();
    return true;
}

// Takes rows off the page only. The records stay in allDevices and come back with the next refill
// of the page.
bool DeviceManagerModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    // From the last row to the first, so that a removal does not shift the rows still to go: for
    // row 1 and count 2 it removes 2, then 1.
    for (int i = row + count - 1; i >= row; --i)
        shownDevices.removeAt(i);
    endRemoveRows();
    return true;
}

// --- Set-up and rebuild ------------------------------------------------------------

void DeviceManagerModel::setDeviceListModel(DeviceListModel* tree)
{
    // Null leaves the earlier tree in place. Setting a tree loads nothing yet; the records come
    // with the next slotRefreshDeviceListModel().
    if (!tree)
        return;
    deviceListModelPtr = tree;
    treeAlive = tree;
}

void DeviceManagerModel::setPreviewTaskHolder(VideoListModel* wall)
{
    if (!wall)
        return;
    accountWall = wall;
    accountWallAlive = wall;
}

void DeviceManagerModel::slotRefreshDeviceListModel(QVariant data)
{
    if (!deviceListModelPtr || !treeAlive)
        return;
    // The comparison is with the cameras of the last lookup sent, not with the records before this
    // rebuild. A lookup skipped while signed out leaves lookupUids alone, so a later change still
    // sees the difference and asks again.
    const QStringList before = lookupUids;
    rebuildFromTree();
    // A page of the account list waits for the end of its refresh; other
    // changes ask again only when the account cameras changed.
    if (isAccountListPage(data))
        return;
    const QStringList now = accountUids();
    // Compared as sets, so cameras that only changed their order cause no new request.
    if (QSet<QString>(now.begin(), now.end()) != QSet<QString>(before.begin(), before.end()))
        sendBrokerLookup();
}

// Asks once for the complete list, instead of once for each page, and does so even if the cameras
// are the same as before.
void DeviceManagerModel::slotAccountListRefreshFinished()
{
    sendBrokerLookup();
}

// Deletes and recreates all records, so a DeviceMessage pointer from recordOf() or from the page
// must not be kept across this call. The current page number and the class filter stay as they
// are. The caller has to make sure that the tree still exists.
void DeviceManagerModel::rebuildFromTree()
{
    // One reset over the whole rebuild: no row is read between the records'
    // deletion and the new page.
    beginResetModel();
    shownDevices.clear();
    qDeleteAll(allDevices);
    allDevices.clear();
    // Account cameras come first. recordOf() returns the first match and therefore prefers the
    // account record when the same uid is also found on the LAN.
    for (DeviceTreeItem* branch : {deviceListModelPtr->onLineBranch(), deviceListModelPtr->lanBranch()}) {
        if (!branch)
            continue;
        for (int i = 0; i < branch->childCount(); ++i) {
            DeviceTreeItem* item = branch->child(i);
            if (!item)
                continue;
            // A copy, so that deleting the records at the next rebuild does not touch the tree's
            // own data. The name is taken from the tree item, after the copy, and so replaces the
            // copied one.
            auto* record = new DeviceMessage;
            record->copyFrom(item->deviceMessage());
            record->deviceName = item->deviceName();
            emit record->deviceNameChanged();
            allDevices.append(record);
        }
    }
    const int n = showPage(currentPage);
    endResetModel();
    // Sent after the reset has ended, so that a receiver that reads the model finds the new rows.
    emit pageChanged(currentPage, n);
}

// Searches all records, not just the page shown. The result stays owned by allDevices and is valid
// until the next rebuild; null means an empty or unknown uid.
DeviceMessage* DeviceManagerModel::recordOf(const QString& uid, bool accountOnly) const
{
    if (uid.isEmpty())
        return nullptr;
    for (DeviceMessage* record : allDevices) {
        if (accountOnly && !isAccountCamera(record))
            continue;
        if (record->getUid() == uid)
            return record;
    }
    return nullptr;
}

// Tells the views that a record's fields changed. A record that is not on the page needs no
// signal, as its values are read when its page is shown. Without a role list, dataChanged stands
// for all roles.
void DeviceManagerModel::recordChanged(DeviceMessage* record)
{
    if (!record)
        return;
    for (int row = 0; row < shownDevices.size(); ++row) {
        if (shownDevices.at(row) == record)
            emit dataChanged(index(row, 0), index(row, kColumns - 1));
    }
}

// Uids of the account cameras in tree order, without blanks or repeats; this is the list a broker
// lookup asks for.
QStringList DeviceManagerModel::accountUids() const
{
    QStringList uids;
    for (const DeviceMessage* record : allDevices) {
        const QString uid = record->getUid();
        if (isAccountCamera(record) && !uid.isEmpty() && !uids.contains(uid))
            uids.append(uid);
    }
    return uids;
}

// --- Filter, pages, search, delete ----------------------------------------------------

bool DeviceManagerModel::passesClass(const DeviceMessage* record) const
{
    if (classification == kAccountClass)
        return isAccountCamera(record);
    if (classification == kLanClass)
        return isLanCamera(record);
    // Empty, "全部设备" or any other text: every camera.
    return true;
}

// Differs from passesClass() for an unknown class text: the search then finds nothing, where the
// paged list shows all cameras.
bool DeviceManagerModel::passesSearchClass(const DeviceMessage* record) const
{
    if (classification.isEmpty() || classification == kAllClasses)
        return true;
    if (classification == kAccountClass)
        return isAccountCamera(record);
    if (classification == kLanClass)
        return isLanCamera(record);
    return false;
}

// Fills the page and returns the number of cameras that pass the filter, which is the total for
// the footer and not the number of rows shown. It sends no model signals, so it must run between
// beginResetModel() and endResetModel().
int DeviceManagerModel::showPage(int current)
{
    shownDevices.clear();
    QList<DeviceMessage*> filtered;
    for (DeviceMessage* record : qAsConst(allDevices))
        if (passesClass(record))
            filtered.append(record);
    const int n = filtered.size();
    // With 25 cameras and 10 to a page, page 3 covers positions 20 up to, but not including,
    // min(30, 25) = 25, so it has five rows. A page past the end, or page 0, comes out empty. The
    // 64-bit product keeps a large page number from overflowing.
    const qint64 first = qint64(pageSize) * (qint64(current) - 1);
    const qint64 end = std::min<qint64>(qint64(pageSize) * current, n);
    for (qint64 i = std::max<qint64>(first, 0); i < end; ++i)
        shownDevices.append(filtered.at(int(i)));
    return n;
}

// showPage() wrapped in a reset of its own. rebuildFromTree() calls showPage() directly, because
// it already has a reset open.
int DeviceManagerModel::updateModel(int current)
{
    beginResetModel();
    const int n = showPage(current);
    endResetModel();
    return n;
}

// Goes back to page 1, since the old page number may not exist in the new class.
void DeviceManagerModel::setClassification(QString type)
{
    classification = type;
    currentPage = 1;
    const int n = updateModel(1);
    emit pageChanged(1, n);
}

// Stops at page 1, where the page is simply shown again; the signal is sent in that case too.
void DeviceManagerModel::pageUp()
{
    currentPage = std::max(currentPage - 1, 1);
    const int n = updateModel(currentPage);
    emit pageChanged(currentPage, n);
}

void DeviceManagerModel::pageDown()
{
    int n = 0;
    for (const DeviceMessage* record : qAsConst(allDevices))
        if (passesClass(record))
            ++n;
    // The same page count as the footer's, from the page size.
    const int pages = (n + pageSize - 1) / pageSize;
    if (currentPage + 1 <= pages)
        ++currentPage;
    n = updateModel(currentPage);
    emit pageChanged(currentPage, n);
}

// Takes the number as given, without a range check; showPage() answers a page that does not exist
// with an empty list, while the signal still carries the full camera count.
void DeviceManagerModel::togoCurrentPage(int num)
{
    currentPage = num;
    const int n = updateModel(num);
    emit pageChanged(num, n);
}

void DeviceManagerModel::setPageSize(QString text)
{
    const int slash = text.indexOf(QLatin1Char('/'));
    // Drops the slash with all that follows it, and the one character before it: "20条/页" becomes
    // "20条", then "20". Text without a slash is read whole. The min() keeps a slash at the very
    // start from cutting below zero.
    const QString number = slash >= 0 ? text.left(slash).chopped(std::min(slash, 1)) : text;
    bool ok = false;
    const int size = number.trimmed().toInt(&ok);
    // Zero must not get through, because pageDown() divides by the page size.
    if (!ok || size <= 0) {
        qInfo().noquote() << QStringLiteral("DeviceManagerModel::setPageSize: \"%1\" is no page size; kept %2")
                                 .arg(text)
                                 .arg(pageSize);
        return;
    }
    pageSize = size;
    emit pageSizeChanged();
    updateModel(1);
}

// Searches all cameras of the class, not just the current page, and puts every hit on one long
// page. The text may stand anywhere in the name, MAC or uid, and case matters; empty text matches
// all. The outcome is in the model and in pageChanged, not in the return value.
bool DeviceManagerModel::searchDevice(QString text)
{
    beginResetModel();
    shownDevices.clear();
    for (DeviceMessage* record : qAsConst(allDevices)) {
        if (!passesSearchClass(record))
            continue;
        if (text.isEmpty() || record->deviceName.contains(text) || record->mac.contains(text)
            || record->getUid().contains(text))
            shownDevices.append(record);
    }
    endResetModel();
    emit pageChanged(1, shownDevices.size());
    return false;
}

// Looks for the camera among the rows shown. A LAN camera's row goes at once, while an account
// camera's row stays until the tree changes, since the cloud has yet to answer the unbind request.
// True means that the operation was announced, not that the cloud agreed.
bool DeviceManagerModel::deleteDevice(QString uid)
{
    if (uid.isEmpty())
        return false;
    bool unbind = false;
    beginResetModel();
    for (int i = 0; i < shownDevices.size(); ++i) {
        const DeviceMessage* record = shownDevices.at(i);
        if (record->getUid() != uid)
            continue;
        if (!isAccountCamera(record)) {
            // The record stays in allDevices; the hub's tree change rebuilds.
            shownDevices.removeAt(i);
            break;
        }
        // No break here: the same uid may follow as a LAN camera, and that row is to go as well.
        // Account records stand first in the list, so the LAN row's break does not hide them.
        unbind = true;
    }
    endResetModel();
    // Outside the reset and after the last use of a record: a receiver may change the tree, and
    // the rebuild that follows deletes the records and starts a reset of its own.
    if (unbind)
        slot_DeviceBindOrUnbind(uid);
    emit signalDeviceOperation(eDeleteDevice, uid, QStringLiteral(""));
    return true;
}

// --- Cloud requests ------------------------------------------------------------------

void DeviceManagerModel::sendRequest(int urlIndex, const QByteArray& body, const QString& tag)
{
    // The lookup's tag gets the current generation added, so that its answer can be matched to the
    // latest lookup; other answers are taken in whatever order they arrive.
    QVariant routing = tag;
    if (tag == kLookupTag)
        routing = QStringList{tag, QString::number(lookupGeneration)};
    request.startRequest(RequestFrame::makeRequest(urlIndex, body, kRequestTimeoutMs, routing));
}

// Asks the cloud which MQTT broker serves each account camera. The generation rises even if no
// request follows: say lookup 4 is under way when the last account camera goes. The counter
// becomes 5, the device list is emptied, and the late answer tagged 4 is dropped instead of
// bringing the old routes back.
void DeviceManagerModel::sendBrokerLookup()
{
    // Whatever follows, an answer to an earlier lookup is out of date now.
    ++lookupGeneration;
    const QStringList uids = accountUids();
    if (uids.isEmpty()) {
        // No account camera left: every broker connection goes.
        lookupUids.clear();
        qInfo().noquote() << QStringLiteral("broker lookup: no account camera; MQTT device list emptied");
        emit signalSetDeviceList(QJsonArray());
        return;
    }
    if (!signedIn()) {
        qInfo().noquote() << QStringLiteral("broker lookup skipped: not signed in");
        return;
    }
    // Stored only once a request is really going out, because slotRefreshDeviceListModel() takes
    // this list as what has been asked for.
    lookupUids = uids;
    const QByteArray body = RequestFrame::makeBody(RequestFrame::makeHeader(
        RequestFrame::eSignedIn | RequestFrame::ePackageName | RequestFrame::eDeviceList, uids));
    qInfo().noquote() << QStringLiteral("broker lookup for %1 account cameras").arg(uids.size());
    sendRequest(toInt(OclEnum::ServerQuestUrl::eQueryDeviceMqttCluster), body, kLookupTag);
}

// Renames a camera in the cloud or only locally. nameError() gives an empty text for a name that
// is acceptable. An account camera keeps its old name until the cloud has accepted the new one;
// the rename operation is then announced from slot_HttpResponse().
void DeviceManagerModel::ModifyModelName(QString uid, QString name)
{
    const QString refusal = DeviceObject::nameError(name);
    if (uid.isEmpty() || !refusal.isEmpty()) {
        qInfo().noquote()
            << QStringLiteral("rename skipped: %1").arg(uid.isEmpty() ? QStringLiteral("no camera") : refusal);
        emit mqttResponse(kRenameTag, false, QStringLiteral(""), QStringLiteral(""), QStringLiteral("修改失败"));
        return;
    }
    // Account records decide: a uid found both in the account and on the LAN is renamed through
    // the cloud, and a uid with no account record takes the local way.
    const bool account = std::any_of(allDevices.cbegin(), allDevices.cend(), [&uid](const DeviceMessage* r) {
        return isAccountCamera(r) && r->getUid() == uid;
    });
    if (!account) {
        // A LAN camera: its name lives in the tree and the LAN cache only.
        qInfo().noquote() << QStringLiteral("rename of local camera uid %1").arg(uid);
        emit mqttResponse(kRenameTag, true, name, uid, QStringLiteral("修改成功"));
        emit signalDeviceOperation(eRenameDevice, uid, name);
        return;
    }
    if (!signedIn()) {
        qInfo().noquote() << QStringLiteral("rename skipped: not signed in");
        emit mqttResponse(kRenameTag, false, QStringLiteral(""), QStringLiteral(""), QStringLiteral("修改失败"));
        return;
    }
    QJsonObject members;
    members.insert(QStringLiteral("alias_name"), name);
    const QByteArray body = RequestFrame::makeBody(
        RequestFrame::makeHeader(RequestFrame::eSignedIn | RequestFrame::eDeviceList, QStringList{uid}), members);
    qInfo().noquote() << QStringLiteral("rename request for uid %1").arg(uid);
    sendRequest(toInt(OclEnum::ServerQuestUrl::eModifyDeviceName), body, kRenameTag);
}

void DeviceManagerModel::checkDeviceUpdate(QString uid)
{
    // A query that is not sent is still answered with a failure, so the page that asked does not
    // wait for a reply.
    if (uid.isEmpty() || !signedIn()) {
        qInfo().noquote() << QStringLiteral("firmware task query skipped: no camera or not signed in");
        emit mqttResponse(kFirmwareTag, false, QStringLiteral("http请求失败"));
        return;
    }
    QJsonObject members;
    members.insert(QStringLiteral("app_version"), QStringLiteral(""));
    members.insert(QStringLiteral("phone_model"), QStringLiteral(""));
    members.insert(QStringLiteral("system_version"), QStringLiteral(""));
    const QByteArray body = RequestFrame::makeBody(
        RequestFrame::makeHeader(RequestFrame::eSignedIn | RequestFrame::eDeviceList, QStringList{uid}), members);
    qInfo().noquote() << QStringLiteral("firmware task query for uid %1").arg(uid);
    sendRequest(toInt(OclEnum::ServerQuestUrl::eCheckDeviceVersion), body, kFirmwareTag);
}

// Requests the unbinding of one camera. If it is skipped, only the log says so and no mqttResponse
// follows. The uid travels as "device_id" in the body, not in the header's device list as it does
// for a rename.
void DeviceManagerModel::slot_DeviceBindOrUnbind(QString uid)
{
    if (uid.isEmpty() || !signedIn()) {
        qInfo().noquote() << QStringLiteral("unbind skipped: no camera or not signed in");
        return;
    }
    QJsonObject members;
    members.insert(QStringLiteral("operation"), QStringLiteral("1"));
    members.insert(QStringLiteral("device_id"), uid);
    // These keys are sent with empty values rather than left out.
    for (const char* key : {"device_sk", "bind_cert", "bind_type", "device_name", "env_params"})
        members.insert(QLatin1String(key), QStringLiteral(""));
    const QByteArray body = RequestFrame::makeBody(RequestFrame::makeHeader(RequestFrame::eSignedIn), members);
    qInfo().noquote() << QStringLiteral("unbind request for uid %1").arg(uid);
    sendRequest(toInt(OclEnum::ServerQuestUrl::eDeviceBindOrUnbind), body, kUnbindTag);
}

// Handles the answers to all four kinds of request in three steps: no usable transport result,
// then the cloud's own verdict from checkReply(), then the branch for the tag. data.body is the
// request as it was sent, and check.object is the parsed reply. A failed lookup is only logged,
// because no page waits for it.
void DeviceManagerModel::slot_HttpResponse(RequestMessageData data)
{
    const QString tag = tagName(data.tag);
    // These two report a failure with one text; a rename failure has its own argument list with
    // name and uid left empty, so it is handled apart.
    const bool answersPage = tag == kFirmwareTag || tag == kUnbindTag;
    if (data.result == RequestMessageData::eFailed) {
        // The error text only: a body may hold what must not be logged.
        qWarning().noquote() << QStringLiteral("http请求失败:") + data.errorString << tag;
        if (answersPage)
            emit mqttResponse(tag, false, QStringLiteral("http请求失败"));
        else if (tag == kRenameTag)
            emit mqttResponse(kRenameTag, false, QStringLiteral(""), QStringLiteral(""), QStringLiteral("修改失败"));
        return;
    }
    if (data.result != RequestMessageData::eAnswered) {
        qWarning().noquote() << QStringLiteral("http请求失败:网络异常") << tag;
        if (answersPage)
            emit mqttResponse(tag, false, QStringLiteral("http请求失败:网络异常"));
        else if (tag == kRenameTag)
            emit mqttResponse(kRenameTag, false, QStringLiteral(""), QStringLiteral(""), QStringLiteral("修改失败"));
        return;
    }
    const RequestFrame::ReplyCheck check = RequestFrame::checkReply(data);
    const QString code = check.errorCode.isEmpty() ? QStringLiteral("(none)") : check.errorCode;

    if (tag == kLookupTag) {
        // Checked before success or failure, so that an outdated error is not reported either.
        if (tagGeneration(data.tag) != lookupGeneration) {
            qInfo().noquote() << QStringLiteral("broker lookup answer dropped: a later lookup replaced it");
            return;
        }
        const QString token = ConfigureManager::instance()->token();
        // Compares the token inside the request with the current one. This also catches a sign-out
        // followed by another sign-in, where a token exists but belongs to a different session.
        if (token.isEmpty() || requestHeader(data.body).value(QStringLiteral("token")).toString() != token) {
            qInfo().noquote() << QStringLiteral("broker lookup answer dropped: signed out since it was sent");
            return;
        }
        if (!check.success) {
            qWarning().noquote() << QStringLiteral("获取设备MQTT信息失败:")
                                        + check.object.value(QStringLiteral("error_msg")).toString()
                                 << "code" << code;
            return;
        }
        // Only cameras this lookup asked for become MQTT routes.
        QSet<QString> asked;
        // Taken from the request itself and not from lookupUids, so the answer is checked against
        // exactly what was asked.
        for (const QJsonValue& uid : requestHeader(data.body).value(QStringLiteral("device_list")).toArray())
            asked.insert(uid.toString());
        QJsonArray brokers;
        for (const QJsonValue& entry : check.object.value(QStringLiteral("device_mqtt_address")).toArray()) {
            const QJsonValue id = entry.toObject().value(QStringLiteral("device_id"));
            if (id.isString() && asked.contains(id.toString())) {
                brokers.append(entry);
                continue;
            }
            // The id comes from the reply, so its length is limited to 80 characters for the log.
            qWarning().noquote() << QStringLiteral("broker lookup answer names a camera not asked for; skipped: %1")
                                        .arg(id.toString().left(80));
        }
        qInfo().noquote() << QStringLiteral("broker lookup answered for %1 cameras").arg(brokers.size());
        // An empty list would tell the client to drop its connections, as sendBrokerLookup() does
        // on purpose when no account camera is left. An answer without usable entries therefore
        // leaves the present routes alone.
        if (!brokers.isEmpty())
            emit signalSetDeviceList(brokers);
        return;
    }
    if (tag == kRenameTag) {
        if (!check.success) {
            qWarning().noquote() << QStringLiteral("rename refused, code %1").arg(code);
            emit mqttResponse(kRenameTag, false, QStringLiteral(""), QStringLiteral(""), QStringLiteral("修改失败"));
            return;
        }
        // Name and uid are read back from the request, so each answer is matched with its own
        // rename even when several are under way. No member has to remember them.
        const QJsonObject sent = QJsonDocument::fromJson(data.body).object();
        const QString name = sent.value(QStringLiteral("alias_name")).toString();
        const QString uid = sent.value(QStringLiteral("header"))
                                .toObject()
                                .value(QStringLiteral("device_list"))
                                .toArray()
                                .at(0)
                                .toString();
        qInfo().noquote() << QStringLiteral("rename of uid %1 accepted").arg(uid);
        // The page hears of the success first; the operation signal may then change the tree and
        // rebuild the records.
        emit mqttResponse(kRenameTag, true, name, uid, QStringLiteral("修改成功"));
        emit signalDeviceOperation(eRenameDevice, uid, name);
        return;
    }
    if (tag == kUnbindTag) {
        qInfo().noquote() << QStringLiteral("unbind answered, code %1").arg(code);
        if (check.success)
            emit mqttResponse(kUnbindTag, true);
        else
            emit mqttResponse(kUnbindTag, false, QStringLiteral("http请求失败"));
        return;
    }
    if (tag == kFirmwareTag) {
        handleFirmwareReply(tag, data);
        return;
    }
    qInfo().noquote() << QStringLiteral("answer with unknown tag %1 ignored").arg(tag);
}

// Turns the upgrade tasks of a reply into a ready MQTT command, stored under the camera's uid in
// upgradeCommands, and reports version and remark. Nothing is sent to the camera here.
void DeviceManagerModel::handleFirmwareReply(const QString& tag, const RequestMessageData& data)
{
    const RequestFrame::ReplyCheck check = RequestFrame::checkReply(data);
    if (!check.success) {
        qWarning().noquote() << QStringLiteral("firmware task query refused, code %1")
                                    .arg(check.errorCode.isEmpty() ? QStringLiteral("(none)") : check.errorCode);
        emit mqttResponse(tag, false, QStringLiteral("http请求失败"));
        return;
    }
    const QJsonArray tasks =
        check.object.value(QStringLiteral("body_info")).toObject().value(QStringLiteral("upgrade_task")).toArray();
    QString version;
    QString remark;
    bool any = false;
    for (const QJsonValue& value : tasks) {
        if (!value.isObject())
            continue;
        const QJsonObject task = value.toObject();
        const QString deviceId = task.value(QStringLiteral("device_id")).toString();
        const QJsonObject main = task.value(QStringLiteral("main_version")).toObject();
        // Overwritten by each task, so after the loop these hold the last task's values and match
        // the one command kept in the map. With tasks for versions A and B, the page is told B and
        // the map holds the command for B.
        version = main.value(QStringLiteral("device_version")).toString();
        remark = main.value(QStringLiteral("remark")).toString();
        any = true;
        QJsonObject command;
        command.insert(QStringLiteral("cmd_type"), QStringLiteral("request"));
        command.insert(QStringLiteral("cmd"), 66400);
        command.insert(QStringLiteral("version"), version);
        command.insert(QStringLiteral("url_path"), main.value(QStringLiteral("url")).toString());
        command.insert(QStringLiteral("type"), 1);
        command.insert(QStringLiteral("md5"), main.value(QStringLiteral("md5sum")).toString());
        // The map holds the answer's last task only.
        upgradeCommands.clear();
        upgradeCommands.insert(deviceId, QJsonDocument(command).toJson(QJsonDocument::Compact));
    }
    qInfo().noquote() << QStringLiteral("firmware task query answered, %1 tasks").arg(tasks.size());
    // Also reached when the list holds entries but none is a JSON object; the page gets "no newer
    // version" as a result of false with a text.
    if (!any) {
        emit mqttResponse(tag, false, QStringLiteral("已是最新版本!"));
        return;
    }
    emit mqttResponse(tag, true, version, remark);
}

// --- Volume over the account wall's live sessions -------------------------------------

QList<DecodeTask*> DeviceManagerModel::volumeSessionsOf(const QString& uid) const
{
    // Stays empty if there is no wall, the uid is unknown or the camera has no volume setting, so
    // callers can loop over the result without further tests.
    QList<DecodeTask*> sessions;
    if (!accountWall || !accountWallAlive)
        return sessions;
    const DeviceMessage* record = recordOf(uid);
    if (!record || !record->isSupportVolumeSetting)
        return sessions;
    const QMap<VideoOperateMessage*, Task*> playing = accountWall->getPlayingMap();
    // Once per tile: a session serving both lenses of a camera comes twice.
    for (auto it = playing.cbegin(); it != playing.cend(); ++it) {
        if (!it.key() || it.key()->deviceMsg()->getUid() != uid)
            continue;
        // The map holds tasks of the base type; an entry that is null or not a DecodeTask is
        // passed over. The sessions remain the wall's, and the list only points to them.
        if (auto* session = qobject_cast<DecodeTask*>(it.value()))
            sessions.append(session);
    }
    return sessions;
}

// Two empty values acknowledge a set and carry no volumes, so the read that follows supplies them.
// If at least one value is there, both go to the page as they came.
void DeviceManagerModel::slotDeviceVolumeResult(QVariant uid, QVariant micVolume, QVariant hronVolume)
{
    // A successful set: read the values back.
    if (micVolume.toString().isEmpty() && hronVolume.toString().isEmpty()) {
        getImageInfoData(uid.toString());
        return;
    }
    emit mqttResponse(QStringLiteral("DeviceVolume"), micVolume, hronVolume);
}
