// The cloud simulator's client update routes: which queries are flagged,
// the offer as it is served, the download files and their faults, and the
// offer of cloudsim --update-version.
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>

#include "cloudfixture.h"
#include "ocltestmain.h"

namespace {

const QString kFile = QStringLiteral("setup-1.bin");

QByteArray fileBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 2048; ++i)
        bytes.append(static_cast<char>(i * 7));
    return bytes;
}

struct Got
{
    int status = 0;
    QByteArray location;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// One GET, redirects not followed, given up after stallMs without data.
Got get(const QString& url, int stallMs = 5000)
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(stallMs);
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    Got got;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { got.body += reply->readAll(); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    if (reply->isOpen())
        got.body += reply->readAll();
    got.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    got.location = reply->rawHeader("Location");
    got.error = reply->error();
    delete reply;
    return got;
}

QJsonObject validHeader()
{
    return QJsonObject{{QStringLiteral("seqno"), 1767225600000.0},
                       {QStringLiteral("user_id"), CloudFixture::kTestUserId},
                       {QStringLiteral("token"), CloudFixture::kTestToken},
                       {QStringLiteral("client_version"), QStringLiteral("1.0.0.8")}};
}

} // namespace

Q_DECLARE_METATYPE(UpdateRoutes::FileFault::Kind)

class TestUpdateRoutes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void queryChecks_data();
    void queryChecks();
    void offerAsServed();
    void downloads_data();
    void downloads();
    void cloudsimOffersAVersion();

private:
    CloudFixture::Answer query(const QJsonObject& body)
    {
        return CloudFixture::post(m_fixture.sim().baseUrl() + UpdateRoutes::kQueryPath,
                                  QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    bool lastFlagged() const
    {
        const QList<CloudSimRequest> all = m_fixture.sim().requests();
        return !all.isEmpty() && all.last().flagged;
    }

    CloudFixture m_fixture;
};

void TestUpdateRoutes::initTestCase()
{
    QVERIFY(m_fixture.startWithAccount());
}

void TestUpdateRoutes::init()
{
    m_fixture.updates().reset();
    QVERIFY(m_fixture.addUpdateFile(kFile, fileBytes()));
    m_fixture.sim().clear();
}

void TestUpdateRoutes::queryChecks_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<bool>("flagged");

    const QJsonObject header = validHeader();
    auto with = [&](const QString& key, const QJsonValue& value) {
        QJsonObject h = header;
        if (value.isUndefined())
            h.remove(key);
        else
            h.insert(key, value);
        return QJsonObject{{QStringLiteral("header"), h}};
    };
    QJsonObject beside{{QStringLiteral("header"), header}, {QStringLiteral("package_name"), QStringLiteral("x")}};
    QTest::newRow("the header alone") << QJsonObject{{QStringLiteral("header"), header}} << "0" << false;
    QTest::newRow("a key beside the header") << beside << "check" << true;
    QTest::newRow("no client_version") << with(QStringLiteral("client_version"), QJsonValue::Undefined) << "check"
                                       << true;
    QTest::newRow("client_version a number") << with(QStringLiteral("client_version"), 1008) << "check" << true;
    QTest::newRow("no token") << with(QStringLiteral("token"), QJsonValue::Undefined) << "check" << true;
    QTest::newRow("another header key") << with(QStringLiteral("package_name"), QStringLiteral("Corvane.oclToolsApp"))
                                        << "check" << true;
    QTest::newRow("unknown token") << with(QStringLiteral("token"), QStringLiteral("tok-other")) << "E_000_003" << true;
    QTest::newRow("another user id") << with(QStringLiteral("user_id"), QStringLiteral("1")) << "E_000_004" << true;
}

void TestUpdateRoutes::queryChecks()
{
    QFETCH(QJsonObject, body);
    QFETCH(QString, errorCode);
    QFETCH(bool, flagged);
    const CloudFixture::Answer answer = query(body);
    QCOMPARE(answer.json.value(QStringLiteral("error_code")).toString(), errorCode);
    QCOMPARE(lastFlagged(), flagged);
    QVERIFY(!answer.json.contains(QStringLiteral("clientUpgradationInfo")));
}

