// LoginObj's own-account operations: sign-in with a phone number or e-mail
// address, sign-out, verification codes, registration, password reset and
// the code check of a new installation.
#include "account/loginobj.h"

#include <QDebug>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>

#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "shell/informationnotifier.h"
#include "shell/requestframe.h"
#include "synrequestblock.h"

namespace {

using Result = OclEnum::LoginResult;

constexpr int r(Result value)
{
    return static_cast<int>(value);
}

// The operations answered through the reply table.
enum Operation { eLogin = 0, eVerifyCode = 1, eRegister = 2, eForget = 3 };

// "error_code" of a reply -> the result of each operation. The last row,
// without a code, is each operation's fallback: an unlisted code, no code,
// no usable reply, a missing input.
struct ReplyRow
{
    const char* code;
    int result[4]; // by Operation
};
constexpr int kFallbackRow = 17;
const ReplyRow kReplyTable[kFallbackRow + 1] = {
    {"0",
     {r(Result::eSuccess), r(Result::eGetVerificationCodeSuccess), r(Result::eRegisterSuccess),
      r(Result::eForgetSuccess)}},
    {"E_006_001",
     {r(Result::ePhoneOrEmailEmpty), r(Result::ePhoneOrEmailEmpty), r(Result::ePhoneOrEmailEmpty),
      r(Result::ePhoneOrEmailEmpty)}},
    {"E_006_002",
     {r(Result::ePhoneNumberError), r(Result::ePhoneNumberError), r(Result::ePhoneNumberError),
      r(Result::ePhoneNumberError)}},
    {"E_006_003", {r(Result::eMailError), r(Result::eMailError), r(Result::eMailError), r(Result::eMailError)}},
    {"E_006_004", {-1, r(Result::eSendSmsError), -1, -1}},
    {"E_006_005", {-1, r(Result::eSendEmailError), -1, -1}},
    {"E_006_006", {-1, r(Result::eRequestsRrequent), -1, -1}},
    {"E_006_007", {-1, -1, r(Result::eVerifyCodeInvalid), r(Result::eVerifyCodeInvalid)}},
    {"E_006_008", {-1, -1, r(Result::eVerifyCodeError), r(Result::eVerifyCodeError)}},
    {"E_006_009", {-1, -1, r(Result::ePasswordInvalid), r(Result::ePasswordInvalid)}},
    {"E_006_010", {-1, -1, r(Result::ePhoneHaveRegistered), -1}},
    {"E_006_011", {-1, -1, r(Result::eMailHaveRegistered), -1}},
    {"E_006_012", {r(Result::eNumberOrPwdError), -1, -1, -1}},
    {"E_006_015", {-1, -1, -1, r(Result::ePhoneNotRegistered)}},
    {"E_006_016", {-1, -1, -1, r(Result::eMailNotRegistered)}},
    {"E_006_017", {r(Result::eAccountLock), -1, -1, -1}},
    {"E_000_002", {r(Result::eSystemError), r(Result::eSystemError), r(Result::eSystemError), r(Result::eSystemError)}},
    {nullptr,
     {r(Result::eResultDataEmpty), r(Result::eGetVerificationCodeFail), r(Result::eRegisterFail),
      r(Result::eForgetPwdFail)}},
};

int fallback(Operation op)
{
    return kReplyTable[kFallbackRow].result[op];
}

// The result of a checked reply: "0" (or 0) is the first row, a listed text
// code its row, anything else the fallback.
int mapReply(Operation op, const RequestFrame::ReplyCheck& check)
{
    if (check.success)
        return kReplyTable[0].result[op];
    if (!check.errorCode.isEmpty()) {
        for (int i = 1; i < kFallbackRow; ++i) {
            if (check.errorCode == QLatin1String(kReplyTable[i].code))
                return kReplyTable[i].result[op] < 0 ? fallback(op) : kReplyTable[i].result[op];
        }
    }
    return fallback(op);
}

bool isEmail(const QString& account)
{
    return account.contains(QLatin1Char('@'));
}

const char* kindOf(const QString& account)
{
    return isEmail(account) ? "e-mail" : "phone";
}

// "email" or "phone_no" with the account.
void insertAccount(QJsonObject* members, const QString& account)
{
    members->insert(isEmail(account) ? QStringLiteral("email") : QStringLiteral("phone_no"), account);
}

QString codeOf(const RequestFrame::ReplyCheck& check)
{
    return check.errorCode.isEmpty() ? QStringLiteral("none") : check.errorCode;
}

// One line per call: the operation, the account kind and the result, never
// a text the user typed or the server sent besides its code.
void logResult(const char* operation, const QString& account, int result, const QString& code)
{
    qInfo().noquote() << QStringLiteral("LoginObj::%1 %2 account, result %3, error_code %4")
                             .arg(QLatin1String(operation), QLatin1String(kindOf(account)))
                             .arg(result)
                             .arg(code);
}

void logRefused(const char* operation, int result, const char* why)
{
    qInfo().noquote() << QStringLiteral("LoginObj::%1 result %2: %3")
                             .arg(QLatin1String(operation))
                             .arg(result)
                             .arg(QLatin1String(why));
}

} // namespace

