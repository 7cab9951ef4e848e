#include "cloudsimconnection.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <atomic>

#include "cloudsimstate.h"

namespace {

constexpr qint64 kHugeBodyBytes = 32 * 1024 * 1024;
constexpr qint64 kChunk = 256 * 1024;
constexpr qint64 kMaxHeadBytes = 64 * 1024;
constexpr qint64 kMaxBodyBytes = 64 * 1024 * 1024;

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Accepts a JSON object holding a header object with a whole-number seqno. The type is matched by
// prefix, so "application/json; charset=utf-8" passes; a seqno of 7 or 7.0 passes, while 7.5 and
// the string "7" fail.
bool framingOk(const CloudSimRequest& r)
{
    if (!r.header("Content-Type").trimmed().startsWith("application/json"))
        return false;
    if (!r.json.isObject())
        return false;
    const QJsonValue header = r.json.object().value(QStringLiteral("header"));
    if (!header.isObject())
        return false;
    const QJsonValue seqno = header.toObject().value(QStringLiteral("seqno"));
    if (!seqno.isDouble())
        return false;
    const double d = seqno.toDouble();
    return d == static_cast<double>(static_cast<qint64>(d));
}

} // namespace

CloudSimConnection::CloudSimConnection(QTcpSocket* socket, int serial, std::shared_ptr<CloudSimState> state,
                                       QObject* parent)
    : QObject(parent), m_socket(socket), m_serial(serial), m_state(std::move(state))
{
    m_socket->setParent(this);
    connect(m_socket, &QIODevice::readyRead, this, &CloudSimConnection::onReadyRead);
    connect(m_socket, &QAbstractSocket::disconnected, this, &CloudSimConnection::onDisconnected);
    // Plain bytes of the answer handed on (for TLS: encrypted), and for TLS
    // the encrypted bytes leaving, which is when the socket has drained.
    connect(m_socket, &QIODevice::bytesWritten, this, &CloudSimConnection::onWritten);
    if (auto* ssl = qobject_cast<QSslSocket*>(m_socket))
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, [this](qint64) { onDrained(); });
    connect(m_socket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError) {
                if (m_socket->state() != QAbstractSocket::ConnectedState)
                    onDisconnected();
            });
}

CloudSimConnection::~CloudSimConnection()
{
    m_state->dropHeld(this);
}

// Cuts the signals first, so the socket's own abort does not reach onDisconnected(): the record
// stays as it is and closed() is not emitted.
void CloudSimConnection::abort()
{
    m_gone = true;
    m_socket->disconnect(this);
    m_socket->abort();
}

QString CloudSimConnection::tlsProtocol() const
{
    auto* ssl = qobject_cast<QSslSocket*>(m_socket);
    if (!ssl)
        return QString();
    switch (ssl->sessionProtocol()) {
    case QSsl::TlsV1_2: return QStringLiteral("TLSv1.2");
    case QSsl::TlsV1_3: return QStringLiteral("TLSv1.3");
    case QSsl::TlsV1_1: return QStringLiteral("TLSv1.1");
    case QSsl::TlsV1_0: return QStringLiteral("TLSv1.0");
    default: return QStringLiteral("unknown");
    }
}

void CloudSimConnection::onReadyRead()
{
    m_in += m_socket->readAll();
    // Input waits while an answer is pending; a client that sends more than
    // one whole request could hold is cut off instead of filling memory.
    if (m_busy && m_in.size() > kMaxBodyBytes + kMaxHeadBytes) {
        m_in.clear();
        if (m_record >= 0)
            m_state->updateSent(m_record, qMax<qint64>(0, qMin(m_sent, m_queued - pendingOut())), false);
        m_busy = false;
        m_record = -1;
        abort();
        if (!m_closedSent) {
            m_closedSent = true;
            emit closed(this);
        }
        return;
    }
    processBuffer();
}

