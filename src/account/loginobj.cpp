#include "account/loginobj.h"

#include <QDebug>
#include <QEvent>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>

#include <mutex>

#include "asynrequest.h"
#include "kavsdk.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "shell/informationnotifier.h"
#include "shell/requestframe.h"

namespace {

const QString kExchangeTag = QStringLiteral("loginPellorToCorvane");
constexpr int kExchangeTimeoutMs = 5000;
constexpr int kGuardIntervalMs = 10000;

// The client as the token exchange names it.
const QString kClientVersion = QStringLiteral("5.3.14.100");
const QString kPhoneModel = QStringLiteral("BNE-AL00");
const QString kSystemVersion = QStringLiteral("12");

int result(OclEnum::LoginResult r)
{
    return toInt(r);
}

// The text shown for an "error_code" the exchange answered with.
QString exchangeErrorText(const QString& code)
{
    static const QStringList known = {QStringLiteral("E_006_001"), QStringLiteral("E_006_002"),
                                      QStringLiteral("E_006_003"), QStringLiteral("E_006_012"),
                                      QStringLiteral("E_006_017"), QStringLiteral("E_000_002")};
    if (known.contains(code))
        return QStringLiteral("登录失败，失败的错误码为[%1]").arg(code);
    return QStringLiteral("登录失败,请稍后重试");
}

// Held by the SDK's thread while it builds and posts its result, and taken by
// the GUI thread before a queued call reaches this object. Qt's event queue
// already orders the two, but through a lock the thread checker cannot see
// (Qt itself is not instrumented); this one it sees.
std::mutex& handOverMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

LoginObj::LoginObj(QObject* parent)
    : AbstractObject(toInt(OclEnum::TaskType::eLoginType), parent), m_request(new AsynRequest),
      m_guardTimer(new QTimer), m_realm(ConfigureManager::appId().toUtf8())
{
    registerRequestMessageDataMetaType();
}

LoginObj::~LoginObj()
{
    disconnect(this, &LoginObj::signalSendRequestData, m_request, &AsynRequest::startRequest);
    disconnect(m_request, &BaseRequest::signalResponseRequest, this, &LoginObj::slotAsynReuqest);
    delete m_guardTimer;
    m_request->quitRequest();
    delete m_request;
}

void LoginObj::createInit()
{
    connect(this, &LoginObj::signalSendRequestData, m_request, &AsynRequest::startRequest);
    connect(m_request, &BaseRequest::signalResponseRequest, this, &LoginObj::slotAsynReuqest);
    // The SDK emits from its own thread; the outcome is always handled later,
    // on this object's thread.
    connect(ConfigureManager::instance(), &ConfigureManager::signalGeneralNotifyMesage, this,
            &LoginObj::handleGeneralNotifyMesage, Qt::QueuedConnection);
    m_guardTimer->setSingleShot(true);
    m_guardTimer->setInterval(kGuardIntervalMs);
}

void LoginObj::afterPageLoadInit()
{
    KavSdk::RegisterCallback(&LoginObj::accountSdkRegisterCallBack);
    const int code = KavSdk::Init(m_realm.constData(), &LoginObj::accountSdkLoginCallBack, 0, 0);
    m_sdkInitialised = code == 0;
    if (m_sdkInitialised)
        qInfo().noquote() << "LoginObj::afterPageLoadInit"
                          << "KavSdk Init succeeded";
    else
        qWarning().noquote() << "LoginObj::afterPageLoadInit"
                             << QStringLiteral("KavSdk Init failed, code %1").arg(code);
}

bool LoginObj::event(QEvent* event)
{
    {
        // Waits only while the SDK's thread is still posting; before the
        // event is read, as the SDK's thread may have made it.
        std::lock_guard<std::mutex> handOver(handOverMutex());
    }
    return AbstractObject::event(event);
}

void LoginObj::bindDispatchObj(DispatchObj*) {}

void LoginObj::handleNotifyMessage(NotifyMessage*) {}

void LoginObj::appAboutToQuit()
{
    m_quitting = true;
    const int code = KavSdk::Close(m_realm.constData());
    qInfo().noquote() << "LoginObj::appAboutToQuit"
                      << "KavSdk Close, code" << code;
}

void LoginObj::checkAppUpdate()
{
    qInfo().noquote() << "LoginObj::checkAppUpdate"
                      << "checkAppUpdate";
}

void LoginObj::setExchangeGuardIntervalForTest(int ms)
{
    m_guardTimer->setInterval(ms);
}

int LoginObj::loginCorvane()
{
    m_quitting = false;
    if (!m_sdkInitialised) {
        qWarning() << "LoginObj::loginCorvane"
                   << "the account SDK is not initialised";
        return result(OclEnum::LoginResult::eLoginFail);
    }
    ConfigureManager* config = ConfigureManager::instance();
    config->setSdkTicket(QString());

    if (KavSdk::GetLoginStatus(m_realm.constData()) != 0) {
        const char* st = KavSdk::GetST(m_realm.constData(), 0);
        const QString ticket = st ? QString::fromUtf8(st) : QString();
        if (ticket.isEmpty()) {
            qWarning() << "LoginObj::loginCorvane"
                       << "partner session online, but no ticket";
            return result(OclEnum::LoginResult::eLoginFail);
        }
        const char* name = KavSdk::GetKavUserName(m_realm.constData());
        const QString userName = name ? QString::fromUtf8(name) : QString();
        if (userName.isEmpty()) {
            qWarning() << "LoginObj::loginCorvane"
                       << "partner session online, but no user name";
            return result(OclEnum::LoginResult::eLoginFail);
        }
        config->setUserAccount(userName.toUtf8(), false);
        config->setSdkTicket(ticket);
        qInfo() << "LoginObj::loginCorvane"
                << "partner session already online";
        return result(OclEnum::LoginResult::eSuccess);
    }

    const int code = KavSdk::Login(m_realm.constData(), 0, &LoginObj::accountSdkLoginCallBack, 0);
    if (m_quitting) {
        qInfo() << "LoginObj::loginCorvane"
                << "the application quit during the sign-in, code" << code;
        return result(OclEnum::LoginResult::eLoginQuitApp);
    }
    if (code != 0) {
        qWarning() << "LoginObj::loginCorvane"
                   << "KavSdk Login failed, code" << code;
        return result(OclEnum::LoginResult::eLoginFail);
    }
    qInfo() << "LoginObj::loginCorvane"
            << "partner sign-in under way";
    return result(OclEnum::LoginResult::eLoginCorvaneCloseUi);
}

int LoginObj::logOutCorvane()
{
    ConfigureManager* config = ConfigureManager::instance();
    if (config->sdkTicket().isEmpty()) {
        qInfo() << "LoginObj::logOutCorvane"
                << "no partner session";
        return result(OclEnum::LoginResult::eLoginOutFail);
    }
    const int code = KavSdk::Logout(m_realm.constData(), 0);
    if (code != 0) {
        qWarning() << "LoginObj::logOutCorvane"
                   << "KavSdk Logout failed, code" << code;
        return result(OclEnum::LoginResult::eLoginOutFail);
    }
    config->setSdkTicket(QString());
    qInfo() << "LoginObj::logOutCorvane"
            << "partner session ended";
    return result(OclEnum::LoginResult::eLoginOutSuccess);
}

int LoginObj::loginCorvaneToPellor(bool)
{
    if (m_guardTimer->isActive()) {
        qInfo() << "LoginObj::loginCorvaneToPellor"
                << "a token exchange is outstanding";
        return result(OclEnum::LoginResult::eLoginIng);
    }
    ConfigureManager* config = ConfigureManager::instance();
    const QString ticket = config->sdkTicket();
    const QString account = QString::fromUtf8(config->userAccount());
    if (ticket.isEmpty() || account.isEmpty()) {
        qWarning() << "LoginObj::loginCorvaneToPellor"
                   << "no ticket or no account; nothing sent";
        return result(OclEnum::LoginResult::eLoginFail);
    }
    const int urlIndex = toInt(OclEnum::ServerQuestUrl::eCorvaneLoginUrl);
    if (config->serverUrl(urlIndex).isEmpty()) {
        qWarning() << "LoginObj::loginCorvaneToPellor"
                   << "no URL for the token exchange; nothing sent";
        return result(OclEnum::LoginResult::eLoginFail);
    }

    QJsonObject header = RequestFrame::makeHeader(RequestFrame::ePackageName);
    header.insert(QStringLiteral("language"), QStringLiteral("zh_CN"));
    header.insert(QStringLiteral("client_version"), kClientVersion);
    header.insert(QStringLiteral("phone_model"), kPhoneModel);
    QJsonObject members;
    members.insert(QStringLiteral("realm"), ConfigureManager::appId());
    members.insert(QStringLiteral("st"), ticket);
    members.insert(QStringLiteral("package_name"), ConfigureManager::appName());
    members.insert(QStringLiteral("phone_no"), account);
    members.insert(QStringLiteral("app_version"), kClientVersion);
    members.insert(QStringLiteral("phone_model"), kPhoneModel);
    members.insert(QStringLiteral("system_version"), kSystemVersion);
    const RequestMessageData record =
        RequestFrame::makeRequest(urlIndex, RequestFrame::makeBody(header, members), kExchangeTimeoutMs, kExchangeTag);

    m_guardTimer->start();
    qInfo() << "LoginObj::loginCorvaneToPellor"
            << "token exchange sent";
    emit signalSendRequestData(record);
    return result(OclEnum::LoginResult::eLoginFunctionCallFinished);
}

void LoginObj::slotAsynReuqest(RequestMessageData data)
{
    if (data.tag.toString() != kExchangeTag)
        return;
    m_guardTimer->stop();

    if (data.result != RequestMessageData::eAnswered) {
        qWarning().noquote() << "LoginObj::slotAsynReuqest"
                             << "token exchange failed:" << data.errorString;
        reportExchange(false, QStringLiteral("登录超时,请稍后重试"));
        return;
    }
    if (data.replyData.isEmpty()) {
        qWarning() << "LoginObj::slotAsynReuqest"
                   << "token exchange answered with an empty body";
        reportExchange(false, QStringLiteral("请求到的数据为空"));
        return;
    }
    const RequestFrame::ReplyCheck check = RequestFrame::checkReply(data);
    if (check.success) {
        const QJsonValue tokenValue = check.object.value(QStringLiteral("token"));
        const QString token = tokenValue.isString() ? tokenValue.toString() : QString();
        const QJsonValue userIdValue = check.object.value(QStringLiteral("user_id"));
        const QString userId = userIdValue.isString() ? userIdValue.toString() : QString();
        if (token.isEmpty() || userId.isEmpty()) {
            qWarning() << "LoginObj::slotAsynReuqest"
                       << "token exchange answered without a usable token or user id";
            reportExchange(false, QStringLiteral("token请求失败"));
            return;
        }
        ConfigureManager* config = ConfigureManager::instance();
        // Remembered with an empty password: the next start signs in again.
        config->setUserPasswd(QByteArray(), true);
        config->setIsRemberPassWd(true);
        config->setLoginToken(token);
        config->setUserId(userId);
        qInfo().noquote() << "LoginObj::slotAsynReuqest"
                          << "token exchange succeeded, user id stored";
        reportExchange(true, QStringLiteral("登录成功"));
        return;
    }
    if (check.object.contains(QStringLiteral("error_code"))) {
        qWarning().noquote() << "LoginObj::slotAsynReuqest"
                             << "token exchange refused, error_code" << check.errorCode;
        clearSignIn();
        reportExchange(false, exchangeErrorText(check.errorCode));
        return;
    }
    qWarning() << "LoginObj::slotAsynReuqest"
               << "token exchange answered without an error code";
    reportExchange(false, QStringLiteral("登录失败,请稍后重试"));
}

void LoginObj::handleGeneralNotifyMesage(int cmd, QVariant param)
{
    if (cmd != toInt(OclEnum::ConfigureManagerGeneralCmd::eCorvaneCallBack))
        return;
    if (InformationNotifier::instance()->isLogin()) {
        qInfo() << "LoginObj::handleGeneralNotifyMesage"
                << "already signed in; the SDK's result is ignored";
        return;
    }
    const QStringList list = param.toStringList();
    if (list.size() == 2) {
        const char* name = KavSdk::GetKavUserName(m_realm.constData());
        const QString userName = name ? QString::fromUtf8(name) : QString();
        if (userName.isEmpty()) {
            qWarning() << "LoginObj::handleGeneralNotifyMesage"
                       << "signed in, but the SDK has no user name";
            reportExchange(false, QStringLiteral("请求到的数据不正确"));
            return;
        }
        ConfigureManager* config = ConfigureManager::instance();
        config->setUserAccount(userName.toUtf8(), false);
        config->setSdkTicket(list.at(0));
        qInfo() << "LoginObj::handleGeneralNotifyMesage"
                << "partner sign-in succeeded";
        const int next = loginCorvaneToPellor(false);
        if (next == result(OclEnum::LoginResult::eLoginFail))
            reportExchange(false, QStringLiteral("登录失败"));
        return;
    }
    // The first text is what the SDK handed over; it may hold a ticket.
    if (list.size() == 3) {
        qWarning().noquote() << "LoginObj::handleGeneralNotifyMesage"
                             << "partner sign-in failed, status" << list.at(1);
        qWarning().noquote() << "LoginObj::handleGeneralNotifyMesage"
                             << "partner sign-in failed, error" << list.at(2);
    } else {
        qWarning() << "LoginObj::handleGeneralNotifyMesage"
                   << "partner sign-in gave a result of" << list.size() << "texts";
    }
    reportExchange(false, QStringLiteral("请求到的数据不正确"));
}

void LoginObj::accountSdkLoginCallBack(const char* data, int status)
{
    std::lock_guard<std::mutex> handOver(handOverMutex());
    const QString text = data ? QString::fromUtf8(data) : QString();
    QStringList list;
    if (status == 1) {
        list << text << QStringLiteral("1");
    } else {
        const char* error = KavSdk::GetKavLastError();
        list << text << QString::number(status) << (error ? QString::fromUtf8(error) : QString());
    }
    emit ConfigureManager::instance()->signalGeneralNotifyMesage(
        toInt(OclEnum::ConfigureManagerGeneralCmd::eCorvaneCallBack), QVariant(list));
}

void LoginObj::accountSdkRegisterCallBack(const char* text)
{
    qInfo() << "LoginObj::accountSdkRegisterCallBack"
            << "text of" << (text ? qstrlen(text) : 0) << "bytes";
}

void LoginObj::reportExchange(bool success, const QString& text)
{
    emit generalObjetNofity(toInt(OclEnum::CustomObjCmd::eLoginCorvaneToPellorResult),
                            QVariant(QStringList{success ? QStringLiteral("1") : QStringLiteral("0"), text}));
}

void LoginObj::clearSignIn()
{
    ConfigureManager* config = ConfigureManager::instance();
    config->setUserAccount(QByteArray(), false);
    config->setUserPasswd(QByteArray(), false);
    config->setIsRemberPassWd(false);
    config->setLoginToken(QString());
    config->setSdkTicket(QString());
}
