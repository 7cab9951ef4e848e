// Adding LAN cameras against simulated ones: every failure of the three
// local HTTP queries ends in the entry's reason while the other ticked
// cameras are still tried; added cameras become LAN branch nodes (lenses,
// names, AuthKey, flags) that play from the LAN wall; progress and the
// finished signal; the GUI thread stays free, a search meanwhile keeps the
// entries, and a quit in a stalled add returns in time with what was added.
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include "camerasimfixture.h"
#include "device/lancachewriter.h"
#include "lanhub.h"
#include "live/session/decodetask.h"
#include "live/wall/videolistmodel.h"
#include "logcapture.h"
#include "preview/previewobject.h"
#include "records/devicelistmodel.h"
#include "records/devicetreeitem.h"
#include "records/videooperatemessage.h"

using ocltest::LanFixture;
using namespace lantest;

namespace {
const QString kInfo = QStringLiteral("/goform/getAPLanP2PSupport");
const QString kFeatures = QStringLiteral("/get");
const QString kConf = QStringLiteral("/goform/getOtherSetttings");
const QString kRedirected = QStringLiteral("/goform/redirected");
const QString kEncodedQuery = QStringLiteral("json_string=%7B%22UIDInfo%22%3A%7B%22AuthKey%22%3A%22%22%7D%7D");

struct Camera
{
    const char* uid;
    const char* mac;
    int lenses;
};
// 0: one lens, 5-megapixel snapshots; 1: two lenses, 3-megapixel; 2: a
// one-group MAC; 3: says it cannot be added; 4: a plain one.
const Camera kCameras[] = {
    {"LANADD00000000000001", "00:11:22:33:44:55", 1},
    {"LANADD00000000000002", "aa:bb:cc:dd:ee:01", 2},
    {"LANADD00000000000003", "66", 1},
    {"LANADD00000000000004", "aa:bb:cc:dd:ee:03", 1},
    {"LANADD00000000000005", "aa:bb:cc:dd:ee:04", 1},
};
constexpr int kCameraCount = 5;

QString uidOf(int camera)
{
    return QLatin1String(kCameras[camera].uid);
}
QByteArray passwordOf(int camera)
{
    return "pw-lan-" + QByteArray::number(camera);
}
QStringList allIps()
{
    QStringList ips;
    for (int i = 0; i < kCameraCount; ++i)
        ips << LanFixture::address(i);
    return ips;
}
} // namespace

Q_DECLARE_METATYPE(LanRouteFault::Kind)

class TestLanAdd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void failures_data();
    void failures();
    void addedCameras();
    void addedCameraPlaysFromLanWall();
    void progressAndFinish();
    void guiThreadStaysFree();
    void searchDuringAddKeepsEntries();
    void quitInStalledAdd_data();
    void quitInStalledAdd();

private:
    void makeHub();
    // The entry of the camera in the result list, or null.
    DeviceMessage* entryOf(int camera) const;
    void tick(const QList<int>& cameras);
    // Starts an add and waits for its end; the finished signal's [failed, added].
    QVariantList addAndWait(int ms = 30000);
    DeviceTreeItem* lanBranch() const { return m_hub->deviceListModel()->lanBranch(); }
    DeviceTreeItem* lanNode(const QString& uid) const;
    int requests(int camera, const QString& path) const { return m_lan.requestCount(uidOf(camera), path); }

    QTemporaryDir m_config;
    LanFixture m_lan;
    CloudFixture m_cloud;
    PreviewObject* m_preview = nullptr;
    DeviceObject* m_hub = nullptr;
};

void TestLanAdd::initTestCase()
{
    qRegisterMetaType<QVariantList>();
    ocltest::LogCapture::install(QtWarningMsg);
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    QVector<CameraConfig> cameras;
    for (int i = 0; i < kCameraCount; ++i)
        cameras << LanFixture::camera(uidOf(i), QString::fromLatin1(passwordOf(i)), "JA-C5",
                                      QLatin1String(kCameras[i].mac), kCameras[i].lenses);
    cameras[0].lan.features = QJsonObject{{"10070", "1"}};
    cameras[1].lan.features = QJsonObject{{"10063", "1"}};
    cameras[3].lan.isquery = QStringLiteral("N");
    QVERIFY(m_lan.start(cameras));
    QVERIFY(m_cloud.start(CloudSim::Options(), settingsFor(m_lan)));
}

void TestLanAdd::init()
{
    m_lan.clear();
    ocltest::LogCapture::take();
}

