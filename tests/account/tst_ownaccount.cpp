// LoginObj's own-account operations against the cloud simulator's own-account
// routes: the bodies sent, the reply table, what sign-in stores and clears,
// sign-out in both brands, the check of a new installation, calls while a
// request waits, remembered passwords and what the log may hold.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

#include "cloudfixture.h"
#include "logcapture.h"
#include "ocltestmain.h"
#include "shell/requestframe.h"
#include "signintest.h"
#include "synrequestblock.h"

// Runs LoginObj's account calls over HTTP against a simulated cloud and compares three things: the
// returned code, the request as the simulator received it, and what ConfigureManager and the ini
// file hold afterwards. Many tests are table-driven: a row names an operation by a short word,
// which call() turns into a LoginObj call and pathOf() into the route that call must reach. The
// answer comes either from the route's own logic or from a reply scripted for that path before the
// call. ConfigureManager, InformationNotifier and the simulator are shared by the tests, so init()
// resets them before every row, and a test that needs a signed-in state has to build it itself.
Q_DECLARE_METATYPE(CloudSimResponse)

namespace {

using Result = OclEnum::LoginResult;
using Fault = CloudSimResponse::Fault;

// Reaches the configuration as Platform/passwordKey through the fixture's settings, in
// initTestCase().
const QString kKeyHex = QStringLiteral("00112233445566778899aabbccddeeff");
// Default password of call(). The register route accepts it, while the letters-only one in
// registerAndResetAgainstTheRoutes() is refused with ePasswordInvalid.
const QString kNewPassword = QStringLiteral("Passw0rd1");
// Default code of call(). No route has issued it when it is sent, so register and reset answer
// eVerifyCodeInvalid; a wrong code sent after one was issued gives eVerifyCodeError instead.
const QString kTypedCode = QStringLiteral("111222");

// The result columns are int, and so is what call() returns, so expected values are converted here
// to give QCOMPARE the same type on both sides.
int r(Result value)
{
    return toInt(value);
}

// The words must stay in step with call(). A word without a branch falls through to the check-code
// path here and to safeAuth() there; the tables use "auth" for that. A new operation needs a
// branch in both functions.
QString pathOf(const QString& op)
{
    if (op == QLatin1String("login"))
        return OwnAccountRoutes::kLoginPath;
    if (op == QLatin1String("logout"))
        return OwnAccountRoutes::kLogoutPath;
    if (op == QLatin1String("code"))
        return OwnAccountRoutes::kVerifyCodePath;
    if (op == QLatin1String("register"))
        return OwnAccountRoutes::kRegisterPath;
    if (op == QLatin1String("forget"))
        return OwnAccountRoutes::kResetPath;
    return OwnAccountRoutes::kCheckCodePath;
}

// Arguments an operation has no use for are dropped, so one table can drive all of them: "logout"
// ignores account, password and code, and "code" takes only the account. Sign-in goes out with
// remember off; tests about remembering call login() directly.
int call(LoginObj& login, const QString& op, const QString& account, const QString& pwd = kNewPassword,
         const QString& code = kTypedCode)
{
    if (op == QLatin1String("login"))
        return login.login(account, pwd, false);
    if (op == QLatin1String("logout"))
        return login.logOut();
    if (op == QLatin1String("code"))
        return login.getRegisterVerificationCode(account);
    if (op == QLatin1String("register"))
        return login.registerAccount(account, pwd, code);
    if (op == QLatin1String("forget"))
        return login.forgetPwd(account, pwd, code);
    return login.safeAuth(account, code);
}

// The header holds a seqno that no row can predict, so it is taken out before the exact comparison
// and checked on its own. The parameter is a copy, and the caller's body keeps its header.
QJsonObject withoutHeader(QJsonObject body)
{
    body.remove(QStringLiteral("header"));
    return body;
}

// For replies whose exact JSON matters, such as a numeric 0 as error_code or a token placed
// outside the body.
CloudSimResponse text(const QByteArray& body)
{
    return CloudSimResponse::json(body);
}

// Both values are QJsonValue rather than QString so that a row can send a number or an empty text
// as the token. The default user id is the one loginStores() expects to find stored.
CloudSimResponse tokenReply(const QJsonValue& token, const QJsonValue& userId = QStringLiteral("5151"))
{
    return OwnAccountRoutes::okReply(
        QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("user_id"), userId}});
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot ending in _data
// to fill the table of the slot it is named after, so the two names must match. The fixture is a
// member, which keeps one simulator running across all tests.
class TestOwnAccount : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void bodies_data();
    void bodies();
    void replyTable_data();
    void replyTable();
    void loginStores_data();
    void loginStores();
    void missingInputSendsNothing_data();
    void missingInputSendsNothing();
    void logOut_data();
    void logOut();
    void deliveredSignOut();
    void safeAuth_data();
    void safeAuth();
    void callsWhileARequestWaits();
    void registerAndResetAgainstTheRoutes();
    void routesFlagOffKeyBodies_data();
    void routesFlagOffKeyBodies();
    void rememberedPasswords_data();
    void rememberedPasswords();
    void logHoldsNoSecrets();

private:
    void signInAsOwnAccount();
    QList<CloudSimRequest> requestsOf(const QString& path) const;

    CloudFixture m_fixture;
    // Only extraKeys is changed before the start; everything else stays at the fixture's defaults.
    CloudFixture::Settings m_settings;
};

// Runs once before the first test. If the QVERIFY fails, Qt Test runs none of the tests, so they
// can take a started fixture for granted.
void TestOwnAccount::initTestCase()
{
    // Has to be inserted before startWithAccount() receives the settings on the next line.
    m_settings.extraKeys.insert(QStringLiteral("Platform/passwordKey"), kKeyHex);
    QVERIFY(m_fixture.startWithAccount(m_settings));
    ocltest::LogCapture::install(QtWarningMsg);
}

// Qt Test calls this before every data row, not just before every test function. Rows can
// therefore count requests from zero and need not undo the sign-in of the row before.
void TestOwnAccount::init()
{
    KavSdkTestControl::reset();
    signintest::clearSignIn();
    QVERIFY(m_fixture.useTestAccount());
    // Comes after the account is set up, so that whatever was recorded up to here is out of the
    // list when a test expects exactly one request.
    m_fixture.sim().clear();
    // The result is dropped on purpose: taking the lines empties the capture, and
    // logHoldsNoSecrets() later counts lines exactly.
    ocltest::LogCapture::take();
}

// Signed in as the test own account, as the pages leave it.
void TestOwnAccount::signInAsOwnAccount()
{
    // Sets the state directly instead of calling login(), so no request is sent and bodies() still
    // finds only the one it is about. The flag on the notifier matters as much as the token:
    // without it logOut() sends nothing.
    ConfigureManager::instance()->setLoginToken(CloudFixture::kOwnToken);
    ConfigureManager::instance()->setUserId(CloudFixture::kOwnUserId);
    InformationNotifier::instance()->setIsLogin(true);
}

// Picks the requests of one path, in the order received, for tests where other routes are called
// as well. The entries are copies, so the list stays valid when the simulator's own list changes.
QList<CloudSimRequest> TestOwnAccount::requestsOf(const QString& path) const
{
    QList<CloudSimRequest> found;
    for (const CloudSimRequest& request : m_fixture.sim().requests()) {
        if (request.path == path)
            found << request;
    }
    return found;
}

