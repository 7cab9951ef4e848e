/*
 * Answers the list, delete and play requests for cloud events from a store in memory, keyed by uid
 * and date. load() and addEvents() fill the store, and the switches bend the answers for a test.
 * The three handlers work alike: checkHeader() finds the camera, the body is checked field by
 * field, and then the store is read or changed under m_mutex. checkHeader() locks that mutex
 * itself, so it has to be called before the handler does, whereas base() expects it to be held.
 * list() hands out markers that a later list request brings back to get the next page.
 */
#include "cloudeventroutes.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include "cloudsimaccounts.h"
#include "mediaroutes.h"

const QString CloudEventRoutes::kListPath = QStringLiteral("/v2/cs/get_event_images");
const QString CloudEventRoutes::kDeletePath = QStringLiteral("/v3/cs/delete_cs_video");
const QString CloudEventRoutes::kPlayPath = QStringLiteral("/v2/cs/get_event_video");

namespace {

// A missing key, a value of another type and an empty text all fail alike.
bool isText(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() && !v.toString().isEmpty();
}

// Accepts the number 0 but not the text "0", which other fields of these requests use.
bool isZero(const QJsonValue& v)
{
    return v.isDouble() && v.toDouble() == 0;
}

// "yyyy-MM-dd" of a real day. Read by hand: Qt's date parser consults the
// local time zone, which is not for the simulator's thread.
bool isDay(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch m = form.match(text);
    // The form alone is not enough: "2023-02-30" matches it, but QDate finds no such day.
    return m.hasMatch() && QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid();
}

QString randomMarker()
{
    // Two 32-bit numbers, each padded to eight hex digits, give 16 digits after "mk".
    return QStringLiteral("mk%1%2")
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

QJsonObject served(const CloudEventRoutes::Event& e, const QString& imageUrl)
{
    QJsonObject o{{QStringLiteral("event_id"), e.eventId},   {QStringLiteral("date"), e.date},
                  {QStringLiteral("time"), e.time},          {QStringLiteral("bucket_name"), e.bucketName},
                  {QStringLiteral("end_point"), e.endPoint}, {QStringLiteral("image_url"), imageUrl}};
    // Applied last, so extra can replace any field above, image_url included, or drop it with a
    // null.
    for (auto it = e.extra.begin(); it != e.extra.end(); ++it) {
        if (it.value().isNull())
            o.remove(it.key());
        else
            o.insert(it.key(), it.value());
    }
    return o;
}

} // namespace

CloudEventRoutes::CloudEventRoutes(CloudSimAccounts* accounts, MediaRoutes* media)
    : m_accounts(accounts), m_media(media)
{
}

// The date is used as the text it is. list() accepts "yyyy-MM-dd" only, so events stored under
// another spelling do not show up there.
QString CloudEventRoutes::key(const QString& uid, const QString& date)
{
    return uid + QLatin1Char('|') + date;
}

// The handlers capture this, so the object has to outlive their use by sim.
void CloudEventRoutes::install(CloudSim& sim)
{
    sim.setHandler("POST", kListPath, [this](const CloudSimRequest& r) { return list(r); });
    sim.setHandler("POST", kDeletePath, [this](const CloudSimRequest& r) { return remove(r); });
    sim.setHandler("POST", kPlayPath, [this](const CloudSimRequest& r) { return play(r); });
}

// Parses the whole section into a local list and stores it only when no error was found, so a
// malformed scenario adds nothing. A scenario without the section succeeds and changes nothing.
bool CloudEventRoutes::load(const QJsonObject& scenario, QString* errorText)
{
    const QJsonValue section = scenario.value(QStringLiteral("cloudEvents"));
    if (section.isUndefined())
        return true;
    QString error;
    QList<QPair<QString, QList<Event>>> all;
    if (!section.isObject())
        error = QStringLiteral("\"cloudEvents\" is not an object");
    const QJsonObject cameras = section.toObject();
    for (auto it = cameras.begin(); error.isEmpty() && it != cameras.end(); ++it) {
        if (!it.value().isArray()) {
            error = QStringLiteral("\"cloudEvents\".\"%1\" is not an array").arg(it.key());
            break;
        }
        QList<Event> events;
        for (const QJsonValue& v : it.value().toArray()) {
            // An element that is not an object becomes an empty one and fails the check below.
            const QJsonObject o = v.toObject();
            if (!isText(o, "event_id") || !isText(o, "time")) {
                error = QStringLiteral("an event of \"%1\" has no text \"event_id\" or \"time\"").arg(it.key());
                break;
            }
            Event e;
            e.eventId = o.value(QStringLiteral("event_id")).toString();
            e.time = o.value(QStringLiteral("time")).toString();
            // An explicit date wins; otherwise the day is counted back from today, with daysAgo 0
            // when it is missing. On the 10th, daysAgo 2 gives the 8th.
            e.date = o.contains(QStringLiteral("date")) ? o.value(QStringLiteral("date")).toString()
                                                        : QDate::currentDate()
                                                              .addDays(-o.value(QStringLiteral("daysAgo")).toInt(0))
                                                              .toString(QStringLiteral("yyyy-MM-dd"));
            // A missing or non-text value keeps the default of Event. An empty secondClip makes
            // play() use the first clip twice.
            e.bucketName = o.value(QStringLiteral("bucket_name")).toString(e.bucketName);
            e.endPoint = o.value(QStringLiteral("end_point")).toString(e.endPoint);
            e.clip = o.value(QStringLiteral("clip")).toString(e.clip);
            e.secondClip = o.value(QStringLiteral("second_clip")).toString();
            events.append(e);
        }
        // Also reached after a bad event, since the break leaves only the inner loop. The error
        // then stops the outer loop, and the partial list is dropped.
        all.append(qMakePair(it.key(), events));
    }
    if (!error.isEmpty()) {
        if (errorText)
            *errorText = error;
        return false;
    }
    // addEvents() locks the mutex itself, so it must not be held here.
    for (const auto& camera : all)
        addEvents(camera.first, camera.second);
    return true;
}

// Also restores the switches, which clearEvents() leaves alone. Both forget the uids, so a camera
// known only through its events is refused until addEvents() names it again.
void CloudEventRoutes::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switches = Switches();
    m_events.clear();
    m_uids.clear();
    m_markers.clear();
}

