// The cloud playback page in a real QML engine on an X window: the program's
// hub with its own objects, signed in to the cloud simulator's test account
// whose cameras have cloud events, thumbnails and clips; the page styles of
// the shipped sheets. QML warnings fail the tests.
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include "account/loginobj.h"
#include "app/pagestylemanager.h"
#include "cloud/clouddevicemessage.h"
#include "cloud/cloudobj.h"
#include "cloud/cloudstorelist.h"
#include "cloudfixture.h"
#include "device/deviceobject.h"
#include "pageengine.h"
#include "preview/previewobject.h"
#include "quicktestmain.h"
#include "records/devicemessage.h"
#include "shell/configuremanager.h"
#include "shell/dispatchobj.h"

namespace {
const QString kCamera = QStringLiteral("CLOUDPAGE00000000001");

// An account camera lens.
DeviceMessage* accountCamera(const QString& uid, QObject* parent)
{
    auto* camera = new DeviceMessage(parent);
    camera->uid = uid.toLatin1();
    camera->deviceType = 0;
    camera->videoIndex = 0;
    camera->networkMode = 0;
    camera->isOnLine = true;
    return camera;
}

CloudEventRoutes::Answer answerOf(const QVariantMap& map)
{
    CloudEventRoutes::Answer answer;
    if (map.contains(QStringLiteral("errorCode")))
        answer.errorCode = QJsonValue::fromVariant(map.value(QStringLiteral("errorCode")));
    answer.delayMs = map.value(QStringLiteral("delayMs")).toInt();
    return answer;
}
} // namespace

