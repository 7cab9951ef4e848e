/*
 * Ties observer registration to the object's lifetime: the constructor adds this object, the
 * destructor takes it out.
 */
#include "shell/abstractobject.h"

#include "shell/informationnotifier.h"

AbstractObject::AbstractObject(int taskType, QObject* parent)
    : QObject(parent), m_taskType(taskType)
{
    InformationNotifier::instance()->addObserver(this);
}

AbstractObject::~AbstractObject()
{
    InformationNotifier::instance()->removeObserver(this);
}
