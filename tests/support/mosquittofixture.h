#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

class QProcess;

// A mosquitto broker (2.0) for one test: runs in the foreground under
// QProcess on a free port of 127.0.0.1 with a TLS listener made from the test
// certificates (OCL_TEST_CERTS), a password file and a log file of every
// event. Anonymous clients are refused; nothing persists. The user "camsim"
// (password "camsim") always exists.
class MosquittoFixture
{
public:
    // The listener's certificate: server.crt / wronghost.crt / untrusted.crt.
    enum class ServerCert { Good, WrongHost, Untrusted };

    MosquittoFixture();  // nothing runs yet
    ~MosquittoFixture(); // stop()

    // Before start().
    void addUser(const QString& name, const QString& password);
    // Free port on 127.0.0.1 (another one when the bind fails), TLS; true once
    // the port accepts.
    bool start(ServerCert cert = ServerCert::Good);
    // SIGTERM, SIGKILL after 5 s; true when the broker has ended.
    bool stop();
    // stop(), then start() with the same certificate on the same port.
    bool restart();
    // SIGSTOP / SIGCONT.
    void pause();
    void resume();

    quint16 port() const { return m_port; }
    QString url() const;   // "localhost:<port>"
    QString ipUrl() const; // "127.0.0.1:<port>"
    qint64 pid() const;
    // The broker's log (log_type all), over every run since construction.
    QString log() const;
    // How often needle appears in the log, e.g. "Received SUBSCRIBE from",
    // "New client connected from" (accepted logins), "New connection from"
    // (TCP connections). "Received CONNECT from", which this broker does not
    // log, counts its CONNACKs: one per CONNECT, accepted or refused.
    int countInLog(const QString& needle) const;

    // The folder of test certificates (OCL_TEST_CERTS).
    static QString certDir();
    // Copies caFile under each name into <programDir>/Certificat/Velmr/
    // (files 0644, folders 0755).
    static bool installCa(const QString& programDir, const QString& caFile,
                          const QStringList& names = {QStringLiteral("sentraCA.crt"), QStringLiteral("sentramqtt2.crt"),
                                                      QStringLiteral("sentramqtt3.crt")});

private:
    bool prepareFiles(ServerCert cert);
    bool launch(); // one attempt on m_port
    QString path(const QString& name) const;

    // As root the broker drops to the user "mosquitto": everything it reads
    // must be readable by others.
    QTemporaryDir m_dir;
    QList<QPair<QString, QString>> m_users;
    std::unique_ptr<QProcess> m_process;
    ServerCert m_cert = ServerCert::Good;
    quint16 m_port = 0;
    bool m_paused = false;
};
