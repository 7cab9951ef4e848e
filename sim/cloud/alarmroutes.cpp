/*
 * Plays the alarm part of a simulated cloud: it answers the list request with one page of stored
 * messages and serves the pictures they link to as fixed responses. Messages come from a scenario
 * or from direct calls and are stored by camera and day. list() checks the request's form, then
 * the account, and only then builds the page, which a set answer can distort and a gate can hold
 * back. The setters and the request handler share their state under m_mutex. The handler keeps a
 * pointer to this object, which must therefore outlive its use by the simulator.
 */
#include "alarmroutes.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

#include "cloudsimaccounts.h"

const QString AlarmRoutes::kListPath = QStringLiteral("/v2/event/list_warn_msg");
const QString AlarmRoutes::kPicturePath = QStringLiteral("/alarm/pic/");
const QList<int> AlarmRoutes::kCycledTypes = {0, 3, 5, 7, 100, 101, 102, 103, 104, 200, 201, 202, 203, 6};

namespace {

// "yyyyMMdd" of a real day. Read by hand: Qt's date parser consults the
// local time zone, which is not for the simulator's thread.
QDate dayFromText(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return QDate();
    // The pattern lets 20230229 through; QDate then makes an invalid date, which callers find with
    // isValid().
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

QString dayText(const QDate& day)
{
    return QStringLiteral("%1%2%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

// "yyyyMMdd" as "yyyy-MM-dd".
QString dashed(const QString& day)
{
    return day.left(4) + QLatin1Char('-') + day.mid(4, 2) + QLatin1Char('-') + day.mid(6, 2);
}

// Fractions, strings and absent values fail, and out is written only on success.
bool isWhole(const QJsonValue& v, double* out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (std::floor(d) != d)
        return false;
    *out = d;
    return true;
}

bool isNumber(const QJsonValue& v, double expected)
{
    return v.isDouble() && v.toDouble() == expected;
}

// The name is put into a URL path unescaped, so only characters that need no escaping are let in;
// the two directory names are ruled out as well.
bool pictureNameOk(const QString& name)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return form.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

AlarmRoutes::AlarmRoutes(CloudSimAccounts* accounts) : m_accounts(accounts) {}

// Used for both m_messages and m_answers. For answers, page 0 stands for all pages of the day.
QString AlarmRoutes::key(const QString& uid, const QString& day, int page)
{
    return uid + QLatin1Char('|') + day + QLatin1Char('|') + QString::number(page);
}

// Name under which list() holds the first matching request. The day may be given as "today" here,
// while list() passes a plain date; both must come out as the same text.
QString AlarmRoutes::gateKey(const QString& uid, const QString& day, int page)
{
    return QStringLiteral("alarm/%1/%2/%3").arg(uid, dayOf(day).isEmpty() ? day : dayOf(day)).arg(page);
}

// Turns "today", "today-N" or a plain date into "yyyyMMdd", so "today-1" is yesterday. The result
// is empty for anything else, and callers use that as the error sign.
QString AlarmRoutes::dayOf(const QString& text)
{
    if (text == QLatin1String("today"))
        return dayText(QDate::currentDate());
    static const QRegularExpression before(QStringLiteral("^today-(\\d{1,5})$"));
    const QRegularExpressionMatch m = before.match(text);
    if (m.hasMatch())
        return dayText(QDate::currentDate().addDays(-m.captured(1).toInt()));
    return dayFromText(text).isValid() ? text : QString();
}

// Makes messages from the newest down, one a minute: index 0 is 23:59, index 60 is 22:59, and
// index 1440 starts again at 23:59. The types repeat after 14 messages, and pictures are named
// from 1.png up.
QList<AlarmRoutes::Message> AlarmRoutes::countedMessages(int count)
{
    QList<Message> out;
    for (int i = 0; i < count; ++i) {
        Message m;
        m.eventType = kCycledTypes.at(i % kCycledTypes.size());
        const int minutes = 23 * 60 + 59 - (i % (24 * 60));
        m.time = QStringLiteral("%1:%2:00")
                     .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                     .arg(minutes % 60, 2, 10, QLatin1Char('0'));
        m.picture = QStringLiteral("%1.png").arg(i + 1);
        out.append(m);
    }
    return out;
}

void AlarmRoutes::install(CloudSim& sim)
{
    sim.setHandler("POST", kListPath, [this](const CloudSimRequest& r) { return list(r); });
    installPictures(sim);
}

// Registers the pictures loaded so far. The simulator gets a response per picture, so after a
// later loadPictures() this has to be called again for new ones to be served. The set is copied
// first so that m_mutex is not held during the calls into the simulator.
void AlarmRoutes::installPictures(CloudSim& sim)
{
    QHash<QString, QByteArray> pictures;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pictures = m_pictures;
    }
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) {
        CloudSimResponse r;
        r.contentType = it.key().endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ? QByteArrayLiteral("image/jpeg")
                                                                                      : QByteArrayLiteral("image/png");
        r.body = it.value();
        sim.setResponse("GET", kPicturePath + it.key(), r);
    }
}

// Replaces the whole set, but only once each usable file has been read; a missing folder or an
// unreadable file leaves the old set in place.
bool AlarmRoutes::loadPictures(const QString& dir)
{
    const QDir folder(dir);
    if (!folder.exists())
        return false;
    QHash<QString, QByteArray> pictures;
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (!pictureNameOk(name))
            continue;
        QFile f(folder.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        pictures.insert(name, f.readAll());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pictures = pictures;
    return true;
}

// Reads the "alarms" section, which maps camera uid to day to either a count or a list of
// messages. A scenario without the section is fine. The messages found are added to those already
// stored.
bool AlarmRoutes::load(const QJsonObject& scenario, QString* errorText)
{
    const QJsonValue section = scenario.value(QStringLiteral("alarms"));
    if (section.isUndefined())
        return true;
    auto fail = [errorText](const QString& text) {
        if (errorText)
            *errorText = QStringLiteral("alarms: ") + text;
        return false;
    };
    if (!section.isObject())
        return fail(QStringLiteral("not an object"));
    // Collected here first, so an error halfway through leaves m_messages unchanged.
    QHash<QString, QList<Message>> add;
    const QJsonObject uids = section.toObject();
    for (auto u = uids.constBegin(); u != uids.constEnd(); ++u) {
        if (!u.value().isObject())
            return fail(u.key() + QStringLiteral(": not an object"));
        const QJsonObject days = u.value().toObject();
        for (auto d = days.constBegin(); d != days.constEnd(); ++d) {
            const QString day = dayOf(d.key());
            if (day.isEmpty())
                return fail(u.key() + QStringLiteral(": bad day ") + d.key());
            // "today" and today's date written out give the same key, so their messages end up in
            // one list.
            QList<Message>& list = add[key(u.key(), day)];
            if (d.value().isDouble()) {
                list += countedMessages(d.value().toInt());
                continue;
            }
            if (!d.value().isArray())
                return fail(u.key() + QLatin1Char('/') + d.key() + QStringLiteral(": neither a count nor a list"));
            for (const QJsonValue& v : d.value().toArray()) {
                const QJsonObject o = v.toObject();
                Message m;
                m.eventType = o.value(QStringLiteral("event_type")).toInt();
                m.time = o.value(QStringLiteral("time")).toString(QStringLiteral("12:00:00"));
                m.picture = o.value(QStringLiteral("picture")).toString();
                list.append(m);
            }
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = add.cbegin(); it != add.cend(); ++it)
        m_messages[it.key()] += it.value();
    return true;
}

void AlarmRoutes::addMessages(const QString& uid, const QString& day, const QList<Message>& messages)
{
    const QString d = dayOf(day);
    if (d.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages[key(uid, d)] += messages;
}

// Returns a copy, empty for an unreadable day, since nothing is stored under an empty one.
QList<AlarmRoutes::Message> AlarmRoutes::messages(const QString& uid, const QString& day) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages.value(key(uid, dayOf(day)));
}

void AlarmRoutes::clearMessages()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
}

void AlarmRoutes::setAnswer(const Answer& answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = answer;
}

// Takes precedence over the general answer for this camera and day; page 0 covers the pages
// without an answer of their own.
void AlarmRoutes::setAnswer(const QString& uid, const QString& day, int page, const Answer& answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.insert(key(uid, dayOf(day), page), answer);
}

void AlarmRoutes::clearAnswers()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = Answer();
    m_answers.clear();
}

void AlarmRoutes::setPictureBase(const QString& base)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pictureBase = base;
}

// An empty uid, an empty day or page 0 matches everything. The counts in m_held go on through
// setGate() and clearGate(); only reset() starts them again.
void AlarmRoutes::setGate(const QString& uid, const QString& day, int page)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gate.on = true;
    m_gate.uid = uid;
    m_gate.day = day.isEmpty() ? QString() : dayOf(day);
    m_gate.page = page;
}

