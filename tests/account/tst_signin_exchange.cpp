// LoginObj's ticket-for-token exchange against the cloud simulator: the body,
// the reply table, the guard against a second exchange and the cases that
// send nothing.
#include <QJsonArray>
#include <QJsonObject>

#include "cloudfixture.h"
#include "logcapture.h"
#include "ocltestmain.h"
#include "signintest.h"

using signintest::Results;

namespace {

const QString kPath = QStringLiteral("/v3/am/velmar_pcLogin");
const QByteArray kGoodReply = R"({"error_code":"0","token":"tok-test-91c2","user_id":"4242"})";

CloudSimResponse delayed(const QByteArray& body, int delayMs)
{
    CloudSimResponse r = CloudSimResponse::json(body);
    r.delayMs = delayMs;
    return r;
}

} // namespace

Q_DECLARE_METATYPE(CloudSimResponse)

class TestSignInExchange : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void offlineSignInExchangesTheTicket();
    void replyTable_data();
    void replyTable();
    void secondExchangeWaitsForTheGuard();
    void nothingSentWithout_data();
    void nothingSentWithout();

private:
    // A LoginObj whose SDK is initialised.
    void prepare(LoginObj& login);
    // Stored as after a partner sign-in and an earlier session.
    void storeSignedInValues();

    CloudFixture m_fixture;
};

void TestSignInExchange::initTestCase()
{
    QVERIFY(m_fixture.start());
    ocltest::LogCapture::install(QtWarningMsg);
}

void TestSignInExchange::init()
{
    KavSdkTestControl::reset();
    KavSdkTestControl::setAccount(signintest::testAccount());
    signintest::clearSignIn();
    m_fixture.sim().clearRoutes();
    m_fixture.sim().clear();
    ocltest::LogCapture::take();
}

void TestSignInExchange::cleanup()
{
    KavSdkTestControl::reset();
}

void TestSignInExchange::prepare(LoginObj& login)
{
    login.createInit();
    login.afterPageLoadInit();
    QVERIFY(login.isSdkInitialised());
}

void TestSignInExchange::storeSignedInValues()
{
    ConfigureManager* config = ConfigureManager::instance();
    config->setUserAccount(QByteArray("test-user"), false);
    config->setSdkTicket(QStringLiteral("ST-test-ticket-7f3a"));
    config->setIsRemberPassWd(true);
    config->setLoginToken(QStringLiteral("tok-earlier"));
    config->setUserId(QStringLiteral("4242"));
}

void TestSignInExchange::offlineSignInExchangesTheTicket()
{
    // The simulator's account routes answer only a matching realm, ticket and user name.
    QVERIFY(m_fixture.useTestAccount());
    LoginObj login;
    prepare(login);
    Results results(&login);

    QCOMPARE(login.loginCorvane(), toInt(OclEnum::LoginResult::eLoginCorvaneCloseUi));
    QVERIFY(ocltest::waitUntil([&] { return !results.lists.isEmpty(); }, 10000));
    QCOMPARE(results.lists, (QList<QStringList>{{"1", "登录成功"}}));
    QVERIFY(!results.offGuiThread);

    const QList<CloudSimRequest> requests = m_fixture.sim().requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().path, kPath);
    QVERIFY(!requests.first().flagged);
    QCOMPARE(requests.first().header("Content-Type"), QByteArray("application/json"));
    const QJsonObject body = requests.first().json.object();
    const QJsonObject header = body.value(QStringLiteral("header")).toObject();
    QCOMPARE(header.keys(), (QStringList{"client_version", "language", "package_name", "phone_model", "seqno"}));
    QVERIFY(header.value(QStringLiteral("seqno")).toDouble() > 1.6e12);
    QCOMPARE(requests.first().body.count("\"seqno\":"), 1);
    QVERIFY(!requests.first().body.contains("\"seqno\":1.")); // an integer
    QCOMPARE(header.value(QStringLiteral("package_name")).toString(), QStringLiteral("Corvane.oclToolsApp"));
    QCOMPARE(header.value(QStringLiteral("language")).toString(), QStringLiteral("zh_CN"));
    QCOMPARE(header.value(QStringLiteral("client_version")).toString(), QStringLiteral("5.3.14.100"));
    QCOMPARE(header.value(QStringLiteral("phone_model")).toString(), QStringLiteral("BNE-AL00"));
    QJsonObject members = body;
    members.remove(QStringLiteral("header"));
    QCOMPARE(members, QJsonObject({{"realm", "corvane.ocltoolsapp"},
                                   {"st", "ST-test-ticket-7f3a"},
                                   {"package_name", "Corvane.oclToolsApp"},
                                   {"phone_no", "test-user"},
                                   {"app_version", "5.3.14.100"},
                                   {"phone_model", "BNE-AL00"},
                                   {"system_version", "12"}}));
    QVERIFY(!requests.first().body.contains("token"));

    ConfigureManager* config = ConfigureManager::instance();
    QCOMPARE(config->token(), CloudFixture::kTestToken);
    QCOMPARE(config->userId(), CloudFixture::kTestUserId);
    QVERIFY(config->isRemberPassWd());
    QCOMPARE(config->userPasswd(), QByteArray());
    QCOMPARE(config->userAccount(), QByteArray("test-user"));

    const QString log = ocltest::LogCapture::takeTexts().join('\n');
    QVERIFY2(log.contains(QLatin1String("token exchange succeeded, user id stored")), qPrintable(log));
    QVERIFY2(!log.contains(QLatin1String("ST-test-ticket-7f3a")), qPrintable(log));
    QVERIFY2(!log.contains(QLatin1String("tok-test-91c2")), qPrintable(log));
}

