#include "wifibroadcast.h"

#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>

Q_LOGGING_CATEGORY(lcBroadcast, "ocl.lansearch")

WifiBroadcast::WifiBroadcast(QObject* parent)
    : WifiBroadcast(QHostAddress(QHostAddress::AnyIPv4), QHostAddress(QHostAddress::Broadcast), kDefaultPort, parent)
{
}

WifiBroadcast::WifiBroadcast(const QHostAddress& bindAddress, const QHostAddress& broadcastAddress, quint16 port,
                             QObject* parent)
    : QObject(parent), m_bindAddress(bindAddress), m_broadcastAddress(broadcastAddress), m_port(port)
{
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &WifiBroadcast::sendOnce);
}

WifiBroadcast::~WifiBroadcast()
{
    // Whoever owns the search may go without a stop: nothing is sent or
    // read after this.
    m_timer.stop();
    closeSocket();
}

void WifiBroadcast::setBindAddress(const QHostAddress& address)
{
    if (address == m_bindAddress)
        return;
    m_bindAddress = address;
    m_timer.stop();
    closeSocket();
}

void WifiBroadcast::setBroadcastAddress(const QHostAddress& address)
{
    m_broadcastAddress = address;
}

void WifiBroadcast::setPort(quint16 port)
{
    m_port = port;
}

quint16 WifiBroadcast::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

QByteArray WifiBroadcast::requestPacket()
{
    return QByteArray("OCLS\x01\x00\x00\x00", 8);
}

void WifiBroadcast::slotSendBroadcast(const bool& isSend, const int& interval)
{
    if (!isSend) {
        if (m_timer.isActive())
            qCInfo(lcBroadcast) << "LAN search stopped";
        m_timer.stop();
        return;
    }
    if (!ensureBound()) {
        m_timer.stop();
        return;
    }
    const int every = qMax(interval, kMinInterval);
    qCInfo(lcBroadcast).noquote() << "LAN search to" << m_broadcastAddress.toString() << "port" << m_port << "every"
                                  << every << "ms from" << m_bindAddress.toString() << "port" << m_socket->localPort();
    m_sendFailureLogged = false;
    m_timer.start(every); // one timer: a running one is restarted
    sendOnce();
}

bool WifiBroadcast::ensureBound()
{
    if (m_socket)
        return true;
    auto* socket = new QUdpSocket(this);
    if (!socket->bind(m_bindAddress, 0)) {
        qCWarning(lcBroadcast).noquote() << "LAN search cannot bind" << m_bindAddress.toString() << ":"
                                         << socket->errorString();
        delete socket;
        return false;
    }
    m_socket = socket;
    connect(m_socket, &QUdpSocket::readyRead, this, &WifiBroadcast::readReplies);
    return true;
}

void WifiBroadcast::closeSocket()
{
    if (!m_socket)
        return;
    QUdpSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->close();
    // Later, as this may run inside the socket's own readyRead; a child, so
    // the destructor takes it at once.
    socket->deleteLater();
}

void WifiBroadcast::sendOnce()
{
    if (!m_socket)
        return;
    const QByteArray packet = requestPacket();
    if (m_socket->writeDatagram(packet, m_broadcastAddress, m_port) != packet.size() && !m_sendFailureLogged) {
        // Once per start: a missing route would otherwise fill the log.
        m_sendFailureLogged = true;
        qCWarning(lcBroadcast).noquote() << "LAN search packet to" << m_broadcastAddress.toString() << "port" << m_port
                                         << "not sent:" << m_socket->errorString();
    }
}

void WifiBroadcast::readReplies()
{
    // A directly connected receiver may delete the object or change its
    // bind address: both end the loop.
    const QPointer<WifiBroadcast> self(this);
    while (self && m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (datagram.isNull())
            break; // a read error; readyRead comes again with the next datagram
        bool isV4 = false;
        const quint32 v4 = datagram.senderAddress().toIPv4Address(&isV4);
        if (!isV4)
            continue;
        emit signalSendOneIp(datagram.data(), QHostAddress(v4).toString());
    }
}
