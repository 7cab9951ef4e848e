// The hub creates, binds, loads, quits and deletes its five objects in order.
#include "ocltestmain.h"

#include "account/loginobj.h"
#include "app/pagestylemanager.h"
#include "cloud/cloudobj.h"
#include "device/deviceobject.h"
#include "live/wall/videolistmodel.h"
#include "preview/previewobject.h"
#include "records/devicelistmodel.h"
#include "shell/dispatchobj.h"

namespace {
QStringList g_events;
// The life cycle test sets this once the hub is constructed and clears it after the delete, so the
// recorders can compare and query the hub while it is being destroyed. It stays null in the other
// test.
DispatchObj* g_hub = nullptr;

// Records each hook as "<name>:<hook>"; at destruction it also records which
// of the hub's getters are already null.
template <typename Base>
class Recording : public Base
{
public:
    explicit Recording(const QString& name) : m_name(name) {}
    // Each position stands for one getter, in creation order: a letter if it already returns null,
    // a dash if it still returns an object. While the device object goes, the result is
    // "D:dtor:PD---", since the preview and device getters are both cleared by then.
    ~Recording() override
    {
        QString nulls;
        if (g_hub) {
            nulls = QStringLiteral("%1%2%3%4%5")
                        .arg(g_hub->previewObj() ? '-' : 'P')
                        .arg(g_hub->deviceObj() ? '-' : 'D')
                        .arg(g_hub->loginObj() ? '-' : 'L')
                        .arg(g_hub->cloudObj() ? '-' : 'C')
                        .arg(g_hub->pageStyleManager() ? '-' : 'S');
        }
        g_events << m_name + QStringLiteral(":dtor:") + nulls;
    }
    void createInit() override { g_events << m_name + QStringLiteral(":createInit"); }
    void afterPageLoadInit() override { g_events << m_name + QStringLiteral(":afterPageLoadInit"); }
    void bindDispatchObj(DispatchObj* hub) override
    {
        // Compares the pointer itself, so binding to some other hub would show up as "other" in
        // the event list.
        g_events << m_name + QStringLiteral(":bind:") + (hub == g_hub ? "hub" : "other");
    }
    void appAboutToQuit() override { g_events << m_name + QStringLiteral(":quit"); }

private:
    QString m_name;
};

DispatchObj::Factory recordingFactory()
{
    DispatchObj::Factory f;
    // The event is recorded ahead of the construction, so "new:P" precedes anything the new object
    // records itself.
    f.preview = [] { g_events << "new:P"; return new Recording<PreviewObject>("P"); };
    f.device = [] { g_events << "new:D"; return new Recording<DeviceObject>("D"); };
    f.login = [] { g_events << "new:L"; return new Recording<LoginObj>("L"); };
    f.cloud = [] { g_events << "new:C"; return new Recording<CloudObj>("C"); };
    f.pageStyle = [] { g_events << "new:S"; return new Recording<PageStyleManager>("S"); };
    return f;
}

DispatchObj::Factory realFactory()
{
    DispatchObj::Factory f;
    f.preview = [] { return new PreviewObject; };
    f.device = [] { return new DeviceObject; };
    f.login = [] { return new LoginObj; };
    f.cloud = [] { return new CloudObj; };
    f.pageStyle = [] { return new PageStyleManager; };
    return f;
}
}

