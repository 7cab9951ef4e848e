#include "deviceroutes.h"

#include <QJsonDocument>

#include "cloudsimaccounts.h"

const QString DeviceRoutes::kLookupPath = QStringLiteral("/v3/am/query_device_mqttcluster");
const QString DeviceRoutes::kTasksPath = QStringLiteral("/v2/dm/query_device_upgrade_task");
const QString DeviceRoutes::kUnbindPath = QStringLiteral("/v3/am/device_bind_unbind");

namespace {

CloudSimResponse errorCode(const QString& code)
{
    return CloudSimResponse::json(
        QJsonDocument(QJsonObject{{QStringLiteral("error_code"), code}}).toJson(QJsonDocument::Compact));
}

// Checks the header fields every device request carries besides its seqno.
// Returns the field at fault or "".
QString headerFault(const QJsonObject& header, bool withDeviceList)
{
    for (const char* key : {"token", "user_id", "package_name"}) {
        const QLatin1String k(key);
        if (header.contains(k) && !header.value(k).isString())
            return QStringLiteral("header.") + k;
    }
    if (!withDeviceList)
        return QString();
    const QJsonValue list = header.value(QStringLiteral("device_list"));
    if (!list.isArray() || list.toArray().isEmpty())
        return QStringLiteral("header.device_list");
    for (const QJsonValue& uid : list.toArray()) {
        if (!uid.isString())
            return QStringLiteral("header.device_list");
    }
    return QString();
}

QStringList deviceList(const QJsonObject& header)
{
    QStringList out;
    for (const QJsonValue& uid : header.value(QStringLiteral("device_list")).toArray())
        out << uid.toString();
    return out;
}

QString tokenOf(const QJsonObject& header)
{
    return header.value(QStringLiteral("token")).toString();
}

bool isDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

DeviceRoutes::DeviceRoutes(CloudSimAccounts* accounts) : m_accounts(accounts) {}

void DeviceRoutes::install(CloudSim& sim)
{
    sim.setHandler("POST", kLookupPath, [this](const CloudSimRequest& r) { return lookup(r); });
    sim.setHandler("POST", kTasksPath, [this](const CloudSimRequest& r) { return tasks(r); });
    sim.setHandler("POST", kUnbindPath, [this](const CloudSimRequest& r) { return unbind(r); });
}

void DeviceRoutes::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switches = Switches();
    m_brokers.clear();
    m_defaultBroker.clear();
    m_tasks.clear();
    m_unbound.clear();
}

void DeviceRoutes::setSwitches(const Switches& switches)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switches = switches;
}

DeviceRoutes::Switches DeviceRoutes::switches() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_switches;
}

void DeviceRoutes::setBroker(const QString& uid, const QJsonValue& clusterId, const QString& url)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_brokers.insert(uid, Broker{clusterId, url});
}

void DeviceRoutes::removeBroker(const QString& uid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_brokers.remove(uid);
}

void DeviceRoutes::setDefaultBroker(const QString& url)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_defaultBroker = url;
}

void DeviceRoutes::setUpgradeTasks(const QString& uid, const QList<UpgradeTask>& tasks)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (tasks.isEmpty())
        m_tasks.remove(uid);
    else
        m_tasks.insert(uid, tasks);
}

QStringList DeviceRoutes::unbound() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unbound;
}

QJsonArray DeviceRoutes::taskEntries(const QString& uid) const
{
    QJsonArray out;
    for (const UpgradeTask& t : m_tasks.value(uid)) {
        out.append(QJsonObject{
            {QStringLiteral("device_id"), uid},
            {QStringLiteral("main_version"), QJsonObject{{QStringLiteral("url"), t.url},
                                                         {QStringLiteral("device_version"), t.deviceVersion},
                                                         {QStringLiteral("md5sum"), t.md5sum},
                                                         {QStringLiteral("remark"), t.remark}}}});
    }
    return out;
}

