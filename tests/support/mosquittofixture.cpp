/*
 * Puts a broker's certificates, password file and configuration into a temporary folder, runs
 * mosquitto on them and follows its log until that run reports itself running. start() prepares
 * the files once, then calls launch() up to eight times; the port that worked stays in m_port, so
 * a later start() or restart() comes back at the same address. Users must be added before start(),
 * because the password file is built there. Runs append to one log, which countInLog() reads
 * afresh on every call.
 */
#include "mosquittofixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <csignal>

#include <sys/types.h>

namespace {

constexpr QFileDevice::Permissions kReadable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
// The execute bits let other users enter the folder; without them the files inside stay out of
// reach however readable they are.
constexpr QFileDevice::Permissions kFolder =
    kReadable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

bool copyReadable(const QString& from, const QString& to)
{
    // QFile::copy refuses to overwrite, so a copy from an earlier start has to go first.
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, kReadable);
}

bool makeFolder(const QString& path)
{
    // mkpath also succeeds for a folder that exists. The mode is set on the last folder of the
    // path only, so installCa() calls this once per level.
    return QDir().mkpath(path) && QFile::setPermissions(path, kFolder);
}

// Port 0 lets the system pick. The probe closes on return, so the number is free but not reserved,
// which is why start() may try several. Returns 0 when nothing could be bound.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QHostAddress::LocalHost), 0))
        return 0;
    return probe.serverPort();
}

bool runPasswd(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("mosquitto_passwd"), args);
    // waitForFinished is also false when the program could not be started, so a missing tool and a
    // timeout both end here.
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("mosquitto_passwd failed: %s", p.readAll().constData());
        return false;
    }
    return true;
}

} // namespace

MosquittoFixture::MosquittoFixture() : m_dir(QDir(QDir::tempPath()).filePath(QStringLiteral("ocl-mosquitto-XXXXXX")))
{
    // QTemporaryDir creates its folder for the owner alone.
    if (m_dir.isValid())
        QFile::setPermissions(m_dir.path(), kFolder);
    // The first entry of the list, so prepareFiles() creates the password file with this user.
    m_users.append({QStringLiteral("camsim"), QStringLiteral("camsim")});
}

MosquittoFixture::~MosquittoFixture()
{
    stop();
}

void MosquittoFixture::addUser(const QString& name, const QString& password)
{
    m_users.append({name, password});
}

QString MosquittoFixture::certDir()
{
    return QString::fromUtf8(qgetenv("OCL_TEST_CERTS"));
}

QString MosquittoFixture::path(const QString& name) const
{
    return QDir(m_dir.path()).filePath(name);
}

QString MosquittoFixture::url() const
{
    return QStringLiteral("localhost:%1").arg(m_port);
}

QString MosquittoFixture::ipUrl() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

qint64 MosquittoFixture::pid() const
{
    return m_process ? m_process->processId() : 0;
}

QString MosquittoFixture::log() const
{
    QFile f(path(QStringLiteral("mosquitto.log")));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

int MosquittoFixture::countInLog(const QString& needle) const
{
    // An empty string matches at every position, which would give a count larger than the text.
    if (needle.isEmpty())
        return 0;
    const QString text = log();
    // mosquitto 2.0 logs no line for a received CONNECT; it answers every one
    // (accepted or refused) with a CONNACK.
    if (needle == QLatin1String("Received CONNECT from") && !text.contains(needle))
        return text.count(QStringLiteral("Sending CONNACK to"));
    return text.count(needle);
}

bool MosquittoFixture::prepareFiles(ServerCert cert)
{
    if (!m_dir.isValid())
        return false;
    // The chosen pair is copied under fixed names, so launch() writes the same configuration for
    // every case. Untrusted, for example, puts untrusted-ca.crt in place as ca.crt and
    // untrusted.crt as server.crt.
    const QDir certs(certDir());
    QString name = QStringLiteral("server");
    QString ca = QStringLiteral("ca.crt");
    if (cert == ServerCert::WrongHost) {
        name = QStringLiteral("wronghost");
    } else if (cert == ServerCert::Untrusted) {
        name = QStringLiteral("untrusted");
        ca = QStringLiteral("untrusted-ca.crt");
    }
    // make-test-certs.sh leaves the keys owner-only; the broker may read them as another user.
    if (!copyReadable(certs.filePath(ca), path(QStringLiteral("ca.crt")))
        || !copyReadable(certs.filePath(name + QStringLiteral(".crt")), path(QStringLiteral("server.crt")))
        || !copyReadable(certs.filePath(name + QStringLiteral(".key")), path(QStringLiteral("server.key")))) {
        qWarning("MosquittoFixture: cannot copy the certificates of %s", qPrintable(certs.path()));
        return false;
    }

    const QString passwd = path(QStringLiteral("passwd"));
    QFile::remove(passwd);
    // Only the first call passes -c, which creates the file anew; on a later call it would wipe
    // the users already entered. -b takes the password from the arguments, so the tool does not
    // prompt.
    for (int i = 0; i < m_users.size(); ++i) {
        QStringList args;
        if (i == 0)
            args << QStringLiteral("-c");
        args << QStringLiteral("-b") << passwd << m_users[i].first << m_users[i].second;
        if (!runPasswd(args))
            return false;
    }
    return QFile::setPermissions(passwd, kReadable);
}

bool MosquittoFixture::launch()
{
    const QString logFile = path(QStringLiteral("mosquitto.log"));
    const QString conf = path(QStringLiteral("mosquitto.conf"));
    // Each arg() call fills the lowest numbers still open: the first takes %1 and %2, the port
    // takes %3 and the last call %4 to %6. Reordering the calls would mix up the values.
    const QString text = QStringLiteral("allow_anonymous false\n"
                                        "password_file %1\n"
                                        "persistence false\n"
                                        "log_dest file %2\n"
                                        "log_type all\n"
                                        "connection_messages true\n"
                                        "listener %3 127.0.0.1\n"
                                        "cafile %4\n"
                                        "certfile %5\n"
                                        "keyfile %6\n")
                             .arg(path(QStringLiteral("passwd")), logFile)
                             .arg(m_port)
                             .arg(path(QStringLiteral("ca.crt")), path(QStringLiteral("server.crt")),
                                  path(QStringLiteral("server.key")));
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0)
        return false;
    f.close();
    QFile::setPermissions(conf, kReadable);
    // One log over every run of this broker, written by the broker's own
    // user (as root it drops to "mosquitto" before it opens the file).
    QFile logTouch(logFile);
    if (!logTouch.open(QIODevice::Append))
        return false;
    // Where this run's lines begin. Without it the wait below would find " running" from an
    // earlier run and report a broker that is not up yet.
    const qint64 logStart = logTouch.size();
    logTouch.close();
    QFile::setPermissions(logFile, kReadable | QFileDevice::WriteGroup | QFileDevice::WriteOther);

    m_process = std::make_unique<QProcess>();
    m_process->setStandardOutputFile(path(QStringLiteral("stdout.txt")), QIODevice::Append);
    m_process->setStandardErrorFile(path(QStringLiteral("stdout.txt")), QIODevice::Append);
    m_process->start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf});
    if (!m_process->waitForStarted(5000)) {
        qWarning("MosquittoFixture: mosquitto did not start: %s", qPrintable(m_process->errorString()));
        m_process.reset();
        return false;
    }

    // Ready once this run says so: its listener is open and accepts. A
    // failed bind ends the broker instead.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        // Both the pause between two looks at the log and the check for an early end: false after
        // 20 ms means the broker still runs.
        if (m_process->waitForFinished(20))
            break;
        QFile current(logFile);
        if (current.open(QIODevice::ReadOnly) && current.seek(logStart) && current.readAll().contains(" running"))
            return true;
    }
    // Reached by an early exit and by the 10 s limit. stop() ends what is left and drops
    // m_process, so the next attempt starts from nothing.
    stop();
    return false;
}

