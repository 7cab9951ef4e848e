/*
 * Builds five objects from a factory and drives them through their life in one fixed order:
 * preview, device, login, cloud, page style. Each is held by two pointers, one typed and one as
 * AbstractObject, which carries the lifecycle calls. The broadcast methods reach only objects
 * createObjects has already made.
 */
#include "shell/dispatchobj.h"

#include "shell/abstractobject.h"

DispatchObj::DispatchObj(const Factory& factory, QObject* parent) : QObject(parent), m_factory(factory) {}

DispatchObj::~DispatchObj()
{
    destroy(m_previewObj, m_previewHooks);
    destroy(m_deviceObj, m_deviceHooks);
    destroy(m_loginObj, m_loginHooks);
    destroy(m_cloudObj, m_cloudHooks);
    destroy(m_pageStyleManager, m_pageStyleHooks);
}

template <typename T>
void DispatchObj::make(const Maker<T>& maker, T*& object, AbstractObject*& hooks)
{
    Q_ASSERT_X(maker, "DispatchObj::createObjects", "the factory must be filled");
    const typename Maker<T>::Made made = maker();
    object = made.first;
    hooks = made.second;
    // Runs before the next maker is called: during login's createInit, cloud has not been made
    // yet.
    hooks->createInit();
}

template <typename T>
void DispatchObj::destroy(T*& object, AbstractObject*& hooks)
{
    // Both members are cleared before the delete, so code reached from the destructor finds null,
    // not a half-destroyed object.
    AbstractObject* doomed = hooks;
    object = nullptr;
    hooks = nullptr;
    delete doomed;
}

void DispatchObj::createObjects()
{
    make(m_factory.preview, m_previewObj, m_previewHooks);
    make(m_factory.device, m_deviceObj, m_deviceHooks);
    make(m_factory.login, m_loginObj, m_loginHooks);
    make(m_factory.cloud, m_cloudObj, m_cloudHooks);
    make(m_factory.pageStyle, m_pageStyleManager, m_pageStyleHooks);

    // Emitted after all five are made, so a directly connected slot can read the others too.
    emit deviceObjChanged();
    emit previewObjChanged();
    emit loginObjChanged();
    emit cloudObjChanged();
    emit pageStyleManagerChanged();
}

QList<AbstractObject*> DispatchObj::objectsInOrder() const
{
    QList<AbstractObject*> list;
    for (AbstractObject* o : {m_previewHooks, m_deviceHooks, m_loginHooks, m_cloudHooks, m_pageStyleHooks}) {
        // Leaves out cleared entries, so callers need no null check.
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
