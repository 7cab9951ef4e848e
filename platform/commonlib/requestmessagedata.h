#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QNetworkRequest>
#include <QString>
#include <QVariant>

// One request or reply: an HTTP request with its answer, or a P2P command
// travelling between a session and its command tasks.
struct RequestMessageData
{
    enum Kind { eUrlParamRequest = 1, eJsonRequest = 2 };
    enum Result { eAnswered = 1, eFailed = 2 };

    int timeout = 0;              // ms
    int type = 0;                 // Kind: 2 JSON with body, 1 parameters in the URL
    QNetworkRequest request;
    QByteArray body;
    int result = 0;               // Result: 1 answered, 2 failed
    QString errorString;
    QVariant tag;                 // routing tag, handed back unchanged
    QByteArray replyData;

    void reset() { *this = RequestMessageData(); }
};

Q_DECLARE_METATYPE(RequestMessageData)

// Registers RequestMessageData for queued connections; safe to call often.
void registerRequestMessageDataMetaType();