// Each operation's body as the routes take it (none is flagged), with a token
// held: only the sign-out's header carries it.
void TestOwnAccount::bodies_data()
{
    // "members" is the whole body apart from the header, and "headerKeys" is the exact set of
    // names in the header, so an additional key fails a row just as a missing one does. Nothing is
    // scripted: the results are the routes' own answers, and a refused row still proves the body.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("pwd");
    QTest::addColumn<QJsonObject>("members");
    QTest::addColumn<QStringList>("headerKeys");
    QTest::addColumn<int>("result");

    const QString phone = CloudFixture::kOwnPhone;
    const QString email = CloudFixture::kOwnEmail;
    const QString pwd = CloudFixture::kOwnPassword;
    const QStringList seqno{"seqno"};
    // An account without '@' goes out as phone_no with login_mode 0; the e-mail row below switches
    // both the mode and the key.
    QTest::newRow("login phone") << "login" << phone << pwd
                                 << QJsonObject{{"login_mode", 0}, {"phone_no", phone}, {"password", pwd}}
                                 << QStringList{"package_name", "seqno"} << r(Result::eSuccess);
    QTest::newRow("login e-mail") << "login" << email << pwd
                                  << QJsonObject{{"login_mode", 1}, {"email", email}, {"password", pwd}}
                                  << QStringList{"package_name", "seqno"} << r(Result::eSuccess);
    // One '@' is enough to choose the e-mail form, even as the first character in front of a phone
    // number. It is the route that then refuses the address, with eMailError.
    QTest::newRow("login '@' anywhere") << "login"
                                        << "@13800001111" << pwd
                                        << QJsonObject{{"login_mode", 1}, {"email", "@13800001111"}, {"password", pwd}}
                                        << QStringList{"package_name", "seqno"} << r(Result::eMailError);
    // The full-width sign is a different character from the ASCII '@', so this account is sent as
    // a phone number with mode 0 and refused as one.
    QTest::newRow("login full-width at sign")
        << "login" << QStringLiteral("own＠example.com") << pwd
        << QJsonObject{{"login_mode", 0}, {"phone_no", QStringLiteral("own＠example.com")}, {"password", pwd}}
        << QStringList{"package_name", "seqno"} << r(Result::ePhoneNumberError);
    // The two Chinese characters must arrive as the same text. The route then finds a well-formed
    // but wrong password, so the request is not flagged and the result is eNumberOrPwdError.
    QTest::newRow("login multi-byte password")
        << "login" << phone << QStringLiteral("密码abc1")
        << QJsonObject{{"login_mode", 0}, {"phone_no", phone}, {"password", QStringLiteral("密码abc1")}}
        << QStringList{"package_name", "seqno"} << r(Result::eNumberOrPwdError);
    QTest::newRow("code phone") << "code" << phone << pwd << QJsonObject{{"phone_no", phone}} << seqno
                                << r(Result::eGetVerificationCodeSuccess);
    QTest::newRow("code e-mail") << "code" << email << pwd << QJsonObject{{"email", email}} << seqno
                                 << r(Result::eGetVerificationCodeSuccess);
    // No code was requested for this number, hence eVerifyCodeInvalid; the row is about the four
    // members.
    QTest::newRow("register phone") << "register"
                                    << "13900002222" << kNewPassword
                                    << QJsonObject{{"phone_no", "13900002222"},
                                                   {"register_mode", 0},
                                                   {"verify_code", kTypedCode},
                                                   {"password", kNewPassword}}
                                    << seqno << r(Result::eVerifyCodeInvalid);
    // Unlike login() and forgetPwd(), registerAccount() does not choose by '@': the address
    // travels as phone_no with register_mode 0, and the route answers ePhoneNumberError.
    QTest::newRow("register e-mail under phone_no") << "register"
                                                    << "new@example.com" << kNewPassword
                                                    << QJsonObject{{"phone_no", "new@example.com"},
                                                                   {"register_mode", 0},
                                                                   {"verify_code", kTypedCode},
                                                                   {"password", kNewPassword}}
                                                    << seqno << r(Result::ePhoneNumberError);
    // Reset does choose by the account: mode 0 with phone_no here, mode 1 with email in the next
    // row.
    QTest::newRow("reset phone") << "forget" << phone << kNewPassword
                                 << QJsonObject{{"register_mode", 0},
                                                {"phone_no", phone},
                                                {"verify_code", kTypedCode},
                                                {"password", kNewPassword}}
                                 << seqno << r(Result::eVerifyCodeInvalid);
    QTest::newRow("reset e-mail") << "forget" << email << kNewPassword
                                  << QJsonObject{{"register_mode", 1},
                                                 {"email", email},
                                                 {"verify_code", kTypedCode},
                                                 {"password", kNewPassword}}
                                  << seqno << r(Result::eVerifyCodeInvalid);
    // The check carries no mode; the route tells the two forms apart by which key is present.
    QTest::newRow("check phone") << "auth" << phone << pwd
                                 << QJsonObject{{"phone_no", phone}, {"verify_code", kTypedCode}} << seqno
                                 << r(Result::eAuthFail);
    QTest::newRow("check e-mail") << "auth" << email << pwd
                                  << QJsonObject{{"email", email}, {"verify_code", kTypedCode}} << seqno
                                  << r(Result::eAuthFail);
    // The empty object means that the body consists of the header alone. The account and password
    // in this row are not used.
    QTest::newRow("sign-out") << "logout" << phone << pwd << QJsonObject() << QStringList{"seqno", "token", "user_id"}
                              << r(Result::eLoginOutSuccess);
}

void TestOwnAccount::bodies()
{
    QFETCH(QString, op);
    QFETCH(QString, account);
    QFETCH(QString, pwd);
    QFETCH(QJsonObject, members);
    QFETCH(QStringList, headerKeys);
    QFETCH(int, result);
    // The token is put in place for every operation, including those that must not send it;
    // without it the search for a leaked token further down could not fail.
    signInAsOwnAccount();
    LoginObj login;
    QCOMPARE(call(login, op, account, pwd), result);

    const QList<CloudSimRequest> requests = m_fixture.sim().requests();
    // Counts requests on all paths, so a second request to any other route fails the row too.
    QCOMPARE(requests.size(), 1);
    const CloudSimRequest& request = requests.first();
    QCOMPARE(request.path, pathOf(op));
    // The simulator marks a body whose keys or types are off; the body is printed when that
    // happens.
    QVERIFY2(!request.flagged, request.body.constData());
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    const QJsonObject body = request.json.object();
    QCOMPARE(withoutHeader(body), members);
    const QJsonObject header = body.value(QStringLiteral("header")).toObject();
    // QJsonObject::keys() returns the names sorted, so the rows must list them alphabetically:
    // package_name before seqno, and seqno before token and user_id.
    QCOMPARE(header.keys(), headerKeys);
    QVERIFY(header.value(QStringLiteral("seqno")).toDouble() > 1.6e12);
    // Searches the raw text because the parsed value cannot show the difference: 1.7e+12 and
    // 1700000000000 read back as the same number, but only the first has a point after the leading
    // 1.
    QVERIFY(!request.body.contains("\"seqno\":1.")); // an integer
    if (op == QLatin1String("login"))
        QCOMPARE(header.value(QStringLiteral("package_name")).toString(), ConfigureManager::appName());
    if (op == QLatin1String("logout")) {
        QCOMPARE(header.value(QStringLiteral("token")).toString(), CloudFixture::kOwnToken);
        QCOMPARE(header.value(QStringLiteral("user_id")).toString(), CloudFixture::kOwnUserId);
    } else {
        // Searches the raw bytes rather than the header alone, so the token is noticed wherever in
        // the body it might appear.
        QVERIFY(!request.body.contains(CloudFixture::kOwnToken.toUtf8()));
    }
    QCOMPARE(m_fixture.ownAccounts().bodies(pathOf(op)).size(), 1);
}