void TestLanAdd::cleanup()
{
    delete m_preview;
    m_preview = nullptr;
    delete m_hub;
    m_hub = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_cloud.configure(settingsFor(m_lan)));
    // No secret of a camera, no user key and no step-3 query reaches the log.
    for (const QString& line : ocltest::LogCapture::takeTexts()) {
        QVERIFY2(!line.contains(QLatin1String("pw-lan-")), qPrintable(line));
        QVERIFY2(!line.contains(LanFixture::defaultUserKey()), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("json_string")), qPrintable(line));
    }
}

void TestLanAdd::makeHub()
{
    m_hub = new DeviceObject;
    m_hub->createInit();
}

DeviceMessage* TestLanAdd::entryOf(int camera) const
{
    for (DeviceMessage* entry : m_hub->lanDeviceList()->devices())
        if (entry->getUid() == uidOf(camera))
            return entry;
    return nullptr;
}

void TestLanAdd::tick(const QList<int>& cameras)
{
    for (int c : cameras) {
        DeviceMessage* entry = entryOf(c);
        QVERIFY2(entry, kCameras[c].uid);
        entry->setIsSelect(true);
    }
}

QVariantList TestLanAdd::addAndWait(int ms)
{
    QSignalSpy finished(m_hub, &DeviceObject::signalAddDeviceFinished);
    const QVariantList returned = m_hub->addDeviceToLanList();
    if (!returned.isEmpty() || !m_hub->isAddingLanDevice()) {
        qWarning("the add returned at once");
        return {};
    }
    if (!ocltest::waitUntil([&] { return finished.count() > 0; }, ms))
        return {};
    QTest::qWait(50);
    if (finished.count() != 1 || m_hub->isAddingLanDevice())
        return {};
    return finished.first().first().toList();
}

DeviceTreeItem* TestLanAdd::lanNode(const QString& uid) const
{
    for (int i = 0; i < lanBranch()->childCount(); ++i)
        if (lanBranch()->child(i)->deviceMessage()->getUid() == uid)
            return lanBranch()->child(i);
    return nullptr;
}

void TestLanAdd::failures_data()
{
    QTest::addColumn<int>("camera");
    QTest::addColumn<int>("step"); // route given the fault; 0 all three
    QTest::addColumn<LanRouteFault::Kind>("fault");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("userKey");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("tips");     // empty: added
    QTest::addColumn<QList<int>>("asked"); // requests of steps 1, 2, 3

    const QString key = LanFixture::defaultUserKey();
    const QString ip = LanFixture::address(0);
    const QString failedInfo = QStringLiteral("获取设备信息失败");
    using F = LanRouteFault;
    auto row = [&](const char* name, int step, F::Kind kind, const QString& tips, QList<int> asked) {
        QTest::newRow(name) << 0 << step << kind << 0 << key << ip << tips << asked;
    };
    row("step 1: 500", 1, F::Http500, failedInfo, {1, 0, 0});
    QTest::newRow("step 1: time-out") << 0 << 1 << F::Stall << 400 << key << ip << failedInfo << QList<int>{1, 0, 0};
    row("step 1: closed half-way", 1, F::Close, failedInfo, {1, 0, 0});
    row("step 1: no body", 1, F::Empty, failedInfo, {1, 0, 0});
    row("step 1: 302, not followed", 1, F::Redirect, failedInfo, {1, 0, 0});
    row("step 1: 2 MiB", 1, F::Huge, failedInfo, {1, 0, 0});
    row("step 1: not JSON", 1, F::NotJson, QStringLiteral("设备不支持"), {1, 0, 0});
    QTest::newRow("step 1: isquery N") << 3 << 0 << F::None << 0 << key << LanFixture::address(3)
                                       << QStringLiteral("设备不支持") << QList<int>{1, 0, 0};
    row("step 2: 500", 2, F::Http500, failedInfo, {1, 1, 0});
    row("step 2: 2 MiB", 2, F::Huge, failedInfo, {1, 1, 0});
    row("step 2: result failed", 2, F::WrongResult, QStringLiteral("获取设备数据错误"), {1, 1, 0});
    row("step 2: no features", 2, F::EmptyFeatures, QStringLiteral("此设备无特性"), {1, 1, 0});
    row("step 2: no properties", 2, F::EmptyProperties, QStringLiteral("此设备无properties特性"), {1, 1, 0});
    row("step 3: no body", 3, F::Empty, QStringLiteral("请求到设备数据为空"), {1, 1, 1});
    QTest::newRow("step 3: time-out") << 0 << 3 << F::Stall << 400 << key << ip << QStringLiteral("请求到设备数据为空")
                                      << QList<int>{1, 1, 1};
    row("step 3: empty AuthKey", 3, F::EmptyAuthKey, QStringLiteral("设备认证码为空"), {1, 1, 1});
    QTest::newRow("step 3: wrong user key")
        << 0 << 0 << F::None << 0 << QStringLiteral("fedcba9876543210fedcba9876543210") << ip
        << QStringLiteral("设备认证码为空") << QList<int>{1, 1, 1};
    QTest::newRow("step 3: bad user key setting") << 0 << 0 << F::None << 0 << QStringLiteral("not-a-key") << ip
                                                  << QStringLiteral("请求设备地址失败") << QList<int>{1, 1, 0};
    QTest::newRow("not an IPv4 address") << 0 << 0 << F::None << 0 << key << QStringLiteral("::1")
                                         << QStringLiteral("请求数据url为空") << QList<int>{0, 0, 0};
    row("unwrapped replies", 0, F::Unwrapped, QString(), {1, 1, 1});
}

