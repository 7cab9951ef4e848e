/*
 * Sends the same tables of faults and TLS set-ups through the asynchronous and the blocking
 * request object, and checks both the returned record and what a local simulator saw. A data
 * function lays out the rows, the test turns a row into a record with record(), and Runner sends
 * it and hides which class answered. initTestCase() starts a TLS and a plain HTTP simulator and
 * gives both the same responses, on which faults() relies. tls() restarts the TLS simulator for
 * each row and comes after faults(), since Qt Test runs slots in the order of declaration.
 */
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <memory>

#include "asynrequest.h"
#include "cloudfixture.h"
#include "logcapture.h"
#include "ocltestmain.h"
#include "shell/requestframe.h"
#include "synrequestblock.h"

using Fault = CloudSimResponse::Fault;

namespace {

// Compared byte for byte with replyData, so spacing and member order matter here.
const QByteArray kOk = "{\"body\":{\"v\":1},\"error_code\":\"0\"}";

// The name is not ASCII, so the body comparison in faults() also covers UTF-8. The header carries
// a clock value, so two calls may differ; tests compare with the body they sent instead of
// building it again.
QByteArray framedBody()
{
    return RequestFrame::makeBody(RequestFrame::makeHeader(RequestFrame::eSeqnoOnly),
                                  QJsonObject{{QStringLiteral("name"), QStringLiteral("门口")}});
}

// Sends one record through an asynchronous or a blocking request object and
// hands back the answer.
class Runner
{
public:
    // Exactly one of the two pointers is set, and run() picks its branch by testing m_async.
    explicit Runner(bool async)
    {
        if (async)
            m_async.reset(new AsynRequest);
        else
            m_block.reset(new SynRequestBlock);
    }

    // Can be called repeatedly on one Runner, which is how faults() checks that a request object
    // is still usable after a failure.
    RequestMessageData run(const RequestMessageData& data, qint64* elapsedMs = nullptr)
    {
        QElapsedTimer clock;
        clock.start();
        RequestMessageData out;
        if (m_async) {
            QSignalSpy spy(m_async.get(), &BaseRequest::signalResponseRequest);
            m_async->startRequest(data);
            // The answer may already have come during startRequest(); waiting then would sit out
            // the whole limit for a second signal. A negative time-out counts as 0, so -5 waits up
            // to 10000 ms and 300 up to 10300 ms. With no answer the record goes back without a
            // tag, which fails the tag comparison in faults().
            if (spy.isEmpty() && !spy.wait(qMax(data.timeout, 0) + 10000))
                return out;
            // One request must give exactly one answer. The text lands in a fresh record without
            // tag or reply.
            if (spy.count() != 1) {
                out.errorString = QStringLiteral("answered %1 times").arg(spy.count());
                return out;
            }
            out = spy.first().first().value<RequestMessageData>();
        } else {
            const int result = m_block->startRequest(data);
            out = m_block->responseData();
            // The blocking class reports its outcome twice, as return value and reply on the one
            // hand and as a record on the other. A difference replaces the error text.
            if (result != out.result || out.replyData != m_block->replyData())
                out.errorString = QStringLiteral("block and record disagree");
        }
        if (elapsedMs)
            *elapsedMs = clock.elapsed();
        return out;
    }

private:
    std::unique_ptr<AsynRequest> m_async;
    std::unique_ptr<SynRequestBlock> m_block;
};

// Kind 1 is a GET and gets no body. Other kinds get one, including 0 and 3, which the request
// classes must refuse.
RequestMessageData record(const QString& url, int kind, int timeout, const QVariant& tag)
{
    RequestMessageData d;
    d.reset();
    d.type = kind;
    d.timeout = timeout;
    d.request = RequestFrame::makeNetworkRequest(QUrl(url));
    if (kind != 1)
        d.body = framedBody();
    d.tag = tag;
    return d;
}

} // namespace

class TestRequestClasses : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void faults_data();
    void faults();
    void tls_data();
    void tls();

private:
    // Shared by faults() and tls(). Since tls() starts it again with its own options and settings,
    // a test added after it would find those of the last row.
    CloudFixture m_fixture;
    CloudSim m_plain;
};

