// A camera's microphone and speaker volume through the device-manager
// model: set and read over the live session that plays the camera in the
// account wall, once per tile; nothing for a camera that does not play or
// cannot set its volume. Against the cloud simulator's account routes and
// the camera simulator.
#include <QSignalSpy>
#include <QtTest>

#include "accountcloud.h"
#include "accountwall.h"
#include "camerasimfixture.h"
#include "device/devicemanagermodel.h"
#include "device/deviceobject.h"
#include "live/session/decodetask.h"
#include "live/wall/videolistmodel.h"
#include "logcapture.h"
#include "ocltestmain.h"
#include "preview/previewobject.h"
#include "records/devicelistmodel.h"
#include "records/devicetreeitem.h"
#include "records/videooperatemessage.h"
#include "sessionfixture.h"
#include "shell/informationnotifier.h"

using namespace devicetest;

namespace {
const QString kVolume = QStringLiteral("VOL0000000000000001");
const QString kNoVolume = QStringLiteral("VOL0000000000000002");
const QString kIdle = QStringLiteral("VOL0000000000000003");
const QString kTwoLens = QStringLiteral("VOL0000000000000004");
const uint32_t kSetVolume = 0x30000009;
const uint32_t kGetVolume = 0x3000000B;

QJsonObject entry(const QString& uid, int lenses = 1)
{
    return cameraEntry(uid, uid, QString::fromLatin1(livesession::password()), lenses);
}
} // namespace

class TestDeviceVolume : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void volumeOverTheAccountWall();

private:
    DeviceTreeItem* node(const QString& uid) const;
    void play(int number, DeviceTreeItem* lensNode);
    bool playing(int number, const QString& uid) const;
    int sent(const QString& uid, uint32_t type) const
    {
        return m_cameras->count(CameraSimulator::Event::IoCtrl, uid, type);
    }
    QList<QVariantList> volumeAnswers() const;

    ocltest::CameraSimFixture* m_cameras = nullptr;
    AccountCloud* m_cloud = nullptr;
    PreviewObject* m_preview = nullptr;
    DeviceObject* m_hub = nullptr;
    QSignalSpy* m_answers = nullptr;
};

void TestDeviceVolume::initTestCase()
{
    ocltest::LogCapture::install(QtWarningMsg);
}

void TestDeviceVolume::init()
{
    m_cameras = new ocltest::CameraSimFixture;
    QVERIFY(m_cameras->start({livesession::camera(kVolume, 1), livesession::camera(kNoVolume, 1),
                              livesession::camera(kIdle, 1), livesession::camera(kTwoLens, 2)}));
    m_cloud = new AccountCloud;
    QVERIFY(m_cloud->start());
    m_cloud->setCameras({entry(kVolume),
                         patched(entry(kNoVolume), {{"morvik_info", QJsonObject{{"function_list", QJsonValue::Null}}}}),
                         entry(kIdle), entry(kTwoLens, 2)});
    m_preview = new PreviewObject;
    m_preview->createInit();
    m_hub = new DeviceObject;
    m_hub->createInit();
    m_hub->setPreviewObject(m_preview);
    m_hub->deviceManagerModel()->setPreviewTaskHolder(m_preview->onLineVideoListModel());
    m_preview->setDeviceObject(m_hub);
    m_preview->setDeviceListModel(m_hub->deviceListModel());
    m_preview->afterPageLoadInit();
    m_answers = new QSignalSpy(m_hub->deviceManagerModel(), &DeviceManagerModel::mqttResponse);
    ocltest::LogCapture::take();
    InformationNotifier::instance()->setIsLogin(true);
    bool ended = false;
    QVERIFY(ocltest::waitUntil(
        [&ended] {
            for (const QString& line : ocltest::LogCapture::takeTexts())
                ended = ended || line.contains(QLatin1String("device list refresh ended clean"));
            return ended;
        },
        20000));
    QVERIFY(node(kVolume) && node(kNoVolume) && node(kIdle) && node(kTwoLens));
    QVERIFY(node(kVolume)->deviceMessage()->isSupportVolumeSetting);
    QVERIFY(!node(kNoVolume)->deviceMessage()->isSupportVolumeSetting);
}