// Every code of each column, the successes and every reply that is none of
// them.
void TestOwnAccount::replyTable_data()
{
    QTest::addColumn<QString>("op");
    // A CloudSimResponse can be a column only because it is declared as a metatype at the top.
    QTest::addColumn<CloudSimResponse>("reply");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("result");

    // One reply code with the result each operation makes of it. The order login, code, register,
    // reset is repeated in ops[] and expected[] below, and the three must change together.
    struct Row
    {
        const char* code;
        Result login, code_, reg, forget;
    };
    // The same code can mean different things to different operations. E_006_010, for instance, is
    // ePhoneHaveRegistered when registering, but the general failure for code requests and for
    // reset. The last row is a code that no operation knows, so it holds the four fallbacks.
    const Row codes[] = {
        {"E_006_001", Result::ePhoneOrEmailEmpty, Result::ePhoneOrEmailEmpty, Result::ePhoneOrEmailEmpty,
         Result::ePhoneOrEmailEmpty},
        {"E_006_002", Result::ePhoneNumberError, Result::ePhoneNumberError, Result::ePhoneNumberError,
         Result::ePhoneNumberError},
        {"E_006_003", Result::eMailError, Result::eMailError, Result::eMailError, Result::eMailError},
        {"E_006_004", Result::eResultDataEmpty, Result::eSendSmsError, Result::eRegisterFail, Result::eForgetPwdFail},
        {"E_006_005", Result::eResultDataEmpty, Result::eSendEmailError, Result::eRegisterFail, Result::eForgetPwdFail},
        {"E_006_006", Result::eResultDataEmpty, Result::eRequestsRrequent, Result::eRegisterFail,
         Result::eForgetPwdFail},
        {"E_006_007", Result::eResultDataEmpty, Result::eGetVerificationCodeFail, Result::eVerifyCodeInvalid,
         Result::eVerifyCodeInvalid},
        {"E_006_008", Result::eResultDataEmpty, Result::eGetVerificationCodeFail, Result::eVerifyCodeError,
         Result::eVerifyCodeError},
        {"E_006_009", Result::eResultDataEmpty, Result::eGetVerificationCodeFail, Result::ePasswordInvalid,
         Result::ePasswordInvalid},
        {"E_006_010", Result::eResultDataEmpty, Result::eGetVerificationCodeFail, Result::ePhoneHaveRegistered,
         Result::eForgetPwdFail},
        {"E_006_011", Result::eResultDataEmpty, Result::eGetVerificationCodeFail, Result::eMailHaveRegistered,
         Result::eForgetPwdFail},
        {"E_006_012", Result::eNumberOrPwdError, Result::eGetVerificationCodeFail, Result::eRegisterFail,
         Result::eForgetPwdFail},
        {"E_006_015", Result::eResultDataEmpty, Result::eGetVerificationCodeFail, Result::eRegisterFail,
         Result::ePhoneNotRegistered},
        {"E_006_016", Result::eResultDataEmpty, Result::eGetVerificationCodeFail, Result::eRegisterFail,
         Result::eMailNotRegistered},
        {"E_006_017", Result::eAccountLock, Result::eGetVerificationCodeFail, Result::eRegisterFail,
         Result::eForgetPwdFail},
        {"E_000_002", Result::eSystemError, Result::eSystemError, Result::eSystemError, Result::eSystemError},
        {"E_123_456", Result::eResultDataEmpty, Result::eGetVerificationCodeFail, Result::eRegisterFail,
         Result::eForgetPwdFail},
    };
    // Indexed by the column number. "fallback" is what an operation returns when it cannot read
    // the reply or does not know its code.
    const struct
    {
        const char* op;
        Result success;
        Result fallback;
    } ops[] = {{"login", Result::eSuccess, Result::eResultDataEmpty},
               {"code", Result::eGetVerificationCodeSuccess, Result::eGetVerificationCodeFail},
               {"register", Result::eRegisterSuccess, Result::eRegisterFail},
               {"forget", Result::eForgetSuccess, Result::eForgetPwdFail}};
    // Sent with every success reply, though only sign-in depends on it: loginStores() shows that a
    // "0" without a token is not a successful sign-in.
    const QJsonObject tokenBody{{"token", "tok-x"}, {"user_id", "77"}};
    for (int column = 0; column < 4; ++column) {
        const char* op = ops[column].op;
        for (const Row& row : codes) {
            // Turns the row's fields into something a column number can index. With column 1 and
            // code E_006_006 this gives the row "code E_006_006", which expects eRequestsRrequent.
            const Result expected[] = {row.login, row.code_, row.reg, row.forget};
            QTest::addRow("%s %s", op, row.code)
                << op << OwnAccountRoutes::codeReply(QString::fromLatin1(row.code)) << 5000 << r(expected[column]);
        }
        const int success = r(ops[column].success);
        const int fallback = r(ops[column].fallback);
        // Success is accepted as the text "0" and, in the next row, as the number 0.
        QTest::addRow("%s \"0\"", op) << op << OwnAccountRoutes::okReply(tokenBody) << 5000 << success;
        QTest::addRow("%s 0", op) << op << text(R"({"error_code":0,"body":{"token":"tok-x","user_id":"77"}})") << 5000
                                  << success;
        QTest::addRow("%s 5", op) << op << OwnAccountRoutes::codeReply(5) << 5000 << fallback;
        // A bare number is not matched to the code with the same ending: 12 gives sign-in its
        // fallback eResultDataEmpty, whereas E_006_012 gives eNumberOrPwdError.
        QTest::addRow("%s code 12", op) << op << OwnAccountRoutes::codeReply(12) << 5000 << fallback;
        // An object is not searched for a code inside it, even though it holds a "0".
        QTest::addRow("%s object code", op)
            << op << OwnAccountRoutes::codeReply(QJsonObject{{"code", "0"}}) << 5000 << fallback;
        QTest::addRow("%s null code", op) << op << text(R"({"error_code":null})") << 5000 << fallback;
        // Here the key itself is absent, while in the row above it is present with null. The
        // result is the same, but sign-in treats the stored data differently in the two cases, see
        // loginStores_data().
        QTest::addRow("%s no code", op) << op << OwnAccountRoutes::codeReply(QJsonValue::Undefined) << 5000 << fallback;
        QTest::addRow("%s not JSON", op) << op << CloudSimResponse::faulty(Fault::NotJson) << 5000 << fallback;
        QTest::addRow("%s array", op) << op << CloudSimResponse::faulty(Fault::JsonArray) << 5000 << fallback;
        QTest::addRow("%s HTML 500", op) << op << CloudSimResponse::faulty(Fault::Html500) << 5000 << fallback;
        // The HTTP status outweighs the body: a "0" that arrives with status 500 is still a
        // failure.
        QTest::addRow("%s \"0\" with 500", op)
            << op << CloudSimResponse::json(R"({"error_code":"0"})", 500) << 5000 << fallback;
        QTest::addRow("%s empty body", op) << op << CloudSimResponse::faulty(Fault::EmptyBody) << 5000 << fallback;
        // The server never completes this reply, so the row lasts as long as the time-out; 300 ms
        // keeps it short, while 5000 ms leaves the other rows room to finish.
        QTest::addRow("%s time-out", op) << op << CloudSimResponse::faulty(Fault::Stall) << 300 << fallback;
        QTest::addRow("%s huge body", op) << op << CloudSimResponse::faulty(Fault::HugeBody) << 5000 << fallback;
        QTest::addRow("%s cut body", op) << op << CloudSimResponse::faulty(Fault::CloseMidBody) << 5000 << fallback;
    }
}

