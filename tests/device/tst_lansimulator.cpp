// The simulated LAN cameras: search answers from each camera's own address
// with the 576-byte record (and the cut, padded, doubled and bad-name
// faults), no answer to anything but our request; the three local HTTP
// routes with their keys and faults; the configuration's refusals; and the
// camera-simulator executable with lan-probe and curl.
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include "cloudsim.h"
#include "lanfixture.h"
#include "lanresponder.h"
#include "ocltestmain.h"

using ocltest::LanFixture;

namespace {
// The three uids belong to cameras 0, 1 and 2 in the order in which initTestCase starts them; the
// tests turn an index into a uid by that order.
const QString kOne = QStringLiteral("LANSIM00000000000001");
const QString kTwo = QStringLiteral("LANSIM00000000000002");
const QString kThree = QStringLiteral("LANSIM00000000000003");
const QString kUserKey = LanFixture::defaultUserKey();
// The client's step-3 query (json_string percent-encoded) with a user key.
QString confQuery(const QString& key)
{
    // Decoded, the json_string is {"UIDInfo":{"AuthKey":""}}. The key goes in through a named
    // placeholder because arg() would take sequences such as %22 for numbered place markers and
    // damage the encoding.
    return QStringLiteral("singleCMD=GetJsonConf&userid=admin&userkey={key}&json_string="
                          "%7B%22UIDInfo%22%3A%7B%22AuthKey%22%3A%22%22%7D%7D")
        .replace(QLatin1String("{key}"), key);
}

// One datagram as it arrived: the sender's address, which tells the cameras apart, and the bytes
// uncut.
struct Answer
{
    QString ip;
    QByteArray data;
};

// Reads the bytes between two offsets up to the first NUL. Padding or cutting to 576 first lets
// the same offsets serve cut and padded answers. A slot without a NUL comes back whole.
QByteArray field(const QByteArray& record, int from, int to)
{
    const QByteArray f = record.leftJustified(576, '\0', true).mid(from, to - from);
    const int nul = f.indexOf('\0');
    return nul < 0 ? f : f.left(nul);
}

// Removes the HTML around the JSON so that it can be parsed. A body without these tags passes
// unchanged.
QByteArray unwrap(QByteArray body)
{
    for (const char* tag : {"<html>", "</html>", "</br>", "<br>", "<h2>", "</h2>"})
        body.replace(tag, "");
    return body;
}

// Copy of what the tests need from a reply, so that the reply object can be disposed of in get().
// A status of 0 means that no HTTP status was received.
struct HttpResult
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray location;
    bool finished = false;
};
} // namespace

// Lets the two types be columns of test data and be fetched again.
Q_DECLARE_METATYPE(LanFaults)
Q_DECLARE_METATYPE(LanRouteFault::Kind)

class TestLanSimulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void searchAnswers_data();
    void searchAnswers();
    void otherPacketsGetNoAnswer_data();
    void otherPacketsGetNoAnswer();
    void routes_data();
    void routes();
    void routeFaults_data();
    void routeFaults();
    void configRefusals_data();
    void configRefusals();
    void listenAddressesAndTakenPorts();
    void executableWithProbeAndCurl();

private:
    // The second argument is the number of answers to wait for, not a limit: later ones are
    // returned as well, so that the caller's count notices them.
    QList<Answer> search(const QByteArray& packet, int expected);
    HttpResult get(const QString& url, int timeoutMs = 5000);

    LanFixture m_lan;
    QNetworkAccessManager m_net;
};

