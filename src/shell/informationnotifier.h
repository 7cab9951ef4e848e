#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QVariantList>

#include "records/notifymessage.h"

class AbstractObject;

// Hands broadcasts synchronously to every registered, enabled hub object,
// holds the signed-in state and carries message-box requests to the main page.
// GUI thread only.
class InformationNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLogin READ isLogin WRITE setIsLogin NOTIFY loginChanged)
    Q_PROPERTY(QVariantList messageBoxInfo READ messageBoxInfo NOTIFY messageBoxInfoChanged)
public:
    enum MessageBoxType { EgenerateType = 0, EokType = 1, EcancelType = 2 };
    Q_ENUM(MessageBoxType)

    static InformationNotifier* instance();

    bool addObserver(AbstractObject* observer);
    bool removeObserver(AbstractObject* observer);
    // Delivers to the observers registered when the call starts, in
    // registration order, skipping any that leave meanwhile.
    void notifyAll(NotifyMessage* message);

    bool isLogin() const { return m_loginMessage.flag; }
    void setIsLogin(bool login);

    QVariantList messageBoxInfo() const { return m_messageBoxInfo; }
    Q_INVOKABLE void setMessageBoxInfo(const QString& title, const QString& content, const int& type);

signals:
    void loginChanged();
    void messageBoxInfoChanged();
    void openSettingPage();
    void mouseReleaseEventChanged(QPoint pos);

private:
    InformationNotifier() = default;
    bool onGuiThread(const char* what) const;

    struct Entry
    {
        AbstractObject* object;
        quint64 serial;
    };
    QList<Entry> m_observers;
    quint64 m_nextSerial = 1;
    NotifyMessage m_loginMessage;
    QVariantList m_messageBoxInfo;
};
