// LoginObj with the account SDK stand-in, without the cloud: start-up of the
// SDK, the sign-in results, the hand-over of the SDK's outcome from its
// thread, the quit during the SDK's sign-in and the partner sign-out.
#include <QDir>
#include <QMetaMethod>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>

#include "logcapture.h"
#include "ocltestmain.h"
#include "signintest.h"

using signintest::Results;

// Every test that starts the SDK sets the account, and the script where it needs one, before
// createInit() and afterPageLoadInit(). What comes through the SDK's callback arrives after
// loginCorvane() has returned, so the tests that need it wait for it instead of reading it
// straight away.
class TestSignInSdk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void metaDataOrder();
    void sdkInit_data();
    void sdkInit();
    void loginCorvaneResult_data();
    void loginCorvaneResult();
    void callbackIsHandedToTheGuiThread();
    void failedCallbackShowsOneTextAndLogsNoData();
    void resultAfterSignInIsIgnored();
    void quitDuringABlockingLogin();
    void logOutCorvane_data();
    void logOutCorvane();

private:
    QTemporaryDir m_dir;
};

void TestSignInSdk::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The directory is redirected before the settings file is loaded, and that file is named
    // inside the same temporary directory, which is removed together with m_dir.
    ConfigureManager::setProgramDirForTest(m_dir.path());
    ConfigureManager::instance()->loadConfigureFile(QDir(m_dir.path()).filePath(QStringLiteral("oclTools.ini")));
    ocltest::LogCapture::install(QtWarningMsg);
}

// QtTest calls this before each data row as well, not just once per test function. Taking the log
// drops the lines of the row before, which could otherwise satisfy a search in the next one.
void TestSignInSdk::init()
{
    KavSdkTestControl::reset();
    signintest::clearSignIn();
    ocltest::LogCapture::take();
}

// Runs after a failed test too, and after the LoginObj on the test's stack has been destroyed.
void TestSignInSdk::cleanup()
{
    KavSdkTestControl::reset();
}

void TestSignInSdk::metaDataOrder()
{
    const QMetaObject& mo = LoginObj::staticMetaObject;
    QStringList names;
    // Starting at methodOffset() leaves out what QObject itself brings. moc lists signals before
    // slots and keeps the order of declaration, so adding, renaming or moving a method of LoginObj
    // changes this list. The comparison is exact, odd spellings included.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        names << QString::fromLatin1(mo.method(i).name());
    QCOMPARE(names,
             (QStringList{"signalLoginOperate", "signalSendRequestData", "login", "logOut",
                          "getRegisterVerificationCode", "registerAccount", "forgetPwd", "safeAuth", "loginCorvane",
                          "logOutCorvane", "loginCorvaneToPellor", "slotAsynReuqest", "handleGeneralNotifyMesage"}));
    LoginObj login;
    login.createInit();
    // Signed out, the platform sign-out sends nothing.
    QCOMPARE(login.logOut(), toInt(OclEnum::LoginResult::eLoginOutFail));
}

void TestSignInSdk::sdkInit_data()
{
    QTest::addColumn<int>("initResult");
    QTest::addColumn<QString>("line");
    QTest::newRow("succeeds") << 0 << "KavSdk Init succeeded";
    QTest::newRow("fails") << 5 << "KavSdk Init failed, code 5";
}

void TestSignInSdk::sdkInit()
{
    QFETCH(int, initResult);
    QFETCH(QString, line);
    KavSdkTestControl::setAccount(signintest::testAccount());
    KavSdkTestControl::Script script;
    script.initResult = initResult;
    KavSdkTestControl::setScript(script);
    LoginObj login;
    login.createInit();
    login.afterPageLoadInit();
    QCOMPARE(KavSdkTestControl::lastRealm(), std::string("corvane.ocltoolsapp"));
    // Expected in both rows: the callback is registered even when Init fails.
    QCOMPARE(KavSdkTestControl::counters().registerCallback, 1);
    QCOMPARE(login.isSdkInitialised(), initResult == 0);
    QVERIFY(!ocltest::LogCapture::takeTexts().filter(line).isEmpty());
    // After a failed Init, loginCorvane() has to refuse by itself. The counter at 0 shows that the
    // SDK's Login was not reached.
    if (initResult != 0) {
        QCOMPARE(login.loginCorvane(), toInt(OclEnum::LoginResult::eLoginFail));
        QCOMPARE(KavSdkTestControl::counters().login, 0);
    }
}