void TestRequestClasses::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip the remaining tests, so a missing certificate
    // folder is reported once and not row by row.
    QVERIFY2(!CloudFixture::certDir().isEmpty(), "OCL_TEST_CERTS is not set");
    ocltest::LogCapture::install();
    QVERIFY(m_fixture.start());
    CloudSim::Options plain;
    plain.plainHttp = true;
    QVERIFY(m_plain.start(plain));

    // Both simulators get the same paths, so a "plain:" row differs from its TLS counterpart in
    // the scheme and not in the response.
    CloudSim* sims[] = {&m_fixture.sim(), &m_plain};
    for (CloudSim* sim : sims) {
        sim->setResponse("POST", "/ok", CloudSimResponse::json(kOk));
        sim->setResponse("GET", "/get", CloudSimResponse::json(kOk));
        CloudSimResponse late = CloudSimResponse::json(kOk);
        // Well beyond the 300 ms time-out of the delay row, and beyond the 1200 ms limit that
        // faults() puts on the elapsed time.
        late.delayMs = 1500;
        sim->setResponse("POST", "/delay", late);
        sim->setResponse("POST", "/stall", CloudSimResponse::faulty(Fault::Stall));
        sim->setResponse("POST", "/html500", CloudSimResponse::faulty(Fault::Html500));
        sim->setResponse("POST", "/notJson", CloudSimResponse::faulty(Fault::NotJson));
        sim->setResponse("POST", "/jsonArray", CloudSimResponse::faulty(Fault::JsonArray));
        sim->setResponse("POST", "/emptyBody", CloudSimResponse::faulty(Fault::EmptyBody));
        sim->setResponse("POST", "/numeric", CloudSimResponse::faulty(Fault::NumericErrorCode, 7));
        sim->setResponse("POST", "/huge", CloudSimResponse::faulty(Fault::HugeBody));
        sim->setResponse("POST", "/closeMid", CloudSimResponse::faulty(Fault::CloseMidBody));
        // Points at a path that would answer well. A client that followed it would report result 1
        // and leave a second request, while the row expects "HTTP 302" and one request.
        CloudSimResponse redirect;
        redirect.status = 302;
        redirect.headers.append(qMakePair(QByteArray("Location"), QByteArray("/ok")));
        sim->setResponse("POST", "/redirect", redirect);
    }
}

void TestRequestClasses::faults_data()
{
    QTest::addColumn<bool>("async");
    QTest::addColumn<QString>("target");   // path, "plain:<path>", or "url:<whole url>"
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("error");    // regular expression; "" for none
    QTest::addColumn<QByteArray>("reply");
    // Whether the simulator sees the request. It is false where the record is refused before
    // sending, and for the row that connects to another port.
    QTest::addColumn<bool>("recorded");
    // Whether the client drops the connection before the reply is complete, as it does on a
    // time-out or an oversized body.
    QTest::addColumn<bool>("closedEarly");

    // Keeps the rows apart from the async flag, so the 21 rows are written once and added twice,
    // giving 42.
    struct Row
    {
        const char* name;
        QString target;
        int kind, timeout, result;
        QString error;
        QByteArray reply;
        bool recorded, closedEarly;
    };
    const QByteArray page = "<html><body><h1>500 Internal Server Error</h1></body></html>";
    // Result 1 means the HTTP exchange worked, whatever the content: text that is not JSON and an
    // error code of 7 both count as 1. HTTP errors give 2 but keep the reply body, as the 500 page
    // shows. A reply that is cut off, too large (over 8 MiB) or late leaves replyData empty. Plain
    // HTTP is accepted for kind 1 and refused for kind 2.
    const Row rows[] = {
        {"good", "/ok", 2, 5000, 1, "", kOk, true, false},
        {"kind 1 GET", "/get", 1, 5000, 1, "", kOk, true, false},
        {"kind 1 over http", "plain:/get", 1, 5000, 1, "", kOk, true, false},
        {"delay beyond time-out", "/delay", 2, 300, 2, "^timeout after 300 ms$", "", true, true},
        {"stall", "/stall", 2, 300, 2, "^timeout after 300 ms$", "", true, true},
        {"html500", "/html500", 2, 5000, 2, "^HTTP 500$", page, true, false},
        {"not JSON", "/notJson", 2, 5000, 1, "", "this is not json", true, false},
        {"JSON array", "/jsonArray", 2, 5000, 1, "", "[{\"error_code\":\"0\"}]", true, false},
        {"empty body", "/emptyBody", 2, 5000, 1, "", "", true, false},
        {"numeric error code", "/numeric", 2, 5000, 1, "", "{\"error_code\":7}", true, false},
        {"huge body", "/huge", 2, 10000, 2, "larger than 8388608 bytes", "", true, true},
        {"close mid body", "/closeMid", 2, 5000, 2, ".+", "", true, false},
        {"redirect", "/redirect", 2, 5000, 2, "^HTTP 302$", "", true, false},
        {"unknown path", "/nothing", 2, 5000, 2, "^HTTP 404$", "not found", true, false},
        {"empty URL", "url:", 2, 5000, 2, "URL", "", false, false},
        {"kind 3", "/ok", 3, 5000, 2, "kind", "", false, false},
        {"kind 0", "/ok", 0, 5000, 2, "kind", "", false, false},
        {"time-out 0", "/ok", 2, 0, 2, "timeout", "", false, false},
        {"negative time-out", "/ok", 1, -5, 2, "timeout", "", false, false},
        {"kind 2 over http", "plain:/ok", 2, 5000, 2, "https", "", false, false},
        {"refused", "url:https://127.0.0.1:1/ok", 2, 5000, 2, ".+", "", false, false},
    };
    for (bool async : {false, true}) {
        for (const Row& r : rows) {
            // The prefix keeps the row names distinct, for example "sync stall" and "async stall".
            QTest::addRow("%s %s", async ? "async" : "sync", r.name)
                << async << r.target << r.kind << r.timeout << r.result << r.error << r.reply << r.recorded
                << r.closedEarly;
        }
    }
}

