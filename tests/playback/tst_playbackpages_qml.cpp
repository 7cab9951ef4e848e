// The playback pages in a real QML engine on an X window: the program's hub
// with its own objects, signed in to the cloud simulator's test account,
// whose cameras the camera simulator serves with their memory cards. QML
// warnings fail the tests.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstring>

#include "account/loginobj.h"
#include "app/pagestylemanager.h"
#include "camerasimfixture.h"
#include "cardconfig.h"
#include "cloud/cloudobj.h"
#include "cloudfixture.h"
#include "device/deviceobject.h"
#include "framestamp.h"
#include "live/display/rendertask.h"
#include "ocltestmain.h"
#include "pageengine.h"
#include "playback/customtimeline.h"
#include "playback/playbacktask.h"
#include "preview/previewobject.h"
#include "quicktestmain.h"
#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "shell/configuremanager.h"
#include "shell/dispatchobj.h"
#include "shell/enumnamespace.h"
#include "shell/informationnotifier.h"

namespace {
// An account camera with a recorded card, one without a card.
const QString kCard = QStringLiteral("PBCARD00000000000001");
const QString kNoCard = QStringLiteral("PBCARD00000000000002");
const QString kLan = QStringLiteral("PBLAN000000000000001");
const QString kPassword = QStringLiteral("pw-playback-7");
constexpr uint32_t kDayList = 0x10318;
constexpr uint32_t kControl = 0x1031C;

// Today: a recording begun at 23:55 the evening before (to 00:15), two in
// the morning, one running into tomorrow (23:50 to 00:10), alarm markers of
// 90 s, the last one running past midnight; yesterday one at noon.
const char* kCardDays = R"({"days": [
    {"day": "today", "recordings": [{"start": "today-1 23:55:00", "seconds": 1200},
        {"start": "10:00:00", "seconds": 600}, {"start": "10:20:00", "seconds": 600},
        {"start": "23:50:00", "seconds": 1200}],
     "signMarkers": {"type": 1, "times": ["00:05:00", "10:25:00", "23:59:00"]}},
    {"day": "today-1", "recordings": [{"start": "12:00:00", "seconds": 600}]}]})";

CardConfig parsedCard(const char* json)
{
    CardConfig card;
    QString error;
    if (!parseCardConfig(QJsonDocument::fromJson(json).object(), &card, &error))
        qFatal("card: %s", qPrintable(error));
    return card;
}

CameraConfig camera(const QString& uid)
{
    CameraConfig c;
    c.uid = uid;
    c.password = kPassword;
    c.aac = true;
    return c;
}

QString localText(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

qint64 i64At(const QByteArray& b, int at)
{
    qint64 v = 0;
    if (b.size() >= at + 8)
        std::memcpy(&v, b.constData() + at, 8);
    return v;
}
} // namespace

// What the QML tests ask of the simulators and the hub.
class PlayBackPagesTest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString cardUid MEMBER m_cardUid CONSTANT)
    Q_PROPERTY(QString noCardUid MEMBER m_noCardUid CONSTANT)
    Q_PROPERTY(QString pictureFolder READ pictureFolder CONSTANT)
