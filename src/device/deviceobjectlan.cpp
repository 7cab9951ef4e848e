// The LAN search and the adding of LAN cameras.
#include "device/deviceobject.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include "device/landeviceadder.h"
#include "device/landevicelist.h"
#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "shell/requestframe.h"
#include "wifibroadcast.h"

namespace {

// The camera-local URL of a DeviceQuestUrl index on the given port; invalid
// when the template or the address cannot be used. May hold the user key.
QUrl cameraUrl(OclEnum::DeviceQuestUrl index, const QHostAddress& address, quint16 port,
               const QString& json = QString())
{
    QUrl url = RequestFrame::deviceRequestUrl(toInt(index), address, json);
    if (url.isValid())
        url.setPort(port);
    return url;
}

// The JSON text that asks a camera for its AuthKey.
QString authKeyQuery()
{
    const QJsonObject query{{QStringLiteral("UIDInfo"), QJsonObject{{QStringLiteral("AuthKey"), QString()}}}};
    return QString::fromUtf8(QJsonDocument(query).toJson(QJsonDocument::Compact));
}

} // namespace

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

// --- Search ------------------------------------------------------------------

void DeviceObject::startFindLanDevice()
{
    if (m_isAddingLanDevice) {
        // The entries being added must stay.
        qInfo() << "DeviceObject::startFindLanDevice"
                << "refused: LAN cameras are being added";
        return;
    }
    m_lanReplyIps.clear();
    m_lanReplyMap.clear();
    if (m_lanDeviceList)
        m_lanDeviceList->clearDevices();
    qInfo() << "DeviceObject::startFindLanDevice"
            << "LAN search started";
    emit signalSendBroadcast(true, ConfigureManager::instance()->lanSearchInterval());
}

void DeviceObject::stopFindLanDevice()
{
    emit signalSendBroadcast(false, ConfigureManager::instance()->lanSearchInterval());
    if (m_isAddingLanDevice) {
        qInfo() << "DeviceObject::stopFindLanDevice"
                << "LAN search stopped; the list stays while cameras are being added";
        return;
    }
    qInfo() << "DeviceObject::stopFindLanDevice"
            << "LAN search stopped with" << m_lanReplyMap.size() << "cameras";
    if (m_lanReplyMap.isEmpty() || !m_lanDeviceList)
        return;
    m_lanDeviceList->setSearchResult(m_lanReplyMap.keys(), m_lanReplyMap.values());
}

void DeviceObject::slotHandleLanDevice(QByteArray data, QString ip)
{
    if (ip.isEmpty() || m_lanReplyIps.contains(ip))
        return;
    m_lanReplyIps.insert(ip);
    const LanSearchReply reply = LanSearchReply::fromDatagram(data);
    // Any host may answer: only the address goes to the log.
    if (!reply.isAcceptable()) {
        qInfo().noquote() << QStringLiteral("LAN search: unusable answer from %1 dropped").arg(ip);
        return;
    }
    const QString name = reply.name();
    if (name.contains(QLatin1String("G4")) || name.contains(QLatin1String("-L"))
        || !name.contains(QLatin1String("JA"))) {
        qInfo().noquote() << QStringLiteral("LAN search: %1 named %2 is not listed").arg(ip, name);
        return;
    }
    for (const LanSearchReply& listed : qAsConst(m_lanReplyMap)) {
        if (listed.uidBytes() == reply.uidBytes()) {
            qInfo().noquote() << QStringLiteral("LAN search: uid %1 from %2 already listed from another address")
                                     .arg(reply.uid(), ip);
            return;
        }
    }
    qInfo().noquote() << QStringLiteral("LAN search: uid %1 at %2").arg(reply.uid(), ip);
    m_lanReplyMap.insert(ip, reply);
}

// --- Adding ------------------------------------------------------------------

