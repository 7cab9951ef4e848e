/*
 * Turns the simulator's JSON text into a SimulatorConfig, and stops at the first unknown key or
 * bad value with a message that names it. parseSimulatorConfig walks the root object, hands the
 * "mqtt" and "lan" sections to their own parsers, then builds the cameras one by one, each with
 * nested "faults", "card" and "lan" objects. The parsers share one pattern: they refuse unknown
 * keys, start from a local struct holding the defaults, overwrite what the JSON names, and copy
 * the local to *out at the end. A refused input therefore leaves *out as it was. The small value
 * readers at the top treat an absent key as success, which is how the defaults in the header
 * survive. Both out and error are written through without a check, so callers must pass real
 * objects.
 */
#include "cameraconfig.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Catches misspelt keys, which the value readers cannot do: to them a key they do not find is
// simply absent and keeps its default. A new option must therefore be added to the caller's list
// of known keys as well as to the code that reads it.
bool checkKeys(const QJsonObject& o, const QStringList& known, const QString& where, QString* error)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key())) {
            *error = QStringLiteral("unknown key \"%1\" in %2").arg(it.key(), where);
            return false;
        }
    return true;
}

// Reads a whole number in lo to hi, both ends included. An absent key returns true and leaves *out
// alone, so the caller must have put the default there before the call. A present key of the wrong
// type is an error and does not fall back to the default.
bool intValue(const QJsonObject& o, const QString& key, int lo, int hi, int* out, const QString& where,
              QString* error)
{
    if (!o.contains(key))
        return true;
    const QJsonValue v = o.value(key);
    // JSON numbers arrive as doubles, so wholeness is tested by a round trip through an integer:
    // 15.0 comes back as 15.0 and passes, while 12.5 comes back as 12 and is refused. A text such
    // as "15" fails isDouble and is refused too.
    const double d = v.toDouble(-1e300);
    if (!v.isDouble() || d != static_cast<double>(static_cast<long long>(d)) || d < lo || d > hi) {
        *error = QStringLiteral("bad value for \"%1\" in %2").arg(key, where);
        return false;
    }
    *out = static_cast<int>(d);
    return true;
}

// Same contract as intValue for absent keys. Only JSON true and false are taken; 0, 1 or "true"
// are refused.
bool boolValue(const QJsonObject& o, const QString& key, bool* out, const QString& where, QString* error)
{
    if (!o.contains(key))
        return true;
    if (!o.value(key).isBool()) {
        *error = QStringLiteral("bad value for \"%1\" in %2").arg(key, where);
        return false;
    }
    *out = o.value(key).toBool();
    return true;
}

// A number, or a text in decimal or 0x hex.
bool u32Value(const QJsonValue& v, uint32_t* out)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The range is tested before the cast, because converting a negative or too large double
        // to an unsigned integer is undefined in C++. The order of the three tests matters.
        if (d < 0 || d > 4294967295.0 || d != static_cast<double>(static_cast<uint64_t>(d)))
            return false;
        *out = static_cast<uint32_t>(d);
        return true;
    }
    if (v.isString()) {
        bool ok = false;
        // Base 0 lets the prefix choose the base: "0x10" gives 16 and "10" gives 10. Parsing in 64
        // bits leaves room to see a value above 32 bits, so "0x100000000" parses and is then
        // refused by the range test instead of being cut to 0.
        const qulonglong x = v.toString().toULongLong(&ok, 0);
        if (!ok || x > 0xffffffffull)
            return false;
        *out = static_cast<uint32_t>(x);
        return true;
    }
    // Other JSON types end here, an undefined value for a missing key included. Unlike the readers
    // above, this function writes no message, so the caller has to set *error.
    return false;
}

} // namespace