public:
    explicit PlayBackPagesTest(QObject* parent) : QObject(parent) {}
    ~PlayBackPagesTest() override { stop(); }

    bool start(QQmlEngine* engine)
    {
        CameraConfig card = camera(kCard);
        card.card = parsedCard(kCardDays);
        CameraConfig noCard = camera(kNoCard);
        noCard.card.present = false;
        if (!m_cameras.start(QVector<CameraConfig>{card, noCard}))
            return false;

        // The folders written without a closing "/".
        m_pictures = QDir(m_media.path()).filePath(QStringLiteral("pictures"));
        const QString videos = QDir(m_media.path()).filePath(QStringLiteral("videos"));
        QDir().mkpath(m_pictures);
        QDir().mkpath(videos);
        CloudFixture::Settings settings;
        settings.extraKeys.insert(QStringLiteral("Media/picturePath"), m_pictures);
        settings.extraKeys.insert(QStringLiteral("Media/videoPath"), videos);
        if (!m_cloud.startWithAccount(settings))
            return false;
        ConfigureManager::instance()->createAppDirs();
        QJsonArray own;
        for (const QString& uid : {kCard, kNoCard}) {
            // Cameras that mark their alarms on the card.
            QJsonObject entry = CloudSimAccounts::cameraEntry(uid, uid, kPassword, 1);
            QJsonObject features = entry.value(QStringLiteral("deviceFeatures")).toObject();
            features.insert(QStringLiteral("video_standard_red"), QStringLiteral("Y"));
            entry.insert(QStringLiteral("deviceFeatures"), features);
            own << entry;
        }
        m_cloud.accounts().setCameras(CloudFixture::kTestUserName, own);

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

        // The recorded second of each picture the card player shows.
        connect(m_hub->previewObj()->playBackRenderTask(), &RenderTask::signalUpdateVideoData, this,
                [this](VideoInformation info) {
                    if (info.width <= 0 || info.height <= 0 || info.data.size() < info.width * info.height)
                        return;
                    const auto* luma = reinterpret_cast<const uint8_t*>(info.data.constData());
                    const FrameStamp::Card stamp = FrameStamp::readCard(luma, info.width, info.width, info.height);
                    if (stamp.valid)
                        m_lastSecond = stamp.second;
                });
        m_lan.uid = kLan.toUtf8();
        m_lan.pwd = kPassword.toUtf8();
        m_lan.networkMode = int(OclEnum::NetWorkModeType::eOffLineType);
        return true;
    }

    void stop()
    {
        if (m_hub)
            m_hub->appAboutToQuit();
        delete m_hub;
        m_hub = nullptr;
        m_cloud.stop();
        m_cameras.stop();
    }

    QString pictureFolder() const { return m_pictures; }

    // Signs in with the test account's token; the device list follows.
    Q_INVOKABLE void signIn()
    {
        ConfigureManager::instance()->setLoginToken(CloudFixture::kTestToken);
        ConfigureManager::instance()->setUserId(CloudFixture::kTestUserId);
        InformationNotifier::instance()->setIsLogin(true);
    }
    // The account camera's record in the device list, or null.
    DeviceMessage* record(const QString& uid) const
    {
        DeviceListModel* model = m_hub ? m_hub->deviceObj()->deviceListModel() : nullptr;
        DeviceTreeItem* branch = model ? model->onLineBranch() : nullptr;
        for (int i = 0; branch && i < branch->childCount(); ++i)
            if (branch->child(i)->deviceMessage()->getUid() == uid)
                return branch->child(i)->deviceMessage();
        return nullptr;
    }
    Q_INVOKABLE bool listed(const QString& uid) const { return record(uid) != nullptr; }
    // The title bar's hand-over of the camera to the card player.
    Q_INVOKABLE bool handOver(const QString& uid)
    {
        DeviceMessage* msg = record(uid);
        if (!msg)
            return false;
        m_hub->previewObj()->setUpPlayBackVideoItemMsg(msg);
        return true;
    }
    // The card player's session is connected.
    Q_INVOKABLE bool cardConnected() const { return m_hub && m_hub->previewObj()->playBackTask()->isConnected(); }
    // The camera (or, for "lan", a LAN camera) handed to the cloud player.
    Q_INVOKABLE void handToCloud(const QString& uid)
    {
        DeviceMessage* msg = uid == QLatin1String("lan") ? &m_lan : record(uid);
        if (msg)
            m_hub->cloudObj()->setUpPlayBackVideoItemMsg(msg);
    }
    // The card player holds a session to its camera.
    Q_INVOKABLE int sessions(const QString& uid) const { return m_cameras.sim().openSessions(uid); }

    Q_INVOKABLE void clearEvents() { m_cameras.sim().clearEvents(); }
    // The control commands the camera received since clearEvents: the
    // number, and for a start (16) or seek (6) the local time asked for.
    Q_INVOKABLE QStringList controls(const QString& uid) const
    {
        QStringList out;
        for (const CameraSimulator::Event& e : m_cameras.sim().events()) {
            if (e.kind != CameraSimulator::Event::IoCtrl || e.uid != uid || e.type != kControl || e.payload.size() < 16)
                continue;
            uint32_t command = 0;
            std::memcpy(&command, e.payload.constData(), 4);
            QString text = QString::number(command);
            if (command == 16 || command == 6)
                text += QLatin1Char(' ') + localText(i64At(e.payload, 8));
            out << text;
        }
        return out;
    }
    // The day-list requests since clearEvents, each as the local time it names.
    Q_INVOKABLE QStringList dayRequests(const QString& uid) const
    {
        QStringList out;
        for (const CameraSimulator::Event& e : m_cameras.sim().events())
            if (e.kind == CameraSimulator::Event::IoCtrl && e.uid == uid && e.type == kDayList)
                out << localText(i64At(e.payload, 8));
        return out;
    }
    // The day list answered this late (0: at once); the 4x command unanswered.
    Q_INVOKABLE void setFaults(const QString& uid, int dayListLateMs, bool no4x)
    {
        CameraFaults faults = m_cameras.sim().faults(uid);
        faults.ioctrl[kDayList].lateMs = dayListLateMs;
        faults.card.noAnswer.clear();
        if (no4x)
            faults.card.noAnswer.push_back(22);
        m_cameras.sim().setFaults(uid, faults);
    }
    // The recorded second of the newest picture shown (seconds since the epoch), 0 before any.
    Q_INVOKABLE double lastRecordedSecond() const { return double(m_lastSecond); }
    // Seconds since the epoch of a local time today ("hh:mm:ss").
    Q_INVOKABLE double todayAt(const QString& time) const
    {
        return double(
            QDateTime(QDate::currentDate(), QTime::fromString(time, QStringLiteral("hh:mm:ss"))).toSecsSinceEpoch());
    }
    // "yyyy-MM-dd" of today plus days.
    Q_INVOKABLE QString day(int days) const
    {
        return QDate::currentDate().addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    }
    Q_INVOKABLE bool fileExists(const QString& folder, const QString& name) const
    {
        return QFileInfo(QDir(folder).filePath(name)).isFile();
    }
    // The stream codecs ffprobe reads from the newest recording, once the
    // file is complete ("h264,aac"); empty when none within 20 s.
    Q_INVOKABLE QString recordedCodecs() const
    {
        const QDir dir(ConfigureManager::instance()->getAppDir(int(OclEnum::AppDir::eGetVideoDir)));
        QString codecs;
        ocltest::waitUntil(
            [&] {
                const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Time);
                if (files.isEmpty())
                    return false;
                QProcess probe;
                probe.start(QStringLiteral("ffprobe"),
                            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                             QStringLiteral("stream=codec_name"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                             files.first().absoluteFilePath()});
                if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
                    return false;
                codecs = QString::fromUtf8(probe.readAllStandardOutput())
                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                             .join(QLatin1Char(','));
                return !codecs.isEmpty();
            },
            20000);
        return codecs;
    }

    // The pixel x of a time-line unit (minutes of the day) in the time line's view.
    Q_INVOKABLE double timeLineX(QObject* item, double unit) const
    {
        auto* line = qobject_cast<CustomTimeLine*>(item);
        return line ? unit * line->drawData().scale + line->drawData().offset : -1;
    }
    Q_INVOKABLE double timeLineScale(QObject* item) const
    {
        auto* line = qobject_cast<CustomTimeLine*>(item);
        return line ? line->drawData().scale : 0;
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
    QString m_cardUid = kCard;
    QString m_noCardUid = kNoCard;
    QTemporaryDir m_media;
    QString m_pictures;
    ocltest::CameraSimFixture m_cameras;
    CloudFixture m_cloud;
    DispatchObj* m_hub = nullptr;
    DeviceMessage m_lan;
    uint32_t m_lastSecond = 0;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable() { ocltest::preparePageProcess(); }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        auto* test = new PlayBackPagesTest(engine);
        if (!test->start(engine))
            qFatal("the simulators did not start");
        engine->rootContext()->setContextProperty(QStringLiteral("PlayBackPages"), test);
    }

    void cleanupTestCase() {}
};

OCL_QUICK_TEST_WIDGETS_MAIN(tst_playbackpages_qml, Setup)
#include "tst_playbackpages_qml.moc"