// What the QML tests ask of the cloud simulator and the hub.
class CloudPageTest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString cameraUid MEMBER m_uid CONSTANT)
public:
    explicit CloudPageTest(QObject* parent) : QObject(parent) {}
    ~CloudPageTest() override { stop(); }

    bool start(QQmlEngine* engine)
    {
        CloudFixture::Settings settings;
        // The hub's LAN search stays on loopback.
        settings.extraKeys = {{QStringLiteral("Platform/lanBroadcastAddress"), QStringLiteral("127.255.255.255")},
                              {QStringLiteral("Platform/lanBindAddress"), QStringLiteral("127.0.0.1")}};
        if (!m_cloud.startWithAccount(settings))
            return false;
        m_httpPeer = m_cloud.startPeer(CloudSim::Certificate::Good, true);
        if (!m_httpPeer)
            return false;
        ConfigureManager::instance()->createAppDirs();
        ConfigureManager::instance()->setLoginToken(CloudFixture::kTestToken);
        ConfigureManager::instance()->setUserId(CloudFixture::kTestUserId);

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
        m_camera = accountCamera(m_uid, this);
        return true;
    }

    void stop()
    {
        if (m_hub)
            m_hub->appAboutToQuit();
        delete m_hub;
        m_hub = nullptr;
        m_cloud.stop();
    }

    static QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }
    Q_INVOKABLE QString day() const { return today(); }

    // The camera's events of a day (today when empty) at the given times
    // ("hh:mm:ss"), ids "<prefix><n>", playing clip; extra is merged over
    // each served element.
    Q_INVOKABLE void addEvents(const QStringList& times, const QString& prefix, const QString& clip = QString(),
                               const QString& date = QString(), const QVariantMap& extra = QVariantMap())
    {
        QList<CloudEventRoutes::Event> events;
        for (int i = 0; i < times.size(); ++i) {
            CloudEventRoutes::Event e;
            e.eventId = prefix + QString::number(i + 1);
            e.date = date.isEmpty() ? today() : date;
            e.time = times.at(i);
            if (!clip.isEmpty())
                e.clip = clip;
            e.extra = QJsonObject::fromVariantMap(extra);
            events << e;
        }
        m_cloud.cloudEvents().addEvents(m_uid, events);
    }
    // A thumbnail on the plain-HTTP peer.
    Q_INVOKABLE QString httpThumbnailUrl(const QString& eventId) const
    {
        return m_httpPeer->baseUrl() + QStringLiteral("/thumb/%1.jpg").arg(eventId);
    }
    Q_INVOKABLE int httpPeerRequests() const { return m_httpPeer->requests().size(); }
    // The play URLs point at the plain-HTTP peer.
    Q_INVOKABLE void playFromHttpPeer()
    {
        CloudEventRoutes::Switches s = m_cloud.cloudEvents().switches();
        s.mediaBase = m_httpPeer->baseUrl();
        m_cloud.cloudEvents().setSwitches(s);
    }
    // How the routes answer: {"errorCode", "delayMs"} per route "list", "remove", "play".
    Q_INVOKABLE void setAnswers(const QVariantMap& answers)
    {
        CloudEventRoutes::Switches s = m_cloud.cloudEvents().switches();
        if (answers.contains(QStringLiteral("list")))
            s.list = answerOf(answers.value(QStringLiteral("list")).toMap());
        if (answers.contains(QStringLiteral("remove")))
            s.remove = answerOf(answers.value(QStringLiteral("remove")).toMap());
        if (answers.contains(QStringLiteral("play")))
            s.play = answerOf(answers.value(QStringLiteral("play")).toMap());
        m_cloud.cloudEvents().setSwitches(s);
    }
    // No events, default answers, no requests recorded; the cloud object
    // forgets the camera and the player stops.
    Q_INVOKABLE void reset()
    {
        CloudObj* cloud = m_hub->cloudObj();
        cloud->resetPlayBackVideoItemMsg();
        cloud->setUserSelecTimeStr(QString());
        m_cloud.cloudEvents().reset();
        m_cloud.sim().clear();
        m_httpPeer->clear();
    }
    // The camera's events are listed from the first page (of today).
    Q_INVOKABLE void selectCamera() { m_hub->cloudObj()->setUpPlayBackVideoItemMsg(m_camera); }

    // The bodies of the requests at a route ("list", "remove", "play").
    Q_INVOKABLE QVariantList bodies(const QString& route) const
    {
        const QString path = route == QLatin1String("list")     ? CloudEventRoutes::kListPath
                             : route == QLatin1String("remove") ? CloudEventRoutes::kDeletePath
                                                                : CloudEventRoutes::kPlayPath;
        QVariantList out;
        for (const CloudSimRequest& r : m_cloud.sim().requests())
            if (r.path == path)
                out << r.json.object().toVariantMap();
        return out;
    }
    Q_INVOKABLE bool anyFlagged() const
    {
        for (const CloudSimRequest& r : m_cloud.sim().requests())
            if (r.flagged)
                return true;
        return false;
    }
    Q_INVOKABLE int eventGroups() const { return m_hub->cloudObj()->eventGroups().size(); }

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
    // The number of distinct colours in a grid of 8 x 8 points over an item.
    Q_INVOKABLE int colourCount(QObject* item) const
    {
        auto* quickItem = qobject_cast<QQuickItem*>(item);
        if (!quickItem || !quickItem->window())
            return 0;
        const QImage image = quickItem->window()->grabWindow();
        const qreal ratio = quickItem->window()->effectiveDevicePixelRatio();
        QSet<QRgb> colours;
        for (int i = 1; i <= 8; ++i)
            for (int j = 1; j <= 8; ++j) {
                const QPointF p =
                    quickItem->mapToScene(QPointF(quickItem->width() * i / 9, quickItem->height() * j / 9)) * ratio;
                colours.insert(image.pixel(p.toPoint()));
            }
        return colours.size();
    }

private:
    QString m_uid = kCamera;
    CloudFixture m_cloud;
    CloudSim* m_httpPeer = nullptr;
    DispatchObj* m_hub = nullptr;
    DeviceMessage* m_camera = nullptr;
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
        auto* test = new CloudPageTest(engine);
        if (!test->start(engine))
            qFatal("the cloud simulator did not start");
        engine->rootContext()->setContextProperty(QStringLiteral("CloudPage"), test);
    }

    void cleanupTestCase() {}

private:
    QTemporaryDir m_runtime;
};

OCL_QUICK_TEST_WIDGETS_MAIN(tst_cloudplaybackpage_qml, Setup)
#include "tst_cloudplaybackpage_qml.moc"