void TestLanSimulator::initTestCase()
{
    // The cameras differ on purpose, and the data rows depend on it: camera 1 has two lenses,
    // camera 0 gets an extra feature and camera 2 answers "N" to isquery.
    QVector<CameraConfig> cameras{LanFixture::camera(kOne, "pw-one", "JA-C5", "00:11:22:33:44:55"),
                                  LanFixture::camera(kTwo, "pw-two", "CJAX", "aa:bb:cc:dd:ee:01", 2),
                                  LanFixture::camera(kThree, "pw-three", "JA-C5", "aa:bb:cc:dd:ee:02")};
    cameras[0].lan.features = QJsonObject{{"10063", "1"}};
    cameras[2].lan.isquery = QStringLiteral("N");
    QVERIFY(m_lan.start(cameras));
    QVERIFY(m_lan.searchPort() != 0);
    // The ports are known only after the start, so the tests build their URLs from these getters.
    // Both HTTP ports are shared by the cameras, which differ by address.
    QVERIFY(m_lan.httpPort() != 0 && m_lan.featuresPort() != 0 && m_lan.httpPort() != m_lan.featuresPort());
    QCOMPARE(m_lan.platformKeys().value("Platform/lanBroadcastPort").toInt(), int(m_lan.searchPort()));
    // A 302 is to be seen as such. If redirects were followed, the redirect row would get the
    // status of the target and the check that the target was not requested would fail.
    m_net.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void TestLanSimulator::cleanup()
{
    // The tests compare absolute numbers, such as one request packet or one HTTP request, so
    // counts must not carry over. Faults set for a camera must not reach the next row either.
    m_lan.clear();
}

QList<Answer> TestLanSimulator::search(const QByteArray& packet, int expected)
{
    QUdpSocket socket;
    // Port 0 lets the system pick a free port, to which the cameras then send their answers.
    if (!socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        return {};
    QList<Answer> answers;
    connect(&socket, &QUdpSocket::readyRead, this, [&] {
        // readyRead may come once for several datagrams, so the loop empties the socket; otherwise
        // answers could stay unread.
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            answers.append({QHostAddress(d.senderAddress().toIPv4Address()).toString(), d.data()});
        }
    });
    // Taken before sending, so that this packet's arrival shows as an increase.
    const int before = m_lan.packets();
    // The broadcast address of the loopback network reaches the cameras on their different 127.x
    // addresses with a single datagram.
    socket.writeDatagram(packet, QHostAddress(QStringLiteral("127.255.255.255")), m_lan.searchPort());
    // With 0 expected answers, the arrival of the packet at the simulator ends the wait. That way
    // silence is judged after the packet was really received.
    ocltest::waitUntil([&] { return m_lan.packets() > before && answers.size() >= expected; }, 3000);
    QTest::qWait(200); // nothing more comes
    return answers;
}

HttpResult TestLanSimulator::get(const QString& url, int timeoutMs)
{
    QNetworkRequest request{QUrl(url)};
    // Ends a request that the server leaves open, as the stall fault does.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = m_net.get(request);
    HttpResult r;
    // Waits two seconds longer than the request's own limit, so that a stalled request ends by
    // that limit and is reported as finished.
    ocltest::waitUntil([&] { return reply->isFinished(); }, timeoutMs + 2000);
    r.finished = reply->isFinished();
    // Without a response the attribute is invalid and converts to 0.
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.error = reply->error();
    // An aborted reply is closed and cannot be read. Status, body and header are taken before the
    // abort() below, since that closes the reply too.
    if (reply->isOpen())
        r.body = reply->readAll();
    r.location = reply->rawHeader("Location");
    reply->abort();
    // The reply came from the access manager but is the caller's to free; deleteLater() leaves
    // that to the event loop, after signals still under way.
    reply->deleteLater();
    return r;
}

void TestLanSimulator::searchAnswers_data()
{
    QTest::addColumn<LanFaults>("faults"); // of the second camera
    QTest::addColumn<QList<int>>("sizes"); // of the second camera's answers
    QTest::addColumn<QByteArray>("name");  // in its answers
    QTest::addColumn<QStringList>("uids");

    const LanFaults none;
    QTest::newRow("plain") << none << QList<int>{576} << QByteArray("CJAX") << QStringList{kTwo};
    // The name and the 20-character uid end well before byte 300, so a cut answer still carries
    // both.
    LanFaults cut;
    cut.recordSize = 300;
    QTest::newRow("300 bytes") << cut << QList<int>{300} << QByteArray("CJAX") << QStringList{kTwo};
    LanFaults padded;
    padded.recordSize = 800;
    QTest::newRow("800 bytes") << padded << QList<int>{800} << QByteArray("CJAX") << QStringList{kTwo};
    // Two answers from one address, the configured uid first. The check compares them in the order
    // of arrival.
    LanFaults second;
    second.secondUid = QStringLiteral("OTHERUID000000000009");
    QTest::newRow("second uid") << second << QList<int>{576, 576} << QByteArray("CJAX")
                                << QStringList{kTwo, second.secondUid};
    LanFaults bad;
    bad.badNameBytes = true;
    // The literal is split because \x takes all hexadecimal digits that follow: "\x01AX" would be
    // read as \x01A and then X.
    QTest::newRow("bad name bytes") << bad << QList<int>{576}
                                    << QByteArray("CJ\x01"
                                                  "AX")
                                    << QStringList{kTwo};
    LanFaults silent;
    silent.searchSilent = true;
    QTest::newRow("silent") << silent << QList<int>{} << QByteArray() << QStringList{};
}

void TestLanSimulator::searchAnswers()
{
    QFETCH(LanFaults, faults);
    QFETCH(QList<int>, sizes);
    QFETCH(QByteArray, name);
    QFETCH(QStringList, uids);
    m_lan.setFaults(kTwo, faults);
    // The other two cameras have no fault, so two answers are added to those expected of the
    // second one. The silent row therefore expects two in total.
    const QList<Answer> answers = search(LanResponder::request(), 2 + sizes.size());
    QCOMPARE(answers.size(), 2 + sizes.size());
    QCOMPARE(m_lan.requestPackets(), 1);

    // The other two answer whole, each from its own address.
    const QStringList macs{"00:11:22:33:44:55", "aa:bb:cc:dd:ee:01", "aa:bb:cc:dd:ee:02"};
    const QStringList all{kOne, kTwo, kThree};
    QList<int> seen;
    QStringList seenUids;
    for (const Answer& a : answers) {
        // The sender's address alone identifies the camera. An address that belongs to none of
        // them gives -1 and fails with that address in the message.
        const int camera = a.ip == LanFixture::address(0)   ? 0
                           : a.ip == LanFixture::address(1) ? 1
                           : a.ip == LanFixture::address(2) ? 2
                                                            : -1;
        QVERIFY2(camera >= 0, qPrintable(a.ip));
        QCOMPARE(a.data.left(8), QByteArray("OCLR\x01\0\0\0", 8));
        QCOMPARE(field(a.data, 8, 56), macs.at(camera).toLatin1());
        if (camera != 1) {
            QCOMPARE(a.data.size(), 576);
            QCOMPARE(field(a.data, 56, 120), QByteArray("JA-C5"));
            QCOMPARE(field(a.data, 120, 576), all.at(camera).toLatin1());
            // 0xEE is the byte that the padded fault appends, so it must not occur in a whole
            // answer.
            QCOMPARE(a.data.indexOf("\xEE"), -1);
            continue;
        }
        seen << a.data.size();
        seenUids << QString::fromLatin1(field(a.data, 120, 576));
        QCOMPARE(field(a.data, 56, 120), name);
        // For the 800-byte answer these are the 224 bytes behind the record.
        if (a.data.size() > 576)
            QCOMPARE(a.data.mid(576), QByteArray(a.data.size() - 576, '\xEE'));
    }
    QCOMPARE(seen, sizes);
    QCOMPARE(seenUids, uids);
    // The simulator's own count has to agree with what the socket received, so an answer lost on
    // the way would show.
    QCOMPARE(m_lan.answers(kTwo), sizes.size());
}

// The first four rows each leave the eight-byte request in one point: magic, version, reserved
// byte or length. Lengths are passed because the literals contain NUL bytes. The last row sends a
// camera's answer back to the search port.
void TestLanSimulator::otherPacketsGetNoAnswer_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::newRow("other magic") << QByteArray("OCLX\x01\0\0\0", 8);
    QTest::newRow("version 2") << QByteArray("OCLS\x02\0\0\0", 8);
    QTest::newRow("reserved byte set") << QByteArray("OCLS\x01\0\0\x01", 8);
    QTest::newRow("one byte more") << QByteArray("OCLS\x01\0\0\0\0", 9);
    QTest::newRow("short") << QByteArray("OCLS");
    QTest::newRow("an answer") << LanResponder::record("00:11", "JA-C5", "X");
}

