#include "account/loginobj.h"

#include <QDebug>

#include "shell/enumnamespace.h"

LoginObj::LoginObj(QObject* parent) : AbstractObject(toInt(OclEnum::TaskType::eLoginType), parent) {}

void LoginObj::createInit() {}
void LoginObj::afterPageLoadInit() {}
void LoginObj::bindDispatchObj(DispatchObj*) {}
void LoginObj::handleNotifyMessage(NotifyMessage*) {}
void LoginObj::appAboutToQuit() {}

// The account operations arrive with the sign-in subsystem; until then each
// reports that nothing was done.
int LoginObj::logOut()
{
    qInfo() << "LoginObj::logOut";
    return toInt(OclEnum::LoginResult::eLoginOutFail);
}

int LoginObj::logOutCorvane()
{
    qInfo() << "LoginObj::logOutCorvane";
    return toInt(OclEnum::LoginResult::eLoginOutFail);
}

int LoginObj::loginCorvane()
{
    qInfo() << "LoginObj::loginCorvane";
    return toInt(OclEnum::LoginResult::eLoginCorvaneCloseUi);
}

int LoginObj::loginCorvaneToPellor(bool isLogin)
{
    qInfo() << "LoginObj::loginCorvaneToPellor" << isLogin;
    return toInt(OclEnum::LoginResult::eLoginFunctionCallFinished);
}

void LoginObj::checkAppUpdate() { qInfo() << "checkAppUpdate"; }