void TestUpdateRoutes::offerAsServed()
{
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(fileBytes(), QCryptographicHash::Md5).toHex());
    QCOMPARE(m_fixture.updates().md5Of(kFile), md5);
    UpdateRoutes::Offer offer;
    offer.version = QStringLiteral("01.00.00.09");
    offer.file = kFile;
    offer.force = 1;
    m_fixture.updates().setOffer(offer);
    const QJsonObject body{{QStringLiteral("header"), validHeader()}};
    CloudFixture::Answer answer = query(body);
    QCOMPARE(answer.json.value(QStringLiteral("error_code")), QJsonValue(QStringLiteral("0")));
    QJsonObject info = answer.json.value(QStringLiteral("clientUpgradationInfo")).toObject();
    QCOMPARE(info.value(QStringLiteral("url")).toString(), m_fixture.sim().baseUrl() + "/download/" + kFile);
    QCOMPARE(info.value(QStringLiteral("md5")).toString(), md5);
    QCOMPARE(info.value(QStringLiteral("version")).toString(), offer.version);
    QCOMPARE(info.value(QStringLiteral("force")), QJsonValue(1));
    QCOMPARE(info.value(QStringLiteral("package_name")).toString(), QStringLiteral("Corvane.oclToolsApp"));
    QVERIFY(info.value(QStringLiteral("describe")).isString());
    QVERIFY(!lastFlagged());

    offer.md5UpperCase = true;
    offer.info = UpdateRoutes::Info::Array;
    m_fixture.updates().setOffer(offer);
    answer = query(body);
    const QJsonArray array = answer.json.value(QStringLiteral("clientUpgradationInfo")).toArray();
    QCOMPARE(array.size(), 1);
    QCOMPARE(array.at(0).toObject().value(QStringLiteral("md5")).toString(), md5.toUpper());

    offer.route.errorCode = 5;
    offer.errorMsg = QStringLiteral("busy");
    m_fixture.updates().setOffer(offer);
    answer = query(body);
    QCOMPARE(answer.json, (QJsonObject{{QStringLiteral("error_code"), 5}, {QStringLiteral("error_msg"), "busy"}}));
}

void TestUpdateRoutes::downloads_data()
{
    QTest::addColumn<UpdateRoutes::FileFault::Kind>("kind");
    QTest::addColumn<qint64>("arg");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("failed");
    using F = UpdateRoutes::FileFault;
    QTest::newRow("whole file") << F::None << qint64(0) << 200 << 2048 << false;
    QTest::newRow("redirect") << F::Redirect << qint64(0) << 302 << 0 << false;
    QTest::newRow("status 404") << F::Status << qint64(404) << 404 << -1 << true;
    QTest::newRow("closed mid-body") << F::CloseMidBody << qint64(0) << 200 << 1024 << true;
    QTest::newRow("stall after 512") << F::StallAfter << qint64(512) << 200 << 512 << true;
}

void TestUpdateRoutes::downloads()
{
    QFETCH(UpdateRoutes::FileFault::Kind, kind);
    QFETCH(qint64, arg);
    QFETCH(int, status);
    QFETCH(int, bytes);
    QFETCH(bool, failed);
    const QString target = QStringLiteral("https://127.0.0.1:1/elsewhere.bin");
    m_fixture.updates().setFileFault(kFile, UpdateRoutes::FileFault{kind, arg, target});
    const Got got = get(m_fixture.sim().baseUrl() + UpdateRoutes::downloadPath(kFile), 1000);
    QCOMPARE(got.status, status);
    if (bytes >= 0)
        QCOMPARE(got.body.size(), bytes);
    if (bytes > 0)
        QCOMPARE(got.body, fileBytes().left(bytes));
    QCOMPARE(got.error != QNetworkReply::NoError, failed);
    if (kind == UpdateRoutes::FileFault::Redirect)
        QCOMPARE(got.location, target.toUtf8());

    // An unknown file is not found; a peer serves the same file.
    QCOMPARE(get(m_fixture.sim().baseUrl() + UpdateRoutes::downloadPath(QStringLiteral("other.bin"))).status, 404);
    m_fixture.updates().clearFileFaults();
    CloudSim* peer = m_fixture.startPeer(CloudSim::Certificate::Good);
    QVERIFY(peer);
    QCOMPARE(get(peer->baseUrl() + UpdateRoutes::downloadPath(kFile)).body, fileBytes());
    m_fixture.stopPeers();
}

