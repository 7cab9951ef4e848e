// The device panel, its management window and the settings window it opens,
// in a real QML engine on an X window: the program's hub with its own
// objects, signed in to the cloud simulator's test account, two LAN cameras
// from the cache. The file URL handler catches "本地文件". QML warnings fail
// the tests.
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>

#include "account/loginobj.h"
#include "app/pagestylemanager.h"
#include "cloud/cloudobj.h"
#include "cloudfixture.h"
#include "device/deviceobject.h"
#include "device/lancachewriter.h"
#include "pageengine.h"
#include "preview/previewobject.h"
#include "quicktestmain.h"
#include "shell/configuremanager.h"
#include "shell/dispatchobj.h"
#include "shell/enumnamespace.h"
#include "shell/informationnotifier.h"

namespace {
// The first account cameras: online, offline; the rest are online.
const QString kOnline = QStringLiteral("PGMGR000000000000001");
const QString kOffline = QStringLiteral("PGMGR000000000000002");
// Cached LAN cameras.
const QString kLanOne = QStringLiteral("PGMLN000000000000001");
const QString kLanTwo = QStringLiteral("PGMLN000000000000002");
const QString kPassword = QStringLiteral("pw-manager-1");
} // namespace

// What the QML tests ask of the simulator and the hub.
class DeviceManagerTest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString onlineUid MEMBER m_online CONSTANT)
    Q_PROPERTY(QString offlineUid MEMBER m_offline CONSTANT)
    Q_PROPERTY(QString lanOneUid MEMBER m_lanOne CONSTANT)
    Q_PROPERTY(QString lanTwoUid MEMBER m_lanTwo CONSTANT)
    // Every LAN camera the cache gives the tree.
    Q_PROPERTY(int lanCameras READ lanCameras CONSTANT)
    // The file URLs opened through the desktop services, as local paths.
    Q_PROPERTY(QStringList openedFiles READ openedFiles NOTIFY openedFilesChanged)
public:
    explicit DeviceManagerTest(QObject* parent) : QObject(parent) {}
    ~DeviceManagerTest() override { stop(); }

    int lanCameras() const { return 2; }

    bool start(QQmlEngine* engine)
    {
        if (!m_cloud.startWithAccount())
            return false;
        ConfigureManager::instance()->createAppDirs();
        setAccountCameras(0);
        writeLanCache();

        DispatchObj::Factory factory;
        factory.preview = [] { return new PreviewObject; };
        factory.device = [] { return new DeviceObject; };
        factory.login = [] { return new LoginObj; };
        factory.cloud = [] { return new CloudObj; };
        factory.pageStyle = [engine] {
            auto* styles = new PageStyleManager;
            styles->setTargetContext(engine->rootContext());
            return styles;
        };
        m_hub = new DispatchObj(factory, this);
        m_hub->createObjects();
        m_hub->bindObjects();
        ocltest::setUpPageEngine(engine, m_hub);
        m_hub->afterPageLoadInit();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openFileUrl");
        return true;
    }

    void stop()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        if (m_hub)
            m_hub->appAboutToQuit();
        delete m_hub;
        m_hub = nullptr;
        m_cloud.stop();
    }

    // The account's cameras: n of them, the first online, the second
    // offline, the rest online.
    Q_INVOKABLE void setAccountCameras(int n)
    {
        QJsonArray own;
        for (int i = 0; i < n; ++i) {
            const QString uid =
                i == 0 ? kOnline : (i == 1 ? kOffline : QStringLiteral("PGMGR%1").arg(i + 1, 15, 10, QLatin1Char('0')));
            const QString name = i == 0 ? QStringLiteral("客厅摄像头")
                                        : (i == 1 ? QStringLiteral("Garage") : QStringLiteral("Cam %1").arg(i + 1));
            QJsonObject entry = CloudSimAccounts::cameraEntry(uid, name, kPassword, 1);
            if (i == 1) {
                QJsonObject morvik = entry.value(QStringLiteral("morvik_info")).toObject();
                morvik.insert(QStringLiteral("is_online"), QStringLiteral("N"));
                entry.insert(QStringLiteral("morvik_info"), morvik);
            }
            own << entry;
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
    Q_INVOKABLE int deviceListRequests() { return m_cloud.accounts().deviceListRequests(); }
    QStringList openedFiles() const { return m_opened; }
    // The folder "本地文件" opens: the media folder above the pictures.
    Q_INVOKABLE QString mediaFolder() const
    {
        const QString picture = ConfigureManager::instance()->getAppDir(toInt(OclEnum::AppDir::eGetCapturePictureDir));
        return QDir::cleanPath(QDir(picture).absoluteFilePath(QStringLiteral("..")));
    }

public slots:
    void openFileUrl(const QUrl& url)
    {
        m_opened << QDir::cleanPath(url.toLocalFile());
        emit openedFilesChanged();
    }

signals:
    void openedFilesChanged();

private:
    void writeLanCache()
    {
        QJsonArray entries;
        const auto entry = [](const QString& uid, const QString& name) {
            return QJsonObject{{QStringLiteral("uid"), uid},
                               {QStringLiteral("pwd"), kPassword},
                               {QStringLiteral("deviceType"), 0},
                               {QStringLiteral("videoIndex"), 0},
                               {QStringLiteral("ip"), QStringLiteral("127.0.0.10")},
                               {QStringLiteral("deviceModel"), QStringLiteral("JA-C5")},
                               {QStringLiteral("mac"), QStringLiteral("00:11:22:33:44:10")},
                               {QStringLiteral("deviceName"), name}};
        };
        entries << entry(kLanOne, QStringLiteral("Porch")) << entry(kLanTwo, QStringLiteral("门廊"));
        const QString path = LanCacheWriter::defaultPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(entries).toJson());
    }

    QString m_online = kOnline;
    QString m_offline = kOffline;
    QString m_lanOne = kLanOne;
    QString m_lanTwo = kLanTwo;
    QStringList m_opened;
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
        auto* test = new DeviceManagerTest(engine);
        if (!test->start(engine))
            qFatal("the cloud simulator did not start");
        engine->rootContext()->setContextProperty(QStringLiteral("ManagerTest"), test);
    }

    void cleanupTestCase() {}

private:
    QTemporaryDir m_runtime;
};

OCL_QUICK_TEST_WIDGETS_MAIN(tst_devicemanager, Setup)
#include "tst_devicemanager.moc"
