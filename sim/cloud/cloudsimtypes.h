#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

using CloudSimHeaders = QList<QPair<QByteArray, QByteArray>>;

// One canned answer of the simulator, or what a handler hands back.
struct CloudSimResponse
{
    enum class Fault {
        None,
        Stall,            // never answers; the connection stays open
        Delay,            // answers after faultArg ms (on top of delayMs)
        Html500,          // 500 with an HTML page
        NotJson,          // 200 with a body that is not JSON
        JsonArray,        // 200 with [{"error_code":"0"}]
        EmptyBody,        // 200 with no body
        NumericErrorCode, // 200 with {"error_code":faultArg}
        HugeBody,         // 200 with 32 MiB, written as the socket drains
        CloseMidBody,     // announces the body, sends half of it and closes
        StallAfter,       // the head and faultArg body bytes, then silence; the connection stays open
    };

    int status = 200;
    QByteArray contentType = QByteArrayLiteral("application/json");
    CloudSimHeaders headers; // extra headers; a Content-Length here wins
    QByteArray body;
    int delayMs = 0;
    Fault fault = Fault::None;
    qint64 faultArg = 0;
    bool flag = false; // the request was wrong: its record is marked flagged
    // Not empty: the answer is held under this key until CloudSim::release(key) sends it (the request is
    // recorded at once); stop() drops it unsent.
    QString holdKey;

    static CloudSimResponse json(const QByteArray& body, int status = 200)
    {
        CloudSimResponse r;
        r.status = status;
        r.body = body;
        return r;
    }
    static CloudSimResponse faulty(Fault fault, qint64 arg = 0)
    {
        CloudSimResponse r;
        r.fault = fault;
        r.faultArg = arg;
        return r;
    }
    // "stall", "delay", "html500", "notJson", "jsonArray", "emptyBody",
    // "numericErrorCode", "hugeBody", "closeMidBody", "stallAfter"; false for others.
    static bool faultFromName(const QString& name, Fault* out);
    // A request that fails a route's check: flagged and answered 400 with
    // {"error_code": code, "field": field}, naming the field (never its value).
    static CloudSimResponse refused(const QString& code, const QString& field);
    // "error_code" success: the text "0" or the number 0.
    static bool isSuccessCode(const QJsonValue& code);
};

// How one JSON route answers (the routes' switches).
struct CloudSimRouteAnswer
{
    // "0", 0, a text or a number; Undefined leaves the key out of the whole answer. Any code but "0", 0 and
    // Undefined is answered alone, without the route's body.
    QJsonValue errorCode = QStringLiteral("0");
    CloudSimResponse::Fault fault = CloudSimResponse::Fault::None; // Stall, Html500, ... instead of an answer
    qint64 faultArg = 0;
    int delayMs = 0;

    // The route's answer: its fault, its error code alone, or body with the code.
    CloudSimResponse respond(QJsonObject body, int extraDelayMs = 0) const;
    // True while the answer carries no fault and a success code (or none).
    bool succeeds() const
    {
        return fault == CloudSimResponse::Fault::None
               && (CloudSimResponse::isSuccessCode(errorCode) || errorCode.isUndefined());
    }
};

// One request as the simulator received it.
struct CloudSimRequest
{
    QByteArray method;
    QString path;
    QString query;
    CloudSimHeaders headers;
    QByteArray body;
    QJsonDocument json;     // the body parsed, when it is JSON
    QString tlsProtocol;    // "TLSv1.2", "TLSv1.3", or "" for plain HTTP
    int connection = 0;     // serial number of the connection
    qint64 timeMs = 0;      // ms since the epoch at receipt
    quint64 order = 0;      // order of receipt across every server of the process
    qint64 bytesSent = 0;   // bytes of the answer written so far
    bool clientClosedEarly = false; // the client left before the whole answer
    bool flagged = false;           // failed the framing check (answered 400) or a handler flagged it

    // The first header of that name (case-insensitive), or empty.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return QByteArray();
    }
};

// Called on the simulator's thread; must be thread-safe.
using CloudSimHandler = std::function<CloudSimResponse(const CloudSimRequest&)>;
