#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>

#include "requestmessagedata.h"

class QNetworkAccessManager;

// Base of the HTTP request classes. Kind 2 is a POST with its body and
// Content-Type, to https only; kind 1 is a GET without a body. Redirects are
// not followed, TLS always verifies the peer, and a reply is capped at
// maxReplySize() bytes (kMaxReplyBytes unless set). The answer is the request's own record with result
// (1 answered: HTTP 2xx and the whole body; 2 failed), error text and reply.
class BaseRequest : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;

    explicit BaseRequest(QObject* parent = nullptr);
    ~BaseRequest() override;

    // The cap of the requests sent after this call; a longer reply fails.
    // A value below 1 restores kMaxReplyBytes.
    void setMaxReplySize(qint64 bytes);
    qint64 maxReplySize() const { return m_maxReplySize; }

signals:
    void signalResponseRequest(const RequestMessageData& data);

protected:
    // One request on the wire: reply, time-out timer and what was read.
    class Pending;
    using DoneFn = std::function<void(Pending*, const RequestMessageData&)>;

    // Checks the record before anything is sent. On a fault fills result 2
    // and the error text, logs the request and returns false.
    static bool accept(RequestMessageData& data);
    // Sends an accepted record through nam (on the calling thread, which
    // must be nam's), capped at maxReplySize(). done runs once, on that thread, from the reply's
    // signal, with the filled-in record; it then owns the pending request
    // and deletes it later (never inside done).
    Pending* send(QNetworkAccessManager* nam, const RequestMessageData& data, DoneFn done) const;
    // Disconnects and aborts without calling done, then deletes it.
    static void drop(Pending* pending);
    // Disposal of a finished request: at once (outside done) or later.
    static void dispose(Pending* pending);
    static void disposeLater(Pending* pending);
    // Makes parent own the request (same thread).
    static void adopt(Pending* pending, QObject* parent);

private:
    qint64 m_maxReplySize = kMaxReplyBytes;
};
