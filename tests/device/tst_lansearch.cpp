// The hub's LAN search against simulated cameras: which answers reach the
// result list (names, repeated addresses and uids, order by address text,
// unusable records), and that a late answer is dropped by the next start.
#include <QTemporaryDir>

#include "lanhub.h"
#include "logcapture.h"

using ocltest::LanFixture;
using namespace lantest;

namespace {
// Camera i answers from LanFixture::address(i) unless noted.
struct Camera
{
    const char* uid;
    const char* name;
};
// The index is the camera's number throughout the tests, in address(i), in entry(i) and in the
// data rows, so new cameras belong at the end.
const Camera kCameras[] = {
    {"LANSRCH0000000000001", "JA-C5"}, // 0
    {"LANSRCH0000000000002", "CJAX"},  // 1
    {"LANSRCH0000000000003", "JA-L1"}, // 2
    {"LANSRCH0000000000004", "JAG4"},  // 3
    {"LANSRCH0000000000005", "ja"},    // 4
    {"LANSRCH0000000000006", "JA-C5"}, // 5: also answers with a second uid
    {"LANSRCH0000000000007", "JA-C5"}, // 6: on 127.0.0.9
};
constexpr int kCameraCount = int(sizeof(kCameras) / sizeof(kCameras[0]));
const QString kSecondUid = QStringLiteral("LANSRCH0000000000099");

QString ipOf(int camera)
{
    return camera == 6 ? QStringLiteral("127.0.0.9") : LanFixture::address(camera);
}
QString entry(int camera)
{
    return ipOf(camera) + QLatin1Char(' ') + QLatin1String(kCameras[camera].uid);
}

// An answer handed to the hub directly: address, uid.
using Injected = QList<QPair<QString, QByteArray>>;
} // namespace

// The alias is needed here: written out, the type has a comma in it, which the macro would take
// for a second argument. The declaration stands outside the unnamed namespace because it
// specialises a Qt template, and it lets the type be a test data column.
Q_DECLARE_METATYPE(Injected)

class TestLanSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void results_data();
    void results();
    void lateAnswerGoneAtNextStart();

private:
    // Only the given cameras answer the search.
    void answering(const QList<int>& cameras, const QList<int>& badNames = {});

    QTemporaryDir m_config;
    // The simulated cameras run through all tests; answering() decides for each test which of them
    // reply.
    LanFixture m_lan;
    CloudFixture m_cloud;
    // Made anew for each test, so no answers carry over from one data row to the next.
    DeviceObject* m_hub = nullptr;
};

void TestLanSearch::initTestCase()
{
    ocltest::LogCapture::install(QtWarningMsg);
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    QVector<CameraConfig> cameras;
    for (int i = 0; i < kCameraCount; ++i)
        cameras << LanFixture::camera(QLatin1String(kCameras[i].uid), "pw-search", QLatin1String(kCameras[i].name));
    // Overrides the address given by the fixture, which has to happen before start() opens the
    // sockets, and keeps the simulator in step with ipOf().
    cameras[6].lan.address = ipOf(6);
    QVERIFY(m_lan.start(cameras));
    // The cloud side comes second because its settings are taken from the running LAN fixture.
    QVERIFY(m_cloud.start(CloudSim::Options(), settingsFor(m_lan)));
}

void TestLanSearch::init()
{
    m_lan.clear();
    m_hub = new DeviceObject;
    m_hub->createInit();
    // Drops what creating the hub logged, so that results() looks only at lines from its own
    // search.
    ocltest::LogCapture::take();
}

