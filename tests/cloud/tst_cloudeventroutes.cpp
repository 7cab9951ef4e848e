/*
 * Drives the cloud simulator over real connections: JSON requests go to the list, delete and play
 * routes, and the signed addresses in their answers are then fetched as a player would.
 * CloudFixture::post() serves the JSON routes, while RawClient reads the media answers byte by
 * byte so that cut-off and silent ones can be measured. One simulator lives as long as the test
 * class, and init() puts back its three events and clears the media faults before each row. Tests
 * that need a second simulator start a peer and stop it at their end.
 */
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QUrl>

#include "cloudfixture.h"
#include "ocltestmain.h"

namespace {

const QString kUid = QStringLiteral("CLOUDTEST00000000001");
// A fixed day keeps the bodies and the expected answers independent of the clock. Only
// demoProgram() works with the current date.
const QString kDay = QStringLiteral("2026-12-30");

// One HTTP exchange read off the socket as it came.
struct Reply
{
    // Stays 0 until a whole head has arrived, which is how a silent server is told from one that
    // answers.
    int status = 0;
    CloudSimHeaders headers;
    QByteArray body;
    // Set only when the connection ends before the answer is whole. A complete answer is returned
    // first, even if the server closes right after it.
    bool closed = false; // the server closed the connection
    // Gives the first match, whatever its case, and an empty value when the header is missing.
    // ranges() uses the empty value to check that Accept-Ranges is absent.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return QByteArray();
    }
};

// A raw HTTP/1.1 client, so partial and silent answers can be seen.
class RawClient
{
public:
    // Blocks for up to 5 seconds while connecting, so callers must check ok() before they send.
    explicit RawClient(const QUrl& url) : m_url(url)
    {
        if (url.scheme() == QLatin1String("https")) {
            auto* ssl = new QSslSocket;
            QSslConfiguration conf = ssl->sslConfiguration();
            // Replaces the default list of authorities for this socket, so the handshake succeeds
            // only with a certificate that leads back to the test's own ca.crt.
            conf.setCaCertificates(
                QSslCertificate::fromPath(QDir(CloudFixture::certDir()).filePath(QStringLiteral("ca.crt"))));
            ssl->setSslConfiguration(conf);
            ssl->connectToHostEncrypted(url.host(), static_cast<quint16>(url.port()));
            m_socket.reset(ssl);
            m_ok = ssl->waitForEncrypted(5000);
        } else {
            m_socket.reset(new QTcpSocket);
            m_socket->connectToHost(url.host(), static_cast<quint16>(url.port()));
            m_ok = m_socket->waitForConnected(5000);
        }
    }
    bool ok() const { return m_ok; }
    QTcpSocket& socket() { return *m_socket; }

    // extra holds whole header lines, each with its own line end, because the empty line that
    // closes the head follows at once. No Connection header is sent, so under HTTP/1.1 the
    // connection stays open for further requests.
    void sendGet(const QByteArray& pathAndQuery, const QByteArray& extra = QByteArray())
    {
        m_socket->write("GET " + pathAndQuery + " HTTP/1.1\r\nHost: " + m_url.host().toLatin1() + "\r\n" + extra
                        + "\r\n");
    }

    // Reads until the answer is whole, the server closes, or ms pass.
    Reply read(int ms)
    {
        Reply r;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            // Parsing comes before waiting, so an answer that an earlier read already brought in
            // is returned without touching the socket.
            if (parse(&r))
                return r;
            // A closed connection may still have unread bytes. Stopping only when none are left
            // keeps the end of a cut-off body.
            if (m_socket->state() != QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0) {
                r.closed = true;
                break;
            }
            // Short waits let the loop look at the clock and the connection state often. They run
            // no event loop, so a server living in this thread's loop could not answer.
            m_socket->waitForReadyRead(20);
            m_in += m_socket->readAll();
        }
        // Reached on a timeout or a close. The result of parse() does not matter here: it fills in
        // the status, the headers and as much of the body as came.
        parse(&r);
        return r;
    }

private:
    // True once a whole answer is in; r holds what arrived so far.
    bool parse(Reply* r)
    {
        // Until the empty line that ends the head is in, r is left alone and its status stays 0.
        const int end = m_in.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QList<QByteArray> lines = m_in.left(end).split('\n');
        // "HTTP/1.1 206 Partial Content" split at spaces has 206 at index 1. value() gives an
        // empty text for a missing part, which turns into 0.
        r->status = lines.value(0).split(' ').value(1).toInt();
        // parse() runs again on the same Reply whenever bytes arrive, so the headers of the last
        // pass are dropped, or they would pile up.
        r->headers.clear();
        for (int i = 1; i < lines.size(); ++i) {
            // Only the first colon divides name and value, so values with colons stay whole.
            // trimmed() also removes the carriage return left by the split at line feeds.
            const int colon = lines.at(i).indexOf(':');
            if (colon > 0)
                r->headers.append(qMakePair(lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()));
        }
        // A missing Content-Length counts as 0, so such an answer is complete with an empty body.
        // Chunked bodies are not decoded.
        const qint64 length = r->header("Content-Length").toLongLong();
        // With a length of 5000 and 1000 bytes received, the body holds those 1000 and the size
        // check below returns false.
        r->body = m_in.mid(end + 4, static_cast<int>(length));
        if (m_in.size() < end + 4 + length)
            return false;
        // Takes out just this answer. Bytes after it belong to the next one on the same
        // connection, as in recordKeepsNewest().
        m_in.remove(0, static_cast<int>(end + 4 + length));
        return true;
    }

    QUrl m_url;
    std::unique_ptr<QTcpSocket> m_socket;
    // Received bytes that have not been given out yet: part of an answer, or several answers in a
    // row.
    QByteArray m_in;
    bool m_ok = false;
};

// Opens a connection of its own for each call. If that fails, the Reply is empty with status 0, so
// a comparison with an HTTP status fails too.
Reply get(const QString& url, const QByteArray& extra = QByteArray(), int ms = 5000)
{
    const QUrl u(url);
    RawClient c(u);
    if (!c.ok())
        return Reply();
    // The path and the query keep their percent-encoding. The question mark is added only if the
    // address has a query, so an address cut before its signature is sent without one.
    c.sendGet(u.path(QUrl::FullyEncoded).toLatin1()
                  + (u.hasQuery() ? "?" + u.query(QUrl::FullyEncoded).toLatin1() : QByteArray()),
              extra);
    return c.read(ms);
}

