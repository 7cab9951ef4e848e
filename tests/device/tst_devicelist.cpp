// The device hub's account device list against the cloud simulator: what an
// entry becomes in the tree, paging, in-place updates, the removal of
// unlisted cameras and what prevents it, sign-out and restarts during a
// page, the checks before a request, the update check timer, cloud renames,
// names, the media file operations and destruction during a refresh.
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "account/loginobj.h"
#include "accountcloud.h"
#include "device/deviceobject.h"
#include "logcapture.h"
#include "ocltestmain.h"
#include "records/devicelistmodel.h"
#include "records/devicetreeitem.h"
#include "records/notifymessage.h"
#include "shell/configuremanager.h"
#include "shell/informationnotifier.h"

using namespace devicetest;

namespace {
// Prefix of kCleanEnd, so waitForEnd finds either kind of ending with it. A test then tells them
// apart with startsWith(kCleanEnd); any other ending has a reason after the prefix, such as
// "signed out" or "page cap".
const QString kEnded = QStringLiteral("device list refresh ended");
const QString kCleanEnd = QStringLiteral("device list refresh ended clean");

QString uidOf(int i)
{
    // Decimal, zero-padded to 16 digits: uidOf(1) is "ACCT0000000000000001". The fixed width keeps
    // one uid from being part of another, which matters where a log line is compared.
    return QStringLiteral("ACCT%1").arg(i, 16, 10, QLatin1Char('0'));
}

QJsonArray cameras(int count, int first = 1)
{
    // cameras(10, 2) gives the uids 2 to 11, named "cam 2" to "cam 11". Every password starts with
    // "pw-", the mark that cleanup() looks for in the log, so a new test should keep that prefix
    // for its own passwords.
    QJsonArray list;
    for (int i = first; i < first + count; ++i)
        list.append(cameraEntry(uidOf(i), QStringLiteral("cam %1").arg(i), QStringLiteral("pw-%1").arg(i)));
    return list;
}

// Counts the broadcasts of one command.
class CommandSpy : public AbstractObject
{
public:
    // Counts from its construction on, so a test creates it right before the step whose broadcasts
    // it wants to count. The other overrides are empty.
    explicit CommandSpy(int command) : AbstractObject(0), m_command(command) {}
    void createInit() override {}
    void afterPageLoadInit() override {}
    void bindDispatchObj(DispatchObj*) override {}
    void handleNotifyMessage(NotifyMessage* message) override
    {
        // A null message and other commands are passed over without a count.
        if (message && message->command == m_command)
            ++count;
    }
    void appAboutToQuit() override {}
    int count = 0;

private:
    int m_command;
};
} // namespace

// Lets a CloudSimResponse be a test data column, as in renameResult_data. It has to stand outside
// the unnamed namespace and before the first use of the type in a column.
Q_DECLARE_METATYPE(CloudSimResponse)

class TestDeviceList : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, but init and cleanup around every data row, so each row gets
    // its own simulator and hub.
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name plus "_data" and calls the latter first
    // to build the rows. Renaming one of them alone breaks the pair.
    void entryTable_data();
    void entryTable();
    void pagingFollowsReplies();
    void emptyFirstPageTouchesNothing();
    void ignoredFromStopsAtCap();
    void secondRefreshUpdatesInPlace();
    void cleanEndRemovesUnlisted();
    void failureRemovesNothing_data();
    void failureRemovesNothing();
    void signOutDuringDelayedPage();
    void twoStartsOnePageInFlight();
    void signedOutSendsNothing();
    void missingUrlOrCredentials_data();
    void missingUrlOrCredentials();
    void twoSignInsOneUpdateCheck();
    void renameResult_data();
    void renameResult();
    void renameIgnoresBadInput();
    void nameRepeatOverAllCameras();
    void volumeResults();
    void deleteMediaFile_data();
    void deleteMediaFile();
    void openMediaFolder();
    void destroyDuringRefresh_data();
    void destroyDuringRefresh();

public slots:
    // QDesktopServices calls it by name through the meta-object, so it must stay a slot that takes
    // a QUrl. It is public because Qt Test looks for test functions among the private slots.
    void openedUrl(const QUrl& url) { m_openedUrls.append(url); }

private:
    // Returns a bool instead of checking by itself: QVERIFY leaves only the function it stands in,
    // so the test has to wrap the call to stop on failure.
    bool start(const CloudFixture::Settings& settings = CloudFixture::Settings());
    void signIn() { InformationNotifier::instance()->setIsLogin(true); }
    // Waits for the end of the running refresh; its log line.
    QString waitForEnd(int ms = 15000);
    QString refresh();
    // Parent node of the account's cameras; a two-lens camera has its lenses one level further
    // down. Needs a hub, so call it only after start().
    DeviceTreeItem* account() const { return m_hub->deviceListModel()->onLineBranch(); }
    DeviceTreeItem* node(const QString& uid) const;
    QStringList accountUids() const;
    bool logged(const QString& part);

    // Made in init() and deleted in cleanup(), while m_hub exists only after a successful start()
    // and may be deleted earlier by the test.
    AccountCloud* m_cloud = nullptr;
    DeviceObject* m_hub = nullptr;
    // Taking lines from LogCapture removes them there, so whoever takes them adds them here.
    // Otherwise logged() and the password check in cleanup() would not see them.
    QStringList m_log;
    QList<QUrl> m_openedUrls;
};

void TestDeviceList::initTestCase()
{
    qRegisterMetaType<CloudSimResponse>();
    ocltest::LogCapture::install(QtWarningMsg);
}

void TestDeviceList::init()
{
    m_cloud = new AccountCloud;
    m_log.clear();
    // Throws away what was logged before this row, so that an old "refresh ended" line cannot be
    // taken for a new one.
    ocltest::LogCapture::take();
}

bool TestDeviceList::start(const CloudFixture::Settings& settings)
{
    // The hub is built only once the simulator runs. On failure m_hub stays null, which the delete
    // in cleanup() accepts.
    if (!m_cloud->start(settings))
        return false;
    m_hub = new DeviceObject;
    m_hub->createInit();
    return true;
}

void TestDeviceList::cleanup()
{
    // The hub goes first, so the sign-out below no longer reaches it and it is gone before the
    // simulator that it sends requests to.
    delete m_hub;
    m_hub = nullptr;
    // The notifier is one shared instance that outlives the row; left signed in, it would change
    // the starting state of the next test.
    InformationNotifier::instance()->setIsLogin(false);
    delete m_cloud;
    m_cloud = nullptr;
    // Deferred deletes of the tree's nodes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No secret of a camera reaches the log.
    for (const QString& line : m_log + ocltest::LogCapture::takeTexts())
        QVERIFY2(!line.contains(QLatin1String("pw-")), qPrintable(line));
}

