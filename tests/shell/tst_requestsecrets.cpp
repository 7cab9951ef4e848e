/*
 * Sends a range of requests that carry known secret strings and then searches everything logged
 * meanwhile for those strings. The secrets are planted in the configuration, the request bodies,
 * the URL queries and the simulated replies, so they pass through the sending, success and failure
 * paths. Each message goes out twice, once through the blocking class and once through the
 * signalling one, and both answers are kept for the checks at the end. Logging has to be switched
 * on before any request runs, as an empty log would hold no secret either.
 */
#include <QLoggingCategory>
#include <QSignalSpy>

#include "asynrequest.h"
#include "cloudfixture.h"
#include "logcapture.h"
#include "ocltestmain.h"
#include "shell/configuremanager.h"
#include "shell/requestframe.h"
#include "synrequestblock.h"

namespace {

// Each marker is distinct, so a failed search names the secret that got out.
const QString kToken = QStringLiteral("TOKEN-5ecret-7731");
const QString kUserKey = QStringLiteral("5ec7e75ec7e75ec7e75ec7e75ec7e7aa");
const QByteArray kDevicePwd = "PWD-5ecret-99";
const QString kAuthKey = QStringLiteral("AUTH-5ecret-314");

RequestMessageData request(int kind, const QUrl& url, const QByteArray& body, int timeout = 5000)
{
    RequestMessageData d;
    d.reset();
    d.type = kind;
    d.timeout = timeout;
    d.request = RequestFrame::makeNetworkRequest(url);
    d.body = body;
    d.tag = QStringLiteral("Secret");
    return d;
}

} // namespace

class TestRequestSecrets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void nothingSecretIsLogged();

private:
    // The simulated servers are members because they must outlive initTestCase() and answer while
    // the test method runs.
    CloudFixture m_fixture;
    CloudSim m_plain;
};

void TestRequestSecrets::initTestCase()
{
    // Opens every category at all levels, since debug lines are the likeliest to print whole URLs
    // and bodies.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\n*.info=true\n*.warning=true\n*.critical=true"));
    ocltest::LogCapture::install(QtWarningMsg);
    CloudFixture::Settings settings;
    settings.deviceWebUserKey = kUserKey;
    QVERIFY(m_fixture.start(CloudSim::Options(), settings));
    CloudSim::Options plain;
    plain.plainHttp = true;
    QVERIFY(m_plain.start(plain));
}

void TestRequestSecrets::cleanupTestCase()
{
    ocltest::LogCapture::uninstall();
}

void TestRequestSecrets::nothingSecretIsLogged()
{
    ConfigureManager* config = ConfigureManager::instance();
    // Must precede the building of the body: the signed-in header picks the token up from the
    // configuration.
    config->setLoginToken(kToken);
    config->setUserId(QStringLiteral("user-42"));

    const QByteArray reply = "{\"error_code\":\"0\",\"body\":{\"token\":\"" + kToken.toUtf8()
                             + "\",\"device_pwd\":\"" + kDevicePwd + "\"}}";
    CloudSimResponse pwdReply = CloudSimResponse::json(reply);
    m_fixture.sim().setResponse("POST", "/v3/am/pcLogin", pwdReply);
    // Copies the reply with its token and password, so the HTTP 500 path handles secrets as well.
    CloudSimResponse failing = pwdReply;
    failing.status = 500;
    m_fixture.sim().setResponse("POST", "/v4/am/query_device_list", failing);
    m_plain.setResponse("GET", "/goform/getOtherSetttings", pwdReply);

    const QByteArray body = RequestFrame::makeBody(
        RequestFrame::makeHeader(RequestFrame::eSignedIn | RequestFrame::ePackageName),
        QJsonObject{{QStringLiteral("password"), QString::fromLatin1(kDevicePwd)}});
    // Without the token in the body, the later search for it would prove nothing about sent data.
    QVERIFY(body.contains(kToken.toUtf8()));

    // Kind 1 URLs that hold the user key: answered, 404, refused, and the
    // camera template itself (port 80 on loopback).
    const QString json = QStringLiteral("{\"UIDInfo\":{\"AuthKey\":\"%1\"}}").arg(kAuthKey);
    const QString query = QStringLiteral("?singleCMD=GetJsonConf&userid=admin&userkey=") + kUserKey
                          + QStringLiteral("&json_string=") + QString::fromLatin1(QUrl::toPercentEncoding(json));
    // Entry i of this list gives answers 2i (blocking) and 2i + 1 (signalling). The order
    // therefore matters to the indexes checked below: answer 0 is the blocking login, and answer 4
    // is the blocking form of entry 2, the GET that is answered.
    const QList<RequestMessageData> all = {
        RequestFrame::makeRequest(0, body, 5000, QStringLiteral("Login")),
        RequestFrame::makeRequest(6, body, 5000, QStringLiteral("DeviceList")),
        request(1, QUrl(m_plain.baseUrl() + "/goform/getOtherSetttings" + query), QByteArray()),
        request(1, QUrl(m_plain.baseUrl() + "/goform/nothing" + query), QByteArray()),
        request(1, QUrl("http://127.0.0.1:1/goform/getOtherSetttings" + query), QByteArray()),
        request(1, RequestFrame::deviceRequestUrl(2, QHostAddress(QStringLiteral("127.0.0.1")), json), QByteArray(),
                2000),
        request(2, QUrl(m_fixture.sim().baseUrl() + "/stall" + query), body, 300),
    };
    // Has to be in place before the loop sends the last entry, whose 300 ms limit then ends the
    // stalled request.
    m_fixture.sim().setResponse("POST", "/stall", CloudSimResponse::faulty(CloudSimResponse::Fault::Stall));

    QList<RequestMessageData> answers;
    for (const RequestMessageData& d : all) {
        SynRequestBlock block;
        block.startRequest(d);
        answers << block.responseData();
        AsynRequest async;
        // The spy is attached before the start so that even an early signal is counted. Its wait
        // of 10 s is longer than the longest request timeout in the list, 5 s.
        QSignalSpy spy(&async, &BaseRequest::signalResponseRequest);
        async.startRequest(d);
        QVERIFY(spy.wait(10000));
        answers << spy.first().first().value<RequestMessageData>();
    }
    QCOMPARE(answers.at(0).result, 1);
    QVERIFY(answers.at(0).replyData.contains(kDevicePwd));
    QCOMPARE(answers.at(4).result, 1);

    // The configuration object is shared by the whole process, so the values are cleared before
    // the log checks, which return early on failure.
    config->setLoginToken(QString());
    config->setUserId(QString());

    QStringList lines;
    for (const auto& entry : ocltest::LogCapture::take())
        lines << QStringLiteral("%1: %2").arg(entry.category, entry.text);
    const QString log = lines.join(QLatin1Char('\n'));
    // Guards the search below: it only means something if the request code did log.
    QVERIFY2(log.contains(QLatin1String("ocl.request")), "request logging was not on");
    const QStringList secrets = {kToken, kUserKey, QString::fromLatin1(kDevicePwd), kAuthKey,
                                 QString::fromLatin1(QUrl::toPercentEncoding(kAuthKey))};
    for (const QString& s : secrets)
        QVERIFY2(!log.contains(s), qPrintable(QStringLiteral("the log holds %1").arg(s)));
    // Error texts go to callers that may log them: no key there either.
    for (const RequestMessageData& a : answers)
        QVERIFY2(!a.errorString.contains(kUserKey), qPrintable(a.errorString));
}

OCL_TEST_CORE_MAIN(TestRequestSecrets)
#include "tst_requestsecrets.moc"