QJsonObject header(const QString& uid)
{
    // Milliseconds since 1970 are far below 2^53, so the double holds them exactly.
    return QJsonObject{{QStringLiteral("seqno"), static_cast<double>(QDateTime::currentMSecsSinceEpoch())},
                       {QStringLiteral("user_id"), CloudFixture::kTestUserId},
                       {QStringLiteral("token"), CloudFixture::kTestToken},
                       {QStringLiteral("device_list"), QJsonArray{uid}}};
}

// flush and size are text while query_mode is a number. The simulator checks these types, and
// checks() has a row for each of the three sent as the wrong one.
QJsonObject listBody(const QString& uid, const QString& day)
{
    return QJsonObject{{QStringLiteral("header"), header(uid)},
                       {QStringLiteral("date"), day},
                       {QStringLiteral("flush"), QStringLiteral("0")},
                       {QStringLiteral("query_mode"), 0},
                       {QStringLiteral("size"), QStringLiteral("16")}};
}

QJsonObject entry(const QString& id, const QString& day)
{
    return QJsonObject{{QStringLiteral("event_id"), id},
                       {QStringLiteral("date"), day},
                       {QStringLiteral("bucket_name"), QStringLiteral("ocl-sim-bucket")},
                       {QStringLiteral("endpoint"), QStringLiteral("oss-sim-1")}};
}

// A deletion spells the key "endpoint", both at the top and in its entries, whereas playBody() has
// to use "end_point". The routes refuse the other's spelling.
QJsonObject deleteBody(const QString& uid, const QStringList& ids)
{
    QJsonArray list;
    for (const QString& id : ids)
        list.append(entry(id, kDay));
    return QJsonObject{{QStringLiteral("header"), header(uid)},
                       {QStringLiteral("date"), kDay},
                       {QStringLiteral("bucket_name"), QStringLiteral("ocl-sim-bucket")},
                       {QStringLiteral("endpoint"), QStringLiteral("oss-sim-1")},
                       {QStringLiteral("event_list"), list}};
}

QJsonObject playBody(const QString& uid, const QString& id)
{
    return QJsonObject{{QStringLiteral("header"), header(uid)},
                       {QStringLiteral("query_type"), 0},
                       {QStringLiteral("event_id"), id},
                       {QStringLiteral("bucket_name"), QStringLiteral("ocl-sim-bucket")},
                       {QStringLiteral("end_point"), QStringLiteral("oss-sim-1")},
                       {QStringLiteral("date"), kDay}};
}

// "key" or "header.key" set to value; an undefined value removes it.
QJsonObject edited(QJsonObject body, const QString& key, const QJsonValue& value)
{
    QJsonObject* target = &body;
    // toObject() gives a copy, so a change to the header reaches the body only through the insert
    // at the end. That insert also means that "header" as a whole cannot be replaced here, only
    // the keys inside it.
    QJsonObject head = body.value(QStringLiteral("header")).toObject();
    QString name = key;
    if (key.startsWith(QLatin1String("header."))) {
        target = &head;
        // "header." has 7 characters; what follows is the key inside the header.
        name = key.mid(7);
    }
    if (value.isUndefined())
        target->remove(name);
    else
        target->insert(name, value);
    body.insert(QStringLiteral("header"), head);
    return body;
}

QList<CloudEventRoutes::Event> events(int n, const QString& day = kDay, const QString& prefix = QStringLiteral("ev"))
{
    QList<CloudEventRoutes::Event> out;
    for (int i = 0; i < n; ++i) {
        CloudEventRoutes::Event e;
        e.eventId = QStringLiteral("%1-%2").arg(prefix).arg(i);
        e.date = day;
        // The events lie 97 seconds apart: number 1 is at 10:01:37 and number 39 at 11:03:03.
        // QTime wraps at midnight, so up to 520 events stay in ascending order.
        e.time = QTime(10, 0).addSecs(i * 97).toString(QStringLiteral("hh:mm:ss"));
        out.append(e);
    }
    return out;
}