// Reads the "faults" object of a camera. Flat options go through the value readers in one chain,
// then the three structured ones, "card", "refusedChannels" and "ioctrl", are read by hand.
// Messages from here do not say which camera is meant; parseSimulatorConfig appends that.
bool parseCameraFaults(const QJsonObject& f, CameraFaults* out, QString* error)
{
    const QString where = QStringLiteral("\"faults\"");
    static const QStringList known{
        QStringLiteral("connectDelayMs"), QStringLiteral("connectHang"), QStringLiteral("connectRefused"),
        QStringLiteral("wrongPassword"), QStringLiteral("wrongUid"), QStringLiteral("badProof"),
        QStringLiteral("clientStartHang"), QStringLiteral("refusedChannels"), QStringLiteral("ioctrl"),
        QStringLiteral("keepAliveStopped"), QStringLiteral("videoStalled"), QStringLiteral("lostEvery"),
        QStringLiteral("incompleteEvery"), QStringLiteral("oversizeFrame"), QStringLiteral("talkClientMissing"),
        QStringLiteral("talkWrongPassword"), QStringLiteral("talkClientDelayMs"), QStringLiteral("emptyVideoEvery"),
        QStringLiteral("emptyAudioEvery"), QStringLiteral("readStalled"), QStringLiteral("card")};
    if (!checkKeys(f, known, where, error))
        return false;
    CameraFaults c;
    // The chain stops at the first reader that fails, so *error keeps that reader's message and no
    // later one can replace it. For the options ending in "Every", 0 is accepted and is also the
    // default.
    if (!intValue(f, QStringLiteral("connectDelayMs"), 0, 600000, &c.connectDelayMs, where, error) ||
        !boolValue(f, QStringLiteral("connectHang"), &c.connectHang, where, error) ||
        !boolValue(f, QStringLiteral("connectRefused"), &c.connectRefused, where, error) ||
        !boolValue(f, QStringLiteral("wrongPassword"), &c.wrongPassword, where, error) ||
        !boolValue(f, QStringLiteral("wrongUid"), &c.wrongUid, where, error) ||
        !boolValue(f, QStringLiteral("badProof"), &c.badProof, where, error) ||
        !boolValue(f, QStringLiteral("clientStartHang"), &c.clientStartHang, where, error) ||
        !boolValue(f, QStringLiteral("keepAliveStopped"), &c.keepAliveStopped, where, error) ||
        !boolValue(f, QStringLiteral("videoStalled"), &c.videoStalled, where, error) ||
        !intValue(f, QStringLiteral("lostEvery"), 0, 1000000, &c.lostEvery, where, error) ||
        !intValue(f, QStringLiteral("incompleteEvery"), 0, 1000000, &c.incompleteEvery, where, error) ||
        !boolValue(f, QStringLiteral("oversizeFrame"), &c.oversizeFrame, where, error) ||
        !boolValue(f, QStringLiteral("talkClientMissing"), &c.talkClientMissing, where, error) ||
        !boolValue(f, QStringLiteral("talkWrongPassword"), &c.talkWrongPassword, where, error) ||
        !intValue(f, QStringLiteral("talkClientDelayMs"), 0, 600000, &c.talkClientDelayMs, where, error) ||
        !intValue(f, QStringLiteral("emptyVideoEvery"), 0, 1000000, &c.emptyVideoEvery, where, error) ||
        !intValue(f, QStringLiteral("emptyAudioEvery"), 0, 1000000, &c.emptyAudioEvery, where, error) ||
        !boolValue(f, QStringLiteral("readStalled"), &c.readStalled, where, error))
        return false;
    if (f.contains(QStringLiteral("card"))) {
        if (!f.value(QStringLiteral("card")).isObject()) {
            *error = QStringLiteral("bad value for \"card\" in %1").arg(where);
            return false;
        }
        if (!parseCardFaults(f.value(QStringLiteral("card")).toObject(), &c.card, error))
            return false;
    }
    if (f.contains(QStringLiteral("refusedChannels"))) {
        const QJsonValue v = f.value(QStringLiteral("refusedChannels"));
        if (!v.isArray()) {
            *error = QStringLiteral("bad value for \"refusedChannels\" in %1").arg(where);
            return false;
        }
        for (const QJsonValue& ch : v.toArray()) {
            // toInt(-1) gives -1 for a number that is not whole, so 3.5 falls out through the same
            // test as a negative channel. Accepted channels are 0 to 31; a channel listed twice is
            // stored twice.
            if (!ch.isDouble() || ch.toInt(-1) < 0 || ch.toInt(-1) > 31) {
                *error = QStringLiteral("bad value for \"refusedChannels\" in %1").arg(where);
                return false;
            }
            c.refusedChannels.push_back(ch.toInt());
        }
    }
    if (f.contains(QStringLiteral("ioctrl"))) {
        const QJsonValue v = f.value(QStringLiteral("ioctrl"));
        if (!v.isObject()) {
            *error = QStringLiteral("bad value for \"ioctrl\" in %1").arg(where);
            return false;
        }
        const QJsonObject types = v.toObject();
        // The keys of "ioctrl" are the types themselves. JSON keys are text, so each one is
        // wrapped in a QJsonValue to reach the string branch of u32Value, and "0x10" and "16" both
        // mean type 16. When two spellings of one type appear, the entry visited later replaces
        // the earlier one in the map.
        for (auto it = types.begin(); it != types.end(); ++it) {
            uint32_t type = 0;
            if (!u32Value(QJsonValue(it.key()), &type) || !it.value().isObject()) {
                *error = QStringLiteral("bad value for \"ioctrl\" type \"%1\"").arg(it.key());
                return false;
            }
            const QJsonObject t = it.value().toObject();
            // The label carries the type as it was written in the JSON, so a message about an
            // option inside it can be found again in the configuration.
            const QString tw = QStringLiteral("\"ioctrl\" type \"%1\"").arg(it.key());
            if (!checkKeys(t,
                           {QStringLiteral("noReply"), QStringLiteral("lateMs"), QStringLiteral("cutTo"),
                            QStringLiteral("result")},
                           tw, error))
                return false;
            IoCtrlFault x;
            // Read into an int with the full 32-bit range as limits, so the later assignment to
            // the int32_t field cannot lose anything.
            int result = 0;
            if (!boolValue(t, QStringLiteral("noReply"), &x.noReply, tw, error) ||
                !intValue(t, QStringLiteral("lateMs"), 0, 600000, &x.lateMs, tw, error) ||
                !intValue(t, QStringLiteral("cutTo"), -1, 4096, &x.cutTo, tw, error) ||
                !intValue(t, QStringLiteral("result"), INT32_MIN, INT32_MAX, &result, tw, error))
                return false;
            // The flag separates "result": 0, which is a requested value, from no "result" key at
            // all. The number alone could not tell them apart, since its default is also 0.
            x.hasResult = t.contains(QStringLiteral("result"));
            x.result = result;
            c.ioctrl[type] = x;
        }
    }
    *out = c;
    return true;
}