bool MosquittoFixture::start(ServerCert cert)
{
    if (m_process)
        stop();
    // Kept for restart(), which passes it back in.
    m_cert = cert;
    if (!prepareFiles(cert))
        return false;
    // A port other than 0 means an earlier start() succeeded. It is then the only one tried, with
    // 250 ms after each failure (8 x 250 ms, 2 s of pauses in all) for the old socket to clear;
    // otherwise every attempt takes a new port after 20 ms.
    const bool samePort = m_port != 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!samePort)
            m_port = freePort();
        if (m_port != 0 && launch())
            return true;
        QThread::msleep(samePort ? 250 : 20);
    }
    qWarning("MosquittoFixture: no broker on port %u: %s", unsigned(m_port), qPrintable(log().right(2000)));
    // A port that never worked is forgotten, so the next start() picks again; one from an earlier
    // successful run is kept.
    if (!samePort)
        m_port = 0;
    return false;
}

bool MosquittoFixture::stop()
{
    if (!m_process)
        return true;
    bool ended = m_process->state() == QProcess::NotRunning;
    if (!ended) {
        // Read only while the process is not in NotRunning: the id is 0 after the end, and kill()
        // with 0 would signal the whole process group of the test.
        const pid_t p = pid_t(m_process->processId());
        ::kill(p, SIGTERM);
        // A stopped process acts on SIGTERM only once it continues; without this a paused broker
        // would sit out the 5 s and need SIGKILL.
        if (m_paused)
            ::kill(p, SIGCONT);
        ended = m_process->waitForFinished(5000);
        if (!ended) {
            ::kill(p, SIGKILL);
            ended = m_process->waitForFinished(5000);
        }
    }
    m_paused = false;
    m_process.reset();
    return ended;
}

bool MosquittoFixture::restart()
{
    // No start() has succeeded yet, so there is no port to come back to.
    if (m_port == 0)
        return false;
    stop();
    return start(m_cert);
}

void MosquittoFixture::pause()
{
    if (m_process && m_process->state() == QProcess::Running) {
        ::kill(pid_t(m_process->processId()), SIGSTOP);
        m_paused = true;
    }
}

void MosquittoFixture::resume()
{
    if (m_process && m_paused) {
        ::kill(pid_t(m_process->processId()), SIGCONT);
        m_paused = false;
    }
}

bool MosquittoFixture::installCa(const QString& programDir, const QString& caFile, const QStringList& names)
{
    const QDir program(programDir);
    const QString certificat = program.filePath(QStringLiteral("Certificat"));
    const QString velmr = QDir(certificat).filePath(QStringLiteral("Velmr"));
    if (!makeFolder(certificat) || !makeFolder(velmr))
        return false;
    // Every name gets its own copy of the same file, replacing one already there. The first
    // failure ends the loop and leaves the earlier copies in place; an empty list only makes the
    // folders.
    for (const QString& name : names) {
        if (!copyReadable(caFile, QDir(velmr).filePath(name)))
            return false;
    }
    return true;
}
