/*
 * Answers the login, device list and rename requests of the cloud API from accounts held in
 * memory, with switches that make answers late, wrong or broken. load() takes accounts and
 * switches from a scenario, and install() binds the three handlers. A login hands out the
 * account's stored token, by which the other two routes find the account again through
 * accountByToken(). One mutex guards the shared data, because the handlers run on the simulator's
 * thread while other members may be called from elsewhere. It is not recursive, so code holding it
 * must stick to helpers that take no lock.
 */
#include "cloudsimaccounts.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <utility>

const QString CloudSimAccounts::kLoginPath = QStringLiteral("/v3/am/velmar_pcLogin");
const QString CloudSimAccounts::kDeviceListPath = QStringLiteral("/v4/am/query_device_list");
const QString CloudSimAccounts::kRenamePath = QStringLiteral("/v3/am/modify_device_alias_name");

namespace {

// JSON has a single number type, so 16 and 16.0 both pass while 1.5 and "16" do not. The bound
// lies just under 2^53, up to which a double holds whole numbers exactly, and it leaves ample room
// for adding two such values in a qint64.
bool isInteger(const QJsonValue& v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15;
}

// Gives 0 for a value that is missing or not a number; isInteger() is what tells that 0 from a
// real one.
qint64 integer(const QJsonValue& v)
{
    return static_cast<qint64>(v.toDouble());
}

CloudSimResponse reply(const QJsonObject& body, int delayMs = 0)
{
    CloudSimResponse r = CloudSimResponse::json(QJsonDocument(body).toJson(QJsonDocument::Compact));
    r.delayMs = delayMs;
    return r;
}

// The code travels as text, also for success, which is "0". The HTTP side of such an answer is the
// same as for a successful one, so a client has to look into the body.
CloudSimResponse errorCode(const QString& code, int delayMs = 0)
{
    return reply(QJsonObject{{QStringLiteral("error_code"), code}}, delayMs);
}

// Objects merged key by key, over wins; anything else is replaced.
QJsonObject merged(QJsonObject base, const QJsonObject& over)
{
    // Recursion happens where both sides hold an object: {"a": {"x": 1, "y": 2}} merged with {"a":
    // {"x": 5}} gives {"a": {"x": 5, "y": 2}}. Arrays are not joined; the one in over replaces the
    // other. The base is passed by value, so the caller's object stays as it was.
    for (auto it = over.begin(); it != over.end(); ++it) {
        const QJsonValue old = base.value(it.key());
        if (old.isObject() && it.value().isObject())
            base.insert(it.key(), merged(old.toObject(), it.value().toObject()));
        else
            base.insert(it.key(), it.value());
    }
    return base;
}

// Empty when the entry is not an object or has no text uid.
QString uidOf(const QJsonValue& entry)
{
    return entry.toObject().value(QStringLiteral("uid")).toString();
}

// An absent or null list counts as an empty one. The entries are checked before *out is written,
// so a bad entry leaves *out alone. error must not be null.
bool readEntries(const QJsonObject& account, const QString& key, QJsonArray* out, QString* error)
{
    const QJsonValue v = account.value(key);
    if (v.isUndefined() || v.isNull()) {
        *out = QJsonArray();
        return true;
    }
    if (!v.isArray()) {
        *error = QStringLiteral("\"%1\" is not an array").arg(key);
        return false;
    }
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isObject() || !e.toObject().value(QStringLiteral("uid")).isString()) {
            *error = QStringLiteral("an entry of \"%1\" is not an object with a text \"uid\"").arg(key);
            return false;
        }
    }
    *out = v.toArray();
    return true;
}

