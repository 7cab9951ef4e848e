// Broadcast delivery: registration rules, order, removal mid-broadcast and
// the sign-in state.
#include "ocltestmain.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <functional>

#include "app/qmlregistration.h"
#include "shell/abstractobject.h"
#include "shell/informationnotifier.h"

namespace {
QStringList g_calls;

class Observer : public AbstractObject
{
public:
    explicit Observer(const QString& name) : AbstractObject(0), m_name(name) {}
    void createInit() override {}
    void afterPageLoadInit() override {}
    void bindDispatchObj(DispatchObj*) override {}
    void appAboutToQuit() override {}
    void handleNotifyMessage(NotifyMessage* message) override
    {
        // The record is written before the callback runs, so an observer that removes itself in
        // onMessage still appears for that message. Command and flag are written as numbers:
        // "c:4:0" is observer c receiving KeyPress with flag 0.
        g_calls << QStringLiteral("%1:%2:%3").arg(m_name).arg(message->command).arg(message->flag);
        if (onMessage)
            onMessage();
    }
    void disable() { setEnabled(false); }

    // Optional; when it is empty the observer only records the message.
    std::function<void()> onMessage;

private:
    QString m_name;
};
}

class TestInformationNotifier : public QObject
{
    Q_OBJECT
private slots:
    void init() { g_calls.clear(); }

    void registration()
    {
        InformationNotifier* n = InformationNotifier::instance();
        QVERIFY(!n->addObserver(nullptr));
        Observer a("a"); // registered by its constructor
        // A second registration of the same observer is refused, as is a second removal below.
        // After a removal the observer can be added again.
        QVERIFY(!n->addObserver(&a));
        QVERIFY(n->removeObserver(&a));
        QVERIFY(!n->removeObserver(&a));
        QVERIFY(n->addObserver(&a));
    }

    void deliveryOrderAndDisabled()
    {
        // The names are deliberately out of alphabetical order, so the expected "c", "b" can only
        // come from the order of registration. The disabled a in between is passed over.
        Observer c("c"), a("a"), b("b");
        a.disable();
        NotifyMessage m;
        m.command = NotifyCommand::KeyPress;
        InformationNotifier::instance()->notifyAll(&m);
        QCOMPARE(g_calls, QStringList({"c:4:0", "b:4:0"}));
    }

    void removalDuringBroadcast()
    {
        auto* a = new Observer("a");
        auto* b = new Observer("b");
        auto* c = new Observer("c");
        auto* d = new Observer("d");
        // b leaves by itself, and deletes c, which comes later.
        b->onMessage = [&] {
            InformationNotifier::instance()->removeObserver(b);
            delete c;
            c = nullptr;
        };
        NotifyMessage m;
        m.command = NotifyCommand::CameraRenamed;
        InformationNotifier::instance()->notifyAll(&m);
        // The broadcast must neither call the deleted c nor skip d, even though two entries before
        // d vanished while it was under way.
        QCOMPARE(g_calls, QStringList({"a:5:0", "b:5:0", "d:5:0"}));
        g_calls.clear();
        // A second round shows that the removals last: b still exists but no longer receives
        // anything.
        InformationNotifier::instance()->notifyAll(&m);
        QCOMPARE(g_calls, QStringList({"a:5:0", "d:5:0"}));
        delete a;
        delete b;
        delete d;
    }

    void loginWritesAlwaysBroadcast()
    {
        InformationNotifier* n = InformationNotifier::instance();
        Observer o("o");
        QSignalSpy changed(n, &InformationNotifier::loginChanged);
        n->setIsLogin(true);
        // Writing the value it already has still emits the signal and broadcasts again; the flag
        // in the message carries the new state.
        n->setIsLogin(true);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(g_calls, QStringList({"o:1:1", "o:1:1"}));

        // The same from QML.
        registerOclQmlTypes();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.15\nimport InformationNotifier 1.0\n"
                          "QtObject { Component.onCompleted: { InformationNotifier.isLogin = false;"
                          " InformationNotifier.isLogin = false } }",
                          QUrl());
        // Only the call list is cleared. The spy keeps its two earlier signals, so the two writes
        // from QML bring its count to 4.
        g_calls.clear();
        // Component.onCompleted runs within create(), so both writes are done when it returns.
        QScopedPointer<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(changed.count(), 4);
        QCOMPARE(g_calls, QStringList({"o:1:0", "o:1:0"}));
        QVERIFY(!n->isLogin());
    }

    void messageBoxInfo()
    {
        InformationNotifier* n = InformationNotifier::instance();
        QSignalSpy spy(n, &InformationNotifier::messageBoxInfoChanged);
        n->setMessageBoxInfo("t", "c", InformationNotifier::EcancelType);
        // Identical contents are announced again, so the same message box can be requested twice
        // in a row.
        n->setMessageBoxInfo("t", "c", InformationNotifier::EcancelType);
        QCOMPARE(spy.count(), 2);
        // The type arrives in the list as its plain number, 2 for EcancelType.
        QCOMPARE(n->messageBoxInfo(), QVariantList({"t", "c", 2}));
    }

    void otherThreadRefused()
    {
        Observer o("o");
        NotifyMessage m;
        m.command = NotifyCommand::VolumeSetResult;
        QThread* t = QThread::create([&] { InformationNotifier::instance()->notifyAll(&m); });
        // Must be set up before the thread starts. It also makes the test fail if the warning
        // never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("notifyAll.*refused"));
        t->start();
        // The thread uses the local message by reference, so it has to finish before this function
        // returns.
        QVERIFY(t->wait(5000));
        delete t;
        QVERIFY(g_calls.isEmpty());
    }
};

OCL_TEST_MAIN(TestInformationNotifier)
#include "tst_informationnotifier.moc"
