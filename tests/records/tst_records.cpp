/*
 * Checks the plain data records passed between the program's parts: DeviceMessage, the
 * DeviceTreeItem nodes that hold one, NotifyMessage, VideoInformation and RequestMessageData. A
 * table of setters and getters, members(), drives the DeviceMessage tests, so copying, resetting
 * and the property list are checked field by field from one source. The tree tests watch ownership
 * through QPointer and deliver deferred deletes by hand to see which nodes die and when. The last
 * test sends three records from a worker thread to a Receiver through queued calls and compares
 * what arrives.
 */
#include <QJsonObject>
#include <QMetaProperty>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

#include "ocltestmain.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "records/notifymessage.h"
#include "records/videoinformation.h"
#include "requestmessagedata.h"

namespace {

// Access to one DeviceMessage field without its type, so that fields of different types fit in one
// table and one loop can treat them all.
struct Member
{
    std::function<void(DeviceMessage&)> set; // a value other than the default
    // Wraps the value in a QVariant, which makes fields of any type comparable with the same
    // operator.
    std::function<QVariant(const DeviceMessage&)> get;
};

// Makes a table entry from a field name, used both as text and as the member accessed, so a
// renamed field stops the build here. Commas in a value must stand inside parentheses, as in the
// QJsonObject entries, because braces alone do not keep the preprocessor from splitting the
// argument.
#define OCL_MEMBER(name, value)                                                          \
    {                                                                                    \
        #name, Member{[](DeviceMessage& d) { d.name = value; },                          \
                      [](const DeviceMessage& d) { return QVariant::fromValue(d.name); }} \
    }

// Each value has to differ from the field's default, otherwise a copy that skipped the field would
// go unnoticed. That is why networkMode, which defaults to 1, is set to 0 while the flags are set
// to true.
const std::vector<std::pair<const char*, Member>>& members()
{
    // Built on the first call and kept for the whole run, so the pointers that member() returns
    // and the names used as row tags stay valid.
    static const std::vector<std::pair<const char*, Member>> all = {
        OCL_MEMBER(uid, QByteArray("UID-0001")),
        OCL_MEMBER(pwd, QByteArray("p2p-password")),
        OCL_MEMBER(deviceType, 1),
        OCL_MEMBER(videoIndex, 1),
        OCL_MEMBER(ip, QStringLiteral("192.168.1.20")),
        OCL_MEMBER(deviceName, QStringLiteral("门口")),
        OCL_MEMBER(deviceModel, QStringLiteral("C6")),
        OCL_MEMBER(deviceVersion, QStringLiteral("1.2.3")),
        OCL_MEMBER(mac, QStringLiteral("00:11:22:33:44:55")),
        OCL_MEMBER(currentSsid, QStringLiteral("home")),
        OCL_MEMBER(floodlight, 2),
        OCL_MEMBER(flipmirror, 3),
        OCL_MEMBER(mobileDetection, 4),
        OCL_MEMBER(soundDetection, 5),
        OCL_MEMBER(humanoidDetection, 1),
        OCL_MEMBER(humanoidDetectionSensitivity, 6),
        OCL_MEMBER(vehicleDetection, 7),
        OCL_MEMBER(msgpushEnable, 1),
        OCL_MEMBER(msgpushSchedule, QJsonObject({{QStringLiteral("start"), 1}})),
        OCL_MEMBER(newMsgpushSchedule, QJsonObject({{QStringLiteral("end"), 2}})),
        OCL_MEMBER(isSelect, true),
        OCL_MEMBER(isOnLine, true),
        OCL_MEMBER(networkMode, 0),
        OCL_MEMBER(isSupportHumanoidDetection, true),
        OCL_MEMBER(isShareDevice, true),
        OCL_MEMBER(isSupportClarity, true),
        OCL_MEMBER(isSupportIntercom, true),
        OCL_MEMBER(isSupportWheelControlPtz, true),
        OCL_MEMBER(isSupportPlayBack, true),
        OCL_MEMBER(isSupportMsgPush, true),
        OCL_MEMBER(isSupportCloundStore, true),
        OCL_MEMBER(isSupportMobileDetection, true),
        OCL_MEMBER(isSupportImageRollovers, true),
        OCL_MEMBER(isSupportNightVisionSwitch, true),
        OCL_MEMBER(isSupportSoundDetection, true),
        OCL_MEMBER(isSupportVehicleDetection, true),
        OCL_MEMBER(isSupportMultipleDetectEvents, true),
        OCL_MEMBER(isSupportVideoSignRed, true),
        OCL_MEMBER(errorTips, QStringLiteral("添加失败")),
        OCL_MEMBER(isSupportScreenshot3MillionPixels, true),
        OCL_MEMBER(isSupportScreenshot5MillionPixels, true),
        OCL_MEMBER(isSupportVolumeSetting, true),
    };
    return all;
}