bool parseMqttBroker(const QString& text, MqttSettings* out, QString* error)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    // Without a colon the index is -1 and left(-1) returns the whole text. That does no harm,
    // because the port is then never parsed, portOk stays false and the text is refused below.
    const QString host = text.left(colon);
    bool portOk = false;
    const uint port = colon < 0 ? 0 : text.mid(colon + 1).toUInt(&portOk);
    QHostAddress a;
    const bool loopback =
        host == QLatin1String("localhost")
        || (a.setAddress(host) && a.protocol() == QAbstractSocket::IPv4Protocol && (a.toIPv4Address() >> 24) == 127);
    if (!portOk || port == 0 || port > 65535 || !loopback) {
        *error = QStringLiteral("bad MQTT broker \"%1\": host:port with localhost or a 127.0.0.0/8 address").arg(text);
        return false;
    }
    out->host = host;
    out->port = static_cast<quint16>(port);
    return true;
}

namespace {

// Reads the "mqtt" section. A section without "broker" is accepted and leaves the port at 0, which
// keeps the MQTT side off even when a user and password are given.
bool parseMqtt(const QJsonValue& v, MqttSettings* out, QString* error)
{
    const QString where = QStringLiteral("\"mqtt\"");
    if (!v.isObject()) {
        *error = QStringLiteral("bad value for \"mqtt\": an object is needed");
        return false;
    }
    const QJsonObject o = v.toObject();
    if (!checkKeys(
            o, {QStringLiteral("broker"), QStringLiteral("caFile"), QStringLiteral("user"), QStringLiteral("password")},
            where, error))
        return false;
    MqttSettings m;
    // Pairs each optional text with the field of m that receives it, so one loop serves all three.
    // The pointers refer to the local m, which therefore has to be declared before the table.
    const struct
    {
        const char* key;
        QString* value;
    } texts[] = {{"caFile", &m.caFile}, {"user", &m.user}, {"password", &m.password}};
    for (const auto& t : texts) {
        const QLatin1String key(t.key);
        if (!o.contains(key))
            continue;
        // An empty text is refused and does not stand for the default; to get the default, leave
        // the key out.
        if (!o.value(key).isString() || o.value(key).toString().isEmpty()) {
            *error = QStringLiteral("bad value for \"%1\" in %2").arg(key, where);
            return false;
        }
        *t.value = o.value(key).toString();
    }
    // A broker value that is not text becomes an empty string here, which has no colon and is
    // refused by parseMqttBroker with its usual message. The call goes to m, not to *out, so the
    // texts read above are kept together with host and port.
    if (o.contains(QStringLiteral("broker"))
        && !parseMqttBroker(o.value(QStringLiteral("broker")).toString(), &m, error))
        return false;
    *out = m;
    return true;
}

} // namespace