// Gives an empty array when the file cannot be opened.
QByteArray fileBytes(const QString& relative)
{
    QFile f(QDir(CloudFixture::clipsDir()).filePath(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Capture 1 is the path, such as /media/video.mp4, and capture 2 the signature of 32 lower-case
// hex digits. The anchors make sig the only parameter and demand HTTPS with an explicit port.
const QRegularExpression kSigned(QStringLiteral("^https://127\\.0\\.0\\.1:\\d+(/[^?]+)\\?sig=([0-9a-f]{32})$"));

} // namespace

// The cloud recordings side of the simulator: the event routes' checks,
// pages and faults, the media routes' signatures, ranges, playlists and
// faults, and the core's bounds.
class TestCloudEventRoutes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void checks_data();
    void checks();
    void paging();
    void answerSwitches_data();
    void answerSwitches();
    void deletion();
    void playUrl();
    void ranges_data();
    void ranges();
    void playlists_data();
    void playlists();
    void bodyFaults();
    void inputBoundDuringStall();
    void recordKeepsNewest();
    void demoProgram();

private:
    // Sends to the main simulator of the class. Peers are reached through their own base address.
    CloudFixture::Answer post(const QString& path, const QJsonObject& body)
    {
        return CloudFixture::post(m_fixture.sim().baseUrl() + path, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    CloudFixture m_fixture;
};

void TestCloudEventRoutes::initTestCase()
{
    // Without the clips folder the set-up fails, and QtTest then runs none of the test functions.
    QVERIFY(!CloudFixture::clipsDir().isEmpty());
    QVERIFY(m_fixture.startWithAccount());
}

void TestCloudEventRoutes::init()
{
    // The reset comes first, so that events added or deleted by the row before are gone and ev-0
    // to ev-2 are the whole store.
    m_fixture.cloudEvents().reset();
    // ranges() and bodyFaults() leave their faults set and count on this call to remove them.
    m_fixture.media().clearFaults();
    m_fixture.cloudEvents().addEvents(kUid, events(3));
}

void TestCloudEventRoutes::checks_data()
{
    QTest::addColumn<QString>("path");
    // Takes the form edited() expects, with "header." in front for keys of the header. An empty
    // key leaves the body as it was built.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("field"); // "" when the request passes
    const QString list = CloudEventRoutes::kListPath, del = CloudEventRoutes::kDeletePath,
                  play = CloudEventRoutes::kPlayPath;
    // The undefined value tells edited() to remove the key, which is not the same as sending null.
    const QJsonValue gone(QJsonValue::Undefined);
    QTest::newRow("list as sent") << list << QString() << gone << QString();
    QTest::newRow("delete as sent") << del << QString() << gone << QString();
    QTest::newRow("play as sent") << play << QString() << gone << QString();
    QTest::newRow("wrong token") << list << "header.token" << QJsonValue("tok-other") << "header.token";
    QTest::newRow("no token") << play << "header.token" << gone << "header.token";
    QTest::newRow("other user id") << del << "header.user_id" << QJsonValue("4243") << "header.user_id";
    QTest::newRow("user id as number") << list << "header.user_id" << QJsonValue(4242) << "header.user_id";
    QTest::newRow("unknown camera") << list << "header.device_list" << QJsonValue(QJsonArray{"NOPE"})
                                    << "header.device_list";
    // Lists the same known camera twice, so it is the number of entries that is refused and not an
    // unknown id.
    QTest::newRow("two cameras") << play << "header.device_list" << QJsonValue(QJsonArray{kUid, kUid})
                                 << "header.device_list";
    QTest::newRow("flush as number") << list << "flush" << QJsonValue(0) << "flush";
    QTest::newRow("query_mode as text") << list << "query_mode" << QJsonValue("0") << "query_mode";
    QTest::newRow("size 20") << list << "size" << QJsonValue("20") << "size";
    QTest::newRow("size as number") << list << "size" << QJsonValue(16) << "size";
    QTest::newRow("bad date") << list << "date" << QJsonValue("30-12-2026") << "date";
    QTest::newRow("unknown marker") << list << "marker" << QJsonValue("mk-made-up") << "marker";
    QTest::newRow("marker as number") << list << "marker" << QJsonValue(1) << "marker";
    // The right key is present as well here, so the extra one is what the answer names. In the
    // entry row further down the right key is missing, and its name is reported instead.
    QTest::newRow("delete with end_point") << del << "end_point" << QJsonValue("oss-sim-1") << "end_point";
    QTest::newRow("delete without endpoint") << del << "endpoint" << gone << "endpoint";
    QTest::newRow("delete, empty list") << del << "event_list" << QJsonValue(QJsonArray()) << "event_list";
    QTest::newRow("delete, entry with end_point")
        << del << "event_list"
        << QJsonValue(QJsonArray{QJsonObject{
               {"event_id", "ev-0"}, {"date", kDay}, {"bucket_name", "ocl-sim-bucket"}, {"end_point", "oss-sim-1"}}})
        << "event_list.endpoint";
    QTest::newRow("play with endpoint") << play << "endpoint" << QJsonValue("oss-sim-1") << "endpoint";
    QTest::newRow("play without end_point") << play << "end_point" << gone << "end_point";
    QTest::newRow("query_type as text") << play << "query_type" << QJsonValue("0") << "query_type";
    QTest::newRow("play without date") << play << "date" << gone << "date";
}

void TestCloudEventRoutes::checks()
{
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, field);
    QJsonObject body = path == CloudEventRoutes::kListPath     ? listBody(kUid, kDay)
                       : path == CloudEventRoutes::kDeletePath ? deleteBody(kUid, {QStringLiteral("ev-0")})
                                                               : playBody(kUid, QStringLiteral("ev-0"));
    if (!key.isEmpty())
        body = edited(body, key, value);
    // Empties the record, so that request 0 below is the one this row sends.
    m_fixture.sim().clear();
    const CloudFixture::Answer a = post(path, body);
    const CloudSimRequest r = m_fixture.sim().requests().value(0);
    if (field.isEmpty()) {
        // A passing request has result 1 from the fixture and the error code "0" as text, not as a
        // number.
        QCOMPARE(a.result, 1);
        QCOMPARE(a.json.value(QStringLiteral("error_code")).toString(), QStringLiteral("0"));
        QVERIFY(!r.flagged);
    } else {
        // A bad request is refused as HTTP 400 with the name of the field, not through an
        // error_code. The flag on the recorded request is what anyFlagged() of the cloud list
        // tests looks for.
        QCOMPARE(a.errorString, QStringLiteral("HTTP 400"));
        QCOMPARE(QJsonDocument::fromJson(a.body).object().value(QStringLiteral("field")).toString(), field);
        QVERIFY(r.flagged);
    }
}

void TestCloudEventRoutes::paging()
{
    // The three events of init() have the ids ev-0 to ev-2, which the 40 new ones use again.
    m_fixture.cloudEvents().reset();
    m_fixture.cloudEvents().addEvents(kUid, events(40));
    // Two events on the next day, which must not show up in the pages of kDay.
    m_fixture.cloudEvents().addEvents(kUid, events(2, QStringLiteral("2026-12-31"), QStringLiteral("next")));
    QStringList ids;
    QString marker, firstMarker;
    QList<int> sizes;
    // Follows the markers as a client does: the first request has none, and each later one sends
    // the marker of the answer before. The limit of 5 pages ends the loop if the markers never
    // stop.
    do {
        QJsonObject body = listBody(kUid, kDay);
        if (!marker.isEmpty())
            body.insert(QStringLiteral("marker"), marker);
        const CloudFixture::Answer a = post(CloudEventRoutes::kListPath, body);
        QCOMPARE(a.result, 1);
        const QJsonArray page = a.json.value(QStringLiteral("image_info")).toArray();
        sizes << page.size();
        for (const QJsonValue& v : page) {
            const QJsonObject e = v.toObject();
            ids << e.value(QStringLiteral("event_id")).toString();
            QCOMPARE(e.value(QStringLiteral("date")).toString(), kDay);
            // The list answers with "end_point", although a deletion made from such an entry has
            // to send the value as "endpoint".
            QCOMPARE(e.value(QStringLiteral("end_point")).toString(), QStringLiteral("oss-sim-1"));
            QVERIFY(
                QTime::fromString(e.value(QStringLiteral("time")).toString(), QStringLiteral("hh:mm:ss")).isValid());
            QVERIFY2(kSigned.match(e.value(QStringLiteral("image_url")).toString()).hasMatch(),
                     qPrintable(e.value(QStringLiteral("image_url")).toString()));
        }
        marker = a.json.value(QStringLiteral("marker")).toString();
        // The last page leaves the key out instead of sending it empty. After 16 and 32 ids there
        // is a marker, after 40 there is none.
        QCOMPARE(a.json.contains(QStringLiteral("marker")), ids.size() < 40);
        if (firstMarker.isEmpty())
            firstMarker = marker;
    } while (!marker.isEmpty() && sizes.size() < 5);
    // 40 events in pages of 16 leave 8 for the third.
    QCOMPARE(sizes, QList<int>({16, 16, 8}));
    QCOMPARE(ids.first(), QStringLiteral("ev-0"));
    QCOMPARE(ids.last(), QStringLiteral("ev-39"));
    // A set of 40 shows that no event was given twice where two pages meet.
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 40);

    // A marker sent again gives its page again; it serves only its own camera and day.
    QJsonObject again = listBody(kUid, kDay);
    again.insert(QStringLiteral("marker"), firstMarker);
    const QJsonArray repeated = post(CloudEventRoutes::kListPath, again).json.value("image_info").toArray();
    QCOMPARE(repeated.size(), 16);
    // The first marker stands for the second page, which begins after ev-0 to ev-15.
    QCOMPARE(repeated.at(0).toObject().value("event_id").toString(), QStringLiteral("ev-16"));
    QJsonObject otherDay = listBody(kUid, QStringLiteral("2026-12-31"));
    otherDay.insert(QStringLiteral("marker"), firstMarker);
    QCOMPARE(post(CloudEventRoutes::kListPath, otherDay).errorString, QStringLiteral("HTTP 400"));
    // Adding an empty list makes the camera known. Its list is then empty, whereas an unknown
    // camera is refused with HTTP 400.
    m_fixture.cloudEvents().addEvents(QStringLiteral("CLOUDTEST00000000002"), {});
    QJsonObject otherCamera = listBody(QStringLiteral("CLOUDTEST00000000002"), kDay);
    QCOMPARE(post(CloudEventRoutes::kListPath, otherCamera).json.value("image_info"), QJsonValue(QJsonArray()));
    otherCamera.insert(QStringLiteral("marker"), firstMarker);
    QCOMPARE(post(CloudEventRoutes::kListPath, otherCamera).errorString, QStringLiteral("HTTP 400"));

    // The thumbnail behind its signature.
    const QString thumb = post(CloudEventRoutes::kListPath, listBody(kUid, QStringLiteral("2026-12-31")))
                              .json.value("image_info")
                              .toArray()
                              .at(0)
                              .toObject()
                              .value("image_url")
                              .toString();
    // Fetches the picture through the address exactly as the list gave it.
    const Reply image = get(thumb);
    QCOMPARE(image.status, 200);
    QCOMPARE(image.header("Content-Type"), QByteArray("image/jpeg"));
    QCOMPARE(image.body, fileBytes(QStringLiteral("thumb.jpg")));
    // The same address cut before the question mark has no signature and must be refused.
    QCOMPARE(get(thumb.left(thumb.indexOf(QLatin1Char('?')))).status, 403);
}

void TestCloudEventRoutes::answerSwitches_data()
{
    QTest::addColumn<QString>("path");
    // 0 to 3 set the error code of the route under test, 4 to 6 and 8 turn on a switch of their
    // own, and 7 sets nothing but asks for an event that does not exist.
    QTest::addColumn<int>("which");           // what to switch, see below
    QTest::addColumn<QByteArray>("expected"); // the answer's keys and values that matter, as JSON
    const QString list = CloudEventRoutes::kListPath, play = CloudEventRoutes::kPlayPath;
    QTest::newRow("text code") << list << 0 << QByteArray("{\"error_code\":\"E_CS_001\"}");
    QTest::newRow("number code") << play << 1 << QByteArray("{\"error_code\":5}");
    QTest::newRow("numeric success") << list << 2 << QByteArray("{\"error_code\":0}");
    QTest::newRow("no code") << list << 3 << QByteArray("{}");
    QTest::newRow("empty image_info") << list << 4 << QByteArray("{\"error_code\":\"0\",\"image_info\":[]}");
    QTest::newRow("image_info not an array")
        << list << 8 << QByteArray("{\"error_code\":\"0\",\"image_info\":{\"event_id\":\"ev-0\"}}");
    QTest::newRow("error_msg") << play << 5 << QByteArray("{\"error_code\":\"0\",\"error_msg\":\"fail\"}");
    QTest::newRow("empty video_info") << play << 6 << QByteArray("{\"error_code\":\"0\",\"video_info\":[]}");
    QTest::newRow("unknown event") << play << 7 << QByteArray("{\"error_code\":\"E_CS_0404\"}");
}

void TestCloudEventRoutes::answerSwitches()
{
    QFETCH(QString, path);
    QFETCH(int, which);
    QFETCH(QByteArray, expected);
    CloudEventRoutes::Switches s;
    // A reference into s, so the cases that set an error code change the list or the play answer,
    // whichever this row posts to.
    CloudEventRoutes::Answer& a = path == CloudEventRoutes::kListPath ? s.list : s.play;
    switch (which) {
    case 0:
        a.errorCode = QStringLiteral("E_CS_001");
        break;
    case 1:
        a.errorCode = 5;
        break;
    case 2:
        a.errorCode = 0;
        break;
    case 3:
        // An undefined value makes the simulator leave error_code out of its answer.
        a.errorCode = QJsonValue(QJsonValue::Undefined);
        break;
    case 4:
        s.emptyImageInfo = true;
        break;
    case 5:
        s.playErrorMsg = QStringLiteral("fail");
        break;
    case 6:
        s.emptyVideoInfo = true;
        break;
    case 8:
        s.imageInfoNotArray = true;
        break;
    default:
        break;
    }
    m_fixture.cloudEvents().setSwitches(s);
    const QJsonObject body = path == CloudEventRoutes::kListPath
                                 ? listBody(kUid, kDay)
                                 : playBody(kUid, which == 7 ? QStringLiteral("ev-missing") : QStringLiteral("ev-0"));
    const CloudFixture::Answer answer = post(path, body);
    // The result is 1 in all rows, failing codes included: the HTTP exchange succeeds and the
    // error is found only in the JSON.
    QCOMPARE(answer.result, 1);
    const QJsonObject want = QJsonDocument::fromJson(expected).object();
    // Compares just the keys the row names, so the answer may hold more. JSON values of different
    // types are unequal, which keeps the number 0 apart from the text "0".
    for (auto it = want.begin(); it != want.end(); ++it) {
        if (it.value().isObject()) // only the keys given
            QCOMPARE(answer.json.value(it.key()).toObject().value("event_id"), it.value().toObject().value("event_id"));
        else
            QCOMPARE(answer.json.value(it.key()), it.value());
    }
    // The "no code" row expects an empty object, so the loop above checks nothing for it and this
    // line does the work.
    QCOMPARE(answer.json.contains(QStringLiteral("error_code")), want.contains(QStringLiteral("error_code")));
    if (which <= 1) // a failing code comes alone
        QCOMPARE(answer.json.size(), 1);
}

void TestCloudEventRoutes::deletion()
{
    // The store now holds five events: ev-0 to ev-2, more-0 and more-1.
    m_fixture.cloudEvents().addEvents(kUid, events(2, kDay, QStringLiteral("more")));
    CloudEventRoutes::Switches s;
    s.partialDelete = true;
    m_fixture.cloudEvents().setSwitches(s);
    m_fixture.sim().clear();
    // Three stored events and one that is not in the store, to see how both kinds are reported.
    const QStringList asked = {"ev-0", "ev-1", "more-0", "gone-9"};
    const CloudFixture::Answer a = post(CloudEventRoutes::kDeletePath, deleteBody(kUid, asked));
    QCOMPARE(a.result, 1);
    QStringList results;
    for (const QJsonValue& v : a.json.value(QStringLiteral("eventResultList")).toArray())
        results << v.toObject().value("event_id").toString() + "=" + v.toObject().value("result").toString();
    // The results come in the order asked, one for each id. ev-1 fails although it is stored,
    // which is the partial deletion; gone-9 was never there.
    QCOMPARE(results, QStringList({"ev-0=success", "ev-1=fail", "more-0=success", "gone-9=fail"}));
    QStringList left;
    for (const CloudEventRoutes::Event& e : m_fixture.cloudEvents().events(kUid, kDay))
        left << e.eventId;
    // Only the two events reported as deleted are gone; ev-1 failed and must stay.
    QCOMPARE(left, QStringList({"ev-1", "ev-2", "more-1"}));
    QCOMPARE(m_fixture.sim().requests().value(0).json.object().value("endpoint").toString(),
             QStringLiteral("oss-sim-1"));

    // A refused deletion removes nothing.
    s = CloudEventRoutes::Switches();
    s.remove.errorCode = QStringLiteral("E_CS_002");
    m_fixture.cloudEvents().setSwitches(s);
    // Comparing the whole object shows that a failing code comes without a result list.
    QCOMPARE(post(CloudEventRoutes::kDeletePath, deleteBody(kUid, {"ev-1"})).json,
             QJsonObject({{"error_code", "E_CS_002"}}));
    // The three events left by the partial deletion are still there, ev-1 among them.
    QCOMPARE(m_fixture.cloudEvents().events(kUid, kDay).size(), 3);
}

void TestCloudEventRoutes::playUrl()
{
    CloudEventRoutes::Event two;
    two.eventId = QStringLiteral("two-lens");
    two.date = kDay;
    two.time = QStringLiteral("11:00:00");
    // A folder name leads to a playlist address, /hls/av/index.m3u8, while the file name below
    // leads to one under /media/.
    two.clip = QStringLiteral("hls/av");
    two.secondClip = QStringLiteral("video.mp4");
    m_fixture.cloudEvents().addEvents(kUid, {two});
    const CloudFixture::Answer a = post(CloudEventRoutes::kPlayPath, playBody(kUid, two.eventId));
    QCOMPARE(a.json.value("error_msg").toString(), QStringLiteral("success"));
    // The first lens is found in the index_info object, the second in entry 0 of the video_info
    // array.
    const QString first = a.json.value("index_info").toObject().value("play_url").toString();
    const QString second = a.json.value("video_info").toArray().at(0).toObject().value("play_url").toString();
    const QRegularExpressionMatch m1 = kSigned.match(first), m2 = kSigned.match(second);
    QVERIFY2(m1.hasMatch(), qPrintable(first));
    QVERIFY2(m2.hasMatch(), qPrintable(second));
    QCOMPARE(m1.captured(1), QStringLiteral("/hls/av/index.m3u8"));
    QCOMPARE(m2.captured(1), QStringLiteral("/media/video.mp4"));
    // Each address has its own signature, and asking again gives a new one, so addresses of the
    // same clip cannot be compared as text.
    QVERIFY(m1.captured(2) != m2.captured(2));
    const QString again = post(CloudEventRoutes::kPlayPath, playBody(kUid, two.eventId))
                              .json.value("index_info")
                              .toObject()
                              .value("play_url")
                              .toString();
    QVERIFY(kSigned.match(again).captured(2) != m1.captured(2));
    // Fetched after a newer answer was given, which shows that the earlier signature still holds.
    QCOMPARE(get(second).body, fileBytes(QStringLiteral("video.mp4")));

    // Another bucket is another event.
    QJsonObject wrongBucket = playBody(kUid, two.eventId);
    // The request is well formed, so it is not refused with HTTP 400. It merely finds no event,
    // which the error code reports.
    wrongBucket.insert(QStringLiteral("bucket_name"), QStringLiteral("other"));
    QCOMPARE(post(CloudEventRoutes::kPlayPath, wrongBucket).json.value("error_code").toString(),
             QStringLiteral("E_CS_0404"));
    // A base of the test's choosing, such as a plain-HTTP one.
    CloudEventRoutes::Switches s;
    s.mediaBase = QStringLiteral("http://127.0.0.1:9");
    m_fixture.cloudEvents().setSwitches(s);
    // The chosen base replaces just the front of the address; the path and the signature follow as
    // usual. Nothing is fetched from it.
    QVERIFY(post(CloudEventRoutes::kPlayPath, playBody(kUid, two.eventId))
                .json.value("index_info")
                .toObject()
                .value("play_url")
                .toString()
                .startsWith(QLatin1String("http://127.0.0.1:9/hls/av/index.m3u8?sig=")));
}

void TestCloudEventRoutes::ranges_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<bool>("noRange");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("first"); // of the body in the file; -1 none
    QTest::addColumn<qint64>("last");  // -1: the file's last byte
    QTest::newRow("whole") << QByteArray() << false << 200 << qint64(0) << qint64(-1);
    QTest::newRow("first 100") << QByteArray("bytes=0-99") << false << 206 << qint64(0) << qint64(99);
    QTest::newRow("from 1000") << QByteArray("bytes=1000-") << false << 206 << qint64(1000) << qint64(-1);
    // -10 stands for ten bytes before the end, since the size of the file is not known here.
    // ranges() turns it into size - 10.
    QTest::newRow("last 10") << QByteArray("bytes=-10") << false << 206 << qint64(-10) << qint64(-1);
    QTest::newRow("past the end") << QByteArray("bytes=99999999-") << false << 416 << qint64(-1) << qint64(-1);
    // An end beyond the file is cut to its last byte, while a start beyond it, as in the row
    // above, is an error.
    QTest::newRow("end beyond size") << QByteArray("bytes=5-99999999") << false << 206 << qint64(5) << qint64(-1);
    // The server acts as if it knew no ranges: status 200 and the whole file, although 100 bytes
    // were asked for.
    QTest::newRow("ranges ignored") << QByteArray("bytes=0-99") << true << 200 << qint64(0) << qint64(-1);
}