// Fills *s from "accountSwitches". On failure *s may be half filled, which is why load() hands in
// a local copy and drops it. error must not be null.
bool readSwitches(const QJsonObject& o, CloudSimAccounts::Switches* s, QString* error)
{
    static const QStringList known = {
        QStringLiteral("ignoreFrom"),      QStringLiteral("errorAtPage"),  QStringLiteral("errorCode"),
        QStringLiteral("failAtPage"),      QStringLiteral("failFault"),    QStringLiteral("failFaultArg"),
        QStringLiteral("pageDelayMs"),     QStringLiteral("loginDelayMs"), QStringLiteral("notArrayAtPage"),
        QStringLiteral("renameErrorCode"), QStringLiteral("renameFault"),  QStringLiteral("renameFaultArg"),
    };
    // Unknown names fail the whole load, so a misspelt switch shows up instead of silently doing
    // nothing.
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!known.contains(it.key())) {
            *error = QStringLiteral("unknown account switch \"%1\"").arg(it.key());
            return false;
        }
    }
    // Values of the wrong type fall back to the default given here instead of failing. For the
    // page switches 0 means off, since pages are counted from 1.
    s->ignoreFrom = o.value(QStringLiteral("ignoreFrom")).toBool(false);
    s->errorAtPage = o.value(QStringLiteral("errorAtPage")).toInt(0);
    // Falls back to the value already in *s, so the default code of the struct survives when the
    // scenario names none.
    s->errorCode = o.value(QStringLiteral("errorCode")).toString(s->errorCode);
    s->failAtPage = o.value(QStringLiteral("failAtPage")).toInt(0);
    // Both fault names are resolved the same way, each through a pointer to its field; an absent
    // one leaves the field's default in place.
    for (const auto& f : {std::make_pair(QStringLiteral("failFault"), &s->failFault),
                          std::make_pair(QStringLiteral("renameFault"), &s->renameFault)}) {
        if (!o.contains(f.first))
            continue;
        const QString name = o.value(f.first).toString();
        if (!CloudSimResponse::faultFromName(name, f.second)) {
            *error = QStringLiteral("unknown fault \"%1\"").arg(name);
            return false;
        }
    }
    s->failFaultArg = static_cast<qint64>(o.value(QStringLiteral("failFaultArg")).toDouble(0));
    s->pageDelayMs = o.value(QStringLiteral("pageDelayMs")).toInt(0);
    s->loginDelayMs = o.value(QStringLiteral("loginDelayMs")).toInt(0);
    s->notArrayAtPage = o.value(QStringLiteral("notArrayAtPage")).toInt(0);
    s->renameErrorCode = o.value(QStringLiteral("renameErrorCode")).toString();
    s->renameFaultArg = static_cast<qint64>(o.value(QStringLiteral("renameFaultArg")).toDouble(0));
    return true;
}

// Checks the header every account request carries besides its seqno: a
// token, when there, is text. Returns the field at fault or "".
QString headerFault(const QJsonObject& header)
{
    // An absent token is fine at this point, and the routes that need one answer it with an error
    // code later. A token that is present but null is at fault, as null is not text.
    if (header.contains(QStringLiteral("token")) && !header.value(QStringLiteral("token")).isString())
        return QStringLiteral("header.token");
    if (header.contains(QStringLiteral("user_id")) && !header.value(QStringLiteral("user_id")).isString())
        return QStringLiteral("header.user_id");
    return QString();
}

} // namespace