const Member* member(const QByteArray& name)
{
    for (const auto& m : members()) {
        // Compares the text and not the address, since one side is a QByteArray. An unknown name
        // falls through to null, which the callers verify.
        if (name == m.first)
            return &m.second;
    }
    return nullptr;
}

// Counts every signal an object emits.
class SignalCounter
{
public:
    explicit SignalCounter(QObject* object)
    {
        const QMetaObject* mo = object->metaObject();
        // Starts behind QObject's own methods, so destroyed and objectNameChanged are not counted.
        // Signals of classes between QObject and the object's class are included.
        for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
            if (mo->method(i).methodType() == QMetaMethod::Signal)
                m_spies.emplace_back(new QSignalSpy(object, mo->method(i)));
        }
    }
    // Adds up the counts since construction. A result of 0 therefore means that nothing was
    // emitted in the whole span the counter has existed.
    int total() const
    {
        int n = 0;
        for (const auto& s : m_spies)
            n += s->count();
        return n;
    }

private:
    // The spies are held by pointer because QSignalSpy can be neither copied nor moved.
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

// Names of the direct children in order. A list element that holds no node is shown as <null>
// instead of being dereferenced.
QStringList labels(const DeviceTreeItem& node)
{
    QStringList out;
    for (int i = 0; i < node.childCount(); ++i)
        out << (node.child(i) ? node.child(i)->deviceName() : QStringLiteral("<null>"));
    return out;
}

// Receives records through queued connections.
class Receiver : public QObject
{
    Q_OBJECT
public:
    NotifyMessage notify;
    VideoInformation video;
    RequestMessageData request;
    // The thread in which takeNotify() ran, kept to prove that the call was handed over and not
    // made directly from the sender's thread.
    QThread* notifyThread = nullptr;
    // Shared by the three slots, so the test can wait for a single number.
    int received = 0;

public slots:
    // Takes its argument by value and the two below by const reference. Qt treats both forms as
    // the same signature, so Q_ARG with the plain type name finds them all.
    void takeNotify(NotifyMessage m) { notify = m; notifyThread = QThread::currentThread(); ++received; }
    void takeVideo(const VideoInformation& v) { video = v; ++received; }
    void takeRequest(const RequestMessageData& r) { request = r; ++received; }
};

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    void typeIds();

    void deviceMessageMembers_data();
    void deviceMessageMembers();
    void deviceMessageProperties();
    void deviceMessageIsSelectAlwaysEmits();

    void treeOperations_data();
    void treeOperations();
    void treeRow();
    void treeDestroyDeletesDescendants();
    void treeSettersAndReset();

    void notifyResetKeepsData();
    void videoInformationDefaults();
    void queuedAcrossThreads();
};

void TestRecords::typeIds()
{
    DeviceMessage dm;
    DeviceTreeItem item;
    NotifyMessage nm;
    VideoInformation vi;
    // The cast makes the call go through the base class, the way code that knows just
    // BaseDataStruct would ask for the type.
    QCOMPARE(static_cast<BaseDataStruct&>(nm).type(), 1);
    QCOMPARE(static_cast<BaseDataStruct&>(vi).type(), 5);
    QCOMPARE(static_cast<BaseDataStruct&>(dm).type(), 6);
    QCOMPARE(static_cast<BaseDataStruct&>(item).type(), 7);
    // Looked up by name, which succeeds only for types that have been registered under exactly
    // this spelling, star included.
    QVERIFY(QMetaType::type("DeviceMessage*") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("DeviceTreeItem*") != QMetaType::UnknownType);
    QVERIFY(dm.parent() == nullptr);
}

