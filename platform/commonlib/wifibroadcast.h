#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

class QUdpSocket;

// The LAN broadcast search of the common library (packet and reply layout in
// LANSEARCH.md). One UDP socket, bound to bindAddress() on a port of the
// system's choice, sends the search packet to broadcastAddress():port() at
// once and then every interval ms while the search runs; every datagram that
// comes back from an IPv4 sender is handed on as it arrived, with the
// sender's address text. Stopping only stops the sending: answers that come
// late still arrive until the object is deleted, which closes the socket.
// Lives on the thread that created it; the addresses are set before a start.
class WifiBroadcast : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 35689;
    // Shorter intervals are raised to this.
    static constexpr int kMinInterval = 10;

    // Broadcasts to 255.255.255.255 from 0.0.0.0 on kDefaultPort.
    explicit WifiBroadcast(QObject* parent = nullptr);
    WifiBroadcast(const QHostAddress& bindAddress, const QHostAddress& broadcastAddress, quint16 port,
                  QObject* parent = nullptr);
    ~WifiBroadcast() override;

    // A new bind address stops the search and closes the socket; the next
    // start binds again.
    void setBindAddress(const QHostAddress& address);
    void setBroadcastAddress(const QHostAddress& address);
    void setPort(quint16 port);
    QHostAddress bindAddress() const { return m_bindAddress; }
    QHostAddress broadcastAddress() const { return m_broadcastAddress; }
    quint16 port() const { return m_port; }

    bool isSending() const { return m_timer.isActive(); }
    // The socket's own port, 0 while it is not bound.
    quint16 localPort() const;

    // The search packet: "OCLS", version 1, three zero bytes.
    static QByteArray requestPacket();

public slots:
    // isSend true: binds if needed, sends at once and then every interval
    // ms (a start while running only restarts the one timer with the new
    // interval); false: stops sending, the socket stays open.
    void slotSendBroadcast(const bool& isSend, const int& interval);

signals:
    // One datagram as received, with its IPv4 sender ("192.168.1.20").
    void signalSendOneIp(const QByteArray& reply, const QString& ip);

private:
    bool ensureBound();
    void closeSocket();
    void sendOnce();
    void readReplies();

    QHostAddress m_bindAddress;
    QHostAddress m_broadcastAddress;
    quint16 m_port;
    QUdpSocket* m_socket = nullptr;
    QTimer m_timer;
    bool m_sendFailureLogged = false;
};