void TestOwnAccount::replyTable()
{
    QFETCH(QString, op);
    QFETCH(CloudSimResponse, reply);
    QFETCH(int, timeoutMs);
    QFETCH(int, result);
    // Must be in place before the call, as it replaces the route's own answer on this path.
    m_fixture.ownAccounts().script(pathOf(op), {reply});
    LoginObj login;
    login.setRequestTimeoutForTest(timeoutMs);
    QCOMPARE(call(login, op, CloudFixture::kOwnPhone), result);
    // Exactly one body even after a time-out or a cut reply: a failed request is not sent again.
    QCOMPARE(m_fixture.ownAccounts().bodies(pathOf(op)).size(), 1);
}

// What a sign-in stores, clears or leaves alone, in memory and in the file.
void TestOwnAccount::loginStores_data()
{
    QTest::addColumn<CloudSimResponse>("reply");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("state"); // "stored", "cleared", "kept"

    const int ok = r(Result::eSuccess);
    const int empty = r(Result::eResultDataEmpty);
    // The reply is the same in the first two rows; only the remember choice differs, and with it
    // what may reach the file.
    QTest::newRow("success, remembered") << tokenReply("tok-new") << 5000 << true << ok << "stored";
    QTest::newRow("success, not remembered") << tokenReply("tok-new") << 5000 << false << ok << "stored";
    // A "0" alone changes nothing. Unless the body has a non-empty text as token and a user id,
    // the result is eResultDataEmpty and the earlier session's data stays.
    QTest::newRow("\"0\" without token") << OwnAccountRoutes::okReply(QJsonObject{{"user_id", "5151"}}) << 5000 << true
                                         << empty << "kept";
    QTest::newRow("\"0\" with a numeric token") << tokenReply(981) << 5000 << true << empty << "kept";
    QTest::newRow("\"0\" with an empty token") << tokenReply("") << 5000 << true << empty << "kept";
    QTest::newRow("\"0\" without user id") << tokenReply("tok-new", "") << 5000 << true << empty << "kept";
    QTest::newRow("\"0\" with body a text") << OwnAccountRoutes::okReply("tok-new") << 5000 << true << empty << "kept";
    QTest::newRow("\"0\" without body") << OwnAccountRoutes::codeReply("0") << 5000 << true << empty << "kept";
    // Token and user id are read from inside "body" only; at the top level they count as missing.
    QTest::newRow("token outside body") << text(R"({"error_code":"0","token":"tok-new","user_id":"5151"})") << 5000
                                        << true << empty << "kept";
    // A reply that carries an error code other than 0 is a real refusal and wipes the earlier
    // account, password and token, whatever the remember choice.
    QTest::newRow("refused, remember on")
        << OwnAccountRoutes::codeReply("E_006_012") << 5000 << true << r(Result::eNumberOrPwdError) << "cleared";
    QTest::newRow("refused, remember off")
        << OwnAccountRoutes::codeReply("E_006_017") << 5000 << false << r(Result::eAccountLock) << "cleared";
    QTest::newRow("unknown code") << OwnAccountRoutes::codeReply("E_123_456") << 5000 << true << empty << "cleared";
    // A null code still counts as an answer that is not 0, so it clears. The next row has no
    // error_code at all and is treated like a broken reply, which keeps the old data.
    QTest::newRow("null code") << text(R"({"error_code":null})") << 5000 << true << empty << "cleared";
    QTest::newRow("no code") << OwnAccountRoutes::codeReply(QJsonValue::Undefined) << 5000 << true << empty << "kept";
    QTest::newRow("HTML 500") << CloudSimResponse::faulty(Fault::Html500) << 5000 << true << empty << "kept";
    QTest::newRow("time-out") << CloudSimResponse::faulty(Fault::Stall) << 300 << true << empty << "kept";
    QTest::newRow("array") << CloudSimResponse::faulty(Fault::JsonArray) << 5000 << true << empty << "kept";
}

void TestOwnAccount::loginStores()
{
    QFETCH(CloudSimResponse, reply);
    QFETCH(int, timeoutMs);
    QFETCH(bool, remember);
    QFETCH(int, result);
    QFETCH(QString, state);
    // Remembered from an earlier session, and still holding its token.
    ConfigureManager* config = ConfigureManager::instance();
    // The true as second argument puts the value into the file as well; the "kept" branch reads it
    // back from there.
    config->setUserAccount(QByteArrayLiteral("old@example.com"), true);
    config->setUserPasswd(QByteArrayLiteral("oldPass99"), true);
    // Starts as the opposite of the choice made in this call. Had both been equal, a flag that was
    // updated could not be told from one left alone.
    config->setIsRemberPassWd(!remember);
    config->setLoginToken(QStringLiteral("tok-old"));
    config->setUserId(QStringLiteral("4000"));

    m_fixture.ownAccounts().script(OwnAccountRoutes::kLoginPath, {reply});
    LoginObj login;
    login.setRequestTimeoutForTest(timeoutMs);
    // The typed password need not belong to the account, because the scripted reply decides the
    // outcome.
    QCOMPARE(login.login(CloudFixture::kOwnEmail, QStringLiteral("typed-Pw1"), remember), result);

    // Looks at the file apart from ConfigureManager, since memory and file differ on purpose: a
    // sign-in that is not remembered keeps account and password in memory only.
    QSettings file(m_fixture.iniPath(), QSettings::IniFormat);
    if (state == QLatin1String("stored")) {
        QCOMPARE(config->userAccount(), CloudFixture::kOwnEmail.toLatin1());
        QCOMPARE(config->userPasswd(), QByteArrayLiteral("typed-Pw1"));
        QCOMPARE(config->isRemberPassWd(), remember);
        QCOMPARE(config->token(), QStringLiteral("tok-new"));
        QCOMPARE(config->userId(), QStringLiteral("5151"));
        QCOMPARE(file.value("UserSettings/Account").toString(), remember ? CloudFixture::kOwnEmail : QString());
        // Only presence is checked here. Whether the stored value leads back to the typed password
        // is the subject of rememberedPasswords().
        QCOMPARE(file.value("UserSettings/Passwd").toString().isEmpty(), !remember);
        QCOMPARE(file.value("UserSettings/RemberPasswd").toBool(), remember);
    } else if (state == QLatin1String("cleared")) {
        QCOMPARE(config->userAccount(), QByteArray());
        QCOMPARE(config->userPasswd(), QByteArray());
        // Even a refused sign-in records the new remember choice, in memory and in the file,
        // although nothing is left to remember.
        QCOMPARE(config->isRemberPassWd(), remember);
        QCOMPARE(config->token(), QString());
        QCOMPARE(file.value("UserSettings/Account").toString(), QString());
        QCOMPARE(file.value("UserSettings/Passwd").toString(), QString());
        QCOMPARE(file.value("UserSettings/RemberPasswd").toBool(), remember);
    } else {
        QCOMPARE(config->userAccount(), QByteArrayLiteral("old@example.com"));
        QCOMPARE(config->userPasswd(), QByteArrayLiteral("oldPass99"));
        // Without a usable answer the flag keeps its earlier value too, so the typed choice is not
        // taken over.
        QCOMPARE(config->isRemberPassWd(), !remember);
        QCOMPARE(config->token(), QStringLiteral("tok-old"));
        QCOMPARE(config->userId(), QStringLiteral("4000"));
        QCOMPARE(file.value("UserSettings/Account").toString(), QStringLiteral("old@example.com"));
        QVERIFY(!file.value("UserSettings/Passwd").toString().isEmpty());
    }
    // login() does not raise the signed-in flag even when it succeeds. Whoever calls it has to do
    // that, as logOut() below does by hand.
    QVERIFY(!InformationNotifier::instance()->isLogin());
}