void TestUpdateRoutes::cloudsimOffersAVersion()
{
    const QDir source(QString::fromUtf8(qgetenv("OCL_SOURCE_DIR")));
    const QString scenarioPath = source.filePath(QStringLiteral("sim/cloud/demo-scenario.json"));
    QFile scenarioFile(scenarioPath);
    QVERIFY(scenarioFile.open(QIODevice::ReadOnly));
    const QJsonObject account = QJsonDocument::fromJson(scenarioFile.readAll())
                                    .object()
                                    .value(QStringLiteral("accounts"))
                                    .toArray()
                                    .at(0)
                                    .toObject();
    QProcess sim;
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start(QDir(QString::fromUtf8(qgetenv("OCL_BINARY_DIR"))).filePath(QStringLiteral("sim/cloud/cloudsim")),
              {QStringLiteral("--scenario"), scenarioPath, QStringLiteral("--certs"), CloudFixture::certDir(),
               QStringLiteral("--update-version"), QStringLiteral("01.00.00.09"), QStringLiteral("--update-forced")});
    QVERIFY(sim.waitForStarted(5000));
    QVERIFY(
        ocltest::waitUntil([&] { return sim.canReadLine() && QByteArray(sim.peek(4096)).count('\n') >= 2; }, 10000));
    const quint16 port = static_cast<quint16>(sim.readLine().trimmed().toUInt());
    const QByteArray md5Line = sim.readLine().trimmed();
    const QByteArray demoMd5 =
        QCryptographicHash::hash(UpdateRoutes::demoFile(QStringLiteral("01.00.00.09")), QCryptographicHash::Md5)
            .toHex();
    QCOMPARE(md5Line, QByteArray("update md5 ") + demoMd5);
    QVERIFY(port > 0);
    QJsonObject header = validHeader();
    header.insert(QStringLiteral("token"), account.value(QStringLiteral("token")));
    header.insert(QStringLiteral("user_id"), account.value(QStringLiteral("user_id")));
    const CloudFixture::Answer answer = CloudFixture::post(
        QStringLiteral("https://127.0.0.1:%1").arg(port) + UpdateRoutes::kQueryPath,
        QJsonDocument(QJsonObject{{QStringLiteral("header"), header}}).toJson(QJsonDocument::Compact));
    const QJsonObject info = answer.json.value(QStringLiteral("clientUpgradationInfo")).toObject();
    QCOMPARE(info.value(QStringLiteral("version")).toString(), QStringLiteral("01.00.00.09"));
    QCOMPARE(info.value(QStringLiteral("force")), QJsonValue(1));
    QCOMPARE(info.value(QStringLiteral("md5")).toString(),
             QString::fromLatin1(QCryptographicHash::hash(UpdateRoutes::demoFile(QStringLiteral("01.00.00.09")),
                                                          QCryptographicHash::Md5)
                                     .toHex()));
    QVERIFY(info.value(QStringLiteral("url"))
                .toString()
                .endsWith(QLatin1String("/download/CorvaneOCLTools-01.00.00.09.bin")));
    const Got file = get(info.value(QStringLiteral("url")).toString());
    QCOMPARE(file.status, 200);
    QCOMPARE(QCryptographicHash::hash(file.body, QCryptographicHash::Md5).toHex(), demoMd5);
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
}

OCL_TEST_MAIN(TestUpdateRoutes)
#include "tst_updateroutes.moc"