void TestSignInExchange::replyTable_data()
{
    QTest::addColumn<CloudSimResponse>("response");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cleared");
    const QString retry = QStringLiteral("登录失败,请稍后重试");
    const QString noToken = QStringLiteral("token请求失败");
    QTest::newRow("\"0\"") << CloudSimResponse::json(kGoodReply) << "" << false;
    QTest::newRow("0") << CloudSimResponse::json(R"({"error_code":0,"token":"tok-test-91c2","user_id":"4242"})") << ""
                       << false;
    QTest::newRow("no token") << CloudSimResponse::json(R"({"error_code":"0","user_id":"4242"})") << noToken << false;
    QTest::newRow("numeric token") << CloudSimResponse::json(R"({"error_code":"0","token":91,"user_id":"4242"})")
                                   << noToken << false;
    QTest::newRow("empty token") << CloudSimResponse::json(R"({"error_code":"0","token":"","user_id":"4242"})")
                                 << noToken << false;
    QTest::newRow("empty user_id") << CloudSimResponse::json(R"({"error_code":"0","token":"tok-x","user_id":""})")
                                   << noToken << false;
    for (const char* code : {"E_006_001", "E_006_002", "E_006_003", "E_006_012", "E_006_017", "E_000_002"}) {
        QTest::newRow(code) << CloudSimResponse::json(QByteArray(R"({"error_code":")") + code + "\"}")
                            << QStringLiteral("登录失败，失败的错误码为[%1]").arg(QLatin1String(code)) << true;
    }
    QTest::newRow("unknown code") << CloudSimResponse::json(R"({"error_code":"E_006_099"})") << retry << true;
    QTest::newRow("numeric code") << CloudSimResponse::faulty(CloudSimResponse::Fault::NumericErrorCode, 5) << retry
                                  << true;
    QTest::newRow("not JSON") << CloudSimResponse::faulty(CloudSimResponse::Fault::NotJson) << retry << false;
    QTest::newRow("array") << CloudSimResponse::faulty(CloudSimResponse::Fault::JsonArray) << retry << false;
    QTest::newRow("no error_code") << CloudSimResponse::json(R"({"token":"tok-x","user_id":"4242"})") << retry << false;
    QTest::newRow("empty body") << CloudSimResponse::faulty(CloudSimResponse::Fault::EmptyBody)
                                << QStringLiteral("请求到的数据为空") << false;
    QTest::newRow("500") << CloudSimResponse::faulty(CloudSimResponse::Fault::Html500)
                         << QStringLiteral("登录超时,请稍后重试") << false;
    QTest::newRow("over 5 s") << delayed(kGoodReply, 5600) << QStringLiteral("登录超时,请稍后重试") << false;
}