void TestOwnAccount::missingInputSendsNothing_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("pwd");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("result");
    const QString a = CloudFixture::kOwnPhone;
    // Apart from the sign-out row, each row leaves empty one input that its operation needs. The
    // result is the operation's general failure, for sign-in eResultDataEmpty, and not
    // ePhoneOrEmailEmpty, which stands for the server's own E_006_001.
    QTest::newRow("login without account") << "login"
                                           << ""
                                           << "x1"
                                           << "" << r(Result::eResultDataEmpty);
    QTest::newRow("login without password") << "login" << a << ""
                                            << "" << r(Result::eResultDataEmpty);
    QTest::newRow("code without account") << "code"
                                          << ""
                                          << ""
                                          << "" << r(Result::eGetVerificationCodeFail);
    QTest::newRow("register without account") << "register"
                                              << ""
                                              << "x1"
                                              << "1" << r(Result::eRegisterFail);
    QTest::newRow("register without password") << "register" << a << ""
                                               << "1" << r(Result::eRegisterFail);
    QTest::newRow("register without code") << "register" << a << "x1"
                                           << "" << r(Result::eRegisterFail);
    QTest::newRow("reset without account") << "forget"
                                           << ""
                                           << "x1"
                                           << "1" << r(Result::eForgetPwdFail);
    QTest::newRow("reset without password") << "forget" << a << ""
                                            << "1" << r(Result::eForgetPwdFail);
    QTest::newRow("reset without code") << "forget" << a << "x1"
                                        << "" << r(Result::eForgetPwdFail);
    QTest::newRow("check without account") << "auth"
                                           << ""
                                           << ""
                                           << "1" << r(Result::eAuthFail);
    QTest::newRow("check without code") << "auth" << a << ""
                                        << "" << r(Result::eAuthFail);
    // The test does set a token, but not the signed-in flag. The flag decides: logOut() returns
    // eLoginOutFail without asking the server and leaves the token where it is.
    QTest::newRow("sign-out while signed out") << "logout"
                                               << ""
                                               << ""
                                               << "" << r(Result::eLoginOutFail);
}

void TestOwnAccount::missingInputSendsNothing()
{
    QFETCH(QString, op);
    QFETCH(QString, account);
    QFETCH(QString, pwd);
    QFETCH(QString, code);
    QFETCH(int, result);
    ConfigureManager::instance()->setLoginToken(QStringLiteral("tok-old"));
    LoginObj login;
    QCOMPARE(call(login, op, account, pwd, code), result);
    // Waits 200 ms for a request instead of only looking at the list, so one that is sent shortly
    // after the call returned is caught as well.
    QVERIFY(!m_fixture.sim().waitForRequests(1, 200));
    QCOMPARE(ConfigureManager::instance()->token(), QStringLiteral("tok-old"));
}

// Signed in, sign-out always ends signed out, with one broadcast; only a "0"
// is a success.
void TestOwnAccount::logOut_data()
{
    // When this is false, the route answers by itself and the empty reply in the row is only a
    // filler that is never used.
    QTest::addColumn<bool>("scripted");
    QTest::addColumn<CloudSimResponse>("reply");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("result");
    QTest::newRow("the route's \"0\"") << false << CloudSimResponse() << 5000 << r(Result::eLoginOutSuccess);
    QTest::newRow("number 0") << true << OwnAccountRoutes::codeReply(0) << 5000 << r(Result::eLoginOutSuccess);
    QTest::newRow("error code") << true << OwnAccountRoutes::codeReply("E_000_003") << 5000 << r(Result::eLoginOutFail);
    QTest::newRow("HTML 500") << true << CloudSimResponse::faulty(Fault::Html500) << 5000 << r(Result::eLoginOutFail);
    QTest::newRow("time-out") << true << CloudSimResponse::faulty(Fault::Stall) << 300 << r(Result::eLoginOutFail);
    QTest::newRow("empty body") << true << CloudSimResponse::faulty(Fault::EmptyBody) << 5000
                                << r(Result::eLoginOutFail);
}

void TestOwnAccount::logOut()
{
    QFETCH(bool, scripted);
    QFETCH(CloudSimResponse, reply);
    QFETCH(int, timeoutMs);
    QFETCH(int, result);
    LoginObj login;
    // A real sign-in, so that the token is one the route handed out and can revoke.
    QCOMPARE(login.login(CloudFixture::kOwnPhone, CloudFixture::kOwnPassword, false), r(Result::eSuccess));
    // Needed before logOut(), which sends nothing while the flag is down; login() does not set it.
    InformationNotifier::instance()->setIsLogin(true);
    // Created after the flag went up. Any signal from raising it would otherwise be counted along
    // with the one that sign-out sends.
    QSignalSpy broadcasts(InformationNotifier::instance(), &InformationNotifier::loginChanged);
    if (scripted)
        m_fixture.ownAccounts().script(OwnAccountRoutes::kLogoutPath, {reply});
    // Set after the sign-in, so the 300 ms of the time-out row apply to the sign-out alone.
    login.setRequestTimeoutForTest(timeoutMs);

    QCOMPARE(login.logOut(), result);
    QCOMPARE(broadcasts.count(), 1);
    QVERIFY(!InformationNotifier::instance()->isLogin());
    // Holds for the failed replies too: the local session ends whether or not the server agreed.
    QCOMPARE(ConfigureManager::instance()->token(), QString());
    QCOMPARE(ConfigureManager::instance()->userId(), QString());
    const QList<QJsonObject> sent = m_fixture.ownAccounts().bodies(OwnAccountRoutes::kLogoutPath);
    QCOMPARE(sent.size(), 1);
    // Token and user id are cleared by the end of the call, yet the request must carry the token,
    // so it has to be read before the clearing.
    QCOMPARE(sent.first().value("header").toObject().value("token").toString(), CloudFixture::kOwnToken);
    // The route's own answer revoked the token: the device list no longer takes it.
    QCOMPARE(m_fixture.accounts().isRevoked(CloudFixture::kOwnToken), !scripted);
    // Signed out, a second sign-out sends nothing.
    QCOMPARE(login.logOut(), r(Result::eLoginOutFail));
    // Still the one request from before; the second call was turned away by the lowered flag.
    QCOMPARE(m_fixture.ownAccounts().bodies(OwnAccountRoutes::kLogoutPath).size(), 1);
}