// Everything is parsed into locals without the lock and swapped in at the end, so a malformed
// scenario leaves the present accounts, switches, aliases and revocations untouched. A scenario
// without "accounts" is valid and leaves no accounts.
bool CloudSimAccounts::load(const QJsonObject& scenario, QString* errorText)
{
    QString error;
    QList<Account> accounts;
    Switches switches;
    const QJsonValue list = scenario.value(QStringLiteral("accounts"));
    if (!list.isUndefined() && !list.isArray())
        error = QStringLiteral("\"accounts\" is not an array");
    // A list that is not an array turns into an empty one here, so the loop is skipped and the
    // error set above is kept. An element that is not an object becomes an empty object and fails
    // at its missing realm.
    for (const QJsonValue& v : list.toArray()) {
        if (!error.isEmpty())
            break;
        const QJsonObject o = v.toObject();
        Account a;
        // Ties each required key to the member it fills. The pointers refer to the account of this
        // round, so the table has to be built inside the loop.
        const struct
        {
            const char* key;
            QString* value;
        } texts[] = {{"realm", &a.realm},
                     {"user_name", &a.userName},
                     {"ticket", &a.ticket},
                     {"token", &a.token},
                     {"user_id", &a.userId}};
        for (const auto& t : texts) {
            const QJsonValue value = o.value(QLatin1String(t.key));
            if (!value.isString() || value.toString().isEmpty()) {
                error = QStringLiteral("an account has no text \"%1\"").arg(QLatin1String(t.key));
                break;
            }
            *t.value = value.toString();
        }
        // The result of the second call can be dropped because a failure is left in error, which
        // the next round and the check after the loop both look at.
        if (error.isEmpty() && readEntries(o, QStringLiteral("cameras"), &a.own, &error))
            readEntries(o, QStringLiteral("shared_cameras"), &a.shared, &error);
        accounts.append(a);
    }
    const QJsonValue s = scenario.value(QStringLiteral("accountSwitches"));
    if (error.isEmpty() && !s.isUndefined()) {
        if (!s.isObject())
            error = QStringLiteral("\"accountSwitches\" is not an object");
        else
            readSwitches(s.toObject(), &switches, &error);
    }
    if (!error.isEmpty()) {
        if (errorText)
            *errorText = error;
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accounts = accounts;
    m_switches = switches;
    // Aliases and revocations belong to the accounts just replaced; a kept revocation would lock
    // out a new account that uses the same token.
    m_aliases.clear();
    m_revoked.clear();
    return true;
}

// The handlers capture this, so the object has to outlive the routes. Stopping the simulator does
// not remove them.
void CloudSimAccounts::install(CloudSim& sim)
{
    sim.setHandler("POST", kLoginPath, [this](const CloudSimRequest& r) { return login(r); });
    sim.setHandler("POST", kDeviceListPath, [this](const CloudSimRequest& r) { return deviceList(r); });
    sim.setHandler("POST", kRenamePath, [this](const CloudSimRequest& r) { return rename(r); });
}

void CloudSimAccounts::setSwitches(const Switches& switches)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switches = switches;
}

CloudSimAccounts::Switches CloudSimAccounts::switches() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_switches;
}

// Replaces both lists of the account with this user name and does nothing for an unknown name.
// Later device list requests see the change, even in the middle of a client's paging.
void CloudSimAccounts::setCameras(const QString& userName, const QJsonArray& own, const QJsonArray& shared)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Account& a : m_accounts) {
        if (a.userName == userName) {
            a.own = own;
            a.shared = shared;
        }
    }
}

// The name last given by a rename, or empty if there was none. Aliases are kept by uid alone, so
// accounts sharing a camera share its alias.
QString CloudSimAccounts::aliasOf(const QString& uid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_aliases.value(uid);
}

// Counts the refused requests and those with an unknown token too, as deviceList() counts before
// it looks at either.
int CloudSimAccounts::deviceListRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deviceListRequests;
}

// Own cameras come first, then shared ones, in the order deviceList() serves them, but with the
// "mqtt" part that it strips. For an unknown, empty or revoked token *entries is left alone.
bool CloudSimAccounts::camerasOfToken(const QString& token, QJsonArray* entries) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Account* account = accountByToken(token);
    if (!account)
        return false;
    QJsonArray all = account->own;
    for (const QJsonValue& e : account->shared)
        all.append(e);
    *entries = all;
    return true;
}

QString CloudSimAccounts::userIdOfToken(const QString& token) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Account* account = accountByToken(token);
    return account ? account->userId : QString();
}