bool TestDeviceList::logged(const QString& part)
{
    // Moves the new lines into m_log and then searches everything since init(), so a line already
    // taken by waitForEnd is still found, and the method can be polled inside waitUntil.
    m_log += ocltest::LogCapture::takeTexts();
    for (const QString& line : qAsConst(m_log))
        if (line.contains(part))
            return true;
    return false;
}

QString TestDeviceList::waitForEnd(int ms)
{
    // Stays empty if no end is logged in time. An empty text fails both startsWith(kCleanEnd) and
    // the isEmpty check, so callers notice the time-out without a separate flag.
    QString end;
    ocltest::waitUntil(
        [&] {
            // Only newly taken lines are searched, never m_log, so the end of an earlier refresh
            // is not reported again. It follows that a call to logged() in between can take the
            // awaited line away.
            const QStringList fresh = ocltest::LogCapture::takeTexts();
            m_log += fresh;
            // Runs through all fresh lines but keeps the first end only. If two refreshes end, the
            // later one needs another way of waiting, as in twoStartsOnePageInFlight.
            for (const QString& line : fresh)
                if (line.contains(kEnded) && end.isEmpty())
                    end = line;
            return !end.isEmpty();
        },
        ms);
    return end;
}

QString TestDeviceList::refresh()
{
    // Expects a signed-in hub and an earlier refresh whose end was already waited for; a left-over
    // end line would be returned here at once.
    m_hub->slotHandleRequestDeviceList();
    return waitForEnd();
}

DeviceTreeItem* TestDeviceList::node(const QString& uid) const
{
    // Searches the camera level only, since the lens nodes carry the same uid as their camera.
    // Null if the uid is not listed.
    for (int i = 0; i < account()->childCount(); ++i)
        if (account()->child(i)->deviceMessage()->getUid() == uid)
            return account()->child(i);
    return nullptr;
}

QStringList TestDeviceList::accountUids() const
{
    // Keeps tree order and repeats, so a test can check both the order and that no camera appears
    // twice.
    QStringList uids;
    for (int i = 0; i < account()->childCount(); ++i)
        uids.append(account()->child(i)->deviceMessage()->getUid());
    return uids;
}

void TestDeviceList::entryTable_data()
{
    // Holds only the difference from the entry made by cameraEntry. The first row, for example,
    // sets an address and a network name and still expects the model and version of the base
    // entry.
    QTest::addColumn<QJsonObject>("patch");
    QTest::addColumn<int>("lenses"); // 0: not in the tree
    // Keys are property names of DeviceMessage and only those listed are compared. Rows with 0
    // lenses leave the map empty, since the test returns before it is read.
    QTest::addColumn<QVariantMap>("expected");

    // The baseline: an own camera with one lens. Later rows change one aspect each and name just
    // the properties that depend on it.
    QTest::newRow("own camera") << QJsonObject{{"morvik_info",
                                                QJsonObject{{"properties", QJsonObject{{"device_ip", "192.168.1.20"},
                                                                                       {"current_ssid", "attic"}}}}}}
                                << 1
                                << QVariantMap{{"deviceName", "Cam"},
                                               {"deviceModel", "OCL-C1"},
                                               {"deviceVersion", "01.02.03.04"},
                                               {"ip", "192.168.1.20"},
                                               {"isOnLine", true},
                                               {"isShareDevice", false},
                                               {"isSupportPlayBack", true},
                                               {"isSupportMsgPush", true},
                                               {"isSupportClarity", true},
                                               {"networkMode", 0},
                                               {"videoIndex", 0},
                                               {"currentSsid", "attic"},
                                               {"isSupportVolumeSetting", true}};
    // Either of the two 4G keys is enough by itself to keep a camera out of the tree, hence one
    // row for each.
    QTest::newRow("4G by the ICCID key")
        << QJsonObject{{"deviceFeatures", QJsonObject{{"network_signal_quality_iccid_imei_display", "Y"}}}} << 0
        << QVariantMap();
    QTest::newRow("4G by the 4G key") << QJsonObject{{"deviceFeatures", QJsonObject{{"whether_4G_device", "Y"}}}} << 0
                                      << QVariantMap();
    // Lens types 2 and 4 are left out of the tree, whereas type 1, in the "two lenses" row, gives
    // a camera with two children.
    QTest::newRow("doorbell 2") << QJsonObject{{"deviceFeatures", QJsonObject{{"binocular_lens_type", 2}}}} << 0
                                << QVariantMap();
    QTest::newRow("doorbell 4") << QJsonObject{{"deviceFeatures", QJsonObject{{"binocular_lens_type", 4}}}} << 0
                                << QVariantMap();
    // An entry that lacks one of its parts gives no node, and the refresh still has to end clean.
    // A null value in a patch removes the key; the empty object is tried as a separate case.
    QTest::newRow("no morvik_info") << QJsonObject{{"morvik_info", QJsonValue()}} << 0 << QVariantMap();
    QTest::newRow("empty morvik_info") << QJsonObject{{"morvik_info", QJsonObject()}} << 0 << QVariantMap();
    QTest::newRow("no properties") << QJsonObject{{"morvik_info", QJsonObject{{"properties", QJsonValue()}}}} << 0
                                   << QVariantMap();
    QTest::newRow("empty deviceFeatures") << QJsonObject{{"deviceFeatures", QJsonObject()}} << 0 << QVariantMap();
    QTest::newRow("no cs_info") << QJsonObject{{"cs_info", QJsonValue()}} << 0 << QVariantMap();
    QTest::newRow("empty cs_info") << QJsonObject{{"cs_info", QJsonObject()}} << 0 << QVariantMap();
    QTest::newRow("two lenses") << QJsonObject{{"deviceFeatures", QJsonObject{{"binocular_lens_type", 1}}}} << 2
                                << QVariantMap{{"deviceName", "Cam"}};
    // relation_type "2" makes the camera a shared one, whose features follow share_permissions:
    // 201 gives playback but no message push.
    QTest::newRow("shared with playback right")
        << QJsonObject{{"morvik_info", QJsonObject{{"relation_type", "2"}, {"share_permissions", QJsonArray{201}}}}}
        << 1 << QVariantMap{{"isShareDevice", true}, {"isSupportPlayBack", true}, {"isSupportMsgPush", false}};
    // The reverse of the row above: without 201 there is no playback, while the list 202, 205
    // gives message push.
    QTest::newRow("shared without playback right")
        << QJsonObject{{"morvik_info",
                        QJsonObject{{"relation_type", "2"}, {"share_permissions", QJsonArray{202, 205}}}}}
        << 1 << QVariantMap{{"isShareDevice", true}, {"isSupportPlayBack", false}, {"isSupportMsgPush", true}};
    // Turns off the switches that can also enable a detection, so the mask rows below show the
    // effect of record_algorithm_list alone.
    const QJsonObject switchesOff{{"motion_detection_switch", "N"},
                                  {"humanoid_detection_switch", "N"},
                                  {"image_rollovers", "N"},
                                  {"white_light_lamp_light_mode", "N"}};
    // 0x146 is binary 1 0100 0110, four bits set, and the row expects four kinds of detection from
    // them even though every switch is "N". Image rollover is not among them and stays off.
    QTest::newRow("detection mask 0x146")
        << QJsonObject{{"deviceFeatures", patched(switchesOff, {{"record_algorithm_list", 0x146}})}} << 1
        << QVariantMap{{"isSupportHumanoidDetection", true},
                       {"isSupportVehicleDetection", true},
                       {"isSupportMobileDetection", true},
                       {"isSupportSoundDetection", true},
                       {"isSupportImageRollovers", false}};
    // A copy, since switchesOff is shared with the row above. With neither mask nor switches, all
    // four detections must be off.
    QJsonObject withoutMask = switchesOff;
    withoutMask.insert("record_algorithm_list", QJsonValue(QJsonValue::Null)); // removes the key
    QTest::newRow("no detection mask") << QJsonObject{{"deviceFeatures", withoutMask}} << 1
                                       << QVariantMap{{"isSupportHumanoidDetection", false},
                                                      {"isSupportVehicleDetection", false},
                                                      {"isSupportMobileDetection", false},
                                                      {"isSupportSoundDetection", false}};
    // Mask 0 with the switches of the base entry untouched: humanoid and motion detection are
    // still on, sound detection is not.
    QTest::newRow("detection switches") << QJsonObject{{"deviceFeatures", QJsonObject{{"record_algorithm_list", 0}}}}
                                        << 1
                                        << QVariantMap{{"isSupportHumanoidDetection", true},
                                                       {"isSupportMobileDetection", true},
                                                       {"isSupportSoundDetection", false},
                                                       {"isSupportImageRollovers", true}};
    QTest::newRow("version 10.11.12.13")
        << QJsonObject{{"morvik_info", QJsonObject{{"properties", QJsonObject{{"device_version", 0x0A0B0C0D}}}}}} << 1
        << QVariantMap{{"deviceVersion", "10.11.12.13"}};
}