void TestRecords::deviceMessageMembers_data()
{
    QTest::addColumn<QByteArray>("name");
    // One row per field, so a failure names the field in its tag.
    for (const auto& m : members())
        QTest::newRow(m.first) << QByteArray(m.first);
    // Guards against an entry lost from the table; adding one means raising this number.
    QCOMPARE(int(members().size()), 42);
}

// For one field, checks that copyFrom() and assign() carry it over and that reset() restores its
// default. The default is read from an untouched object rather than written down here, apart from
// networkMode, whose default is not zero.
void TestRecords::deviceMessageMembers()
{
    QFETCH(QByteArray, name);
    const Member* m = member(name);
    QVERIFY(m);
    const DeviceMessage fresh;
    const QVariant def = m->get(fresh);
    if (name == "networkMode")
        QCOMPARE(def.toInt(), 1);

    DeviceMessage source;
    m->set(source);
    // Checks the table itself: with a value equal to the default, the comparisons below would pass
    // even if the field were never copied.
    QVERIFY2(m->get(source) != def, "the table's value must differ from the default");

    DeviceMessage copy;
    // Created before copyFrom() and read at the very end, so the single zero covers both
    // copyFrom() and reset(): neither may emit a signal.
    SignalCounter counter(&copy);
    copy.copyFrom(&source);
    QCOMPARE(m->get(copy), m->get(source));
    DeviceMessage assigned;
    assigned.assign(&source);
    QCOMPARE(m->get(assigned), m->get(source));

    // copyFrom copies everything, not just this member: all others stay at
    // their defaults in both.
    for (const auto& other : members())
        QCOMPARE(other.second.get(copy), other.second.get(source));

    copy.reset();
    QCOMPARE(m->get(copy), def);
    QCOMPARE(counter.total(), 0);
}

void TestRecords::deviceMessageProperties()
{
    // The order counts, since the comparison is against the order of declaration. Fields such as
    // pwd and deviceType are in members() but not here, so exposing them as properties would fail
    // this test.
    const QList<QByteArray> expected = {
        "uid", "ip", "mac", "deviceModel", "deviceName", "deviceVersion", "isSelect", "isOnLine",
        "isShareDevice", "isSupportClarity", "isSupportIntercom", "isSupportWheelControlPtz",
        "isSupportPlayBack", "isSupportMsgPush", "isSupportCloundStore", "videoIndex", "errorTips",
        "networkMode", "currentSsid", "floodlight", "flipmirror", "isSupportVehicleDetection",
        "isSupportNightVisionSwitch", "isSupportImageRollovers", "isSupportMobileDetection",
        "isSupportSoundDetection", "isSupportHumanoidDetection", "mobileDetection", "soundDetection",
        "humanoidDetectionSensitivity", "humanoidDetection", "vehicleDetection", "msgpushEnable",
        "isSupportVolumeSetting"};
    const QMetaObject& mo = DeviceMessage::staticMetaObject;
    QList<QByteArray> names;
    // Starts at propertyOffset() to leave out inherited properties such as objectName.
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i)
        names << mo.property(i).name();
    QCOMPARE(names, expected);

    DeviceMessage dm;
    // With all fields set away from their defaults, a property that returns a default instead of
    // its field is caught.
    for (const auto& m : members())
        m.second.set(dm);
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        const QByteArray name = p.name();
        // Just isSelect can be written from outside; the other properties are read-only.
        QCOMPARE(p.isWritable(), name == "isSelect");
        QVERIFY2(p.hasNotifySignal(), name.constData());
        // The signal name follows from the property name, so ip must announce itself with
        // ipChanged.
        QCOMPARE(p.notifySignal().name(), name + "Changed");
        // Each property reads its member (uid as text).
        const Member* m = member(name);
        QVERIFY2(m, name.constData());
        // The field uid is a byte array while the property delivers a string, so the expected
        // value is converted first. The other properties must return the field as it is.
        const QVariant expectedValue = name == "uid" ? QVariant(QString::fromLatin1(dm.uid)) : m->get(dm);
        QCOMPARE(dm.property(name.constData()), expectedValue);
    }
}

