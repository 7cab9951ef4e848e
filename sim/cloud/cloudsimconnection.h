#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <memory>

#include "cloudsimtypes.h"

class QTcpSocket;
class CloudSimState;

// One client connection of the simulator: HTTP/1.1 with keep-alive, one
// request at a time. Lives on the simulator's thread.
class CloudSimConnection : public QObject
{
    Q_OBJECT
public:
    CloudSimConnection(QTcpSocket* socket, int serial, std::shared_ptr<CloudSimState> state,
                       QObject* parent = nullptr);
    ~CloudSimConnection() override;

    void abort();

signals:
    void closed(CloudSimConnection* self);

private:
    void onReadyRead();
    void onWritten(qint64 bytes);
    void onDrained();
    qint64 pendingOut() const;
    void onDisconnected();
    void processBuffer();
    void handle(CloudSimRequest request);
    void deliver(const CloudSimResponse& response); // its fault, delay or answer
    void answer(const CloudSimResponse& response);
    void writeHead(int status, const QByteArray& contentType, const CloudSimHeaders& extra, qint64 length);
    void pump();
    void finishAnswer();
    QString tlsProtocol() const;

    QTcpSocket* m_socket;
    int m_serial;
    std::shared_ptr<CloudSimState> m_state;
    QByteArray m_in;
    bool m_busy = false;      // a request is being answered
    bool m_closeAfter = false;
    bool m_gone = false;
    int m_record = -1;
    qint64 m_sent = 0;        // answer bytes written by the socket
    qint64 m_queued = 0;      // answer bytes handed to the socket
    qint64 m_total = 0;       // answer bytes to hand over in all
    qint64 m_hugeLeft = 0;    // body bytes of a huge body still to produce
    bool m_closeMid = false;
    bool m_continued = false;  // 100 Continue sent for this request
    qint64 m_notAnswer = 0;    // written bytes that belong to no answer
    bool m_closedSent = false;
};
