#pragma once
// The account's device list on the cloud simulator for the device hub tests:
// "/v4/am/query_device_list" and "/v3/am/modify_device_alias_name" over a
// list of camera entries, with faults per page, and a signed-in client.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "cloudfixture.h"

namespace devicetest {

const QString kListPath = QStringLiteral("/v4/am/query_device_list");
const QString kRenamePath = QStringLiteral("/v3/am/modify_device_alias_name");
const QString kToken = QStringLiteral("tok-test-91c2");
const QString kUserId = QStringLiteral("4242");

// A complete own camera entry, online, with a memory card; lenses 2 makes a
// two-lens camera.
QJsonObject cameraEntry(const QString& uid, const QString& name, const QString& pwd, int lenses = 1);
// base with patch laid over it: objects merge, null removes the key.
QJsonObject patched(QJsonObject base, const QJsonObject& patch);

class AccountCloud
{
public:
    struct Switches
    {
        bool ignoreFrom = false; // every page is the first
        int failAtPage = 0;      // 1-based page answered with the fault
        CloudSimResponse fault;  // what that page gets
        int notArrayAtPage = 0;  // 1-based page whose list is an object
        int pageDelayMs = 0;
    };

    // Starts the simulator, points the client at it and signs the client's
    // settings in (token and user id).
    bool start(const CloudFixture::Settings& settings = CloudFixture::Settings());

    CloudFixture& fixture() { return m_fixture; }
    const CloudFixture& fixture() const { return m_fixture; }
    CloudSim& sim() { return m_fixture.sim(); }
    const CloudSim& sim() const { return m_fixture.sim(); }

    void setCameras(const QJsonArray& own, const QJsonArray& shared = QJsonArray());
    void setSwitches(const Switches& switches);

    // The device-list request bodies received, in order.
    QList<QJsonObject> listBodies() const;
    // Receipt times (ms since the epoch) of the device-list requests.
    QList<qint64> listTimes() const;
    int listRequests() const { return listBodies().size(); }

private:
    CloudSimResponse answer(const CloudSimRequest& request);

    CloudFixture m_fixture;
    mutable QMutex m_mutex;
    QJsonArray m_own;
    QJsonArray m_shared;
    Switches m_switches;
};

} // namespace devicetest
