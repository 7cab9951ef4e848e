#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include "requestmessagedata.h"
#include "shell/abstractobject.h"

class AsynRequest;
class QTimer;

// Sign-in and sign-out. Under the delivered brand the partner's account SDK
// (KavSdk) signs the user in and hands out a service ticket, which is then
// exchanged for the platform's token at the cloud API. Every member runs on
// the GUI thread; only the SDK's callbacks come from its own thread.
class LoginObj : public AbstractObject
{
    Q_OBJECT
public:
    explicit LoginObj(QObject* parent = nullptr);
    ~LoginObj() override;

    void createInit() override;
    void afterPageLoadInit() override;
    void bindDispatchObj(DispatchObj* hub) override;
    void handleNotifyMessage(NotifyMessage* message) override;
    void appAboutToQuit() override;

    // Asks the cloud whether a newer client exists; DeviceObject runs it after
    // each sign-in. For now it only logs.
    void checkAppUpdate();

    // How long an outstanding token exchange refuses a second one (10000 ms).
    void setExchangeGuardIntervalForTest(int ms);
    bool isSdkInitialised() const { return m_sdkInitialised; }
    // How long an own-account request waits for its answer (5000 ms).
    void setRequestTimeoutForTest(int ms);

signals:
    // LoginType: eHaveLogin asks to sign out, eNotLogin starts the sign-in.
    void signalLoginOperate(int type);
    // Connected to the request object's startRequest.
    void signalSendRequestData(RequestMessageData data);

public slots:
    // The own-account operations (a phone number or e-mail address and a
    // password, under the other brand flag; logOut in both brands). Each
    // sends one request and waits for its answer (the GUI thread keeps
    // painting, user input waits) and returns a LoginResult; while one
    // waits, every call of them returns eLoginIng at once.
    virtual int login(QString account, QString pwd, bool isSavePwd);
    virtual int logOut();
    virtual int getRegisterVerificationCode(QString account);
    virtual int registerAccount(QString account, QString pwd, QString verifyCode);
    virtual int forgetPwd(QString account, QString pwd, QString verifyCode);
    virtual int safeAuth(QString account, QString verifyCode);

    // Starts or resumes a partner sign-in: eSuccess when the partner session
    // is already online (the ticket is stored), eLoginCorvaneCloseUi when the
    // outcome comes through the SDK's callback, eLoginFail or eLoginQuitApp.
    virtual int loginCorvane();
    // Partner sign-out: eLoginOutSuccess, or eLoginOutFail without a ticket
    // (then the SDK is not called) or when the SDK refuses.
    virtual int logOutCorvane();
    // Sends the ticket for the token exchange: eLoginFunctionCallFinished, or
    // eLoginIng while one is outstanding, or eLoginFail. The argument has no
    // effect.
    virtual int loginCorvaneToPellor(bool isSavePwd);
    // Replies of the request object; only the token exchange's are handled.
    void slotAsynReuqest(RequestMessageData data);
    // The SDK's sign-in outcome, queued over from its thread (cmd 1).
    void handleGeneralNotifyMesage(int cmd, QVariant param);

protected:
    // Orders a queued call after the SDK thread's hand-over for the thread checker.
    bool event(QEvent* event) override;

private:
    // Called on the SDK's thread: builds the result list and emits it.
    static void accountSdkLoginCallBack(const char* data, int status);
    // Called on the SDK's thread: logs the length of what it got.
    static void accountSdkRegisterCallBack(const char* text);

    void reportExchange(bool success, const QString& text);
    // After an error code from the server: the remembered sign-in, the token
    // and the ticket are cleared.
    void clearSignIn();
    // One own-account request and its answer; false (the record untouched)
    // when this object was destroyed during the wait.
    bool sendOwnRequest(int urlIndex, const QByteArray& body, RequestMessageData* answer);

    AsynRequest* m_request = nullptr;
    QTimer* m_guardTimer = nullptr; // runs while a token exchange is outstanding
    bool m_sdkInitialised = false;
    bool m_quitting = false;
    QByteArray m_realm; // the application id as the SDK takes it (UTF-8)

    // The own-account operations.
    bool m_ownRequestWaiting = false; // an own-account request waits for its answer
    int m_ownRequestTimeoutMs = 5000;
};