// Removes the camera from both lists of the token's account, duplicates included. False when the
// token is not valid or the camera was in neither list.
bool CloudSimAccounts::removeCamera(const QString& token, const QString& uid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Account* account = accountByToken(token);
    if (!account)
        return false;
    bool removed = false;
    for (QJsonArray* entries : {&account->own, &account->shared}) {
        // Runs from the back because removeAt() moves the later entries down: going forward,
        // removing index 1 would bring the old index 2 to 1 and the loop would step over it.
        for (int i = entries->size() - 1; i >= 0; --i) {
            if (uidOf(entries->at(i)) == uid) {
                entries->removeAt(i);
                removed = true;
            }
        }
    }
    return removed;
}

// A known user name gets the new token and user id and keeps its cameras; own is used just for an
// account made here. Such a new account is given no ticket, and login() passes over accounts whose
// ticket is empty.
void CloudSimAccounts::putRecord(const QString& userName, const QString& token, const QString& userId,
                                 const QJsonArray& own)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Account& a : m_accounts) {
        if (a.userName == userName) {
            a.token = token;
            a.userId = userId;
            return;
        }
    }
    Account a;
    a.userName = userName;
    a.token = token;
    a.userId = userId;
    a.own = own;
    m_accounts.append(a);
}

// Looks up by name and not by token, so it also finds an account whose token is revoked. Either
// output pointer may be null.
bool CloudSimAccounts::recordOf(const QString& userName, QString* token, QString* userId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Account& a : m_accounts) {
        if (a.userName == userName) {
            if (token)
                *token = a.token;
            if (userId)
                *userId = a.userId;
            return true;
        }
    }
    return false;
}

// False for a token that no account has, and also for one already revoked, since the lookup passes
// over those. The account keeps the token; it just stops being found by it.
bool CloudSimAccounts::revokeToken(const QString& token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!accountByToken(token))
        return false;
    m_revoked.insert(token);
    return true;
}

void CloudSimAccounts::restoreToken(const QString& token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_revoked.remove(token);
}

// Tells a revoked token from an unknown one, which look the same through the token lookups.
bool CloudSimAccounts::isRevoked(const QString& token) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_revoked.contains(token);
}

// Shares the search of the other overload; the cast is harmless because that one changes nothing
// in the accounts.
const CloudSimAccounts::Account* CloudSimAccounts::accountByToken(const QString& token) const
{
    return const_cast<CloudSimAccounts*>(this)->accountByToken(token);
}

// The caller must hold m_mutex, and for as long as it uses the pointer: it points into m_accounts,
// which load() or putRecord() may replace or move.
CloudSimAccounts::Account* CloudSimAccounts::accountByToken(const QString& token)
{
    // The empty test matters because an account may have an empty token, and a request without one
    // would otherwise match it.
    if (token.isEmpty() || m_revoked.contains(token))
        return nullptr;
    for (Account& a : m_accounts) {
        if (a.token == token)
            return &a;
    }
    return nullptr;
}

// Checks the types before taking the lock, then compares realm, ticket and user name exactly. A
// body that is not an object has no realm and is refused for that. Success and a failed match
// carry the same login delay.
CloudSimResponse CloudSimAccounts::login(const CloudSimRequest& request)
{
    const QJsonObject body = request.json.object();
    for (const char* key : {"realm", "st", "phone_no"}) {
        if (!body.value(QLatin1String(key)).isString())
            return CloudSimResponse::refused(QStringLiteral("mistyped"), QLatin1String(key));
    }
    const QString fault = headerFault(body.value(QStringLiteral("header")).toObject());
    if (!fault.isEmpty())
        return CloudSimResponse::refused(QStringLiteral("mistyped"), fault);
    const QString realm = body.value(QStringLiteral("realm")).toString();
    const QString ticket = body.value(QStringLiteral("st")).toString();
    const QString userName = body.value(QStringLiteral("phone_no")).toString();

    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Account& a : qAsConst(m_accounts)) {
        if (!a.ticket.isEmpty() && a.realm == realm && a.ticket == ticket && a.userName == userName) {
            // The token is the same at each login, so logging in again has to lift its revocation;
            // otherwise the client would be handed a token that the other routes turn down.
            m_revoked.remove(a.token);
            return reply(QJsonObject{{QStringLiteral("error_code"), QStringLiteral("0")},
                                     {QStringLiteral("token"), a.token},
                                     {QStringLiteral("user_id"), a.userId}},
                         m_switches.loginDelayMs);
        }
    }
    return errorCode(QStringLiteral("E_006_001"), m_switches.loginDelayMs);
}