void TestRecords::deviceMessageIsSelectAlwaysEmits()
{
    DeviceMessage dm;
    QSignalSpy spy(&dm, &DeviceMessage::isSelectChanged);
    // The value is already false, yet the write must emit. Two further writes of true bring the
    // count to 3, so the setter does not compare with the old value.
    QVERIFY(dm.setProperty("isSelect", false));
    QCOMPARE(spy.count(), 1);
    dm.setIsSelect(true);
    dm.setIsSelect(true);
    QCOMPARE(spy.count(), 3);
    QVERIFY(dm.isSelect);
    // Writing a read-only property must report failure and leave the field empty.
    QVERIFY(!dm.setProperty("ip", QStringLiteral("10.0.0.1")));
    QVERIFY(dm.ip.isEmpty());
}

// What first and count mean depends on op. For removeChildren they are the range. For child, first
// is the row, and a count of 1 asks for an extra null element at row 4. For removeChild, first
// picks the child, with -1 standing for a node from elsewhere and -2 for null.
void TestRecords::treeOperations_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("remaining"); // for child(): the one label or "<null>"
    const QStringList all = {"c0", "c1", "c2", "c3"};
    QTest::newRow("child(-1)") << "child" << -1 << 0 << QStringList{"<null>"};
    QTest::newRow("child(0)") << "child" << 0 << 0 << QStringList{"c0"};
    QTest::newRow("child(3)") << "child" << 3 << 0 << QStringList{"c3"};
    QTest::newRow("child(count)") << "child" << 4 << 0 << QStringList{"<null>"};
    QTest::newRow("child(not a node)") << "child" << 4 << 1 << QStringList{"<null>"};
    QTest::newRow("removeChildren(1,2)") << "removeChildren" << 1 << 2 << QStringList{"c0", "c3"};
    QTest::newRow("removeChildren(0,4)") << "removeChildren" << 0 << 4 << QStringList{};
    // Rows 3 and 4 are asked for but row 3 is the last one. The call is refused as a whole, so c3
    // stays.
    QTest::newRow("removeChildren(3,2)") << "removeChildren" << 3 << 2 << all;
    QTest::newRow("removeChildren(-1,1)") << "removeChildren" << -1 << 1 << all;
    QTest::newRow("removeChildren(2,0)") << "removeChildren" << 2 << 0 << all;
    QTest::newRow("removeChild(c2)") << "removeChild" << 2 << 0 << QStringList{"c0", "c1", "c3"};
    QTest::newRow("removeChild(stranger)") << "removeChild" << -1 << 0 << all;
    QTest::newRow("removeChild(null)") << "removeChild" << -2 << 0 << all;
}

