#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

#include "cloudsim.h"

class CloudSimAccounts;

// The device side of the cloud API: the MQTT broker lookup, the firmware
// tasks and the unbind, for the cameras of the accounts the account routes
// serve (the rename stays with the account routes).
//
// A camera is given its broker, first match wins, by setBroker(), by the
// "mqtt": {"cluster_id": <text|number>, "url": "localhost:<port>"} of its
// entry in the account ("url" may be left out when a default broker is set),
// or by the default broker (cluster "0") for every camera of the account.
// Every member function is thread-safe (one mutex).
class DeviceRoutes
{
public:
    // How one route answers.
    using Answer = CloudSimRouteAnswer;

    struct Switches
    {
        Answer lookup;
        Answer tasks;
        Answer unbind;
        bool clusterAsNumber = false; // a digit text "cluster_id" goes out as a JSON number
        bool unbindWithTasks = false; // the unbind answer also carries the camera's tasks in "body_info"
        QJsonArray lookupExtra;       // entries appended as they are to every "device_mqtt_address"
    };

    // One firmware task as the cloud lists it under "main_version".
    struct UpgradeTask
    {
        QString url;
        QString deviceVersion;
        QString md5sum;
        QString remark;
    };

    static const QString kLookupPath; // "/v3/am/query_device_mqttcluster"
    static const QString kTasksPath;  // "/v2/dm/query_device_upgrade_task"
    static const QString kUnbindPath; // "/v3/am/device_bind_unbind"

    // accounts decides which tokens are valid and which cameras an account has; it must outlive this object.
    explicit DeviceRoutes(CloudSimAccounts* accounts);

    // Installs the POST handlers of the three paths on sim (this object must outlive the routes).
    void install(CloudSim& sim);
    // Back to no brokers, no tasks, default switches, nothing unbound.
    void reset();
    void setSwitches(const Switches& switches);
    Switches switches() const;

    // Maps uid to a broker, over its entry's "mqtt" and the default broker.
    void setBroker(const QString& uid, const QJsonValue& clusterId, const QString& url);
    void removeBroker(const QString& uid);
    // Every camera of the account without a broker of its own goes to url (cluster "0"); "" none.
    void setDefaultBroker(const QString& url);
    // The tasks answered for uid, in order; empty removes them.
    void setUpgradeTasks(const QString& uid, const QList<UpgradeTask>& tasks);
    // UIDs unbound so far, in order.
    QStringList unbound() const;

    // Called on the simulator's thread.
    CloudSimResponse lookup(const CloudSimRequest& request);
    CloudSimResponse tasks(const CloudSimRequest& request);
    CloudSimResponse unbind(const CloudSimRequest& request);

private:
    struct Broker
    {
        QJsonValue clusterId;
        QString url;
    };
    // Under m_mutex: the task list of uid as "upgrade_task" entries.
    QJsonArray taskEntries(const QString& uid) const;

    CloudSimAccounts* const m_accounts;
    mutable std::mutex m_mutex;
    Switches m_switches;
    QHash<QString, Broker> m_brokers;
    QString m_defaultBroker;
    QHash<QString, QList<UpgradeTask>> m_tasks;
    QStringList m_unbound;
};
