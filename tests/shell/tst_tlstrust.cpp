// The process-wide TLS defaults: verified peers, TLS 1.2 or later, the system
// CAs plus the configured extra CA file, against a real TLS server on loopback.
#include "ocltestmain.h"

#include "configuremanager.h"

#include <QEventLoop>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <mutex>

namespace {

// Guards g_log, since Qt may call the message handler from any thread.
std::mutex g_logMutex;
QList<QPair<QtMsgType, QString>> g_log;
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_log.append({type, text});
    }
    // Everything is passed on, after the lock has been released, so the usual test output stays
    // complete.
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Counts the warnings since the previous call and empties the whole log, other message types
// included. Calling it just before a step makes the next call count that step alone.
int takeWarnings()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    int n = 0;
    for (const auto& entry : qAsConst(g_log))
        n += entry.first == QtWarningMsg ? 1 : 0;
    g_log.clear();
    return n;
}

// Accepts one TLS connection at a time with the given certificate.
class TlsServer : public QTcpServer
{
public:
    TlsServer(const QSslCertificate& cert, const QSslKey& key) : m_cert(cert), m_key(key) {}

protected:
    // Replaces the plain QTcpSocket that QTcpServer would create with a QSslSocket on the same
    // descriptor.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Certificate and key have to be in place before startServerEncryption(), because the
        // handshake presents them.
        socket->setLocalCertificate(m_cert);
        socket->setPrivateKey(m_key);
        // The socket is a child of the server, so it goes when the connection ends or, at the
        // latest, with the server.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_cert;
    QSslKey m_key;
};

} // namespace

// Each row writes an ini file, loads it, applies the TLS trust and checks the process-wide
// defaults, first by reading them and then with a real handshake. The certificates are made afresh
// by the openssl command line tool, which must be on the path.
class TlsTrustTest : public QObject
{
    Q_OBJECT

private:
    // Runs in the certificate folder, so the callers use bare file names. A tool that does not
    // start, takes over 60 seconds, crashes or exits with an error gives false, and its merged
    // output goes into a warning.
    bool openssl(const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(m_certs.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning().noquote() << "openssl" << args.join(QLatin1Char(' ')) << p.readAll();
            return false;
        }
        return true;
    }