void TestRecords::treeOperations()
{
    QFETCH(QString, op);
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(QStringList, remaining);

    // Created with new so that it can be deleted before the test ends and the fate of its children
    // checked afterwards.
    auto* root = new DeviceTreeItem;
    QList<QPointer<DeviceTreeItem>> kids;
    for (int i = 0; i < 4; ++i) {
        auto* c = new DeviceTreeItem(root);
        c->setDeviceName(QStringLiteral("c%1").arg(i));
        root->appendChild(c);
        kids << c;
    }
    // Created after the four appends, so it records just what the operation under test emits.
    QSignalSpy listSpy(root, &DeviceTreeItem::childListChanged);

    if (op == QLatin1String("child")) {
        if (count == 1) {
            // An element that holds no node reads as null.
            root->appendChild(nullptr);
            QCOMPARE(root->childCount(), 5);
        }
        DeviceTreeItem* c = root->child(first);
        QCOMPARE(c ? c->deviceName() : QStringLiteral("<null>"), remaining.value(0));
    } else {
        // A node that root does not list. Trying to remove it must neither change the list nor
        // delete it, which is checked further down.
        QPointer<DeviceTreeItem> stranger = new DeviceTreeItem;
        if (op == QLatin1String("removeChildren"))
            root->removeChildren(first, count);
        else
            root->removeChild(first >= 0 ? kids.at(first).data() : first == -1 ? stranger.data() : nullptr);
        QCOMPARE(labels(*root), remaining);
        // Removing children at node level is silent, unlike appending.
        QCOMPARE(listSpy.count(), 0);
        // Removed nodes are deleted later and not inside the call, so the events have to be
        // delivered before counting survivors.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto& k : kids) {
            if (!k)
                continue;
            QVERIFY2(remaining.contains(k->deviceName()), "a remaining child was deleted");
        }
        int alive = 0;
        for (const auto& k : kids)
            alive += k ? 1 : 0;
        // Together with the loop above this pins down the survivors exactly: none of the remaining
        // nodes died, and none of the removed ones lived on. For removeChildren(1,2) two of the
        // four must be alive.
        QCOMPARE(alive, remaining.size());
        QVERIFY(stranger);
        delete stranger;
    }
    // Takes the remaining children along, and in the row with a null element it must cope with
    // that one as well.
    delete root;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const auto& k : kids)
        QVERIFY(!k);
}

void TestRecords::treeRow()
{
    DeviceTreeItem root;
    // A node without a parent reports row 0, not -1.
    QCOMPARE(root.row(), 0);
    QCOMPARE(root.itemParent(), nullptr);
    auto* a = new DeviceTreeItem(&root);
    auto* b = new DeviceTreeItem(&root);
    root.appendChild(a);
    root.appendChild(b);
    QCOMPARE(a->row(), 0);
    QCOMPARE(b->row(), 1);
    QCOMPARE(b->itemParent(), &root);
    DeviceTreeItem unlisted(&root); // names root as parent, not listed by it
    // The row is the position in the parent's list. A node that names a parent but was not
    // appended to it has no position and gives -1, and it does not add to the child count.
    QCOMPARE(unlisted.row(), -1);
    QCOMPARE(root.childCount(), 2);
    QCOMPARE(root.property("childCount").toInt(), 2);
    // The list holds variants with node pointers, so an element must convert back to the same
    // node.
    QCOMPARE(root.childList().value(1).value<DeviceTreeItem*>(), b);
}

// Deletion goes down one level at a time: a dying node schedules its children for deferred
// deletion. The child therefore outlives the delete of the root until the first pass, and the
// grandchild goes by the second.
void TestRecords::treeDestroyDeletesDescendants()
{
    auto* root = new DeviceTreeItem;
    auto* child = new DeviceTreeItem(root);
    root->appendChild(child);
    auto* grandchild = new DeviceTreeItem(child);
    child->appendChild(grandchild);
    QPointer<DeviceTreeItem> c(child), g(grandchild);

    delete root;
    QVERIFY(c);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!c);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!g);
}

