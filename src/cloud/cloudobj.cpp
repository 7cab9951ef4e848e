#include "cloud/cloudobj.h"

#include "shell/enumnamespace.h"

CloudObj::CloudObj(QObject* parent) : AbstractObject(toInt(OclEnum::TaskType::eCloundType), parent) {}

void CloudObj::createInit() {}
void CloudObj::afterPageLoadInit() {}
void CloudObj::bindDispatchObj(DispatchObj*) {}
void CloudObj::handleNotifyMessage(NotifyMessage*) {}
void CloudObj::appAboutToQuit() {}