void TestLanSimulator::otherPacketsGetNoAnswer()
{
    QFETCH(QByteArray, packet);
    QVERIFY(search(packet, 0).isEmpty());
    // The packet is counted as received but not as a request, which tells a refused packet from
    // one that did not arrive.
    QCOMPARE(m_lan.packets(), 1);
    QCOMPARE(m_lan.requestPackets(), 0);
}

void TestLanSimulator::routes_data()
{
    QTest::addColumn<int>("camera");
    QTest::addColumn<QString>("url"); // {address}, {http} and {features} filled in
    // Compared byte for byte, so the order of the keys and the absence of spaces count as well.
    QTest::addColumn<QByteArray>("json");

    const QString info = QStringLiteral("http://{address}:{http}/goform/getAPLanP2PSupport");
    const QString features = QStringLiteral("http://{address}:{features}/get?singleCMD=get_deviceFeatures");
    // The spelling with three t is part of the path that is requested here and in the fault test.
    const QString conf = QStringLiteral("http://{address}:{http}/goform/getOtherSetttings?");
    QTest::newRow("isquery Y") << 0 << info << QByteArray(R"({"isquery":"Y"})");
    QTest::newRow("isquery configured") << 2 << info << QByteArray(R"({"isquery":"N"})");
    // Camera 0 shows 10063 from the features set in initTestCase; the two-lens camera shows 10074
    // in that place.
    QTest::newRow("features one lens") << 0 << features
                                       << QByteArray(R"({"deviceFeatures":{"10001":"1","10063":"1"},)"
                                                     R"("properties":{"firmware":"V1.0.0","mac":"00:11:22:33:44:55",)"
                                                     R"("model":"JA-C5"},"result":"successful"})");
    QTest::newRow("features two lenses") << 1 << features
                                         << QByteArray(R"({"deviceFeatures":{"10001":"1","10074":"1"},)"
                                                       R"("properties":{"firmware":"V1.0.0","mac":"aa:bb:cc:dd:ee:01",)"
                                                       R"("model":"CJAX"},"result":"successful"})");
    QTest::newRow("auth key") << 1 << conf + confQuery(kUserKey) << QByteArray(R"({"UIDInfo":{"AuthKey":"pw-two"}})");
    // A wrong key gets the normal status 200 with an empty AuthKey. The answer shows the refusal
    // in that value and not as an HTTP error.
    QTest::newRow("wrong user key") << 1 << conf + confQuery("0123456789abcdef0123456789abcdee")
                                    << QByteArray(R"({"UIDInfo":{"AuthKey":""}})");
    QString wrongUser = conf + confQuery(kUserKey);
    wrongUser.replace("userid=admin", "userid=root");
    QTest::newRow("wrong user") << 1 << wrongUser << QByteArray(R"({"UIDInfo":{"AuthKey":""}})");
    QString wrongJson = conf + confQuery(kUserKey);
    // "%22%22" occurs once in the query, as the empty AuthKey value, so this changes the request
    // to "AuthKey":"x" and nothing else.
    wrongJson.replace("%22%22", "%22x%22");
    QTest::newRow("wrong json_string") << 1 << wrongJson << QByteArray(R"({"UIDInfo":{"AuthKey":""}})");
}