// Serves one page of the account's cameras, the own ones followed by the shared ones as if they
// were a single list. The order of checks decides the answer: a malformed request comes first,
// then the token, then the switches for a failing page and an error code, and last the real page.
CloudSimResponse CloudSimAccounts::deviceList(const CloudSimRequest& request)
{
    const QJsonObject body = request.json.object();
    const QJsonObject header = body.value(QStringLiteral("header")).toObject();
    const QJsonValue pageValue = body.value(QStringLiteral("page"));
    // The first fault found stays, as each later check runs only while fault is empty. The result
    // is sent further down, so that a refused request is counted too.
    QString fault = headerFault(header);
    if (fault.isEmpty() && !pageValue.isObject())
        fault = QStringLiteral("page");
    const QJsonObject page = pageValue.toObject();
    if (fault.isEmpty() && !isInteger(page.value(QStringLiteral("from"))))
        fault = QStringLiteral("page.from");
    if (fault.isEmpty() && !isInteger(page.value(QStringLiteral("size"))))
        fault = QStringLiteral("page.size");
    if (fault.isEmpty() && page.contains(QStringLiteral("shareFrom"))
        && !isInteger(page.value(QStringLiteral("shareFrom"))))
        fault = QStringLiteral("page.shareFrom");
    const qint64 from = integer(page.value(QStringLiteral("from")));
    const qint64 size = integer(page.value(QStringLiteral("size")));
    if (fault.isEmpty() && from < 0)
        fault = QStringLiteral("page.from");
    // A size of 0 must not get past this point, since the page number below is a division by it.
    if (fault.isEmpty() && size <= 0)
        fault = QStringLiteral("page.size");

    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_deviceListRequests;
    if (!fault.isEmpty())
        return CloudSimResponse::refused(QStringLiteral("mistyped"), fault);
    const int delay = m_switches.pageDelayMs;
    const Account* account = accountByToken(header.value(QStringLiteral("token")).toString());
    if (!account)
        return errorCode(QStringLiteral("E_000_002"), delay);

    // Pages are numbered by where the request starts, so every refresh meets
    // a switched page at the same place.
    const qint64 pageNumber = from / size + 1;
    // With a size of 10, a start of 20 is page 3 (20 / 10 + 1), and so is a start of 25. The
    // failure goes ahead of the error code when both switches name the same page.
    if (m_switches.failAtPage > 0 && pageNumber == m_switches.failAtPage) {
        CloudSimResponse r = CloudSimResponse::faulty(m_switches.failFault, m_switches.failFaultArg);
        r.delayMs = delay;
        return r;
    }
    if (m_switches.errorAtPage > 0 && pageNumber == m_switches.errorAtPage)
        return errorCode(m_switches.errorCode, delay);

    // Only the slice ignores the start. The page number above still comes from the request, so the
    // page switches keep working while the first page is served again and again.
    const qint64 start = m_switches.ignoreFrom ? 0 : from;
    const qint64 total = account->own.size() + account->shared.size();
    // A start past the end leaves end below start, so the loop adds nothing and the client gets an
    // empty list with a success code.
    const qint64 end = qMin(total, start + size);
    QJsonArray entries;
    for (qint64 i = start; i < end; ++i) {
        const int n = static_cast<int>(i);
        // The broker belongs to the device routes, not to the list.
        QJsonObject entry =
            (n < account->own.size() ? account->own.at(n) : account->shared.at(n - account->own.size())).toObject();
        // entry is a copy, so the stored camera keeps its "mqtt" part.
        entry.remove(QStringLiteral("mqtt"));
        entries.append(entry);
    }
    // The number of shared cameras passed up to the end of this page, not just those on it. With 3
    // own and 4 shared cameras and a size of 5, the first page ends at 5 and gives 2; the next
    // ends at 7 and gives 4. A page ending among the own cameras would come out negative and is
    // raised to 0.
    const qint64 sharedServed = qMax<qint64>(0, end - account->own.size());
    QJsonObject answer{{QStringLiteral("error_code"), QStringLiteral("0")},
                       {QStringLiteral("share_page_from"), static_cast<double>(sharedServed)}};
    // Sends the same entries as an object keyed "0", "1" and so on, in place of an array. The keys
    // count from the start of the page, not of the whole list.
    if (m_switches.notArrayAtPage > 0 && pageNumber == m_switches.notArrayAtPage) {
        QJsonObject byIndex;
        for (int i = 0; i < entries.size(); ++i)
            byIndex.insert(QString::number(i), entries.at(i));
        answer.insert(QStringLiteral("device_info_list"), byIndex);
    } else {
        answer.insert(QStringLiteral("device_info_list"), entries);
    }
    return reply(answer, delay);
}

