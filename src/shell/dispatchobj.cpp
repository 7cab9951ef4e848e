/*
 * Owns the five logic objects through raw pointers and passes three life-cycle hooks on to them
 * through one ordered list. createObjects has to run first, because the hooks do nothing while the
 * list is empty. bindObjects then gives each object its way back to this hub.
 */
#include "dispatchobj.h"

#include "cloudobj.h"
#include "deviceobject.h"
#include "loginobj.h"
#include "pagestylemanager.h"
#include "previewobject.h"

namespace {
template <typename T>
T* make(const std::function<T*()>& factory)
{
    // An empty std::function must not be called, as it would throw std::bad_function_call.
    return factory ? factory() : new T;
}

template <typename T>
void destroy(T*& object)
{
    // Null the pointer first: the object's destructor may reach the hub.
    T* doomed = object;
    // A getter called from that destructor then returns null instead of a half-destroyed object.
    object = nullptr;
    delete doomed;
}
}

DispatchObj::DispatchObj(const Factory& factory, QObject* parent) : QObject(parent), m_factory(factory) {}

DispatchObj::~DispatchObj()
{
    destroy(m_previewObj);
    destroy(m_deviceObj);
    destroy(m_loginObj);
    destroy(m_cloudObj);
    destroy(m_pageStyleManager);
}

void DispatchObj::createObjects()
{
    m_previewObj = make(m_factory.preview);
    m_previewObj->createInit();
    m_deviceObj = make(m_factory.device);
    m_deviceObj->createInit();
    m_loginObj = make(m_factory.login);
    m_loginObj->createInit();
    m_cloudObj = make(m_factory.cloud);
    m_cloudObj->createInit();
    m_pageStyleManager = make(m_factory.pageStyle);
    m_pageStyleManager->createInit();

    // The signals wait until the five objects exist, so a slot reacting to the first one can
    // already reach the others.
    emit deviceObjChanged();
    emit previewObjChanged();
    emit loginObjChanged();
    emit cloudObjChanged();
    emit pageStyleManagerChanged();
}

QList<AbstractObject*> DispatchObj::objectsInOrder() const
{
    QList<AbstractObject*> list;
    // The casts give the braced list a single element type, which the range loop needs.
    for (AbstractObject* o : {static_cast<AbstractObject*>(m_previewObj), static_cast<AbstractObject*>(m_deviceObj),
                              static_cast<AbstractObject*>(m_loginObj), static_cast<AbstractObject*>(m_cloudObj),
                              static_cast<AbstractObject*>(m_pageStyleManager)}) {
        if (o)
            list.append(o);
    }
    return list;
}

void DispatchObj::bindObjects()
{
    for (AbstractObject* o : objectsInOrder())
        o->bindDispatchObj(this);
}

void DispatchObj::afterPageLoadInit()
{
    for (AbstractObject* o : objectsInOrder())
        o->afterPageLoadInit();
}

void DispatchObj::appAboutToQuit()
{
    for (AbstractObject* o : objectsInOrder())
        o->appAboutToQuit();
}
