#include "account/loginobj.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include "account/appversion.h"
#include "shell/appupdate.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "shell/requestframe.h"
#include "synrequestblock.h"

namespace {

constexpr int kUpdateCheckTimeoutMs = 10000;

// The verdicts of the update check. Each has a line of its own, written by a
// function of its own: the check's start line is the only one that names it.
// Neither the token nor a body ever goes into these lines.

void logCheckBusy()
{
    qInfo().noquote() << "an update check or its dialog is still running; the new one is dropped";
}

void logNotSignedIn()
{
    qInfo().noquote() << "no sign-in token: the update query is not sent";
}

void logCheckError(const QString& text)
{
    qWarning().noquote() << "=========check application error,error information==="
                         << QStringLiteral("软件检查更新错误:%1!").arg(text);
}

void logLatest(const QString& versionLabel, const QString& serverVersion, bool infoEmpty)
{
    qInfo().noquote()
        << QStringLiteral("=========application is latest==old version==%1").arg(versionLabel)
        << QStringLiteral("===newVersion==%1").arg(serverVersion)
        << QStringLiteral("info empty: %1").arg(infoEmpty ? QStringLiteral("true") : QStringLiteral("false"));
}

void logOffer(const QString& serverVersion, const QString& current, int force)
{
    qInfo().noquote() << QStringLiteral("client %1 is offered (running %2, force %3): opening the update dialog")
                             .arg(serverVersion, current)
                             .arg(force);
}

void logQuitting()
{
    qInfo().noquote() << "the program is quitting: no update dialog";
}

void logDialogClosed(int result)
{
    qInfo().noquote() << "the update dialog closed, result" << result;
}

// Why a reply failed, for the error line: the server's "error_msg", else the
// request's own error text, else what was wrong with "error_code".
QString failureText(const RequestMessageData& data, const RequestFrame::ReplyCheck& check)
{
    const QJsonValue message = check.object.value(QStringLiteral("error_msg"));
    if (message.isString() && !message.toString().isEmpty())
        return message.toString();
    if (!data.errorString.isEmpty())
        return data.errorString;
    if (data.result != RequestMessageData::eAnswered)
        return QStringLiteral("request failed");
    if (!QJsonDocument::fromJson(data.replyData).isObject())
        return QStringLiteral("the reply is not a JSON object");
    if (check.errorCode.isEmpty())
        return QStringLiteral("no error_code");
    return QStringLiteral("error_code %1").arg(check.errorCode);
}

} // namespace

void LoginObj::checkAppUpdate()
{
    if (m_updateCheckRunning) {
        logCheckBusy();
        return;
    }
    m_updateCheckRunning = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_updateCheckRunning};

    ConfigureManager* settings = ConfigureManager::instance();
    const QString versionLabel = settings->versionText();
    const QString current = AppVersion::twoDigitForm(AppVersion::fromVersionLabel(versionLabel));
    qInfo().noquote() << QStringLiteral("checkAppUpdate: running %1 (%2)").arg(current, settings->appVersion());

    if (settings->token().isEmpty()) {
        logNotSignedIn();
        return;
    }
    // The header alone, with the version as it is held (not the two-digit form).
    QJsonObject header = RequestFrame::makeHeader(RequestFrame::eSignedIn);
    header.insert(QStringLiteral("client_version"), settings->appVersion());
    const RequestMessageData record = RequestFrame::makeRequest(toInt(OclEnum::ServerQuestUrl::eQueryApplicationUpdate),
                                                                RequestFrame::makeBody(header), kUpdateCheckTimeoutMs);
    SynRequestBlock block;
    block.startRequest(record);
    if (m_quitting || QCoreApplication::closingDown()) {
        logQuitting();
        return;
    }
    const RequestMessageData& answer = block.responseData();
    const RequestFrame::ReplyCheck check = RequestFrame::checkReply(answer);
    if (!check.success) {
        logCheckError(failureText(answer, check));
        return;
    }

    const QJsonValue infoValue = check.object.value(QStringLiteral("clientUpgradationInfo"));
    const QJsonObject info = infoValue.isObject() ? infoValue.toObject() : QJsonObject();
    const QJsonValue versionValue = info.value(QStringLiteral("version"));
    const QString serverVersion = versionValue.isString() ? versionValue.toString() : QString();
    if (!AppVersion::isNewer(serverVersion, current)) {
        logLatest(versionLabel, serverVersion, info.isEmpty());
        return;
    }
    // Only the number 1 is a forced update.
    const QJsonValue forceValue = info.value(QStringLiteral("force"));
    const int force = forceValue.isDouble() && forceValue.toDouble() == 1.0 ? 1 : 0;
    logOffer(serverVersion, current, force);
    AppUpdate dialog(force, info.value(QStringLiteral("md5")).toString(), info.value(QStringLiteral("url")).toString(),
                     info.value(QStringLiteral("describe")).toString(), serverVersion, current, nullptr);
    const int result = dialog.exec();
    logDialogClosed(result);
}