void TestLanAdd::failures()
{
    QFETCH(int, camera);
    QFETCH(int, step);
    QFETCH(LanRouteFault::Kind, fault);
    QFETCH(int, timeoutMs);
    QFETCH(QString, userKey);
    QFETCH(QString, ip);
    QFETCH(QString, tips);
    QFETCH(QList<int>, asked);

    LanFaults faults;
    LanRouteFault* routes[] = {&faults.infoList, &faults.features, &faults.jsonConf};
    for (int s = 1; s <= 3; ++s)
        if (step == 0 || step == s)
            routes[s - 1]->kind = fault;
    m_lan.setFaults(uidOf(camera), faults);
    if (userKey != LanFixture::defaultUserKey())
        QVERIFY(m_cloud.configure(settingsFor(m_lan, userKey)));
    makeHub();
    if (timeoutMs > 0)
        m_hub->setLanRequestTimeoutForTest(timeoutMs);
    // The faulty camera and a sound one, as a search lists them.
    m_hub->lanDeviceList()->setSearchResult(
        {ip, LanFixture::address(4)},
        {LanSearchReply::fromDatagram(record(kCameras[camera].uid, "JA-C5", kCameras[camera].mac)),
         LanSearchReply::fromDatagram(record(kCameras[4].uid, "JA-C5", kCameras[4].mac))});
    m_hub->lanDeviceList()->setAllIsSelect(true);
    QPointer<DeviceMessage> entry = entryOf(camera);

    const QVariantList result = addAndWait();
    const bool added = tips.isEmpty();
    // A user key setting concerns every camera.
    const bool everyone = userKey != LanFixture::defaultUserKey();
    const int failed = (added ? 0 : 1) + (everyone ? 1 : 0);
    QCOMPARE(result, (QVariantList{failed, 2 - failed}));
    QCOMPARE(QList<int>({requests(camera, kInfo), requests(camera, kFeatures), requests(camera, kConf)}), asked);
    QCOMPARE(requests(camera, kRedirected), 0);
    if (everyone) {
        QCOMPARE(requests(4, kConf), asked.at(2));
        QVERIFY(!lanNode(uidOf(4)));
        QCOMPARE(entryOf(4)->getErrorTips(), tips);
    } else {
        // The other camera was still tried, and added.
        QVERIFY(lanNode(uidOf(4)));
        QVERIFY(!entryOf(4));
    }
    if (added) {
        QVERIFY(lanNode(uidOf(camera)));
        QCOMPARE(lanNode(uidOf(camera))->deviceMessage()->pwd, passwordOf(camera));
        QVERIFY(!entryOf(camera));
    } else {
        QVERIFY(!lanNode(uidOf(camera)));
        QVERIFY(entry);
        QCOMPARE(entryOf(camera), entry.data());
        QCOMPARE(entry->getErrorTips(), tips);
        QCOMPARE(m_hub->lanDeviceList()->devices().size(), everyone ? 2 : 1);
    }
}