void TestCloudEventRoutes::ranges()
{
    QFETCH(QByteArray, range);
    QFETCH(bool, noRange);
    QFETCH(int, status);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    const QByteArray file = fileBytes(QStringLiteral("av-moovlast.mp4"));
    // Shows that the clip was read and is long enough for the row that starts at byte 1000.
    QVERIFY(file.size() > 1000);
    const qint64 size = file.size();
    // -1 means that no body is expected and stays as it is; lower values count from the end of the
    // file.
    if (first < -1)
        first += size;
    if (last < 0)
        last = size - 1;
    if (noRange)
        m_fixture.media().setFault(QStringLiteral("/media/av-moovlast.mp4"), {MediaRoutes::Fault::NoRange});
    const Reply r = get(m_fixture.mediaUrl(QStringLiteral("av-moovlast.mp4")),
                        range.isEmpty() ? QByteArray() : "Range: " + range + "\r\n");
    QCOMPARE(r.status, status);
    if (status == 416) {
        // A refused range names only the size, so that the client can ask again within it.
        QCOMPARE(r.header("Content-Range"), "bytes */" + QByteArray::number(size));
        return;
    }
    QCOMPARE(r.header("Content-Type"), QByteArray("video/mp4"));
    QCOMPARE(r.header("Accept-Ranges"), noRange ? QByteArray() : QByteArray("bytes"));
    // Both ends of a range are included, so 0 to 99 is 99 - 0 + 1 = 100 bytes.
    QCOMPARE(r.body, file.mid(static_cast<int>(first), static_cast<int>(last - first + 1)));
    if (status == 206)
        QCOMPARE(r.header("Content-Range"), QStringLiteral("bytes %1-%2/%3").arg(first).arg(last).arg(size).toLatin1());

    // Without a signature, or with one the simulator never gave: 403.
    const QString url = m_fixture.mediaUrl(QStringLiteral("av-moovlast.mp4"));
    QCOMPARE(get(url.left(url.indexOf(QLatin1Char('?')))).status, 403);
    // The signature has the right form, 32 hex digits, so only a look at the ones really given can
    // refuse it.
    QCOMPARE(get(url.left(url.indexOf(QLatin1Char('='))) + QStringLiteral("=0123456789abcdef0123456789abcdef")).status,
             403);
    // A valid signature for a clip that does not exist gives 404, which keeps the two reasons for
    // a refusal apart.
    QCOMPARE(get(m_fixture.sim().baseUrl() + "/media/nothing.mp4?sig=" + m_fixture.media().sign()).status, 404);
}

