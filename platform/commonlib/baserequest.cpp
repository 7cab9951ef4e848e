#include "baserequest.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringList>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcRequest, "ocl.request")

namespace {

// Other kinds get a dash, since accept also logs the requests it refuses.
QByteArray verbOf(int kind)
{
    if (kind == RequestMessageData::eJsonRequest)
        return QByteArrayLiteral("POST");
    if (kind == RequestMessageData::eUrlParamRequest)
        return QByteArrayLiteral("GET");
    return QByteArrayLiteral("-");
}

// scheme://host:port/path only: the query may carry a key, so it never
// reaches a log line or an error text.
QString safeUrl(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QString scrub(QString text, const QUrl& url)
{
    const QString safe = safeUrl(url);
    const QString forms[] = {url.toString(), url.toString(QUrl::FullyEncoded),
                             url.toDisplayString(), url.query(QUrl::FullyEncoded),
                             url.query(QUrl::FullyDecoded)};
    for (const QString& f : forms) {
        if (!f.isEmpty() && f != safe)
            text.replace(f, f.startsWith(safe) ? safe : QStringLiteral("<query>"));
    }
    return text;
}

void logRequest(const RequestMessageData& data, qint64 elapsedMs, int status, qint64 size)
{
    const QUrl url = data.request.url();
    qCInfo(lcRequest).noquote() << "request kind" << data.type << verbOf(data.type)
                                << safeUrl(url) << "tag" << data.tag.toString()
                                << "result" << data.result << "status" << status
                                << "elapsed" << elapsedMs << "ms size" << size
                                << (data.result == RequestMessageData::eAnswered
                                        ? QString()
                                        : QStringLiteral("error ") + scrub(data.errorString, url));
}

// A short name for what is wrong with the server's certificate, so the
// causes behind one "handshake failed" can be told apart in the log.
const char* causeOf(QSslError::SslError error)
{
    switch (error) {
    case QSslError::HostNameMismatch:
        return "host name mismatch";
    case QSslError::CertificateExpired:
        return "expired";
    case QSslError::CertificateNotYetValid:
        return "not yet valid";
    case QSslError::SelfSignedCertificate:
        return "self-signed";
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
    case QSslError::InvalidCaCertificate:
        return "untrusted issuer";
    case QSslError::CertificateRevoked:
        return "revoked";
    case QSslError::CertificateRejected:
    case QSslError::InvalidPurpose:
        return "not for this use";
    default:
        return "invalid";
    }
}

// Host and port only: the path, query, headers and body stay out.
void logCertificateErrors(const QUrl& url, const QList<QSslError>& errors)
{
    QStringList causes;
    for (const QSslError& e : errors) {
        const QString cause = QStringLiteral("%1 (%2)").arg(QLatin1String(causeOf(e.error())), e.errorString());
        if (!causes.contains(cause))
            causes.append(cause);
    }
    const QString host = url.host().contains(QLatin1Char(':')) ? QLatin1Char('[') + url.host() + QLatin1Char(']')
                                                                : url.host();
    qCWarning(lcRequest).noquote() << QStringLiteral("TLS certificate of %1:%2 refused: %3")
                                          .arg(host)
                                          .arg(url.port(443))
                                          .arg(causes.join(QStringLiteral("; ")));
}

} // namespace

class BaseRequest::Pending : public QObject
{
public:
    RequestMessageData data;
    QPointer<QNetworkReply> reply;
    QTimer timer;
    QElapsedTimer clock;
    QByteArray buffer;
    bool timedOut = false;
    bool capped = false;
    qint64 maxBytes = kMaxReplyBytes;
    DoneFn done;

    void readSome()
    {
        if (capped || !reply || !reply->isOpen())
            return;
        const qint64 room = maxBytes - buffer.size();
        buffer += reply->read(room + 1);
        if (buffer.size() > maxBytes) {
            capped = true;
            buffer.clear();
            reply->abort(); // emits finished at once
        }
    }

    void finish()
    {
        QNetworkReply* r = reply.data();
        if (!r)
            return;
        timer.stop();
        readSome();
        const QVariant statusAttr = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
        const QUrl url = data.request.url();
        data.result = RequestMessageData::eFailed;
        data.replyData.clear();
        data.errorString.clear();
        bool lengthOk = true;
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && buffer.size() < length.toLongLong())
            lengthOk = false;

        if (timedOut) {
            data.errorString = QStringLiteral("timeout after %1 ms").arg(data.timeout);
        } else if (capped) {
            data.errorString = QStringLiteral("reply larger than %1 bytes").arg(maxBytes);
        } else if (status != 0 && (status < 200 || status > 299) && lengthOk) {
            data.errorString = QStringLiteral("HTTP %1").arg(status);
            data.replyData = buffer;
        } else if (r->error() != QNetworkReply::NoError) {
            data.errorString = scrub(r->errorString(), url);
        } else if (!lengthOk) {
            data.errorString = QStringLiteral("incomplete reply: %1 of %2 bytes")
                                   .arg(buffer.size())
                                   .arg(length.toLongLong());
        } else if (status == 0) {
            data.errorString = QStringLiteral("no HTTP status");
        } else {
            data.result = RequestMessageData::eAnswered;
            data.replyData = buffer;
        }
        buffer.clear();
        logRequest(data, clock.elapsed(), status, data.replyData.size());