void TestLanSimulator::routes()
{
    QFETCH(int, camera);
    QFETCH(QString, url);
    QFETCH(QByteArray, json);
    const QString uid = QStringList{kOne, kTwo, kThree}.at(camera);
    // Works on a copy because replace() changes the string in place. The ports are put in here
    // because the data function writes the URLs as templates.
    const QString full = QString(url)
                             .replace("{address}", LanFixture::address(camera))
                             .replace("{http}", QString::number(m_lan.httpPort()))
                             .replace("{features}", QString::number(m_lan.featuresPort()));
    const HttpResult r = get(full);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, "<html><h2>" + json + "</h2></br></html>");
    // Recorded as sent, the query still encoded; a wrong key or text is flagged.
    const QList<CloudSimRequest> requests = m_lan.requests(uid);
    // Requests are kept by uid, so this also shows that the address led to the right camera.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("GET"));
    QCOMPARE(requests.first().path, QUrl(full).path());
    // The default form of query() decodes some characters; the fully encoded one is what went over
    // the wire.
    QCOMPARE(requests.first().query, QUrl(full).query(QUrl::FullyEncoded));
    if (full.contains("json_string"))
        QVERIFY(requests.first().query.contains("json_string=%7B%22UIDInfo%22%3A%7B%22AuthKey%22%3A%22"));
    // An empty AuthKey in the answer and the flag go together. The isquery and feature rows
    // contain no AuthKey and must not be flagged.
    QCOMPARE(requests.first().flagged, json.contains(R"("AuthKey":"")"));
}