void AlarmRoutes::clearGate()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gate = Gate();
}

// Back to the starting state, except that the loaded pictures are kept.
void AlarmRoutes::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
    m_answer = Answer();
    m_answers.clear();
    m_pictureBase.clear();
    m_gate = Gate();
    m_held.clear();
}

// The order of checks decides which error a request with several faults gets: first the form,
// answered with the name of the field, then token, user and camera, answered with an error code.
CloudSimResponse AlarmRoutes::list(const CloudSimRequest& request)
{
    auto refused = [](const char* field) {
        return CloudSimResponse::refused(QStringLiteral("check"), QLatin1String(field));
    };
    if (!request.json.isObject())
        return refused("body");
    const QJsonObject body = request.json.object();
    const QJsonObject header = body.value(QStringLiteral("header")).toObject();
    const QJsonValue token = header.value(QStringLiteral("token"));
    if (!token.isString() || token.toString().isEmpty())
        return refused("header.token");
    const QJsonValue userId = header.value(QStringLiteral("user_id"));
    if (!userId.isString())
        return refused("header.user_id");
    const QJsonArray list = header.value(QStringLiteral("device_list")).toArray();
    if (list.size() != 1 || !list.at(0).isString() || list.at(0).toString().isEmpty())
        return refused("header.device_list");
    const QString uid = list.at(0).toString();
    const QJsonObject page = body.value(QStringLiteral("page")).toObject();
    if (!isNumber(page.value(QStringLiteral("mode")), 0))
        return refused("page.mode");
    if (!isNumber(page.value(QStringLiteral("from")), 1))
        return refused("page.from");
    if (!isNumber(page.value(QStringLiteral("size")), kPageSize))
        return refused("page.size");
    double index = 0;
    // Pages count from 1. The upper limit is tested while the value is still a double, so the
    // later cast to int cannot overflow.
    if (!isWhole(page.value(QStringLiteral("index")), &index) || index < 1 || index > 1e6)
        return refused("page.index");
    const QString day = body.value(QStringLiteral("warn_date")).toString();
    // Only a plain date will do here; the "today" forms are for scenarios and direct calls.
    if (!body.value(QStringLiteral("warn_date")).isString() || !dayFromText(day).isValid())
        return refused("warn_date");
    if (body.value(QStringLiteral("warn_type")) != QJsonValue(QString()))
        return refused("warn_type");

    auto code = [](const char* text) {
        return CloudSimResponse::json(QJsonDocument(QJsonObject{{QStringLiteral("error_code"), QLatin1String(text)}})
                                          .toJson(QJsonDocument::Compact));
    };
    const QString accountUser = m_accounts->userIdOfToken(token.toString());
    if (accountUser.isEmpty())
        return code("E_000_003");
    if (userId.toString() != accountUser)
        return code("E_000_004");
    QJsonArray cameras;
    bool known = false;
    // If the account lookup fails, known stays false and the camera counts as unknown.
    if (m_accounts->camerasOfToken(token.toString(), &cameras)) {
        for (const QJsonValue& c : qAsConst(cameras))
            known = known || c.toObject().value(QStringLiteral("uid")).toString() == uid;
    }
    if (!known)
        return code("E_010_002");

    const int n = static_cast<int>(index);
    // Taken only after the account lookups, so m_accounts is not called with the lock held.
    std::lock_guard<std::mutex> lock(m_mutex);
    // The most specific answer wins: this page, then page 0 for the whole day, then the general
    // one.
    const Answer answer = m_answers.value(key(uid, day, n), m_answers.value(key(uid, day, 0), m_answer));
    // Without a set base, links lead back to the host and scheme the client used for this request.
    const QString base = !m_pictureBase.isEmpty()
                             ? m_pictureBase
                             : (request.tlsProtocol.isEmpty() ? QStringLiteral("http://") : QStringLiteral("https://"))
                                   + QString::fromLatin1(request.header("Host"));
    const QList<Message> all = m_messages.value(key(uid, day));
    QJsonArray served;
    // Page 1 starts at message 0 and page 2 at kPageSize, in stored order. Past the last message
    // the loop does not run, and the page is an empty list.
    for (int i = kPageSize * (n - 1); i < qMin(all.size(), kPageSize * n); ++i) {
        const Message& m = all.at(i);
        // A ready-made element is served as it stands, without the usual fields or the extras.
        if (!m.element.isUndefined()) {
            served.append(m.element);
            continue;
        }
        QJsonObject o{{QStringLiteral("event_type"), m.eventType},
                      {QStringLiteral("event_date"), dashed(day)},
                      {QStringLiteral("event_time"), m.time}};
        if (!m.picture.isEmpty())
            o.insert(QStringLiteral("event_file_url"), base + kPicturePath + m.picture);
        // Extras come last so that they can override the usual fields. A null removes a field
        // instead of being sent.
        for (auto it = m.extra.constBegin(); it != m.extra.constEnd(); ++it) {
            if (it.value().isNull())
                o.remove(it.key());
            else
                o.insert(it.key(), it.value());
        }
        served.append(o);
    }
    QJsonObject reply;
    if (!answer.noBodyInfo) {
        reply.insert(QStringLiteral("body_info"),
                     QJsonObject{{QStringLiteral("warn_msg_list"),
                                  answer.listNotArray ? QJsonValue(QJsonObject()) : QJsonValue(served)}});
    }
    CloudSimResponse r = answer.route.respond(reply);
    if (m_gate.on && (m_gate.uid.isEmpty() || m_gate.uid == uid) && (m_gate.day.isEmpty() || m_gate.day == day)
        && (m_gate.page == 0 || m_gate.page == n)) {
        const QString k = gateKey(uid, day, n);
        // Repeated requests for one page need keys of their own: the first is held under the plain
        // gateKey() text, the second under the same text with "#2".
        const int count = ++m_held[k];
        r.holdKey = count == 1 ? k : k + QStringLiteral("#") + QString::number(count);
    }
    return r;
}