void TestDeviceList::entryTable()
{
    QFETCH(QJsonObject, patch);
    QFETCH(int, lenses);
    QFETCH(QVariantMap, expected);
    QVERIFY(start());
    const QString uid = uidOf(1);
    // The account has to be filled before signIn(), because the sign-in itself starts the first
    // refresh.
    m_cloud->setCameras(QJsonArray{patched(cameraEntry(uid, "Cam", "pw-entry"), patch)});
    signIn();
    QVERIFY(waitForEnd().startsWith(kCleanEnd));
    // The clean end was checked above, so an empty tree here means that the entry was left out,
    // not that the refresh failed.
    if (lenses == 0) {
        QCOMPARE(account()->childCount(), 0);
        return;
    }
    QCOMPARE(account()->childCount(), 1);
    DeviceTreeItem* camera = account()->child(0);
    QCOMPARE(camera->deviceName(), QStringLiteral("Cam"));
    const DeviceMessage* record = camera->deviceMessage();
    QCOMPARE(record->getUid(), uid);
    QCOMPARE(record->pwd, QByteArrayLiteral("pw-entry"));
    // Reads each value by property name; the key is also the failure message, so the output names
    // the property that differs.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(record->property(qPrintable(it.key())) == it.value(), qPrintable(it.key()));
    if (lenses == 1) {
        QCOMPARE(camera->childCount(), 0);
        QCOMPARE(record->deviceType, 0);
        return;
    }
    // deviceType is 0 for a camera with one lens and 1 for a camera with two.
    QCOMPARE(record->deviceType, 1);
    QCOMPARE(camera->childCount(), 2);
    // Fixed names of the two lens nodes, dome camera view and bullet camera view, in the order of
    // videoIndex 0 and 1.
    const QStringList names{QStringLiteral("球机画面"), QStringLiteral("枪机画面")};
    for (int lens = 0; lens < 2; ++lens) {
        DeviceTreeItem* child = camera->child(lens);
        QCOMPARE(child->deviceName(), names.at(lens));
        // Both lenses share the uid and password of their camera; videoIndex is what tells their
        // records apart.
        QCOMPARE(child->deviceMessage()->getUid(), uid);
        QCOMPARE(child->deviceMessage()->videoIndex, lens);
        QCOMPARE(child->deviceMessage()->pwd, QByteArrayLiteral("pw-entry"));
        QCOMPARE(child->itemParent(), camera);
    }
}

