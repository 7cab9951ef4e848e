#include "previewobject.h"

#include "enumnamespace.h"

PreviewObject::PreviewObject(QObject* parent) : AbstractObject(toInt(OclEnum::TaskType::ePreviewType), parent) {}

void PreviewObject::createInit() {}
void PreviewObject::afterPageLoadInit() {}
void PreviewObject::bindDispatchObj(DispatchObj*) {}
void PreviewObject::handleNotifyMessage(NotifyMessage*) {}
void PreviewObject::appAboutToQuit() {}