void TestSignInSdk::loginCorvaneResult_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("loginResult");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("logins");
    // No Login is counted here, because an account that is already online gives its ticket without
    // one.
    QTest::newRow("already online") << true << true << 0 << toInt(OclEnum::LoginResult::eSuccess) << 0;
    QTest::newRow("offline") << true << false << 0 << toInt(OclEnum::LoginResult::eLoginCorvaneCloseUi) << 1;
    QTest::newRow("Login fails") << true << false << 9 << toInt(OclEnum::LoginResult::eLoginFail) << 1;
    // The script lets Login succeed (0), so the failure in this row comes from the missing account
    // alone.
    QTest::newRow("no account") << false << false << 0 << toInt(OclEnum::LoginResult::eLoginFail) << 1;
}

void TestSignInSdk::loginCorvaneResult()
{
    QFETCH(bool, configured);
    QFETCH(bool, online);
    QFETCH(int, loginResult);
    QFETCH(int, expected);
    QFETCH(int, logins);
    KavSdkTestControl::Account account = signintest::testAccount(online);
    account.configured = configured;
    KavSdkTestControl::setAccount(account);
    KavSdkTestControl::Script script;
    script.loginResult = loginResult;
    // A minute outlasts the test, so a late callback cannot change the ticket between the login
    // and the checks.
    script.callbackDelayMs = 60000; // the outcome is not part of this test
    KavSdkTestControl::setScript(script);
    // An old ticket is planted so that the empty ticket checked below proves that the attempt
    // cleared it, not merely that none was ever set.
    ConfigureManager::instance()->setSdkTicket(QStringLiteral("ST-stale"));
    LoginObj login;
    login.createInit();
    login.afterPageLoadInit();

    QCOMPARE(login.loginCorvane(), expected);
    QCOMPARE(KavSdkTestControl::counters().login, logins);
    ConfigureManager* config = ConfigureManager::instance();
    if (expected == toInt(OclEnum::LoginResult::eSuccess)) {
        QCOMPARE(config->sdkTicket(), QStringLiteral("ST-test-ticket-7f3a"));
        QCOMPARE(config->userAccount(), QByteArray("test-user"));
    } else {
        QCOMPARE(config->sdkTicket(), QString());
    }
    // Only the "Login fails" row has a result other than 0, namely 9, so the code can stand in the
    // text as a literal.
    if (loginResult != 0)
        QVERIFY(!ocltest::LogCapture::takeTexts().filter(QStringLiteral("code 9")).isEmpty());
}

// Watches both ends of the hand-over. The direct connection runs its lambda in whichever thread
// emits the signal, while Results tells where LoginObj delivers the outcome.
void TestSignInSdk::callbackIsHandedToTheGuiThread()
{
    KavSdkTestControl::setAccount(signintest::testAccount());
    LoginObj login;
    login.createInit();
    login.afterPageLoadInit();
    Results results(&login);
    // Atomic, because the lambda writes them on the SDK's thread while the test reads them on the
    // GUI thread. They are declared before watcher, so watcher and its connection go first and the
    // references stay valid.
    std::atomic<bool> emittedOffGui{false};
    std::atomic<int> emitted{0};
    QObject watcher;
    connect(
        ConfigureManager::instance(), &ConfigureManager::signalGeneralNotifyMesage, &watcher,
        [&](int, QVariant) {
            emittedOffGui = QThread::currentThread() != qApp->thread();
            ++emitted;
        },
        Qt::DirectConnection);

    QCOMPARE(login.loginCorvane(), toInt(OclEnum::LoginResult::eLoginCorvaneCloseUi));
    // Without a cloud URL the exchange cannot start: one failure box.
    QVERIFY(ocltest::waitUntil([&] { return results.lists.size() == 1; }, 5000));
    QCOMPARE(emitted.load(), 1);
    QVERIFY(emittedOffGui);
    QVERIFY(!results.offGuiThread);
    ConfigureManager* config = ConfigureManager::instance();
    QCOMPARE(config->sdkTicket(), QStringLiteral("ST-test-ticket-7f3a"));
    QCOMPARE(config->userAccount(), QByteArray("test-user"));
    QCOMPARE(results.lists.first(), (QStringList{"0", "登录失败"}));
}