void TestDeviceList::pagingFollowsReplies()
{
    QVERIFY(start());
    // Starts at 9 so that the shared cameras do not repeat the uids 1 to 8 of the own ones; a
    // repeated uid would update a node instead of adding one.
    QJsonArray shared = cameras(5, 9);
    for (int i = 0; i < shared.size(); ++i)
        shared[i] = patched(shared[i].toObject(), {{"morvik_info", QJsonObject{{"relation_type", "2"}}}});
    m_cloud->setCameras(cameras(8), shared);
    // Needs the hub from start() and has to be in place before the sign-in, or the signal of the
    // first page could be missed.
    QSignalSpy refreshed(m_hub, &DeviceObject::signalRefreshDeviceListModel);
    signIn();
    QVERIFY(waitForEnd().startsWith(kCleanEnd));
    const QList<QJsonObject> bodies = m_cloud->listBodies();
    QCOMPARE(bodies.size(), 2); // the short second page ends the chain
    const QJsonObject header = bodies.at(0).value("header").toObject();
    QCOMPARE(header.value("token").toString(), kToken);
    QCOMPARE(header.value("user_id").toString(), kUserId);
    QCOMPARE(header.value("package_name").toString(), QStringLiteral("Corvane.oclToolsApp"));
    QVERIFY(header.value("seqno").isDouble());
    QCOMPARE(bodies.at(0).value("force_query_bind").toString(), QStringLiteral("1"));
    QCOMPARE(bodies.at(0).value("page").toObject(),
             (QJsonObject{{"mode", 1}, {"size", 10}, {"from", 0}, {"shareFrom", 0}}));
    // The first page held 10 of the 13 cameras, 8 own and 2 shared, so the next request carries
    // from 10 and shareFrom 2. The 3 left over are fewer than the page size.
    QCOMPARE(bodies.at(1).value("page").toObject(),
             (QJsonObject{{"mode", 1}, {"size", 10}, {"from", 10}, {"shareFrom", 2}}));
    QCOMPARE(account()->childCount(), 13);
    // One signal for each page that brought entries, here 10 and then 3. The clean end removed
    // nothing and so adds no third signal.
    QCOMPARE(refreshed.count(), 2);
    QCOMPARE(refreshed.at(0).at(0), QVariant(0));
    QVERIFY(logged(QStringLiteral("request device list size 10 from 10 shareFrom 2")));
}

void TestDeviceList::emptyFirstPageTouchesNothing()
{
    // No cameras are set, so the only page is empty. The refresh still counts as clean, but
    // neither the refresh signal nor a model reset may follow.
    QVERIFY(start());
    QSignalSpy refreshed(m_hub, &DeviceObject::signalRefreshDeviceListModel);
    QSignalSpy reset(m_hub->deviceListModel(), &QAbstractItemModel::modelAboutToBeReset);
    signIn();
    QVERIFY(waitForEnd().startsWith(kCleanEnd));
    QCOMPARE(m_cloud->listRequests(), 1);
    QCOMPARE(refreshed.count(), 0);
    QCOMPARE(reset.count(), 0);
}

void TestDeviceList::ignoredFromStopsAtCap()
{
    QVERIFY(start());
    // Set before the sign-in, since that starts the refresh the cap applies to.
    m_hub->setPageCapForTest(3);
    m_cloud->setCameras(cameras(10));
    CloudSimAccounts::Switches switches;
    // The simulator now answers every request with the same full page of 10. A short page never
    // comes, so nothing but the cap can end the chain, after 3 requests.
    switches.ignoreFrom = true;
    m_cloud->setSwitches(switches);
    signIn();
    const QString end = waitForEnd();
    QVERIFY2(end.contains(QLatin1String("page cap")), qPrintable(end));
    QCOMPARE(m_cloud->listRequests(), 3);
    QStringList uids = accountUids();
    QCOMPARE(uids.size(), 10);
    // Compared before and after: 10 both times means that the two repeated pages updated the
    // existing nodes instead of adding copies.
    uids.removeDuplicates();
    QCOMPARE(uids.size(), 10);
}

void TestDeviceList::secondRefreshUpdatesInPlace()
{
    QVERIFY(start());
    const QString one = uidOf(1);
    const QString two = uidOf(2);
    m_cloud->setCameras({cameraEntry(one, "one", "pw-1"), cameraEntry(two, "two", "pw-2", 2)});
    signIn();
    QVERIFY(waitForEnd().startsWith(kCleanEnd));
    // A QPointer turns null when its node is deleted. A plain pointer could by chance equal a new
    // node at the old address and hide that the node was replaced.
    QPointer<DeviceTreeItem> first = node(one);
    QPointer<DeviceTreeItem> second = node(two);
    QVERIFY(first && second);
    QPointer<DeviceTreeItem> lens0 = second->child(0);
    QPointer<DeviceTreeItem> lens1 = second->child(1);

    // The second camera is renamed and goes offline; the first comes twice.
    CommandSpy renames(NotifyCommand::CameraRenamed);
    QJsonObject renamed =
        patched(cameraEntry(two, "renamed", "pw-2", 2), {{"morvik_info", QJsonObject{{"is_online", "N"}}}});
    m_cloud->setCameras({cameraEntry(one, "one", "pw-1"), renamed, cameraEntry(one, "one", "pw-1")});
    QVERIFY(refresh().startsWith(kCleanEnd));
    // Carries out pending deleteLater calls now, so that a replaced node would really be gone and
    // its QPointer null in the comparisons below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(accountUids(), (QStringList{one, two}));
    QCOMPARE(node(one), first.data());
    QCOMPARE(node(two), second.data());
    QCOMPARE(second->child(0), lens0.data());
    QCOMPARE(second->child(1), lens1.data());
    // One broadcast for the renamed camera: none for its two lenses, and none for the other
    // camera, although that one was processed twice.
    QCOMPARE(renames.count, 1);
    QCOMPARE(second->deviceName(), QStringLiteral("renamed"));
    QCOMPARE(second->deviceMessage()->isOnLine, false);
    for (int lens = 0; lens < 2; ++lens) {
        // The lens record takes over the camera's name and online state, but the lens node keeps
        // its own display name, as the check after the loop shows.
        QCOMPARE(second->child(lens)->deviceMessage()->deviceName, QStringLiteral("renamed"));
        QCOMPARE(second->child(lens)->deviceMessage()->isOnLine, false);
        QCOMPARE(second->child(lens)->deviceMessage()->videoIndex, lens);
    }
    QCOMPARE(second->child(1)->deviceName(), QStringLiteral("枪机画面"));

    // A camera that now has one lens gets a node of its own kind.
    m_cloud->setCameras({cameraEntry(one, "one", "pw-1"), cameraEntry(two, "renamed", "pw-2")});
    QVERIFY(refresh().startsWith(kCleanEnd));
    QCOMPARE(accountUids(), (QStringList{one, two}));
    // The lens count cannot be changed on the existing node, so a one-lens node takes its place at
    // the same position in the order.
    QCOMPARE(node(two)->childCount(), 0);
    QCOMPARE(node(two)->deviceMessage()->deviceType, 0);
}