CloudSimResponse DeviceRoutes::lookup(const CloudSimRequest& request)
{
    const QJsonObject header = request.json.object().value(QStringLiteral("header")).toObject();
    const QString fault = headerFault(header, true);
    if (!fault.isEmpty())
        return CloudSimResponse::refused(QStringLiteral("mistyped"), fault);
    QJsonArray cameras;
    if (!m_accounts->camerasOfToken(tokenOf(header), &cameras))
        return errorCode(QStringLiteral("E_000_002"));
    QHash<QString, QJsonObject> ofAccount; // uid -> the entry's "mqtt"
    for (const QJsonValue& c : qAsConst(cameras)) {
        const QJsonObject entry = c.toObject();
        ofAccount.insert(entry.value(QStringLiteral("uid")).toString(), entry.value(QStringLiteral("mqtt")).toObject());
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    QJsonArray addresses;
    for (const QString& uid : deviceList(header)) {
        Broker broker;
        if (m_brokers.contains(uid)) {
            broker = m_brokers.value(uid);
        } else if (ofAccount.contains(uid)) {
            const QJsonObject mqtt = ofAccount.value(uid);
            broker.clusterId = mqtt.value(QStringLiteral("cluster_id"));
            broker.url = mqtt.value(QStringLiteral("url")).toString(m_defaultBroker);
            if (broker.clusterId.isUndefined())
                broker.clusterId = QStringLiteral("0");
        }
        if (broker.url.isEmpty())
            continue;
        QJsonValue cluster = broker.clusterId;
        if (m_switches.clusterAsNumber && cluster.isString() && isDigits(cluster.toString()))
            cluster = cluster.toString().toDouble();
        addresses.append(QJsonObject{{QStringLiteral("device_id"), uid},
                                     {QStringLiteral("cluster_id"), cluster},
                                     {QStringLiteral("url"), broker.url}});
    }
    for (const QJsonValue& extra : qAsConst(m_switches.lookupExtra))
        addresses.append(extra);
    return m_switches.lookup.respond(QJsonObject{{QStringLiteral("error_code"), QStringLiteral("0")},
                                                 {QStringLiteral("device_mqtt_address"), addresses}});
}

CloudSimResponse DeviceRoutes::tasks(const CloudSimRequest& request)
{
    const QJsonObject body = request.json.object();
    const QJsonObject header = body.value(QStringLiteral("header")).toObject();
    QString fault = headerFault(header, true);
    for (const char* key : {"app_version", "phone_model", "system_version"}) {
        if (fault.isEmpty() && !body.value(QLatin1String(key)).isString())
            fault = QLatin1String(key);
    }
    if (!fault.isEmpty())
        return CloudSimResponse::refused(QStringLiteral("mistyped"), fault);
    QJsonArray cameras;
    if (!m_accounts->camerasOfToken(tokenOf(header), &cameras))
        return errorCode(QStringLiteral("E_000_002"));

    std::lock_guard<std::mutex> lock(m_mutex);
    QJsonArray tasks;
    for (const QString& uid : deviceList(header)) {
        for (const QJsonValue& t : taskEntries(uid))
            tasks.append(t);
    }
    return m_switches.tasks.respond(
                  QJsonObject{{QStringLiteral("error_code"), QStringLiteral("0")},
                              {QStringLiteral("body_info"), QJsonObject{{QStringLiteral("upgrade_task"), tasks}}}});
}

CloudSimResponse DeviceRoutes::unbind(const CloudSimRequest& request)
{
    const QJsonObject body = request.json.object();
    const QJsonObject header = body.value(QStringLiteral("header")).toObject();
    QString fault = headerFault(header, false);
    for (const char* key :
         {"operation", "device_id", "device_sk", "bind_cert", "bind_type", "device_name", "env_params"}) {
        if (fault.isEmpty() && !body.value(QLatin1String(key)).isString())
            fault = QLatin1String(key);
    }
    if (!fault.isEmpty())
        return CloudSimResponse::refused(QStringLiteral("mistyped"), fault);
    const QString token = tokenOf(header);
    QJsonArray cameras;
    if (!m_accounts->camerasOfToken(token, &cameras))
        return errorCode(QStringLiteral("E_000_002"));
    const QString uid = body.value(QStringLiteral("device_id")).toString();
    // Only unbinding ("1") is served; binding is the LAN adding's business.
    if (body.value(QStringLiteral("operation")).toString() != QLatin1String("1"))
        return errorCode(QStringLiteral("E_000_004"));

    Answer how;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        how = m_switches.unbind;
    }
    // A failing answer leaves the camera bound.
    if (!how.succeeds())
        return how.respond(QJsonObject());
    if (!m_accounts->removeCamera(token, uid))
        return errorCode(QStringLiteral("E_001_001"));

    std::lock_guard<std::mutex> lock(m_mutex);
    m_unbound.append(uid);
    QJsonObject reply{{QStringLiteral("error_code"), QStringLiteral("0")}};
    if (m_switches.unbindWithTasks)
        reply.insert(QStringLiteral("body_info"), QJsonObject{{QStringLiteral("upgrade_task"), taskEntries(uid)}});
    return how.respond(reply);
}
