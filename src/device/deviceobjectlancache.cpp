// The LAN cache file, and the delete and rename of LAN cameras.
#include "device/deviceobject.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include "device/lancachecipher.h"
#include "device/lancachewriter.h"
#include "preview/previewobject.h"
#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "records/notifymessage.h"
#include "shell/enumnamespace.h"
#include "shell/informationnotifier.h"

namespace {
const int kTwoLenses = toInt(OclEnum::DeviceType::eBinocularType);
const int kLanMode = toInt(OclEnum::NetWorkModeType::eOffLineType);

// A uid goes into P2P calls and file names of the SDK: printable ASCII only.
bool isPrintableUid(const QString& uid)
{
    for (const QChar c : uid) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return !uid.isEmpty();
}

LanCacheRecord cacheRecordOf(const DeviceMessage& m, const LanCacheCipher& cipher)
{
    LanCacheRecord r;
    r.uid = m.getUid();
    r.pwd = cipher.protect(m.pwd, m.uid);
    r.deviceType = m.deviceType;
    r.videoIndex = m.videoIndex;
    r.ip = m.ip;
    r.deviceModel = m.deviceModel;
    r.deviceVersion = m.deviceVersion;
    r.mac = m.mac;
    r.deviceName = m.deviceName;
    r.isShareDevice = m.isShareDevice;
    r.isSupportClarity = m.isSupportClarity;
    r.isSupportIntercom = m.isSupportIntercom;
    r.isSupportWheelControlPtz = m.isSupportWheelControlPtz;
    r.isSupportPlayBack = m.isSupportPlayBack;
    r.isSupportMsgPush = m.isSupportMsgPush;
    r.isSupportMultipleDetectEvents = m.isSupportMultipleDetectEvents;
    r.isSupportVideoSignRed = m.isSupportVideoSignRed;
    r.isSupportScreenshot3MillionPixels = m.isSupportScreenshot3MillionPixels;
    r.isSupportScreenshot5MillionPixels = m.isSupportScreenshot5MillionPixels;
    return r;
}

// The record of one cache object; missing or mistyped values read empty, 0 or false.
void fillFromCache(const QJsonObject& o, DeviceMessage* m)
{
    const auto text = [&o](const char* key) { return o.value(QLatin1String(key)).toString(); };
    const auto flag = [&o](const char* key) { return o.value(QLatin1String(key)).toBool(); };
    m->reset();
    m->uid = text("uid").toLatin1();
    m->deviceType = o.value(QLatin1String("deviceType")).toInt() == kTwoLenses ? kTwoLenses : 0;
    m->videoIndex = o.value(QLatin1String("videoIndex")).toInt() == 1 ? 1 : 0;
    m->ip = text("ip");
    m->deviceModel = text("deviceModel");
    m->deviceVersion = text("deviceVersion");
    m->mac = text("mac");
    m->deviceName = text("deviceName");
    m->isShareDevice = flag("isShareDevice");
    m->isSupportClarity = flag("isSupportClarity");
    m->isSupportIntercom = flag("isSupportIntercom");
    m->isSupportWheelControlPtz = flag("isSupportWheelControlPtz");
    m->isSupportPlayBack = flag("isSupportPlayBack");
    m->isSupportMsgPush = flag("isSupportMsgPush");
    m->isSupportMultipleDetectEvents = flag("isSupportMultipleDetectEvents");
    m->isSupportVideoSignRed = flag("isSupportVideoSignRed");
    m->isSupportScreenshot3MillionPixels = flag("isSupportScreenshot3MillionPixels");
    m->isSupportScreenshot5MillionPixels = flag("isSupportScreenshot5MillionPixels");
    m->networkMode = kLanMode;
}
} // namespace

LanCacheCipher& DeviceObject::lanCacheCipher()
{
    if (!m_lanCacheCipher)
        m_lanCacheCipher = std::make_shared<LanCacheCipher>();
    return *m_lanCacheCipher;
}

void DeviceObject::ensureLanCacheWriter()
{
    if (!m_lanCacheWriter)
        m_lanCacheWriter = new LanCacheWriter(this);
}

void DeviceObject::saveLanDeviceCache()
{
    if (!m_deviceListModel)
        return;
    ensureLanCacheWriter();
    const LanCacheCipher& cipher = lanCacheCipher();
    LanCacheSnapshot snapshot;
    DeviceTreeItem* branch = m_deviceListModel->lanBranch();
    for (int i = 0; i < branch->childCount(); ++i) {
        const DeviceTreeItem* node = branch->child(i);
        if (node && !node->deviceMessage()->uid.isEmpty())
            snapshot.append(cacheRecordOf(*node->deviceMessage(), cipher));
    }
    m_lanCacheWriter->write(LanCacheWriter::defaultPath(), snapshot);
}