void TestLanAdd::addedCameras()
{
    makeHub();
    QVERIFY(search(m_hub, allIps()));
    QCOMPARE(m_hub->lanDeviceList()->devices().size(), kCameraCount);
    tick({0, 1, 2});
    QStringList signalsSeen;
    connect(m_hub, &DeviceObject::deviceListModelChanged, this, [&] { signalsSeen << "tree"; });
    connect(m_hub, &DeviceObject::lanDeviceListChanged, this, [&] { signalsSeen << "list"; });
    connect(m_hub, &DeviceObject::deviceManagerModelChanged, this, [&] { signalsSeen << "manager"; });
    connect(m_hub, &DeviceObject::signalRefreshDeviceListModel, this,
            [&](const QVariant& v) { signalsSeen << "refresh " + v.toString(); });
    connect(m_hub, &DeviceObject::signalAddDeviceFinished, this, [&] { signalsSeen << "finished"; });
    QCOMPARE(addAndWait(), (QVariantList{0, 3}));
    QCOMPARE(signalsSeen, (QStringList{"tree", "list", "manager", "refresh 1", "finished"}));
    m_hub->disconnect(this);

    // Branch order follows the list; names from the MAC's last two groups.
    QCOMPARE(lanBranch()->childCount(), 3);
    const QStringList names{QStringLiteral("摄像头4455"), QStringLiteral("摄像头ee01"), QStringLiteral("摄像头66")};
    for (int c = 0; c < 3; ++c) {
        DeviceTreeItem* node = lanBranch()->child(c);
        const DeviceMessage* r = node->deviceMessage();
        QCOMPARE(r->getUid(), uidOf(c));
        QCOMPARE(node->deviceName(), names.at(c));
        QCOMPARE(r->deviceName, names.at(c));
        QCOMPARE(r->pwd, passwordOf(c));
        QCOMPARE(r->ip, LanFixture::address(c));
        QCOMPARE(r->mac, QLatin1String(kCameras[c].mac));
        QCOMPARE(r->deviceType, c == 1 ? 1 : 0);
        QCOMPARE(r->videoIndex, 0);
        QCOMPARE(r->networkMode, 1);
        QVERIFY(r->isOnLine);
        QVERIFY(r->isSupportPlayBack);
        QCOMPARE(r->isSupportScreenshot3MillionPixels, c == 1);
        QCOMPARE(r->isSupportScreenshot5MillionPixels, c == 0);
        QCOMPARE(node->childCount(), c == 1 ? 2 : 0);
    }
    DeviceTreeItem* twoLenses = lanBranch()->child(1);
    QCOMPARE(twoLenses->child(0)->deviceName(), QStringLiteral("球机画面"));
    QCOMPARE(twoLenses->child(1)->deviceName(), QStringLiteral("枪机画面"));
    for (int lens = 0; lens < 2; ++lens) {
        const DeviceMessage* r = twoLenses->child(lens)->deviceMessage();
        QCOMPARE(r->videoIndex, lens);
        QCOMPARE(r->getUid(), uidOf(1));
        QCOMPARE(r->pwd, passwordOf(1));
        QVERIFY(r->isOnLine);
    }
    // The added entries left the list; the others stay without a reason.
    QCOMPARE(listed(m_hub),
             (QStringList{LanFixture::address(3) + ' ' + uidOf(3), LanFixture::address(4) + ' ' + uidOf(4)}));
    QVERIFY(entryOf(3)->getErrorTips().isEmpty());
    // The JSON of step 3 went out percent-encoded, with the user key.
    const QList<CloudSimRequest> asked = m_lan.requests(uidOf(0));
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked.last().path, kConf);
    QVERIFY2(asked.last().query.endsWith(kEncodedQuery), qPrintable(asked.last().query));
    QVERIFY(!asked.last().flagged);

    // A camera already in the branch fails without a request.
    m_lan.clear();
    QVERIFY(search(m_hub, allIps()));
    tick({0});
    QCOMPARE(addAndWait(), (QVariantList{1, 0}));
    QCOMPARE(entryOf(0)->getErrorTips(), QStringLiteral("设备已存在"));
    QVERIFY(m_lan.requests(uidOf(0)).isEmpty());
    QCOMPARE(lanBranch()->childCount(), 3);
}