void TestRecords::treeSettersAndReset()
{
    DeviceTreeItem parent;
    QSignalSpy parentSpy(&parent, &DeviceTreeItem::parentChanged);
    auto* node = new DeviceTreeItem(&parent);
    parent.appendChild(node);
    QCOMPARE(node->isVisible(), true);
    QCOMPARE(node->isPlaying(), false);
    QCOMPARE(node->deviceMessage()->networkMode, 1);

    QSignalSpy visible(node, &DeviceTreeItem::isVisibleChanged);
    // Both writes repeat the initial value true, and both must emit.
    node->setIsVisible(true);
    node->setIsVisible(true);
    QCOMPARE(visible.count(), 2);

    DeviceMessage msg;
    msg.uid = "UID-7";
    msg.pwd = "secret";
    QSignalSpy msgSpy(node, &DeviceTreeItem::deviceMsgChanged);
    // Remembers the node's own record to show that setDeviceMessage() fills it in place. Its
    // address must not change, so whoever holds the pointer sees the new values.
    DeviceMessage* held = node->deviceMessage();
    node->setDeviceMessage(&msg);
    QCOMPARE(msgSpy.count(), 1);
    QCOMPARE(node->deviceMessage(), held);
    QCOMPARE(held->uid, QByteArray("UID-7"));
    QCOMPARE(held->pwd, QByteArray("secret"));
    // Reads the uid through two property steps, node to record to text, the way a QML binding
    // does.
    QCOMPARE(node->property("deviceMessage").value<DeviceMessage*>()->property("uid").toString(),
             QStringLiteral("UID-7"));

    node->setDeviceName(QStringLiteral("lens"));
    node->setIsPlaying(true);
    auto* grand = new DeviceTreeItem(node);
    node->appendChild(grand);
    QPointer<DeviceTreeItem> g(grand);
    // Clears the name, the parent link and the child list, but leaves isPlaying and the device
    // record as they were.
    node->reset();
    QCOMPARE(node->childCount(), 0);
    QCOMPARE(node->itemParent(), nullptr);
    QVERIFY(node->deviceName().isEmpty());
    QCOMPARE(node->isPlaying(), true);
    QCOMPARE(held->uid, QByteArray("UID-7"));
    // Would carry out deletes that reset() had scheduled, so the check that follows proves there
    // were none.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(g); // reset does not delete the children
    // After reset() no node lists it any more, so the test has to delete it.
    delete grand;

    const QMetaObject& mo = DeviceTreeItem::staticMetaObject;
    QList<QByteArray> names, notifies;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        QVERIFY(!mo.property(i).isWritable());
        names << mo.property(i).name();
        notifies << mo.property(i).notifySignal().name();
    }
    QCOMPARE(names, (QList<QByteArray>{"childCount", "childList", "deviceName", "deviceMessage",
                                       "isVisible", "itemParent", "isPlaying"}));
    // Two signal names do not follow their property: deviceMessage is announced by
    // deviceMsgChanged and itemParent by parentChanged. Code that connects by name depends on
    // these spellings.
    QCOMPARE(notifies, (QList<QByteArray>{"childCountChanged", "childListChanged", "deviceNameChanged",
                                          "deviceMsgChanged", "isVisibleChanged", "parentChanged",
                                          "isPlayingChanged"}));
}

// The payload in data outlives reset(), while flag, command and both lists go back to their empty
// state. Whoever reuses a message must therefore set data again or expect the old value.
void TestRecords::notifyResetKeepsData()
{
    DeviceTreeItem item;
    NotifyMessage m;
    m.flag = true;
    m.command = NotifyCommand::CameraRenamed;
    m.setDeviceUidList({QStringLiteral("U1")});
    m.setParamList({QStringLiteral("1")});
    m.setData(QVariant::fromValue(&item));
    m.reset();
    QCOMPARE(m.flag, false);
    QCOMPARE(m.command, 0);
    QVERIFY(m.deviceUidList.isEmpty());
    QVERIFY(m.paramList.isEmpty());
    QCOMPARE(m.data.value<DeviceTreeItem*>(), &item);
}

void TestRecords::videoInformationDefaults()
{
    VideoInformation v;
    QCOMPARE(v.width, 0);
    QCOMPARE(v.height, 0);
    // The initial status is 1 and not 0, and reset() has to return to it. The test sets 0 in
    // between so that the difference shows.
    QCOMPARE(v.status, 1);
    QVERIFY(v.data.isEmpty());
    QVERIFY(v.errorString.isEmpty());
    v.width = 1920;
    v.height = 1080;
    v.status = 0;
    v.errorString = QStringLiteral("失败");
    // One and a half bytes per pixel: 1920 * 1080 * 3 / 2 = 3110400, the size checked in the copy.
    v.data = QByteArray(1920 * 1080 * 3 / 2, '\x10');
    // Copied before reset(), so the checks at the end show that clearing the original leaves the
    // copy's data, status and text alone.
    VideoInformation copy(v);
    QCOMPARE(copy.data.size(), 3110400);
    v.reset();
    QCOMPARE(v.width, 0);
    QCOMPARE(v.height, 0);
    QCOMPARE(v.status, 1);
    QVERIFY(v.data.isEmpty());
    QVERIFY(v.errorString.isEmpty());
    QCOMPARE(copy.status, 0);
    QCOMPARE(copy.errorString, QStringLiteral("失败"));
}