void LoginObj::setRequestTimeoutForTest(int ms)
{
    m_ownRequestTimeoutMs = ms;
}

bool LoginObj::sendOwnRequest(int urlIndex, const QByteArray& body, RequestMessageData* answer)
{
    const RequestMessageData request = RequestFrame::makeRequest(urlIndex, body, m_ownRequestTimeoutMs);
    QPointer<LoginObj> self(this);
    SynRequestBlock block;
    m_ownRequestWaiting = true;
    block.startRequest(request);
    if (!self)
        return false;
    m_ownRequestWaiting = false;
    *answer = block.responseData();
    return true;
}

int LoginObj::login(QString account, QString pwd, bool isSavePwd)
{
    if (m_ownRequestWaiting) {
        logRefused("login", r(Result::eLoginIng), "a request is waiting");
        return r(Result::eLoginIng);
    }
    if (account.isEmpty() || pwd.isEmpty()) {
        logRefused("login", fallback(eLogin), "no account or no password; nothing sent");
        return fallback(eLogin);
    }
    QJsonObject members;
    members.insert(QStringLiteral("login_mode"), isEmail(account) ? 1 : 0);
    insertAccount(&members, account);
    members.insert(QStringLiteral("password"), pwd);
    RequestMessageData answer;
    if (!sendOwnRequest(toInt(OclEnum::ServerQuestUrl::eLoginUrl),
                        RequestFrame::makeBody(RequestFrame::makeHeader(RequestFrame::ePackageName), members), &answer))
        return fallback(eLogin);

    const RequestFrame::ReplyCheck check = RequestFrame::checkReply(answer);
    ConfigureManager* config = ConfigureManager::instance();
    int result = mapReply(eLogin, check);
    if (check.success) {
        const QJsonValue bodyValue = check.object.value(QStringLiteral("body"));
        const QJsonObject body = bodyValue.toObject();
        const QJsonValue tokenValue = body.value(QStringLiteral("token"));
        const QJsonValue userIdValue = body.value(QStringLiteral("user_id"));
        const QString token = tokenValue.isString() ? tokenValue.toString() : QString();
        const QString userId = userIdValue.isString() ? userIdValue.toString() : QString();
        if (!bodyValue.isObject() || token.isEmpty() || userId.isEmpty()) {
            // A success without a usable token changes nothing.
            result = r(Result::eResultDataEmpty);
        } else {
            config->setUserAccount(account.toLatin1(), isSavePwd);
            config->setUserPasswd(pwd.toUtf8(), isSavePwd);
            config->setIsRemberPassWd(isSavePwd);
            config->setLoginToken(token);
            config->setUserId(userId);
        }
    } else if (check.object.contains(QStringLiteral("error_code"))) {
        // Refused by the server: the remembered sign-in goes.
        config->setUserAccount(QByteArray(), false);
        config->setUserPasswd(QByteArray(), false);
        config->setIsRemberPassWd(isSavePwd);
        config->setLoginToken(QString());
    }
    logResult("login", account, result, codeOf(check));
    return result;
}

int LoginObj::logOut()
{
    if (m_ownRequestWaiting) {
        logRefused("logOut", r(Result::eLoginIng), "a request is waiting");
        return r(Result::eLoginIng);
    }
    if (!InformationNotifier::instance()->isLogin()) {
        logRefused("logOut", r(Result::eLoginOutFail), "not signed in; nothing sent");
        return r(Result::eLoginOutFail);
    }
    RequestMessageData answer;
    const bool alive =
        sendOwnRequest(toInt(OclEnum::ServerQuestUrl::eLoginOutUrl),
                       RequestFrame::makeBody(RequestFrame::makeHeader(RequestFrame::eSignedIn)), &answer);
    // Signed out here, whatever the server answered.
    ConfigureManager* config = ConfigureManager::instance();
    config->setLoginToken(QString());
    config->setUserId(QString());
    InformationNotifier::instance()->setIsLogin(false);
    const RequestFrame::ReplyCheck check = alive ? RequestFrame::checkReply(answer) : RequestFrame::ReplyCheck();
    const int result = check.success ? r(Result::eLoginOutSuccess) : r(Result::eLoginOutFail);
    qInfo().noquote() << QStringLiteral("LoginObj::logOut result %1, error_code %2").arg(result).arg(codeOf(check));
    return result;
}