void TestDeviceList::cleanEndRemovesUnlisted()
{
    QVERIFY(start());
    m_cloud->setCameras(cameras(3));
    signIn();
    QVERIFY(waitForEnd().startsWith(kCleanEnd));
    QCOMPARE(account()->childCount(), 3);
    // 1 listed, 2 listed but incomplete, 3 gone.
    m_cloud->setCameras({cameraEntry(uidOf(1), "cam 1", "pw-1"),
                         patched(cameraEntry(uidOf(2), "cam 2", "pw-2"), {{"cs_info", QJsonValue()}})});
    // Created after the first refresh, so both spies count the second one alone.
    QSignalSpy refreshed(m_hub, &DeviceObject::signalRefreshDeviceListModel);
    QSignalSpy removed(m_hub->deviceListModel(), &QAbstractItemModel::rowsRemoved);
    const QString end = refresh();
    // Cuts off whatever precedes the message in the log line. The uid of camera 2 is in the list
    // although its entry is incomplete.
    QCOMPARE(end.mid(end.indexOf(kCleanEnd)),
             QStringLiteral("device list refresh ended clean, account uids: %1,%2").arg(uidOf(1), uidOf(2)));
    // Being listed is what keeps a camera. An entry without cs_info would not create a node, as in
    // entryTable, but it does protect the one already there; only camera 3 goes.
    QCOMPARE(accountUids(), (QStringList{uidOf(1), uidOf(2)}));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(refreshed.count(), 2); // the page, then the removal
    QCOMPARE(refreshed.last().at(0), QVariant(0));
}

void TestDeviceList::failureRemovesNothing_data()
{
    // Pages are counted from 1 in the three page columns, and 0 turns that failure off, as it does
    // for the cap.
    QTest::addColumn<int>("errorAtPage");
    QTest::addColumn<int>("failAtPage");
    QTest::addColumn<int>("fault"); // CloudSimResponse::Fault
    QTest::addColumn<int>("notArrayAtPage");
    QTest::addColumn<bool>("noListAtPage2");
    QTest::addColumn<int>("cap");
    // The enum is passed as int, so that the column needs no metatype of its own; the test casts
    // it back.
    const int none = int(CloudSimResponse::Fault::None);
    QTest::newRow("error code at page 2") << 2 << 0 << none << 0 << false << 0;
    QTest::newRow("500 at page 2") << 0 << 2 << int(CloudSimResponse::Fault::Html500) << 0 << false << 0;
    QTest::newRow("time-out at page 2") << 0 << 2 << int(CloudSimResponse::Fault::Stall) << 0 << false << 0;
    QTest::newRow("not JSON at page 2") << 0 << 2 << int(CloudSimResponse::Fault::NotJson) << 0 << false << 0;
    QTest::newRow("list not an array at page 2") << 0 << 0 << none << 2 << false << 0;
    QTest::newRow("no list at page 2") << 0 << 0 << none << 0 << true << 0;
    // With a cap of 1 the refresh stops after a full first page, so the list is incomplete even
    // though no request failed.
    QTest::newRow("page cap") << 0 << 0 << none << 0 << false << 1;
}

void TestDeviceList::failureRemovesNothing()
{
    QFETCH(int, errorAtPage);
    QFETCH(int, failAtPage);
    QFETCH(int, fault);
    QFETCH(int, notArrayAtPage);
    QFETCH(bool, noListAtPage2);
    QFETCH(int, cap);
    QVERIFY(start());
    // 12 cameras take two pages. The first refresh must load them all, which is why the failure is
    // switched on only afterwards.
    m_cloud->setCameras(cameras(12));
    signIn();
    QVERIFY(waitForEnd().startsWith(kCleanEnd));
    QCOMPARE(account()->childCount(), 12);

    // The 1st and the 12th are gone from the account; the first page renames the 2nd.
    QJsonArray left = cameras(10, 2);
    left[0] = cameraEntry(uidOf(2), "second", "pw-2");
    m_cloud->setCameras(left);
    CloudSimAccounts::Switches switches;
    switches.errorAtPage = errorAtPage;
    switches.failAtPage = failAtPage;
    switches.failFault = CloudSimResponse::Fault(fault);
    switches.notArrayAtPage = notArrayAtPage;
    m_cloud->setSwitches(switches);
    if (noListAtPage2) {
        // A hand-made first page, since the handler set below answers the list path in place of
        // the simulator's own logic.
        const QByteArray first =
            QJsonDocument(QJsonObject{{"error_code", "0"}, {"share_page_from", 0}, {"device_info_list", left}})
                .toJson(QJsonDocument::Compact);
        m_cloud->sim().setHandler("POST", kListPath, [first](const CloudSimRequest& r) {
            // from is 0 on the first page and 10 on the second. The second answer reports success
            // but has no device_info_list, and that must not pass for an empty last page.
            const bool second = r.json.object().value("page").toObject().value("from").toInt() > 0;
            return CloudSimResponse::json(second ? QByteArray(R"({"error_code":"0"})") : first);
        });
    }
    // Set after the first refresh, which needed two pages and would have been cut short by a cap
    // of 1.
    if (cap > 0)
        m_hub->setPageCapForTest(cap);
    const QString end = refresh();
    // Both halves count: an end must be logged, so the refresh does not hang, and it must not be a
    // clean one, since that would permit removal.
    QVERIFY2(!end.isEmpty() && !end.contains(kCleanEnd), qPrintable(end));
    QCOMPARE(account()->childCount(), 12);
    // Cameras 1 and 12 are no longer in the account, but an incomplete list is no proof of that,
    // so they stay.
    QVERIFY(node(uidOf(1)) && node(uidOf(12)));
    QCOMPARE(node(uidOf(2))->deviceName(), QStringLiteral("second")); // processed pages stay
}

void TestDeviceList::signOutDuringDelayedPage()
{
    QVERIFY(start());
    m_cloud->setCameras(cameras(3));
    CloudSimAccounts::Switches switches;
    // Leaves 600 ms between the arrival of the request and its answer, room enough for the
    // sign-out to fall in between.
    switches.pageDelayMs = 600;
    m_cloud->setSwitches(switches);
    signIn();
    QVERIFY(m_cloud->sim().waitForRequests(1, 5000));
    InformationNotifier::instance()->setIsLogin(false);
    // The page is answered after the sign-out, and reaches the client.
    QVERIFY(ocltest::waitUntil(
        [this] {
            const QList<CloudSimRequest> requests = m_cloud->sim().requests();
            // Bytes sent show that the simulator did answer. Without this the test would also pass
            // if the reply never came.
            return !requests.isEmpty() && requests.first().bytesSent > 0;
        },
        5000));
    // Time for the client to take in the late reply. Ignoring it gives no sign to wait for, hence
    // a fixed pause.
    QTest::qWait(300);
    QCOMPARE(account()->childCount(), 0);
    QCOMPARE(m_cloud->listRequests(), 1);
    QVERIFY(logged(QStringLiteral("device list refresh ended: signed out")));
}