void CloudSimConnection::processBuffer()
{
    if (m_busy || m_gone)
        return;
    const int end = m_in.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_in.size() > kMaxHeadBytes)
            abort();
        return;
    }
    const QList<QByteArray> lines = m_in.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() < 3) {
        abort();
        return;
    }
    CloudSimRequest r;
    r.method = first.at(0).toUpper();
    const QUrl target(QString::fromLatin1(first.at(1)));
    r.path = target.path();
    r.query = target.query(QUrl::FullyEncoded);
    qint64 length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        r.headers.append(qMakePair(name, value));
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    if (length < 0 || length > kMaxBodyBytes) {
        abort();
        return;
    }
    if (m_in.size() < end + 4 + length) {
        if (!m_continued && r.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
            m_continued = true;
            const QByteArray go = "HTTP/1.1 100 Continue\r\n\r\n";
            m_notAnswer += go.size();
            m_socket->write(go);
        }
        return;
    }
    m_continued = false;
    r.body = m_in.mid(end + 4, length);
    m_in.remove(0, end + 4 + length);
    r.json = QJsonDocument::fromJson(r.body);
    r.tlsProtocol = tlsProtocol();
    r.connection = m_serial;
    r.timeMs = QDateTime::currentMSecsSinceEpoch();
    static std::atomic<quint64> received{0};
    r.order = ++received;
    m_closeAfter = r.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
    handle(r);
}

void CloudSimConnection::handle(CloudSimRequest request)
{
    m_busy = true;
    CloudSimResponse response;
    if (request.method == "POST" && !framingOk(request)) {
        request.flagged = true;
        response.status = 400;
        response.body = QByteArrayLiteral("{\"error_code\":\"framing\"}");
    } else {
        response = m_state->respond(request);
        request.flagged = response.flag;
    }
    m_record = m_state->record(request);
    m_sent = 0;
    m_queued = 0;
    m_total = 0;
    m_hugeLeft = 0;
    m_closeMid = false;

    if (!response.holdKey.isEmpty()) {
        // Sent when released; the connection takes no request meanwhile.
        CloudSimResponse held = response;
        held.holdKey.clear();
        m_state->hold(response.holdKey, this, [this, held] {
            QMetaObject::invokeMethod(
                this,
                [this, held] {
                    if (!m_gone)
                        deliver(held);
                },
                Qt::QueuedConnection);
        });
        return;
    }
    deliver(response);
}

void CloudSimConnection::deliver(const CloudSimResponse& response)
{
    if (response.fault == CloudSimResponse::Fault::Stall)
        return; // the client gives up or the connection goes
    int delay = qMax(0, response.delayMs);
    if (response.fault == CloudSimResponse::Fault::Delay)
        delay += static_cast<int>(qMax<qint64>(0, response.faultArg));
    if (delay > 0) {
        QPointer<CloudSimConnection> self(this);
        QTimer::singleShot(delay, this, [self, response] {
            if (self && !self->m_gone)
                self->answer(response);
        });
        return;
    }
    answer(response);
}