void TestLanSimulator::routeFaults_data()
{
    QTest::addColumn<int>("route"); // 0 getAPLanP2PSupport, 1 features, 2 GetJsonConf
    QTest::addColumn<LanRouteFault::Kind>("kind");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("status");      // 0: no answer within the time-out
    QTest::addColumn<QByteArray>("body"); // expected whole; "*" checks below

    using K = LanRouteFault;
    QTest::newRow("500") << 0 << K::Http500 << 0 << 500 << QByteArray("*");
    QTest::newRow("delay") << 0 << K::None << 400 << 200 << QByteArray(R"(<html><h2>{"isquery":"Y"}</h2></br></html>)");
    // The stalled request ends by the client's own limit, so no status arrives and 0 is expected.
    QTest::newRow("stall") << 1 << K::Stall << 0 << 0 << QByteArray();
    // The status line still gets through, so the status is 200 although the transfer breaks off.
    // The error code tells this row from a good answer.
    QTest::newRow("close") << 2 << K::Close << 0 << 200 << QByteArray("*");
    QTest::newRow("not json") << 1 << K::NotJson << 0 << 200 << QByteArray("this is not json");
    QTest::newRow("empty") << 0 << K::Empty << 0 << 200 << QByteArray();
    QTest::newRow("302") << 2 << K::Redirect << 0 << 302 << QByteArray();
    QTest::newRow("2 MiB") << 0 << K::Huge << 0 << 200 << QByteArray("*");
    QTest::newRow("wrong result") << 1 << K::WrongResult << 0 << 200 << QByteArray("*");
    QTest::newRow("empty features") << 1 << K::EmptyFeatures << 0 << 200 << QByteArray("*");
    QTest::newRow("empty properties") << 1 << K::EmptyProperties << 0 << 200 << QByteArray("*");
    QTest::newRow("empty AuthKey") << 2 << K::EmptyAuthKey << 0 << 200
                                   << QByteArray(R"(<html><h2>{"UIDInfo":{"AuthKey":""}}</h2></br></html>)");
    QTest::newRow("unwrapped") << 0 << K::Unwrapped << 0 << 200 << QByteArray(R"({"isquery":"Y"})");
}

