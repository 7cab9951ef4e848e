#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <mutex>

#include "cloudsim.h"

// The account side of the cloud API: partner token exchange, the paged device
// list and the rename, over the "accounts" section of a scenario.
class CloudSimAccounts
{
public:
    struct Switches
    {
        bool ignoreFrom = false; // every device-list request gets the first page again
        int errorAtPage = 0;     // 1-based page answered {"error_code": errorCode}; 0 none
        QString errorCode = QStringLiteral("E_000_002");
        int failAtPage = 0; // 1-based page answered with failFault; 0 none
        CloudSimResponse::Fault failFault = CloudSimResponse::Fault::Html500; // or Stall, NotJson, ...
        qint64 failFaultArg = 0; // the fault's argument (ms of a Delay, the number of a NumericErrorCode)
        int pageDelayMs = 0;     // added to every device-list answer
        int loginDelayMs = 0;    // added to every velmar_pcLogin answer
        int notArrayAtPage = 0;  // 1-based page whose "device_info_list" is an object, not an array
        QString renameErrorCode; // when set: every rename is answered {"error_code": renameErrorCode}, nothing stored
        CloudSimResponse::Fault renameFault = CloudSimResponse::Fault::None; // every rename answered with it
        qint64 renameFaultArg = 0; // (a NumericErrorCode 0 is a success: the alias is stored)
    };

    // Paths of the routes install() sets.
    static const QString kLoginPath;      // "/v3/am/velmar_pcLogin"
    static const QString kDeviceListPath; // "/v4/am/query_device_list"
    static const QString kRenamePath;     // "/v3/am/modify_device_alias_name"

    // Scenario: {"accounts":[{"realm","user_name","ticket","token","user_id",
    //   "cameras":[<device entry>...], "shared_cameras":[<device entry>...]}], "accountSwitches":{...same names}}
    // A device entry is what "device_info_list" carries: {"uid","morvik_info":{...},"deviceFeatures":{...},
    // "cs_info":{...}}, and optionally the camera's broker for the device routes, "mqtt":{...}, which the list
    // leaves out. "failFault" is given by name ("html500", "stall", ...). Replaces accounts, switches and
    // stored aliases. False with errorText when the section is malformed (nothing changes then). Thread-safe (one
    // mutex), as is every other member function.
    bool load(const QJsonObject& scenario, QString* errorText = nullptr);
    // Installs POST handlers for "/v3/am/velmar_pcLogin", "/v4/am/query_device_list",
    // "/v3/am/modify_device_alias_name" on sim (the object must outlive the routes; keep it beside the sim).
    void install(CloudSim& sim);
    void setSwitches(const Switches& switches);
    Switches switches() const;
    // Replaces the camera entries of the account with that user name (own first, then shared).
    void setCameras(const QString& userName, const QJsonArray& own, const QJsonArray& shared = {});
    // The alias a rename stored for uid ("" when none).
    QString aliasOf(const QString& uid) const;
    // The camera entries of the account holding token, own first, then shared; false for an unknown or empty
    // token.
    bool camerasOfToken(const QString& token, QJsonArray* entries) const;
    // The user id of the account holding token ("" for an unknown or empty token).
    QString userIdOfToken(const QString& token) const;
    // Takes uid out of the cameras of the account holding token; false when it has no such camera.
    bool removeCamera(const QString& token, const QString& uid);
    // Records of own accounts (see OwnAccountRoutes): a record without realm or ticket, so the token exchange
    // never matches it. Replaces the record of that user name (its cameras stay), or appends one.
    void putRecord(const QString& userName, const QString& token, const QString& userId, const QJsonArray& own = {});
    // The token and user id of the record of that user name (either may be null); false when there is none.
    bool recordOf(const QString& userName, QString* token, QString* userId) const;
    // Sign-out: the token opens no record any more (device list, sign-out, ...) until restoreToken() or the
    // exchange hands it out again. False for an unknown or already revoked token.
    bool revokeToken(const QString& token);
    void restoreToken(const QString& token);
    bool isRevoked(const QString& token) const;
    // Device-list requests answered so far (every answer, flagged ones included).
    int deviceListRequests() const;
    // Builds a complete, valid device entry (own camera, online, memory card, one lens unless lenses == 2) that
    // tests can edit; pwd goes to morvik_info.properties.device_pwd.
    static QJsonObject cameraEntry(const QString& uid, const QString& name, const QString& pwd, int lenses = 1);

    // The entries of the cameras of a camera-simulator configuration ({"cameras":[{"uid","password","lenses"},
    // ...]}, other keys ignored), one per camera in order: cameraEntry(uid, uid, password, lenses) with the entry
    // of the same uid in details merged over it (objects key by key, details win), except that "device_pwd" and
    // "binocular_lens_type" always come from the configuration. False with errorText when the configuration
    // has no camera list or a camera lacks its uid or password.
    static bool entriesFromCameraConfig(const QJsonObject& config, const QJsonArray& details, QJsonArray* out,
                                        QString* errorText = nullptr);
    // Gives the first account the cameras of a camera-simulator configuration as its own cameras, merged with
    // its entries of the same uids (see entriesFromCameraConfig); its other own entries follow them. False with
    // errorText for a bad configuration or when no account is loaded.
    bool applyCameraConfig(const QJsonObject& config, QString* errorText = nullptr);

private:
    struct Account
    {
        QString realm;
        QString userName;
        QString ticket;
        QString token;
        QString userId;
        QJsonArray own;
        QJsonArray shared;
    };

    // Called on the simulator's thread.
    CloudSimResponse login(const CloudSimRequest& request);
    CloudSimResponse deviceList(const CloudSimRequest& request);
    CloudSimResponse rename(const CloudSimRequest& request);
    // Under m_mutex: the account holding token, or null.
    Account* accountByToken(const QString& token);
    const Account* accountByToken(const QString& token) const;

    mutable std::mutex m_mutex;
    QList<Account> m_accounts;
    Switches m_switches;
    QHash<QString, QString> m_aliases;
    QSet<QString> m_revoked; // tokens signed out
    int m_deviceListRequests = 0;
};
