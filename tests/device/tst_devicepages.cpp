// The device list, the LAN search window and their dialogs in a real QML
// engine on an X window: the program's hub with its own objects (the cloud
// object records its playback calls), signed in to the cloud simulator's
// test account, and simulated cameras that serve P2P sessions and answer the
// LAN search on loopback. QML warnings fail the tests.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>

#include "account/loginobj.h"
#include "app/pagestylemanager.h"
#include "cloud/cloudobj.h"
#include "cloudfixture.h"
#include "device/deviceobject.h"
#include "device/lancachewriter.h"
#include "lanfixture.h"
#include "live/wall/videolistmodel.h"
#include "pageengine.h"
#include "preview/previewobject.h"
#include "quicktestmain.h"
#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "records/videooperatemessage.h"
#include "shell/configuremanager.h"
#include "shell/dispatchobj.h"
#include "shell/informationnotifier.h"

using ocltest::LanFixture;

namespace {
// Account cameras: one lens, two lenses, offline.
const QString kOneLens = QStringLiteral("PGACC000000000000001");
const QString kTwoLens = QStringLiteral("PGACC000000000000002");
const QString kOffline = QStringLiteral("PGACC000000000000003");
// Cached LAN cameras (silent to the search): one lens, two lenses.
const QString kCachedOne = QStringLiteral("PGLAN000000000000001");
const QString kCachedTwo = QStringLiteral("PGLAN000000000000002");
// Found by the search: added fine (slowly), refused ("isquery" "N"), untouched.
const QString kFoundOk = QStringLiteral("PGLAN000000000000003");
const QString kFoundRefused = QStringLiteral("PGLAN000000000000004");
const QString kFoundOther = QStringLiteral("PGLAN000000000000005");
const QString kPassword = QStringLiteral("pw-pages-1");
const QString kPicturePath = QStringLiteral("/pictures/alarm.png");

DispatchObj* g_hub = nullptr;

// Records the playback hand-over and what the preview's playback item
// held at that moment.
class RecordingCloudObj : public CloudObj
{
    Q_OBJECT
public:
    using CloudObj::CloudObj;
    void setUpPlayBackVideoItemMsg(DeviceMessage* itemMsg) override
    {
        QString previewHeld;
        if (g_hub && g_hub->previewObj() && g_hub->previewObj()->playBackVideoItem())
            previewHeld = g_hub->previewObj()->playBackVideoItem()->deviceMsg()->getUid();
        calls << QStringLiteral("setUp:%1 preview:%2").arg(itemMsg ? itemMsg->getUid() : QString(), previewHeld);
    }
    QStringList calls;
};
} // namespace

// What the QML tests ask of the simulators and the hub.
class DevicePagesTest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString oneLensUid MEMBER m_oneLens CONSTANT)
    Q_PROPERTY(QString twoLensUid MEMBER m_twoLens CONSTANT)
    Q_PROPERTY(QString offlineUid MEMBER m_offline CONSTANT)
    Q_PROPERTY(QString cachedOneUid MEMBER m_cachedOne CONSTANT)
    Q_PROPERTY(QString cachedTwoUid MEMBER m_cachedTwo CONSTANT)
    Q_PROPERTY(QString foundOkUid MEMBER m_foundOk CONSTANT)
    Q_PROPERTY(QString foundRefusedUid MEMBER m_foundRefused CONSTANT)
    Q_PROPERTY(QString foundOtherUid MEMBER m_foundOther CONSTANT)