void TestLanSimulator::routeFaults()
{
    QFETCH(int, route);
    QFETCH(LanRouteFault::Kind, kind);
    QFETCH(int, delayMs);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    LanFaults faults;
    // Pointers in the order of the "route" column, so that a row picks its fault by number. The
    // URLs below must keep the same order.
    LanRouteFault* f[] = {&faults.infoList, &faults.features, &faults.jsonConf};
    f[route]->kind = kind;
    f[route]->delayMs = delayMs;
    m_lan.setFaults(kOne, faults);
    const QString address = LanFixture::address(0);
    const QString urls[] = {
        QStringLiteral("http://%1:%2/goform/getAPLanP2PSupport").arg(address).arg(m_lan.httpPort()),
        QStringLiteral("http://%1:%2/get?singleCMD=get_deviceFeatures").arg(address).arg(m_lan.featuresPort()),
        QStringLiteral("http://%1:%2/goform/getOtherSetttings?").arg(address).arg(m_lan.httpPort())
            + confQuery(kUserKey)};
    QElapsedTimer clock;
    clock.start();
    // The stall row takes a limit of 800 ms to keep the test short. The others have 5000 ms, far
    // above the 400 ms delay.
    const HttpResult r = get(urls[route], status == 0 ? 800 : 5000);
    QVERIFY(r.finished);
    QCOMPARE(r.status, status);
    // The clock starts before the request is sent, so the delay is a lower bound that holds on a
    // slow machine too.
    QVERIFY(clock.elapsed() >= delayMs);
    if (body != "*")
        QCOMPARE(r.body, body);
    // A body that is no JSON gives an empty object. The object is therefore looked at only in the
    // cases below whose body should parse.
    const QJsonObject o = QJsonDocument::fromJson(unwrap(r.body)).object();
    switch (kind) {
    case LanRouteFault::Http500:
        QVERIFY(!r.body.contains("isquery"));
        break;
    case LanRouteFault::Close:
        QVERIFY(r.error != QNetworkReply::NoError);
        break;
    case LanRouteFault::Redirect:
        QCOMPARE(r.location,
                 QStringLiteral("http://%1:%2/goform/redirected").arg(address).arg(m_lan.httpPort()).toLatin1());
        // The redirect target has not been asked for, since the access manager does not follow
        // redirects.
        QCOMPARE(m_lan.requestCount(kOne, "/goform/redirected"), 0);
        break;
    case LanRouteFault::Huge:
        // The body exceeds 2 MiB and is still valid JSON with the right value, so its size is what
        // sets it apart.
        QVERIFY(r.body.size() > 2 * 1024 * 1024);
        QCOMPARE(o.value("isquery").toString(), QStringLiteral("Y"));
        break;
    case LanRouteFault::WrongResult:
        QCOMPARE(o.value("result").toString(), QStringLiteral("failed"));
        break;
    // The part named by the fault is empty while the others stay filled, so a client cannot
    // recognise this fault by the result text. The next case does the same for the properties.
    case LanRouteFault::EmptyFeatures:
        QVERIFY(o.value("deviceFeatures").toObject().isEmpty());
        QVERIFY(!o.value("properties").toObject().isEmpty());
        QCOMPARE(o.value("result").toString(), QStringLiteral("successful"));
        break;
    case LanRouteFault::EmptyProperties:
        QVERIFY(o.value("properties").toObject().isEmpty());
        QVERIFY(o.value("deviceFeatures").toObject().contains("10063"));
        break;
    default:
        break;
    }
    // The other cameras answer as ever.
    const HttpResult other =
        get(QStringLiteral("http://%1:%2/goform/getAPLanP2PSupport").arg(LanFixture::address(1)).arg(m_lan.httpPort()));
    QCOMPARE(other.body, QByteArray(R"(<html><h2>{"isquery":"Y"}</h2></br></html>)"));
}

void TestLanSimulator::configRefusals_data()
{
    QTest::addColumn<QByteArray>("camera"); // one camera's JSON
    QTest::addColumn<QString>("message");
    // Ends with a comma because each row continues the same camera object.
    const QByteArray base = R"("uid":"U1","password":"p",)";
    QTest::newRow("unknown lan key") << base + R"("lan":{"address":"127.0.0.10","colour":"red"})"
                                     << "unknown key \"colour\" in \"lan\"";
    QTest::newRow("address off loopback") << base + R"("lan":{"address":"192.168.1.10"})"
                                          << "bad value for \"address\"";
    QTest::newRow("broadcast address") << base + R"("lan":{"address":"127.255.255.255"})"
                                       << "bad value for \"address\"";
    QTest::newRow("mode 0") << base + R"("mode":0,"lan":{"address":"127.0.0.10"})"
                            << "a LAN camera claims mode 2";
    QTest::newRow("name not ASCII") << base + R"("lan":{"address":"127.0.0.10","name":"摄像头"})"
                                    << "bad value for \"name\"";
    QTest::newRow("unknown fault") << base + R"("lan":{"address":"127.0.0.10","faults":{"GetJsonConf":{"fault":"x"}}})"
                                   << "bad value for \"fault\"";
    QTest::newRow("record size") << base + R"("lan":{"address":"127.0.0.10","faults":{"recordSize":4}})"
                                 << "bad value for \"recordSize\"";
}

