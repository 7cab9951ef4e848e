/*
 * Turns the JSON description of a simulated memory card, and of its faults, into the CardConfig
 * and CardFaults structures. The two public parsers first reject unknown keys, then check each
 * value through small shared helpers, and parseCardConfig hands each day to parseDay. Absent
 * optional keys leave the structures' defaults in place. The first problem stops the parse with a
 * text in the error string. Results are built in a local object and copied to the caller's only at
 * the end, so a failed parse leaves that output untouched.
 */
#include "cardconfig.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>

namespace {

// Always returns false, so a caller can set the text and leave in one statement. The error pointer
// must not be null.
bool fail(QString* error, const QString& text)
{
    *error = text;
    return false;
}

// Catches misspelt keys, which would otherwise go unnoticed and leave a default in force.
bool checkKeys(const QJsonObject& o, const QStringList& known, const QString& where, QString* error)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            return fail(error, QStringLiteral("unknown key \"%1\" in %2").arg(it.key(), where));
    return true;
}

// Accepts only JSON numbers without a fraction, both limits included: with 1 to 60, the value 25
// passes while 25.5, 0 and the string "25" fail. The output is written only on success.
bool intOf(const QJsonValue& v, int lo, int hi, int* out)
{
    const double d = v.toDouble(-1e300);
    if (!v.isDouble() || d != static_cast<double>(static_cast<long long>(d)) || d < lo || d > hi)
        return false;
    *out = static_cast<int>(d);
    return true;
}

// An absent key counts as success and leaves the output alone, so the caller's initial value
// serves as the default.
bool intKey(const QJsonObject& o, const QString& key, int lo, int hi, int* out, const QString& where, QString* error)
{
    if (!o.contains(key))
        return true;
    if (!intOf(o.value(key), lo, hi, out))
        return fail(error, QStringLiteral("bad value for \"%1\" in %2").arg(key, where));
    return true;
}

// Gives whole seconds since midnight: "01:02:03" becomes 3723. A missing or non-string value reads
// as empty text and fails.
bool timeOfDay(const QJsonValue& v, int* secs)
{
    const QTime t = QTime::fromString(v.toString(), QStringLiteral("hh:mm:ss"));
    if (!v.isString() || !t.isValid())
        return false;
    *secs = t.msecsSinceStartOfDay() / 1000;
    return true;
}

// Both sides must be even, the width 320 to 3840 and the height 64 to 2160. So "640x360" passes,
// while "641x360" and "320x62" fail. The pattern's limit of four digits keeps the conversions
// within int.
bool sizeOf(const QJsonValue& v, QSize* out)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{2,4})x(\\d{2,4})$"));
    const auto m = pattern.match(v.toString());
    const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
    if (!v.isString() || !m.hasMatch() || w < 320 || h < 64 || w > 3840 || h > 2160 || w % 2 || h % 2)
        return false;
    *out = QSize(w, h);
    return true;
}

// Decides which day texts are allowed. CardDay::date() does no checks of its own, so a text has to
// pass here before it is turned into a date.
bool dayText(const QString& day)
{
    static const QRegularExpression back(QStringLiteral("^today-(\\d{1,4})$"));
    if (day == QStringLiteral("today"))
        return true;
    const auto m = back.match(day);
    // The pattern admits up to 9999 days back, but only 3650 are accepted.
    if (m.hasMatch())
        return m.captured(1).toInt() <= 3650;
    return QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid();
}

// "hh:mm:ss" on the listing day, or "<day> hh:mm:ss" on another day (a
// recording listed under the day it runs into); the day's offset against
// the listing day goes to dayOffset.
bool recordingStart(const QJsonValue& v, const QString& listingDay, int* secs, int* dayOffset)
{
    const QString text = v.toString();
    const int blank = text.indexOf(QLatin1Char(' '));
    *dayOffset = 0;
    // Without a blank the whole text is a time on the listing day, and the offset stays 0.
    if (blank < 0)
        return timeOfDay(v, secs);
    const QString day = text.left(blank);
    // The day is checked before the dates are compared below, since a distance between invalid
    // dates would mean nothing.
    if (!v.isString() || !dayText(day) || !timeOfDay(QJsonValue(text.mid(blank + 1)), secs))
        return false;
    // Temporary days let date() resolve both forms. For a listing day of "today" and a start of
    // "today-1 23:59:30", the offset is -1 and the seconds are 86370.
    CardDay start, listing;
    start.day = day;
    listing.day = listingDay;
    *dayOffset = int(listing.date().daysTo(start.date()));
    return true;
}

