/*
 * Answers sign-in, sign-out, code, registration and password requests for accounts known by phone
 * number or e-mail address, and keeps their tokens in the record store shared with the other
 * routes. The installed paths all enter handle(), which checks the body's members, remembers the
 * body, and then plays a scripted reply, refuses a faulty body or calls the function of that
 * route. Those functions and the helpers find(), putRecord() and codeFault() take no lock
 * themselves; the caller must hold m_mutex. sendCode() puts a code into m_issued,
 * registerAccount() and resetPassword() use it up on success, and checkCode() only looks at it.
 */
#include "ownaccountroutes.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

#include "cloudsimaccounts.h"

const QString OwnAccountRoutes::kLoginPath = QStringLiteral("/v3/am/pcLogin");
const QString OwnAccountRoutes::kLogoutPath = QStringLiteral("/v3/am/pcLogout");
const QString OwnAccountRoutes::kVerifyCodePath = QStringLiteral("/v3/am/get_verify_code");
const QString OwnAccountRoutes::kRegisterPath = QStringLiteral("/v3/am/register");
const QString OwnAccountRoutes::kResetPath = QStringLiteral("/v3/am/reset_password");
const QString OwnAccountRoutes::kCheckCodePath = QStringLiteral("/v3/am/check_verify_code");

namespace {

// Bound on the bodies remembered per path; handle() drops the oldest beyond it, so a long run does
// not grow without end.
constexpr int kBodiesKept = 1000;

const QString kPhoneKey = QStringLiteral("phone_no");
const QString kEmailKey = QStringLiteral("email");
const QString kCodeKey = QStringLiteral("verify_code");
const QString kPasswordKey = QStringLiteral("password");

// What a route takes besides "header"."seqno".
struct BodyRule
{
    QStringList headerTexts; // required text members of "header"
    QString modeKey;         // "login_mode"/"register_mode" (0 phone_no, 1 email), or "" for either key
    bool account = true;     // "phone_no" or "email"
    QStringList texts;       // other required text members
};

// JSON numbers arrive as doubles, so 1 and 1.0 pass while 1.5, "1" and true do not. The finite
// test is needed because infinity equals its own floor.
bool isWhole(const QJsonValue& v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::floor(d);
}

// The member at fault, or "" when the body keeps to the rule; *accountKey is
// the account's key then.
QString bodyFault(const QJsonObject& body, const BodyRule& rule, QString* accountKey)
{
    // A missing "header", or one that is not an object, reads as an empty object: it passes when
    // no header texts are required and otherwise fails on the first of them. "seqno" is allowed
    // but not demanded.
    const QJsonObject header = body.value(QStringLiteral("header")).toObject();
    for (auto it = header.begin(); it != header.end(); ++it) {
        if (it.key() != QLatin1String("seqno") && !rule.headerTexts.contains(it.key()))
            return QStringLiteral("header.") + it.key();
    }
    for (const QString& key : rule.headerTexts) {
        if (!header.value(key).isString())
            return QStringLiteral("header.") + key;
    }
    QStringList allowed{QStringLiteral("header")};
    if (rule.account) {
        QString key;
        if (!rule.modeKey.isEmpty()) {
            const QJsonValue mode = body.value(rule.modeKey);
            if (!isWhole(mode) || (mode.toDouble() != 0 && mode.toDouble() != 1))
                return rule.modeKey;
            key = mode.toDouble() == 1 ? kEmailKey : kPhoneKey;
            // The key that does not belong to the mode must be absent. With "login_mode" 0 and an
            // "email" member present, the fault names "login_mode".
            const QString other = key == kEmailKey ? kPhoneKey : kEmailKey;
            if (body.contains(other))
                return rule.modeKey;
            allowed << rule.modeKey;
        } else {
            const bool phone = body.contains(kPhoneKey);
            const bool email = body.contains(kEmailKey);
            // Equal means both or neither. With both, "email" is named as the surplus one; with
            // neither, "phone_no" is named as the missing one.
            if (phone == email)
                return phone ? kEmailKey : kPhoneKey;
            key = phone ? kPhoneKey : kEmailKey;
        }
        if (!body.value(key).isString())
            return key;
        allowed << key;
        *accountKey = key;
    }
    for (const QString& key : rule.texts) {
        if (!body.value(key).isString())
            return key;
        allowed << key;
    }
    // Surplus members are looked for last, once allowed is complete, so a missing or mistyped
    // member is reported ahead of an unknown one.
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (!allowed.contains(it.key()))
            return it.key();
    }
    return QString();
}