void TestCloudEventRoutes::playlists_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("as made") << int(MediaRoutes::Fault::None);
    QTest::newRow("no end marker") << int(MediaRoutes::Fault::NoEndList);
    QTest::newRow("segments at a peer") << int(MediaRoutes::Fault::SegmentsAt);
    QTest::newRow("a file entry") << int(MediaRoutes::Fault::FileEntry);
}

void TestCloudEventRoutes::playlists()
{
    QFETCH(int, fault);
    CloudSim* peer = m_fixture.startPeer(CloudSim::Certificate::Good, true);
    QVERIFY(peer);
    MediaRoutes::PathFault f;
    f.fault = static_cast<MediaRoutes::Fault>(fault);
    // The text is where the segments are to be fetched from. It is set in every row, but the
    // expected entries name the peer only with SegmentsAt.
    f.text = peer->baseUrl();
    m_fixture.media().setFault(QStringLiteral("/hls/av/index.m3u8"), f);
    const QString url = m_fixture.mediaUrl(QStringLiteral("hls/av"));
    // Skips the 4 characters of "sig=" to get the bare signature, which the segment entries must
    // repeat.
    const QString sig = url.mid(url.indexOf(QLatin1String("sig=")) + 4);
    const Reply r = get(url);
    m_fixture.media().clearFaults();
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("Content-Type"), QByteArray("application/vnd.apple.mpegurl"));
    QStringList entries;
    // In a playlist, lines starting with # are tags or comments; the other lines that are not
    // empty are the segments.
    for (const QByteArray& line : r.body.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            entries << QString::fromUtf8(line);
    }
    QCOMPARE(entries.size(), 4);
    QCOMPARE(r.body.contains("#EXT-X-ENDLIST"), f.fault != MediaRoutes::Fault::NoEndList);
    for (int i = 0; i < entries.size(); ++i) {
        // Entries are relative to the playlist and carry its signature. Without it a player
        // following them would be refused.
        QString want = QStringLiteral("seg%1.ts?sig=%2").arg(i).arg(sig);
        if (f.fault == MediaRoutes::Fault::SegmentsAt)
            want = peer->baseUrl() + QStringLiteral("/hls/av/") + want;
        // Only the first entry is turned into a file address. The segment fetched below is the
        // second, so that check works in this row as well.
        if (f.fault == MediaRoutes::Fault::FileEntry && i == 0)
            want = QStringLiteral("file://") + QDir(CloudFixture::clipsDir()).absoluteFilePath("hls/av/seg0.ts");
        QCOMPARE(entries.at(i), want);
    }
    // The segment behind its entry, from whichever simulator it names.
    const QString segment = f.fault == MediaRoutes::Fault::SegmentsAt
                                ? entries.at(1)
                                : m_fixture.sim().baseUrl() + "/hls/av/" + entries.at(1);
    // With SegmentsAt this goes to the peer with a signature from the main simulator, and the peer
    // is expected to accept it.
    const Reply s = get(segment);
    QCOMPARE(s.status, 200);
    QCOMPARE(s.header("Content-Type"), QByteArray("video/mp2t"));
    QCOMPARE(s.body, fileBytes(QStringLiteral("hls/av/seg1.ts")));
    // The peer has to live until here, because the segment may have come from it.
    m_fixture.stopPeers();
}

