/*
 * Tests the sign-in life cycle of KavSdk: initialising, logging in, the callback, closing, logging
 * out and reading an account file. KavSdkTestControl supplies the account, delays and results,
 * usually before Init, and Login then starts the sign-in. The callback copies what it sees into
 * one shared record under a mutex, and the tests poll its call count before they read the rest.
 * Both the SDK's control state and that record are reset before a test, so no count carries over.
 */
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "kavsdk.h"
#include "kavsdktestcontrol.h"
#include "ocltestmain.h"

namespace {

const char* const kRealm = "corvane.ocltoolsapp";

// What the login callback saw; written on the SDK's thread.
struct Seen
{
    std::mutex mutex;
    int calls = 0;
    std::thread::id thread;
    int status = 0;
    std::string data;
    std::string lastError;
    // -1 until a callback has run, then the login status as read from inside it.
    int onlineInside = -1;
};
Seen g_seen;

void recordCallback(const char* data, int status)
{
    // Both SDK queries come before the lock, so the mutex is never held here while calling into
    // the SDK.
    const std::string error = KavSdk::GetKavLastError();
    const int online = KavSdk::GetLoginStatus(kRealm);
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    // The count and the other fields change under one lock, so a test that has seen the count rise
    // finds the rest complete.
    ++g_seen.calls;
    g_seen.thread = std::this_thread::get_id();
    g_seen.status = status;
    // A null pointer is stored as an empty string, since std::string cannot be built from null.
    g_seen.data = data ? data : "";
    g_seen.lastError = error;
    g_seen.onlineInside = online;
}

int seenCalls()
{
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    return g_seen.calls;
}

void clearSeen()
{
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    // Cleared field by field, because the mutex makes the struct unassignable.
    g_seen.calls = 0;
    g_seen.thread = std::thread::id();
    g_seen.status = 0;
    g_seen.data.clear();
    g_seen.lastError.clear();
    g_seen.onlineInside = -1;
}

KavSdkTestControl::Account account(int delayMs = 0, bool online = false)
{
    KavSdkTestControl::Account a;
    a.userName = "stand-in-user";
    a.ticket = "ST-stand-in-1";
    a.online = online;
    a.callbackDelayMs = delayMs;
    return a;
}

} // namespace

class TestKavSdk : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void callbackRunsOffTheCallersThread_data();
    void callbackRunsOffTheCallersThread();
    void closeCancelsAPendingCallback();
    void closeDuringABlockingLogin();
    void noAccountFailsWithItsText();
    void accountFile_data();
    void accountFile();
    void logoutEndsTheSession();
};

void TestKavSdk::init()
{
    KavSdkTestControl::reset();
    // Done after the reset, so anything recorded up to that point is wiped too.
    clearSeen();
}

void TestKavSdk::cleanup()
{
    // Qt Test also calls this after a failed check, which leaves the test function early without
    // Close or Logout.
    KavSdkTestControl::reset();
}

void TestKavSdk::callbackRunsOffTheCallersThread_data()
{
    QTest::addColumn<bool>("scripted");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("error");
    // This row is not scripted, so its data has to match the ticket that account() sets.
    QTest::newRow("signed in") << false << 1 << "ST-stand-in-1"
                               << "";
    QTest::newRow("failed") << true << 4 << "DATA-7c1e"
                            << "账号或密码错误";
}

