/*
 * Keeps a list of observers and calls them one after another, inside the broadcasting call. The
 * signed-in flag lives in the message that setIsLogin broadcasts, so the state and the news of it
 * cannot differ. Registering, leaving and broadcasting pass onGuiThread first and do nothing when
 * it refuses. Each registration gets its own serial, by which notifyAll finds it again while
 * handlers change the list.
 */
#include "shell/informationnotifier.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include "shell/abstractobject.h"

InformationNotifier* InformationNotifier::instance()
{
    // Lives until the process ends; QML receives it with C++ ownership.
    static InformationNotifier* s_instance = new InformationNotifier;
    return s_instance;
}

bool InformationNotifier::onGuiThread(const char* what) const
{
    // Before the application object exists there is no thread to compare with, so the call is let
    // through.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        qWarning() << "InformationNotifier::" << what << "refused: called from a thread other than the GUI thread";
        return false;
    }
    return true;
}

bool InformationNotifier::addObserver(AbstractObject* observer)
{
    if (!observer || !onGuiThread("addObserver"))
        return false;
    for (const Entry& e : qAsConst(m_observers)) {
        if (e.object == observer)
            return false;
    }
    // A new serial per registration tells an observer that left and came back during a broadcast
    // from the entry that broadcast copied.
    m_observers.append({observer, m_nextSerial++});
    return true;
}

bool InformationNotifier::removeObserver(AbstractObject* observer)
{
    if (!observer || !onGuiThread("removeObserver"))
        return false;
    for (int i = 0; i < m_observers.size(); ++i) {
        if (m_observers.at(i).object == observer) {
            m_observers.removeAt(i);
            return true;
        }
    }
    return false;
}

void InformationNotifier::notifyAll(NotifyMessage* message)
{
    if (!message || !onGuiThread("notifyAll"))
        return;
    // A handler may add or remove observers, which would upset a loop over m_observers itself.
    const QList<Entry> snapshot = m_observers;
    for (const Entry& wanted : snapshot) {
        // Only observers still registered under the same registration.
        AbstractObject* target = nullptr;
        for (const Entry& e : qAsConst(m_observers)) {
            if (e.serial == wanted.serial) {
                target = e.object;
                break;
            }
        }
        if (target && target->isEnabled())
            target->handleNotifyMessage(message);
    }
}

void InformationNotifier::setIsLogin(bool login)
{
    if (!onGuiThread("setIsLogin"))
        return;
    // Stored before the signal and the broadcast, so isLogin() already gives the new value in
    // both. Setting the same value again announces it again.
    m_loginMessage.flag = login;
    m_loginMessage.command = NotifyCommand::SignIn;
    emit loginChanged();
    notifyAll(&m_loginMessage);
}

void InformationNotifier::setMessageBoxInfo(const QString& title, const QString& content, const int& type)
{
    m_messageBoxInfo = QVariantList{title, content, type};
    emit messageBoxInfoChanged();
}