void TestDeviceList::twoStartsOnePageInFlight()
{
    QVERIFY(start());
    m_cloud->setCameras(cameras(3));
    CloudSimAccounts::Switches switches;
    switches.pageDelayMs = 400;
    m_cloud->setSwitches(switches);
    signIn();
    // A second start while the page requested by the sign-in is still held back by the 400 ms
    // delay.
    m_hub->slotHandleRequestDeviceList();
    // Waits for the clean end in particular; waitForEnd would return at the first end of any kind,
    // which may belong to the refresh that was replaced.
    QVERIFY(ocltest::waitUntil([this] { return logged(kCleanEnd); }, 10000));
    const QList<QJsonObject> bodies = m_cloud->listBodies();
    QCOMPARE(bodies.size(), 2);
    // Offset 0 again: the second request begins a new refresh and does not continue the first one.
    QCOMPARE(bodies.at(1).value("page").toObject().value("from").toInt(), 0);
    // The second page left only after the first was answered.
    const QList<qint64> times = m_cloud->listTimes();
    // Two requests sent side by side would be almost 0 ms apart; waiting for the delayed answer
    // puts about 400 ms between them. The limit of 300 leaves slack for timing.
    QVERIFY2(times.at(1) - times.at(0) >= 300, qPrintable(QString::number(times.at(1) - times.at(0))));
    QCOMPARE(account()->childCount(), 3);
    // A quiet period in which a third request would show up.
    QTest::qWait(200);
    QCOMPARE(m_cloud->listRequests(), 2);
}

void TestDeviceList::signedOutSendsNothing()
{
    QVERIFY(start());
    m_cloud->setCameras(cameras(1));
    // Watches the hub's own signal besides the simulator's count, so a request that was emitted
    // but never arrived would be noticed too.
    QSignalSpy sent(m_hub, &DeviceObject::signalSendRequestData);
    m_hub->slotHandleRequestDeviceList();
    QTest::qWait(200);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(m_cloud->listRequests(), 0);
}

void TestDeviceList::missingUrlOrCredentials_data()
{
    QTest::addColumn<QString>("apiBaseUrl");
    QTest::addColumn<bool>("token");
    QTest::addColumn<bool>("userId");
    // Expected text of the message box: a missing URL reports that getting the device list failed,
    // a missing token or user id that the user information is wrong.
    QTest::addColumn<QString>("content");
    QTest::newRow("no URL") << QStringLiteral("http://127.0.0.1:1") << true << true
                            << QStringLiteral("获取设备列表失败");
    QTest::newRow("no token") << QString() << false << true << QStringLiteral("用户信息错误");
    QTest::newRow("no user id") << QString() << true << false << QStringLiteral("用户信息错误");
}

void TestDeviceList::missingUrlOrCredentials()
{
    QFETCH(QString, apiBaseUrl);
    QFETCH(bool, token);
    QFETCH(bool, userId);
    QFETCH(QString, content);
    CloudFixture::Settings settings;
    settings.apiBaseUrl = apiBaseUrl;
    QVERIFY(start(settings));
    // Cleared after start(), so that the login data set up with the simulator is in place first
    // and just the one value under test is missing.
    if (!token)
        ConfigureManager::instance()->setLoginToken(QString());
    if (!userId)
        ConfigureManager::instance()->setUserId(QString());
    // The notifier keeps its last message between rows; without this reset the text of the
    // previous row could satisfy the check.
    InformationNotifier::instance()->setMessageBoxInfo(QString(), QString(), 0);
    QSignalSpy sent(m_hub, &DeviceObject::signalSendRequestData);
    signIn();
    // Read right after signIn() with no wait, so the hub has to do these checks and report them
    // within the sign-in call itself.
    QCOMPARE(InformationNotifier::instance()->messageBoxInfo(),
             (QVariantList{QStringLiteral("获取设备提示"), content, 0}));
    QCOMPARE(sent.count(), 0);
    QVERIFY(logged(QStringLiteral("device list refresh ended: ")));
}

void TestDeviceList::twoSignInsOneUpdateCheck()
{
    QVERIFY(start());
    LoginObj login;
    m_hub->setLoginObject(&login);
    signIn();
    // Half a second apart, so the second sign-in comes while the update check of the first is
    // still pending.
    QTest::qWait(500);
    signIn();
    QTest::qWait(1000);
    // Some 1.5 s after the first sign-in and 1 s after the second, no check may have run yet.
    QVERIFY(!logged(QStringLiteral("checkAppUpdate")));
    int checks = 0;
    // The condition returns false on purpose, so the full 2.5 s pass and a second check would be
    // counted as well. Stopping at the first one would prove nothing.
    ocltest::waitUntil(
        [&] {
            m_log += ocltest::LogCapture::takeTexts();
            checks = m_log.filter(QStringLiteral("checkAppUpdate")).size();
            return false;
        },
        2500);
    QCOMPARE(checks, 1);
    // login ends with this function while the hub lives until cleanup(), so the hub must let go of
    // the pointer here.
    m_hub->setLoginObject(nullptr);
}

void TestDeviceList::renameResult_data()
{
    // A default-constructed response means that the simulator answers by its own logic; any other
    // one is set as a fixed reply.
    QTest::addColumn<CloudSimResponse>("reply");
    QTest::addColumn<int>("result");
    QTest::newRow("the simulator's answer") << CloudSimResponse() << 1;
    // error_code is accepted as text and as number; the next row sends the number 0 for the same
    // result.
    QTest::newRow("text 0") << CloudSimResponse::json(R"({"error_code":"0"})") << 1;
    QTest::newRow("number 0") << CloudSimResponse::json(R"({"error_code":0})") << 1;
    QTest::newRow("error code") << CloudSimResponse::json(R"({"error_code":"E_003_004"})") << -1;
    QTest::newRow("not JSON") << CloudSimResponse::faulty(CloudSimResponse::Fault::NotJson) << -1;
    QTest::newRow("500") << CloudSimResponse::faulty(CloudSimResponse::Fault::Html500) << -1;
    QTest::newRow("time-out") << CloudSimResponse::faulty(CloudSimResponse::Fault::Stall) << -1;
}