void TestLanAdd::addedCameraPlaysFromLanWall()
{
    makeHub();
    m_preview = new PreviewObject;
    m_preview->createInit();
    m_hub->setPreviewObject(m_preview);
    m_preview->setDeviceObject(m_hub);
    m_preview->setDeviceListModel(m_hub->deviceListModel());
    m_preview->afterPageLoadInit();
    QVERIFY(search(m_hub, {LanFixture::address(1)}));
    tick({1});
    QCOMPARE(addAndWait(), (QVariantList{0, 1}));
    DeviceTreeItem* node = lanNode(uidOf(1));
    QVERIFY(node);

    // The second lens, with the AuthKey as the P2P password.
    VideoListModel* wall = m_preview->lanVideoListModel();
    wall->selectVideoItem(1);
    m_hub->playDevice(node->child(1));
    QVERIFY(ocltest::waitUntil(
        [&] {
            auto* session = qobject_cast<DecodeTask*>(wall->tileAt(0)->controlTask());
            return session && session->isConnected();
        },
        20000));
    QCOMPARE(wall->tileAt(0)->deviceMsg()->getUid(), uidOf(1));
    QCOMPARE(wall->tileAt(0)->deviceMsg()->videoIndex, 1);
    QVERIFY(!m_preview->onLineVideoListModel()->tileAt(0)->controlTask());
    QCOMPARE(m_lan.sim().openSessions(uidOf(1)), 1);
}

void TestLanAdd::progressAndFinish()
{
    makeHub();
    QVERIFY(search(m_hub, allIps()));
    QSignalSpy percent(m_hub, &DeviceObject::signalAddDevicePercent);
    QSignalSpy finished(m_hub, &DeviceObject::signalAddDeviceFinished);
    QSignalSpy adding(m_hub, &DeviceObject::isAddingLanDeviceChanged);

    // Nothing ticked: [0, 0] at once, no signal.
    QCOMPARE(m_hub->addDeviceToLanList(), (QVariantList{0, 0}));
    QVERIFY(!m_hub->isAddingLanDevice());

    // 2 of 5 ticked (one of them cannot be added).
    tick({1, 3});
    QCOMPARE(m_hub->addDeviceToLanList(), QVariantList());
    QVERIFY(m_hub->isAddingLanDevice());
    // Another add meanwhile starts nothing.
    QCOMPARE(m_hub->addDeviceToLanList(), QVariantList());
    QVERIFY(ocltest::waitUntil([&] { return finished.count() > 0; }, 30000));
    QTest::qWait(200);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toList(), (QVariantList{1, 1}));
    QList<double> fractions;
    for (const QList<QVariant>& p : qAsConst(percent))
        fractions << p.first().toDouble();
    QCOMPARE(fractions, (QList<double>{0.0, 0.2, 0.4}));
    QCOMPARE(adding.count(), 2);
    QVERIFY(!m_hub->isAddingLanDevice());
    QCOMPARE(requests(1, kInfo), 1); // once, though asked twice

    // Nothing ticked any more: again nothing at all.
    m_hub->lanDeviceList()->setAllIsSelect(false);
    QCOMPARE(m_hub->addDeviceToLanList(), (QVariantList{0, 0}));
    QTest::qWait(100);
    QCOMPARE(percent.count(), 3);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(adding.count(), 2);
}

void TestLanAdd::guiThreadStaysFree()
{
    LanFaults slow;
    slow.infoList.delayMs = slow.features.delayMs = slow.jsonConf.delayMs = 300;
    m_lan.setFaults(uidOf(0), slow);
    m_lan.setFaults(uidOf(4), slow);
    makeHub();
    QVERIFY(search(m_hub, {LanFixture::address(0), LanFixture::address(4)}));
    tick({0, 4});

    // Ticks of a GUI timer that come while no call of the hub runs.
    bool inCall = false;
    int freeTicks = 0;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&] {
        if (!inCall)
            ++freeTicks;
    });
    QSignalSpy finished(m_hub, &DeviceObject::signalAddDeviceFinished);
    timer.start();
    QElapsedTimer clock;
    clock.start();
    inCall = true;
    m_hub->addDeviceToLanList();
    inCall = false;
    QVERIFY(ocltest::waitUntil([&] { return finished.count() > 0; }, 30000));
    timer.stop();
    QCOMPARE(finished.first().first().toList(), (QVariantList{0, 2}));
    QVERIFY(clock.elapsed() >= 6 * 300);
    QVERIFY2(freeTicks >= 20, qPrintable(QString::number(freeTicks)));
}

