#pragma once

#include <QList>
#include <QObject>
#include <functional>

class PreviewObject;
class DeviceObject;
class LoginObj;
class CloudObj;
class PageStyleManager;
class AbstractObject;

// The object hub QML sees as DispatchManager: creates the five logic objects
// in a fixed order and runs their hooks in that order.
class DispatchObj : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PreviewObject* previewObj READ previewObj NOTIFY previewObjChanged)
    Q_PROPERTY(DeviceObject* deviceObj READ deviceObj NOTIFY deviceObjChanged)
    Q_PROPERTY(LoginObj* loginObj READ loginObj NOTIFY loginObjChanged)
    Q_PROPERTY(CloudObj* cloudObj READ cloudObj NOTIFY cloudObjChanged)
    Q_PROPERTY(PageStyleManager* pageStyleManager READ pageStyleManager NOTIFY pageStyleManagerChanged)
public:
    // Makes the five objects; an empty function makes the program's own class.
    struct Factory
    {
        std::function<PreviewObject*()> preview;
        std::function<DeviceObject*()> device;
        std::function<LoginObj*()> login;
        std::function<CloudObj*()> cloud;
        std::function<PageStyleManager*()> pageStyle;
    };

    explicit DispatchObj(const Factory& factory = Factory(), QObject* parent = nullptr);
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
    // The objects that exist, in creation order.
    QList<AbstractObject*> objectsInOrder() const;

    Factory m_factory;
    PreviewObject* m_previewObj = nullptr;
    DeviceObject* m_deviceObj = nullptr;
    LoginObj* m_loginObj = nullptr;
    CloudObj* m_cloudObj = nullptr;
    PageStyleManager* m_pageStyleManager = nullptr;
};