CloudSimResponse answer(const QJsonObject& object)
{
    return CloudSimResponse::json(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The code goes out as text, and success is the text "0", not the number.
CloudSimResponse code(const QString& errorCode)
{
    return answer(QJsonObject{{QStringLiteral("error_code"), errorCode}});
}

// "" for a usable account text of that key, else the error code.
QString accountFault(const QString& key, const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("E_006_001");
    // Digits only, so a number written with a leading "+" or with spaces gets E_006_002.
    if (key == kPhoneKey) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        return digits.match(text).hasMatch() ? QString() : QStringLiteral("E_006_002");
    }
    static const QRegularExpression email(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return email.match(text).hasMatch() ? QString() : QStringLiteral("E_006_003");
}

// 8 to 20 ASCII letters and digits, at least one of each.
bool passwordKeepsRule(const QString& password)
{
    // The two lookaheads demand a letter and a digit, and the rest limits characters and length:
    // "abcdefg1" passes, "abcdefgh" has no digit, and "abcdefg-1" has a character outside the set.
    static const QRegularExpression rule(QStringLiteral("^(?=.*[A-Za-z])(?=.*[0-9])[A-Za-z0-9]{8,20}$"));
    return rule.match(password).hasMatch();
}

// The name an account's record has in the shared store. An account with both a phone number and an
// e-mail address is stored under the phone number only.
QString recordName(const OwnAccountRoutes::Account& a)
{
    return a.phone.isEmpty() ? a.email : a.phone;
}

// Unknown keys are refused, so a misspelt key in a scenario shows up at load time. On failure *a
// may be partly filled and must not be used.
bool readAccount(const QJsonObject& o, OwnAccountRoutes::Account* a, QString* error)
{
    static const QStringList known = {QStringLiteral("phone"), QStringLiteral("email"),   QStringLiteral("password"),
                                      QStringLiteral("code"),  QStringLiteral("locked"),  QStringLiteral("account"),
                                      QStringLiteral("token"), QStringLiteral("user_id"), QStringLiteral("cameras")};
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!known.contains(it.key())) {
            *error = QStringLiteral("unknown own-account key \"%1\"").arg(it.key());
            return false;
        }
    }
    // A value of the wrong type reads as empty: "phone": 123 counts as no phone number and is
    // caught by the checks below if there is no "email" either.
    a->phone = o.value(QStringLiteral("phone")).toString();
    a->email = o.value(QStringLiteral("email")).toString();
    a->password = o.value(QStringLiteral("password")).toString();
    a->code = o.value(QStringLiteral("code")).toString();
    a->locked = o.value(QStringLiteral("locked")).toBool(false);
    a->sharedRecord = o.value(QStringLiteral("account")).toString();
    a->token = o.value(QStringLiteral("token")).toString();
    a->userId = o.value(QStringLiteral("user_id")).toString();
    a->cameras = o.value(QStringLiteral("cameras")).toArray();
    if (a->phone.isEmpty() && a->email.isEmpty()) {
        *error = QStringLiteral("an own account has neither \"phone\" nor \"email\"");
        return false;
    }
    if (a->password.isEmpty()) {
        *error = QStringLiteral("an own account has no \"password\"");
        return false;
    }
    // The token and user id come either from the shared account named by "account" or from this
    // entry, and in the second case both are needed.
    if (a->sharedRecord.isEmpty() && (a->token.isEmpty() || a->userId.isEmpty())) {
        *error = QStringLiteral("an own account has neither \"account\" nor \"token\" and \"user_id\"");
        return false;
    }
    return true;
}

} // namespace

OwnAccountRoutes::OwnAccountRoutes(CloudSimAccounts* records) : m_records(records) {}

