/*
 * Runs the curl command line against a CloudSim server and checks both ends: curl's exit code and
 * output, and what the server recorded. initTestCase starts one server with canned answers, and
 * the tests share it, so a test that counts requests clears the record first. The last test
 * instead launches a separate simulator program, reads its port from standard output and inspects
 * its log. Without curl on the search path the skip in initTestCase skips the tests too.
 */
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "cloudsim.h"
#include "ocltestmain.h"

namespace {

struct CurlResult
{
    // Stays -1 when curl could not start or ran past the deadline; curl's own exit codes are not
    // negative.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QString certDir()
{
    // An unset variable gives an empty string, not an error.
    return QString::fromUtf8(qgetenv("OCL_TEST_CERTS"));
}

} // namespace

// The simulator checked with an independent client.
class TestCloudSimCurl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void postBodyIsRecordedByteForByte_data();
    void postBodyIsRecordedByteForByte();
    void caIsRequired();
    void closeMidBodyIsAPartialTransfer();
    void html500();
    void hugeBodyIsServedWhole();
    void demoExecutable();

private:
    CurlResult curl(QStringList args);
    QString m_curl;
    CloudSim m_sim;
    QTemporaryDir m_dir;
};

CurlResult TestCloudSimCurl::curl(QStringList args)
{
    // Prepending in reverse gives "-sS --noproxy * ..." in front of the caller's arguments. No
    // shell is involved, so the asterisk reaches curl as it is and turns off a proxy set in the
    // environment. -sS hides the progress meter but keeps error messages.
    args.prepend(QStringLiteral("*"));
    args.prepend(QStringLiteral("--noproxy"));
    args.prepend(QStringLiteral("-sS"));
    QProcess p;
    p.start(m_curl, args);
    CurlResult r;
    // Also false when curl failed to start. Returning destroys p, which kills a curl that is still
    // running.
    if (!p.waitForFinished(30000))
        return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void TestCloudSimCurl::initTestCase()
{
    m_curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (m_curl.isEmpty())
        QSKIP("curl is not installed (scripts/install-deps adds it)");
    CloudSim::Options options;
    options.certDir = certDir();
    QVERIFY(m_sim.start(options));
    m_sim.setResponse("POST", "/v3/am/pcLogin", CloudSimResponse::json("{\"error_code\":\"0\"}"));
    m_sim.setResponse("POST", "/closeMid", CloudSimResponse::faulty(CloudSimResponse::Fault::CloseMidBody));
    m_sim.setResponse("POST", "/html500", CloudSimResponse::faulty(CloudSimResponse::Fault::Html500));
    m_sim.setResponse("POST", "/huge", CloudSimResponse::faulty(CloudSimResponse::Fault::HugeBody));
}

void TestCloudSimCurl::postBodyIsRecordedByteForByte_data()
{
    QTest::addColumn<QByteArray>("body");
    // The text mixes two three-byte UTF-8 characters, an escaped tab kept as backslash and t, and
    // a number beyond 32 bits. Parsing and rewriting the body could change any of them, so the raw
    // bytes are compared.
    QTest::newRow("small") << QByteArray("{\"header\":{\"seqno\":1766300000123},\"name\":\"\xe9\x97\xa8\xe5\x8f\xa3 \\t\"}");
    // Over 1 KiB curl asks for "100 Continue" first.
    QTest::newRow("large") << (QByteArray("{\"header\":{\"seqno\":1},\"pad\":\"") + QByteArray(5000, 'p') + "\"}");
}

void TestCloudSimCurl::postBodyIsRecordedByteForByte()
{
    QFETCH(QByteArray, body);
    QFile f(m_dir.filePath(QStringLiteral("body.json")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(body);
    // Closing flushes the file before curl opens it.
    f.close();
    // The record is emptied for each data row, so the size check below can expect exactly 1.
    m_sim.clear();
    // --data-binary with @file sends the file unchanged, whereas -d would strip line breaks from
    // it.
    const CurlResult r = curl({"--cacert", QDir(certDir()).filePath("ca.crt"), "-H", "Content-Type: application/json",
                               "--data-binary", "@" + f.fileName(), m_sim.baseUrl() + "/v3/am/pcLogin"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("{\"error_code\":\"0\"}"));
    QCOMPARE(m_sim.requests().size(), 1);
    const CloudSimRequest rec = m_sim.requests().first();
    QCOMPARE(rec.body, body);
    QCOMPARE(rec.method, QByteArray("POST"));
    QCOMPARE(rec.path, QStringLiteral("/v3/am/pcLogin"));
    QVERIFY(!rec.flagged);
    QVERIFY(rec.json.isObject());
    QVERIFY(!rec.tlsProtocol.isEmpty());
}

void TestCloudSimCurl::caIsRequired()
{
    m_sim.clear();
    // No --cacert here, so curl falls back on its default certificate store and gives up during
    // the TLS handshake. The request is not sent: no output and nothing recorded.
    const CurlResult r = curl({"-H", "Content-Type: application/json", "-d", "{\"header\":{\"seqno\":1}}",
                               m_sim.baseUrl() + "/v3/am/pcLogin"});
    QVERIFY2(r.exitCode != 0, r.out.constData());
    QVERIFY(r.out.isEmpty());
    QCOMPARE(m_sim.requests().size(), 0);
}

void TestCloudSimCurl::closeMidBodyIsAPartialTransfer()
{
    const CurlResult r = curl({"--cacert", QDir(certDir()).filePath("ca.crt"), "-H", "Content-Type: application/json",
                               "-d", "{\"header\":{\"seqno\":1}}", "-o", m_dir.filePath("partial"),
                               m_sim.baseUrl() + "/closeMid"});
    QCOMPARE(r.exitCode, 18); // CURLE_PARTIAL_FILE
}

void TestCloudSimCurl::html500()
{
    // -w prints after the body, so r.out holds the page, a line break, then the status and content
    // type. Without --fail curl counts a 500 as a completed transfer, hence exit code 0.
    const CurlResult r = curl({"--cacert", QDir(certDir()).filePath("ca.crt"), "-H", "Content-Type: application/json",
                               "-d", "{\"header\":{\"seqno\":1}}", "-w", "\n%{http_code} %{content_type}",
                               m_sim.baseUrl() + "/html500"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("<html><body><h1>500 Internal Server Error</h1></body></html>\n"
                               "500 text/html; charset=utf-8"));
}

void TestCloudSimCurl::hugeBodyIsServedWhole()
{
    m_sim.clear();
    // Two requests on one connection: the second follows the whole first answer.
    const QString url = m_sim.baseUrl() + "/huge";
    // --next starts the second transfer with fresh options, so --cacert, -w, -H and -o are given
    // again. The bodies go to /dev/null, which leaves just the two sizes in r.out.
    const CurlResult r = curl({"--cacert", QDir(certDir()).filePath("ca.crt"), "-H", "Content-Type: application/json",
                               "-d", "{\"header\":{\"seqno\":1}}", "-o", "/dev/null", "-w", "%{size_download} ",
                               url, "--next", "--cacert", QDir(certDir()).filePath("ca.crt"), "-w", "%{size_download} ",
                               "-H", "Content-Type: application/json", "-d", "{\"header\":{\"seqno\":2}}",
                               "-o", "/dev/null", url});
    QCOMPARE(r.exitCode, 0);
    // 32 * 1024 * 1024 = 33554432 bytes per answer; the trailing space in the -w format separates
    // the two numbers.
    QCOMPARE(r.out, QByteArray("33554432 33554432 "));
    // Polled, since the server's record may still be catching up when curl exits.
    QTRY_COMPARE(m_sim.requests().size(), 2);
    QCOMPARE(m_sim.requests().at(1).connection, m_sim.requests().at(0).connection);
    QTRY_VERIFY(m_sim.requests().at(1).bytesSent >= 32 * 1024 * 1024);
    QVERIFY(!m_sim.requests().at(0).clientClosedEarly);
}

void TestCloudSimCurl::demoExecutable()
{
    const QString exe = QDir(QString::fromUtf8(qgetenv("OCL_BINARY_DIR"))).filePath(QStringLiteral("sim/cloud/cloudsim"));
    QVERIFY2(QFile::exists(exe), qPrintable(exe));
    QFile scenario(m_dir.filePath(QStringLiteral("scenario.json")));
    QVERIFY(scenario.open(QIODevice::WriteOnly));
    scenario.write("{\"routes\":[{\"method\":\"POST\",\"path\":\"/v3/am/pcLogin\",\"responses\":"
                   "[{\"body\":{\"error_code\":\"0\",\"body\":{\"user_id\":\"u1\"}}}]}]}");
    // The file must be complete on disk before the simulator reads it.
    scenario.close();
    const QString logPath = m_dir.filePath(QStringLiteral("sim.log"));
    QProcess sim;
    sim.start(exe, {"--scenario", scenario.fileName(), "--certs", certDir(), "--log", logPath});
    QVERIFY(sim.waitForStarted(10000));
    // Also ends when the process has stopped, so an early exit does not use up the 20 seconds.
    // With no output the line is empty, toInt() gives 0 and the port check fails.
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine() || sim.state() != QProcess::Running, 20000);
    const int port = sim.readLine().trimmed().toInt();
    QVERIFY(port > 0);
    const QString url = QStringLiteral("https://127.0.0.1:%1/v3/am/pcLogin").arg(port);
    const CurlResult good = curl({"--cacert", QDir(certDir()).filePath("ca.crt"), "-H",
                                  "Content-Type: application/json", "-d", "{\"header\":{\"seqno\":1}}", url});
    const CurlResult refused = curl({"-H", "Content-Type: application/json", "-d", "{\"header\":{\"seqno\":1}}", url});
    // Stopped before the results are checked, because a failed check returns at once. It also
    // means the log is read after the process has ended.
    sim.terminate();
    if (!sim.waitForFinished(5000)) {
        sim.kill();
        sim.waitForFinished(5000);
    }
    QCOMPARE(good.exitCode, 0);
    // The scenario lists error_code first, but the answer has its keys in sorted order, so body
    // comes first.
    QCOMPARE(good.out, QByteArray("{\"body\":{\"user_id\":\"u1\"},\"error_code\":\"0\"}"));
    QVERIFY(refused.exitCode != 0);
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("POST /v3/am/pcLogin"));
}

OCL_TEST_CORE_MAIN(TestCloudSimCurl)
#include "tst_cloudsimcurl.moc"