// The output arrives holding the default type for its kind of marker, and an absent "type" keeps
// it. Times are stored in the order given, duplicates included.
bool parseMarkers(const QJsonValue& v, int typeMax, CardMarkers* out, const QString& where, QString* error)
{
    if (!v.isObject())
        return fail(error, QStringLiteral("bad value for markers in %1").arg(where));
    const QJsonObject o = v.toObject();
    if (!checkKeys(o, {QStringLiteral("type"), QStringLiteral("times")}, where, error))
        return false;
    if (o.contains(QStringLiteral("type"))) {
        const double t = o.value(QStringLiteral("type")).toDouble(-1);
        // The range is tested before the cast, so the conversion to int64_t only sees values that
        // fit.
        if (!o.value(QStringLiteral("type")).isDouble() || t < 0 || t > typeMax || t != double(int64_t(t)))
            return fail(error, QStringLiteral("bad value for \"type\" in %1").arg(where));
        out->type = uint32_t(t);
    }
    if (o.contains(QStringLiteral("times"))) {
        if (!o.value(QStringLiteral("times")).isArray())
            return fail(error, QStringLiteral("bad value for \"times\" in %1").arg(where));
        out->times.clear();
        for (const QJsonValue& t : o.value(QStringLiteral("times")).toArray()) {
            int secs = 0;
            if (!timeOfDay(t, &secs))
                return fail(error, QStringLiteral("bad value for \"times\" in %1: \"hh:mm:ss\"").arg(where));
            out->times.append(secs);
        }
    }
    return true;
}