        r->disconnect(this);
        r->deleteLater();
        reply = nullptr;
        const DoneFn fn = std::move(done);
        const RequestMessageData out = data;
        if (fn)
            fn(this, out);
    }
};

BaseRequest::BaseRequest(QObject* parent) : QObject(parent)
{
    registerRequestMessageDataMetaType();
}

BaseRequest::~BaseRequest() = default;

void BaseRequest::setMaxReplySize(qint64 bytes)
{
    m_maxReplySize = bytes < 1 ? kMaxReplyBytes : bytes;
}

// Returns true with the data untouched, or false with the record already filled in as a failed
// answer that the caller can deliver. The first failing check names the error; a time-out of 0 is
// refused too.
bool BaseRequest::accept(RequestMessageData& data)
{
    const QUrl url = data.request.url();
    QString error;
    if (data.type != RequestMessageData::eJsonRequest && data.type != RequestMessageData::eUrlParamRequest)
        error = QStringLiteral("unknown request kind %1").arg(data.type);
    else if (url.isEmpty() || !url.isValid())
        error = QStringLiteral("empty or invalid URL");
    else if (data.type == RequestMessageData::eJsonRequest && url.scheme() != QLatin1String("https"))
        error = QStringLiteral("a JSON request needs https");
    else if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        error = QStringLiteral("unsupported URL scheme");
    else if (data.timeout <= 0)
        error = QStringLiteral("invalid timeout %1 ms").arg(data.timeout);
    if (error.isEmpty())
        return true;
    data.result = RequestMessageData::eFailed;
    data.errorString = error;
    data.replyData.clear();
    logRequest(data, 0, 0, 0);
    return false;
}

BaseRequest::Pending* BaseRequest::send(QNetworkAccessManager* nam, const RequestMessageData& data, DoneFn done) const
{
    auto* p = new Pending;
    p->data = data;
    p->maxBytes = m_maxReplySize;
    p->done = std::move(done);

    QNetworkRequest request = data.request;
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (request.url().scheme() == QLatin1String("https")) {
        // The peer is always verified, on TLS 1.2 or later, whatever the
        // request brought along.
        QSslConfiguration ssl = request.sslConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        switch (ssl.protocol()) {
        case QSsl::TlsV1_2:
        case QSsl::TlsV1_2OrLater:
        case QSsl::TlsV1_3:
        case QSsl::TlsV1_3OrLater:
            break;
        default:
            ssl.setProtocol(QSsl::TlsV1_2OrLater);
        }
        request.setSslConfiguration(ssl);
    }

    p->clock.start();
    if (data.type == RequestMessageData::eJsonRequest) {
        if (!request.header(QNetworkRequest::ContentTypeHeader).isValid())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        p->reply = nam->post(request, data.body);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant()); // no body, no type
        p->reply = nam->get(request);
    }
    QNetworkReply* r = p->reply.data();
    QObject::connect(r, &QIODevice::readyRead, p, [p] { p->readSome(); });
    QObject::connect(r, &QNetworkReply::finished, p, [p] { p->finish(); });
    // The errors are only reported: the peer stays refused.
    QObject::connect(r, &QNetworkReply::sslErrors, p,
                     [url = request.url()](const QList<QSslError>& errors) { logCertificateErrors(url, errors); });
    p->timer.setSingleShot(true);
    p->timer.setTimerType(Qt::PreciseTimer); // never before the time-out
    QObject::connect(&p->timer, &QTimer::timeout, p, [p] {
        if (!p->reply)
            return;
        p->timedOut = true;
        p->reply->abort(); // emits finished at once
    });
    p->timer.start(data.timeout);
    return p;
}

// Ends a request without calling its callback and deletes it at once, so the pointer is dead on
// return. Null is accepted.
void BaseRequest::drop(Pending* pending)
{
    if (!pending)
        return;
    pending->done = nullptr;
    pending->timer.stop();
    if (pending->reply) {
        pending->data.result = 0;
        pending->data.errorString = QStringLiteral("dropped before the answer");
        logRequest(pending->data, pending->clock.elapsed(), 0, 0);
    }
    if (QNetworkReply* r = pending->reply.data()) {
        // Must precede abort(), whose finished signal would otherwise run finish() on an object
        // about to be deleted.
        r->disconnect(pending);
        pending->reply = nullptr;
        r->abort();
        r->deleteLater();
    }
    delete pending;
}

void BaseRequest::dispose(Pending* pending)
{
    delete pending;
}

// For use inside the callback, where finish() of the same object is still running.
void BaseRequest::disposeLater(Pending* pending)
{
    if (pending)
        pending->deleteLater();
}

// With a parent set, the request is deleted along with that parent if nobody disposes of it
// earlier.
void BaseRequest::adopt(Pending* pending, QObject* parent)
{
    if (pending)
        pending->setParent(parent);
}
