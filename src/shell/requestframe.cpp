/*
 * Builds JSON requests for the cloud servers and URLs for cameras, and judges the replies. A
 * request grows from makeHeader through makeBody to makeRequest, which returns a filled record and
 * sends nothing. URLs and sign-in values are asked from ConfigureManager on each call, so a change
 * there reaches the next request. checkReply reads the same kind of record once its result and
 * reply data are set.
 */
#include "shell/requestframe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include "shell/configuremanager.h"

QJsonObject RequestFrame::makeHeader(int options, const QStringList& deviceList)
{
    ConfigureManager* config = ConfigureManager::instance();
    QJsonObject header;
    header.insert(QStringLiteral("seqno"), QJsonValue(config->currentTimestamp()));
    // The options are bits: 3 adds the sign-in values and the package name, but no device list.
    if (options & eSignedIn) {
        header.insert(QStringLiteral("user_id"), config->userId());
        header.insert(QStringLiteral("token"), config->token());
    }
    if (options & ePackageName)
        header.insert(QStringLiteral("package_name"), ConfigureManager::appName());
    if (options & eDeviceList)
        header.insert(QStringLiteral("device_list"), QJsonArray::fromStringList(deviceList));
    return header;
}

QByteArray RequestFrame::makeBody(const QJsonObject& header, const QJsonObject& members)
{
    QJsonObject body = members;
    // Inserted last, so it replaces a "header" that members may already hold.
    body.insert(QStringLiteral("header"), header);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QNetworkRequest RequestFrame::makeNetworkRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}

RequestMessageData RequestFrame::makeRequest(int serverIndex, const QByteArray& body, int timeoutMs,
                                             const QVariant& tag)
{
    RequestMessageData data;
    data.reset();
    data.timeout = timeoutMs;
    data.type = RequestMessageData::eJsonRequest;
    data.request = makeNetworkRequest(QUrl(ConfigureManager::instance()->serverUrl(serverIndex)));
    data.body = body;
    data.tag = tag;
    return data;
}

QUrl RequestFrame::deviceRequestUrl(int deviceIndex, const QHostAddress& address, const QString& json)
{
    const QString pattern = ConfigureManager::instance()->deviceUrl(deviceIndex);
    if (pattern.isEmpty() || address.protocol() != QAbstractSocket::IPv4Protocol)
        return QUrl();
    // {"a":1} becomes %7B%22a%22%3A1%7D, so quotes, braces and ampersands cannot break the URL.
    // Such sequences look like place markers to a later arg call.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(json));
    // One multi-argument arg: a "%1" inside the JSON stays literal.
    const QString filled = pattern.contains(QLatin1String("%2")) ? pattern.arg(address.toString(), encoded)
                                                                : pattern.arg(address.toString());
    // Strict parsing makes a malformed result invalid instead of repairing it.
    return QUrl(filled, QUrl::StrictMode);
}

RequestFrame::ReplyCheck RequestFrame::checkReply(const RequestMessageData& data)
{
    ReplyCheck check;
    // Each early return hands back the defaults: no success, an empty object and an empty code.
    if (data.result != RequestMessageData::eAnswered || data.replyData.isEmpty())
        return check;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data.replyData, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return check;
    // Set before the code is judged, so the caller can read the object of a refused request too.
    check.object = doc.object();
    const QJsonValue code = check.object.value(QStringLiteral("error_code"));
    if (code.isString()) {
        check.errorCode = code.toString();
        // The text must match exactly: "00" is a failure.
        check.success = check.errorCode == QLatin1String("0");
    } else if (code.isDouble()) {
        const double d = code.toDouble();
        // Whole numbers go through qint64 because QString::number(double) keeps six digits:
        // 1000000 would become "1e+06". A value such as 1.5 stays "1.5".
        check.errorCode = d == static_cast<double>(static_cast<qint64>(d))
                              ? QString::number(static_cast<qint64>(d))
                              : QString::number(d);
        check.success = d == 0.0;
    }
    return check;
}