bool parseDay(const QJsonValue& v, CardDay* out, QString* error)
{
    if (!v.isObject())
        return fail(error, QStringLiteral("bad value in \"days\": each day is an object"));
    const QJsonObject o = v.toObject();
    CardDay d;
    d.day = o.value(QStringLiteral("day")).toString();
    // "day" is required: a missing one gives an empty text, which is refused here.
    if (!dayText(d.day))
        return fail(error, QStringLiteral("bad value for \"day\": \"today\", \"today-N\" or \"yyyy-MM-dd\""));
    const QString where = QStringLiteral("day \"%1\"").arg(d.day);
    if (!checkKeys(o,
                   {QStringLiteral("day"), QStringLiteral("recordings"), QStringLiteral("markers"),
                    QStringLiteral("signMarkers")},
                   where, error))
        return false;
    if (o.contains(QStringLiteral("recordings"))) {
        if (!o.value(QStringLiteral("recordings")).isArray())
            return fail(error, QStringLiteral("bad value for \"recordings\" in %1").arg(where));
        for (const QJsonValue& r : o.value(QStringLiteral("recordings")).toArray()) {
            const QJsonObject ro = r.toObject();
            const QString rwhere = QStringLiteral("a recording of %1").arg(where);
            if (!r.isObject())
                return fail(error, QStringLiteral("bad value in \"recordings\" of %1").arg(where));
            if (!checkKeys(ro,
                           {QStringLiteral("start"), QStringLiteral("seconds"), QStringLiteral("every"),
                            QStringLiteral("count")},
                           rwhere, error))
                return false;
            // Both "start" and "seconds" are required, as an absent value fails its check. "every"
            // and "count" are optional and default to a single recording.
            CardRecording rec;
            if (!recordingStart(ro.value(QStringLiteral("start")), d.day, &rec.startSecs, &rec.dayOffset))
                return fail(
                    error,
                    QStringLiteral("bad value for \"start\" in %1: \"hh:mm:ss\" or \"<day> hh:mm:ss\"").arg(rwhere));
            if (!intOf(ro.value(QStringLiteral("seconds")), 1, 65535, &rec.seconds))
                return fail(error, QStringLiteral("bad value for \"seconds\" in %1: 1 to 65535").arg(rwhere));
            int every = 0, count = 1;
            if (!intKey(ro, QStringLiteral("every"), 1, 86400, &every, rwhere, error)
                || !intKey(ro, QStringLiteral("count"), 1, 1000, &count, rwhere, error))
                return false;
            // Repeats must not run into each other. Since "every" starts at 0, leaving it out with
            // a count above 1 fails here too. An interval equal to the length is allowed and gives
            // recordings back to back.
            if (count > 1 && every < rec.seconds)
                return fail(error, QStringLiteral("bad value for \"every\" in %1: below \"seconds\"").arg(rwhere));
            // One entry expands into separate recordings: start 36000, every 600 and count 3 give
            // 36000, 36600 and 37200. Each start must stay below 86400, though the recording
            // itself may run past midnight.
            for (int i = 0; i < count; ++i) {
                CardRecording one = rec;
                one.startSecs += i * every;
                if (one.startSecs >= 86400)
                    return fail(error, QStringLiteral("bad value for \"count\" in %1: past midnight").arg(rwhere));
                d.recordings.append(one);
            }
        }
        // In the listing day's seconds (a start the evening before is negative).
        const auto startOf = [](const CardRecording& r) { return qint64(r.dayOffset) * 86400 + r.startSecs; };
        // Sorting by this value puts a recording from the evening before first: offset -1 at 86370
        // seconds counts as -30.
        std::sort(d.recordings.begin(), d.recordings.end(),
                  [&](const CardRecording& a, const CardRecording& b) { return startOf(a) < startOf(b); });
        // Once sorted, comparing neighbours is enough to find an overlap. A recording of 60
        // seconds at -30 ends at 30, so the next may start at 30 but not at 29.
        for (int i = 1; i < d.recordings.size(); ++i)
            if (startOf(d.recordings[i - 1]) + d.recordings[i - 1].seconds > startOf(d.recordings[i]))
                return fail(error, QStringLiteral("bad value for \"recordings\" in %1: two overlap").arg(where));
    }
    // The marker type may be any non-negative 32-bit integer here, while sign markers stop at 255.
    if (o.contains(QStringLiteral("markers"))
        && !parseMarkers(o.value(QStringLiteral("markers")), INT32_MAX, &d.markers,
                         QStringLiteral("\"markers\" of %1").arg(where), error))
        return false;
    if (o.contains(QStringLiteral("signMarkers"))
        && !parseMarkers(o.value(QStringLiteral("signMarkers")), 255, &d.signMarkers,
                         QStringLiteral("\"signMarkers\" of %1").arg(where), error))
        return false;
    *out = d;
    return true;
}

// A command number as an object key.
bool commandKey(const QString& key, int* out)
{
    bool ok = false;
    // JSON object keys are always text, so the command has to be converted; only 0 to 255 is
    // accepted.
    const int n = key.toInt(&ok);
    if (!ok || n < 0 || n > 255)
        return false;
    *out = n;
    return true;
}

// Reads an object such as {"16": 500} into command 16 with value 500. The limits apply to the
// values, and an absent key leaves the map as it is.
bool commandMap(const QJsonObject& f, const QString& key, int lo, int hi, std::map<int, int>* out, QString* error)
{
    if (!f.contains(key))
        return true;
    if (!f.value(key).isObject())
        return fail(error, QStringLiteral("bad value for \"%1\" in the card faults").arg(key));
    const QJsonObject o = f.value(key).toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        int command = 0, value = 0;
        // Entries before a bad one are already in the map by now; parseCardFaults passes the map
        // of its local object, so they are thrown away with it.
        if (!commandKey(it.key(), &command) || !intOf(it.value(), lo, hi, &value))
            return fail(error, QStringLiteral("bad value for \"%1\" \"%2\" in the card faults").arg(key, it.key()));
        (*out)[command] = value;
    }
    return true;
}

} // namespace