    bool writeFile(const QString& name, const QByteArray& data)
    {
        QFile f(QDir(m_certs.path()).filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }

    // A server certificate signed by the test CA.
    bool makeLeaf(const QString& name, const QString& san)
    {
        // A new key on the P-256 curve. -nodes leaves it without a passphrase, so that QSslKey can
        // read it directly.
        const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        const QByteArray ext = "basicConstraints=CA:FALSE\n"
                               "keyUsage=digitalSignature,keyEncipherment\n"
                               "extendedKeyUsage=serverAuth\n"
                               "subjectAltName=" + san.toLatin1() + "\n";
        // The steps depend on each other and stop at the first failure: the extension file, then
        // key and signing request, then the certificate signed by ca.key. The extensions enter
        // only in the last step.
        return writeFile(name + QStringLiteral(".ext"), ext)
            && openssl(QStringList{QStringLiteral("req"), QStringLiteral("-new")} + ec
                       + QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                                     QStringLiteral("-out"), name + QStringLiteral(".csr"),
                                     QStringLiteral("-subj"), QStringLiteral("/CN=") + name})
            && openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                        name + QStringLiteral(".csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                        QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                        QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-out"),
                        name + QStringLiteral(".crt"), QStringLiteral("-extfile"), name + QStringLiteral(".ext")});
    }

    // Serves .key files as well. An unreadable file gives empty data, which handshake() notices as
    // a null certificate or key.
    QByteArray readCert(const QString& name)
    {
        QFile f(QDir(m_certs.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Client handshake with the process defaults against a server that shows `certName`.
    bool handshake(const QString& certName, QString* errors, QList<int>* codes)
    {
        const QSslCertificate cert(readCert(certName + QStringLiteral(".crt")), QSsl::Pem);
        // The algorithm has to be named and must match the EC keys made in makeLeaf().
        const QSslKey key(readCert(certName + QStringLiteral(".key")), QSsl::Ec, QSsl::Pem);
        if (cert.isNull() || key.isNull()) {
            *errors = QStringLiteral("test certificate unreadable");
            return false;
        }
        TlsServer server(cert, key);
        // Port 0 lets the system pick a free port, which serverPort() reports below.
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            *errors = server.errorString();
            return false;
        }
        // Takes the default configuration when it is constructed, so applyTlsTrust() must have run
        // before.
        QSslSocket client;
        bool encrypted = false;
        // Client and server share this thread, so one event loop has to serve both ends of the
        // handshake.
        QEventLoop loop;
        connect(&client, &QSslSocket::encrypted, &loop, [&] {
            encrypted = true;
            loop.quit();
        });
        connect(&client, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), &loop,
                [&](const QList<QSslError>& list) {
                    // The errors are only recorded and not ignored, so the handshake then fails
                    // and errorOccurred ends the loop.
                    for (const QSslError& e : list) {
                        *errors += e.errorString() + QLatin1Char(';');
                        codes->append(int(e.error()));
                    }
                });
        connect(&client, &QAbstractSocket::errorOccurred, &loop, [&] { loop.quit(); });
        // Upper limit in case neither outcome arrives; encrypted is then still false.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
        loop.exec();
        // Covers failures without a certificate error, so that the test has a text to show.
        if (!encrypted && errors->isEmpty())
            *errors = client.errorString();
        return encrypted;
    }

    QTemporaryDir m_certs;
    // Plays the program folder: it holds the ini file and the copy of ca.crt that the relative
    // path finds.
    QTemporaryDir m_program;

private slots:
    void initTestCase()
    {
        g_previousHandler = qInstallMessageHandler(captureMessage);
        QVERIFY(QSslSocket::supportsSsl());
        QVERIFY(m_certs.isValid());
        QVERIFY(m_program.isValid());
        // The self-signed CA comes first because makeLeaf() signs with its key. CA:TRUE and
        // keyCertSign are what entitle it to sign others.
        QVERIFY(openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                         QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                         QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                         QStringLiteral("ca.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                         QStringLiteral("-subj"), QStringLiteral("/CN=OCL Test CA"), QStringLiteral("-addext"),
                         QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                         QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}));
        QVERIFY(makeLeaf(QStringLiteral("server"), QStringLiteral("IP:127.0.0.1,DNS:localhost")));
        // Signed by the same CA but issued for another host, so only the host check can turn it
        // down.
        QVERIFY(makeLeaf(QStringLiteral("wronghost"), QStringLiteral("DNS:wrong-host.invalid")));
        // Has the PEM markers but no certificate between them, while notes.txt below has no
        // markers at all.
        QVERIFY(writeFile(QStringLiteral("garbage.pem"),
                          "-----BEGIN CERTIFICATE-----\nThis is no certificate at all.\n"
                          "-----END CERTIFICATE-----\n"));
        QVERIFY(writeFile(QStringLiteral("notes.txt"), "just some text\n"));
        // The relative form is looked up in the program folder.
        QVERIFY(QFile::copy(QDir(m_certs.path()).filePath(QStringLiteral("ca.crt")),
                            QDir(m_program.path()).filePath(QStringLiteral("ca.crt"))));
        ConfigureManager::setProgramDirForTest(m_program.path());
    }

    void cleanupTestCase()
    {
        ConfigureManager::setProgramDirForTest(QString());
    }

    // The order of the rows counts, since the defaults are process-wide. The garbage row follows
    // rows that trusted the CA and must no longer do so, and the last row shows that trust returns
    // after the failures.
    void handshake_data()
    {
        QTest::addColumn<QString>("extraCaFile"); // "@" stands for the certificate folder
        QTest::addColumn<QString>("serverCert");
        QTest::addColumn<int>("extraCas");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<int>("sslError"); // expected among the client's errors, or 0
        const int unknownIssuer = int(QSslError::UnableToGetLocalIssuerCertificate);
        const int wrongHost = int(QSslError::HostNameMismatch);
        QTest::newRow("untrusted CA") << "" << "server" << 0 << 0 << false << unknownIssuer;
        QTest::newRow("extra CA, absolute") << "@/ca.crt" << "server" << 1 << 0 << true << 0;
        QTest::newRow("extra CA, relative") << "ca.crt" << "server" << 1 << 0 << true << 0;
        // The issuer is trusted here, which leaves the host name as the expected error.
        QTest::newRow("another host's certificate") << "@/ca.crt" << "wronghost" << 1 << 0 << false << wrongHost;
        // An unusable file costs one warning and adds no CA, so the server's issuer stays unknown.
        // The next two rows expect the same.
        QTest::newRow("garbage CA file") << "@/garbage.pem" << "server" << 0 << 1 << false << unknownIssuer;
        QTest::newRow("text file") << "@/notes.txt" << "server" << 0 << 1 << false << unknownIssuer;
        QTest::newRow("missing CA file") << "@/missing.pem" << "server" << 0 << 1 << false << unknownIssuer;
        QTest::newRow("trusted again") << "ca.crt" << "server" << 1 << 0 << true << 0;
    }

    void handshake()
    {
        QFETCH(QString, extraCaFile);
        QFETCH(QString, serverCert);
        QFETCH(int, extraCas);
        QFETCH(int, warnings);
        QFETCH(bool, trusted);
        QFETCH(int, sslError);
        // "@/ca.crt" becomes an absolute path. Plain "ca.crt" has no @ and stays relative.
        extraCaFile.replace(QLatin1Char('@'), m_certs.path());

        const QString ini = QDir(m_program.path()).filePath(QStringLiteral("oclTools.ini"));
        {
            // The inner scope makes sure that the file is written and closed before
            // loadConfigureFile() reads it. clear() drops the values of the previous row.
            QSettings s(ini, QSettings::IniFormat);
            s.clear();
            if (!extraCaFile.isEmpty())
                s.setValue(QStringLiteral("Platform/extraCaFile"), extraCaFile);
            // The handshake below does not use this address; it connects to the port of its own
            // server.
            s.setValue(QStringLiteral("Platform/apiBaseUrl"), QStringLiteral("https://127.0.0.1:1"));
            s.setValue(QStringLiteral("Platform/deviceWebUserKey"), QString(32, QLatin1Char('a')));
            s.sync();
        }
        ConfigureManager* cm = ConfigureManager::instance();
        cm->loadConfigureFile(ini);
        // Throws away whatever loading has logged, so the next count belongs to applyTlsTrust()
        // alone.
        takeWarnings();
        cm->applyTlsTrust();
        QCOMPARE(takeWarnings(), warnings);

        const QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        QCOMPARE(conf.protocol(), QSsl::TlsV1_2OrLater);
        QCOMPARE(conf.peerVerifyMode(), QSslSocket::VerifyPeer);
        const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        const QList<QSslCertificate> cas = conf.caCertificates();
        // The extra CA is added to the system's list and does not pile up from row to row: with
        // 140 system CAs the size is 141 with the file and 140 without.
        QCOMPARE(cas.size(), system.size() + extraCas);
        QVERIFY(!system.isEmpty());
        // Equal size alone could hide a swapped entry, so each system CA is looked up.
        for (const QSslCertificate& c : system)
            QVERIFY(cas.contains(c));
        if (extraCas)
            QVERIFY(cas.contains(QSslCertificate(readCert(QStringLiteral("ca.crt")), QSsl::Pem)));

        QString errors;
        QList<int> codes;
        // Shows that the settings read above also decide a real connection.
        QCOMPARE(handshake(serverCert, &errors, &codes), trusted);
        // A trusted server must raise no error at all. Otherwise the expected code only has to be
        // among those reported, since one chain can raise several.
        if (trusted)
            QVERIFY2(errors.isEmpty(), qPrintable(errors));
        else
            QVERIFY2(codes.contains(sslError), qPrintable(errors));
    }
};

OCL_TEST_CORE_MAIN(TlsTrustTest)
#include "tst_tlstrust.moc"
