#include "cloud/cloudobj.h"

#include <QDebug>

#include "records/devicemessage.h"
#include "shell/enumnamespace.h"

CloudObj::CloudObj(QObject* parent) : AbstractObject(toInt(OclEnum::TaskType::eCloundType), parent) {}

void CloudObj::createInit() {}
void CloudObj::afterPageLoadInit() {}
void CloudObj::bindDispatchObj(DispatchObj*) {}
void CloudObj::handleNotifyMessage(NotifyMessage*) {}
void CloudObj::appAboutToQuit() {}

void CloudObj::setUpPlayBackVideoItemMsg(DeviceMessage* itemMsg)
{
    if (!itemMsg)
        return;
    m_playBackUid = itemMsg->getUid();
    qInfo() << "CloudObj::setUpPlayBackVideoItemMsg" << m_playBackUid;
}

void CloudObj::resetPlayBackVideoItemMsg()
{
    qInfo() << "CloudObj::resetPlayBackVideoItemMsg" << m_playBackUid;
    m_playBackUid.clear();
}
