#include "device/getdevicewranmessagefromserver.h"

#include <QJsonArray>
#include <QVariantMap>
#include <QtDebug>

#include "asynrequest.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "shell/requestframe.h"

namespace {

const QString kQueryTag = QStringLiteral("QueryWarnMsgList");
const QString kFailure = QStringLiteral("告警消息获取失败:");
constexpr int kLoggedReplyBytes = 256;

// At most kLoggedReplyBytes of a reply, on one line.
QString replyExcerpt(const QByteArray& reply)
{
    QString text = QString::fromUtf8(reply.left(kLoggedReplyBytes));
    for (QChar& c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

getDeviceWranMessageFromServer::getDeviceWranMessageFromServer(QObject* parent)
    : QObject(parent), m_request(new AsynRequest)
{
    registerRequestMessageDataMetaType();
    connect(m_request, &BaseRequest::signalResponseRequest, this, &getDeviceWranMessageFromServer::slot_HttpResponse);
}

getDeviceWranMessageFromServer::~getDeviceWranMessageFromServer()
{
    AsynRequest* request = m_request;
    m_request = nullptr;
    disconnect(request, nullptr, this, nullptr);
    request->quitRequest();
    delete request;
}

void getDeviceWranMessageFromServer::slot_QueryMsgInfo(QStringList sDeviceId, QString sDate, QString sType,
                                                       int pageMode, int pageFrom, int pageSize, int pageIndex,
                                                       int generation)
{
    if (sDeviceId.isEmpty() || !m_request)
        return;
    if (sDate.isEmpty() || ConfigureManager::instance()->token().isEmpty())
        return;
    const QJsonObject header = RequestFrame::makeHeader(RequestFrame::eSignedIn | RequestFrame::eDeviceList, sDeviceId);
    const QJsonObject page{{QStringLiteral("mode"), pageMode},
                           {QStringLiteral("from"), pageFrom},
                           {QStringLiteral("size"), pageSize},
                           {QStringLiteral("index"), pageIndex}};
    const QByteArray body = RequestFrame::makeBody(header, QJsonObject{{QStringLiteral("page"), page},
                                                                       {QStringLiteral("warn_date"), sDate},
                                                                       {QStringLiteral("warn_type"), sType}});
    const QVariantMap tag{{QStringLiteral("tag"), kQueryTag},
                          {QStringLiteral("uid"), sDeviceId.first()},
                          {QStringLiteral("date"), sDate},
                          {QStringLiteral("page"), pageIndex},
                          {QStringLiteral("generation"), generation}};
    qInfo().noquote() << QStringLiteral("getDeviceWranMessageFromServer: page %1 of %2 asked (generation %3)")
                             .arg(pageIndex)
                             .arg(sDate)
                             .arg(generation);
    m_request->startRequest(RequestFrame::makeRequest(
        static_cast<int>(EnumNameSpace::ServerQuestUrl::eQueryWarnMsgList), body, m_timeoutMs, tag));
}

void getDeviceWranMessageFromServer::slot_HttpResponse(RequestMessageData data)
{
    const QVariantMap tag = data.tag.toMap();
    if (tag.value(QStringLiteral("tag")).toString() != kQueryTag)
        return;
    if (data.result == RequestMessageData::eFailed) {
        qWarning().noquote() << kFailure + data.errorString + QLatin1Char(' ') + replyExcerpt(data.replyData);
        return;
    }
    if (data.result != RequestMessageData::eAnswered) {
        qWarning().noquote() << kFailure + QStringLiteral("网络异常");
        return;
    }
    const RequestFrame::ReplyCheck check = RequestFrame::checkReply(data);
    if (!check.success) {
        const QString code = check.errorCode.isEmpty() ? QStringLiteral("no error_code") : check.errorCode;
        qWarning().noquote() << kFailure + code + QLatin1Char(' ') + replyExcerpt(data.replyData);
        return;
    }
    emit signal_QueryMsgInfoResult(
        tag.value(QStringLiteral("page")).toInt(), tag.value(QStringLiteral("uid")).toString(),
        check.object.value(QStringLiteral("body_info")).toObject(), tag.value(QStringLiteral("generation")).toInt());
}
