#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <mutex>

#include "cloudsim.h"

class CloudSimAccounts;

// Sign-in with the platform's own accounts (a phone number and/or an e-mail
// address and a password): sign-in, sign-out, verification codes,
// registration, password reset and the code check. Each own account has a
// record among the account routes' records, so the device list takes its
// token and sign-out revokes it. Tests script replies per path, delay or
// hold answers and read the bodies received. Every member function is
// thread-safe (one mutex); the handlers run on the simulator's thread.
class OwnAccountRoutes
{
public:
    struct Account
    {
        QString phone; // digits, or ""
        QString email; // or ""
        QString password;
        QString code; // the fixed code sent to this account; "" sends the switches' issuedCode
        bool locked = false;
        // The user name of a partner account whose record (token, user id, cameras) this account shares; ""
        // gives the account a record of its own under its phone (else its e-mail) with the values below.
        QString sharedRecord;
        QString token;
        QString userId;
        QJsonArray cameras; // device entries of its own record
    };

    struct Switches
    {
        bool rateLimit = false; // a second code within rateLimitMs is refused
        int rateLimitMs = 60000;
        QString issuedCode = QStringLiteral("123456");
    };

    static const QString kLoginPath;      // "/v3/am/pcLogin"
    static const QString kLogoutPath;     // "/v3/am/pcLogout"
    static const QString kVerifyCodePath; // "/v3/am/get_verify_code"
    static const QString kRegisterPath;   // "/v3/am/register"
    static const QString kResetPath;      // "/v3/am/reset_password"
    static const QString kCheckCodePath;  // "/v3/am/check_verify_code"

    // records must outlive the routes (keep both beside the simulator).
    explicit OwnAccountRoutes(CloudSimAccounts* records);

    // Scenario: {"ownAccounts": [{"phone", "email", "password", "code", "locked", "account" | "token",
    // "user_id", "cameras"}], "ownAccountSwitches": {"rateLimit", "rateLimitMs", "issuedCode"}}. Replaces the
    // accounts and switches (the records of the account routes must be loaded first). False with errorText when
    // the section is malformed (nothing changes then).
    bool load(const QJsonObject& scenario, QString* errorText = nullptr);
    // Installs the six POST handlers on sim.
    void install(CloudSim& sim);
    // No accounts, codes, scripts, delays, holds or bodies; default switches.
    void reset();

    // Adds the account (replacing one with the same phone or e-mail) and puts its record.
    void addAccount(const Account& account);
    // The account with that phone or e-mail; false when none.
    bool account(const QString& phoneOrEmail, Account* out) const;
    void setLocked(const QString& phoneOrEmail, bool locked);
    // The code the last successful get_verify_code sent to that phone or e-mail ("" when none).
    QString issuedCode(const QString& phoneOrEmail) const;
    // Every code sent so far expires.
    void expireCodes();
    void setSwitches(const Switches& switches);
    Switches switches() const;

    // Replies taken in turn by the next requests of path, before the route's own answer.
    void script(const QString& path, const QList<CloudSimResponse>& replies);
    void clearScripts();
    // {"error_code": code}; an undefined code gives {}.
    static CloudSimResponse codeReply(const QJsonValue& code);
    // {"error_code": "0", "body": body}.
    static CloudSimResponse okReply(const QJsonValue& body);
    // Added to every answer of path (0: none).
    void setDelay(const QString& path, int ms);
    // Every answer of path is held under holdKey(path, n), the n-th held since reset().
    void setHold(const QString& path, bool on);
    static QString holdKey(const QString& path, int n = 1);
    // The JSON bodies received on path, oldest first (the newest 1000).
    QList<QJsonObject> bodies(const QString& path) const;
    void clearBodies();

private:
    struct Issued
    {
        QString code;
        qint64 sentMs = 0;
        bool expired = false;
    };
    struct PathState
    {
        QList<CloudSimResponse> script;
        QList<QJsonObject> bodies;
        int delayMs = 0;
        bool hold = false;
        int held = 0;
    };

    // Called on the simulator's thread.
    CloudSimResponse handle(const QString& path, const CloudSimRequest& request);
    // Under m_mutex: the route's own answer to a well-formed body.
    CloudSimResponse login(const QJsonObject& body);
    CloudSimResponse logout(const QJsonObject& body);
    CloudSimResponse sendCode(const QJsonObject& body);
    CloudSimResponse registerAccount(const QJsonObject& body);
    CloudSimResponse resetPassword(const QJsonObject& body);
    CloudSimResponse checkCode(const QJsonObject& body);
    // Under m_mutex.
    Account* find(const QString& phoneOrEmail);
    const Account* find(const QString& phoneOrEmail) const;
    // Puts the record of an account that has one of its own; the token of a shared one is restored.
    void putRecord(const Account& account);
    // "" when the code sent to that account is the one given, else the error code.
    QString codeFault(const QString& account, const QString& code) const;

    CloudSimAccounts* m_records;
    mutable std::mutex m_mutex;
    QList<Account> m_accounts;
    Switches m_switches;
    QHash<QString, Issued> m_issued;
    QHash<QString, PathState> m_paths;
    int m_registered = 0; // serial of the accounts made by register
};
