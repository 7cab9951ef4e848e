#pragma once

#include <QList>
#include <QObject>
#include <functional>
#include <type_traits>
#include <utility>

class PreviewObject;
class DeviceObject;
class LoginObj;
class CloudObj;
class PageStyleManager;
class AbstractObject;

// The object hub QML sees as DispatchManager: creates the five logic objects
// in a fixed order and runs their hooks in that order. It knows the objects
// only by their hooks; their classes live in libraries above this one, so the
// application hands them in through a filled Factory.
class DispatchObj : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PreviewObject* previewObj READ previewObj NOTIFY previewObjChanged)
    Q_PROPERTY(DeviceObject* deviceObj READ deviceObj NOTIFY deviceObjChanged)
    Q_PROPERTY(LoginObj* loginObj READ loginObj NOTIFY loginObjChanged)
    Q_PROPERTY(CloudObj* cloudObj READ cloudObj NOTIFY cloudObjChanged)
    Q_PROPERTY(PageStyleManager* pageStyleManager READ pageStyleManager NOTIFY pageStyleManagerChanged)
public:
    // Makes one of the objects: holds a function that returns a new object of
    // class T or of a subclass. It is filled where the class is known (the
    // application, a test), which is where the object is also taken as its
    // hooks (AbstractObject).
    template <typename T>
    class Maker
    {
    public:
        using Made = std::pair<T*, AbstractObject*>;

        Maker() = default;
        template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Maker>
                                                          && std::is_invocable_v<const F&>>>
        Maker(F make) : m_make([make]() -> Made {
                             T* object = make();
                             return Made(object, object);
                         })
        {
        }

        explicit operator bool() const { return bool(m_make); }
        Made operator()() const { return m_make(); }

    private:
        std::function<Made()> m_make;
    };

    // Makes the five objects; every one must be filled.
    struct Factory
    {
        Maker<PreviewObject> preview;
        Maker<DeviceObject> device;
        Maker<LoginObj> login;
        Maker<CloudObj> cloud;
        Maker<PageStyleManager> pageStyle;
    };

    explicit DispatchObj(const Factory& factory, QObject* parent = nullptr);
    ~DispatchObj() override;

    void createObjects();
    void bindObjects();
    void afterPageLoadInit();
    void appAboutToQuit();

    PreviewObject* previewObj() const { return m_previewObj; }
    DeviceObject* deviceObj() const { return m_deviceObj; }
    LoginObj* loginObj() const { return m_loginObj; }
    CloudObj* cloudObj() const { return m_cloudObj; }
    PageStyleManager* pageStyleManager() const { return m_pageStyleManager; }

signals:
    void previewObjChanged();
    void deviceObjChanged();
    void loginObjChanged();
    void cloudObjChanged();
    void pageStyleManagerChanged();

private:
    // Makes one object with its maker and keeps it both ways.
    template <typename T>
    void make(const Maker<T>& maker, T*& object, AbstractObject*& hooks);
    // Nulls the getter's pointer first (the object's destructor may reach the
    // hub), then deletes the object.
    template <typename T>
    static void destroy(T*& object, AbstractObject*& hooks);

    // The objects that exist, in creation order.
    QList<AbstractObject*> objectsInOrder() const;

    Factory m_factory;
    PreviewObject* m_previewObj = nullptr;
    DeviceObject* m_deviceObj = nullptr;
    LoginObj* m_loginObj = nullptr;
    CloudObj* m_cloudObj = nullptr;
    PageStyleManager* m_pageStyleManager = nullptr;
    // The same objects as their hooks, in creation order.
    AbstractObject* m_previewHooks = nullptr;
    AbstractObject* m_deviceHooks = nullptr;
    AbstractObject* m_loginHooks = nullptr;
    AbstractObject* m_cloudHooks = nullptr;
    AbstractObject* m_pageStyleHooks = nullptr;
};
