// LoginObj's update check against the cloud simulator: which answers open
// the update dialog and with which versions, what is logged otherwise, the
// query's body, the 10 s wait that keeps the event loop running, and the
// guard against a second check while one runs.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include "account/loginobj.h"
#include "cloudfixture.h"
#include "logcapture.h"
#include "ocltestmain.h"
#include "shell/appupdate.h"
#include "shell/configuremanager.h"
#include "sysinfo.h"
#include "updatedialogdriver.h"

namespace {

enum class Reply { Offer, Html500, NotJson };
enum class Outcome { Dialog, Latest, Error };

const QString kFile = QStringLiteral("CorvaneOCLTools-next.bin");
const QString kStartMarker = QStringLiteral("checkAppUpdate");
const QString kLatest = QStringLiteral("=========application is latest==old version==");
const QString kError = QStringLiteral("=========check application error,error information===");

int updateDialogs()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<AppUpdate*>(w) ? 1 : 0;
    return n;
}

} // namespace

Q_DECLARE_METATYPE(Reply)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(UpdateRoutes::Info)

class TestAppUpdateCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void check_data();
    void check();
    void requestIsTheHeaderOnly();
    void noTokenSendsNothing();
    void slowAnswerTimesOutWhileTheLoopRuns();
    void secondCallWhileTheDialogIsOpenReturns();

private:
    // The running version as the executable's version resource would give it.
    void setLocalVersion(const QString& version);
    QStringList queries() const;
    QList<CloudSimRequest> queryRequests() const;

    CloudFixture m_fixture;
    QString m_localVersion;
    int m_quits = 0;
};

void TestAppUpdateCheck::initTestCase()
{
    QVERIFY(m_fixture.startWithAccount());
    QVERIFY(m_fixture.addUpdateFile(kFile, UpdateRoutes::demoFile(QStringLiteral("next"))));
    sysinfo::setVersionProviderForTest([this](const QString&) { return m_localVersion; });
    AppUpdate::setQuitHandlerForTest([this](int) { ++m_quits; });
    ocltest::LogCapture::install(QtWarningMsg);
}

void TestAppUpdateCheck::cleanupTestCase()
{
    AppUpdate::setQuitHandlerForTest(nullptr);
    sysinfo::setVersionProviderForTest(nullptr);
    ConfigureManager::instance()->setLoginToken(QString());
    ConfigureManager::instance()->setUserId(QString());
}

void TestAppUpdateCheck::init()
{
    m_fixture.updates().clearOffer();
    m_fixture.sim().clear();
    setLocalVersion(QStringLiteral("1.0.0.8"));
    ConfigureManager::instance()->setLoginToken(CloudFixture::kTestToken);
    ConfigureManager::instance()->setUserId(CloudFixture::kTestUserId);
    m_quits = 0;
    ocltest::LogCapture::take();
}

void TestAppUpdateCheck::setLocalVersion(const QString& version)
{
    m_localVersion = version;
    ConfigureManager::instance()->setAppVersionFromExe(QByteArrayLiteral("CorvaneOCLTools"));
    QCOMPARE(ConfigureManager::instance()->appVersion(), version);
}

QList<CloudSimRequest> TestAppUpdateCheck::queryRequests() const
{
    QList<CloudSimRequest> out;
    for (const CloudSimRequest& r : m_fixture.sim().requests()) {
        if (r.path == UpdateRoutes::kQueryPath)
            out.append(r);
    }
    return out;
}

