// The process-wide TLS defaults: verified peers, TLS 1.2 or later, the system
// CAs plus the configured extra CA file, against a real TLS server on loopback.
#include "logcapture.h"
#include "ocltestmain.h"

#include "shell/configuremanager.h"

#include <QEventLoop>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Unblocks a reader stuck in opening the named pipe `path`: after `ms` it
// opens the pipe for writing, which lets the reader's open return (and read
// an end of file). fired() tells whether that was needed.
class PipeWatchdog
{
public:
    PipeWatchdog(const QString& path, int ms) : m_path(QFile::encodeName(path))
    {
        // Started in the constructor's body, when all members, including those declared after the
        // path, are already initialised.
        m_thread = std::thread([this, ms] {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The usual way out: stop() sets m_done in time and the pipe is left alone. The
            // predicate keeps a spurious wake-up from cutting the delay short.
            if (m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; }))
                return;
            while (!m_done) {
                // Succeeds only while someone has the pipe open for reading.
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                // O_NONBLOCK makes the open fail at once when nobody reads, so the watchdog cannot
                // get stuck on the pipe itself. Closing straight away is what gives the reader its
                // end of file.
                if (fd >= 0) {
                    m_fired = true;
                    ::close(fd);
                }
                // Tries again every 100 ms until stopped, since a reader may reach the pipe late
                // or open it more than once. The wait releases the mutex, which lets stop() set
                // m_done.
                m_wake.wait_for(lock, std::chrono::milliseconds(100));
            }
        });
    }
    ~PipeWatchdog() { stop(); }
    // May be called more than once: the test calls it before reading fired(), and the destructor
    // calls it again, when joinable() is false. The thread must be joined before the members it
    // uses are destroyed.
    void stop()
    {
        {
            // The lock is limited to this block. Holding it during join() would deadlock, as the
            // thread needs the mutex to return from its wait.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool fired() const { return m_fired; }

private:
    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    // Atomic because the watchdog thread sets it while fired() may read it from another thread.
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

// Accepts one TLS connection at a time with the given certificate.
class TlsServer : public QTcpServer
{
public:
    TlsServer(const QSslCertificate& cert, const QSslKey& key) : m_cert(cert), m_key(key) {}

protected:
    // Takes over the raw descriptor in place of the base class, which would create a plain
    // QTcpSocket and queue it as a pending connection.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // The certificate and key must be set before startServerEncryption(), which uses them in
        // the handshake.
        socket->setLocalCertificate(m_cert);
        socket->setPrivateKey(m_key);
        // Frees a socket when its peer leaves; those still connected are children of the server
        // and go with it.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // Returns at once. The handshake goes on in the thread's event loop, so the client's loop
        // in handshake() drives both ends.
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_cert;
    QSslKey m_key;
};

} // namespace

class TlsTrustTest : public QObject
{
    Q_OBJECT

private:
    // Runs the command line tool inside the certificate folder, so the arguments can use bare file
    // names such as ca.crt. True means a normal exit with code 0; a tool that cannot be started
    // gives false through waitForFinished().
    bool openssl(const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(m_certs.path());
        // The tool explains its failures on standard error, and merging the channels brings that
        // text into the warning below.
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
        // Comparing the count catches a short write as well as an error, which write() reports as
        // -1.
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }

    // A server certificate signed by the test CA.
    bool makeLeaf(const QString& name, const QString& san)
    {
        // The key type has to match the QSsl::Ec that handshake() uses to read the key back.
        const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        // The subjectAltName decides which host the certificate is valid for, and so whether the
        // client's host name check passes.
        const QByteArray ext = "basicConstraints=CA:FALSE\n"
                               "keyUsage=digitalSignature,keyEncipherment\n"
                               "extendedKeyUsage=serverAuth\n"
                               "subjectAltName=" + san.toLatin1() + "\n";
        // Each step needs the files of the one before, and && stops at the first failure. For
        // "server" the chain writes server.ext, then server.key and server.csr, then server.crt.
        // The CA's ca.crt and ca.key must already exist.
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

    // An unreadable file gives an empty array, which parses to a null certificate that handshake()
    // then reports.
    QByteArray readCert(const QString& name)
    {
        QFile f(QDir(m_certs.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Client handshake with the process defaults against a server that shows `certName`.
    bool handshake(const QString& certName, QString* errors, QList<int>* codes)
    {
        const QSslCertificate cert(readCert(certName + QStringLiteral(".crt")), QSsl::Pem);
        const QSslKey key(readCert(certName + QStringLiteral(".key")), QSsl::Ec, QSsl::Pem);
        if (cert.isNull() || key.isNull()) {
            *errors = QStringLiteral("test certificate unreadable");
            return false;
        }
        TlsServer server(cert, key);
        // Port 0 lets the system pick a free port, which the client asks for below.
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            *errors = server.errorString();
            return false;
        }
        // A new socket takes the default TLS configuration of the moment, so applyTlsTrust() must
        // have run before this line for its settings to be tested.
        QSslSocket client;
        bool encrypted = false;
        QEventLoop loop;
        connect(&client, &QSslSocket::encrypted, &loop, [&] {
            encrypted = true;
            loop.quit();
        });
        // Only records the errors. As ignoreSslErrors() is not called, Qt drops the connection,
        // and errorOccurred then ends the loop. The overload is spelled out because sslErrors is
        // also the name of a getter.
        connect(&client, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), &loop,
                [&](const QList<QSslError>& list) {
                    for (const QSslError& e : list) {
                        *errors += e.errorString() + QLatin1Char(';');
                        codes->append(int(e.error()));
                    }
                });
        connect(&client, &QAbstractSocket::errorOccurred, &loop, [&] { loop.quit(); });
        // Upper limit for a handshake that neither succeeds nor fails; encrypted is then still
        // false.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
        loop.exec();
        // Covers failures without a certificate error, such as a refused connection, so that the
        // caller has some text to show.
        if (!encrypted && errors->isEmpty())
            *errors = client.errorString();
        return encrypted;
    }

    QTemporaryDir m_certs;
    // Kept apart from the certificate folder so that a relative CA path can only be found through
    // the program folder.
    QTemporaryDir m_program;

private slots:
    void initTestCase()
    {
        ocltest::LogCapture::install();
        QVERIFY(QSslSocket::supportsSsl());
        QVERIFY(m_certs.isValid());
        QVERIFY(m_program.isValid());
        // The self-signed CA comes first, since makeLeaf() signs with it. CA:TRUE and keyCertSign
        // are what entitle it to issue the server certificates.
        QVERIFY(openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                         QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                         QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                         QStringLiteral("ca.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                         QStringLiteral("-subj"), QStringLiteral("/CN=OCL Test CA"), QStringLiteral("-addext"),
                         QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                         QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")}));
        QVERIFY(makeLeaf(QStringLiteral("server"), QStringLiteral("IP:127.0.0.1,DNS:localhost")));
        // Signed by the same CA as the first, so the host name is the only thing wrong with it.
        QVERIFY(makeLeaf(QStringLiteral("wronghost"), QStringLiteral("DNS:wrong-host.invalid")));
        // This file has the PEM markers around content that is no certificate, while notes.txt has
        // no markers at all. Both must count as holding none.
        QVERIFY(writeFile(QStringLiteral("garbage.pem"),
                          "-----BEGIN CERTIFICATE-----\nThis is no certificate at all.\n"
                          "-----END CERTIFICATE-----\n"));
        QVERIFY(writeFile(QStringLiteral("notes.txt"), "just some text\n"));
        // The CA followed by filler: 1 MiB exactly is read, 2 MiB is not.
        const QByteArray ca = readCert(QStringLiteral("ca.crt"));
        // The filler length is worked out from the CA's size, so the file is exactly 1048576
        // bytes. The certificate stands at the front of both files, so reading just the first part
        // of the larger one would still find it; that row expects a refusal instead.
        QVERIFY(writeFile(QStringLiteral("ca-1mib.pem"), ca + QByteArray(1024 * 1024 - ca.size(), '\n')));
        QVERIFY(writeFile(QStringLiteral("ca-2mib.pem"), ca + QByteArray(2 * 1024 * 1024 - ca.size(), '\n')));
        // With no writer, a plain open of this pipe for reading would block, which is the case the
        // watchdog is there for.
        QCOMPARE(::mkfifo(QFile::encodeName(QDir(m_certs.path()).filePath(QStringLiteral("ca.fifo"))).constData(),
                          0600), 0);
        // The relative form is looked up in the program folder.
        QVERIFY(QFile::copy(QDir(m_certs.path()).filePath(QStringLiteral("ca.crt")),
                            QDir(m_program.path()).filePath(QStringLiteral("ca.crt"))));
        ConfigureManager::setProgramDirForTest(m_program.path());
    }

    void cleanupTestCase()
    {
        ConfigureManager::setProgramDirForTest(QString());
    }

    void handshake_data()
    {
        QTest::addColumn<QString>("extraCaFile"); // "@" stands for the certificate folder
        QTest::addColumn<QString>("serverCert");
        QTest::addColumn<int>("extraCas");
        QTest::addColumn<QString>("warning"); // the one warning expected, or ""
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<int>("sslError"); // expected among the client's errors, or 0
        const int unknownIssuer = int(QSslError::UnableToGetLocalIssuerCertificate);
        const int wrongHost = int(QSslError::HostNameMismatch);
        // Shared tail of the expected warnings, which are compared as whole strings, so a change
        // of wording has to be made here too.
        const QString ignored = QStringLiteral("; it is ignored and only the system's CAs are trusted");
        const QString setting = QStringLiteral("Platform/extraCaFile ");
        QTest::newRow("untrusted CA") << "" << "server" << 0 << "" << false << unknownIssuer;
        QTest::newRow("extra CA, absolute") << "@/ca.crt" << "server" << 1 << "" << true << 0;
        QTest::newRow("extra CA, relative") << "ca.crt" << "server" << 1 << "" << true << 0;
        // The CA is accepted here, hence one extra CA and no warning, yet the handshake must still
        // fail on the name.
        QTest::newRow("another host's certificate") << "@/ca.crt" << "wronghost" << 1 << "" << false << wrongHost;
        QTest::newRow("garbage CA file") << "@/garbage.pem" << "server" << 0
                                         << setting + "@/garbage.pem holds no PEM certificate" + ignored << false
                                         << unknownIssuer;
        QTest::newRow("text file") << "@/notes.txt" << "server" << 0
                                   << setting + "@/notes.txt holds no PEM certificate" + ignored << false
                                   << unknownIssuer;
        QTest::newRow("missing CA file") << "@/missing.pem" << "server" << 0
                                         << setting + "@/missing.pem is missing" + ignored << false << unknownIssuer;
        QTest::newRow("named pipe") << "@/ca.fifo" << "server" << 0
                                    << setting + "@/ca.fifo is not a regular file" + ignored << false << unknownIssuer;
        // A device that never reaches an end of file, so it has to be turned down by its type and
        // not by reading it.
        QTest::newRow("endless device") << "/dev/zero" << "server" << 0
                                        << setting + "/dev/zero is not a regular file" + ignored << false
                                        << unknownIssuer;
        QTest::newRow("folder") << "@" << "server" << 0 << setting + "@ is not a regular file" + ignored << false
                                << unknownIssuer;
        QTest::newRow("CA file of 2 MiB") << "@/ca-2mib.pem" << "server" << 0
                                          << setting + "@/ca-2mib.pem is larger than 1 MiB" + ignored << false
                                          << unknownIssuer;
        QTest::newRow("CA file of 1 MiB") << "@/ca-1mib.pem" << "server" << 1 << "" << true << 0;
        // Follows several refused files and shows that none of them keeps a good CA from being
        // accepted afterwards.
        QTest::newRow("trusted again") << "ca.crt" << "server" << 1 << "" << true << 0;
    }

    void handshake()
    {
        QFETCH(QString, extraCaFile);
        QFETCH(QString, serverCert);
        QFETCH(int, extraCas);
        QFETCH(QString, warning);
        QFETCH(bool, trusted);
        QFETCH(int, sslError);
        // Both strings get the same folder, so the path in the expected warning matches the
        // configured one. The bare "@" of the folder row becomes the folder itself.
        extraCaFile.replace(QLatin1Char('@'), m_certs.path());
        warning.replace(QLatin1Char('@'), m_certs.path());

        const QString ini = QDir(m_program.path()).filePath(QStringLiteral("oclTools.ini"));
        {
            QSettings s(ini, QSettings::IniFormat);
            // All rows share one ini file. Without this, the row with no extra CA could inherit
            // the path of another row.
            s.clear();
            if (!extraCaFile.isEmpty())
                s.setValue(QStringLiteral("Platform/extraCaFile"), extraCaFile);
            s.setValue(QStringLiteral("Platform/apiBaseUrl"), QStringLiteral("https://127.0.0.1:1"));
            s.setValue(QStringLiteral("Platform/deviceWebUserKey"), QString(32, QLatin1Char('a')));
            s.sync();
        }
        ConfigureManager* cm = ConfigureManager::instance();
        cm->loadConfigureFile(ini);
        // Throws away the warnings logged so far, including those from loading the file, so that
        // only applyTlsTrust() is judged below.
        ocltest::LogCapture::takeTexts(QtWarningMsg);
        {
            // Should the named pipe block the read, the test ends with a
            // failure rather than waiting for ever.
            PipeWatchdog watchdog(QDir(m_certs.path()).filePath(QStringLiteral("ca.fifo")), 20000);
            cm->applyTlsTrust();
            // Stopping joins the thread first, so fired() gives a final answer.
            watchdog.stop();
            QVERIFY2(!watchdog.fired(), "reading the extra CA file blocked on the named pipe");
        }
        const QStringList warnings = ocltest::LogCapture::takeTexts(QtWarningMsg);
        // Compares the whole list, so an additional or repeated warning fails as surely as a
        // missing one.
        QCOMPARE(warnings, warning.isEmpty() ? QStringList() : QStringList(warning));

        const QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        QCOMPARE(conf.protocol(), QSsl::TlsV1_2OrLater);
        QCOMPARE(conf.peerVerifyMode(), QSslSocket::VerifyPeer);
        const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        const QList<QSslCertificate> cas = conf.caCertificates();
        // The exact count shows that CAs do not pile up over the rows: with 140 system CAs, each
        // row with a good file expects 141, even after another such row.
        QCOMPARE(cas.size(), system.size() + extraCas);
        // With an empty system list the loop below would check nothing.
        QVERIFY(!system.isEmpty());
        for (const QSslCertificate& c : system)
            QVERIFY(cas.contains(c));
        if (extraCas)
            QVERIFY(cas.contains(QSslCertificate(readCert(QStringLiteral("ca.crt")), QSsl::Pem)));

        QString errors;
        QList<int> codes;
        QCOMPARE(handshake(serverCert, &errors, &codes), trusted);
        // A trusted handshake must raise no error at all. For a refused one it is enough that the
        // expected code is among those collected, because a single bad chain can raise several.
        if (trusted)
            QVERIFY2(errors.isEmpty(), qPrintable(errors));
        else
            QVERIFY2(codes.contains(sslError), qPrintable(errors));
    }
};

OCL_TEST_CORE_MAIN(TlsTrustTest)
#include "tst_tlstrust.moc"