void CloudEventRoutes::setSwitches(const Switches& switches)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switches = switches;
}

CloudEventRoutes::Switches CloudEventRoutes::switches() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_switches;
}

void CloudEventRoutes::addEvents(const QString& uid, const QList<Event>& events)
{
    // The thumbnails are registered before the events are stored, so list() does not hand out a
    // picture URL ahead of its picture. This happens outside the lock.
    for (const Event& e : events) {
        if (!e.eventId.isEmpty())
            m_media->addThumbnail(e.eventId);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Done even for an empty list: the uid then counts as known in checkHeader(), and its days are
    // listed as empty.
    m_uids.insert(uid);
    for (const Event& e : events)
        m_events[key(uid, e.date)].append(e);
}

void CloudEventRoutes::clearEvents()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
    m_uids.clear();
    m_markers.clear();
}

QList<CloudEventRoutes::Event> CloudEventRoutes::events(const QString& uid, const QString& date) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy, and an empty list for an unknown key without creating an entry.
    return m_events.value(key(uid, date));
}

// Returns the uid of the request's camera, or an empty text with the first wrong field in *fault.
// Token, user id and device list are checked in this order, as the user id is compared with the
// token's owner. Locks m_mutex, so a caller that holds it would block.
QString CloudEventRoutes::checkHeader(const QJsonObject& header, QString* fault) const
{
    const QString token = header.value(QStringLiteral("token")).toString();
    const QString userId = m_accounts->userIdOfToken(token);
    if (!header.value(QStringLiteral("token")).isString() || userId.isEmpty()) {
        *fault = QStringLiteral("header.token");
        return QString();
    }
    if (header.value(QStringLiteral("user_id")).toString() != userId
        || !header.value(QStringLiteral("user_id")).isString()) {
        *fault = QStringLiteral("header.user_id");
        return QString();
    }
    const QJsonArray list = header.value(QStringLiteral("device_list")).toArray();
    // The list must name exactly one camera; none or two leave uid empty and end in the
    // device_list fault.
    const QString uid = list.size() == 1 ? list.at(0).toString() : QString();
    bool known = false;
    QJsonArray cameras;
    if (!uid.isEmpty() && m_accounts->camerasOfToken(token, &cameras)) {
        for (const QJsonValue& c : qAsConst(cameras))
            known = known || c.toObject().value(QStringLiteral("uid")).toString() == uid;
    }
    // A camera outside the account is accepted as well once addEvents() has named it. The lock
    // covers just this lookup.
    if (!known && !uid.isEmpty()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        known = m_uids.contains(uid);
    }
    if (!known) {
        *fault = QStringLiteral("header.device_list");
        return QString();
    }
    return uid;
}

