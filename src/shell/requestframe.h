#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include "requestmessagedata.h"

// What every cloud API request has in common: the "header" object, the
// compact JSON body, the filled-in request record, the camera-local URLs and
// the one check of a reply.
class RequestFrame
{
public:
    enum HeaderOption {
        eSeqnoOnly = 0,
        eSignedIn = 1,    // adds "user_id" and "token"
        ePackageName = 2, // adds "package_name"
        eDeviceList = 4,  // adds "device_list"
    };

    // The "header" object: "seqno" (ms since the epoch) always, the other
    // members as the options (a HeaderOption combination) ask; the sign-in
    // values are read now.
    static QJsonObject makeHeader(int options, const QStringList& deviceList = QStringList());
    // The request's members beside "header", serialised compact (one line,
    // no blanks, keys in alphabetical order).
    static QByteArray makeBody(const QJsonObject& header, const QJsonObject& members = QJsonObject());
    // A network request for url with Content-Type "application/json".
    static QNetworkRequest makeNetworkRequest(const QUrl& url);
    // A JSON request (kind 2) to the ServerQuestUrl index's URL. An unusable
    // base URL leaves the URL empty; sending it then fails at once.
    static RequestMessageData makeRequest(int serverIndex, const QByteArray& body, int timeoutMs,
                                          const QVariant& tag = QVariant());

    // The DeviceQuestUrl index's template filled with the camera's IPv4
    // address and the JSON text (percent-encoded). Invalid for an unknown or
    // unusable template and for anything but an IPv4 address. The result
    // may hold the user key: never log it.
    static QUrl deviceRequestUrl(int deviceIndex, const QHostAddress& address,
                                 const QString& json = QString());

    struct ReplyCheck
    {
        bool success = false;
        QJsonObject object; // the reply's object, when it is one
        QString errorCode;  // "error_code" as text; "" when missing or not a text or number
    };
    // Success needs result 1, a JSON-object body and "error_code" equal to
    // "0" or 0.
    static ReplyCheck checkReply(const RequestMessageData& data);
};
