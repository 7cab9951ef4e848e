#pragma once
// The cloud side of the device hub tests: the cloud simulator with the test
// account, the client's settings pointed at it and signed in (token and user
// id), and the device-list requests it received.

#include <QJsonObject>
#include <QList>

#include "cloudfixture.h"

namespace devicetest {

// As the simulator's account routes and the test account have them (copies:
// constants of other files are not yet made when these are).
const QString kListPath = QStringLiteral("/v4/am/query_device_list");
const QString kRenamePath = QStringLiteral("/v3/am/modify_device_alias_name");
const QString kToken = QStringLiteral("tok-test-91c2");
const QString kUserId = QStringLiteral("4242");

inline QJsonObject cameraEntry(const QString& uid, const QString& name, const QString& pwd, int lenses = 1)
{
    return CloudSimAccounts::cameraEntry(uid, name, pwd, lenses);
}
// base with patch laid over it: objects merge, null removes the key.
QJsonObject patched(QJsonObject base, const QJsonObject& patch);

class AccountCloud
{
public:
    bool start(const CloudFixture::Settings& settings = CloudFixture::Settings());

    CloudFixture& fixture() { return m_fixture; }
    CloudSim& sim() { return m_fixture.sim(); }
    CloudSimAccounts& accounts() { return m_fixture.accounts(); }

    // The test account's cameras.
    void setCameras(const QJsonArray& own, const QJsonArray& shared = QJsonArray());
    void setSwitches(const CloudSimAccounts::Switches& switches) { accounts().setSwitches(switches); }

    // The device-list request bodies received, in order, and their receipt
    // times (ms since the epoch).
    QList<QJsonObject> listBodies() const;
    QList<qint64> listTimes() const;
    int listRequests() const { return listBodies().size(); }

private:
    CloudFixture m_fixture;
};

} // namespace devicetest