public:
    explicit DevicePagesTest(QObject* parent) : QObject(parent) {}
    ~DevicePagesTest() override { stop(); }

    bool start(QQmlEngine* engine)
    {
        QVector<CameraConfig> cameras;
        for (const QString& uid : {kCachedOne, kCachedTwo, kFoundOk, kFoundRefused, kFoundOther, kOneLens, kTwoLens})
            cameras << LanFixture::camera(uid, kPassword, QStringLiteral("JA-C5"),
                                          QStringLiteral("00:11:22:33:44:%1").arg(cameras.size() + 10),
                                          uid == kCachedTwo || uid == kTwoLens ? 2 : 1);
        cameras[3].lan.isquery = QStringLiteral("N");
        if (!m_lan.start(cameras))
            return false;
        for (const QString& uid : {kCachedOne, kCachedTwo, kOneLens, kTwoLens}) {
            LanFaults silent;
            silent.searchSilent = true;
            m_lan.setFaults(uid, silent);
        }
        LanFaults slow;
        slow.infoList.delayMs = slow.features.delayMs = slow.jsonConf.delayMs = 300;
        m_lan.setFaults(kFoundOk, slow);

        CloudFixture::Settings settings;
        settings.extraKeys = m_lan.platformKeys();
        if (!m_cloud.startWithAccount(settings))
            return false;
        ConfigureManager::instance()->createAppDirs();
        setAccountCameras(true);
        writeLanCache();

        DispatchObj::Factory factory;
        factory.preview = [] { return new PreviewObject; };
        factory.device = [] { return new DeviceObject; };
        factory.login = [] { return new LoginObj; };
        factory.cloud = [] { return new RecordingCloudObj; };
        factory.pageStyle = [engine] {
            auto* styles = new PageStyleManager;
            styles->setTargetContext(engine->rootContext());
            return styles;
        };
        m_hub = new DispatchObj(factory, this);
        g_hub = m_hub;
        m_hub->createObjects();
        m_hub->bindObjects();
        ocltest::setUpPageEngine(engine, m_hub);
        m_hub->afterPageLoadInit();
        return true;
    }

    void stop()
    {
        if (m_hub)
            m_hub->appAboutToQuit();
        delete m_hub;
        m_hub = nullptr;
        g_hub = nullptr;
        m_lan.stop();
        m_cloud.stop();
    }

    // The account's cameras: the three test cameras, or none.
    Q_INVOKABLE void setAccountCameras(bool any)
    {
        QJsonArray own;
        if (any) {
            own << CloudSimAccounts::cameraEntry(kOneLens, QStringLiteral("Garden Cam"), kPassword, 1);
            own << CloudSimAccounts::cameraEntry(kTwoLens, QStringLiteral("双目相机"), kPassword, 2);
            QJsonObject offline = CloudSimAccounts::cameraEntry(kOffline, QStringLiteral("Garage"), kPassword, 1);
            QJsonObject morvik = offline.value(QStringLiteral("morvik_info")).toObject();
            morvik.insert(QStringLiteral("is_online"), QStringLiteral("N"));
            offline.insert(QStringLiteral("morvik_info"), morvik);
            own << offline;
        }
        m_cloud.accounts().setCameras(CloudFixture::kTestUserName, own);
    }
    // Signs in with the test account's token (the notifier's broadcast
    // refreshes the list) or out.
    Q_INVOKABLE void signIn(bool in)
    {
        if (in) {
            ConfigureManager::instance()->setLoginToken(CloudFixture::kTestToken);
            ConfigureManager::instance()->setUserId(CloudFixture::kTestUserId);
        }
        InformationNotifier::instance()->setIsLogin(in);
    }
    // How the cloud answers a rename: "ok", "text" (a text error code),
    // "stall" or "delay" (1.5 s).
    Q_INVOKABLE void setRenameAnswer(const QString& answer)
    {
        CloudSimAccounts::Switches switches;
        if (answer == QLatin1String("text"))
            switches.renameErrorCode = QStringLiteral("E_000_002");
        else if (answer == QLatin1String("stall"))
            switches.renameFault = CloudSimResponse::Fault::Stall;
        else if (answer == QLatin1String("delay")) {
            switches.renameFault = CloudSimResponse::Fault::Delay;
            switches.renameFaultArg = 1500;
        }
        m_cloud.accounts().setSwitches(switches);
    }
    Q_INVOKABLE int renameRequests() const
    {
        int n = 0;
        for (const CloudSimRequest& r : m_cloud.sim().requests())
            n += r.path == CloudSimAccounts::kRenamePath ? 1 : 0;
        return n;
    }
    Q_INVOKABLE QString cloudAlias(const QString& uid) { return m_cloud.accounts().aliasOf(uid); }

    // Open P2P sessions of a camera, and its LAN HTTP requests.
    Q_INVOKABLE int sessions(const QString& uid) { return m_lan.sim().openSessions(uid); }
    Q_INVOKABLE int lanRequests(const QString& uid) const { return m_lan.requests(uid).size(); }
    // The three cameras the search finds stop (or start again) answering it.
    Q_INVOKABLE void setFoundSilent(bool silent)
    {
        for (const QString& uid : {kFoundOk, kFoundRefused, kFoundOther}) {
            LanFaults faults = m_lan.faults(uid);
            faults.searchSilent = silent;
            m_lan.setFaults(uid, faults);
        }
    }
    // Selects a tile (from 1) of the account (0) or LAN (1) wall.
    Q_INVOKABLE void selectTile(int wall, int number)
    {
        if (VideoListModel* w = this->wall(wall))
            w->selectVideoItem(number);
    }
    // The uid and lens the tile (from 1) holds.
    Q_INVOKABLE QString tileCamera(int wall, int number) const
    {
        VideoListModel* w = this->wall(wall);
        VideoOperateMessage* tile = w ? w->tileAt(number - 1) : nullptr;
        if (!tile)
            return QString();
        return tile->deviceMsg()->getUid() + QLatin1Char('/') + QString::number(tile->deviceMsg()->getVideoIndex());
    }
    // Closes every tile and waits until no camera holds a session.
    Q_INVOKABLE bool closeAll()
    {
        for (int i = 0; i < 2; ++i)
            if (VideoListModel* w = wall(i))
                w->closeAllPlayingVideo(true);
        return ocltest::waitUntil(
            [this] {
                int n = 0;
                for (const QString& uid :
                     {kCachedOne, kCachedTwo, kFoundOk, kFoundRefused, kFoundOther, kOneLens, kTwoLens})
                    n += m_lan.sim().openSessions(uid);
                return n == 0;
            },
            10000);
    }
    Q_INVOKABLE QStringList cloudCalls() const
    {
        auto* cloud = m_hub ? qobject_cast<RecordingCloudObj*>(m_hub->cloudObj()) : nullptr;
        return cloud ? cloud->calls : QStringList();
    }
    Q_INVOKABLE QString playBackUid() const
    {
        PreviewObject* preview = m_hub ? m_hub->previewObj() : nullptr;
        return preview && preview->playBackVideoItem() ? preview->playBackVideoItem()->deviceMsg()->getUid()
                                                       : QString();
    }
    // The camera node (or its lens) of a branch (0 account, 1 LAN), or null.
    Q_INVOKABLE QObject* node(int branch, const QString& uid, int lens = -1) const
    {
        DeviceListModel* model = m_hub ? m_hub->deviceObj()->deviceListModel() : nullptr;
        if (!model)
            return nullptr;
        DeviceTreeItem* b = branch == 0 ? model->onLineBranch() : model->lanBranch();
        for (int i = 0; i < b->childCount(); ++i) {
            DeviceTreeItem* item = b->child(i);
            if (item->deviceMessage()->getUid() != uid)
                continue;
            DeviceTreeItem* found = lens >= 0 ? item->child(lens) : item;
            // The tree owns its nodes (they have no QObject parent).
            if (found)
                QQmlEngine::setObjectOwnership(found, QQmlEngine::CppOwnership);
            return found;
        }
        return nullptr;
    }
    // "uid name" of each camera in the LAN cache file, in order.
    Q_INVOKABLE QStringList lanCache() const
    {
        QFile file(LanCacheWriter::defaultPath());
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("(no file)")};
        QStringList out;
        for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array())
            out << v[QStringLiteral("uid")].toString() + QLatin1Char(' ') + v[QStringLiteral("deviceName")].toString();
        return out;
    }
    // The https address of a PNG the cloud simulator serves, and of nothing.
    Q_INVOKABLE QString pictureUrl()
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(QColor(0x20, 0x80, 0xC0));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        CloudSimResponse response;
        response.contentType = QByteArrayLiteral("image/png");
        response.body = png;
        m_cloud.sim().setResponse("GET", kPicturePath, response);
        return m_cloud.sim().baseUrl() + kPicturePath;
    }
    // A PNG file of the program folder, as a file: address.
    Q_INVOKABLE QString localPictureUrl()
    {
        const QString path = QDir(m_cloud.folder()).filePath(QStringLiteral("local.png"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(path, "PNG");
        return QUrl::fromLocalFile(path).toString();
    }

private:
    VideoListModel* wall(int which) const
    {
        PreviewObject* preview = m_hub ? m_hub->previewObj() : nullptr;
        if (!preview)
            return nullptr;
        return which == 0 ? preview->onLineVideoListModel() : preview->lanVideoListModel();
    }

    // Two LAN cameras added in an earlier run (a clear AuthKey is read as well).
    void writeLanCache()
    {
        QJsonArray entries;
        const auto entry = [](const QString& uid, const QString& name, int lenses) {
            return QJsonObject{{QStringLiteral("uid"), uid},
                               {QStringLiteral("pwd"), kPassword},
                               {QStringLiteral("deviceType"), lenses == 2 ? 1 : 0},
                               {QStringLiteral("videoIndex"), 0},
                               {QStringLiteral("ip"), QStringLiteral("127.0.0.10")},
                               {QStringLiteral("deviceModel"), QStringLiteral("JA-C5")},
                               {QStringLiteral("mac"), QStringLiteral("00:11:22:33:44:10")},
                               {QStringLiteral("deviceName"), name}};
        };
        entries << entry(kCachedOne, QStringLiteral("Porch"), 1) << entry(kCachedTwo, QStringLiteral("Yard Dual"), 2);
        const QString path = LanCacheWriter::defaultPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(entries).toJson());
    }

    QString m_oneLens = kOneLens;
    QString m_twoLens = kTwoLens;
    QString m_offline = kOffline;
    QString m_cachedOne = kCachedOne;
    QString m_cachedTwo = kCachedTwo;
    QString m_foundOk = kFoundOk;
    QString m_foundRefused = kFoundRefused;
    QString m_foundOther = kFoundOther;
    LanFixture m_lan;
    CloudFixture m_cloud;
    DispatchObj* m_hub = nullptr;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        ocltest::preparePageProcess();
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        auto* test = new DevicePagesTest(engine);
        if (!test->start(engine))
            qFatal("the simulators did not start");
        engine->rootContext()->setContextProperty(QStringLiteral("DevicePages"), test);
    }

    void cleanupTestCase() {}

private:
    QTemporaryDir m_runtime;
};

OCL_QUICK_TEST_WIDGETS_MAIN(tst_devicepages, Setup)
#include "tst_devicepages.moc"