void TestLanSimulator::configRefusals()
{
    QFETCH(QByteArray, camera);
    QFETCH(QString, message);
    SimulatorConfig config;
    QString error;
    // Puts the row into a configuration with one camera. The message is compared as a part of the
    // error text, so the wording around it may change.
    QVERIFY(!parseSimulatorConfig(R"({"cameras":[{)" + camera + "}]}", &config, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    // Two cameras on one address.
    const QByteArray twice = R"({"cameras":[{"uid":"U1","password":"p","lan":{"address":"127.0.0.10"}},)"
                             R"({"uid":"U2","password":"p","lan":{"address":"127.0.0.10"}}]})";
    QVERIFY(!parseSimulatorConfig(twice, &config, &error));
    QVERIFY2(error.contains("is taken"), qPrintable(error));
    // The counterpart to the refusals: with the same basic keys a correct text is accepted, so the
    // rows above fail for the reason they name.
    const QByteArray good = R"({"lan":{"httpPort":0,"userKey":"k"},"cameras":[{"uid":"U1","password":"p",)"
                            R"("lan":{"address":"127.0.0.10","faults":{"recordSize":300}}}]})";
    QVERIFY2(parseSimulatorConfig(good, &config, &error), qPrintable(error));
    // The text gives no mode and no features port: a camera with a "lan" part gets mode 2, and the
    // port falls back to 9898.
    QCOMPARE(config.cameras.first().mode, 2);
    QCOMPARE(config.cameras.first().lan.faults.recordSize, 300);
    QCOMPARE(config.lan.featuresPort, 9898);
    QCOMPARE(config.lan.userKey, QStringLiteral("k"));
}

void TestLanSimulator::listenAddressesAndTakenPorts()
{
    // The cloud simulator core listens on any loopback address, and only there.
    CloudSim cloud;
    CloudSim::Options options;
    options.plainHttp = true;
    options.address = QHostAddress(QStringLiteral("127.0.0.42"));
    QVERIFY(cloud.start(options));
    QCOMPARE(cloud.baseUrl(), QStringLiteral("http://127.0.0.42:%1").arg(cloud.port()));
    // An address from the range reserved for documentation, which is not loopback, so the start
    // must fail.
    options.address = QHostAddress(QStringLiteral("192.0.2.1"));
    QVERIFY(!cloud.start(options));

    // A second simulator on a camera address whose HTTP port is taken fails by name.
    SimulatorConfig config;
    config.cameras = {LanFixture::camera(QStringLiteral("LANSIM00000000000099"), "pw", "JA-C5")};
    // Uses the address of a camera that is already running in m_lan. The same port on a different
    // loopback address would not clash.
    config.cameras[0].lan.address = LanFixture::address(1);
    CameraSimulator second;
    QVERIFY(second.setConfig(config));
    QString error;
    // The HTTP port is the only one that is fixed; the zeros leave the other two to the system, so
    // the failure can come from that port alone.
    QVERIFY(!second.startLan(&error, 0, m_lan.httpPort(), 0));
    QVERIFY2(error.contains(QStringLiteral("HTTP port %1").arg(m_lan.httpPort())), qPrintable(error));
    // The same object starts after the failed attempt, so that attempt must not leave anything
    // open that blocks a new one.
    QVERIFY(second.startLan(&error, 0, 0, 0));
    QVERIFY(second.lanHttpPort() != m_lan.httpPort());
}

void TestLanSimulator::executableWithProbeAndCurl()
{
    QTemporaryDir dir;
    QProcess sim;
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    // The programs and the source directory are named by environment variables that the test run
    // has to set. Port 0 avoids clashes with other runs, so the real ports have to be read from
    // the output.
    sim.start(QString::fromUtf8(qgetenv("OCL_CAMERA_SIMULATOR")),
              {"--config",
               QDir(QString::fromUtf8(qgetenv("OCL_SOURCE_DIR"))).filePath("sim/camera/demo-lan-cameras.json"),
               "--directory", dir.filePath("d.txt"), "--lan", "--lan-http-port", "0", "--lan-features-port", "0"});
    QVERIFY(sim.waitForStarted());
    QByteArray out;
    // Output can arrive in pieces, so it is collected until there are two full lines and the text
    // ends with a line break. Reading earlier could cut a port number in half.
    QVERIFY2(ocltest::waitUntil(
                 [&] {
                     out += sim.readAllStandardOutput();
                     return out.contains("\nlan ") && out.endsWith('\n') && out.count('\n') >= 2;
                 },
                 10000),
             sim.readAllStandardError().constData());
    const QList<QByteArray> lines = out.split('\n');
    QVERIFY2(lines.at(0).startsWith("ready "), out.constData());
    // The line consists of the word "lan" and three ports. The second item is used as the search
    // port and the third as the HTTP port.
    const QList<QByteArray> ports = lines.at(1).split(' ');
    QCOMPARE(ports.size(), 4);
    QCOMPARE(ports.at(0), QByteArray("lan"));

    QProcess probe;
    probe.start(QString::fromUtf8(qgetenv("OCL_LAN_PROBE")),
                {"--broadcast", "127.255.255.255", "--port", QString::fromLatin1(ports.at(1)), "--bind", "127.0.0.1"});
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(probe.exitCode(), 0);
    const QByteArray listed = probe.readAllStandardOutput();
    // The line break is part of the expected text, so nothing may follow the byte count. The two
    // cameras are looked for separately because the order of their answers is not fixed.
    QVERIFY2(listed.contains("127.0.0.10 uid=DEMOLAN0000000000001 name=JA-C5 mac=00:11:22:33:44:55 bytes=576\n"),
             listed.constData());
    QVERIFY2(listed.contains("127.0.0.11 uid=DEMOLAN0000000000002 name=CJAX-D2 mac=00:11:22:33:66:77 bytes=576\n"),
             listed.constData());
    // The total excludes further answers, which the two searches above would not notice.
    QVERIFY2(listed.endsWith("answers 2\n"), listed.constData());

    QProcess curl;
    curl.start(
        "curl",
        {"-s", QStringLiteral("http://127.0.0.10:%1/goform/getAPLanP2PSupport").arg(QString::fromLatin1(ports.at(2)))});
    QVERIFY(curl.waitForFinished(10000));
    QCOMPARE(curl.readAllStandardOutput(), QByteArray(R"(<html><h2>{"isquery":"Y"}</h2></br></html>)"));
    // The same QProcess can be started again because the first run has finished. The key sent is
    // not the configured one, so the AuthKey comes back empty.
    curl.start(
        "curl",
        {"-s", QStringLiteral("http://127.0.0.11:%1/goform/getOtherSetttings?").arg(QString::fromLatin1(ports.at(2)))
                   + confQuery("ffffffffffffffffffffffffffffffff")});
    QVERIFY(curl.waitForFinished(10000));
    QCOMPARE(curl.readAllStandardOutput(), QByteArray(R"(<html><h2>{"UIDInfo":{"AuthKey":""}}</h2></br></html>)"));

    // Asks the process to quit instead of killing it. The exit code of 0 then requires that the
    // simulator handles the request and ends by itself.
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 0);
}

OCL_TEST_MAIN(TestLanSimulator)
#include "tst_lansimulator.moc"