void TestAppUpdateCheck::check_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QJsonValue>("errorCode");
    QTest::addColumn<QString>("errorMsg");
    QTest::addColumn<UpdateRoutes::Info>("info");
    QTest::addColumn<QJsonValue>("force");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<Outcome>("outcome");
    // Dialog: the current version shown; Latest: the server's version
    // logged; Error: the text after "软件检查更新错误:".
    QTest::addColumn<QString>("expected");

    const QJsonValue ok(QStringLiteral("0"));
    const QJsonValue none(QJsonValue::Undefined);
    const auto obj = UpdateRoutes::Info::Object;
    const QString v8 = QStringLiteral("1.0.0.8");
    const QString v9 = QStringLiteral("01.00.00.09");
    // clang-format off
    QTest::newRow("padded newer") << v8 << v9 << ok << "" << obj << QJsonValue(0) << Reply::Offer << Outcome::Dialog << "01.00.00.08";
    QTest::newRow("unpadded newer") << v8 << "1.0.0.9" << ok << "" << obj << QJsonValue(0) << Reply::Offer << Outcome::Dialog << "01.00.00.08";
    QTest::newRow("same, code the number 0") << v8 << "01.00.00.08" << QJsonValue(0) << "" << obj << QJsonValue(0) << Reply::Offer << Outcome::Latest << "01.00.00.08";
    QTest::newRow("older") << v8 << "01.00.00.07" << ok << "" << obj << QJsonValue(0) << Reply::Offer << Outcome::Latest << "01.00.00.07";
    QTest::newRow("three-digit field") << "1.0.0.100" << "01.00.01.00" << ok << "" << obj << QJsonValue(0) << Reply::Offer << Outcome::Dialog << "01.00.00.100";
    QTest::newRow("three fields newer") << "1.0.8" << "1.0.9" << ok << "" << obj << QJsonValue(0) << Reply::Offer << Outcome::Dialog << "1.0.8";
    QTest::newRow("three fields same") << "1.0.8" << "1.0.8" << ok << "" << obj << QJsonValue(0) << Reply::Offer << Outcome::Latest << "1.0.8";
    QTest::newRow("no local version") << "" << v9 << ok << "" << obj << QJsonValue(0) << Reply::Offer << Outcome::Dialog << "";
    QTest::newRow("force as a text is an offer") << v8 << v9 << ok << "" << obj << QJsonValue(QStringLiteral("1")) << Reply::Offer << Outcome::Dialog << "01.00.00.08";
    QTest::newRow("server empty") << v8 << "" << ok << "" << obj << QJsonValue(0) << Reply::Offer << Outcome::Latest << "";
    QTest::newRow("server abc") << v8 << "abc" << ok << "" << obj << QJsonValue(0) << Reply::Offer << Outcome::Latest << "abc";
    QTest::newRow("server 1..9") << v8 << "1..9" << ok << "" << obj << QJsonValue(0) << Reply::Offer << Outcome::Latest << "1..9";
    QTest::newRow("server 10 digits") << v8 << "1234567890" << ok << "" << obj << QJsonValue(0) << Reply::Offer << Outcome::Latest << "1234567890";
    QTest::newRow("text error code") << v8 << v9 << QJsonValue(QStringLiteral("E_006_001")) << "" << obj << QJsonValue(0) << Reply::Offer << Outcome::Error << "error_code E_006_001";
    QTest::newRow("number 5 with error_msg") << v8 << v9 << QJsonValue(5) << "服务器维护中" << obj << QJsonValue(0) << Reply::Offer << Outcome::Error << "服务器维护中";
    QTest::newRow("no error code") << v8 << v9 << none << "" << obj << QJsonValue(0) << Reply::Offer << Outcome::Error << "success";
    QTest::newRow("no info") << v8 << v9 << ok << "" << UpdateRoutes::Info::Missing << QJsonValue(0) << Reply::Offer << Outcome::Latest << "";
    QTest::newRow("info an array") << v8 << v9 << ok << "" << UpdateRoutes::Info::Array << QJsonValue(0) << Reply::Offer << Outcome::Latest << "";
    QTest::newRow("500") << v8 << v9 << ok << "" << obj << QJsonValue(0) << Reply::Html500 << Outcome::Error << "HTTP 500";
    QTest::newRow("not JSON") << v8 << v9 << ok << "" << obj << QJsonValue(0) << Reply::NotJson << Outcome::Error << "the reply is not a JSON object";
    // clang-format on
}