class TestDispatchObj : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function. It resets the global event list only;
    // m_changes and m_signalNames are filled by the life cycle test alone.
    void init() { g_events.clear(); }

    void lifeCycleFollowsCreationOrder()
    {
        auto* hub = new DispatchObj(recordingFactory());
        g_hub = hub;
        QVERIFY(!hub->previewObj() && !hub->deviceObj() && !hub->loginObj() && !hub->cloudObj()
                && !hub->pageStyleManager());

        QStringList changes;
        for (const char* sig : {"previewObjChanged", "deviceObjChanged", "loginObjChanged", "cloudObjChanged",
                                "pageStyleManagerChanged"}) {
            const QByteArray name(sig);
            // indexOfSignal needs the full signature, so "previewObjChanged" is looked up as
            // "previewObjChanged()". It returns -1 for an unknown name.
            const int index = hub->metaObject()->indexOfSignal((name + "()").constData());
            QVERIFY(index >= 0);
            // All five signals lead to one slot. Connecting by QMetaMethod allows the signal to be
            // picked by name at run time, and the stored index lets noteChange tell which one
            // fired.
            QObject::connect(hub, hub->metaObject()->method(index), this,
                             metaObject()->method(metaObject()->indexOfSlot("noteChange()")));
            m_signalNames.insert(index, QString::fromLatin1(name));
        }

        hub->createObjects();
        QCOMPARE(g_events, QStringList({"new:P", "P:createInit", "new:D", "D:createInit", "new:L", "L:createInit",
                                        "new:C", "C:createInit", "new:S", "S:createInit"}));
        // The order of the signals is not the creation order: the device change is announced
        // before the preview change, although the preview object is created first.
        QCOMPARE(m_changes, QStringList({"deviceObjChanged", "previewObjChanged", "loginObjChanged",
                                         "cloudObjChanged", "pageStyleManagerChanged"}));

        g_events.clear();
        hub->bindObjects();
        hub->afterPageLoadInit();
        hub->appAboutToQuit();
        // Each phase goes through all five objects before the next phase begins.
        QCOMPARE(g_events, QStringList({"P:bind:hub", "D:bind:hub", "L:bind:hub", "C:bind:hub", "S:bind:hub",
                                        "P:afterPageLoadInit", "D:afterPageLoadInit", "L:afterPageLoadInit",
                                        "C:afterPageLoadInit", "S:afterPageLoadInit", "P:quit", "D:quit",
                                        "L:quit", "C:quit", "S:quit"}));

        g_events.clear();
        // g_hub must still be set here, because the recorders' destructors ask the hub for its
        // getters during this delete.
        delete hub;
        g_hub = nullptr;
        // Each getter is null before its object goes, and stays null.
        QCOMPARE(g_events, QStringList({"P:dtor:P----", "D:dtor:PD---", "L:dtor:PDL--", "C:dtor:PDLC-",
                                        "S:dtor:PDLCS"}));
    }

    // The device hub hands its tree to the preview controller when it binds,
    // and the controller gives it to both walls at page load.
    void wallsGetTheDeviceTreeAtPageLoad()
    {
        DispatchObj hub(realFactory());
        hub.createObjects();
        hub.bindObjects();
        DeviceListModel* tree = hub.deviceObj()->deviceListModel();
        QVERIFY(tree);
        QCOMPARE(hub.previewObj()->deviceListModel(), tree);
        // Binding alone leaves the wall without a tree. Checking this first shows that it is the
        // page load step that passes the tree on.
        QVERIFY(!hub.previewObj()->onLineVideoListModel()->deviceListModel());
        hub.afterPageLoadInit();
        QCOMPARE(hub.previewObj()->onLineVideoListModel()->deviceListModel(), tree);
        QCOMPARE(hub.previewObj()->lanVideoListModel()->deviceListModel(), tree);
        hub.appAboutToQuit();
    }

public slots:
    // Public on purpose of Qt Test's rules: private slots are run as test functions, and this one
    // must run only when a signal calls it. senderSignalIndex gives the index under which the
    // signal was stored, and without a calling signal there would be no name to find.
    void noteChange() { m_changes << m_signalNames.value(senderSignalIndex()); }

private:
    // Signal index in the hub's meta object to signal name, without the parentheses.
    QMap<int, QString> m_signalNames;
    QStringList m_changes;
};

OCL_TEST_MAIN(TestDispatchObj)
#include "tst_dispatchobj.moc"