void TestDeviceList::renameResult()
{
    QFETCH(CloudSimResponse, reply);
    QFETCH(int, result);
    QVERIFY(start());
    // A default response has neither body nor fault. The faulty rows are recognised by their
    // fault, so they need no body.
    const bool canned = !reply.body.isEmpty() || reply.fault != CloudSimResponse::Fault::None;
    if (canned)
        m_cloud->sim().setResponse("POST", kRenamePath, reply);
    m_cloud->setCameras(cameras(1));
    signIn();
    QVERIFY(waitForEnd().startsWith(kCleanEnd));
    QSignalSpy notified(m_hub, &AbstractObject::generalObjetNofity);
    // True means only that the request was accepted. The outcome comes later through
    // generalObjetNofity, as 1 or -1 in its second argument.
    QVERIFY(m_hub->modifyOnLineIpcName(QStringLiteral("新名字"), account()->child(0)));
    // Long enough for the time-out row, where the result comes only once the client gives up on
    // the stalled reply.
    QVERIFY(notified.wait(15000));
    QCOMPARE(notified.count(), 1);
    QCOMPARE(notified.at(0).at(0).toInt(), 0);
    QCOMPARE(notified.at(0).at(1).toInt(), result);
    // Ends up holding the last rename request; if none was sent it stays empty and the comparisons
    // below fail.
    QJsonObject body;
    for (const CloudSimRequest& r : m_cloud->sim().requests())
        if (r.path == kRenamePath)
            body = r.json.object();
    QCOMPARE(body.value("alias_name").toString(), QStringLiteral("新名字"));
    QCOMPARE(body.value("header").toObject().value("device_list").toArray(), (QJsonArray{uidOf(1)}));
    QCOMPARE(body.value("header").toObject().value("token").toString(), kToken);
    if (!canned)
        QCOMPARE(m_cloud->accounts().aliasOf(uidOf(1)), QStringLiteral("新名字"));
    // Only the page applies a name, after the result.
    QCOMPARE(account()->child(0)->deviceName(), QStringLiteral("cam 1"));
}

void TestDeviceList::renameIgnoresBadInput()
{
    QVERIFY(start());
    QSignalSpy sent(m_hub, &DeviceObject::signalSendRequestData);
    CommandSpy renames(NotifyCommand::CameraRenamed);
    QVERIFY(!m_hub->modifyOnLineIpcName(QStringLiteral("x"), nullptr));
    // The account branch is a node but not a camera, so it is refused like null, with no request
    // and no broadcast. The same goes for playDevice.
    QVERIFY(!m_hub->modifyOnLineIpcName(QStringLiteral("x"), account()));
    QVERIFY(!m_hub->updateOneIpcName(QStringLiteral("x"), nullptr));
    QVERIFY(!m_hub->updateOneIpcName(QStringLiteral("x"), account()));
    m_hub->playDevice(nullptr);
    m_hub->playDevice(account());
    QCOMPARE(sent.count(), 0);
    QCOMPARE(renames.count, 0);
    QCOMPARE(account()->deviceName(), QStringLiteral("账号设备"));
}

void TestDeviceList::nameRepeatOverAllCameras()
{
    QVERIFY(start());
    m_cloud->setCameras({cameraEntry(uidOf(1), "front", "pw-1"), cameraEntry(uidOf(2), "yard", "pw-2", 2)});
    signIn();
    QVERIFY(waitForEnd().startsWith(kCleanEnd));
    // The names must be looked up in the whole tree: after a refresh that adds no node, a check
    // limited to newly created cameras would find neither name.
    QVERIFY(refresh().startsWith(kCleanEnd)); // creates nothing
    QVERIFY(m_hub->isOnlineNameRepeate(QStringLiteral("front")));
    QVERIFY(m_hub->isOnlineNameRepeate(QStringLiteral("yard")));
    // The comparison is exact: case counts, and a part of a name such as "fron" is no match.
    QVERIFY(!m_hub->isOnlineNameRepeate(QStringLiteral("Front")));
    QVERIFY(!m_hub->isOnlineNameRepeate(QStringLiteral("fron")));
    // Lens names are the same on every two-lens camera, so they do not count as taken, although
    // "yard" has such a lens.
    QVERIFY(!m_hub->isOnlineNameRepeate(QStringLiteral("球机画面")));
    // Unlike modifyOnLineIpcName, this changes the node at once, so the new name is taken and the
    // old one free right away.
    QVERIFY(m_hub->updateOneIpcName(QStringLiteral("gate"), node(uidOf(1))));
    QVERIFY(m_hub->isOnlineNameRepeate(QStringLiteral("gate")));
    QVERIFY(!m_hub->isOnlineNameRepeate(QStringLiteral("front")));
}

void TestDeviceList::volumeResults()
{
    QVERIFY(start());
    QSignalSpy results(m_hub, &DeviceObject::signalDeviceVolumeResult);
    // Calls the hub's handler directly, so each message can live on the stack and the results are
    // complete when the last call returns.
    auto send = [this](int command, const QStringList& params) {
        NotifyMessage message;
        message.command = command;
        message.setParamList(params);
        m_hub->handleNotifyMessage(&message);
    };
    send(NotifyCommand::VolumeSetResult, {"U1"});      // too short: ignored
    send(NotifyCommand::VolumeSetResult, {"U1", "0"}); // failed
    send(NotifyCommand::VolumeSetResult, {"U1", "1"});
    send(NotifyCommand::VolumeGetResult, {"U2", "1"}); // too short: ignored
    send(NotifyCommand::VolumeGetResult, {"U2", "0"}); // failed
    send(NotifyCommand::VolumeGetResult, {"U2", "1", "3", "7"});
    // Six messages give two signals: one for U1 with two empty texts, and one for the complete get
    // result of U2. The failed get of U2 and both short messages give none.
    QCOMPARE(results.count(), 2);
    QCOMPARE(results.at(0), (QVariantList{"U1", "", ""}));
    QCOMPARE(results.at(1).at(0).toString(), QStringLiteral("U2"));
    // Converted before comparing, so the check holds whether the values arrive as text or as
    // numbers.
    QCOMPARE(results.at(1).at(1).toUInt(), 3u);
    QCOMPARE(results.at(1).at(2).toUInt(), 7u);
}