// Gives one camera a new name. Type faults are refused before the lock; after that come the token,
// the switched error code and the switched fault, and the stored names change once those have let
// the request through.
CloudSimResponse CloudSimAccounts::rename(const CloudSimRequest& request)
{
    const QJsonObject body = request.json.object();
    const QJsonObject header = body.value(QStringLiteral("header")).toObject();
    QString fault = headerFault(header);
    const QJsonValue list = header.value(QStringLiteral("device_list"));
    // Exactly one uid is accepted, so an empty list and a list of two are both at fault.
    if (fault.isEmpty() && (!list.isArray() || list.toArray().size() != 1 || !list.toArray().at(0).isString()))
        fault = QStringLiteral("header.device_list");
    if (fault.isEmpty() && !body.value(QStringLiteral("alias_name")).isString())
        fault = QStringLiteral("alias_name");
    if (!fault.isEmpty())
        return CloudSimResponse::refused(QStringLiteral("mistyped"), fault);
    const QString uid = list.toArray().at(0).toString();
    const QString alias = body.value(QStringLiteral("alias_name")).toString();

    std::lock_guard<std::mutex> lock(m_mutex);
    Account* account = accountByToken(header.value(QStringLiteral("token")).toString());
    if (!account)
        return errorCode(QStringLiteral("E_000_002"));
    if (!m_switches.renameErrorCode.isEmpty())
        return errorCode(m_switches.renameErrorCode);
    const CloudSimResponse::Fault renameFault = m_switches.renameFault;
    const qint64 faultArg = m_switches.renameFaultArg;
    // This fault with argument 0 still reports success, just with the code in another form, so the
    // rename has to take effect and the faulty answer waits until the end. With any other fault
    // the names stay as they were.
    const bool numericSuccess = renameFault == CloudSimResponse::Fault::NumericErrorCode && faultArg == 0;
    if (renameFault != CloudSimResponse::Fault::None && !numericSuccess)
        return CloudSimResponse::faulty(renameFault, faultArg);
    // Stored before the lists are searched, so a uid in neither list gets an alias and the success
    // code as well.
    m_aliases.insert(uid, alias);
    // Later pages carry the new name, as the server's would.
    for (QJsonArray* entries : {&account->own, &account->shared}) {
        for (int i = 0; i < entries->size(); ++i) {
            QJsonObject entry = entries->at(i).toObject();
            if (entry.value(QStringLiteral("uid")).toString() != uid)
                continue;
            // Qt's JSON values are copies, so the new name goes in from the inside out: into info,
            // info into entry, and entry back into the array. Leaving out one of these steps would
            // lose the change.
            QJsonObject info = entry.value(QStringLiteral("morvik_info")).toObject();
            info.insert(QStringLiteral("nick_name"), alias);
            entry.insert(QStringLiteral("morvik_info"), info);
            entries->replace(i, entry);
        }
    }
    if (numericSuccess)
        return CloudSimResponse::faulty(renameFault, faultArg);
    return errorCode(QStringLiteral("0"));
}