void TestLanSearch::cleanup()
{
    delete m_hub;
    m_hub = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestLanSearch::answering(const QList<int>& cameras, const QList<int>& badNames)
{
    // Sets the faults of all cameras, including the silent ones, so nothing remains from an
    // earlier selection. Camera 5 has its second uid whenever it is allowed to answer.
    for (int i = 0; i < kCameraCount; ++i) {
        LanFaults faults;
        faults.searchSilent = !cameras.contains(i);
        faults.badNameBytes = badNames.contains(i);
        if (i == 5)
            faults.secondUid = kSecondUid;
        m_lan.setFaults(QLatin1String(kCameras[i].uid), faults);
    }
}

void TestLanSearch::results_data()
{
    QTest::addColumn<QList<int>>("cameras");
    QTest::addColumn<QList<int>>("badNames");
    QTest::addColumn<Injected>("early");
    QTest::addColumn<QStringList>("expected");

    const QList<int> none;
    QTest::newRow("JA-C5 and CJAX in, JA-L1, JAG4 and ja out")
        << QList<int>{0, 1, 2, 3, 4} << none << Injected() << QStringList{entry(0), entry(1)};
    QTest::newRow("one address twice: its first uid") << QList<int>{5} << none << Injected() << QStringList{entry(5)};
    // The cameras are named in reverse, so the expected order has to come from the sorting and not
    // from the order given.
    QTest::newRow("by address text: 127.0.0.10 before 127.0.0.9")
        << QList<int>{6, 0} << none << Injected() << QStringList{entry(0), entry(6)};
    QTest::newRow("one uid on two addresses: the first")
        << QList<int>{0} << none << Injected{{"127.0.0.77", kCameras[0].uid}}
        << QStringList{QStringLiteral("127.0.0.77 ") + kCameras[0].uid};
    // The injected uid belongs to camera 0, which is silent in this row, so it could reach the
    // list only through the answer without an address.
    QTest::newRow("an empty address") << QList<int>{1} << none << Injected{{QString(), kCameras[0].uid}}
                                      << QStringList{entry(1)};
    QTest::newRow("a control byte in the name")
        << QList<int>{0, 1} << QList<int>{0} << Injected() << QStringList{entry(1)};
    QTest::newRow("no cameras") << none << none << Injected() << QStringList();
}

void TestLanSearch::results()
{
    QFETCH(QList<int>, cameras);
    QFETCH(QList<int>, badNames);
    QFETCH(Injected, early);
    QFETCH(QStringList, expected);
    answering(cameras, badNames);

    // Answers handed over right after the start come before any camera's.
    QSignalSpy answers(m_hub->wifiBroadcast(), &WifiBroadcast::signalSendOneIp);
    m_hub->startFindLanDevice();
    // No events are processed between the start and this loop, so an answer from a socket cannot
    // be handled in between.
    for (const auto& a : qAsConst(early))
        m_hub->slotHandleLanDevice(record(a.second), a.first);
    QStringList ips;
    for (int c : qAsConst(cameras))
        ips << ipOf(c);
    // A set, because the search is sent repeatedly and a camera may answer more than once.
    const QSet<QString> wanted(ips.begin(), ips.end());
    // Waits until each wanted address has answered and the simulator has received two packets, so
    // repeated answers are covered too. With no cameras the wanted set is empty and the packet
    // count alone ends the wait.
    QVERIFY(ocltest::waitUntil(
        [&] {
            QSet<QString> seen;
            for (const QList<QVariant>& a : qAsConst(answers))
                seen.insert(a.at(1).toString());
            return seen.contains(wanted) && m_lan.packets() >= 2;
        },
        10000));
    // The wait above counts addresses, not datagrams. The pause leaves time for the rest, such as
    // the second uid from camera 5 or an answer that should not come.
    QTest::qWait(150);
    m_hub->stopFindLanDevice();
    QCOMPARE(listed(m_hub), expected);
    for (DeviceMessage* e : m_hub->lanDeviceList()->devices()) {
        QVERIFY(e->getDeviceName().contains(QLatin1String("JA")));
        QCOMPARE(e->getMac(), QStringLiteral("00:11:22:33:44:55"));
    }
    if (!badNames.isEmpty()) {
        // Only the address of an unusable answer is logged.
        bool logged = false;
        for (const QString& line : ocltest::LogCapture::takeTexts()) {
            if (line.contains(ipOf(badNames.first())) && line.contains(QLatin1String("unusable")))
                logged = true;
            // Checked on every captured line, so the uid of a refused record may not show up in
            // some other message either.
            QVERIFY2(!line.contains(QLatin1String(kCameras[badNames.first()].uid)), qPrintable(line));
        }
        QVERIFY(logged);
    }
}

void TestLanSearch::lateAnswerGoneAtNextStart()
{
    answering({0});
    QVERIFY(search(m_hub, {ipOf(0)}));
    QCOMPARE(listed(m_hub), QStringList{entry(0)});

    // After the stop an answer still enters the map; a second stop lists it.
    m_hub->slotHandleLanDevice(record(kCameras[1].uid, "CJAX"), ipOf(1));
    m_hub->stopFindLanDevice();
    QCOMPARE(listed(m_hub), (QStringList{entry(0), entry(1)}));

    // The next start empties list and map; a search nobody answers stays empty.
    answering({});
    // The counter has been running since init(), so the second search is measured against its
    // value at this point.
    const int before = m_lan.packets();
    m_hub->startFindLanDevice();
    // Checked directly after the start, before events are processed, so the emptying must be done
    // by the call itself.
    QCOMPARE(m_hub->lanDeviceList()->devices().size(), 0);
    // Two new packets prove that the search was really sent; an empty list would otherwise also
    // fit a search that did not start.
    QVERIFY(ocltest::waitUntil([&] { return m_lan.packets() >= before + 2; }, 10000));
    m_hub->stopFindLanDevice();
    QCOMPARE(listed(m_hub), QStringList());
    // The stop stops the broadcaster.
    QVERIFY(ocltest::waitUntil([&] { return !m_hub->wifiBroadcast()->isSending(); }, 2000));
}

OCL_TEST_MAIN(TestLanSearch)
#include "tst_lansearch.moc"
