// The video pages in a real QML engine on an X window: the preview
// controller with its two walls, the device hub of the wall fixture with the
// camera simulator's cameras, a cloud object that records its calls, the
// page styles of the shipped sheets. QML warnings fail the tests.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "cloud/cloudobj.h"
#include "preview/previewobject.h"
#include "pageengine.h"
#include "quicktestmain.h"
#include "records/devicelistmodel.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "wallfixture.h"

using namespace wallsim;

namespace {
// Nine one-lens account cameras, one two-lens account camera, one LAN camera.
QStringList accountUids()
{
    QStringList out;
    for (int i = 1; i <= 9; ++i)
        out << QStringLiteral("VP-ACC-%1").arg(i);
    return out;
}
const QString kTwoLens = QStringLiteral("VP-ACC-TWO");
const QString kLan = QStringLiteral("VP-LAN-1");
} // namespace

// Records the playback item calls the title bar makes.
class RecordingCloudObj : public CloudObj
{
    Q_OBJECT
public:
    using CloudObj::CloudObj;
    void setUpPlayBackVideoItemMsg(DeviceMessage* itemMsg) override
    {
        calls << QStringLiteral("setUp:") + (itemMsg ? itemMsg->getUid() : QString());
    }
    void resetPlayBackVideoItemMsg() override { calls << QStringLiteral("reset"); }
    QStringList calls;
};

// The hub as the pages see it.
class PagesHub : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* previewObj READ previewObj CONSTANT)
    Q_PROPERTY(QObject* deviceObj READ deviceObj CONSTANT)
    Q_PROPERTY(QObject* cloudObj READ cloudObj CONSTANT)
public:
    PagesHub(PreviewObject* preview, DeviceObject* device, CloudObj* cloud, QObject* parent)
        : QObject(parent), m_preview(preview), m_device(device), m_cloud(cloud)
    {
    }
    QObject* previewObj() const { return m_preview; }
    QObject* deviceObj() const { return m_device; }
    QObject* cloudObj() const { return m_cloud; }

private:
    PreviewObject* m_preview;
    DeviceObject* m_device;
    CloudObj* m_cloud;
};

// What the QML tests ask of the cameras and the hub.
class VideoPagesTest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList accountUids READ uids CONSTANT)
    Q_PROPERTY(QString twoLensUid READ twoLensUid CONSTANT)
    Q_PROPERTY(QString lanUid READ lanUid CONSTANT)