int LoginObj::getRegisterVerificationCode(QString account)
{
    if (m_ownRequestWaiting) {
        logRefused("getRegisterVerificationCode", r(Result::eLoginIng), "a request is waiting");
        return r(Result::eLoginIng);
    }
    if (account.isEmpty()) {
        logRefused("getRegisterVerificationCode", fallback(eVerifyCode), "no account; nothing sent");
        return fallback(eVerifyCode);
    }
    QJsonObject members;
    insertAccount(&members, account);
    RequestMessageData answer;
    if (!sendOwnRequest(toInt(OclEnum::ServerQuestUrl::eVerificationCode),
                        RequestFrame::makeBody(RequestFrame::makeHeader(RequestFrame::eSeqnoOnly), members), &answer))
        return fallback(eVerifyCode);
    const RequestFrame::ReplyCheck check = RequestFrame::checkReply(answer);
    const int result = mapReply(eVerifyCode, check);
    logResult("getRegisterVerificationCode", account, result, codeOf(check));
    return result;
}

int LoginObj::registerAccount(QString account, QString pwd, QString verifyCode)
{
    if (m_ownRequestWaiting) {
        logRefused("registerAccount", r(Result::eLoginIng), "a request is waiting");
        return r(Result::eLoginIng);
    }
    if (account.isEmpty() || pwd.isEmpty() || verifyCode.isEmpty()) {
        logRefused("registerAccount", fallback(eRegister), "an input is missing; nothing sent");
        return fallback(eRegister);
    }
    // Registration always goes by phone number.
    QJsonObject members;
    members.insert(QStringLiteral("phone_no"), account);
    members.insert(QStringLiteral("register_mode"), 0);
    members.insert(QStringLiteral("verify_code"), verifyCode);
    members.insert(QStringLiteral("password"), pwd);
    RequestMessageData answer;
    if (!sendOwnRequest(toInt(OclEnum::ServerQuestUrl::eRegisterUrl),
                        RequestFrame::makeBody(RequestFrame::makeHeader(RequestFrame::eSeqnoOnly), members), &answer))
        return fallback(eRegister);
    const RequestFrame::ReplyCheck check = RequestFrame::checkReply(answer);
    const int result = mapReply(eRegister, check);
    logResult("registerAccount", account, result, codeOf(check));
    return result;
}

int LoginObj::forgetPwd(QString account, QString pwd, QString verifyCode)
{
    if (m_ownRequestWaiting) {
        logRefused("forgetPwd", r(Result::eLoginIng), "a request is waiting");
        return r(Result::eLoginIng);
    }
    if (account.isEmpty() || pwd.isEmpty() || verifyCode.isEmpty()) {
        logRefused("forgetPwd", fallback(eForget), "an input is missing; nothing sent");
        return fallback(eForget);
    }
    QJsonObject members;
    members.insert(QStringLiteral("register_mode"), isEmail(account) ? 1 : 0);
    insertAccount(&members, account);
    members.insert(QStringLiteral("verify_code"), verifyCode);
    members.insert(QStringLiteral("password"), pwd);
    RequestMessageData answer;
    if (!sendOwnRequest(toInt(OclEnum::ServerQuestUrl::eModifyPassword),
                        RequestFrame::makeBody(RequestFrame::makeHeader(RequestFrame::eSeqnoOnly), members), &answer))
        return fallback(eForget);
    const RequestFrame::ReplyCheck check = RequestFrame::checkReply(answer);
    const int result = mapReply(eForget, check);
    logResult("forgetPwd", account, result, codeOf(check));
    return result;
}

int LoginObj::safeAuth(QString account, QString verifyCode)
{
    if (m_ownRequestWaiting) {
        logRefused("safeAuth", r(Result::eLoginIng), "a request is waiting");
        return r(Result::eLoginIng);
    }
    if (account.isEmpty() || verifyCode.isEmpty()) {
        logRefused("safeAuth", r(Result::eAuthFail), "no account or no code; nothing sent");
        return r(Result::eAuthFail);
    }
    QJsonObject members;
    insertAccount(&members, account);
    members.insert(QStringLiteral("verify_code"), verifyCode);
    RequestMessageData answer;
    if (!sendOwnRequest(toInt(OclEnum::ServerQuestUrl::eCheckVerifyCode),
                        RequestFrame::makeBody(RequestFrame::makeHeader(RequestFrame::eSeqnoOnly), members), &answer))
        return r(Result::eAuthFail);
    const RequestFrame::ReplyCheck check = RequestFrame::checkReply(answer);
    // Only the number 0 or the text "0" is a passed check.
    const QJsonValue verdict =
        check.object.value(QStringLiteral("body")).toObject().value(QStringLiteral("verify_result"));
    const bool passed = check.success
                        && ((verdict.isDouble() && verdict.toDouble() == 0.0)
                            || (verdict.isString() && verdict.toString() == QLatin1String("0")));
    const int result = passed ? r(Result::eAuthSuccess) : r(Result::eAuthFail);
    logResult("safeAuth", account, result, codeOf(check));
    return result;
}
