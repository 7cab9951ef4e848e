#include "deviceobject.h"

#include "enumnamespace.h"

DeviceObject::DeviceObject(QObject* parent) : AbstractObject(toInt(OclEnum::TaskType::eDeviceType), parent) {}

void DeviceObject::createInit() {}
void DeviceObject::afterPageLoadInit() {}
void DeviceObject::bindDispatchObj(DispatchObj*) {}
void DeviceObject::handleNotifyMessage(NotifyMessage*) {}
void DeviceObject::appAboutToQuit() {}