void TestLanAdd::searchDuringAddKeepsEntries()
{
    // The first camera takes 1.8 s, well beyond the start and stop below.
    LanFaults slow;
    slow.infoList.delayMs = slow.features.delayMs = slow.jsonConf.delayMs = 600;
    m_lan.setFaults(uidOf(0), slow);
    slow.infoList.delayMs = slow.features.delayMs = slow.jsonConf.delayMs = 300;
    slow.features.kind = LanRouteFault::WrongResult;
    m_lan.setFaults(uidOf(4), slow);
    makeHub();
    QVERIFY(search(m_hub, allIps()));
    QList<QPointer<DeviceMessage>> entries;
    for (DeviceMessage* e : m_hub->lanDeviceList()->devices())
        entries << e;
    tick({0, 4});
    QSignalSpy finished(m_hub, &DeviceObject::signalAddDeviceFinished);
    QSignalSpy resets(m_hub->lanDeviceList(), &QAbstractItemModel::modelReset);
    QCOMPARE(m_hub->addDeviceToLanList(), QVariantList());

    // A search's start is refused and its stop keeps the list.
    QTest::qWait(100);
    m_hub->startFindLanDevice();
    QTest::qWait(350);
    QVERIFY(!m_hub->wifiBroadcast()->isSending());
    m_hub->stopFindLanDevice();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_hub->isAddingLanDevice());
    QCOMPARE(resets.count(), 0);
    for (const QPointer<DeviceMessage>& e : qAsConst(entries))
        QVERIFY(e);

    QVERIFY(ocltest::waitUntil([&] { return finished.count() > 0; }, 30000));
    QCOMPARE(finished.first().first().toList(), (QVariantList{1, 1}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!entries.at(0)); // added: out of the list and deleted
    for (int i = 1; i < kCameraCount; ++i)
        QCOMPARE(m_hub->lanDeviceList()->devices().at(i - 1), entries.at(i).data());
    QCOMPARE(entries.at(4)->getErrorTips(), QStringLiteral("获取设备数据错误"));
    QVERIFY(lanNode(uidOf(0)));

    // Afterwards a start empties the list again.
    m_hub->startFindLanDevice();
    QCOMPARE(m_hub->lanDeviceList()->devices().size(), 0);
    m_hub->stopFindLanDevice();
}

void TestLanAdd::quitInStalledAdd_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("appAboutToQuit") << false;
    QTest::newRow("destructor") << true;
}

void TestLanAdd::quitInStalledAdd()
{
    QFETCH(bool, destroy);
    LanFaults stalled;
    stalled.infoList.kind = LanRouteFault::Stall;
    m_lan.setFaults(uidOf(4), stalled);
    makeHub();
    m_hub->setLanRequestTimeoutForTest(60000);
    QVERIFY(search(m_hub, allIps()));
    tick({0, 4});
    QSignalSpy finished(m_hub, &DeviceObject::signalAddDeviceFinished);
    QCOMPARE(m_hub->addDeviceToLanList(), QVariantList());
    QVERIFY(ocltest::waitUntil([&] { return requests(4, kInfo) == 1; }, 20000));
    QTest::qWait(100);

    QElapsedTimer clock;
    clock.start();
    if (destroy) {
        delete m_hub;
        m_hub = nullptr;
    } else {
        m_hub->appAboutToQuit();
    }
    const qint64 took = clock.elapsed();
    QVERIFY2(took < 2500, qPrintable(QString::number(took)));
    // The stalled request was cut off: the worker ended within the wait.
    for (const ocltest::LogCapture::Entry& e : ocltest::LogCapture::take()) {
        QVERIFY2(e.type != QtWarningMsg || !e.text.contains(QLatin1String("adder")), qPrintable(e.text));
        QVERIFY2(!e.text.contains(QLatin1String("pw-lan-")), qPrintable(e.text));
    }
    // The camera added before the quit is on file, its AuthKey protected.
    QFile cache(LanCacheWriter::defaultPath());
    QVERIFY2(cache.open(QIODevice::ReadOnly), qPrintable(cache.fileName()));
    const QByteArray text = cache.readAll();
    QVERIFY2(text.contains(uidOf(0).toLatin1()) && !text.contains(uidOf(4).toLatin1()), text.constData());
    QVERIFY(text.contains("\"enc:v1:") && !text.contains(passwordOf(0)));
    if (destroy)
        return;
    // The camera done before the quit stays; the stalled one is not counted.
    QVERIFY(!m_hub->isAddingLanDevice());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toList(), (QVariantList{0, 1}));
    QVERIFY(lanNode(uidOf(0)));
    QVERIFY(!lanNode(uidOf(4)));
    QVERIFY(entryOf(4) && entryOf(4)->getErrorTips().isEmpty());
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
}

OCL_TEST_MAIN(TestLanAdd)
#include "tst_lanadd.moc"