// Works out relative days anew on each call, so "today" moves on when the local date changes.
QDate CardDay::date() const
{
    const QDate today = QDate::currentDate();
    if (day == QStringLiteral("today"))
        return today;
    // The prefix "today-" has six characters, so mid(6) is the number: "today-3" gives three days
    // back.
    if (day.startsWith(QStringLiteral("today-")))
        return today.addDays(-day.mid(6).toInt());
    return QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
}

bool parseCardConfig(const QJsonObject& o, CardConfig* out, QString* error)
{
    const QString where = QStringLiteral("\"card\"");
    if (!checkKeys(o,
                   {QStringLiteral("present"), QStringLiteral("videoCodec"), QStringLiteral("size"),
                    QStringLiteral("fps"), QStringLiteral("gop"), QStringLiteral("media"),
                    QStringLiteral("speedFrames"), QStringLiteral("days")},
                   where, error))
        return false;
    CardConfig c;
    if (o.contains(QStringLiteral("present"))) {
        if (!o.value(QStringLiteral("present")).isBool())
            return fail(error, QStringLiteral("bad value for \"present\" in %1").arg(where));
        c.present = o.value(QStringLiteral("present")).toBool();
    }
    if (o.contains(QStringLiteral("videoCodec"))) {
        const QString codec = o.value(QStringLiteral("videoCodec")).toString();
        if (codec != QStringLiteral("h264") && codec != QStringLiteral("h265"))
            return fail(error, QStringLiteral("bad value for \"videoCodec\" in %1: h264 or h265").arg(where));
        // Without this key the codec keeps its default of -1, which stands for the camera's own.
        c.codec = codec == QStringLiteral("h265") ? 1 : 0;
    }
    if (o.contains(QStringLiteral("size")) && !sizeOf(o.value(QStringLiteral("size")), &c.size))
        return fail(error, QStringLiteral("bad value for \"size\" in %1: WxH, at least 320 wide").arg(where));
    // The lower limit is 1, so the 0 that means the camera's own value comes only from leaving the
    // key out.
    if (!intKey(o, QStringLiteral("fps"), 1, 60, &c.fps, where, error)
        || !intKey(o, QStringLiteral("gop"), 1, 600, &c.gop, where, error))
        return false;
    if (o.contains(QStringLiteral("media"))) {
        const QString media = o.value(QStringLiteral("media")).toString();
        if (media != QStringLiteral("live") && media != QStringLiteral("canned"))
            return fail(error, QStringLiteral("bad value for \"media\" in %1: live or canned").arg(where));
        c.canned = media == QStringLiteral("canned");
    }
    if (o.contains(QStringLiteral("speedFrames"))) {
        const QString frames = o.value(QStringLiteral("speedFrames")).toString();
        if (frames != QStringLiteral("all") && frames != QStringLiteral("keys"))
            return fail(error, QStringLiteral("bad value for \"speedFrames\" in %1: all or keys").arg(where));
        c.keysAtSpeed = frames == QStringLiteral("keys");
    }
    if (o.contains(QStringLiteral("days"))) {
        if (!o.value(QStringLiteral("days")).isArray())
            return fail(error, QStringLiteral("bad value for \"days\" in %1").arg(where));
        for (const QJsonValue& v : o.value(QStringLiteral("days")).toArray()) {
            CardDay d;
            if (!parseDay(v, &d, error))
                return false;
            // Days are compared by their text, and the error names the one given twice.
            for (const CardDay& other : c.days)
                if (other.day == d.day)
                    return fail(error, QStringLiteral("bad value for \"day\": %1 appears twice").arg(d.day));
            c.days.append(d);
        }
    }
    *out = c;
    return true;
}

