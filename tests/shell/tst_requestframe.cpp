/*
 * Checks how requests to the cloud and to a camera are put together and how a cloud reply is
 * judged, without sending anything. configure() puts a base URL and a user key into the settings,
 * ConfigureManager turns them into URLs by index, and RequestFrame builds camera URLs, JSON bodies
 * and request records on top. ConfigureManager is one shared instance, so the tests that read it
 * call configure() first, and body() clears the sign-in values it has set. checkReply() needs no
 * configuration, as it works on records made by answered().
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>

#include "cloudfixture.h"
#include "ocltestmain.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "shell/requestframe.h"

namespace {
// 32 lower-case hex digits, the form userKey() expects to be accepted; the bad keys there are
// derived from it.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kBase = QStringLiteral("https://127.0.0.1:8443");

// seqno is the clock; everything else is exact.
QByteArray withoutSeqno(QByteArray body, qint64* seqno)
{
    // The digits must be followed by a comma or a closing brace, so a seqno written as a quoted
    // string or a fraction does not match.
    const QRegularExpression re(QStringLiteral("\"seqno\":(\\d+)([,}])"));
    const QString text = QString::fromUtf8(body);
    const QRegularExpressionMatch m = re.match(text);
    // Leaves the body and *seqno as they were. The caller's comparison with the expected "N" then
    // fails and shows the real body.
    if (!m.hasMatch())
        return body;
    *seqno = m.captured(1).toLongLong();
    // Replaces the digits alone, so {"seqno":1234} becomes {"seqno":N}. The match positions count
    // QString characters, which is why the text is cut before it goes back to UTF-8.
    return QString(text).replace(m.capturedStart(1), m.capturedLength(1), QStringLiteral("N")).toUtf8();
}

// Result 1 stands for a request that got its reply, so most rows test the content; 2 stands for a
// failed one.
RequestMessageData answered(const QByteArray& reply, int result = 1)
{
    RequestMessageData d;
    d.result = result;
    d.replyData = reply;
    return d;
}
}

class TestRequestFrame : public QObject
{
    Q_OBJECT
private slots:
    void serverUrls_data();
    void serverUrls();
    void baseUrlVariants_data();
    void baseUrlVariants();
    void userKey_data();
    void userKey();
    void deviceRequestUrl();
    void body_data();
    void body();
    void makeRequest();
    void checkReply_data();
    void checkReply();

private:
    CloudFixture m_fixture;
    // TLS and the extra CA are left out because no connection is made here. The key defaults to a
    // good one, so a test about base URLs cannot fail on the key.
    void configure(const QString& base, const QString& key = kKey)
    {
        CloudFixture::Settings s;
        s.extraCa = false;
        s.applyTls = false;
        s.apiBaseUrl = base;
        s.deviceWebUserKey = key;
        QVERIFY(m_fixture.configure(s));
    }
};

// The indexes are the contract between callers and the path table. 10 is a gap inside the range,
// while 18 and -1 lie just outside it; these three must give an empty URL.
void TestRequestFrame::serverUrls_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("path");
    const QList<QPair<int, QString>> table = {
        {0, "/v3/am/pcLogin"}, {1, "/v3/am/pcLogout"}, {2, "/v3/am/register"},
        {3, "/v3/am/get_verify_code"}, {4, "/v3/am/reset_password"}, {5, "/v3/am/check_verify_code"},
        {6, "/v4/am/query_device_list"}, {7, "/v2/cs/get_event_images"}, {8, "/v3/cs/delete_cs_video"},
        {9, "/v2/cs/get_event_video"}, {11, "/v2/event/list_warn_msg"},
        {12, "/v2/dm/query_device_upgrade_task"}, {13, "/v3/am/device_bind_unbind"},
        {14, "/v3/am/modify_device_alias_name"}, {15, "/v3/am/query_device_mqttcluster"},
        {16, "/v3/am/queryClientUpgradationPackage"}, {17, "/v3/am/velmar_pcLogin"},
        {10, QString()}, {18, QString()}, {-1, QString()}};
    for (const auto& row : table)
        QTest::newRow(qPrintable(QString::number(row.first))) << row.first << row.second;
}

void TestRequestFrame::serverUrls()
{
    QFETCH(int, index);
    QFETCH(QString, path);
    configure(kBase);
    QCOMPARE(ConfigureManager::instance()->serverUrl(index), path.isEmpty() ? QString() : kBase + path);
    // Ties the enum name to index 11, so moving the constant without the path, or the path without
    // the constant, fails.
    if (index == int(OclEnum::ServerQuestUrl::eQueryWarnMsgList))
        QCOMPARE(ConfigureManager::instance()->serverUrl(index), kBase + "/v2/event/list_warn_msg");
}

void TestRequestFrame::baseUrlVariants_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("login"); // serverUrl(eLoginUrl)
    QTest::newRow("host") << "https://api.example.test" << "https://api.example.test/v3/am/pcLogin";
    QTest::newRow("host and port") << "https://127.0.0.1:8443" << "https://127.0.0.1:8443/v3/am/pcLogin";
    QTest::newRow("one trailing slash") << "https://api.example.test/" << "https://api.example.test/v3/am/pcLogin";
    QTest::newRow("http") << "http://api.example.test" << "";
    QTest::newRow("path") << "https://api.example.test/v3" << "";
    QTest::newRow("two slashes") << "https://api.example.test//" << "";
    QTest::newRow("query") << "https://api.example.test?a=b" << "";
    QTest::newRow("user info") << "https://u:p@api.example.test" << "";
    QTest::newRow("no host") << "https://" << "";
    QTest::newRow("not a URL") << "api.example.test" << "";
}

void TestRequestFrame::baseUrlVariants()
{
    QFETCH(QString, base);
    QFETCH(QString, login);
    configure(base);
    QCOMPARE(ConfigureManager::instance()->serverUrl(0), login);
    if (login.isEmpty()) {
        // A second index shows that the base itself is refused, not just the login entry.
        QCOMPARE(ConfigureManager::instance()->serverUrl(17), QString());
        // A request to an empty URL fails at once and sends nothing.
        const RequestMessageData d = RequestFrame::makeRequest(0, "{}", 5000);
        QVERIFY(d.request.url().isEmpty());
    }
}

// A usable key is exactly 32 digits from 0-9 and a-f. The bad rows break one rule each: upper
// case, 31 digits, a final "g", and nothing at all.
void TestRequestFrame::userKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("usable");
    QTest::newRow("good") << kKey << true;
    QTest::newRow("upper case") << kKey.toUpper() << false;
    QTest::newRow("31 digits") << kKey.left(31) << false;
    QTest::newRow("not hex") << QStringLiteral("0123456789abcdef0123456789abcdeg") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestRequestFrame::userKey()
{
    QFETCH(QString, key);
    QFETCH(bool, usable);
    configure(kBase, key);
    ConfigureManager* c = ConfigureManager::instance();
    // The templates come back unfilled: %1 is for the camera's address and, in entry 2, %2 is for
    // the JSON.
    QCOMPARE(c->deviceUrl(0), QStringLiteral("http://%1/goform/getAPLanP2PSupport"));
    QCOMPARE(c->deviceUrl(1), QStringLiteral("http://%1:9898/get?singleCMD=get_deviceFeatures"));
    QCOMPARE(c->deviceUrl(3), QString());
    QCOMPARE(c->deviceUrl(-1), QString());
    // Entry 2 is the one that contains the key. With a bad key it becomes empty and no request URL
    // can be built from it, while entries 0 and 1 above work in either case.
    if (usable) {
        QCOMPARE(c->deviceUrl(2), QStringLiteral("http://%1/goform/getOtherSetttings?singleCMD=GetJsonConf"
                                                 "&userid=admin&userkey=") + key + "&json_string=%2");
    } else {
        QCOMPARE(c->deviceUrl(2), QString());
        QVERIFY(!RequestFrame::deviceRequestUrl(2, QHostAddress(QStringLiteral("192.168.1.20")), "{}").isValid());
    }
}

// Follows entries 1 and 2 from template to finished URL, then the inputs that must give an invalid
// one.
void TestRequestFrame::deviceRequestUrl()
{
    configure(kBase);
    const QHostAddress camera(QStringLiteral("192.168.1.20"));
    const QUrl features = RequestFrame::deviceRequestUrl(1, camera);
    QVERIFY(features.isValid());
    QCOMPARE(features.scheme(), QStringLiteral("http"));
    QCOMPARE(features.host(), QStringLiteral("192.168.1.20"));
    QCOMPARE(features.port(), 9898);
    QCOMPARE(features.path(), QStringLiteral("/get"));
    QCOMPARE(features.query(), QStringLiteral("singleCMD=get_deviceFeatures"));

    const QString json = QStringLiteral("{\"UIDInfo\":{\"AuthKey\":\"\"}}");
    const QUrl info = RequestFrame::deviceRequestUrl(2, camera, json);
    QVERIFY(info.isValid());
    QCOMPARE(info.host(), QStringLiteral("192.168.1.20"));
    QCOMPARE(info.path(), QStringLiteral("/goform/getOtherSetttings"));
    const QUrlQuery q(info);
    QCOMPARE(q.queryItemValue(QStringLiteral("userkey")), kKey);
    QCOMPARE(q.queryItemValue(QStringLiteral("userid")), QStringLiteral("admin"));
    // Full decoding is needed to compare with the raw JSON; by default QUrlQuery may leave some
    // characters percent-encoded.
    QCOMPARE(q.queryItemValue(QStringLiteral("json_string"), QUrl::FullyDecoded), json);

    // A "%1" or "%2" inside the JSON stays literal.
    const QString tricky = QStringLiteral("{\"name\":\"%1 & %2 = 100%\"}");
    // Filling the address in after the JSON could replace the "%1" inside the name, and a bare "&"
    // would end the value early.
    const QUrlQuery q2(RequestFrame::deviceRequestUrl(2, camera, tricky));
    QCOMPARE(q2.queryItemValue(QStringLiteral("json_string"), QUrl::FullyDecoded), tricky);
    // singleCMD, userid, userkey and json_string. An unescaped "&" in the JSON would make a fifth
    // item.
    QCOMPARE(q2.queryItems().size(), 4);

    // An IPv6 address is refused.
    QVERIFY(!RequestFrame::deviceRequestUrl(1, QHostAddress(QStringLiteral("::1"))).isValid());
    // QHostAddress does not resolve names, so this one is a null address, just like the
    // default-constructed one below.
    QVERIFY(!RequestFrame::deviceRequestUrl(1, QHostAddress(QStringLiteral("camera.local"))).isValid());
    QVERIFY(!RequestFrame::deviceRequestUrl(1, QHostAddress()).isValid());
    QVERIFY(!RequestFrame::deviceRequestUrl(5, camera).isValid());
}

// The expected bytes depend on QJsonObject writing its keys in sorted order: device_list,
// package_name, seqno, token, user_id. The same holds outside the header, where "email" comes
// first although "password" is inserted first. N stands for the seqno that withoutSeqno() takes
// out.
void TestRequestFrame::body_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("options");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QJsonObject>("members");
    QTest::addColumn<QByteArray>("expected");
    // Bit flags that can be combined; 0 leaves a header with just the seqno.
    const int S = RequestFrame::eSignedIn, P = RequestFrame::ePackageName, D = RequestFrame::eDeviceList;
    QTest::newRow("signed out") << false << 0 << QStringList() << QJsonObject() << QByteArray("{\"header\":{\"seqno\":N}}");
    QTest::newRow("signed in") << true << S << QStringList() << QJsonObject()
                               << QByteArray("{\"header\":{\"seqno\":N,\"token\":\"tok-1\",\"user_id\":\"u-9\"}}");
    // Asking for the sign-in fields while signed out keeps them as empty strings; they are not
    // left out.
    QTest::newRow("signed in, read while signed out") << false << S << QStringList() << QJsonObject()
                                                       << QByteArray("{\"header\":{\"seqno\":N,\"token\":\"\",\"user_id\":\"\"}}");
    QTest::newRow("package name") << false << P << QStringList() << QJsonObject()
                                  << QByteArray("{\"header\":{\"package_name\":\"Corvane.oclToolsApp\",\"seqno\":N}}");
    QTest::newRow("all") << true << (S | P | D) << QStringList{"UID-A", "UID-B"} << QJsonObject()
                         << QByteArray("{\"header\":{\"device_list\":[\"UID-A\",\"UID-B\"],\"package_name\":"
                                       "\"Corvane.oclToolsApp\",\"seqno\":N,\"token\":\"tok-1\",\"user_id\":\"u-9\"}}");
    QTest::newRow("device list, signed in") << true << (S | D) << QStringList{"UID-A"} << QJsonObject()
                                            << QByteArray("{\"header\":{\"device_list\":[\"UID-A\"],\"seqno\":N,"
                                                          "\"token\":\"tok-1\",\"user_id\":\"u-9\"}}");
    QTest::newRow("members beside the header")
        << false << P << QStringList()
        << QJsonObject{{"password", "p w"}, {"email", "a@b.test"}, {"login_mode", 2}}
        << QByteArray("{\"email\":\"a@b.test\",\"header\":{\"package_name\":\"Corvane.oclToolsApp\",\"seqno\":N},"
                      "\"login_mode\":2,\"password\":\"p w\"}");
}

void TestRequestFrame::body()
{
    QFETCH(bool, signedIn);
    QFETCH(int, options);
    QFETCH(QStringList, devices);
    QFETCH(QJsonObject, members);
    QFETCH(QByteArray, expected);
    configure(kBase);
    ConfigureManager* c = ConfigureManager::instance();
    // makeHeader() takes no token or user id as an argument, so both go in through the shared
    // manager. They are reset at the end so that later tests do not run signed in.
    c->setLoginToken(signedIn ? QStringLiteral("tok-1") : QString());
    c->setUserId(signedIn ? QStringLiteral("u-9") : QString());

    // Reading the clock on both sides of the call gives a window for seqno, which is in
    // milliseconds since the epoch. It is widened by 1000 ms each way: with 5000 before and 5002
    // after, 4000 to 6002 passes.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QByteArray body = RequestFrame::makeBody(RequestFrame::makeHeader(options, devices), members);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    qint64 seqno = -1;
    QCOMPARE(withoutSeqno(body, &seqno), expected);
    QVERIFY2(seqno >= before - 1000 && seqno <= after + 1000, body.constData());
    // The body must be compact JSON on one line.
    QVERIFY(!body.contains('\n'));
    c->setLoginToken(QString());
    c->setUserId(QString());
}

// Index 15 must lead to the path listed for it in serverUrls_data(), with the body passed on
// unchanged.
void TestRequestFrame::makeRequest()
{
    configure(kBase);
    const RequestMessageData d = RequestFrame::makeRequest(15, "{\"header\":{\"seqno\":1}}", 10000,
                                                           QStringLiteral("QueryDeviceMqttCluster"));
    QCOMPARE(d.type, 2);
    QCOMPARE(d.timeout, 10000);
    QCOMPARE(d.request.url(), QUrl(kBase + "/v3/am/query_device_mqttcluster"));
    QCOMPARE(d.request.header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/json"));
    QCOMPARE(d.body, QByteArray("{\"header\":{\"seqno\":1}}"));
    QCOMPARE(d.tag.toString(), QStringLiteral("QueryDeviceMqttCluster"));
    // 0 means not answered yet; 1 and 2 are set by the outcome.
    QCOMPARE(d.result, 0);
    QVERIFY(d.replyData.isEmpty());
}

// A reply succeeds when the request did and error_code is the text "0" or the number 0. Numbers
// are turned into text, so 1 gives "1", while text is compared as it stands, so "00" is an error.
// Where no code can be read, the code is empty and the check fails.
void TestRequestFrame::checkReply_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("code");
    QTest::newRow("text 0") << 1 << QByteArray("{\"error_code\":\"0\",\"body\":{}}") << true << "0";
    QTest::newRow("number 0") << 1 << QByteArray("{\"error_code\":0}") << true << "0";
    QTest::newRow("text error") << 1 << QByteArray("{\"error_code\":\"E_006_001\"}") << false << "E_006_001";
    QTest::newRow("number 1") << 1 << QByteArray("{\"error_code\":1}") << false << "1";
    QTest::newRow("text 00") << 1 << QByteArray("{\"error_code\":\"00\"}") << false << "00";
    QTest::newRow("empty text") << 1 << QByteArray("{\"error_code\":\"\"}") << false << "";
    QTest::newRow("null") << 1 << QByteArray("{\"error_code\":null}") << false << "";
    QTest::newRow("missing") << 1 << QByteArray("{\"body\":{}}") << false << "";
    QTest::newRow("array") << 1 << QByteArray("[{\"error_code\":\"0\"}]") << false << "";
    QTest::newRow("not JSON") << 1 << QByteArray("this is not json") << false << "";
    QTest::newRow("empty body") << 1 << QByteArray() << false << "";
    // The reply would pass by its content, but result 2 decides first, so not even its "0" is
    // reported.
    QTest::newRow("failed request") << 2 << QByteArray("{\"error_code\":\"0\"}") << false << "";
}

void TestRequestFrame::checkReply()
{
    QFETCH(int, result);
    QFETCH(QByteArray, reply);
    QFETCH(bool, success);
    QFETCH(QString, code);
    const RequestFrame::ReplyCheck check = RequestFrame::checkReply(answered(reply, result));
    QCOMPARE(check.success, success);
    QCOMPARE(check.errorCode, code);
    // On success the parsed reply must be handed on, so the caller can read its members without
    // parsing again.
    if (success)
        QVERIFY(!check.object.isEmpty());
}

OCL_TEST_CORE_MAIN(TestRequestFrame)
#include "tst_requestframe.moc"
