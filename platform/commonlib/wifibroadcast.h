#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The LAN broadcast search of the common library. The search itself is not
// here yet: the slot only records the request, and no reply is delivered.
class WifiBroadcast : public QObject
{
    Q_OBJECT
public:
    explicit WifiBroadcast(QObject* parent = nullptr);

public slots:
    // Starts (isSend) or stops the periodic search, interval in seconds.
    void slotSendBroadcast(const bool& isSend, const int& interval);

signals:
    // One camera's reply record with the sender's IPv4 address.
    void signalSendOneIp(const QByteArray& reply, const QString& ip);
    void signalSendBroadcast(const bool& isSend, const int& interval);
};