// Builds a full device list entry for one online camera. The values are fixed apart from the
// arguments and what is hashed from the uid. Two lenses select the other model and lens type; any
// other count is treated as one lens.
QJsonObject CloudSimAccounts::cameraEntry(const QString& uid, const QString& name, const QString& pwd, int lenses)
{
    // Stable per-uid address parts, so a camera looks the same on every run.
    const QByteArray hash = QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha1);
    // The cast to an unsigned byte matters where char is signed: 0xAB would otherwise be negative
    // and spoil both the hexadecimal text and the remainder below.
    const auto byte = [&](int i) { return static_cast<quint8>(hash.at(i)); };
    // A first byte of 02 marks a locally administered unicast address, so it does not claim a
    // maker's range. Each hash byte is padded to two digits: 10 becomes 0a, then 0A through
    // toUpper().
    const QString mac = QStringLiteral("02:%1:%2:%3:%4:%5")
                            .arg(byte(0), 2, 16, QLatin1Char('0'))
                            .arg(byte(1), 2, 16, QLatin1Char('0'))
                            .arg(byte(2), 2, 16, QLatin1Char('0'))
                            .arg(byte(3), 2, 16, QLatin1Char('0'))
                            .arg(byte(4), 2, 16, QLatin1Char('0'))
                            .toUpper();
    const QJsonObject schedule{{QStringLiteral("enable"), 0}, {QStringLiteral("list"), QJsonArray()}};
    const QJsonObject properties{
        {QStringLiteral("device_mac"), mac},
        {QStringLiteral("device_version"), 0x01020304},
        {QStringLiteral("device_ip"), QStringLiteral("192.168.1.%1").arg(2 + byte(5) % 250)},
        {QStringLiteral("current_ssid"), QStringLiteral("home-wifi")},
        {QStringLiteral("flipmirror"), 0},
        {QStringLiteral("floodlight"), 0},
        {QStringLiteral("mdsensitivity"), 2},
        {QStringLiteral("audiosensitive"), 1},
        {QStringLiteral("person_detect"), 1},
        {QStringLiteral("pdsensitivity"), 2},
        {QStringLiteral("Vehiclesensitivity"), 0},
        {QStringLiteral("msgpush_enable"), 1},
        {QStringLiteral("msgpush_schedule"), schedule},
        {QStringLiteral("newmsg_push_schedule"), schedule},
        {QStringLiteral("sdcard_total"), 30436},
        {QStringLiteral("device_pwd"), pwd},
    };
    const QJsonObject morvik{
        {QStringLiteral("device_model"), lenses == 2 ? QStringLiteral("OCL-D2") : QStringLiteral("OCL-C1")},
        {QStringLiteral("is_online"), QStringLiteral("Y")},
        {QStringLiteral("relation_type"), QStringLiteral("1")},
        {QStringLiteral("share_permissions"), QJsonArray()},
        {QStringLiteral("nick_name"), name},
        {QStringLiteral("properties"), properties},
        {QStringLiteral("function_list"), QJsonObject{{QStringLiteral("support_volume_setting"), QStringLiteral("Y")}}},
    };
    const QJsonObject features{
        {QStringLiteral("network_signal_quality_iccid_imei_display"), QStringLiteral("N")},
        {QStringLiteral("whether_4G_device"), QStringLiteral("N")},
        {QStringLiteral("binocular_lens_type"), lenses == 2 ? 1 : 0},
        {QStringLiteral("support_screenshot_3_million_pixels"), QStringLiteral("Y")},
        {QStringLiteral("support_screenshot_5_million_pixels"), QStringLiteral("N")},
        {QStringLiteral("record_algorithm_list"), 0x146},
        {QStringLiteral("payment_cloud_storage"), QStringLiteral("N")},
        {QStringLiteral("clarity"), QStringLiteral("third_order")},
        {QStringLiteral("intercom_model"), 1},
        {QStringLiteral("support_wheel_control_ptz"), QStringLiteral("Y")},
        {QStringLiteral("image_rollovers"), QStringLiteral("Y")},
        {QStringLiteral("white_light_lamp_light_mode"), QStringLiteral("N")},
        {QStringLiteral("motion_detection_switch"), QStringLiteral("Y")},
        {QStringLiteral("humanoid_detection_switch"), QStringLiteral("Y")},
    };
    const QJsonObject cs{{QStringLiteral("service_status"), QStringLiteral("0")},
                         {QStringLiteral("region"), QStringLiteral("cn")}};
    return QJsonObject{{QStringLiteral("uid"), uid},
                       {QStringLiteral("morvik_info"), morvik},
                       {QStringLiteral("deviceFeatures"), features},
                       {QStringLiteral("cs_info"), cs}};
}