void TestCloudEventRoutes::bodyFaults()
{
    const QString path = QStringLiteral("/media/av.mp4");
    const qint64 size = fileBytes(QStringLiteral("av.mp4")).size();
    const QUrl url(m_fixture.mediaUrl(QStringLiteral("av.mp4")));
    // Path and query as sent in the request line, for the client that must keep its connection
    // open to be looked at afterwards.
    const QByteArray target = (url.path() + "?" + url.query()).toLatin1();

    // stallAfter: the head and n bytes, then nothing, the connection open.
    m_fixture.media().setFault(path, {MediaRoutes::Fault::StallAfter, 1000});
    RawClient stalled(url);
    QVERIFY(stalled.ok());
    stalled.sendGet(target);
    // The answer never becomes whole, so this takes the full 1500 ms and returns what came until
    // then.
    Reply r = stalled.read(1500);
    QCOMPARE(r.status, 200);
    // The head promises the whole file, so a client cannot tell from it that only 1000 bytes will
    // follow.
    QCOMPARE(r.header("Content-Length").toLongLong(), size);
    QCOMPARE(r.body.size(), 1000);
    QVERIFY(!r.closed);
    QCOMPARE(stalled.socket().state(), QAbstractSocket::ConnectedState);

    // closeMidBody: half, then the server closes.
    m_fixture.media().setFault(path, {MediaRoutes::Fault::CloseMidBody});
    // The read ends as soon as the server closes and does not use up its 3 seconds.
    r = get(url.toString(), QByteArray(), 3000);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body.size(), size / 2);
    QVERIFY(r.closed);

    // stall, limited to one request: nothing, then the next request is served.
    m_fixture.media().setFault(path, {MediaRoutes::Fault::Stall, 0, QString(), 1});
    r = get(url.toString(), QByteArray(), 800);
    // Not even a status line came, yet the connection is still open: the client sees silence, not
    // an error.
    QCOMPARE(r.status, 0);
    QVERIFY(!r.closed);
    // The 1 in the fault limits it to one request, so the same address now gives the whole file.
    QCOMPARE(get(url.toString()).body.size(), size);
}