// Queued calls between threads work only if Qt knows the argument types, so this test fails if one
// of the three records is not registered. Fields are given values other than their defaults, so
// one that gets lost on the way shows up in the comparisons.
void TestRecords::queuedAcrossThreads()
{
    Receiver receiver;
    NotifyMessage n;
    n.flag = true;
    n.command = NotifyCommand::VolumeGetResult;
    n.setDeviceUidList({QStringLiteral("UID-1"), QStringLiteral("UID-2")});
    n.setParamList({QStringLiteral("UID-1"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("7")});
    n.setData(QStringLiteral("videoIndex1CaptureScreen1"));
    VideoInformation v;
    v.width = 3;
    v.height = 3;
    v.errorString = QStringLiteral("err");
    v.status = 0;
    v.data = QByteArray("0123456789ABCDE", 15);
    RequestMessageData r;
    r.timeout = 5000;
    r.type = 2;
    r.request.setUrl(QUrl(QStringLiteral("https://127.0.0.1:1/x")));
    r.body = "{\"a\":1}";
    r.result = 2;
    r.errorString = QStringLiteral("HTTP 500");
    r.tag = QStringLiteral("QueryDeviceMqttCluster");
    r.replyData = "<html/>";

    QThread worker;
    worker.start();
    QObject sender;
    // Gives the object to the worker, so that a function invoked on it runs in that thread.
    sender.moveToThread(&worker);
    QMetaObject::invokeMethod(&sender, [&] {
        QVERIFY(QMetaObject::invokeMethod(&receiver, "takeNotify", Qt::QueuedConnection, Q_ARG(NotifyMessage, n)));
        QVERIFY(QMetaObject::invokeMethod(&receiver, "takeVideo", Qt::QueuedConnection,
                                          Q_ARG(VideoInformation, v)));
        QVERIFY(QMetaObject::invokeMethod(&receiver, "takeRequest", Qt::QueuedConnection,
                                          Q_ARG(RequestMessageData, r)));
    }, Qt::BlockingQueuedConnection);
    worker.quit();
    // The worker has ended before a single slot has run. The posted calls carry their own copies
    // of the arguments and wait in the queue of the receiver's thread.
    worker.wait();
    // Runs the event loop of this thread until all three slots have been called, or fails at the
    // time limit.
    QTRY_COMPARE(receiver.received, 3);

    // The slot must have run in the receiver's thread, not in the worker that made the call.
    QCOMPARE(receiver.notifyThread, QThread::currentThread());
    QCOMPARE(receiver.notify.flag, true);
    QCOMPARE(receiver.notify.command, int(NotifyCommand::VolumeGetResult));
    QCOMPARE(receiver.notify.deviceUidList, n.deviceUidList);
    QCOMPARE(receiver.notify.paramList, n.paramList);
    QCOMPARE(receiver.notify.data, n.data);
    QCOMPARE(receiver.video.width, 3);
    QCOMPARE(receiver.video.height, 3);
    QCOMPARE(receiver.video.errorString, v.errorString);
    QCOMPARE(receiver.video.status, 0);
    QCOMPARE(receiver.video.data, v.data);
    QCOMPARE(receiver.request.timeout, 5000);
    QCOMPARE(receiver.request.type, 2);
    QCOMPARE(receiver.request.request.url(), r.request.url());
    QCOMPARE(receiver.request.body, r.body);
    QCOMPARE(receiver.request.result, 2);
    QCOMPARE(receiver.request.errorString, r.errorString);
    QCOMPARE(receiver.request.tag, r.tag);
    QCOMPARE(receiver.request.replyData, r.replyData);
}

OCL_TEST_CORE_MAIN(TestRecords)
#include "tst_records.moc"