// The delivered brand: the partner sign-in and token exchange, then the
// main window's sign-out (logOut, then logOutCorvane).
void TestOwnAccount::deliveredSignOut()
{
    // The partner SDK's test control must know the account before the sign-in asks for it.
    KavSdkTestControl::setAccount(signintest::testAccount());
    LoginObj login;
    login.createInit();
    login.afterPageLoadInit();
    QVERIFY(login.isSdkInitialised());
    // Attached before loginCorvane() so that no result signal is missed.
    signintest::Results results(&login);
    // This return value does not yet say whether the sign-in worked. The outcome arrives through a
    // signal, which is why the test goes on to wait up to 10 seconds for it.
    QCOMPARE(login.loginCorvane(), r(Result::eLoginCorvaneCloseUi));
    QVERIFY(ocltest::waitUntil([&] { return !results.lists.isEmpty(); }, 10000));
    QCOMPARE(results.lists.first().first(), QStringLiteral("1"));
    InformationNotifier::instance()->setIsLogin(true);
    QCOMPARE(ConfigureManager::instance()->token(), CloudFixture::kTestToken);

    QCOMPARE(login.logOut(), r(Result::eLoginOutSuccess));
    // The first call has already ended the session, but this second step must still report
    // success, and the count below shows that no second request goes to the sign-out route.
    QCOMPARE(login.logOutCorvane(), r(Result::eLoginOutSuccess));
    // Filtered by path, because the token exchange has left requests of its own in the simulator's
    // list.
    const QList<CloudSimRequest> sent = requestsOf(OwnAccountRoutes::kLogoutPath);
    QCOMPARE(sent.size(), 1);
    QVERIFY(!sent.first().flagged);
    const QJsonObject header = sent.first().json.object().value("header").toObject();
    QCOMPARE(header.value("token").toString(), CloudFixture::kTestToken);
    QCOMPARE(header.value("user_id").toString(), CloudFixture::kTestUserId);
    QVERIFY(m_fixture.accounts().isRevoked(CloudFixture::kTestToken));
    QVERIFY(!InformationNotifier::instance()->isLogin());
    QCOMPARE(ConfigureManager::instance()->token(), QString());
    // The ticket from the partner sign-in has to go along with the token, or part of the session
    // would outlive the sign-out.
    QCOMPARE(ConfigureManager::instance()->sdkTicket(), QString());
}

void TestOwnAccount::safeAuth_data()
{
    QTest::addColumn<bool>("scripted");
    QTest::addColumn<CloudSimResponse>("reply");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("result");
    const int pass = r(Result::eAuthSuccess);
    const int fail = r(Result::eAuthFail);
    const QString code = CloudFixture::kOwnCode;
    QTest::newRow("the route, right code") << false << CloudSimResponse() << code << pass;
    QTest::newRow("the route, wrong code") << false << CloudSimResponse() << "999999" << fail;
    // A pass needs both an error_code of 0 and a verify_result of 0 inside the body; verify_result
    // may be the number or the text.
    QTest::newRow("verify_result 0") << true << OwnAccountRoutes::okReply(QJsonObject{{"verify_result", 0}}) << code
                                     << pass;
    QTest::newRow("verify_result \"0\"") << true << OwnAccountRoutes::okReply(QJsonObject{{"verify_result", "0"}})
                                         << code << pass;
    QTest::newRow("verify_result 1") << true << OwnAccountRoutes::okReply(QJsonObject{{"verify_result", 1}}) << code
                                     << fail;
    QTest::newRow("verify_result \"1\"") << true << OwnAccountRoutes::okReply(QJsonObject{{"verify_result", "1"}})
                                         << code << fail;
    // Cutting 0.5 down to an integer would give 0 and a pass, so the value has to be compared
    // without rounding.
    QTest::newRow("verify_result 0.5") << true << OwnAccountRoutes::okReply(QJsonObject{{"verify_result", 0.5}}) << code
                                       << fail;
    // QJsonValue::toInt() returns 0 by default for null and for a missing key, which is also the
    // value for a pass. These rows make sure that an absent result is told apart from a real 0.
    QTest::newRow("verify_result null") << true
                                        << OwnAccountRoutes::okReply(QJsonObject{{"verify_result", QJsonValue()}})
                                        << code << fail;
    QTest::newRow("verify_result missing") << true << OwnAccountRoutes::okReply(QJsonObject()) << code << fail;
    QTest::newRow("no body") << true << OwnAccountRoutes::codeReply("0") << code << fail;
    QTest::newRow("verify_result at the top")
        << true << text(R"({"error_code":"0","verify_result":0})") << code << fail;
    // The error code is judged first; a passing verify_result beside it does not count.
    QTest::newRow("error code with verify_result 0")
        << true << text(R"({"error_code":"E_006_008","body":{"verify_result":0}})") << code << fail;
    QTest::newRow("HTML 500") << true << CloudSimResponse::faulty(Fault::Html500) << code << fail;
}

void TestOwnAccount::safeAuth()
{
    QFETCH(bool, scripted);
    QFETCH(CloudSimResponse, reply);
    QFETCH(QString, code);
    QFETCH(int, result);
    LoginObj login;
    // The route can only confirm a code it has issued, so one is requested first, in the scripted
    // rows as well.
    QCOMPARE(login.getRegisterVerificationCode(CloudFixture::kOwnPhone), r(Result::eGetVerificationCodeSuccess));
    QCOMPARE(m_fixture.ownAccounts().issuedCode(CloudFixture::kOwnPhone), CloudFixture::kOwnCode);
    if (scripted)
        m_fixture.ownAccounts().script(OwnAccountRoutes::kCheckCodePath, {reply});
    QCOMPARE(login.safeAuth(CloudFixture::kOwnPhone, code), result);
    const QList<QJsonObject> sent = m_fixture.ownAccounts().bodies(OwnAccountRoutes::kCheckCodePath);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().value("verify_code").toString(), code);
    // Passing the check is not a sign-in: the signed-in flag stays down.
    QVERIFY(!InformationNotifier::instance()->isLogin());
}

// Timers still fire while a request waits; the calls they make are refused
// at once and send nothing.
void TestOwnAccount::callsWhileARequestWaits()
{
    // Holds the first answer back for a second, which leaves the timer at 200 ms time to fire
    // while login() is still waiting.
    m_fixture.ownAccounts().setDelay(OwnAccountRoutes::kLoginPath, 1000);
    LoginObj login;
    QList<int> results;
    qint64 longestCallMs = 0;
    // Keeps the result of each call in order and the longest time any of them took.
    auto timed = [&](const std::function<int()>& f) {
        QElapsedTimer timer;
        timer.start();
        results << f();
        longestCallMs = qMax(longestCallMs, timer.elapsed());
    };
    // Runs on the same thread, from the event loop that login() keeps turning while it waits for
    // its reply.
    QTimer::singleShot(200, &login, [&] {
        // Uses the e-mail and remember on, where the outer call uses the phone and remember off,
        // so anything this refused call stored would show in the checks at the end.
        timed([&] { return login.login(CloudFixture::kOwnEmail, CloudFixture::kOwnPassword, true); });
        timed([&] { return login.getRegisterVerificationCode(CloudFixture::kOwnPhone); });
        // Nobody is signed in, yet the answer is eLoginIng and not eLoginOutFail: the waiting
        // request is looked at before the signed-in state.
        timed([&] { return login.logOut(); });
    });
    QCOMPARE(login.login(CloudFixture::kOwnPhone, CloudFixture::kOwnPassword, false), r(Result::eSuccess));
    QCOMPARE(results, (QList<int>{r(Result::eLoginIng), r(Result::eLoginIng), r(Result::eLoginIng)}));
    // At the 200 ms mark the reply is still about 800 ms away. A call that waited for it would go
    // well past this bound, so staying below it shows an immediate refusal.
    QVERIFY2(longestCallMs < 200, qPrintable(QString::number(longestCallMs)));
    QCOMPARE(m_fixture.sim().requests().size(), 1);
    // Nothing of the refused sign-in was stored.
    QCOMPARE(ConfigureManager::instance()->userAccount(), CloudFixture::kOwnPhone.toLatin1());
    QVERIFY(!ConfigureManager::instance()->isRemberPassWd());
    // Once the answer is in, the next call goes out.
    QCOMPARE(login.getRegisterVerificationCode(CloudFixture::kOwnPhone), r(Result::eGetVerificationCodeSuccess));
}

