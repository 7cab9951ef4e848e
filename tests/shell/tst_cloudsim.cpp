#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryFile>

#include "asynrequest.h"
#include "cloudfixture.h"
#include "ocltestmain.h"
#include "shell/requestframe.h"
#include "synrequestblock.h"

namespace {

// Takes the body exactly as given and adds no sequence number, so a test can send a malformed one.
// An empty content type leaves the header unset here.
RequestMessageData post(const QString& url, const QByteArray& body, const QByteArray& contentType = "application/json")
{
    RequestMessageData d;
    d.reset();
    d.type = RequestMessageData::eJsonRequest;
    d.timeout = 5000;
    d.request = QNetworkRequest(QUrl(url));
    if (!contentType.isEmpty())
        d.request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    d.body = body;
    return d;
}

// Blocks until the answer or failure is in, since responseData is read straight after the start.
// Each call uses a new request object.
RequestMessageData send(const RequestMessageData& d)
{
    SynRequestBlock block;
    block.startRequest(d);
    return block.responseData();
}

// The smallest body the tests use that passes the framing check: a whole-number seqno inside
// header. The value does not fit in 32 bits.
const QByteArray kFramed = "{\"header\":{\"seqno\":1766300000000}}";

} // namespace

// The simulator's own behaviour, as later routes rely on it.
class TestCloudSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void responsesInTurnLastRepeats();
    void handlerSeesTheRequest();
    void framingCheck_data();
    void framingCheck();
    void keepAlive();
    void scenarioFile();
    void refusesBadCertificates();

private:
    QString url(const char* path) const { return m_fixture.sim().baseUrl() + QLatin1String(path); }
    CloudFixture m_fixture;
};

void TestCloudSim::initTestCase()
{
    QVERIFY(m_fixture.start());
}

// Two responses are queued and three posts sent: the first gets n 1, the second and third both get
// n 2 with status 503. The loop runs twice to prove that the last response repeats rather than
// running out. The body is still delivered along with an HTTP error.
void TestCloudSim::responsesInTurnLastRepeats()
{
    m_fixture.sim().setResponses("POST", "/turns", {CloudSimResponse::json("{\"n\":1}"),
                                                    CloudSimResponse::json("{\"n\":2}", 503)});
    QCOMPARE(send(post(url("/turns"), kFramed)).replyData, QByteArray("{\"n\":1}"));
    for (int i = 0; i < 2; ++i) {
        const RequestMessageData d = send(post(url("/turns"), kFramed));
        QCOMPARE(d.replyData, QByteArray("{\"n\":2}"));
        QCOMPARE(d.errorString, QStringLiteral("HTTP 503"));
    }
    // Without the route the same post gets 404 instead of the last response.
    m_fixture.sim().removeRoute("POST", "/turns");
    QCOMPARE(send(post(url("/turns"), kFramed)).errorString, QStringLiteral("HTTP 404"));
    // Same path, other method: its own route.
    m_fixture.sim().setResponse("GET", "/turns", CloudSimResponse::json("{}"));
    QCOMPARE(send(post(url("/turns"), kFramed)).errorString, QStringLiteral("HTTP 404"));
}

void TestCloudSim::handlerSeesTheRequest()
{
    m_fixture.sim().setHandler("GET", "/media", [](const CloudSimRequest& r) {
        // A Range answer, as media routes give.
        CloudSimResponse a;
        a.status = r.header("Range").isEmpty() ? 200 : 206;
        a.contentType = "video/mp2t";
        a.headers.append(qMakePair(QByteArray("Content-Range"), QByteArray("bytes 0-3/10")));
        // The length 4 is needed because the second byte is zero and would end a plain C string.
        // With "seg=3" from the query the body is 4 + 5 = 9 bytes, the length used in the
        // comparison below.
        a.body = QByteArray("\x47\x00\x11\x10", 4) + r.query.toUtf8();
        return a;
    });
    RequestMessageData d;
    d.type = RequestMessageData::eUrlParamRequest;
    d.timeout = 5000;
    d.request = QNetworkRequest(QUrl(url("/media?seg=3")));
    d.request.setRawHeader("Range", "bytes=0-3");
    const RequestMessageData a = send(d);
    // The request carries a Range header, so the handler answers 206, which must count as success
    // just like 200.
    QCOMPARE(a.result, 1);
    QCOMPARE(a.replyData, QByteArray("\x47\x00\x11\x10seg=3", 9));
    const CloudSimRequest r = m_fixture.sim().requests().last();
    // Sent as "Range" and looked up as "range": header names are matched without regard to case.
    QCOMPARE(r.header("range"), QByteArray("bytes=0-3"));
    QCOMPARE(r.query, QStringLiteral("seg=3"));
    // More than the 9 body bytes, because the status line and headers are counted too.
    QVERIFY(r.bytesSent > 9);
}