void TestKavSdk::callbackRunsOffTheCallersThread()
{
    QFETCH(bool, scripted);
    QFETCH(int, status);
    QFETCH(QString, data);
    QFETCH(QString, error);
    KavSdkTestControl::setAccount(account());
    KavSdkTestControl::Script script;
    script.scriptedCallback = scripted;
    script.callbackStatus = status;
    script.callbackData = data.toStdString();
    script.callbackErrorText = error.toStdString();
    KavSdkTestControl::setScript(script);

    QCOMPARE(KavSdk::Init(kRealm, recordCallback, 0, 0), 0);
    QCOMPARE(KavSdk::GetLoginStatus(kRealm), 0);
    QCOMPARE(KavSdk::Login(kRealm, 0, recordCallback, 0), 0);
    // A result of 0 from Login only means the login was accepted; the outcome comes with the
    // callback.
    QVERIFY(ocltest::waitUntil([] { return seenCalls() == 1; }, 5000));
    {
        std::lock_guard<std::mutex> lock(g_seen.mutex);
        QVERIFY(g_seen.thread != std::this_thread::get_id());
        QCOMPARE(g_seen.status, status);
        QCOMPARE(QString::fromStdString(g_seen.data), data);
        if (status == 1) {
            QCOMPARE(g_seen.onlineInside, 1); // the session is set before the callback
        } else {
            QCOMPARE(QString::fromStdString(g_seen.lastError), error);
            QCOMPARE(g_seen.onlineInside, 0);
        }
    }
    // Only status 1 leaves a session. With status 4 the callback still got "DATA-7c1e", but the
    // ticket and the user name must stay empty.
    QCOMPARE(KavSdk::GetLoginStatus(kRealm), status == 1 ? 1 : 0);
    QCOMPARE(QString::fromUtf8(KavSdk::GetST(kRealm, 0)), status == 1 ? data : QString());
    QCOMPARE(QString::fromUtf8(KavSdk::GetKavUserName(kRealm)),
             status == 1 ? QStringLiteral("stand-in-user") : QString());
    QCOMPARE(KavSdk::GetLoginStatus("other.realm"), 0);
    // Relies on the line above being the latest call that passed a realm.
    QCOMPARE(KavSdkTestControl::lastRealm(), std::string("other.realm"));
    QCOMPARE(KavSdkTestControl::counters().login, 1);
    // Retried, because the callback's own record may be filled before the control has counted the
    // call.
    QTRY_COMPARE(KavSdkTestControl::counters().callbacks, 1);
}

void TestKavSdk::closeCancelsAPendingCallback()
{
    // The 1500 ms delay leaves time to try a second login and to close while the callback is still
    // pending.
    KavSdkTestControl::setAccount(account(1500));
    QCOMPARE(KavSdk::Init(kRealm, recordCallback, 0, 0), 0);
    QCOMPARE(KavSdk::Login(kRealm, 0, nullptr, 0), 0); // Init's callback
    QVERIFY(KavSdkTestControl::callbackPending());
    // A second login is refused while the first one waits, even though it brings its own callback.
    QCOMPARE(KavSdk::Login(kRealm, 0, recordCallback, 0), int(KavSdk::eLoginPending));

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(KavSdk::Close(kRealm), 0);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!KavSdkTestControl::callbackPending());
    QTest::qWait(2000); // past the time the callback was due
    // Checked from both sides: the test's callback was not entered, and the control counted no
    // call.
    QCOMPARE(seenCalls(), 0);
    QCOMPARE(KavSdkTestControl::counters().callbacks, 0);
    // Close also undoes Init, so the answer is no longer eLoginPending.
    QCOMPARE(KavSdk::Login(kRealm, 0, recordCallback, 0), int(KavSdk::eNotInitialised));
}

void TestKavSdk::closeDuringABlockingLogin()
{
    KavSdkTestControl::setAccount(account());
    KavSdkTestControl::Script script;
    script.loginBlockMs = 400;
    KavSdkTestControl::setScript(script);
    QCOMPARE(KavSdk::Init(kRealm, recordCallback, 0, 0), 0);

    // The first Login blocks in a local event loop, which serves the timer.
    bool ranInside = false;
    // Due at 50 ms, well inside the 400 ms block, so the flag is set before Login returns only if
    // Login runs events.
    QTimer::singleShot(50, this, [&] { ranInside = true; });
    QCOMPARE(KavSdk::Login(kRealm, 0, recordCallback, 0), 0);
    QVERIFY(ranInside);
    QVERIFY(ocltest::waitUntil([] { return seenCalls() == 1; }, 5000));
    // Ends the first session, so the second login starts signed out.
    QVERIFY(KavSdk::Logout(kRealm, 0) == 0);

    // Close while the second one blocks: it fails and nothing fires.
    QTimer::singleShot(50, this, [] { KavSdk::Close(kRealm); });
    // The timer closes the realm from inside this very call, on the same thread, and Login has to
    // return with eClosed.
    QCOMPARE(KavSdk::Login(kRealm, 0, recordCallback, 0), int(KavSdk::eClosed));
    QTest::qWait(300);
    // The one call is from the first login; the closed one must add none.
    QCOMPARE(seenCalls(), 1);
}