// Checks one row from three sides: the record that came back, the request the simulator stored,
// and a second request through the same object.
void TestRequestClasses::faults()
{
    QFETCH(bool, async);
    QFETCH(QString, target);
    QFETCH(int, kind);
    QFETCH(int, timeout);
    QFETCH(int, result);
    QFETCH(QString, error);
    QFETCH(QByteArray, reply);
    QFETCH(bool, recorded);
    QFETCH(bool, closedEarly);

    CloudSim* sim = &m_fixture.sim();
    QString url;
    // "url:" rows use the rest as it stands, so "url:" alone gives an empty URL. Their sim stays
    // the TLS one, which must then have seen nothing.
    if (target.startsWith(QLatin1String("url:"))) {
        url = target.mid(4);
    } else if (target.startsWith(QLatin1String("plain:"))) {
        // "plain:/get" becomes the plain simulator's base URL followed by "/get", and the request
        // counts below are taken from that simulator too.
        sim = &m_plain;
        url = m_plain.baseUrl() + target.mid(6);
    } else {
        url = m_fixture.sim().baseUrl() + target;
    }
    // The counts below must start from zero, so requests of earlier rows are dropped on both
    // simulators.
    m_fixture.sim().clear();
    m_plain.clear();

    Runner runner(async);
    // Holds the row name, so an answer that belongs to another request cannot match.
    const QVariant tag = QStringLiteral("Tag:%1").arg(QString::fromUtf8(QTest::currentDataTag()));
    const RequestMessageData sent = record(url, kind, timeout, tag);
    qint64 elapsed = 0;
    const RequestMessageData answer = runner.run(sent, &elapsed);

    QCOMPARE(answer.tag, tag);
    QCOMPARE(answer.result, result);
    if (error.isEmpty())
        QVERIFY2(answer.errorString.isEmpty(), qPrintable(answer.errorString));
    else
        QVERIFY2(QRegularExpression(error).match(answer.errorString).hasMatch(), qPrintable(answer.errorString));
    QCOMPARE(answer.replyData, reply);
    // The answer also carries the body and time-out that were sent, even when the request was
    // refused.
    QCOMPARE(answer.body, sent.body);
    QCOMPARE(answer.timeout, sent.timeout);
    if (timeout == 300) {
        // Ends at the time-out, long before the 1500 ms answer would come.
        QVERIFY2(elapsed >= 295 && elapsed < 1200, qPrintable(QString::number(elapsed)));
    }

    // Kept for the last count, which expects exactly one request more.
    const int before = sim->requests().size();
    if (timeout == 300 && before == 0) {
        // A slow machine may spend the whole time-out in the handshake.
        qWarning("the request timed out before it reached the simulator");
    } else {
        QCOMPARE(before, recorded ? 1 : 0);
    }
    // The second condition covers the slow-machine case above, where there is no first request to
    // look at.
    if (recorded && before == 1) {
        const CloudSimRequest r = sim->requests().first();
        if (kind == 2) {
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
            QCOMPARE(r.body, sent.body);
        } else {
            QCOMPARE(r.method, QByteArray("GET"));
            QVERIFY(r.body.isEmpty());
            QVERIFY(r.header("Content-Type").isEmpty());
            // A GET may leave the length out or give it as 0; both mean no body.
            QVERIFY(r.header("Content-Length").isEmpty() || r.header("Content-Length") == "0");
        }
        // The simulator learns of the closed connection later, through the event loop, so the flag
        // is polled. It is read from the list each time because r is a copy taken before.
        if (closedEarly)
            QTRY_VERIFY(sim->requests().first().clientClosedEarly);
        else
            QVERIFY(!sim->requests().first().clientClosedEarly);
    }

    // The same object serves a good request afterwards.
    const QString goodUrl = sim->baseUrl() + (sim == &m_plain ? "/get" : "/ok");
    // The plain simulator gets a GET here because a kind 2 record over plain HTTP would be
    // refused.
    const RequestMessageData good = runner.run(record(goodUrl, sim == &m_plain ? 1 : 2, 5000, QStringLiteral("Good")));
    QCOMPARE(good.result, 1);
    QCOMPARE(good.replyData, kOk);
    QCOMPARE(good.tag, QVariant(QStringLiteral("Good")));
    // Also shows that the failed request was not repeated in the meantime. With no earlier request
    // the total is 1, otherwise 2.
    QCOMPARE(sim->requests().size(), before + 1);

    for (const CloudSimRequest& r : sim->requests())
        QVERIFY2(!r.flagged, qPrintable(r.path));
}