// Headers from the route win over the defaults, so a route can announce a length that differs from
// its body. The head counts in m_total and m_queued, hence also in the recorded bytesSent.
void CloudSimConnection::writeHead(int status, const QByteArray& contentType, const CloudSimHeaders& extra,
                                   qint64 length)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    bool haveLength = false;
    bool haveType = false;
    for (const auto& h : extra) {
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            haveLength = true;
        if (h.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
            haveType = true;
        head += h.first + ": " + h.second + "\r\n";
    }
    if (!haveType && !contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    if (!haveLength)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += m_closeAfter ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    m_total += head.size();
    m_queued += head.size();
    m_socket->write(head);
}

void CloudSimConnection::answer(const CloudSimResponse& in)
{
    using F = CloudSimResponse::Fault;
    CloudSimResponse r = in;
    switch (r.fault) {
    case F::Html500:
        r.status = 500;
        r.contentType = QByteArrayLiteral("text/html; charset=utf-8");
        r.body = QByteArrayLiteral("<html><body><h1>500 Internal Server Error</h1></body></html>");
        break;
    case F::NotJson:
        r.body = QByteArrayLiteral("this is not json");
        break;
    case F::JsonArray:
        r.body = QByteArrayLiteral("[{\"error_code\":\"0\"}]");
        break;
    case F::EmptyBody:
        r.body.clear();
        break;
    case F::NumericErrorCode:
        r.body = "{\"error_code\":" + QByteArray::number(r.faultArg) + "}";
        break;
    default:
        break;
    }

    if (r.fault == F::HugeBody) {
        writeHead(r.status, r.contentType, r.headers, kHugeBodyBytes);
        m_hugeLeft = kHugeBodyBytes;
        m_total += kHugeBodyBytes;
        pump();
        return;
    }
    if (r.fault == F::CloseMidBody) {
        if (r.body.size() < 2)
            r.body = QByteArray(4096, 'x');
        writeHead(r.status, r.contentType, r.headers, r.body.size());
        const QByteArray half = r.body.left(r.body.size() / 2);
        m_total += half.size();
        m_queued += half.size();
        m_socket->write(half);
        m_closeMid = true;
        m_closeAfter = true;
        return; // closed once written
    }
    if (r.fault == F::StallAfter) {
        // The answer is announced whole and never completes: the connection
        // stays busy and open until the client leaves.
        writeHead(r.status, r.contentType, r.headers, r.body.size());
        const QByteArray part = r.body.left(static_cast<int>(qBound<qint64>(0, r.faultArg, r.body.size())));
        m_total += r.body.size() + 1;
        m_queued += part.size();
        m_socket->write(part);
        return;
    }
    writeHead(r.status, r.contentType, r.headers, r.body.size());
    m_total += r.body.size();
    m_queued += r.body.size();
    m_socket->write(r.body);
}

// For TLS the bytes wait in two places, first as plain text to encrypt and then encrypted. The sum
// mixes both, yet it is 0 only when nothing is left in either.
qint64 CloudSimConnection::pendingOut() const
{
    qint64 n = m_socket->bytesToWrite();
    if (auto* ssl = qobject_cast<QSslSocket*>(m_socket))
        n += ssl->encryptedBytesToWrite();
    return n;
}

// Keeps about 1 MiB in the socket instead of all 32 MiB: a 256 KiB chunk is added while less than
// 1 MiB is pending, and onDrained() calls again as bytes leave.
void CloudSimConnection::pump()
{
    while (m_hugeLeft > 0 && pendingOut() < 4 * kChunk) {
        const qint64 n = qMin(kChunk, m_hugeLeft);
        m_socket->write(QByteArray(static_cast<int>(n), 'h'));
        m_hugeLeft -= n;
        m_queued += n;
    }
}

void CloudSimConnection::onWritten(qint64 bytes)
{
    // The interim reply was written first, so its bytes are taken off first: with 25 outstanding,
    // a report of 225 adds 200 to m_sent.
    const qint64 skip = qMin(bytes, m_notAnswer);
    m_notAnswer -= skip;
    bytes -= skip;
    if (!m_busy || bytes == 0)
        return;
    m_sent += bytes;
    onDrained();
}

void CloudSimConnection::onDrained()
{
    if (!m_busy)
        return;
    if (m_hugeLeft > 0)
        pump();
    // m_total is 0 until a head is written, so a delayed or stalled answer is not taken for a
    // finished one.
    if (m_total > 0 && m_hugeLeft == 0 && m_queued >= m_total && pendingOut() == 0)
        finishAnswer();
}

void CloudSimConnection::finishAnswer()
{
    m_state->updateSent(m_record, m_queued, false);
    m_busy = false;
    m_record = -1;
    m_total = 0;
    if (m_closeAfter) {
        m_gone = true;
        m_socket->disconnectFromHost();
        return;
    }
    processBuffer();
}

void CloudSimConnection::onDisconnected()
{
    // Only an answer still under way is updated here; a finished one has cleared m_busy. m_sent
    // may count TLS bytes that are encrypted but not sent, so the smaller of the two estimates is
    // taken. A stalled answer gives 0 bytes, closed early.
    if (m_busy && m_record >= 0)
        m_state->updateSent(m_record, qMax<qint64>(0, qMin(m_sent, m_queued - pendingOut())), !m_closeMid);
    m_busy = false;
    m_record = -1;
    m_gone = true;
    // Both the error and the disconnected signal can lead here, but the server must hear of the
    // end once.
    if (m_closedSent)
        return;
    m_closedSent = true;
    emit closed(this);
}