namespace {

bool isLoopbackV4(const QString& text)
{
    QHostAddress a;
    return a.setAddress(text) && a.protocol() == QAbstractSocket::IPv4Protocol && (a.toIPv4Address() >> 24) == 127
           && a.toIPv4Address() != 0x7FFFFFFFu && a.toIPv4Address() != 0x7F000000u;
}

// Reads a text limited to maxBytes. allowEmpty decides whether "" is a value or an error; an
// absent key succeeds in both cases.
bool asciiText(const QJsonObject& o, const QString& key, int maxBytes, bool allowEmpty, QString* out,
               const QString& where, QString* error)
{
    if (!o.contains(key))
        return true;
    const QJsonValue v = o.value(key);
    static const QRegularExpression printable(QStringLiteral("^[ -~]*$"));
    const QString text = v.toString();
    // size() counts UTF-16 units, not bytes. The two agree for the texts that get through, because
    // the pattern refuses characters outside ASCII.
    if (!v.isString() || text.size() > maxBytes || !printable.match(text).hasMatch()
        || (!allowEmpty && text.isEmpty())) {
        *error = QStringLiteral("bad value for \"%1\" in %2").arg(key, where);
        return false;
    }
    *out = text;
    return true;
}

bool parseLanRouteFault(const QJsonValue& v, LanRouteFault* out, const QString& where, QString* error)
{
    // The position of a name in this list is cast straight to LanRouteFault::Kind, so the list
    // must follow the order of that enum: "stall" is at index 2 and Stall has the value 2. A new
    // kind goes at the same place in both, or the names after it select the wrong fault.
    static const QStringList kinds{QStringLiteral("none"),
                                   QStringLiteral("http500"),
                                   QStringLiteral("stall"),
                                   QStringLiteral("close"),
                                   QStringLiteral("notJson"),
                                   QStringLiteral("empty"),
                                   QStringLiteral("redirect"),
                                   QStringLiteral("huge"),
                                   QStringLiteral("wrongResult"),
                                   QStringLiteral("emptyFeatures"),
                                   QStringLiteral("emptyProperties"),
                                   QStringLiteral("emptyAuthKey"),
                                   QStringLiteral("unwrapped")};
    if (!v.isObject()) {
        *error = QStringLiteral("bad value for %1: an object is needed").arg(where);
        return false;
    }
    const QJsonObject o = v.toObject();
    if (!checkKeys(o, {QStringLiteral("fault"), QStringLiteral("delayMs")}, where, error))
        return false;
    LanRouteFault f;
    if (o.contains(QStringLiteral("fault"))) {
        // A value that is not text reads as an empty string, which is not in the list, so it gives
        // -1 like an unknown name. The comparison is case-sensitive.
        const int kind = kinds.indexOf(o.value(QStringLiteral("fault")).toString());
        if (kind < 0) {
            *error =
                QStringLiteral("bad value for \"fault\" in %1: one of %2").arg(where, kinds.join(QLatin1Char(' ')));
            return false;
        }
        f.kind = static_cast<LanRouteFault::Kind>(kind);
    }
    if (!intValue(o, QStringLiteral("delayMs"), 0, 600000, &f.delayMs, where, error))
        return false;
    *out = f;
    return true;
}

} // namespace

