#pragma once
// What the sign-in tests share: a clean sign-in state and a record of the
// results LoginObj reports to the main window.

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include "account/loginobj.h"
#include "kavsdktestcontrol.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "shell/informationnotifier.h"

namespace signintest {

// Signed out, nothing remembered, no ticket, token or user id.
inline void clearSignIn()
{
    ConfigureManager* config = ConfigureManager::instance();
    config->setUserAccount(QByteArray(), false);
    config->setUserPasswd(QByteArray(), false);
    config->setIsRemberPassWd(false);
    config->setLoginToken(QString());
    config->setUserId(QString());
    config->setSdkTicket(QString());
    if (InformationNotifier::instance()->isLogin())
        InformationNotifier::instance()->setIsLogin(false);
}

// The partner account the stand-in signs in.
inline KavSdkTestControl::Account testAccount(bool online = false)
{
    KavSdkTestControl::Account a;
    a.userName = "test-user";
    a.ticket = "ST-test-ticket-7f3a";
    a.online = online;
    return a;
}

// The sign-in results (generalObjetNofity with command 2) of one LoginObj.
class Results : public QObject
{
public:
    explicit Results(LoginObj* login)
    {
        connect(
            login, &AbstractObject::generalObjetNofity, this,
            [this](int cmd, const QVariant& data) {
                if (cmd != toInt(OclEnum::CustomObjCmd::eLoginCorvaneToPellorResult))
                    return;
                if (QThread::currentThread() != qApp->thread())
                    offGuiThread = true;
                lists.append(data.toStringList());
            },
            Qt::DirectConnection);
    }

    QList<QStringList> lists;
    bool offGuiThread = false;
};

} // namespace signintest
