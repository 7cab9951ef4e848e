#pragma once

#include <QObject>
#include <QVariant>

class DispatchObj;
class NotifyMessage;

// Base of the hub's five objects. Registers itself with InformationNotifier
// for broadcasts while it lives.
class AbstractObject : public QObject
{
    Q_OBJECT
public:
    AbstractObject(int taskType, QObject* parent = nullptr);
    ~AbstractObject() override;

    bool isEnabled() const { return m_enabled; }
    int taskType() const { return m_taskType; }

    // Creates the object's models, tasks and connections; once, after construction.
    virtual void createInit() = 0;
    // Work that needs the loaded main page; once.
    virtual void afterPageLoadInit() = 0;
    // Receives the hub to reach sibling objects; once.
    virtual void bindDispatchObj(DispatchObj* hub) = 0;
    // One broadcast (GUI thread).
    virtual void handleNotifyMessage(NotifyMessage* message) = 0;
    // Once when the user quits, before the main window closes.
    virtual void appAboutToQuit() = 0;

signals:
    void generalObjetNofity(int customCmd, QVariant customData);

protected:
    // The program never disables an object; tests do.
    void setEnabled(bool enabled) { m_enabled = enabled; }

private:
    bool m_enabled = true;
    int m_taskType = 0;
};
