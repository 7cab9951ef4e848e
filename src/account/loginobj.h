#pragma once

#include "shell/abstractobject.h"

// Sign-in and sign-out, through the partner's account SDK or an own account.
class LoginObj : public AbstractObject
{
    Q_OBJECT
public:
    explicit LoginObj(QObject* parent = nullptr);

    void createInit() override;
    void afterPageLoadInit() override;
    void bindDispatchObj(DispatchObj* hub) override;
    void handleNotifyMessage(NotifyMessage* message) override;
    void appAboutToQuit() override;

    Q_INVOKABLE virtual int logOut();
    Q_INVOKABLE virtual int logOutCorvane();
    Q_INVOKABLE virtual int loginCorvane();
    Q_INVOKABLE virtual int loginCorvaneToPellor(bool isLogin);
    void checkAppUpdate();

signals:
    // LoginType: eHaveLogin asks to sign out, eNotLogin starts the sign-in.
    void signalLoginOperate(int type);
};