void TestAppUpdateCheck::check()
{
    QFETCH(QString, local);
    QFETCH(QString, server);
    QFETCH(QJsonValue, errorCode);
    QFETCH(QString, errorMsg);
    QFETCH(UpdateRoutes::Info, info);
    QFETCH(QJsonValue, force);
    QFETCH(Reply, reply);
    QFETCH(Outcome, outcome);
    QFETCH(QString, expected);

    setLocalVersion(local);
    UpdateRoutes::Offer offer;
    offer.version = server;
    offer.file = kFile;
    offer.route.errorCode = errorCode;
    offer.errorMsg = errorMsg;
    offer.info = info;
    offer.force = force;
    if (reply == Reply::Html500)
        offer.route.fault = CloudSimResponse::Fault::Html500;
    else if (reply == Reply::NotJson)
        offer.route.fault = CloudSimResponse::Fault::NotJson;
    m_fixture.updates().setOffer(offer);

    UpdateDialogDriver driver(15000);
    driver.clickWhenShown(QStringLiteral("btn_cancel")); // "跳过此版本"
    driver.start();
    LoginObj login;
    login.checkAppUpdate();
    driver.stop();
    QVERIFY(!driver.watchdogFired());

    const QStringList log = ocltest::LogCapture::takeTexts();
    QCOMPARE(log.filter(kStartMarker).size(), 1);
    QCOMPARE(queryRequests().size(), 1);
    QVERIFY(!queryRequests().first().flagged);
    QCOMPARE(driver.dialogsSeen(), outcome == Outcome::Dialog ? 1 : 0);
    QCOMPARE(updateDialogs(), 0);
    QCOMPARE(m_quits, 0);
    switch (outcome) {
    case Outcome::Dialog:
        QCOMPARE(driver.first().newVersion, QStringLiteral("CorvaneSentra最新版本v%1来了").arg(server));
        QCOMPARE(driver.first().currentVersion,
                 QStringLiteral("你目前使用的版本为v%1,新版本更新的日志如下:").arg(expected));
        QVERIFY(driver.first().offerView);
        QVERIFY(log.filter(kLatest).isEmpty());
        QVERIFY(log.filter(kError).isEmpty());
        break;
    case Outcome::Latest: {
        const QStringList lines = log.filter(kLatest);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(kLatest + ConfigureManager::instance()->versionText()),
                 qPrintable(lines.first()));
        QVERIFY2(lines.first().contains(QStringLiteral("===newVersion==%1 ").arg(expected)), qPrintable(lines.first()));
        const bool emptyInfo = info != UpdateRoutes::Info::Object;
        QVERIFY2(lines.first().endsWith(emptyInfo ? QLatin1String("true") : QLatin1String("false")),
                 qPrintable(lines.first()));
        QVERIFY(log.filter(kError).isEmpty());
        break;
    }
    case Outcome::Error: {
        const QStringList lines = log.filter(kError);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().endsWith(QStringLiteral("软件检查更新错误:%1!").arg(expected)),
                 qPrintable(lines.first()));
        QVERIFY(log.filter(kLatest).isEmpty());
        break;
    }
    }
    // Nothing was downloaded: the offer was skipped or never made.
    for (const CloudSimRequest& r : m_fixture.sim().requests())
        QVERIFY2(!r.path.startsWith(UpdateRoutes::kDownloadPath), qPrintable(r.path));
}

void TestAppUpdateCheck::requestIsTheHeaderOnly()
{
    UpdateRoutes::Offer offer;
    offer.version = QStringLiteral("01.00.00.08");
    m_fixture.updates().setOffer(offer);
    LoginObj login;
    login.checkAppUpdate();

    const QList<CloudSimRequest> sent = queryRequests();
    QCOMPARE(sent.size(), 1);
    const CloudSimRequest& r = sent.first();
    QVERIFY(!r.flagged);
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(!r.tlsProtocol.isEmpty());
    QVERIFY(!r.body.contains(' ') && !r.body.contains('\n'));
    const QJsonObject body = r.json.object();
    QCOMPARE(body.keys(), QStringList{QStringLiteral("header")});
    const QJsonObject header = body.value(QStringLiteral("header")).toObject();
    QCOMPARE(header.keys(), (QStringList{QStringLiteral("client_version"), QStringLiteral("seqno"),
                                         QStringLiteral("token"), QStringLiteral("user_id")}));
    const QJsonValue seqno = header.value(QStringLiteral("seqno"));
    QVERIFY(seqno.isDouble());
    QCOMPARE(seqno.toDouble(), static_cast<double>(static_cast<qint64>(seqno.toDouble())));
    QVERIFY(qAbs(static_cast<qint64>(seqno.toDouble()) - r.timeMs) < 60000);
    QCOMPARE(header.value(QStringLiteral("token")), QJsonValue(CloudFixture::kTestToken));
    QCOMPARE(header.value(QStringLiteral("user_id")), QJsonValue(CloudFixture::kTestUserId));
    QCOMPARE(header.value(QStringLiteral("client_version")), QJsonValue(QStringLiteral("1.0.0.8")));

    const QStringList log = ocltest::LogCapture::takeTexts();
    QCOMPARE(log.filter(kLatest).size(), 1);
    for (const QString& line : log) {
        QVERIFY2(!line.contains(CloudFixture::kTestToken), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("\"header\"")), qPrintable(line));
    }
}

