#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <QVariant>

// Everything the doubles are asked, in order, e.g. "online:false", "logOut".
class CallLog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)
public:
    using QObject::QObject;
    QStringList calls() const { return m_calls; }
    // The signal follows the append, so a binding on calls reads a list that already holds the new
    // entry.
    void add(const QString& call)
    {
        m_calls << call;
        emit callsChanged();
    }
    Q_INVOKABLE void clear()
    {
        m_calls.clear();
        emit callsChanged();
    }

signals:
    void callsChanged();

private:
    QStringList m_calls;
};

// A video wall that records whether its tile numbers should show, with its
// two full-screen flags.
class TestWall : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPreviewShowFullScreen MEMBER m_previewFull NOTIFY fullScreenChanged)
    Q_PROPERTY(bool isPlayBackShowFullScreen MEMBER m_playBackFull NOTIFY fullScreenChanged)
public:
    // The log is borrowed: it has to outlive the wall, which belongs to its parent.
    TestWall(const QString& name, CallLog* log, QObject* parent) : QObject(parent), m_name(name), m_log(log) {}
    // Only records the request; with the name "lan" and false the entry is "lan:false".
    Q_INVOKABLE void setAllLogicIndexIsVisiable(bool visible)
    {
        m_log->add(m_name + (visible ? QStringLiteral(":true") : QStringLiteral(":false")));
    }

signals:
    void fullScreenChanged();

private:
    QString m_name;
    CallLog* m_log;
    // Both flags notify through fullScreenChanged, so a handler has to read them to learn which
    // one changed.
    bool m_previewFull = false;
    bool m_playBackFull = false;
};

// The device hub's page mode.
class TestDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int pageOperateMode MEMBER m_mode NOTIFY signalOperateMode)
public:
    using QObject::QObject;
signals:
    void signalOperateMode();

private:
    int m_mode = 0;
};

// The preview object's walls; either may be taken away.
class TestPreview : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* onLineVideoListModel READ onLine WRITE setOnLine NOTIFY wallsChanged)
    Q_PROPERTY(QObject* lanVideoListModel READ lan WRITE setLan NOTIFY wallsChanged)
    Q_PROPERTY(bool isOnLineVideo MEMBER m_isOnLineVideo NOTIFY isOnLineVideoChanged)
public:
    // Members initialise in declaration order, so the two owned walls must stay declared above the
    // pointers that start out aimed at them.
    TestPreview(CallLog* log, QObject* parent)
        : QObject(parent),
          m_onLineWall(new TestWall(QStringLiteral("online"), log, this)),
          m_lanWall(new TestWall(QStringLiteral("lan"), log, this)),
          m_onLine(m_onLineWall),
          m_lan(m_lanWall)
    {
    }
    QObject* onLine() const { return m_onLine; }
    QObject* lan() const { return m_lan; }
    // A null wall takes the property away. The signal is shared with the LAN wall and is sent even
    // when the same wall is set again.
    void setOnLine(QObject* wall)
    {
        m_onLine = wall;
        emit wallsChanged();
    }
    void setLan(QObject* wall)
    {
        m_lan = wall;
        emit wallsChanged();
    }
    // Puts both walls back.
    Q_INVOKABLE void restoreWalls()
    {
        // This works after a wall was taken away because the owned walls are kept apart from the
        // exposed pointers.
        m_onLine = m_onLineWall;
        m_lan = m_lanWall;
        emit wallsChanged();
    }

signals:
    void wallsChanged();
    void isOnLineVideoChanged();
    void generalObjetNofity(int customCmd, QVariant customData);

private:
    bool m_isOnLineVideo = true;
    TestWall* m_onLineWall;
    TestWall* m_lanWall;
    // A wall supplied from outside may be destroyed first; QPointer then makes the property read
    // null instead of dangling.
    QPointer<QObject> m_onLine;
    QPointer<QObject> m_lan;
};

// The sign-in object with scripted results and a call log.
class TestLogin : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int loginCorvaneResult MEMBER m_loginCorvaneResult)
    Q_PROPERTY(int loginCorvaneToPellorResult MEMBER m_loginCorvaneToPellorResult)
public:
    TestLogin(CallLog* log, QObject* parent) : QObject(parent), m_log(log) {}
    Q_INVOKABLE int logOut()
    {
        m_log->add(QStringLiteral("logOut"));
        // Fixed, and the same for both sign-out calls, so only the log entry tells them apart.
        return 28;
    }
    Q_INVOKABLE int logOutCorvane()
    {
        m_log->add(QStringLiteral("logOutCorvane"));
        return 28;
    }
    Q_INVOKABLE int loginCorvane()
    {
        m_log->add(QStringLiteral("loginCorvane"));
        return m_loginCorvaneResult;
    }
    // The argument becomes part of the entry: true is logged as "loginCorvaneToPellor:true".
    Q_INVOKABLE int loginCorvaneToPellor(bool isLogin)
    {
        m_log->add(QStringLiteral("loginCorvaneToPellor:") + (isLogin ? QStringLiteral("true") : QStringLiteral("false")));
        return m_loginCorvaneToPellorResult;
    }

signals:
    void signalLoginOperate(int type);
    void generalObjetNofity(int customCmd, QVariant customData);

private:
    CallLog* m_log;
    // Defaults a test can overwrite through the properties before the sign-in call that returns
    // them.
    int m_loginCorvaneResult = 33;
    int m_loginCorvaneToPellorResult = 32;
};

// The hub as the pages see it.
class TestHub : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* previewObj READ previewObj CONSTANT)
    Q_PROPERTY(QObject* loginObj READ loginObj CONSTANT)
    Q_PROPERTY(QObject* deviceObj READ deviceObj NOTIFY deviceObjChanged)
    Q_PROPERTY(QObject* log READ log CONSTANT)
public:
    // The log comes first here and in the member order because the preview and sign-in doubles
    // take its pointer.
    explicit TestHub(QObject* parent)
        : QObject(parent),
          m_log(new CallLog(this)),
          m_preview(new TestPreview(m_log, this)),
          m_login(new TestLogin(m_log, this)),
          m_deviceDouble(new TestDevice(this))
    {
    }
    QObject* previewObj() const { return m_preview; }
    QObject* loginObj() const { return m_login; }
    QObject* deviceObj() const { return m_device; }
    QObject* log() const { return m_log; }
    // Gives the pages the device hub, or takes it away.
    Q_INVOKABLE void setDeviceObjPresent(bool present)
    {
        // The same double is shown again each time, so its pageOperateMode survives being taken
        // away.
        m_device = present ? m_deviceDouble : nullptr;
        emit deviceObjChanged();
    }

signals:
    void deviceObjChanged();

private:
    CallLog* m_log;
    TestPreview* m_preview;
    TestLogin* m_login;
    TestDevice* m_deviceDouble;
    // Null at first: pages start without a device hub until setDeviceObjPresent(true).
    QObject* m_device = nullptr;
};