// The scenario is read into locals, and the members change only after the last check, so a failed
// load leaves the accounts and switches as they were. A scenario without "ownAccounts" is valid
// and empties the list.
bool OwnAccountRoutes::load(const QJsonObject& scenario, QString* errorText)
{
    QString error;
    QList<Account> accounts;
    Switches switches;
    const QJsonValue list = scenario.value(QStringLiteral("ownAccounts"));
    if (!list.isUndefined() && !list.isArray())
        error = QStringLiteral("\"ownAccounts\" is not an array");
    for (const QJsonValue& v : list.toArray()) {
        Account a;
        if (!error.isEmpty() || !readAccount(v.toObject(), &a, &error))
            break;
        // The shared account must already be in m_records, so the records have to be loaded before
        // this runs.
        if (!a.sharedRecord.isEmpty() && !m_records->recordOf(a.sharedRecord, nullptr, nullptr)) {
            error = QStringLiteral("an own account shares the unknown account \"%1\"").arg(a.sharedRecord);
            break;
        }
        accounts.append(a);
    }
    const QJsonValue s = scenario.value(QStringLiteral("ownAccountSwitches"));
    if (error.isEmpty() && !s.isUndefined()) {
        const QJsonObject o = s.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.key() != QLatin1String("rateLimit") && it.key() != QLatin1String("rateLimitMs")
                && it.key() != QLatin1String("issuedCode"))
                error = QStringLiteral("unknown own-account switch \"%1\"").arg(it.key());
        }
        // A switch that is left out keeps the default from the fresh Switches, not the value set
        // before this load.
        switches.rateLimit = o.value(QStringLiteral("rateLimit")).toBool(switches.rateLimit);
        switches.rateLimitMs = o.value(QStringLiteral("rateLimitMs")).toInt(switches.rateLimitMs);
        switches.issuedCode = o.value(QStringLiteral("issuedCode")).toString(switches.issuedCode);
    }
    if (!error.isEmpty()) {
        if (errorText)
            *errorText = error;
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accounts = accounts;
    m_switches = switches;
    // Codes issued before the load are dropped. Scripts, delays, holds and remembered bodies live
    // in m_paths and stay until they are cleared or reset() runs.
    m_issued.clear();
    // m_accounts still shares its data with the local list here; without qAsConst the loop would
    // make a deep copy of it.
    for (const Account& a : qAsConst(m_accounts))
        putRecord(a);
    return true;
}

void OwnAccountRoutes::install(CloudSim& sim)
{
    // The handler captures path by value, since the loop's reference is gone by the time a request
    // arrives.
    for (const QString& path : {kLoginPath, kLogoutPath, kVerifyCodePath, kRegisterPath, kResetPath, kCheckCodePath}) {
        sim.setHandler("POST", path, [this, path](const CloudSimRequest& r) { return handle(path, r); });
    }
}

// Records already put into m_records are left there. The count of registrations starts again, so
// the next new account is number 1.
void OwnAccountRoutes::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accounts.clear();
    m_switches = Switches();
    m_issued.clear();
    m_paths.clear();
    m_registered = 0;
}

void OwnAccountRoutes::addAccount(const Account& account)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The new account replaces any that shares its phone number or its e-mail address, which can
    // be two different ones. Going backwards keeps the remaining indexes right while entries are
    // removed, and the empty tests keep two accounts without an e-mail address from counting as
    // equal.
    for (int i = m_accounts.size() - 1; i >= 0; --i) {
        const Account& a = m_accounts.at(i);
        if ((!a.phone.isEmpty() && a.phone == account.phone) || (!a.email.isEmpty() && a.email == account.email))
            m_accounts.removeAt(i);
    }
    m_accounts.append(account);
    putRecord(account);
}

// out may be null to ask only whether the account exists. The caller gets a copy, so later changes
// do not reach it.
bool OwnAccountRoutes::account(const QString& phoneOrEmail, Account* out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Account* a = find(phoneOrEmail);
    if (a && out)
        *out = *a;
    return a != nullptr;
}

void OwnAccountRoutes::setLocked(const QString& phoneOrEmail, bool locked)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Account* a = find(phoneOrEmail))
        a->locked = locked;
}

QString OwnAccountRoutes::issuedCode(const QString& phoneOrEmail) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_issued.value(phoneOrEmail).code;
}

// The entries are marked and not removed, so sendCode() still finds the time of the last code and
// its rate limit goes on counting.
void OwnAccountRoutes::expireCodes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Issued& issued : m_issued)
        issued.expired = true;
}

void OwnAccountRoutes::setSwitches(const Switches& switches)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switches = switches;
}