// Varies the server's certificate and protocol, and the extra CA on the client side. The rows with
// a missing CA file or a key file in its place use a good certificate and still expect "untrusted
// issuer", because no usable CA is loaded.
void TestRequestClasses::tls_data()
{
    QTest::addColumn<bool>("async");
    QTest::addColumn<int>("certificate");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("extraCa");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("refusal"); // the cause the log gives for a refused certificate
    struct Row
    {
        const char* name;
        CloudSim::Certificate certificate;
        QSsl::SslProtocol protocol;
        bool extraCa;
        const char* caFile;
        int result;
        const char* refusal;
    };
    const Row rows[] = {
        {"good certificate, extra CA", CloudSim::Certificate::Good, QSsl::TlsV1_2OrLater, true, "", 1, ""},
        {"no extra CA", CloudSim::Certificate::Good, QSsl::TlsV1_2OrLater, false, "", 2, "untrusted issuer"},
        {"wrong host", CloudSim::Certificate::WrongHost, QSsl::TlsV1_2OrLater, true, "", 2, "host name mismatch"},
        {"untrusted CA", CloudSim::Certificate::UntrustedCa, QSsl::TlsV1_2OrLater, true, "", 2, "untrusted issuer"},
        {"expired", CloudSim::Certificate::Expired, QSsl::TlsV1_2OrLater, true, "", 2, "expired"},
        {"self-signed", CloudSim::Certificate::SelfSigned, QSsl::TlsV1_2OrLater, true, "", 2, "self-signed"},
        {"missing CA file", CloudSim::Certificate::Good, QSsl::TlsV1_2OrLater, true, "no-such-ca.crt", 2,
         "untrusted issuer"},
        {"not a CA file", CloudSim::Certificate::Good, QSsl::TlsV1_2OrLater, true, "server.key", 2,
         "untrusted issuer"},
        {"TLS 1.3 only", CloudSim::Certificate::Good, QSsl::TlsV1_3, true, "", 1, ""},
        {"TLS 1.2 only", CloudSim::Certificate::Good, QSsl::TlsV1_2, true, "", 1, ""},
    };
    for (bool async : {false, true}) {
        for (const Row& r : rows) {
            // The enum values travel as int because the columns are declared so; tls() casts them
            // back.
            QTest::addRow("%s %s", async ? "async" : "sync", r.name)
                << async << int(r.certificate) << int(r.protocol) << r.extraCa << QString::fromLatin1(r.caFile)
                << r.result << QString::fromLatin1(r.refusal);
        }
    }
}