// A client that keeps sending while its answer is held back must be cut off once the simulator has
// buffered its limit, or the buffer would grow without end.
void TestCloudEventRoutes::inputBoundDuringStall()
{
    CloudSim* peer = m_fixture.startPeer(CloudSim::Certificate::Good, true);
    QVERIFY(peer);
    peer->setResponse("GET", "/stall", CloudSimResponse::faulty(CloudSimResponse::Fault::Stall));
    RawClient c(QUrl(peer->baseUrl()));
    QVERIFY(c.ok());
    c.sendGet("/stall");
    // The request has to be taken in first, so that all that follows counts as input waiting
    // behind a pending answer.
    QVERIFY(peer->waitForRequests(1, 5000));
    // Keep sending while the answer is pending, until the server cuts us off.
    const QByteArray chunk(1 << 20, 'j');
    qint64 sent = 0;
    // 64 MiB plus 64 KiB, together 67174400 bytes.
    const qint64 bound = 64 * 1024 * 1024 + 64 * 1024;
    QElapsedTimer clock;
    clock.start();
    // Normally ends when the server disconnects. The cap of three times the bound and the minute
    // keep the test finite if it does not.
    while (c.socket().state() == QAbstractSocket::ConnectedState && sent < 3 * bound && clock.elapsed() < 60000) {
        // Holds back new data while 4 MiB or more are queued, so that sent stays close to what has
        // really left this side.
        if (c.socket().bytesToWrite() < 4 * chunk.size()) {
            c.socket().write(chunk);
            sent += chunk.size();
        }
        c.socket().waitForBytesWritten(50);
    }
    QCOMPARE(c.socket().state(), QAbstractSocket::UnconnectedState);
    QVERIFY2(sent > bound, qPrintable(QString::number(sent)));
    // sent counts what was handed to the socket, including bytes still in buffers on the way, so
    // it may pass the bound by up to 32 MiB.
    QVERIFY2(sent < bound + 32 * 1024 * 1024, qPrintable(QString::number(sent)));
    // The bytes sent afterwards must not be taken for another request.
    QCOMPARE(peer->requests().size(), 1);
    m_fixture.stopPeers();
}