OwnAccountRoutes::Switches OwnAccountRoutes::switches() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_switches;
}

// Replies are added behind those still waiting. Each request on the path takes one, and when none
// is left the route answers by its own logic again.
void OwnAccountRoutes::script(const QString& path, const QList<CloudSimResponse>& replies)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paths[path].script.append(replies);
}

void OwnAccountRoutes::clearScripts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (PathState& state : m_paths)
        state.script.clear();
}

// An undefined value leaves "error_code" out, which gives the empty object; a number or null goes
// out as it is.
CloudSimResponse OwnAccountRoutes::codeReply(const QJsonValue& code)
{
    QJsonObject o;
    if (!code.isUndefined())
        o.insert(QStringLiteral("error_code"), code);
    return answer(o);
}

CloudSimResponse OwnAccountRoutes::okReply(const QJsonValue& body)
{
    return answer(QJsonObject{{QStringLiteral("error_code"), QStringLiteral("0")}, {QStringLiteral("body"), body}});
}

void OwnAccountRoutes::setDelay(const QString& path, int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paths[path].delayMs = ms;
}

void OwnAccountRoutes::setHold(const QString& path, bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paths[path].hold = on;
}

// The first held request has the plain key, "own/v3/am/pcLogin", and the third has
// "own/v3/am/pcLogin#3".
QString OwnAccountRoutes::holdKey(const QString& path, int n)
{
    const QString key = QStringLiteral("own") + path;
    return n <= 1 ? key : key + QStringLiteral("#%1").arg(n);
}

QList<QJsonObject> OwnAccountRoutes::bodies(const QString& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paths.value(path).bodies;
}

void OwnAccountRoutes::clearBodies()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (PathState& state : m_paths)
        state.bodies.clear();
}

// Which members a body may have depends on the path. The verify-code path has no branch of its own
// here, as the default rule already fits it: one account key and nothing else besides the header.
CloudSimResponse OwnAccountRoutes::handle(const QString& path, const CloudSimRequest& request)
{
    const QJsonObject body = request.json.object();
    BodyRule rule;
    if (path == kLoginPath) {
        rule.headerTexts = QStringList{QStringLiteral("package_name")};
        rule.modeKey = QStringLiteral("login_mode");
        rule.texts = QStringList{kPasswordKey};
    } else if (path == kLogoutPath) {
        rule.headerTexts = QStringList{QStringLiteral("user_id"), QStringLiteral("token")};
        rule.account = false;
    } else if (path == kRegisterPath || path == kResetPath) {
        rule.modeKey = QStringLiteral("register_mode");
        rule.texts = QStringList{kCodeKey, kPasswordKey};
    } else if (path == kCheckCodePath) {
        rule.texts = QStringList{kCodeKey};
    }
    QString accountKey;
    QString fault = bodyFault(body, rule, &accountKey);
    // Only the sign-out carries the token, and never outside the body.
    if (fault.isEmpty() && !request.header("token").isEmpty())
        fault = QStringLiteral("token");

    std::lock_guard<std::mutex> lock(m_mutex);
    // The functions called below do not touch m_paths, so this reference holds until the return. A
    // body is remembered before it is judged, so bodies() shows refused ones as well.
    PathState& state = m_paths[path];
    state.bodies.append(body);
    while (state.bodies.size() > kBodiesKept)
        state.bodies.removeFirst();

    CloudSimResponse r;
    // A scripted reply goes out even when the body is faulty, but the request is still flagged, so
    // the fault is not lost.
    if (!state.script.isEmpty()) {
        r = state.script.takeFirst();
        r.flag = r.flag || !fault.isEmpty();
    } else if (!fault.isEmpty()) {
        r = CloudSimResponse::refused(QStringLiteral("check"), fault);
    } else if (path == kLoginPath) {
        r = login(body);
    } else if (path == kLogoutPath) {
        r = logout(body);
    } else if (path == kVerifyCodePath) {
        r = sendCode(body);
    } else if (path == kRegisterPath) {
        r = registerAccount(body);
    } else if (path == kResetPath) {
        r = resetPassword(body);
    } else {
        r = checkCode(body);
    }
    // Added to a delay the scripted reply may bring itself: 200 ms there and 300 ms here make 500.
    r.delayMs += state.delayMs;
    // The counter moves only while the hold is on, and it is not set back when the hold is
    // switched off, so the numbers in the keys keep rising until reset().
    if (state.hold)
        r.holdKey = holdKey(path, ++state.held);
    return r;
}