// Reads the "faults" of a LAN camera: four flat options, then one object per HTTP route. This is a
// different set from the camera's own "faults", and an option of one is an unknown key in the
// other.
bool parseLanFaults(const QJsonObject& f, LanFaults* out, QString* error)
{
    const QString where = QStringLiteral("\"lan\" \"faults\"");
    if (!checkKeys(f,
                   {QStringLiteral("searchSilent"), QStringLiteral("recordSize"), QStringLiteral("secondUid"),
                    QStringLiteral("badNameBytes"), QStringLiteral("getAPLanP2PSupport"),
                    QStringLiteral("get_deviceFeatures"), QStringLiteral("GetJsonConf")},
                   where, error))
        return false;
    LanFaults c;
    if (!boolValue(f, QStringLiteral("searchSilent"), &c.searchSilent, where, error)
        || !intValue(f, QStringLiteral("recordSize"), 8, 1400, &c.recordSize, where, error)
        || !asciiText(f, QStringLiteral("secondUid"), 64, true, &c.secondUid, where, error)
        || !boolValue(f, QStringLiteral("badNameBytes"), &c.badNameBytes, where, error))
        return false;
    // Ties the route names used in the JSON to the fields of c. A route added here also needs its
    // name in the checkKeys list above, or it is refused before this loop is reached.
    const struct
    {
        const char* key;
        LanRouteFault* fault;
    } routes[] = {
        {"getAPLanP2PSupport", &c.infoList}, {"get_deviceFeatures", &c.features}, {"GetJsonConf", &c.jsonConf}};
    for (const auto& r : routes) {
        const QLatin1String key(r.key);
        // The route name is added to the label, so a bad "delayMs" is reported as being in "lan"
        // "faults" "GetJsonConf", for example, and not just somewhere in the faults.
        if (f.contains(key)
            && !parseLanRouteFault(f.value(key), r.fault, QStringLiteral("%1 \"%2\"").arg(where, key), error))
            return false;
    }
    *out = c;
    return true;
}

// Reads the "lan" object of one camera. The address is the one key that must be present; the rest
// keep their defaults. Whether the address is already used by another camera is not known here and
// is checked by parseSimulatorConfig.
bool parseLanCamera(const QJsonObject& o, LanCameraConfig* out, QString* error)
{
    const QString where = QStringLiteral("\"lan\"");
    if (!checkKeys(o,
                   {QStringLiteral("address"), QStringLiteral("name"), QStringLiteral("mac"), QStringLiteral("isquery"),
                    QStringLiteral("features"), QStringLiteral("properties"), QStringLiteral("wrapHtml"),
                    QStringLiteral("faults")},
                   where, error))
        return false;
    LanCameraConfig c;
    // The presence of the object is what turns the LAN side on; there is no key for it, so the
    // flag is set here.
    c.enabled = true;
    // A missing or non-text address becomes an empty string, which isLoopbackV4 refuses.
    c.address = o.value(QStringLiteral("address")).toString();
    if (!isLoopbackV4(c.address)) {
        *error = QStringLiteral("bad value for \"address\" in %1: an address in 127.0.0.0/8 is needed").arg(where);
        return false;
    }
    // Stores the address in the spelling QHostAddress itself produces. The check for a taken
    // address compares strings, so without this step two spellings of one address could pass as
    // different.
    c.address = QHostAddress(c.address).toString();
    if (!asciiText(o, QStringLiteral("name"), 63, false, &c.name, where, error)
        || !asciiText(o, QStringLiteral("mac"), 47, true, &c.mac, where, error)
        || !boolValue(o, QStringLiteral("wrapHtml"), &c.wrapHtml, where, error))
        return false;
    // Any text is accepted, the empty one included, with no limit on length or characters, unlike
    // "name" and "mac".
    if (o.contains(QStringLiteral("isquery"))) {
        if (!o.value(QStringLiteral("isquery")).isString()) {
            *error = QStringLiteral("bad value for \"isquery\" in %1").arg(where);
            return false;
        }
        c.isquery = o.value(QStringLiteral("isquery")).toString();
    }
    // The conditional expression at the end of the loop yields the field itself, not a copy, so
    // the assignment goes into c.features or c.properties. The contents of both objects are taken
    // over unchecked.
    for (const QString& key : {QStringLiteral("features"), QStringLiteral("properties")}) {
        if (!o.contains(key))
            continue;
        if (!o.value(key).isObject()) {
            *error = QStringLiteral("bad value for \"%1\" in %2: an object is needed").arg(key, where);
            return false;
        }
        (key == QStringLiteral("features") ? c.features : c.properties) = o.value(key).toObject();
    }
    if (o.contains(QStringLiteral("faults"))) {
        if (!o.value(QStringLiteral("faults")).isObject()) {
            *error = QStringLiteral("bad value for \"faults\" in %1").arg(where);
            return false;
        }
        if (!parseLanFaults(o.value(QStringLiteral("faults")).toObject(), &c.faults, error))
            return false;
    }
    *out = c;
    return true;
}