void TestCloudEventRoutes::recordKeepsNewest()
{
    CloudSim* peer = m_fixture.startPeer(CloudSim::Certificate::Good, true);
    QVERIFY(peer);
    peer->setResponse("GET", "/n", CloudSimResponse::json("{}"));
    RawClient c(QUrl(peer->baseUrl()));
    QVERIFY(c.ok());
    // 50 more than the 10000 requests the record keeps, so exactly the first batch has to drop out
    // and i=50 becomes the oldest.
    const int total = 10050;
    const int batch = 50; // pipelined, a batch at a time
    int answered = 0;
    QElapsedTimer clock;
    clock.start();
    // answered == i holds only if all earlier batches were answered in full, so the loop stops at
    // the first gap instead of waiting on further ones.
    for (int i = 0; i < total && answered == i && clock.elapsed() < 120000; i += batch) {
        QByteArray requests;
        for (int k = i; k < i + batch; ++k)
            requests += "GET /n?i=" + QByteArray::number(k) + " HTTP/1.1\r\nHost: x\r\n\r\n";
        c.socket().write(requests);
        // The answers of a batch may arrive together. Each read() takes one off the buffer and
        // leaves the rest for the next.
        for (int k = 0; k < batch && c.read(5000).status == 200; ++k)
            ++answered;
    }
    QCOMPARE(answered, total);
    const QList<CloudSimRequest> kept = peer->requests();
    QCOMPARE(kept.size(), 10000);
    QCOMPARE(kept.first().query, QStringLiteral("i=50"));
    QCOMPARE(kept.last().query, QStringLiteral("i=10049"));
    m_fixture.stopPeers();
}

// The program with the demo scenario and the clips, checked by curl and
// ffprobe as a developer would.
void TestCloudEventRoutes::demoProgram()
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (curl.isEmpty() || ffprobe.isEmpty())
        QSKIP("curl or ffprobe is not installed (scripts/install-deps adds them)");
    const QString source = QString::fromUtf8(qgetenv("OCL_SOURCE_DIR"));
    const QString binary = QString::fromUtf8(qgetenv("OCL_BINARY_DIR"));
    QFile scenarioFile(QDir(source).filePath(QStringLiteral("sim/cloud/demo-scenario.json")));
    QVERIFY(scenarioFile.open(QIODevice::ReadOnly));
    const QJsonObject scenario = QJsonDocument::fromJson(scenarioFile.readAll()).object();
    const QJsonObject account = scenario.value("accounts").toArray().at(0).toObject();
    const QJsonObject cameras = scenario.value("cloudEvents").toObject();
    QVERIFY(!cameras.isEmpty());
    // keys() is sorted, so this is the camera with the lowest id, whatever the order in the
    // scenario file.
    const QString uid = cameras.keys().first();
    const QJsonObject event = cameras.value(uid).toArray().at(0).toObject();

    QProcess sim;
    sim.start(QDir(binary).filePath(QStringLiteral("sim/cloud/cloudsim")),
              {"--scenario", scenarioFile.fileName(), "--certs", CloudFixture::certDir(), "--clips",
               CloudFixture::clipsDir()});
    // The program writes its port as the first line of its output, so a readable line also shows
    // that it is running.
    QVERIFY(ocltest::waitUntil([&] { return sim.canReadLine(); }, 10000));
    const int port = sim.readLine().trimmed().toInt();
    QVERIFY(port > 0);
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(port);
    const QString ca = QDir(CloudFixture::certDir()).filePath(QStringLiteral("ca.crt"));
    // Gives only the standard output. A program that fails or does not start is noticed by the
    // checks on that text.
    auto run = [](const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(30000);
        return p.readAllStandardOutput();
    };
    const QJsonObject body{
        {"header", QJsonObject{{"seqno", 1767225600000.0},
                               {"user_id", account.value("user_id")},
                               {"token", account.value("token")},
                               {"device_list", QJsonArray{uid}}}},
        {"query_type", 0},
        {"event_id", event.value("event_id")},
        {"bucket_name", event.value("bucket_name").toString(QStringLiteral("ocl-sim-bucket"))},
        {"end_point", event.value("end_point").toString(QStringLiteral("oss-sim-1"))},
        {"date", QDate::currentDate().addDays(-event.value("daysAgo").toInt()).toString("yyyy-MM-dd")}};
    const QByteArray answer =
        run(curl, {"-sS", "--noproxy", "*", "--cacert", ca, "-H", "Content-Type: application/json", "--data",
                   QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)),
                   base + CloudEventRoutes::kPlayPath});
    const QString url =
        QJsonDocument::fromJson(answer).object().value("index_info").toObject().value("play_url").toString();
    // The address must lie under /media/, so the first event of that camera has to name a single
    // file and not a playlist folder.
    QVERIFY2(url.startsWith(base + QStringLiteral("/media/")), answer.constData());
    // ffprobe checks the certificate as well, and the csv format without a section name prints one
    // bare codec name per line.
    const QByteArray streams = run(ffprobe, {"-v", "error", "-tls_verify", "1", "-ca_file", ca, "-show_entries",
                                             "stream=codec_name", "-of", "csv=p=0", url});
    QCOMPARE(streams.trimmed().split('\n'), QList<QByteArray>({"h264", "aac"}));
    // The body is thrown away; curl prints only the status and the number of bytes received, here
    // 206 and 100 for bytes 0 to 99.
    const QByteArray ranged = run(curl, {"-sS", "--noproxy", "*", "--cacert", ca, "-r", "0-99", "-o", "/dev/null", "-w",
                                         "%{http_code} %{size_download}", url});
    QCOMPARE(ranged, QByteArray("206 100"));
    const QByteArray unsigned_ = run(curl, {"-sS", "--noproxy", "*", "--cacert", ca, "-o", "/dev/null", "-w",
                                            "%{http_code}", url.left(url.indexOf(QLatin1Char('?')))});
    QCOMPARE(unsigned_, QByteArray("403"));
    sim.terminate();
    // Also checks that the program ends within 5 seconds of being asked to.
    QVERIFY(sim.waitForFinished(5000));
}

OCL_TEST_CORE_MAIN(TestCloudEventRoutes)
#include "tst_cloudeventroutes.moc"