void TestSignInExchange::replyTable()
{
    QFETCH(CloudSimResponse, response);
    QFETCH(QString, text);
    QFETCH(bool, cleared);
    m_fixture.sim().setResponse("POST", kPath, response);
    LoginObj login;
    prepare(login);
    Results results(&login);
    storeSignedInValues();

    QCOMPARE(login.loginCorvaneToPellor(true), toInt(OclEnum::LoginResult::eLoginFunctionCallFinished));
    QVERIFY(ocltest::waitUntil([&] { return !results.lists.isEmpty(); }, 10000));
    QTest::qWait(50);
    const bool success = text.isEmpty();
    QCOMPARE(results.lists, (QList<QStringList>{success ? QStringList{"1", "登录成功"} : QStringList{"0", text}}));

    ConfigureManager* config = ConfigureManager::instance();
    if (success) {
        QCOMPARE(config->token(), QStringLiteral("tok-test-91c2"));
        QCOMPARE(config->sdkTicket(), QStringLiteral("ST-test-ticket-7f3a"));
    } else if (cleared) {
        QCOMPARE(config->token(), QString());
        QCOMPARE(config->sdkTicket(), QString());
        QCOMPARE(config->userAccount(), QByteArray());
        QVERIFY(!config->isRemberPassWd());
    } else {
        // Unusable answers store nothing and clear nothing.
        QCOMPARE(config->token(), QStringLiteral("tok-earlier"));
        QCOMPARE(config->sdkTicket(), QStringLiteral("ST-test-ticket-7f3a"));
        QCOMPARE(config->userAccount(), QByteArray("test-user"));
        QVERIFY(config->isRemberPassWd());
    }
    QCOMPARE(config->userId(), QStringLiteral("4242"));
    const QString log = ocltest::LogCapture::takeTexts().join('\n');
    QVERIFY2(!log.contains(QLatin1String("tok-")), qPrintable(log));
    QVERIFY2(!log.contains(QLatin1String("ST-test")), qPrintable(log));
}

void TestSignInExchange::secondExchangeWaitsForTheGuard()
{
    m_fixture.sim().setResponse("POST", kPath, delayed(kGoodReply, 1500));
    LoginObj login;
    prepare(login);
    login.setExchangeGuardIntervalForTest(300);
    Results results(&login);
    storeSignedInValues();

    QCOMPARE(login.loginCorvaneToPellor(true), toInt(OclEnum::LoginResult::eLoginFunctionCallFinished));
    QCOMPARE(login.loginCorvaneToPellor(true), toInt(OclEnum::LoginResult::eLoginIng));
    QVERIFY(m_fixture.sim().waitForRequests(1, 5000));
    QTest::qWait(400); // the guard has run out; the first reply is still due
    QVERIFY(results.lists.isEmpty());
    QCOMPARE(m_fixture.sim().requests().size(), 1);
    QCOMPARE(login.loginCorvaneToPellor(true), toInt(OclEnum::LoginResult::eLoginFunctionCallFinished));
    QVERIFY(m_fixture.sim().waitForRequests(2, 5000));
    // Both replies are handled, also the one that came after its guard.
    QVERIFY(ocltest::waitUntil([&] { return results.lists.size() == 2; }, 10000));
    QCOMPARE(results.lists.first(), (QStringList{"1", "登录成功"}));
    QCOMPARE(results.lists.last(), (QStringList{"1", "登录成功"}));
}

void TestSignInExchange::nothingSentWithout_data()
{
    QTest::addColumn<QString>("missing");
    QTest::newRow("ticket") << "ticket";
    QTest::newRow("user name") << "account";
    QTest::newRow("URL") << "url";
}

void TestSignInExchange::nothingSentWithout()
{
    QFETCH(QString, missing);
    m_fixture.sim().setResponse("POST", kPath, CloudSimResponse::json(kGoodReply));
    LoginObj login;
    prepare(login);
    Results results(&login);
    storeSignedInValues();
    ConfigureManager* config = ConfigureManager::instance();
    if (missing == QLatin1String("ticket"))
        config->setSdkTicket(QString());
    if (missing == QLatin1String("account"))
        config->setUserAccount(QByteArray(), false);
    if (missing == QLatin1String("url")) {
        CloudFixture::Settings settings;
        settings.apiBaseUrl = QStringLiteral("http://127.0.0.1:1"); // not https: cloud requests are off
        QVERIFY(m_fixture.configure(settings));
    }

    const int result = login.loginCorvaneToPellor(true);
    if (missing == QLatin1String("url"))
        QVERIFY(m_fixture.configure(CloudFixture::Settings()));
    QCOMPARE(result, toInt(OclEnum::LoginResult::eLoginFail));
    QTest::qWait(300);
    QVERIFY(m_fixture.sim().requests().isEmpty());
    QVERIFY(results.lists.isEmpty());
}

OCL_TEST_MAIN(TestSignInExchange)
#include "tst_signin_exchange.moc"
