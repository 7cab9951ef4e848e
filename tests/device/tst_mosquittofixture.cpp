// The test broker: verified TLS logins of "camsim", refused strangers, a
// restart on the same port, and the CA files of the program folder.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <mqtt/async_client.h>

#include "mosquittofixture.h"
#include "ocltestmain.h"

namespace {

// Connects as user/password trusting the test CA; true when accepted.
bool login(const QString& url, const QString& user, const QString& password)
{
    const std::string uri = "ssl://" + url.toStdString();
    // The library may still signal a token whose wait has returned: the tokens go after the client.
    mqtt::token_ptr connecting;
    mqtt::token_ptr disconnecting;
    try {
        // Created inside the try block, so the client is destroyed before the two tokens above,
        // also when an exception unwinds.
        mqtt::async_client client(uri, "fixture-probe", mqtt::create_options(MQTTVERSION_3_1_1));
        mqtt::ssl_options ssl;
        ssl.set_trust_store(QDir(MosquittoFixture::certDir()).filePath(QStringLiteral("ca.crt")).toStdString());
        ssl.set_enable_server_cert_auth(true);
        // The previous option checks the certificate chain; this one also compares the certificate
        // with the host name, which the wrong-host test relies on.
        ssl.set_verify(true);
        mqtt::connect_options options;
        options.set_user_name(user.toStdString());
        options.set_password(password.toStdString());
        options.set_ssl(ssl);
        options.set_connect_timeout(5);
        // After a refusal the default version setting would try again with MQTT 3.1, and the test
        // below counts exactly three CONNECTs for three logins.
        options.set_mqtt_version(MQTTVERSION_3_1_1); // one CONNECT per attempt
        connecting = client.connect(options);
        // Longer than the 5 s connect time-out, so the library gives up first. A refused login
        // makes the wait throw and ends in the catch.
        connecting->wait_for(std::chrono::seconds(8));
        const bool up = client.is_connected();
        if (up) {
            disconnecting = client.disconnect();
            disconnecting->wait_for(std::chrono::seconds(5));
        }
        return up;
    } catch (const mqtt::exception&) {
        return false;
    }
}

} // namespace

class TestMosquittoFixture : public QObject
{
    Q_OBJECT
private slots:
    void broker_acceptsCamsimAndSurvivesRestart()
    {
        MosquittoFixture broker;
        broker.addUser(QStringLiteral("pc7"), QStringLiteral("tok"));
        QVERIFY(broker.start());
        QVERIFY(broker.port() != 0);
        QVERIFY(broker.pid() > 0);
        QVERIFY(login(broker.url(), QStringLiteral("camsim"), QStringLiteral("camsim")));
        QVERIFY(login(broker.ipUrl(), QStringLiteral("pc7"), QStringLiteral("tok")));
        QVERIFY(!login(broker.url(), QStringLiteral("pc7"), QStringLiteral("wrong")));
        // Three logins were tried and two accepted: the wrong password reaches the broker as a
        // CONNECT but does not become a client.
        QCOMPARE(broker.countInLog(QStringLiteral("New client connected from")), 2);
        QCOMPARE(broker.countInLog(QStringLiteral("Received CONNECT from")), 3);

        const quint16 port = broker.port();
        const qint64 pid = broker.pid();
        QVERIFY(broker.restart());
        QCOMPARE(broker.port(), port);
        // A new process id shows a real restart rather than a broker that simply kept running.
        QVERIFY(broker.pid() != pid);
        QVERIFY(login(broker.url(), QStringLiteral("camsim"), QStringLiteral("camsim")));
        QVERIFY(broker.stop());
        QVERIFY(!login(broker.url(), QStringLiteral("camsim"), QStringLiteral("camsim")));
    }

    void broker_wrongHostIsRefusedByVerification()
    {
        MosquittoFixture broker;
        QVERIFY(broker.start(MosquittoFixture::ServerCert::WrongHost));
        QVERIFY(!login(broker.url(), QStringLiteral("camsim"), QStringLiteral("camsim")));
        // The client breaks off during the TLS handshake, so no CONNECT follows and the broker
        // counts no client.
        QCOMPARE(broker.countInLog(QStringLiteral("New client connected from")), 0);
    }

    void installCa_copiesReadableFiles()
    {
        QTemporaryDir program;
        const QString ca = QDir(MosquittoFixture::certDir()).filePath(QStringLiteral("ca.crt"));
        QVERIFY(MosquittoFixture::installCa(program.path(), ca));
        const QDir velmr(QDir(program.path()).filePath(QStringLiteral("Certificat/Velmr")));
        for (const char* name : {"sentraCA.crt", "sentramqtt2.crt", "sentramqtt3.crt"}) {
            const QFileInfo file(velmr.filePath(QString::fromLatin1(name)));
            QVERIFY2(file.exists(), name);
            QVERIFY(file.permissions() & QFileDevice::ReadOther);
        }
        // Others need the execute bit on the directory, or the readable files in it could not be
        // reached.
        QVERIFY(QFileInfo(velmr.path()).permissions() & QFileDevice::ExeOther);
    }
};

OCL_TEST_CORE_MAIN(TestMosquittoFixture)
#include "tst_mosquittofixture.moc"