void TestRequestClasses::tls()
{
    QFETCH(bool, async);
    QFETCH(int, certificate);
    QFETCH(int, protocol);
    QFETCH(bool, extraCa);
    QFETCH(QString, caFile);
    QFETCH(int, result);
    QFETCH(QString, refusal);

    CloudSim::Options options;
    options.certificate = static_cast<CloudSim::Certificate>(certificate);
    options.protocol = static_cast<QSsl::SslProtocol>(protocol);
    CloudFixture::Settings settings;
    settings.extraCa = extraCa;
    if (!caFile.isEmpty())
        settings.extraCaFile = caFile == QLatin1String("server.key")
                                   ? QDir(CloudFixture::certDir()).filePath(caFile)
                                   : caFile; // relative: below the program folder, where it is missing
    // Starts afresh for each row, since certificate, protocol and CA settings differ between rows.
    // The response is set after the start and before the request.
    QVERIFY(m_fixture.start(options, settings));
    m_fixture.sim().setResponse("POST", "/ok", CloudSimResponse::json(kOk));

    Runner runner(async);
    // Empties the log, so the line count below covers this request alone.
    ocltest::LogCapture::take();
    // The "k3y" in the query is bait: if the log repeated any part of the request URL, the check
    // further down would find it.
    const RequestMessageData answer =
        runner.run(record(m_fixture.sim().baseUrl() + "/ok?key=k3y", 2, 5000, QStringLiteral("Tls")));
    QCOMPARE(answer.result, result);

    // A refusal reads the same to the user, but the log names its cause,
    // with the server's host and port and nothing of the request.
    const QString prefix =
        QStringLiteral("TLS certificate of 127.0.0.1:%1 refused: ").arg(QUrl(m_fixture.sim().baseUrl()).port());
    const QStringList tlsLines = ocltest::LogCapture::takeTexts(QtWarningMsg, "ocl.request").filter(QStringLiteral("TLS certificate of"));
    if (refusal.isEmpty()) {
        QVERIFY2(tlsLines.isEmpty(), qPrintable(tlsLines.join('\n')));
    } else {
        // The user sees this same text for each cause; the log line alone tells "expired" from
        // "host name mismatch".
        QCOMPARE(answer.errorString, QStringLiteral("SSL handshake failed"));
        QCOMPARE(tlsLines.size(), 1);
        // The cause must be followed by a bracket with details, as in "refused: expired (", so a
        // longer cause that merely starts the same does not pass.
        QVERIFY2(tlsLines.first().startsWith(prefix + refusal + " ("), qPrintable(tlsLines.first()));
        QVERIFY2(!tlsLines.first().contains("/ok") && !tlsLines.first().contains("k3y"),
                 qPrintable(tlsLines.first()));
    }
    if (result == 1) {
        QCOMPARE(answer.replyData, kOk);
        QCOMPARE(m_fixture.sim().requests().size(), 1);
        const QString negotiated = m_fixture.sim().requests().first().tlsProtocol;
        // TlsV1_2OrLater leaves the choice to the two sides, so the negotiated version is checked
        // just for the rows that fix one.
        if (options.protocol == QSsl::TlsV1_3)
            QCOMPARE(negotiated, QStringLiteral("TLSv1.3"));
        else if (options.protocol == QSsl::TlsV1_2)
            QCOMPARE(negotiated, QStringLiteral("TLSv1.2"));
    } else {
        QVERIFY(!answer.errorString.isEmpty());
        QVERIFY(answer.replyData.isEmpty());
        // The handshake fails before any HTTP is sent, so neither path nor body reaches the
        // server.
        QCOMPARE(m_fixture.sim().requests().size(), 0);
    }
}

OCL_TEST_CORE_MAIN(TestRequestClasses)
#include "tst_requestclasses.moc"