CloudSimResponse OwnAccountRoutes::login(const QJsonObject& body)
{
    // bodyFault() has let only 0 or 1 through, so anything but 1 means the phone number.
    const QString key = body.value(QStringLiteral("login_mode")).toDouble() == 1 ? kEmailKey : kPhoneKey;
    const QString name = body.value(key).toString();
    const QString bad = accountFault(key, name);
    if (!bad.isEmpty())
        return code(bad);
    const Account* a = find(name);
    // find() matches either field, so the field that belongs to the mode is compared again. An
    // unknown account and a wrong password give the same code.
    if (!a || (key == kPhoneKey ? a->phone : a->email) != name || a->password != body.value(kPasswordKey).toString())
        return code(QStringLiteral("E_006_012"));
    // Comes after the password check, so a locked account is reported as locked only to a caller
    // who has the right password.
    if (a->locked)
        return code(QStringLiteral("E_006_017"));
    // Puts the record back if the shared store no longer has it, so the token returned below
    // belongs to a known account.
    putRecord(*a);
    QString token = a->token;
    QString userId = a->userId;
    if (!a->sharedRecord.isEmpty())
        m_records->recordOf(a->sharedRecord, &token, &userId);
    // An account gets the same token at each sign-in, so one that logout() revoked has to be made
    // valid again.
    m_records->restoreToken(token);
    return okReply(QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("user_id"), userId}});
}

CloudSimResponse OwnAccountRoutes::logout(const QJsonObject& body)
{
    const QJsonObject header = body.value(QStringLiteral("header")).toObject();
    const QString token = header.value(QStringLiteral("token")).toString();
    const QString userId = m_records->userIdOfToken(token);
    if (userId.isEmpty())
        return code(QStringLiteral("E_000_003"));
    // The token alone is not enough: the "user_id" sent with it must be the one the token belongs
    // to, or nothing is revoked.
    if (userId != header.value(QStringLiteral("user_id")).toString())
        return code(QStringLiteral("E_000_004"));
    m_records->revokeToken(token);
    return code(QStringLiteral("0"));
}

CloudSimResponse OwnAccountRoutes::sendCode(const QJsonObject& body)
{
    const QString key = body.contains(kEmailKey) ? kEmailKey : kPhoneKey;
    const QString name = body.value(key).toString();
    const QString bad = accountFault(key, name);
    if (!bad.isEmpty())
        return code(bad);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto last = m_issued.constFind(name);
    // With rateLimitMs 60000, a second request after 20 seconds is refused and one after 60
    // seconds goes through. A refused request does not change sentMs, so repeated tries do not
    // lengthen the wait.
    if (m_switches.rateLimit && last != m_issued.constEnd() && now - last->sentMs < m_switches.rateLimitMs)
        return code(QStringLiteral("E_006_006"));
    // No account is needed, since registration asks for a code before there is one. An account's
    // own code goes before the one from the switches.
    const Account* a = find(name);
    Issued issued;
    issued.code = a && !a->code.isEmpty() ? a->code : m_switches.issuedCode;
    issued.sentMs = now;
    // Replaces an earlier entry, so the former code stops working and an expired mark is gone.
    m_issued.insert(name, issued);
    return code(QStringLiteral("0"));
}

CloudSimResponse OwnAccountRoutes::registerAccount(const QJsonObject& body)
{
    const bool email = body.value(QStringLiteral("register_mode")).toDouble() == 1;
    const QString key = email ? kEmailKey : kPhoneKey;
    const QString name = body.value(key).toString();
    // The first fault decides, in this order: form of the name, name already taken, code,
    // password. The code is removed only on success, so after E_006_009 the same code can be sent
    // again with a better password.
    QString bad = accountFault(key, name);
    if (bad.isEmpty() && find(name))
        bad = email ? QStringLiteral("E_006_011") : QStringLiteral("E_006_010");
    if (bad.isEmpty())
        bad = codeFault(name, body.value(kCodeKey).toString());
    const QString password = body.value(kPasswordKey).toString();
    if (bad.isEmpty() && !passwordKeepsRule(password))
        bad = QStringLiteral("E_006_009");
    if (!bad.isEmpty())
        return code(bad);
    // The number makes the token and user id: the third registration gets "tok-own-new-3" and
    // 70003.
    ++m_registered;
    Account a;
    (email ? a.email : a.phone) = name;
    a.password = password;
    a.token = QStringLiteral("tok-own-new-%1").arg(m_registered);
    a.userId = QString::number(70000 + m_registered);
    m_accounts.append(a);
    // Makes the new token known to the shared store right away; the answer itself carries no
    // token, so the user still has to sign in.
    putRecord(a);
    m_issued.remove(name);
    return code(QStringLiteral("0"));
}

