/*
 * Accepts connections, wraps each in a CloudSimConnection, with TLS if enabled, and owns them
 * until they report closed or the server shuts down. Sockets do not enter QTcpServer's pending
 * queue, so nextPendingConnection() has nothing to give.
 */
#include "cloudsimserver.h"

#include <QSslConfiguration>
#include <QSslSocket>

#include "cloudsimconnection.h"
#include "cloudsimstate.h"

CloudSimServer::CloudSimServer(const Tls& tls, std::shared_ptr<CloudSimState> state, QObject* parent)
    : QTcpServer(parent), m_tls(tls), m_state(std::move(state))
{
}

CloudSimServer::~CloudSimServer()
{
    shutdown();
}

void CloudSimServer::shutdown()
{
    close();
    const QList<CloudSimConnection*> all = m_connections;
    m_connections.clear();
    for (CloudSimConnection* c : all) {
        // Without this a late closed() would run the server's handler on an object that is being
        // deleted.
        c->disconnect(this);
        c->abort();
        delete c;
    }
}

void CloudSimServer::incomingConnection(qintptr descriptor)
{
    QTcpSocket* socket;
    if (m_tls.enabled) {
        auto* ssl = new QSslSocket;
        QSslConfiguration conf = ssl->sslConfiguration();
        conf.setLocalCertificate(m_tls.certificate);
        // Replaces the one-certificate chain set above; the leaf has to come first.
        conf.setLocalCertificateChain(QList<QSslCertificate>() << m_tls.certificate << m_tls.chain);
        conf.setPrivateKey(m_tls.key);
        conf.setProtocol(m_tls.protocol);
        // Clients bring no certificate; the process default may demand one.
        conf.setPeerVerifyMode(QSslSocket::QueryPeer);
        ssl->setSslConfiguration(conf);
        socket = ssl;
    } else {
        socket = new QTcpSocket;
    }
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    auto* c = new CloudSimConnection(socket, ++m_serial, m_state, this);
    m_connections.append(c);
    connect(c, &CloudSimConnection::closed, this, [this](CloudSimConnection* self) {
        m_connections.removeOne(self);
        // closed() is emitted from inside the connection's own code, so it cannot be deleted on
        // the spot.
        self->deleteLater();
    });
    if (auto* ssl = qobject_cast<QSslSocket*>(socket))
        ssl->startServerEncryption();
}