QVariantList DeviceObject::addDeviceToLanList()
{
    if (m_isAddingLanDevice) {
        qInfo() << "DeviceObject::addDeviceToLanList"
                << "an add is still running; nothing started";
        return QVariantList();
    }
    if (!m_lanDeviceList || !m_deviceListModel)
        return QVariantList{0, 0};
    const QList<DeviceMessage*> entries = m_lanDeviceList->devices();
    QSet<QByteArray> present;
    DeviceTreeItem* branch = m_deviceListModel->lanBranch();
    for (int i = 0; i < branch->childCount(); ++i)
        if (DeviceTreeItem* node = branch->child(i))
            present.insert(node->deviceMessage()->uid);

    ConfigureManager* config = ConfigureManager::instance();
    const quint16 httpPort = config->cameraHttpPort();
    const quint16 featuresPort = config->cameraFeaturesPort();
    const QString query = authKeyQuery();
    QList<LanAddJob> jobs;
    QList<QPointer<DeviceMessage>> ticked;
    for (DeviceMessage* entry : entries) {
        if (!entry->isSelect)
            continue;
        LanAddJob job;
        job.index = jobs.size();
        job.uid = entry->uid;
        job.ip = entry->ip;
        job.mac = entry->mac;
        job.present = present.contains(entry->uid);
        // The address the answer came from, never a field of the answer.
        const QHostAddress address(entry->ip);
        job.infoUrl = cameraUrl(OclEnum::DeviceQuestUrl::eGetDeviceInfoList, address, httpPort);
        job.featuresUrl = cameraUrl(OclEnum::DeviceQuestUrl::eGetDeviceFeatures, address, featuresPort);
        job.authUrl = cameraUrl(OclEnum::DeviceQuestUrl::eGetDeviceInfo, address, httpPort, query);
        jobs.append(job);
        ticked.append(entry);
    }
    if (jobs.isEmpty()) {
        qInfo() << "DeviceObject::addDeviceToLanList"
                << "no camera ticked";
        return QVariantList{0, 0};
    }

    ++m_lanAddGeneration;
    const quint64 generation = m_lanAddGeneration;
    m_lanAddEntries = ticked;
    m_lanAddTaken = 0;
    m_lanAddFailed = 0;
    m_lanAddAdded = 0;
    qInfo().noquote() << QStringLiteral("LAN add of %1 of %2 cameras started").arg(jobs.size()).arg(entries.size());
    emit signalAddDevicePercent(0);
    m_isAddingLanDevice = true;
    emit isAddingLanDeviceChanged();

    m_lanAdderThread = new QThread;
    m_lanAdderThread->setObjectName(QStringLiteral("LanDeviceAdder"));
    m_lanAdder = new LanDeviceAdder(jobs, entries.size(), m_lanRequestTimeoutMs);
    m_lanAdder->moveToThread(m_lanAdderThread);
    connect(m_lanAdderThread, &QThread::started, m_lanAdder, &LanDeviceAdder::run);
    connect(
        m_lanAdder, &LanDeviceAdder::signalChanged, this,
        [this, generation] {
            if (generation == m_lanAddGeneration)
                takeLanAdderReports();
        },
        Qt::QueuedConnection);
    connect(
        m_lanAdderThread, &QThread::finished, this,
        [this, generation] {
            if (generation == m_lanAddGeneration)
                finishLanAdd();
        },
        Qt::QueuedConnection);
    m_lanAdderThread->start();
    return QVariantList();
}

void DeviceObject::takeLanAdderReports()
{
    if (!m_lanAdder || !m_isAddingLanDevice)
        return;
    const QList<LanAddEvent> events = m_lanAdder->events(m_lanAddTaken);
    m_lanAddTaken += events.size();
    for (const LanAddEvent& event : events) {
        if (!m_isAddingLanDevice)
            return;
        if (event.isProgress())
            emit signalAddDevicePercent(event.fraction);
        else
            applyLanAddOutcome(event.outcome);
    }
}