void DeviceObject::readLanDeviceCache()
{
    if (!m_deviceListModel)
        return;
    ensureLanCacheWriter();
    QFile file(LanCacheWriter::defaultPath());
    if (!file.open(QIODevice::ReadOnly)) {
        qInfo() << "DeviceObject::readLanDeviceCache"
                << "==========Failed to open lanFile JSON file.";
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        qWarning() << "DeviceObject::readLanDeviceCache"
                   << "=====Failed to parse JSON data.";
        return;
    }
    const QJsonArray entries = document.array();
    const LanCacheCipher& cipher = lanCacheCipher();
    bool clearText = false;
    int read = 0;
    m_deviceListModel->beginModelReset();
    // The cached cameras reach the tree's views as one change.
    auto batch = std::make_unique<DeviceTreeItem::ChildListBatch>(m_deviceListModel->lanBranch());
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonValue value = entries.at(i);
        if (!value.isObject()) {
            qInfo().noquote() << QStringLiteral("LAN cache entry %1 is not an object; skipped").arg(i);
            continue;
        }
        const QJsonObject object = value.toObject();
        const QString uid = object.value(QLatin1String("uid")).toString();
        if (uid.isEmpty()) {
            qInfo().noquote() << QStringLiteral("LAN cache entry %1 has no uid; skipped").arg(i);
            continue;
        }
        if (!isPrintableUid(uid)) {
            qInfo().noquote()
                << QStringLiteral("LAN cache entry %1 has a uid of unprintable characters; skipped").arg(i);
            continue;
        }
        if (lanCamera(uid)) {
            qInfo().noquote() << QStringLiteral("LAN cache entry %1 repeats uid %2; skipped").arg(i).arg(uid);
            continue;
        }
        DeviceMessage record;
        fillFromCache(object, &record);
        const LanCacheCipher::Opened pwd = cipher.open(object.value(QLatin1String("pwd")).toString(), record.uid);
        if (pwd.failed)
            qWarning().noquote()
                << QStringLiteral("LAN cache: the AuthKey of uid %1 could not be opened; it stays empty").arg(uid);
        clearText = clearText || pwd.legacy;
        record.pwd = pwd.secret;
        appendLanCamera(record);
        ++read;
    }
    batch.reset();
    m_deviceListModel->endModelReset();
    qInfo().noquote() << QStringLiteral("LAN cache: %1 of %2 entries read").arg(read).arg(entries.size());
    if (clearText) {
        // The AuthKeys of an earlier installation are on file in clear text.
        if (cipher.isUsable()) {
            qInfo() << "DeviceObject::readLanDeviceCache"
                    << "clear-text AuthKeys on file; the cache is rewritten protected";
            saveLanDeviceCache();
        } else {
            qWarning() << "DeviceObject::readLanDeviceCache"
                       << "clear-text AuthKeys on file and no usable key; the file is left until the next change";
        }
    }
    emit signalRefreshDeviceListModel(QStringLiteral(""));
}

void DeviceObject::waitLanCacheWriter(int ms)
{
    if (!m_lanCacheWriter)
        return;
    QElapsedTimer clock;
    clock.start();
    if (m_lanCacheWriter->waitForIdle(ms))
        qInfo().noquote() << QStringLiteral("LAN cache writer idle after %1 ms").arg(clock.elapsed());
    else
        qWarning().noquote() << QStringLiteral("LAN cache writer still busy after %1 ms").arg(ms);
}

void DeviceObject::closeLanCameraLenses(const DeviceMessage& camera)
{
    if (!m_previewObject)
        return;
    // A copy: closing a tile may touch the node's records.
    DeviceMessage lens;
    lens.copyFrom(&camera);
    lens.networkMode = kLanMode;
    const int lenses = camera.deviceType == kTwoLenses ? 2 : 1;
    for (int i = 0; i < lenses; ++i) {
        lens.videoIndex = i;
        m_previewObject->closeOneDevice(&lens);
    }
}

void DeviceObject::broadcastLanCameraChanged(const QString& uid)
{
    NotifyMessage message;
    message.command = NotifyCommand::LanCameraChanged;
    message.setDeviceUidList({uid});
    InformationNotifier::instance()->notifyAll(&message);
}

bool DeviceObject::deleteOneLanIpcName(DeviceTreeItem* item)
{
    if (!isLanCamera(item)) {
        qInfo() << "DeviceObject::deleteOneLanIpcName"
                << "not a LAN camera; nothing deleted";
        return false;
    }
    QPointer<DeviceTreeItem> node(item);
    const QString uid = item->deviceMessage()->getUid();
    qInfo().noquote() << QStringLiteral("delete LAN camera uid %1").arg(uid);
    m_deviceListModel->beginModelReset();
    closeLanCameraLenses(*item->deviceMessage());
    if (node && m_deviceListModel)
        m_deviceListModel->lanBranch()->removeChild(node);
    m_deviceListModel->endModelReset();
    saveLanDeviceCache();
    broadcastLanCameraChanged(uid);
    emit signalRefreshDeviceListModel(1);
    return true;
}

bool DeviceObject::modifyOneLanIpcName(QString newName, DeviceTreeItem* item)
{
    const QString refusal = nameError(newName);
    if (!refusal.isEmpty() || !isLanCamera(item)) {
        qInfo() << "DeviceObject::modifyOneLanIpcName"
                << (!refusal.isEmpty() ? refusal : QStringLiteral("not a LAN camera")) << "; nothing renamed";
        return false;
    }
    DeviceMessage* record = item->deviceMessage();
    const QString uid = record->getUid();
    qInfo().noquote() << QStringLiteral("rename LAN camera uid %1").arg(uid);
    m_deviceListModel->beginModelReset();
    renameCameraNode(item, newName);
    m_deviceListModel->endModelReset();
    saveLanDeviceCache();
    broadcastLanCameraChanged(uid);
    broadcastCameraRenamed(item);
    emit signalRefreshDeviceListModel(1);
    return true;
}