// Reads m_switches without locking, so the caller has to hold m_mutex. Without a set base, the
// URLs lead back to the host and scheme the request came in on.
QString CloudEventRoutes::base(const CloudSimRequest& request) const
{
    if (!m_switches.mediaBase.isEmpty())
        return m_switches.mediaBase;
    const QString scheme = request.tlsProtocol.isEmpty() ? QStringLiteral("http") : QStringLiteral("https");
    return scheme + QStringLiteral("://") + QString::fromLatin1(request.header("Host"));
}

CloudSimResponse CloudEventRoutes::list(const CloudSimRequest& request)
{
    const QJsonObject body = request.json.object();
    QString fault;
    const QString uid = checkHeader(body.value(QStringLiteral("header")).toObject(), &fault);
    if (uid.isEmpty())
        return CloudSimResponse::refused(QStringLiteral("check"), fault);
    const QString date = body.value(QStringLiteral("date")).toString();
    if (!isDay(date))
        return CloudSimResponse::refused(QStringLiteral("check"), QStringLiteral("date"));
    // The types count as much as the values: flush and size have to be the texts "0" and "16",
    // query_mode the number 0.
    if (body.value(QStringLiteral("flush")) != QJsonValue(QStringLiteral("0")))
        return CloudSimResponse::refused(QStringLiteral("check"), QStringLiteral("flush"));
    if (!isZero(body.value(QStringLiteral("query_mode"))))
        return CloudSimResponse::refused(QStringLiteral("check"), QStringLiteral("query_mode"));
    if (body.value(QStringLiteral("size")) != QJsonValue(QStringLiteral("16")))
        return CloudSimResponse::refused(QStringLiteral("check"), QStringLiteral("size"));
    // Neither spelling belongs in a list request, so the presence of one is enough for a refusal,
    // whatever its value.
    for (const char* wrong : {"end_point", "endpoint"}) {
        if (body.contains(QLatin1String(wrong)))
            return CloudSimResponse::refused(QStringLiteral("check"), QLatin1String(wrong));
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    int offset = 0;
    if (body.contains(QStringLiteral("marker"))) {
        const QString text = body.value(QStringLiteral("marker")).toString();
        // A marker holds for the camera and day it was made for and is refused with any other. It
        // is not used up, so asking for the same page twice works.
        auto it = m_markers.find(text);
        if (!body.value(QStringLiteral("marker")).isString() || it == m_markers.end() || it->uid != uid
            || it->date != date)
            return CloudSimResponse::refused(QStringLiteral("check"), QStringLiteral("marker"));
        offset = it->offset;
    }
    const QList<Event> events = m_events.value(key(uid, date));
    QJsonArray images;
    // If events were deleted since the marker was made, offset may lie beyond the list. With
    // offset 16 and 10 events left, end is 10: the loop does not run, the page is empty and no
    // marker follows.
    const int end = qMin(events.size(), offset + kPageSize);
    for (int i = offset; i < end && !m_switches.emptyImageInfo; ++i) {
        const Event& e = events.at(i);
        // One arg() call with three texts replaces the placeholders in a single pass, so a "%1"
        // inside an event id is left as it is.
        const QString url = QStringLiteral("%1/thumb/%2.jpg?sig=%3").arg(base(request), e.eventId, m_media->sign());
        images.append(served(e, url));
    }
    QJsonObject reply{{QStringLiteral("error_code"), QStringLiteral("0")},
                      {QStringLiteral("error_msg"), QStringLiteral("success")},
                      {QStringLiteral("image_info"), images}};
    // Gives the first element as a bare object in place of the array, or {} for an empty page.
    if (m_switches.imageInfoNotArray)
        reply.insert(QStringLiteral("image_info"), images.isEmpty() ? QJsonObject() : images.at(0).toObject());
    // A marker is sent only while events remain, so its absence tells the client that this was the
    // last page.
    if (end < events.size() && !m_switches.emptyImageInfo) {
        const QString marker = randomMarker();
        // This drops every outstanding marker at once, so a client in the middle of a listing has
        // its next marker refused.
        if (m_markers.size() >= kMaxMarkers) // bounded: the oldest pages cannot be asked for again
            m_markers.clear();
        // Stores the index of the first event not yet served, where the next page starts.
        m_markers.insert(marker, Marker{uid, date, end});
        reply.insert(QStringLiteral("marker"), marker);
    }
    return m_switches.list.respond(reply, m_switches.delayMsOfUid.value(uid));
}

CloudSimResponse CloudEventRoutes::remove(const CloudSimRequest& request)
{
    const QJsonObject body = request.json.object();
    QString fault;
    const QString uid = checkHeader(body.value(QStringLiteral("header")).toObject(), &fault);
    if (uid.isEmpty())
        return CloudSimResponse::refused(QStringLiteral("check"), fault);
    // Delete requests spell the field "endpoint", play requests "end_point"; each handler refuses
    // the other's spelling.
    for (const char* k : {"date", "bucket_name", "endpoint"}) {
        if (!isText(body, k))
            return CloudSimResponse::refused(QStringLiteral("check"), QLatin1String(k));
    }
    if (body.contains(QStringLiteral("end_point")))
        return CloudSimResponse::refused(QStringLiteral("check"), QStringLiteral("end_point"));
    const QJsonArray entries = body.value(QStringLiteral("event_list")).toArray();
    if (entries.isEmpty())
        return CloudSimResponse::refused(QStringLiteral("check"), QStringLiteral("event_list"));
    // Every entry is checked before the first one is deleted, so a refused request leaves the
    // store unchanged. The fault names the field, such as "event_list.date".
    for (const QJsonValue& v : entries) {
        const QJsonObject o = v.toObject();
        for (const char* k : {"event_id", "date", "bucket_name", "endpoint"}) {
            if (!isText(o, k))
                return CloudSimResponse::refused(QStringLiteral("check"), QStringLiteral("event_list.") + QLatin1String(k));
        }
        if (o.contains(QStringLiteral("end_point")))
            return CloudSimResponse::refused(QStringLiteral("check"), QStringLiteral("event_list.end_point"));
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    // When the switch makes the whole request fail, nothing is deleted and each entry reports
    // "fail".
    const bool failing = !m_switches.remove.succeeds();
    QJsonArray results;
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject o = entries.at(i).toObject();
        const QString id = o.value(QStringLiteral("event_id")).toString();
        // The day comes from the entry, not from the body's own date, so one request can cover
        // several days. The reference stays valid because nothing is inserted into the hash before
        // the entry is done.
        QList<Event>& day = m_events[key(uid, o.value(QStringLiteral("date")).toString())];
        int found = -1;
        // Takes the first event with this id. If the request names an id twice and the day holds
        // it once, the second entry reports "fail".
        for (int j = 0; j < day.size() && found < 0; ++j) {
            if (day.at(j).eventId == id)
                found = j;
        }
        // With partialDelete the entries at odd positions fail: of four, those at 1 and 3 stay in
        // the store and the other two can go.
        const bool ok = found >= 0 && !failing && !(m_switches.partialDelete && i % 2 == 1);
        if (ok)
            day.removeAt(found);
        results.append(
            QJsonObject{{QStringLiteral("event_id"), id},
                        {QStringLiteral("result"), ok ? QStringLiteral("success") : QStringLiteral("fail")}});
    }
    return m_switches.remove.respond(
                  QJsonObject{{QStringLiteral("error_code"), QStringLiteral("0")},
                              {QStringLiteral("error_msg"), QStringLiteral("success")},
                              {QStringLiteral("eventResultList"), results}},
                  m_switches.delayMsOfUid.value(uid));
}

CloudSimResponse CloudEventRoutes::play(const CloudSimRequest& request)
{
    const QJsonObject body = request.json.object();
    QString fault;
    const QString uid = checkHeader(body.value(QStringLiteral("header")).toObject(), &fault);
    if (uid.isEmpty())
        return CloudSimResponse::refused(QStringLiteral("check"), fault);
    if (!isZero(body.value(QStringLiteral("query_type"))))
        return CloudSimResponse::refused(QStringLiteral("check"), QStringLiteral("query_type"));
    for (const char* k : {"event_id", "bucket_name", "end_point", "date"}) {
        if (!isText(body, k))
            return CloudSimResponse::refused(QStringLiteral("check"), QLatin1String(k));
    }
    if (body.contains(QStringLiteral("endpoint")))
        return CloudSimResponse::refused(QStringLiteral("check"), QStringLiteral("endpoint"));

    const QString id = body.value(QStringLiteral("event_id")).toString();
    const QString date = body.value(QStringLiteral("date")).toString();
    Event event;
    bool found = false;
    Switches s;
    QString mediaBase;
    {
        // Copies what the answer needs and releases the lock before building it, so one answer
        // uses one state of the switches. base() is called here because it needs the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        s = m_switches;
        mediaBase = base(request);
        for (const Event& e : m_events.value(key(uid, date))) {
            // Id, bucket and end point must all match, unlike in remove(), which goes by the id.
            // The first match wins.
            if (!found && e.eventId == id && e.bucketName == body.value(QStringLiteral("bucket_name")).toString()
                && e.endPoint == body.value(QStringLiteral("end_point")).toString()) {
                event = e;
                found = true;
            }
        }
    }
    const int delay = s.delayMsOfUid.value(uid);
    const bool failing = !s.play.succeeds();
    // An unknown event gets its own error code in a normal JSON answer. A failure set in the
    // switches takes precedence, so it is served whether or not the event exists.
    if (!found && !failing) {
        CloudSimResponse r = CloudSimResponse::json(
            QJsonDocument(QJsonObject{{QStringLiteral("error_code"), QStringLiteral("E_CS_0404")},
                                      {QStringLiteral("error_msg"), QStringLiteral("event not found")}})
                .toJson(QJsonDocument::Compact));
        // This answer bypasses respond(), so both delays are added by hand: 200 ms for the route
        // and 300 ms for the camera make 500.
        r.delayMs = s.play.delayMs + delay;
        return r;
    }
    const QString first = mediaBase + m_media->signedPath(event.clip);
    // index_info carries the first clip and video_info the second, so a test can tell which one
    // the client plays. Without a second clip both lead to the same one.
    const QString second = mediaBase + m_media->signedPath(event.secondClip.isEmpty() ? event.clip : event.secondClip);
    QJsonArray videoInfo;
    // The switch empties video_info alone; index_info still carries its URL.
    if (!s.emptyVideoInfo)
        videoInfo.append(QJsonObject{{QStringLiteral("play_url"), second}});
    return s.play.respond(
                  QJsonObject{{QStringLiteral("error_code"), QStringLiteral("0")},
                              {QStringLiteral("error_msg"), s.playErrorMsg},
                              {QStringLiteral("index_info"), QJsonObject{{QStringLiteral("play_url"), first}}},
                              {QStringLiteral("video_info"), videoInfo}},
                  delay);
}