void DeviceObject::applyLanAddOutcome(const LanAddOutcome& outcome)
{
    // Each report is taken once (m_lanAddTaken), so each outcome comes once.
    if (!m_isAddingLanDevice || outcome.index < 0 || outcome.index >= m_lanAddEntries.size())
        return;
    // Held weakly: the list may have let the entry go.
    DeviceMessage* entry = m_lanAddEntries.at(outcome.index);
    QString failure = outcome.added ? QString() : outcome.errorTips;
    if (outcome.added && (!m_deviceListModel || lanCamera(QString::fromLatin1(outcome.uid))))
        failure = QStringLiteral("设备已存在");
    if (!failure.isEmpty()) {
        ++m_lanAddFailed;
        if (entry) {
            entry->errorTips = failure;
            emit entry->errorTipsChanged();
        }
        return;
    }

    DeviceMessage record;
    record.uid = outcome.uid;
    record.ip = outcome.ip;
    record.mac = outcome.mac;
    record.deviceType = outcome.deviceType;
    record.deviceName = outcome.deviceName;
    record.networkMode = toInt(OclEnum::NetWorkModeType::eOffLineType);
    record.pwd = outcome.pwd;
    record.isSupportScreenshot3MillionPixels = outcome.isSupportScreenshot3MillionPixels;
    record.isSupportScreenshot5MillionPixels = outcome.isSupportScreenshot5MillionPixels;
    record.isSupportPlayBack = true;
    record.videoIndex = 0;

    if (m_lanDeviceList)
        m_lanDeviceList->beginModelReset();
    if (m_deviceManagerModel)
        m_deviceManagerModel->beginModelReset();
    m_deviceListModel->beginModelReset();
    appendLanCamera(record);
    if (entry && m_lanDeviceList) {
        entry->copyFrom(&record);
        m_lanDeviceList->takeDevice(entry);
    }
    m_deviceListModel->endModelReset();
    if (m_deviceManagerModel)
        m_deviceManagerModel->endModelReset();
    if (m_lanDeviceList) {
        m_lanDeviceList->endModelReset();
        m_lanDeviceList->checkIsHaveChecked();
    }
    ++m_lanAddAdded;
    qInfo().noquote()
        << QStringLiteral("LAN camera uid %1 added as %2").arg(QString::fromLatin1(outcome.uid), outcome.deviceName);
    saveLanDeviceCache();
}

void DeviceObject::finishLanAdd()
{
    if (!m_isAddingLanDevice)
        return;
    if (m_lanAdderThread) {
        m_lanAdderThread->wait();
        // Reports whose queued signal has not come yet.
        takeLanAdderReports();
        if (!m_lanAdder->hasRun())
            qWarning() << "DeviceObject::finishLanAdd"
                       << "the LAN adder's thread ended before its work";
        delete m_lanAdder;
        delete m_lanAdderThread;
        m_lanAdder = nullptr;
        m_lanAdderThread = nullptr;
    }
    m_lanAddEntries.clear();
    m_isAddingLanDevice = false;
    qInfo().noquote() << QStringLiteral("LAN add ended: %1 failed, %2 added").arg(m_lanAddFailed).arg(m_lanAddAdded);
    emit deviceListModelChanged();
    emit lanDeviceListChanged();
    emit deviceManagerModelChanged();
    emit signalRefreshDeviceListModel(1);
    emit isAddingLanDeviceChanged();
    emit signalAddDeviceFinished(QVariantList{m_lanAddFailed, m_lanAddAdded});
}

void DeviceObject::stopLanAdder(int ms)
{
    if (!m_lanAdderThread)
        return;
    // Ending the thread's event loops also ends the request under way.
    m_lanAdder->requestStop();
    m_lanAdderThread->quit();
    if (m_lanAdderThread->wait(ms)) {
        finishLanAdd();
        return;
    }
    qWarning().noquote() << QStringLiteral("LAN adder still busy after %1 ms; left to end on its own").arg(ms);
    takeLanAdderReports();
    disconnect(m_lanAdder, nullptr, this, nullptr);
    disconnect(m_lanAdderThread, nullptr, this, nullptr);
    connect(m_lanAdderThread, &QThread::finished, m_lanAdder, &QObject::deleteLater);
    connect(m_lanAdderThread, &QThread::finished, m_lanAdderThread, &QObject::deleteLater);
    m_lanAdder = nullptr;
    m_lanAdderThread = nullptr;
    finishLanAdd();
}