void TestDeviceList::deleteMediaFile_data()
{
    // Relative to the MediaFile folder, not to the picture folder: "Picture/a.png" means
    // MediaFile/Picture/a.png.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("slash");     // the picture folder is stored with a trailing "/"
    QTest::addColumn<QString>("victim"); // relative to the program folder; "" for the outside file
    QTest::addColumn<bool>("deleted");
    QTest::newRow("picture") << "Picture/a.png" << true << "MediaFile/Picture/a.png" << true;
    QTest::newRow("clip") << "Video/b.mp4" << true << "MediaFile/Video/b.mp4" << true;
    QTest::newRow("picture, folder without slash") << "Picture/a.png" << false << "MediaFile/Picture/a.png" << true;
    // For an empty name the victim is just an existing picture that has to survive the call.
    QTest::newRow("empty") << "" << true << "MediaFile/Picture/a.png" << false;
    // From MediaFile, "../oclTools.ini" is the settings file in the program folder. It is tried
    // with and without the trailing slash, since the slash must not shift the folder that names
    // are resolved against.
    QTest::newRow("settings file") << "../oclTools.ini" << true << "oclTools.ini" << false;
    QTest::newRow("settings file, folder without slash") << "../oclTools.ini" << false << "oclTools.ini" << false;
    // Starts with an allowed folder but leaves it again: MediaFile/Picture/../../x is x in the
    // program folder.
    QTest::newRow("climbing out") << "Picture/../../x" << true << "x" << false;
    QTest::newRow("outside absolute path") << "@outside" << true << "" << false;
    // The link lies inside the picture folder but points to the outside file, so the path has to
    // be judged by where it leads.
    QTest::newRow("outward symlink") << "Picture/link.png" << true << "" << false;
    // Folders are refused too, even those inside MediaFile or MediaFile itself.
    QTest::newRow("the folder itself") << "Picture" << true << "MediaFile/Picture" << false;
    QTest::newRow("the media folder") << "." << true << "MediaFile" << false;
}

void TestDeviceList::deleteMediaFile()
{
    QFETCH(QString, name);
    QFETCH(bool, slash);
    QFETCH(QString, victim);
    QFETCH(bool, deleted);
    QVERIFY(start());
    const QDir program(m_cloud->fixture().folder());
    QVERIFY(program.mkpath(QStringLiteral("MediaFile/Picture")) && program.mkpath(QStringLiteral("MediaFile/Video")));
    // Deletes its folder when the test function returns, so it must live until the last check.
    QTemporaryDir outside;
    const QString outsideFile = QDir(outside.path()).filePath(QStringLiteral("keep.png"));
    // Creates every file that a row may aim at, "x" for the climbing row included, since a missing
    // file could not show that deletion was refused.
    for (const QString& path : {program.filePath("MediaFile/Picture/a.png"), program.filePath("MediaFile/Video/b.mp4"),
                                program.filePath("x"), outsideFile}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("data");
    }
    QVERIFY(QFile::link(outsideFile, program.filePath("MediaFile/Picture/link.png")));
    {
        // The block ends the life of the QSettings object, which writes the values to the file
        // before loadConfigureFile reads it.
        QSettings ini(m_cloud->fixture().iniPath(), QSettings::IniFormat);
        const QString picture = program.filePath(QStringLiteral("MediaFile/Picture"));
        ini.setValue(QStringLiteral("Media/picturePath"), slash ? picture + QLatin1Char('/') : picture);
        ini.setValue(QStringLiteral("Media/videoPath"), program.filePath(QStringLiteral("MediaFile/Video/")));
    }
    ConfigureManager::instance()->loadConfigureFile(m_cloud->fixture().iniPath());
    // Stands for a path that is known only now, after the temporary folder was created.
    if (name == QLatin1String("@outside"))
        name = outsideFile;
    const QString target = victim.isEmpty() ? outsideFile : program.filePath(victim);
    // Checked before the call: otherwise a file that never existed would count as deleted.
    QVERIFY(QFileInfo::exists(target));
    // Operation 1 deletes. The return value must agree with what happened on disk, which the next
    // line checks.
    QCOMPARE(m_hub->operateCapturePicture(1, name), deleted);
    QCOMPARE(QFileInfo::exists(target), !deleted);
    QVERIFY(QFileInfo::exists(program.filePath("oclTools.ini")));
    QVERIFY(QFileInfo::exists(outsideFile));
}

void TestDeviceList::openMediaFolder()
{
    QVERIFY(start());
    const QDir program(m_cloud->fixture().folder());
    {
        QSettings ini(m_cloud->fixture().iniPath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Media/picturePath"), program.filePath(QStringLiteral("MediaFile/Picture")));
    }
    ConfigureManager::instance()->loadConfigureFile(m_cloud->fixture().iniPath());
    m_openedUrls.clear();
    // Catches "file" URLs in openedUrl, so that no file manager opens during the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openedUrl");
    const bool opened = m_hub->operateCapturePicture(2, QString());
    // Removed before any check, because a failing QVERIFY returns at once and would leave the
    // handler set for later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QVERIFY(opened);
    // Operation 2 opens MediaFile, the parent of the configured picture folder, and not the
    // picture folder itself.
    QCOMPARE(m_openedUrls, (QList<QUrl>{QUrl::fromLocalFile(program.filePath(QStringLiteral("MediaFile")))}));
    // An operation other than the known ones is refused with false.
    QVERIFY(!m_hub->operateCapturePicture(3, QStringLiteral("Picture/a.png")));
}

void TestDeviceList::destroyDuringRefresh_data()
{
    QTest::addColumn<bool>("waitForRequest");
    QTest::newRow("request not yet sent") << false;
    QTest::newRow("page in flight") << true;
}

void TestDeviceList::destroyDuringRefresh()
{
    QFETCH(bool, waitForRequest);
    QVERIFY(start());
    m_cloud->setCameras(cameras(12));
    CloudSimAccounts::Switches switches;
    // Holds the page back for 300 ms, so that the hub can be deleted while the reply is
    // outstanding.
    switches.pageDelayMs = 300;
    m_cloud->setSwitches(switches);
    signIn();
    if (waitForRequest)
        QVERIFY(m_cloud->sim().waitForRequests(1, 5000));
    delete m_hub;
    // Set to null so that cleanup() does not delete the hub a second time.
    m_hub = nullptr;
    // Twice the page delay, so that the reply arrives while no hub exists; a callback still bound
    // to the hub would show itself here.
    QTest::qWait(600);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // 0 if the hub went before its request left, 1 if a page was in flight. The 12 cameras would
    // need a second page, which nobody may ask for any more.
    QVERIFY(m_cloud->listRequests() <= 1);
}

// The .moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
OCL_TEST_MAIN(TestDeviceList)
#include "tst_devicelist.moc"