public:
    explicit VideoPagesTest(QObject* parent) : QObject(parent) {}
    ~VideoPagesTest() override { stop(); }

    bool start()
    {
        for (const QString& uid : accountUids())
            m_fixture.addCamera(uid, 1, 0);
        m_fixture.addCamera(kTwoLens, 2, 0);
        m_fixture.addCamera(kLan, 1, 1);
        if (!m_fixture.start())
            return false;
        m_preview = new PreviewObject;
        m_preview->setTaskFactory(quickCheckFactory());
        m_preview->createInit();
        m_preview->setDeviceObject(m_fixture.hub());
        m_preview->setDeviceListModel(m_fixture.hub()->deviceListModel());
        m_fixture.hub()->setPreviewObject(m_preview);
        m_preview->afterPageLoadInit();
        m_cloud = new RecordingCloudObj;
        return true;
    }

    void stop()
    {
        delete m_preview;
        m_preview = nullptr;
        delete m_cloud;
        m_cloud = nullptr;
        m_fixture.stop();
    }

    PreviewObject* preview() const { return m_preview; }
    DeviceObject* device() const { return m_fixture.hub(); }
    CloudObj* cloud() const { return m_cloud; }

    QStringList uids() const { return accountUids(); }
    QString twoLensUid() const { return kTwoLens; }
    QString lanUid() const { return kLan; }

    // The camera's node (a one-lens camera) or lens row (index of a two-lens one).
    Q_INVOKABLE QObject* node(const QString& uid, int lens = -1) const
    {
        DeviceTreeItem* item = m_fixture.node(uid);
        if (item && lens >= 0 && lens < item->childCount())
            return item->child(lens);
        return item;
    }
    // As a double-click in the device list.
    Q_INVOKABLE void playDevice(const QString& uid, int lens = -1)
    {
        if (auto* item = qobject_cast<DeviceTreeItem*>(node(uid, lens)))
            m_fixture.hub()->playDevice(item);
    }
    Q_INVOKABLE int openSessions(const QString& uid) const { return m_fixture.openSessions(uid); }
    Q_INVOKABLE int allOpenSessions() const
    {
        int n = 0;
        for (const QString& uid : accountUids() + QStringList{kTwoLens, kLan})
            n += m_fixture.openSessions(uid);
        return n;
    }
    Q_INVOKABLE bool isMarked(const QString& uid) const { return m_fixture.isMarked(uid); }
    // The tile's session is connected, shows its lens and pictures arrive.
    Q_INVOKABLE bool streams(QObject* tile, int ms = 15000) const
    {
        auto* t = qobject_cast<VideoOperateMessage*>(tile);
        return t && wallsim::streams(t, ms);
    }
    // A wall of its own without sessions (for the pager), owned by the test.
    Q_INVOKABLE QObject* makeWall(int tiles)
    {
        auto* wall = new VideoListModel(this);
        wall->createItem(tiles);
        return wall;
    }
    // The tile at a position of a wall, or null.
    Q_INVOKABLE QObject* tileAt(QObject* wall, int position) const
    {
        auto* w = qobject_cast<VideoListModel*>(wall);
        return w ? w->tileAt(position) : nullptr;
    }
    // The number of the first tile on screen, or -1.
    Q_INVOKABLE int firstShown(QObject* wall) const
    {
        auto* w = qobject_cast<VideoListModel*>(wall);
        if (!w)
            return -1;
        for (VideoOperateMessage* tile : w->tiles())
            if (tile->isVisible())
                return tile->logicIndex();
        return -1;
    }
    // What the camera's first lens record says it supports (before playing).
    Q_INVOKABLE void setCapabilities(const QString& uid, bool clarity, bool intercom, bool panTilt)
    {
        DeviceTreeItem* node = m_fixture.node(uid);
        for (DeviceMessage* record : {m_fixture.lens(uid, 0), node ? node->deviceMessage() : nullptr}) {
            if (!record)
                continue;
            record->isSupportClarity = clarity;
            record->isSupportIntercom = intercom;
            record->isSupportWheelControlPtz = panTilt;
        }
    }
    // The camera's connection delay and password refusal.
    Q_INVOKABLE void setFaults(const QString& uid, int connectDelayMs, bool wrongPassword)
    {
        CameraFaults faults = m_fixture.sim().sim().faults(uid);
        faults.connectDelayMs = connectDelayMs;
        faults.wrongPassword = wrongPassword;
        m_fixture.sim().sim().setFaults(uid, faults);
    }
    // The payloads of the commands of one type the camera received, each as
    // a list of its bytes.
    Q_INVOKABLE QVariantList commands(const QString& uid, int type) const
    {
        QVariantList out;
        for (const CameraSimulator::Event& e : const_cast<WallFixture&>(m_fixture).sim().sim().events()) {
            if (e.kind != CameraSimulator::Event::IoCtrl || e.uid != uid || e.type != uint32_t(type))
                continue;
            QVariantList bytes;
            for (char c : e.payload)
                bytes << int(uchar(c));
            out << QVariant(bytes);
        }
        return out;
    }
    // The video frames ffprobe reads from the newest recording in the video
    // folder, once the file is complete; 0 when none appears within 20 s.
    Q_INVOKABLE int recordedVideoFrames() const
    {
        const QDir dir(ConfigureManager::instance()->getAppDir(int(OclEnum::AppDir::eGetVideoDir)));
        int frames = 0;
        waitFor(
            [&] {
                const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Time);
                if (files.isEmpty())
                    return false;
                QProcess probe;
                probe.start(QStringLiteral("ffprobe"),
                            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                             QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                             QStringLiteral("stream=nb_read_frames"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                             files.first().absoluteFilePath()});
                if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
                    return false;
                frames = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toInt();
                return frames > 0;
            },
            20000);
        return frames;
    }
    Q_INVOKABLE QStringList cloudCalls() const { return m_cloud ? m_cloud->calls : QStringList(); }
    Q_INVOKABLE void clearCloudCalls()
    {
        if (m_cloud)
            m_cloud->calls.clear();
    }
    // Closes every playing tile of both walls and waits until the cameras
    // hold no session.
    Q_INVOKABLE bool closeAll()
    {
        for (VideoListModel* wall : {m_preview->onLineVideoListModel(), m_preview->lanVideoListModel()})
            if (wall)
                wall->closeAllPlayingVideo(true);
        return waitFor([this] { return allOpenSessions() == 0; });
    }
    // A picture of the window as its renderer drew it, into
    // $OCL_BINARY_DIR/qml-shots/<name>.png; returns the path.
    Q_INVOKABLE QString saveShot(QObject* item, const QString& name) const
    {
        auto* quickItem = qobject_cast<QQuickItem*>(item);
        QQuickWindow* window = quickItem ? quickItem->window() : qobject_cast<QQuickWindow*>(item);
        if (!window)
            return QString();
        const QImage image = window->grabWindow();
        QDir dir(QString::fromUtf8(qgetenv("OCL_BINARY_DIR")));
        dir.mkpath(QStringLiteral("qml-shots"));
        const QString path = dir.filePath(QStringLiteral("qml-shots/") + name + QStringLiteral(".png"));
        return !image.isNull() && image.save(path, "PNG") ? path : QString();
    }
    // The colour at a point of an item, from a picture of its window.
    Q_INVOKABLE QColor colorAt(QObject* item, qreal x, qreal y) const
    {
        auto* quickItem = qobject_cast<QQuickItem*>(item);
        if (!quickItem || !quickItem->window())
            return QColor();
        const QImage image = quickItem->window()->grabWindow();
        const QPointF p = quickItem->mapToScene(QPointF(x, y)) * quickItem->window()->effectiveDevicePixelRatio();
        return image.pixelColor(p.toPoint());
    }

private:
    WallFixture m_fixture;
    PreviewObject* m_preview = nullptr;
    RecordingCloudObj* m_cloud = nullptr;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        ocltest::preparePageProcess();
        // The snapshot and recording folders.
        ConfigureManager::instance()->createAppDirs();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        auto* test = new VideoPagesTest(engine);
        if (!test->start())
            qFatal("the camera simulator did not start");
        engine->rootContext()->setContextProperty(QStringLiteral("VideoPages"), test);
        ocltest::setUpPageEngine(engine, new PagesHub(test->preview(), test->device(), test->cloud(), engine));
    }

    void cleanupTestCase() {}
};

OCL_QUICK_TEST_WIDGETS_MAIN(tst_videopages_qml, Setup)
#include "tst_videopages_qml.moc"