// A new account through the routes: its code, registration, sign-in, reset.
void TestOwnAccount::registerAndResetAgainstTheRoutes()
{
    // The steps build on each other, since the routes keep the number's code, account and password
    // from one call to the next; their order cannot be changed freely.
    const QString phone = QStringLiteral("13955556666");
    LoginObj login;
    // No code exists for this number yet, which gives eVerifyCodeInvalid. The wrong code sent
    // after one was issued gives eVerifyCodeError.
    QCOMPARE(login.registerAccount(phone, kNewPassword, kTypedCode), r(Result::eVerifyCodeInvalid));
    QCOMPARE(login.getRegisterVerificationCode(phone), r(Result::eGetVerificationCodeSuccess));
    const QString code = m_fixture.ownAccounts().issuedCode(phone);
    QCOMPARE(code, m_fixture.ownAccounts().switches().issuedCode);
    QCOMPARE(login.registerAccount(phone, kNewPassword, QStringLiteral("000000")), r(Result::eVerifyCodeError));
    // Letters without a digit are refused as a password. The failed attempts do not use up the
    // code, as the next call succeeds with the same one.
    QCOMPARE(login.registerAccount(phone, QStringLiteral("abcdefgh"), code), r(Result::ePasswordInvalid));
    QCOMPARE(login.registerAccount(phone, kNewPassword, code), r(Result::eRegisterSuccess));
    // With the account in place, a repeat is answered as already registered, even though the same
    // code is sent again.
    QCOMPARE(login.registerAccount(phone, kNewPassword, code), r(Result::ePhoneHaveRegistered));
    QCOMPARE(login.login(phone, kNewPassword, false), r(Result::eSuccess));
    const QString token = ConfigureManager::instance()->token();
    QJsonArray cameras;
    // Shows that the token from sign-in is a working one: the simulator's device list accepts it.
    QVERIFY(m_fixture.accounts().camerasOfToken(token, &cameras));

    // The code belongs to another number, but a missing account is reported first, with a separate
    // result for phone and for e-mail.
    QCOMPARE(login.forgetPwd(QStringLiteral("13900000000"), kNewPassword, code), r(Result::ePhoneNotRegistered));
    QCOMPARE(login.forgetPwd(QStringLiteral("nobody@example.com"), kNewPassword, code), r(Result::eMailNotRegistered));
    QCOMPARE(login.getRegisterVerificationCode(phone), r(Result::eGetVerificationCodeSuccess));
    QCOMPARE(login.forgetPwd(phone, QStringLiteral("Renewed22"), m_fixture.ownAccounts().issuedCode(phone)),
             r(Result::eForgetSuccess));
    // The reset replaces the password, so the old one must fail before the new one is tried.
    QCOMPARE(login.login(phone, kNewPassword, false), r(Result::eNumberOrPwdError));
    QCOMPARE(login.login(phone, QStringLiteral("Renewed22"), false), r(Result::eSuccess));

    m_fixture.ownAccounts().setLocked(phone, true);
    // The password is right; the lock alone refuses the sign-in.
    QCOMPARE(login.login(phone, QStringLiteral("Renewed22"), false), r(Result::eAccountLock));
    // The route checks the form of the account. "12a" has no '@' and is judged as a phone number,
    // "a@b" as an e-mail address.
    QCOMPARE(login.getRegisterVerificationCode(QStringLiteral("12a")), r(Result::ePhoneNumberError));
    QCOMPARE(login.getRegisterVerificationCode(QStringLiteral("a@b")), r(Result::eMailError));
    OwnAccountRoutes::Switches switches = m_fixture.ownAccounts().switches();
    // Turned on only now, because the steps above request several codes for this number in quick
    // succession. After the switch the first request still passes and the second is refused.
    switches.rateLimit = true;
    m_fixture.ownAccounts().setSwitches(switches);
    QCOMPARE(login.getRegisterVerificationCode(phone), r(Result::eGetVerificationCodeSuccess));
    QCOMPARE(login.getRegisterVerificationCode(phone), r(Result::eRequestsRrequent));
    m_fixture.ownAccounts().expireCodes();
    // The code is the one that was issued, so only its expiry can make the check fail.
    QCOMPARE(login.safeAuth(phone, m_fixture.ownAccounts().issuedCode(phone)), r(Result::eAuthFail));
    // Refused calls are included: a wrong code or password is still sent in a well-formed body.
    for (const CloudSimRequest& request : m_fixture.sim().requests())
        QVERIFY2(!request.flagged, request.body.constData());
}

// Bodies the program never sends are flagged.
void TestOwnAccount::routesFlagOffKeyBodies_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    // A separate HTTP header named "token", not the "header" object inside the JSON body.
    QTest::addColumn<QByteArray>("tokenHeader");
    QTest::addColumn<bool>("flagged");
    const QString login = OwnAccountRoutes::kLoginPath;
    // The JSON header a correct sign-in carries. Rows that vary the header itself write it out in
    // full.
    const QByteArray h = R"("header":{"seqno":1,"package_name":"p"})";
    // The accepted form, from which the rows below depart in one point each. The explicit
    // QByteArray matters: a plain literal would be stored as a QString and not match the column's
    // type.
    QTest::newRow("login as sent") << login << QByteArray("{" + h + R"(,"login_mode":0,"phone_no":"1","password":"p"})")
                                   << QByteArray() << false;
    // Mode 1 calls for the key email, so the pair of mode and key is checked, not just each by
    // itself.
    QTest::newRow("login mode 1 with phone_no")
        << login << QByteArray("{" + h + R"(,"login_mode":1,"phone_no":"1","password":"p"})") << QByteArray() << true;
    // Types count as well: a mode of "0" as text is flagged where the number 0 is not.
    QTest::newRow("login mode as text") << login
                                        << QByteArray("{" + h + R"(,"login_mode":"0","phone_no":"1","password":"p"})")
                                        << QByteArray() << true;
    QTest::newRow("login extra key") << login
                                     << QByteArray("{" + h + R"(,"login_mode":0,"phone_no":"1","password":"p","x":1})")
                                     << QByteArray() << true;
    QTest::newRow("login without package_name")
        << login << QByteArray(R"({"header":{"seqno":1},"login_mode":0,"phone_no":"1","password":"p"})") << QByteArray()
        << true;
    QTest::newRow("login with a token")
        << login
        << QByteArray(
               R"({"header":{"seqno":1,"package_name":"p","token":"t"},"login_mode":0,"phone_no":"1","password":"p"})")
        << QByteArray() << true;
    QTest::newRow("login with a token header")
        << login << QByteArray("{" + h + R"(,"login_mode":0,"phone_no":"1","password":"p"})") << QByteArray("t")
        << true;
    // Exactly one of the two account keys may be present.
    QTest::newRow("code with both keys") << OwnAccountRoutes::kVerifyCodePath
                                         << QByteArray(R"({"header":{"seqno":1},"phone_no":"1","email":"a@b.c"})")
                                         << QByteArray() << true;
    QTest::newRow("code with a user id") << OwnAccountRoutes::kVerifyCodePath
                                         << QByteArray(R"({"header":{"seqno":1,"user_id":"1"},"phone_no":"1"})")
                                         << QByteArray() << true;
    QTest::newRow("register mode 2")
        << OwnAccountRoutes::kRegisterPath
        << QByteArray(R"({"header":{"seqno":1},"register_mode":2,"phone_no":"1","verify_code":"1","password":"p"})")
        << QByteArray() << true;
    QTest::newRow("check code as number")
        << OwnAccountRoutes::kCheckCodePath << QByteArray(R"({"header":{"seqno":1},"phone_no":"1","verify_code":1})")
        << QByteArray() << true;
    QTest::newRow("sign-out without token")
        << OwnAccountRoutes::kLogoutPath << QByteArray(R"({"header":{"seqno":1,"user_id":"1"}})") << QByteArray()
        << true;
    // For sign-out the token belongs in the JSON header; the same key in a sign-in is flagged.
    QTest::newRow("sign-out as sent") << OwnAccountRoutes::kLogoutPath
                                      << QByteArray(R"({"header":{"seqno":1,"user_id":"1","token":"t"}})")
                                      << QByteArray() << false;
}