void TestAppUpdateCheck::noTokenSendsNothing()
{
    UpdateRoutes::Offer offer;
    offer.version = QStringLiteral("01.00.00.09");
    offer.file = kFile;
    m_fixture.updates().setOffer(offer);
    ConfigureManager::instance()->setLoginToken(QString());
    UpdateDialogDriver driver(5000);
    driver.clickWhenShown(QStringLiteral("btn_cancel"));
    driver.start();
    LoginObj login;
    login.checkAppUpdate();
    QTest::qWait(200);
    driver.stop();
    QCOMPARE(m_fixture.sim().requests().size(), 0);
    QCOMPARE(driver.dialogsSeen(), 0);
    const QStringList log = ocltest::LogCapture::takeTexts();
    QCOMPARE(log.filter(kStartMarker).size(), 1);
    QCOMPARE(log.filter(QStringLiteral("no sign-in token")).size(), 1);
}

void TestAppUpdateCheck::slowAnswerTimesOutWhileTheLoopRuns()
{
    UpdateRoutes::Offer offer;
    offer.version = QStringLiteral("01.00.00.09");
    offer.file = kFile;
    offer.route.delayMs = 10500;
    m_fixture.updates().setOffer(offer);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(16);
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    UpdateDialogDriver driver(20000);
    driver.clickWhenShown(QStringLiteral("btn_cancel"));
    driver.start();
    LoginObj login;
    QElapsedTimer clock;
    clock.start();
    login.checkAppUpdate();
    const qint64 elapsed = clock.elapsed();
    driver.stop();
    timer.stop();
    QVERIFY2(elapsed >= 9900 && elapsed < 13000, qPrintable(QString::number(elapsed)));
    // The window keeps painting: timers fire all along the wait.
    QVERIFY2(ticks > 100, qPrintable(QString::number(ticks)));
    QCOMPARE(driver.dialogsSeen(), 0);
    const QStringList lines = ocltest::LogCapture::takeTexts().filter(kError);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QStringLiteral("软件检查更新错误:timeout after 10000 ms!")),
             qPrintable(lines.first()));
}

void TestAppUpdateCheck::secondCallWhileTheDialogIsOpenReturns()
{
    UpdateRoutes::Offer offer;
    offer.version = QStringLiteral("01.00.00.09");
    offer.file = kFile;
    m_fixture.updates().setOffer(offer);
    LoginObj login;
    qint64 secondCallMs = -1;
    int dialogsDuringSecondCall = -1;
    UpdateDialogDriver driver(15000);
    driver.when([](QWidget*, const UpdateDialogDriver::Seen&) { return true; },
                [&](QWidget* dialog) {
                    QElapsedTimer clock;
                    clock.start();
                    login.checkAppUpdate(); // as the sign-in timer would, inside the dialog's loop
                    secondCallMs = clock.elapsed();
                    dialogsDuringSecondCall = updateDialogs();
                    UpdateDialogDriver::click(dialog, QStringLiteral("btn_cancel"));
                });
    driver.start();
    login.checkAppUpdate();
    driver.stop();
    QVERIFY(!driver.watchdogFired());
    QVERIFY2(secondCallMs >= 0 && secondCallMs < 2000, qPrintable(QString::number(secondCallMs)));
    QCOMPARE(dialogsDuringSecondCall, 1);
    QCOMPARE(driver.dialogsSeen(), 1);
    QCOMPARE(queryRequests().size(), 1);
    const QStringList log = ocltest::LogCapture::takeTexts();
    QCOMPARE(log.filter(kStartMarker).size(), 1);
    QCOMPARE(log.filter(QStringLiteral("still running")).size(), 1);

    // Once the dialog has closed, the next call checks again.
    m_fixture.updates().clearOffer();
    login.checkAppUpdate();
    QCOMPARE(queryRequests().size(), 2);
}

OCL_TEST_MAIN(TestAppUpdateCheck)
#include "tst_appupdate_check.moc"