void TestDeviceVolume::cleanup()
{
    delete m_answers;
    m_answers = nullptr;
    delete m_preview;
    m_preview = nullptr;
    delete m_hub;
    m_hub = nullptr;
    InformationNotifier::instance()->setIsLogin(false);
    delete m_cloud;
    m_cloud = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool closed = ocltest::CameraSimFixture::clientClosed();
    delete m_cameras;
    m_cameras = nullptr;
    QVERIFY2(closed && ocltest::CameraSimFixture::allClosed(), qPrintable(ocltest::CameraSimFixture::countersText()));
}

DeviceTreeItem* TestDeviceVolume::node(const QString& uid) const
{
    return devicetest::accountNode(m_hub, uid);
}

void TestDeviceVolume::play(int number, DeviceTreeItem* lensNode)
{
    devicetest::playInAccountWall(m_preview, m_hub, number, lensNode);
}

bool TestDeviceVolume::playing(int number, const QString& uid) const
{
    return devicetest::playsInAccountWall(m_preview, number, uid);
}

QList<QVariantList> TestDeviceVolume::volumeAnswers() const
{
    QList<QVariantList> out;
    for (const QVariantList& a : *m_answers)
        if (a.at(0).toString() == QLatin1String("DeviceVolume"))
            out.append(a);
    return out;
}

void TestDeviceVolume::volumeOverTheAccountWall()
{
    DeviceManagerModel* model = m_hub->deviceManagerModel();
    play(1, node(kVolume));
    play(2, node(kNoVolume));
    play(3, node(kTwoLens)->child(0));
    play(4, node(kTwoLens)->child(1));
    QVERIFY(ocltest::waitUntil(
        [this] { return playing(1, kVolume) && playing(2, kNoVolume) && playing(3, kTwoLens) && playing(4, kTwoLens); },
        20000));
    // The sessions read the volume once as they connect.
    QVERIFY(ocltest::waitUntil([this] { return sent(kVolume, kGetVolume) == 1 && sent(kTwoLens, kGetVolume) == 1; },
                               10000));
    QVERIFY(ocltest::waitUntil([this] { return volumeAnswers().size() == 2; }, 10000));
    m_answers->clear();

    // Not playing, or no volume setting: nothing goes to a camera.
    model->setImageInfoData(kIdle, -1, -1, 11, 12);
    model->setImageInfoData(kNoVolume, -1, -1, 11, 12);
    model->getImageInfoData(kNoVolume);
    // Both tiles of the two-lens camera carry the command.
    model->setImageInfoData(kTwoLens, -1, -1, 40, 60);
    model->setImageInfoData(kVolume, -1, -1, 30, 70);

    QVERIFY(ocltest::waitUntil([this] { return m_cameras->sim().microphone(kVolume) == 30; }, 10000));
    QCOMPARE(m_cameras->sim().speaker(kVolume), 70);
    // A set is followed by a fresh read, whose values are the answer.
    QVERIFY(ocltest::waitUntil(
        [this] {
            for (const QVariantList& a : volumeAnswers())
                if (a.at(1).toInt() == 30 && a.at(2).toInt() == 70)
                    return true;
            return false;
        },
        10000));
    // Each of the two set answers reads back once per tile as well.
    QVERIFY(ocltest::waitUntil([this] { return sent(kTwoLens, kGetVolume) == 5; }, 10000));
    QCOMPARE(m_cameras->sim().microphone(kTwoLens), 40);
    QCOMPARE(m_cameras->sim().speaker(kTwoLens), 60);
    QCOMPARE(sent(kTwoLens, kSetVolume), 2);
    QCOMPARE(sent(kVolume, kSetVolume), 1);
    QCOMPARE(sent(kVolume, kGetVolume), 2);
    QCOMPARE(sent(kNoVolume, kSetVolume), 0);
    QCOMPARE(sent(kNoVolume, kGetVolume), 0);
    QCOMPARE(sent(kIdle, kSetVolume), 0);
    for (const QVariantList& a : volumeAnswers())
        QVERIFY2(a.at(1).toInt() != 11, "an answer for a camera that got no command");
}

OCL_TEST_MAIN(TestDeviceVolume)
#include "tst_devicevolume.moc"