// Every key is optional, and an empty object gives the default faults.
bool parseCardFaults(const QJsonObject& f, CardFaults* out, QString* error)
{
    const QString where = QStringLiteral("the card faults");
    if (!checkKeys(f,
                   {QStringLiteral("noAnswer"), QStringLiteral("lateMs"), QStringLiteral("overClaim"),
                    QStringLiteral("startValues"), QStringLiteral("answerAs"), QStringLiteral("endAfterSec"),
                    QStringLiteral("stall"), QStringLiteral("lostEvery"), QStringLiteral("incompleteEvery"),
                    QStringLiteral("size")},
                   where, error))
        return false;
    CardFaults c;
    if (f.contains(QStringLiteral("noAnswer"))) {
        if (!f.value(QStringLiteral("noAnswer")).isArray())
            return fail(error, QStringLiteral("bad value for \"noAnswer\" in %1").arg(where));
        for (const QJsonValue& v : f.value(QStringLiteral("noAnswer")).toArray()) {
            int command = 0;
            if (!intOf(v, 0, 255, &command))
                return fail(error, QStringLiteral("bad value for \"noAnswer\" in %1").arg(where));
            c.noAnswer.push_back(command);
        }
    }
    // The limits of overClaim start at 0, so its default of -1, the real count, is reached only by
    // leaving the key out.
    if (!commandMap(f, QStringLiteral("lateMs"), 0, 600000, &c.lateMs, error)
        || !commandMap(f, QStringLiteral("answerAs"), INT32_MIN, INT32_MAX, &c.answerAs, error)
        || !intKey(f, QStringLiteral("overClaim"), 0, 255, &c.overClaim, where, error)
        || !intKey(f, QStringLiteral("endAfterSec"), 0, 86400, &c.endAfterSec, where, error)
        || !intKey(f, QStringLiteral("lostEvery"), 0, 1000000, &c.lostEvery, where, error)
        || !intKey(f, QStringLiteral("incompleteEvery"), 0, 1000000, &c.incompleteEvery, where, error))
        return false;
    if (f.contains(QStringLiteral("stall"))) {
        if (!f.value(QStringLiteral("stall")).isBool())
            return fail(error, QStringLiteral("bad value for \"stall\" in %1").arg(where));
        c.stall = f.value(QStringLiteral("stall")).toBool();
    }
    if (f.contains(QStringLiteral("size")) && !sizeOf(f.value(QStringLiteral("size")), &c.size))
        return fail(error, QStringLiteral("bad value for \"size\" in %1: WxH").arg(where));
    if (f.contains(QStringLiteral("startValues"))) {
        const QJsonArray values = f.value(QStringLiteral("startValues")).toArray();
        // toArray() gives an empty array for any other type, so the loop below runs only with
        // exactly two entries.
        if (!f.value(QStringLiteral("startValues")).isArray() || values.size() != 2)
            return fail(error, QStringLiteral("bad value for \"startValues\" in %1: two values").arg(where));
        // The order must match the enum CardStartValue::Ref, because the position becomes the enum
        // value.
        static const QStringList refs{QStringLiteral("lens0"), QStringLiteral("lens1"), QStringLiteral("client0"),
                                      QStringLiteral("client1")};
        for (int i = 0; i < 2; ++i) {
            const QJsonValue v = values.at(i);
            CardStartValue& s = c.startValues[i];
            if (v.isString() && refs.contains(v.toString())) {
                // The 1 skips Literal: "client0" is at position 2 and becomes 3, which is Client0.
                // A number leaves ref at Literal, and an unlisted string fails in intOf.
                s.ref = CardStartValue::Ref(refs.indexOf(v.toString()) + 1);
            } else if (!intOf(v, INT32_MIN, INT32_MAX, &s.value)) {
                return fail(error, QStringLiteral("bad value for \"startValues\" in %1: numbers, \"lens0\", "
                                                  "\"lens1\", \"client0\" or \"client1\"")
                                       .arg(where));
            }
        }
        // Separates values that were asked for from the defaults, since two zeros are a valid
        // request.
        c.hasStartValues = true;
    }
    *out = c;
    return true;
}