void TestKavSdk::noAccountFailsWithItsText()
{
    KavSdkTestControl::Account none;
    none.configured = false;
    KavSdkTestControl::setAccount(none);
    // Before Init the missing initialisation is reported, not the missing account; the same call
    // after Init gives eNoAccount.
    QCOMPARE(KavSdk::Login(kRealm, 0, recordCallback, 0), int(KavSdk::eNotInitialised));
    QCOMPARE(KavSdk::Init(kRealm, recordCallback, 0, 0), 0);
    QCOMPARE(KavSdk::Login(kRealm, 0, recordCallback, 0), int(KavSdk::eNoAccount));
    QCOMPARE(QString::fromUtf8(KavSdk::GetKavLastError()), QStringLiteral("登录失败"));
    // This failure is told by the return value alone, with no callback to follow.
    QVERIFY(!KavSdkTestControl::callbackPending());
}

void TestKavSdk::accountFile_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("onlineAtInit");
    QTest::addColumn<int>("loginResult");
    // An empty text means no file is written, and the one the environment already names is used.
    QTest::newRow("demo file") << QByteArray() << false << 0;
    QTest::newRow("online") << QByteArray(R"({"user_name":"u1","ticket":"ST-1","online":true})") << true << 0;
    // A file without a usable account does not make Init fail; the error shows up at Login.
    QTest::newRow("no ticket") << QByteArray(R"({"user_name":"u1"})") << false << int(KavSdk::eNoAccount);
    QTest::newRow("not JSON") << QByteArray("user_name=u1") << false << int(KavSdk::eNoAccount);
}

void TestKavSdk::accountFile()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, onlineAtInit);
    QFETCH(int, loginResult);
    const QByteArray demo = qgetenv("KAVSDK_ACCOUNT_FILE");
    QTemporaryDir dir;
    if (!json.isEmpty()) {
        QFile file(QDir(dir.path()).filePath(QStringLiteral("account.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();
        qputenv("KAVSDK_ACCOUNT_FILE", file.fileName().toUtf8());
    }
    const int init = KavSdk::Init(kRealm, recordCallback, 0, 0);
    // Restored before the first check on the result, because a failing QCOMPARE returns at once
    // and would leave this row's path to the next rows.
    qputenv("KAVSDK_ACCOUNT_FILE", demo);
    QCOMPARE(init, 0);
    QCOMPARE(KavSdk::GetLoginStatus(kRealm), onlineAtInit ? 1 : 0);
    // The file's account is already online after Init, so its ticket and name are there without a
    // Login.
    if (onlineAtInit) {
        QCOMPARE(QString::fromUtf8(KavSdk::GetST(kRealm, 0)), QStringLiteral("ST-1"));
        QCOMPARE(QString::fromUtf8(KavSdk::GetKavUserName(kRealm)), QStringLiteral("u1"));
        return;
    }
    QCOMPARE(KavSdk::Login(kRealm, 0, recordCallback, 0), loginResult);
    if (loginResult != 0)
        return;
    QVERIFY(ocltest::waitUntil([] { return seenCalls() == 1; }, 5000));
    std::lock_guard<std::mutex> lock(g_seen.mutex);
    QCOMPARE(g_seen.status, 1);
    QCOMPARE(g_seen.data, std::string("ST-demo-5b81e2c4"));
    QCOMPARE(QString::fromUtf8(KavSdk::GetKavUserName(kRealm)), QStringLiteral("demo-user"));
}

void TestKavSdk::logoutEndsTheSession()
{
    // With an online account the session exists right after Init, and no Login is needed.
    KavSdkTestControl::setAccount(account(0, true));
    QCOMPARE(KavSdk::Init(kRealm, recordCallback, 0, 0), 0);
    QCOMPARE(KavSdk::GetLoginStatus(kRealm), 1);
    KavSdkTestControl::Script script;
    script.logoutResult = 9;
    KavSdkTestControl::setScript(script);
    // A logout that returns an error, here the scripted 9, must leave the session in place.
    QCOMPARE(KavSdk::Logout(kRealm, 0), 9);
    QCOMPARE(KavSdk::GetLoginStatus(kRealm), 1);
    // A default script takes the error away, so the next Logout succeeds and the ticket goes with
    // the session.
    KavSdkTestControl::setScript(KavSdkTestControl::Script());
    QCOMPARE(KavSdk::Logout(kRealm, 0), 0);
    QCOMPARE(KavSdk::GetLoginStatus(kRealm), 0);
    QCOMPARE(QString::fromUtf8(KavSdk::GetST(kRealm, 0)), QString());
}

OCL_TEST_CORE_MAIN(TestKavSdk)
#include "tst_kavsdk.moc"