void TestOwnAccount::routesFlagOffKeyBodies()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, tokenHeader);
    QFETCH(bool, flagged);
    // LoginObj cannot be made to send these bodies, so the request is built and sent one layer
    // below it.
    QNetworkRequest request = RequestFrame::makeNetworkRequest(QUrl(m_fixture.sim().baseUrl() + path));
    if (!tokenHeader.isEmpty())
        request.setRawHeader("token", tokenHeader);
    RequestMessageData data;
    // Comes before the fields are filled in, as a reset afterwards would discard them.
    data.reset();
    data.type = RequestMessageData::eJsonRequest;
    data.timeout = 5000;
    data.request = request;
    data.body = body;
    SynRequestBlock block;
    // Returns only when the answer is in, so the recorded request and the response can be read
    // straight away.
    block.startRequest(data);
    const QList<CloudSimRequest> requests = m_fixture.sim().requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().flagged, flagged);
    // A flagged body is also refused with status 400, so a wrong request shows up in the caller
    // too and not just in the simulator's record.
    if (flagged)
        QCOMPARE(block.responseData().errorString, QStringLiteral("HTTP 400"));
}

// The remembered password comes back exact after a reload, while the stored
// blocks keep their zero fill.
void TestOwnAccount::rememberedPasswords_data()
{
    QTest::addColumn<QString>("password");
    // The lengths sit around the 16-byte block: below one block, exactly one, and one byte over.
    // The last row has 7 characters but 11 bytes in UTF-8, so counting characters would give the
    // wrong fill.
    QTest::newRow("5 bytes") << "ab1cd";
    QTest::newRow("16 bytes") << "abcdefgh12345678";
    QTest::newRow("17 bytes") << "abcdefgh123456789";
    QTest::newRow("multi-byte") << QStringLiteral("密码Pw1é");
}

void TestOwnAccount::rememberedPasswords()
{
    QFETCH(QString, password);
    // Starts from the test account and changes only the password, so the usual e-mail address
    // signs in with the row's password.
    OwnAccountRoutes::Account account = CloudFixture::testOwnAccount();
    account.password = password;
    m_fixture.ownAccounts().addAccount(account);
    LoginObj login;
    QCOMPARE(login.login(CloudFixture::kOwnEmail, password, true), r(Result::eSuccess));

    ConfigureManager* config = ConfigureManager::instance();
    // Loads the file again, so that the values below come from what was stored and not from what
    // login() left in memory.
    config->loadConfigureFile(m_fixture.iniPath());
    QVERIFY(config->isRemberPassWd());
    QCOMPARE(config->userAccountText(), CloudFixture::kOwnEmail);
    // The text form comes back without the zero fill that the raw bytes further down still have.
    QCOMPARE(config->userPasswdText(), password);
    const QByteArray bytes = password.toUtf8();
    // Rounds up to whole blocks: 5 bytes give 1 block with 11 zeros, 16 give 1 block with none,
    // and 17 give 2 blocks with 15. An exact multiple gets no extra block.
    const int blocks = (bytes.size() + 15) / 16;
    QCOMPARE(config->userPasswd(), bytes + QByteArray(blocks * 16 - bytes.size(), '\0'));
}

// One line per call names the operation and its result; nothing typed or
// handed out reaches the log.
void TestOwnAccount::logHoldsNoSecrets()
{
    // Chosen to be unlike anything a log line would hold by itself, so that finding one in the log
    // can only mean it was written there.
    const QString password = QStringLiteral("Secret-Pw-4471x");
    const QString newPassword = QStringLiteral("Fresh9Secret");
    OwnAccountRoutes::Account account = CloudFixture::testOwnAccount();
    account.password = password;
    m_fixture.ownAccounts().addAccount(account);
    LoginObj login;
    QCOMPARE(login.getRegisterVerificationCode(CloudFixture::kOwnPhone), r(Result::eGetVerificationCodeSuccess));
    QCOMPARE(login.safeAuth(CloudFixture::kOwnPhone, CloudFixture::kOwnCode), r(Result::eAuthSuccess));
    QCOMPARE(login.login(CloudFixture::kOwnEmail, password, true), r(Result::eSuccess));
    // Taken before the sign-out, to have the stored form of the password at hand for the search at
    // the end.
    const QString stored = QSettings(m_fixture.iniPath(), QSettings::IniFormat).value("UserSettings/Passwd").toString();
    QVERIFY(!stored.isEmpty());
    InformationNotifier::instance()->setIsLogin(true);
    QCOMPARE(login.logOut(), r(Result::eLoginOutSuccess));
    // Uses the code that safeAuth() has already confirmed: checking a code does not use it up.
    QCOMPARE(login.forgetPwd(CloudFixture::kOwnPhone, newPassword, CloudFixture::kOwnCode), r(Result::eForgetSuccess));
    QCOMPARE(login.registerAccount(QStringLiteral("13911112222"), newPassword, QStringLiteral("864209")),
             r(Result::eVerifyCodeInvalid));
    // A password that was refused must stay out of the log just like one that worked.
    QCOMPARE(login.login(CloudFixture::kOwnPhone, QStringLiteral("Wrong-Pw-1"), false), r(Result::eNumberOrPwdError));

    const QStringList lines = ocltest::LogCapture::takeTexts();
    const QString log = lines.join('\n');
    for (const char* op :
         {"getRegisterVerificationCode", "safeAuth", "login", "logOut", "forgetPwd", "registerAccount"})
        QVERIFY2(log.contains(QStringLiteral("LoginObj::%1").arg(QLatin1String(op))), qPrintable(log));
    QVERIFY2(log.contains(QLatin1String("result 5")) && log.contains(QLatin1String("result 28")), qPrintable(log));
    // Seven calls were made, login() twice among them, and the failed ones log a line too. A call
    // added above changes this number.
    QCOMPARE(lines.filter(QStringLiteral("LoginObj::")).size(), 7);
    // Covers other forms as well: the password's Base64 text, its stored form from the file, and
    // the token that sign-in handed out.
    for (const QString& secret :
         {password, newPassword, QStringLiteral("Wrong-Pw-1"), CloudFixture::kOwnCode, QStringLiteral("864209"),
          CloudFixture::kOwnToken, stored, QString::fromLatin1(password.toUtf8().toBase64())})
        QVERIFY2(!log.contains(secret), qPrintable(secret));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included after it, as the last line does.
OCL_TEST_MAIN(TestOwnAccount)
#include "tst_ownaccount.moc"
