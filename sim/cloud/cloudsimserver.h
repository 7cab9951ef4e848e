#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <memory>

class CloudSimConnection;
class CloudSimState;

// The listening socket of the simulator and its connections. Lives on the
// simulator's thread.
class CloudSimServer : public QTcpServer
{
    Q_OBJECT
public:
    struct Tls
    {
        bool enabled = true;
        QSslCertificate certificate;
        QList<QSslCertificate> chain;
        QSslKey key;
        QSsl::SslProtocol protocol = QSsl::TlsV1_2OrLater;
    };

    CloudSimServer(const Tls& tls, std::shared_ptr<CloudSimState> state, QObject* parent = nullptr);
    ~CloudSimServer() override;

    // Closes the listening socket and every connection.
    void shutdown();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    Tls m_tls;
    std::shared_ptr<CloudSimState> m_state;
    QList<CloudSimConnection*> m_connections;
    int m_serial = 0;
};