namespace {

// Reads the "lan" section of the root, which holds ports and the user key shared by the cameras.
// It is not the "lan" object of a camera, although the label in messages is the same; the camera's
// messages get the camera's name appended. 0 is a valid port here.
bool parseLanSettings(const QJsonValue& v, LanSettings* out, QString* error)
{
    const QString where = QStringLiteral("\"lan\"");
    if (!v.isObject()) {
        *error = QStringLiteral("bad value for \"lan\": an object is needed");
        return false;
    }
    const QJsonObject o = v.toObject();
    if (!checkKeys(o,
                   {QStringLiteral("searchPort"), QStringLiteral("httpPort"), QStringLiteral("featuresPort"),
                    QStringLiteral("userKey")},
                   where, error))
        return false;
    LanSettings l;
    if (!intValue(o, QStringLiteral("searchPort"), 0, 65535, &l.searchPort, where, error)
        || !intValue(o, QStringLiteral("httpPort"), 0, 65535, &l.httpPort, where, error)
        || !intValue(o, QStringLiteral("featuresPort"), 0, 65535, &l.featuresPort, where, error)
        || !asciiText(o, QStringLiteral("userKey"), 64, false, &l.userKey, where, error))
        return false;
    *out = l;
    return true;
}

} // namespace

// Entry point for the complete configuration. *error should be empty on entry: the camera loop
// looks at whether it is empty to decide between writing a message and extending one.
bool parseSimulatorConfig(const QByteArray& json, SimulatorConfig* out, QString* error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // A document that parses can still have an array at its root, so both tests are needed.
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("the configuration is not a JSON object: %1").arg(pe.errorString());
        return false;
    }
    const QJsonObject root = doc.object();
    if (!checkKeys(root,
                   {QStringLiteral("listen"), QStringLiteral("cameras"), QStringLiteral("mqtt"), QStringLiteral("lan")},
                   QStringLiteral("the configuration"), error))
        return false;
    SimulatorConfig cfg;
    if (root.contains(QStringLiteral("mqtt")) && !parseMqtt(root.value(QStringLiteral("mqtt")), &cfg.mqtt, error))
        return false;
    if (root.contains(QStringLiteral("lan")) && !parseLanSettings(root.value(QStringLiteral("lan")), &cfg.lan, error))
        return false;
    if (root.contains(QStringLiteral("listen"))) {
        // A value that is not text becomes empty and fails setAddress. The accepted text is stored
        // as written, and the default from SimulatorConfig stays when the key is absent.
        const QString listen = root.value(QStringLiteral("listen")).toString();
        QHostAddress a;
        if (!a.setAddress(listen) || a.protocol() != QAbstractSocket::IPv4Protocol ||
            (a.toIPv4Address() >> 24) != 127) {
            *error = QStringLiteral("bad value for \"listen\": only 127.0.0.0/8 addresses are served");
            return false;
        }
        cfg.listen = listen;
    }
    // A missing key gives an undefined value, which is not an array, so "cameras" is required and
    // needs at least one entry.
    const QJsonValue cams = root.value(QStringLiteral("cameras"));
    if (!cams.isArray() || cams.toArray().isEmpty()) {
        *error = QStringLiteral("bad value for \"cameras\": a non-empty list is needed");
        return false;
    }
    static const QStringList known{
        QStringLiteral("uid"),        QStringLiteral("password"),   QStringLiteral("lenses"),
        QStringLiteral("mode"),       QStringLiteral("version"),    QStringLiteral("nat"),
        QStringLiteral("videoCodec"), QStringLiteral("sizes"),      QStringLiteral("fps"),
        QStringLiteral("gop"),        QStringLiteral("audioCodec"), QStringLiteral("tone"),
        QStringLiteral("talkMode"),   QStringLiteral("talkMarker"), QStringLiteral("maxSessions"),
        QStringLiteral("faults"),     QStringLiteral("picture"),    QStringLiteral("bitrate"),
        QStringLiteral("lan"),        QStringLiteral("card")};
    static const QRegularExpression uidPattern(QStringLiteral("^[!-~]{1,64}$"));
    for (const QJsonValue& v : cams.toArray()) {
        if (!v.isObject()) {
            *error = QStringLiteral("bad value in \"cameras\": each camera is an object");
            return false;
        }
        const QJsonObject o = v.toObject();
        CameraConfig c;
        // The UID is read before the unknown keys are checked, because the label built from it
        // identifies the camera in the messages that follow. A missing or non-text UID is an empty
        // string and is refused by the pattern, which asks for at least one character.
        c.uid = o.value(QStringLiteral("uid")).toString();
        if (!uidPattern.match(c.uid).hasMatch()) {
            *error = QStringLiteral("bad value for \"uid\": 1 to 64 printable characters");
            return false;
        }
        const QString where = QStringLiteral("camera \"%1\"").arg(c.uid);
        if (!checkKeys(o, known, where, error))
            return false;
        // Only cameras accepted so far are in cfg.cameras, so a camera is never compared with
        // itself. UIDs that differ in case count as different.
        for (const auto& other : cfg.cameras)
            if (other.uid == c.uid) {
                *error = QStringLiteral("bad value for \"uid\": %1 appears twice").arg(c.uid);
                return false;
            }
        // The password key must be present, but an empty text is allowed. The limit counts UTF-8
        // bytes, not characters: 128 letters of two bytes each make 256 bytes and are refused.
        if (!o.value(QStringLiteral("password")).isString() ||
            o.value(QStringLiteral("password")).toString().toUtf8().size() > 255) {
            *error = QStringLiteral("bad value for \"password\" in %1").arg(where);
            return false;
        }
        c.password = o.value(QStringLiteral("password")).toString();
        int fps = c.fps;
        // The defaults are already in c when this chain runs, so each key the camera leaves out
        // keeps its value from CameraConfig.
        if (!intValue(o, QStringLiteral("lenses"), 1, 2, &c.lenses, where, error) ||
            !intValue(o, QStringLiteral("mode"), 0, 2, &c.mode, where, error) ||
            !intValue(o, QStringLiteral("fps"), 1, 60, &fps, where, error) ||
            !intValue(o, QStringLiteral("gop"), 1, 600, &c.gop, where, error) ||
            !intValue(o, QStringLiteral("maxSessions"), 1, 64, &c.maxSessions, where, error) ||
            !intValue(o, QStringLiteral("bitrate"), 100, 50000, &c.bitrateKbps, where, error))
            return false;
        c.fps = fps;
        // These three take the full unsigned 32-bit range, which an int cannot hold, hence
        // u32Value. The nested conditional picks the field to assign; a fourth key added to the
        // list would land in talkMarker unless the conditional is extended too.
        for (const QString& key : {QStringLiteral("version"), QStringLiteral("nat"), QStringLiteral("talkMarker")}) {
            if (!o.contains(key))
                continue;
            uint32_t x = 0;
            if (!u32Value(o.value(key), &x)) {
                *error = QStringLiteral("bad value for \"%1\" in %2").arg(key, where);
                return false;
            }
            (key == QStringLiteral("version") ? c.version : key == QStringLiteral("nat") ? c.nat : c.talkMarker) = x;
        }
        // The four choices from here to "talkMode" work alike: an absent key keeps the default,
        // and a value that is not text reads as empty, matches neither word and is refused. The
        // word is then stored as a bool.
        if (o.contains(QStringLiteral("videoCodec"))) {
            const QString codec = o.value(QStringLiteral("videoCodec")).toString();
            if (codec != QStringLiteral("h264") && codec != QStringLiteral("h265")) {
                *error = QStringLiteral("bad value for \"videoCodec\" in %1: h264 or h265").arg(where);
                return false;
            }
            c.h265 = codec == QStringLiteral("h265");
        }
        if (o.contains(QStringLiteral("audioCodec"))) {
            const QString codec = o.value(QStringLiteral("audioCodec")).toString();
            if (codec != QStringLiteral("alaw") && codec != QStringLiteral("aac")) {
                *error = QStringLiteral("bad value for \"audioCodec\" in %1: alaw or aac").arg(where);
                return false;
            }
            c.aac = codec == QStringLiteral("aac");
        }
        if (o.contains(QStringLiteral("picture"))) {
            const QString picture = o.value(QStringLiteral("picture")).toString();
            if (picture != QStringLiteral("flat") && picture != QStringLiteral("detailed")) {
                *error = QStringLiteral("bad value for \"picture\" in %1: flat or detailed").arg(where);
                return false;
            }
            c.detailedPicture = picture == QStringLiteral("detailed");
        }
        if (o.contains(QStringLiteral("talkMode"))) {
            const QString mode = o.value(QStringLiteral("talkMode")).toString();
            if (mode != QStringLiteral("new") && mode != QStringLiteral("older")) {
                *error = QStringLiteral("bad value for \"talkMode\" in %1: new or older").arg(where);
                return false;
            }
            c.talkNewMode = mode == QStringLiteral("new");
        }
        if (o.contains(QStringLiteral("tone"))) {
            // A value that is not a number becomes -1 and fails the lower limit. The upper limit
            // of 3500 lies below 4000 Hz, the highest frequency that sound sampled at 8 kHz can
            // carry.
            const double t = o.value(QStringLiteral("tone")).toDouble(-1);
            if (!(t >= 50 && t <= 3500)) {
                *error = QStringLiteral("bad value for \"tone\" in %1: 50 to 3500 Hz").arg(where);
                return false;
            }
            c.tone = t;
        }
        if (o.contains(QStringLiteral("sizes"))) {
            const QJsonValue sv = o.value(QStringLiteral("sizes"));
            if (!sv.isObject()) {
                *error = QStringLiteral("bad value for \"sizes\" in %1").arg(where);
                return false;
            }
            static const QRegularExpression sizePattern(QStringLiteral("^(\\d{2,4})x(\\d{2,4})$"));
            const QJsonObject so = sv.toObject();
            // Each entry replaces one quality's default size; qualities not named keep theirs. A
            // key that is not a number becomes 0 and is refused.
            for (auto it = so.begin(); it != so.end(); ++it) {
                const int q = it.key().toInt();
                const auto m = sizePattern.match(it.value().toString());
                // After a failed match the captures are empty and read as 0, so these lines are
                // harmless before hasMatch is tested. "640x360" gives 640 and 360, while "641x360"
                // is refused because the width is odd. At most four digits per side rule out an
                // overflow.
                const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
                if ((q != 1 && q != 2 && q != 3) || !m.hasMatch() || w < 320 || h < 64 || w > 3840 || h > 2160 ||
                    w % 2 || h % 2) {
                    *error = QStringLiteral("bad value for \"sizes\" in %1: quality 1-3 to WxH, at least 320 wide")
                                 .arg(where);
                    return false;
                }
                c.sizes[q] = QSize(w, h);
            }
        }
        if (o.contains(QStringLiteral("faults"))) {
            if (!o.value(QStringLiteral("faults")).isObject() ||
                !parseCameraFaults(o.value(QStringLiteral("faults")).toObject(), &c.faults, error)) {
                // Two failures meet here. If the value is no object, the parser never ran and
                // *error is still empty, so a full message is written. If the parser failed, its
                // message gets the camera added: bad value for "lostEvery" in "faults" of camera
                // "A1".
                if (error->isEmpty())
                    *error = QStringLiteral("bad value for \"faults\" in %1").arg(where);
                else
                    *error += QStringLiteral(" of %1").arg(where);
                return false;
            }
        }
        if (o.contains(QStringLiteral("card"))) {
            // The isObject test comes first because toObject would turn any other type into an
            // empty object, and the bad value would reach the parser as a section without keys.
            if (!o.value(QStringLiteral("card")).isObject() ||
                !parseCardConfig(o.value(QStringLiteral("card")).toObject(), &c.card, error)) {
                if (error->isEmpty())
                    *error = QStringLiteral("bad value for \"card\" in %1").arg(where);
                else
                    *error += QStringLiteral(" of %1").arg(where);
                return false;
            }
        }
        if (o.contains(QStringLiteral("lan"))) {
            if (!o.value(QStringLiteral("lan")).isObject()
                || !parseLanCamera(o.value(QStringLiteral("lan")).toObject(), &c.lan, error)) {
                if (error->isEmpty())
                    *error = QStringLiteral("bad value for \"lan\" in %1").arg(where);
                else
                    *error += QStringLiteral(" of %1").arg(where);
                return false;
            }
            // A LAN camera is reached in LAN mode only.
            if (o.contains(QStringLiteral("mode")) && c.mode != 2) {
                *error = QStringLiteral("bad value for \"mode\" in %1: a LAN camera claims mode 2").arg(where);
                return false;
            }
            // Covers the camera that gives no "mode"; any other explicit mode has been refused
            // just above.
            c.mode = 2;
            // Two LAN cameras must not share an address. The enabled test skips cameras without a
            // "lan" object, whose address is empty.
            for (const auto& other : cfg.cameras)
                if (other.lan.enabled && other.lan.address == c.lan.address) {
                    *error = QStringLiteral("bad value for \"address\" in %1: %2 is taken").arg(where, c.lan.address);
                    return false;
                }
        }
        // The camera joins the list only after all its checks, which keeps the two searches for
        // duplicates limited to complete, earlier cameras.
        cfg.cameras.push_back(c);
    }
    *out = cfg;
    return true;
}