// The flagged rows each break one rule: JSON content type, a header object, a seqno in it, and
// that seqno a whole number rather than text or 1.5. The charset row shows that a parameter after
// the content type is accepted.
void TestCloudSim::framingCheck_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("flagged");
    QTest::newRow("framed") << kFramed << QByteArray("application/json") << false;
    QTest::newRow("charset") << kFramed << QByteArray("application/json; charset=utf-8") << false;
    QTest::newRow("text/plain") << kFramed << QByteArray("text/plain") << true;
    QTest::newRow("no seqno") << QByteArray("{\"header\":{}}") << QByteArray("application/json") << true;
    QTest::newRow("seqno as text") << QByteArray("{\"header\":{\"seqno\":\"1\"}}") << QByteArray("application/json") << true;
    QTest::newRow("fractional seqno") << QByteArray("{\"header\":{\"seqno\":1.5}}") << QByteArray("application/json") << true;
    QTest::newRow("no header") << QByteArray("{\"seqno\":1}") << QByteArray("application/json") << true;
    QTest::newRow("not JSON") << QByteArray("seqno=1") << QByteArray("application/json") << true;
}

void TestCloudSim::framingCheck()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, flagged);
    m_fixture.sim().setResponse("POST", "/framed", CloudSimResponse::json("{\"error_code\":\"0\"}"));
    // Called after setResponse, which is fine because it drops the recorded requests and keeps the
    // routes.
    m_fixture.sim().clear();
    const RequestMessageData a = send(post(url("/framed"), body, contentType));
    // A flagged request is refused with HTTP 400 and never gets the route's own answer, so its
    // result is 2.
    QCOMPARE(a.result, flagged ? 2 : 1);
    if (flagged)
        QCOMPARE(a.errorString, QStringLiteral("HTTP 400"));
    // Refused requests are recorded as well, with the body unchanged. The size of 1 also shows
    // that the client did not repeat the post after the 400.
    QCOMPARE(m_fixture.sim().requests().size(), 1);
    QCOMPARE(m_fixture.sim().requests().first().flagged, flagged);
    QCOMPARE(m_fixture.sim().requests().first().body, body);
}

void TestCloudSim::keepAlive()
{
    m_fixture.sim().setResponse("POST", "/ka", CloudSimResponse::json("{\"error_code\":\"0\"}"));
    m_fixture.sim().clear();
    // One object serves all three requests, since the connection can only be reused by the same
    // client.
    AsynRequest req;
    QSignalSpy spy(&req, &BaseRequest::signalResponseRequest);
    for (int i = 0; i < 3; ++i) {
        req.startRequest(post(url("/ka"), kFramed));
        // Waiting for each answer leaves the connection idle before the next request; overlapping
        // requests could open further connections and break the comparison below.
        QVERIFY(spy.wait(5000));
    }
    const QList<CloudSimRequest> all = m_fixture.sim().requests();
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.at(1).connection, all.at(0).connection);
    QCOMPARE(all.at(2).connection, all.at(0).connection);
    QVERIFY(all.at(0).tlsProtocol.startsWith(QLatin1String("TLSv1.")));
}

void TestCloudSim::scenarioFile()
{
    QTemporaryFile f;
    QVERIFY(f.open());
    // Three responses served in turn: a JSON body with no status, which means 200; plain text with
    // status 500; and a fault that builds the answer from its argument.
    f.write("{\"routes\":[{\"method\":\"POST\",\"path\":\"/s\",\"responses\":["
            "{\"body\":{\"error_code\":\"0\"},\"headers\":{\"X-Sim\":\"1\"}},"
            "{\"status\":500,\"contentType\":\"text/plain\",\"bodyText\":\"down\"},"
            "{\"fault\":\"numericErrorCode\",\"faultArg\":12}]}]}");
    // Closing writes the buffered text to disk before the simulator opens the file by name. The
    // file itself remains until f is destroyed.
    f.close();
    QString error;
    QVERIFY2(m_fixture.sim().loadScenarioFile(f.fileName(), &error), qPrintable(error));
    QCOMPARE(send(post(url("/s"), kFramed)).replyData, QByteArray("{\"error_code\":\"0\"}"));
    const RequestMessageData down = send(post(url("/s"), kFramed));
    QCOMPARE(down.errorString, QStringLiteral("HTTP 500"));
    QCOMPARE(down.replyData, QByteArray("down"));
    // The fault puts its argument 12 in as a number, where the normal answer has text such as "0".
    QCOMPARE(send(post(url("/s"), kFramed)).replyData, QByteArray("{\"error_code\":12}"));

    // An unknown fault name must make the load fail, with the name in the error text, so that a
    // typing mistake in a scenario is noticed.
    QVERIFY(!m_fixture.sim().loadScenario(QJsonDocument::fromJson(
        "{\"routes\":[{\"path\":\"/x\",\"responses\":[{\"fault\":\"melt\"}]}]}").object(), &error));
    QVERIFY(error.contains(QLatin1String("melt")));
    QVERIFY(!m_fixture.sim().loadScenarioFile(QStringLiteral("/nonexistent/scenario.json"), &error));
}

void TestCloudSim::refusesBadCertificates()
{
    // A separate simulator, so the shared one keeps running for the other tests.
    CloudSim sim;
    CloudSim::Options options;
    options.certDir = QStringLiteral("/nonexistent");
    // Has to be set before start, which prints the warning. QtTest also fails the test if the
    // announced message does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no usable certificate")));
    QVERIFY(!sim.start(options));
    QVERIFY(!sim.isRunning());
}

OCL_TEST_CORE_MAIN(TestCloudSim)
#include "tst_cloudsim.moc"