CloudSimResponse OwnAccountRoutes::resetPassword(const QJsonObject& body)
{
    const bool email = body.value(QStringLiteral("register_mode")).toDouble() == 1;
    const QString key = email ? kEmailKey : kPhoneKey;
    const QString name = body.value(key).toString();
    QString bad = accountFault(key, name);
    // a points into m_accounts, so the list must not grow or shrink before the password is written
    // below.
    Account* a = bad.isEmpty() ? find(name) : nullptr;
    if (bad.isEmpty() && (!a || (email ? a->email : a->phone) != name))
        bad = email ? QStringLiteral("E_006_016") : QStringLiteral("E_006_015");
    if (bad.isEmpty())
        bad = codeFault(name, body.value(kCodeKey).toString());
    const QString password = body.value(kPasswordKey).toString();
    if (bad.isEmpty() && !passwordKeepsRule(password))
        bad = QStringLiteral("E_006_009");
    if (!bad.isEmpty())
        return code(bad);
    // Only the password changes. The token stays, and a locked account remains locked.
    a->password = password;
    m_issued.remove(name);
    return code(QStringLiteral("0"));
}

CloudSimResponse OwnAccountRoutes::checkCode(const QJsonObject& body)
{
    const QString key = body.contains(kEmailKey) ? kEmailKey : kPhoneKey;
    const QString name = body.value(key).toString();
    const QString bad = accountFault(key, name);
    if (!bad.isEmpty())
        return code(bad);
    // A wrong, expired or never issued code is not an error here: "error_code" is "0" and
    // "verify_result" is 1. The code is not used up, so a registration or reset can still send it
    // afterwards.
    const int verdict = codeFault(name, body.value(kCodeKey).toString()).isEmpty() ? 0 : 1;
    return okReply(QJsonObject{{QStringLiteral("verify_result"), verdict}});
}

OwnAccountRoutes::Account* OwnAccountRoutes::find(const QString& phoneOrEmail)
{
    // Needed because an account with only a phone number has an empty e-mail address, which an
    // empty text would match.
    if (phoneOrEmail.isEmpty())
        return nullptr;
    // The first match wins. The pointer is good only while m_mutex is held and no account is added
    // or removed.
    for (Account& a : m_accounts) {
        if (a.phone == phoneOrEmail || a.email == phoneOrEmail)
            return &a;
    }
    return nullptr;
}

const OwnAccountRoutes::Account* OwnAccountRoutes::find(const QString& phoneOrEmail) const
{
    // The cast is there to share one search; it changes no account, and the result is const again
    // for the caller.
    return const_cast<OwnAccountRoutes*>(this)->find(phoneOrEmail);
}

void OwnAccountRoutes::putRecord(const Account& account)
{
    // A shared account's record belongs to the scenario's "accounts", so it is not written from
    // here.
    if (!account.sharedRecord.isEmpty())
        return;
    const QString name = recordName(account);
    QString token;
    // login() comes through here at each sign-in. A record that already has this token is left
    // alone, so the account's initial camera list is not stored over it again.
    if (!m_records->recordOf(name, &token, nullptr) || token != account.token)
        m_records->putRecord(name, account.token, account.userId, account.cameras);
}

QString OwnAccountRoutes::codeFault(const QString& account, const QString& given) const
{
    const auto issued = m_issued.constFind(account);
    // An expired code answers like one that was never sent, E_006_007, even if the given text
    // matches; E_006_008 means a live code exists but differs.
    if (issued == m_issued.constEnd() || issued->expired)
        return QStringLiteral("E_006_007");
    return issued->code == given ? QString() : QStringLiteral("E_006_008");
}