void TestSignInSdk::failedCallbackShowsOneTextAndLogsNoData()
{
    KavSdkTestControl::setAccount(signintest::testAccount());
    KavSdkTestControl::Script script;
    script.scriptedCallback = true;
    script.callbackStatus = 4;
    // The data and the register text both carry MARKER and the error text does not, so one search
    // of the log for MARKER covers both.
    script.callbackData = "DATA-MARKER-5f2a";
    script.callbackErrorText = "ERR-TEXT-e19";
    script.registerText = "REGISTER-MARKER-88";
    KavSdkTestControl::setScript(script);
    LoginObj login;
    login.createInit();
    login.afterPageLoadInit();
    Results results(&login);

    // The Login call itself succeeds and closes the sign-in window. The failure arrives later,
    // through the callback.
    QCOMPARE(login.loginCorvane(), toInt(OclEnum::LoginResult::eLoginCorvaneCloseUi));
    QVERIFY(ocltest::waitUntil([&] { return results.lists.size() == 1; }, 5000));
    // Leaves time for a second result, so that the comparison with a list of one would catch it.
    QTest::qWait(100);
    QCOMPARE(results.lists, (QList<QStringList>{{"0", "请求到的数据不正确"}}));
    QCOMPARE(ConfigureManager::instance()->sdkTicket(), QString());

    const QString log = ocltest::LogCapture::takeTexts().join('\n');
    QVERIFY2(log.contains(QLatin1String("ERR-TEXT-e19")), qPrintable(log));
    QVERIFY2(log.contains(QLatin1String("status 4")), qPrintable(log));
    // "REGISTER-MARKER-88" has 18 characters and "DATA-MARKER-5f2a" has 16, so the number tells
    // which of the two was measured.
    QVERIFY2(log.contains(QLatin1String("18 bytes")), qPrintable(log)); // the register text's length
    QVERIFY2(!log.contains(QLatin1String("MARKER")), qPrintable(log));
}

void TestSignInSdk::resultAfterSignInIsIgnored()
{
    KavSdkTestControl::setAccount(signintest::testAccount());
    LoginObj login;
    login.createInit();
    login.afterPageLoadInit();
    Results results(&login);
    InformationNotifier::instance()->setIsLogin(true);

    QCOMPARE(login.loginCorvane(), toInt(OclEnum::LoginResult::eLoginCorvaneCloseUi));
    // No result is expected, so the test waits for the SDK's callback counter instead, then a
    // little longer for the hand-over to the GUI thread.
    QVERIFY(ocltest::waitUntil([] { return KavSdkTestControl::counters().callbacks == 1; }, 5000));
    QTest::qWait(100);
    QVERIFY(results.lists.isEmpty());
    QCOMPARE(ConfigureManager::instance()->sdkTicket(), QString());
}

void TestSignInSdk::quitDuringABlockingLogin()
{
    KavSdkTestControl::setAccount(signintest::testAccount());
    KavSdkTestControl::Script script;
    script.loginBlockMs = 500;
    KavSdkTestControl::setScript(script);
    LoginObj login;
    login.createInit();
    login.afterPageLoadInit();
    Results results(&login);

    // The timer fires on the GUI thread at 50 ms, while Login blocks for 500 ms. That works only
    // because loginCorvane() keeps handling events while it waits, which the eLoginQuitApp result
    // depends on.
    QTimer::singleShot(50, &login, [&login] { login.appAboutToQuit(); });
    QCOMPARE(login.loginCorvane(), toInt(OclEnum::LoginResult::eLoginQuitApp));
    QCOMPARE(KavSdkTestControl::counters().close, 1);
    QTest::qWait(300);
    QCOMPARE(KavSdkTestControl::counters().callbacks, 0);
    QVERIFY(results.lists.isEmpty());
}

void TestSignInSdk::logOutCorvane_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("logoutResult");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("sdkCalls");
    QTest::newRow("no ticket") << false << 0 << toInt(OclEnum::LoginResult::eLoginOutFail) << 0;
    QTest::newRow("signed in") << true << 0 << toInt(OclEnum::LoginResult::eLoginOutSuccess) << 1;
    QTest::newRow("SDK refuses") << true << 3 << toInt(OclEnum::LoginResult::eLoginOutFail) << 1;
}

void TestSignInSdk::logOutCorvane()
{
    QFETCH(bool, signedIn);
    QFETCH(int, logoutResult);
    QFETCH(int, expected);
    QFETCH(int, sdkCalls);
    // With the account online, loginCorvane() returns eSuccess and sets the ticket at once, so no
    // callback has to be awaited before the sign-out.
    KavSdkTestControl::setAccount(signintest::testAccount(true));
    KavSdkTestControl::Script script;
    script.logoutResult = logoutResult;
    KavSdkTestControl::setScript(script);
    LoginObj login;
    login.createInit();
    login.afterPageLoadInit();
    if (signedIn)
        QCOMPARE(login.loginCorvane(), toInt(OclEnum::LoginResult::eSuccess));

    QCOMPARE(login.logOutCorvane(), expected);
    QCOMPARE(KavSdkTestControl::counters().logout, sdkCalls);
    const bool ended = expected == toInt(OclEnum::LoginResult::eLoginOutSuccess);
    // The ticket is gone if there never was one or if the sign-out succeeded. When the SDK
    // refuses, signedIn is true and ended is false, so the ticket must still be there.
    QCOMPARE(ConfigureManager::instance()->sdkTicket().isEmpty(), !signedIn || ended);
}

OCL_TEST_MAIN(TestSignInSdk)
#include "tst_signin_sdk.moc"