// Builds one entry per configured camera out of three layers, later ones winning: the defaults of
// cameraEntry(), the matching entry of details, then the facts from the configuration. *out is
// written on success alone. It takes no lock, so applyCameraConfig() can call it while holding
// one.
bool CloudSimAccounts::entriesFromCameraConfig(const QJsonObject& config, const QJsonArray& details, QJsonArray* out,
                                               QString* errorText)
{
    const auto fail = [errorText](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    const QJsonValue cameras = config.value(QStringLiteral("cameras"));
    if (!cameras.isArray())
        return fail(QStringLiteral("the camera configuration has no \"cameras\" list"));
    QHash<QString, QJsonObject> byUid;
    // If details lists a uid twice, the later entry wins.
    for (const QJsonValue& d : details)
        byUid.insert(uidOf(d), d.toObject());
    QJsonArray entries;
    for (const QJsonValue& c : cameras.toArray()) {
        const QJsonObject camera = c.toObject();
        const QString uid = camera.value(QStringLiteral("uid")).toString();
        if (uid.isEmpty())
            return fail(QStringLiteral("a camera of the configuration has no \"uid\""));
        if (!camera.value(QStringLiteral("password")).isString())
            return fail(QStringLiteral("camera %1 has no \"password\"").arg(uid));
        const QString password = camera.value(QStringLiteral("password")).toString();
        const int lenses = camera.value(QStringLiteral("lenses")).toInt(1);
        // The uid doubles as the name until details or a rename gives another. A camera that
        // details does not know merges with an empty object, which changes nothing.
        QJsonObject entry = merged(cameraEntry(uid, uid, password, lenses), byUid.value(uid));
        // What the camera really is wins over the scenario.
        entry = merged(
            entry,
            QJsonObject{
                {QStringLiteral("uid"), uid},
                {QStringLiteral("morvik_info"),
                 QJsonObject{{QStringLiteral("properties"), QJsonObject{{QStringLiteral("device_pwd"), password}}}}},
                {QStringLiteral("deviceFeatures"),
                 QJsonObject{{QStringLiteral("binocular_lens_type"), lenses == 2 ? 1 : 0}}},
            });
        entries.append(entry);
    }
    *out = entries;
    return true;
}

// Gives the configured cameras to the first account, with its present own entries as the details
// to merge in. An error leaves the account as it was. Shared cameras and the other accounts are
// not touched.
bool CloudSimAccounts::applyCameraConfig(const QJsonObject& config, QString* errorText)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_accounts.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("no account to give the cameras to");
        return false;
    }
    Account& account = m_accounts.first();
    QJsonArray entries;
    if (!entriesFromCameraConfig(config, account.own, &entries, errorText))
        return false;
    QSet<QString> fromConfig;
    for (const QJsonValue& e : qAsConst(entries))
        fromConfig.insert(uidOf(e));
    // Cameras the configuration does not name are kept behind the configured ones. With own
    // cameras A, B, C and a configuration of C, D the list becomes C, D, A, B.
    for (const QJsonValue& e : qAsConst(account.own)) {
        if (!fromConfig.contains(uidOf(e)))
            entries.append(e);
    }
    account.own = entries;
    return true;
}
