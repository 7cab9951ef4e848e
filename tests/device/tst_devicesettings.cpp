// The device-settings window and its pages in a real QML engine on an X
// window: the real device hub's name check, the page styles of the shipped
// sheets, and a settings model that records every call the pages make and
// sends the answers of the camera protocol when a test asks. QML warnings
// fail the tests; every message of the run is kept, so a test can check that
// none holds a typed password.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlContext>
#include <QQmlEngine>
#include <QVariantList>

#include "accountcloud.h"
#include "camerasimfixture.h"
#include "device/devicemanagermodel.h"
#include "device/deviceobject.h"
#include "live/session/decodetask.h"
#include "live/wall/videolistmodel.h"
#include "mosquittofixture.h"
#include "mqttcameraresponder.h"
#include "ocltestmain.h"
#include "pageengine.h"
#include "quicktestmain.h"
#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "records/videooperatemessage.h"
#include "shell/configuremanager.h"

namespace {
const QString kMqttCamera = QStringLiteral("CAMM00000000000000M1");
// Its P2P password at the camera simulator, where it plays.
const QByteArray kMqttCameraPassword = QByteArrayLiteral("pw-settings-7");
const QString kFirmwarePath = QStringLiteral("/v2/dm/query_device_upgrade_task");
QMutex g_messagesLock;
QStringList g_messages;
QtMessageHandler g_nextHandler = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        QMutexLocker lock(&g_messagesLock);
        g_messages << text;
    }
    if (g_nextHandler)
        g_nextHandler(type, context, text);
}
} // namespace

// The settings model as the pages use it: each call is recorded as a list
// of its name and arguments; respond() sends an answer.
class SettingsModel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void setCurrentDeviceUid(QString uid) { record({QStringLiteral("setCurrentDeviceUid"), uid}); }
    Q_INVOKABLE void getDeviceNetWorkInfo(QString uid) { record({QStringLiteral("getDeviceNetWorkInfo"), uid}); }
    Q_INVOKABLE void getImageInfoData(QString uid) { record({QStringLiteral("getImageInfoData"), uid}); }
    Q_INVOKABLE void getDetectionAlarm(QString uid) { record({QStringLiteral("getDetectionAlarm"), uid}); }
    Q_INVOKABLE void ModifyModelName(QString uid, QString name = QString())
    {
        record({QStringLiteral("ModifyModelName"), uid, name});
    }
    Q_INVOKABLE void deviceRestart(QString uid) { record({QStringLiteral("deviceRestart"), uid}); }
    Q_INVOKABLE void deviceReset(QString uid) { record({QStringLiteral("deviceReset"), uid}); }
    Q_INVOKABLE void checkDeviceUpdate(QString uid) { record({QStringLiteral("checkDeviceUpdate"), uid}); }
    Q_INVOKABLE void deviceUpdate(QString uid) { record({QStringLiteral("deviceUpdate"), uid}); }
    Q_INVOKABLE void setHandoverWifi(QString uid, QString ssid = QString(), QString passwd = QString(),
                                     int enctype = -1)
    {
        record({QStringLiteral("setHandoverWifi"), uid, ssid, passwd, enctype});
    }
    Q_INVOKABLE void setImageInfoData(QString uid, int nightVision = -1, int imageFlip = -1, int micVolume = -1,
                                      int speakVolume = -1)
    {
        record({QStringLiteral("setImageInfoData"), uid, nightVision, imageFlip, micVolume, speakVolume});
    }
    Q_INVOKABLE void setDetectionAlarm(QString uid, int messageReminder = -1, int humanoidDetection = -1,
                                       int mobile = -1, int humanoidSensitivity = -1, int sound = -1, int vehicle = -1)
    {
        record({QStringLiteral("setDetectionAlarm"), uid, messageReminder, humanoidDetection, mobile,
                humanoidSensitivity, sound, vehicle});
    }

    // The calls since the last take, oldest first.
    Q_INVOKABLE QVariantList takeCalls()
    {
        QVariantList out = m_calls;
        m_calls.clear();
        return out;
    }
    Q_INVOKABLE void respond(const QString& type, const QVariant& d1 = QStringLiteral(""),
                             const QVariant& d2 = QStringLiteral(""), const QVariant& d3 = QStringLiteral(""),
                             const QVariant& d4 = QStringLiteral(""), const QVariant& d5 = QStringLiteral(""),
                             const QVariant& d6 = QStringLiteral(""))
    {
        emit mqttResponse(type, d1, d2, d3, d4, d5, d6);
    }

signals:
    void mqttResponse(QString type, QVariant data, QVariant data2, QVariant data3, QVariant data4, QVariant data5,
                      QVariant data6);

private:
    void record(const QVariantList& call) { m_calls << QVariant(call); }
    QVariantList m_calls;
};

// The device hub as the settings pages see it: the real name check.
class SettingsDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* deviceManagerModel READ deviceManagerModel NOTIFY deviceManagerModelChanged)
    Q_PROPERTY(QObject* recordingModel READ recordingModel CONSTANT)
public:
    explicit SettingsDevice(QObject* parent) : QObject(parent), m_recording(new SettingsModel(this)) {}
    QObject* deviceManagerModel() const { return m_model ? m_model : m_recording; }
    QObject* recordingModel() const { return m_recording; }
    Q_INVOKABLE QString deviceNameError(QString name) const { return m_hub.deviceNameError(name); }
    // The pages talk to model from now on (null: the recording one).
    Q_INVOKABLE void useModel(QObject* model)
    {
        m_model = model;
        emit deviceManagerModelChanged();
    }

signals:
    void deviceManagerModelChanged();

private:
    SettingsModel* m_recording;
    QObject* m_model = nullptr;
    DeviceObject m_hub;
};

class SettingsHub : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* deviceObj READ deviceObj CONSTANT)
public:
    explicit SettingsHub(QObject* parent) : QObject(parent), m_device(new SettingsDevice(this)) {}
    QObject* deviceObj() const { return m_device; }

private:
    SettingsDevice* m_device;
};

// What the tests ask of the run.
class SettingsTest : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The messages of the run (any level) that contain text.
    Q_INVOKABLE QStringList messagesContaining(const QString& text) const
    {
        QMutexLocker lock(&g_messagesLock);
        QStringList out;
        for (const QString& m : g_messages)
            if (m.contains(text))
                out << m;
        return out;
    }
};

// The real settings model with its own MQTT client, mosquitto over TLS and
// the camera simulator's MQTT responder behind it, for one account camera;
// on request the camera also plays in the model's account wall, over a live
// session to the camera simulator that carries its volume.
class MqttRig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString uid READ uid CONSTANT)
public:
    using QObject::QObject;
    ~MqttRig() override { stop(); }

    QString uid() const { return kMqttCamera; }

    // Starts everything once; false when a part did not come up.
    Q_INVOKABLE bool start()
    {
        if (m_model)
            return true;
        // The cloud's program folder from now on, signed in.
        m_cloud = new devicetest::AccountCloud;
        if (!m_cloud->start())
            return false;
        const QString ca = QDir(MosquittoFixture::certDir()).filePath(QStringLiteral("ca.crt"));
        if (!MosquittoFixture::installCa(m_cloud->fixture().folder(), ca))
            return false;
        m_broker = new MosquittoFixture;
        m_broker->addUser(QStringLiteral("pc") + devicetest::kUserId, devicetest::kToken);
        if (!m_broker->start())
            return false;
        m_responder = new MqttCameraResponder;
        MqttCameraResponder::Options options;
        options.port = m_broker->port();
        options.caFile = ca;
        if (!m_responder->start(options, {kMqttCamera}))
            return false;

        m_tree = new DeviceListModel;
        DeviceMessage message;
        message.uid = kMqttCamera.toLatin1();
        message.networkMode = 0;
        message.isOnLine = true;
        message.pwd = kMqttCameraPassword;
        message.isSupportVolumeSetting = true;
        message.currentSsid = QStringLiteral("home-wifi");
        message.msgpushEnable = 1;
        message.humanoidDetection = 1;
        message.mobileDetection = 2;
        message.humanoidDetectionSensitivity = 2;
        message.soundDetection = 1;
        message.vehicleDetection = 0;
        message.msgpushSchedule = QJsonObject{{QStringLiteral("enable"), 0}, {QStringLiteral("list"), QJsonArray()}};
        auto* item = new DeviceTreeItem(m_tree->onLineBranch());
        item->setDeviceMessage(&message);
        item->setDeviceName(QStringLiteral("MQTT 摄像头"));
        m_tree->onLineBranch()->appendChild(item);
        m_wall = new VideoListModel;
        m_wall->createItem(4);
        m_wall->setDeviceListModel(m_tree);
        m_model = new DeviceManagerModel;
        // Handed to QML by model(); the rig deletes it.
        QQmlEngine::setObjectOwnership(m_model, QQmlEngine::CppOwnership);
        m_model->setCommandTimeoutForTest(2500);
        m_model->setDeviceListModel(m_tree);
        m_model->setPreviewTaskHolder(m_wall);
        // The sessions' volume results reach the model through a hub's broadcast handling, as in the program.
        m_volumeHub = new DeviceObject;
        connect(m_volumeHub, &DeviceObject::signalDeviceVolumeResult, m_model,
                &DeviceManagerModel::slotDeviceVolumeResult);
        m_model->slotRefreshDeviceListModel(0);
        const QString subscribed = QStringLiteral("Received SUBSCRIBE from pc") + devicetest::kUserId;
        emit m_model->signalSetDeviceList(QJsonArray{QJsonObject{{QStringLiteral("device_id"), kMqttCamera},
                                                                 {QStringLiteral("cluster_id"), QStringLiteral("0")},
                                                                 {QStringLiteral("url"), m_broker->ipUrl()}}});
        return ocltest::waitUntil([&] { return m_broker->countInLog(subscribed) >= 1; }, 15000);
    }

    Q_INVOKABLE QObject* model() const { return m_model; }
    // The "cmd" of every request the camera received since the last clear.
    Q_INVOKABLE QVariantList commands() const
    {
        QVariantList out;
        for (const QJsonObject& r : m_responder->requests(kMqttCamera))
            out << r.value(QStringLiteral("cmd")).toInt();
        return out;
    }
    // The requests of one command, as objects.
    Q_INVOKABLE QVariantList requests(int cmd) const
    {
        QVariantList out;
        for (const QJsonObject& r : m_responder->requests(kMqttCamera))
            if (r.value(QStringLiteral("cmd")).toInt() == cmd)
                out << r.toVariantMap();
        return out;
    }
    Q_INVOKABLE void clearRequests() { m_responder->clearRequests(); }
    Q_INVOKABLE bool waitForRequest(int cmd, int ms = 10000)
    {
        return m_responder->waitForRequest(kMqttCamera, cmd, ms);
    }
    // The camera answers cmd with this status, or not at all.
    Q_INVOKABLE void setFault(int cmd, int status, bool silent)
    {
        MqttCameraResponder::Fault fault;
        fault.status = status;
        fault.silent = silent;
        m_responder->setFault(kMqttCamera, cmd, fault);
    }
    Q_INVOKABLE void clearFaults() { m_responder->clearFaults(); }
    // The cloud's firmware answer: "one" task for the camera, "none", or "html500".
    Q_INVOKABLE void setFirmware(const QString& kind)
    {
        CloudSimResponse answer = CloudSimResponse::faulty(CloudSimResponse::Fault::Html500);
        if (kind != QLatin1String("html500")) {
            QJsonArray tasks;
            if (kind == QLatin1String("one"))
                tasks.append(
                    QJsonObject{{QStringLiteral("device_id"), kMqttCamera},
                                {QStringLiteral("main_version"),
                                 QJsonObject{{QStringLiteral("url"), QStringLiteral("https://fw.example/2.0.0")},
                                             {QStringLiteral("device_version"), QStringLiteral("2.0.0")},
                                             {QStringLiteral("md5sum"), QStringLiteral("md5-2.0.0")},
                                             {QStringLiteral("remark"), QStringLiteral("修复夜视问题")}}}});
            const QJsonObject body{{QStringLiteral("error_code"), QStringLiteral("0")},
                                   {QStringLiteral("body_info"), QJsonObject{{QStringLiteral("upgrade_task"), tasks}}}};
            answer = CloudSimResponse::json(QJsonDocument(body).toJson(QJsonDocument::Compact));
        }
        m_cloud->sim().setResponse("POST", kFirmwarePath, answer);
    }
    // The camera's upgrade progress answers (the last repeats), with status.
    Q_INVOKABLE void setProgress(const QVariantList& values, int status)
    {
        MqttCameraResponder::Fault fault;
        fault.status = status;
        for (const QVariant& v : values)
            fault.progress << v.toInt();
        m_responder->setFault(kMqttCamera, 66401, fault);
    }
    // Plays the camera in tile 1 of the account wall until it is connected,
    // or closes it until the camera holds no session.
    Q_INVOKABLE bool playCamera(bool play)
    {
        if (!m_model)
            return false;
        if (!play) {
            m_wall->closeAllPlayingVideo(true);
            return !m_cameras || ocltest::waitUntil([&] { return m_cameras->sim().openSessions(kMqttCamera) == 0; },
                                                    10000);
        }
        if (!m_cameras) {
            CameraConfig camera;
            camera.uid = kMqttCamera;
            camera.password = QString::fromLatin1(kMqttCameraPassword);
            m_cameras = new ocltest::CameraSimFixture;
            if (!m_cameras->start(QVector<CameraConfig>{camera}))
                return false;
        }
        m_wall->selectVideoItem(1);
        m_wall->playVideo(m_tree->onLineBranch()->child(0)->deviceMessage());
        return ocltest::waitUntil(
            [&] {
                VideoOperateMessage* tile = m_wall->tileAt(0);
                auto* session = tile ? qobject_cast<DecodeTask*>(tile->controlTask()) : nullptr;
                return session && session->isConnected();
            },
            15000);
    }
    // The volume reads (0x3000000B) the camera has received over P2P.
    Q_INVOKABLE int volumeReads() const
    {
        int n = 0;
        if (m_cameras)
            for (const CameraSimulator::Event& e : m_cameras->sim().events())
                n += e.kind == CameraSimulator::Event::IoCtrl && e.uid == kMqttCamera && e.type == 0x3000000B ? 1 : 0;
        return n;
    }
    // The volume the camera holds (-1 without the camera simulator).
    Q_INVOKABLE int microphone() const { return m_cameras ? m_cameras->sim().microphone(kMqttCamera) : -1; }
    Q_INVOKABLE int speaker() const { return m_cameras ? m_cameras->sim().speaker(kMqttCamera) : -1; }
    // How the cloud answers a rename: "stall" (never) or "ok".
    Q_INVOKABLE void setRenameStall(bool stall)
    {
        if (!m_cloud)
            return;
        CloudSimAccounts::Switches switches;
        if (stall)
            switches.renameFault = CloudSimResponse::Fault::Stall;
        m_cloud->setSwitches(switches);
    }
    Q_INVOKABLE int renameRequests() const
    {
        int n = 0;
        for (const CloudSimRequest& r : m_cloud->sim().requests())
            n += r.path == devicetest::kRenamePath ? 1 : 0;
        return n;
    }

    // The camera is on its first network again.
    Q_INVOKABLE void resetNetwork()
    {
        m_responder->setStored(kMqttCamera, QStringLiteral("current_ssid"), QStringLiteral("home-wifi"));
    }

    void stop()
    {
        if (m_wall)
            m_wall->closeAllPlayingVideo(true);
        delete m_model;
        m_model = nullptr;
        delete m_volumeHub;
        m_volumeHub = nullptr;
        delete m_wall;
        m_wall = nullptr;
        // The sessions go with their deferred deletes, before the camera simulator.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (m_cameras)
            ocltest::CameraSimFixture::clientClosed();
        delete m_cameras;
        m_cameras = nullptr;
        delete m_tree;
        m_tree = nullptr;
        if (m_responder)
            m_responder->stop();
        delete m_responder;
        m_responder = nullptr;
        delete m_broker;
        m_broker = nullptr;
        delete m_cloud;
        m_cloud = nullptr;
    }

private:
    devicetest::AccountCloud* m_cloud = nullptr;
    MosquittoFixture* m_broker = nullptr;
    MqttCameraResponder* m_responder = nullptr;
    DeviceListModel* m_tree = nullptr;
    VideoListModel* m_wall = nullptr;
    DeviceManagerModel* m_model = nullptr;
    DeviceObject* m_volumeHub = nullptr;
    ocltest::CameraSimFixture* m_cameras = nullptr;
};

// The message window of the device pages, while the resources have none,
// comes from the test folder.
class MessageWindowInterceptor : public QQmlAbstractUrlInterceptor
{
public:
    QUrl intercept(const QUrl& url, DataType) override
    {
        static const bool shipped = QFile::exists(QStringLiteral(":/Component/DeviceManager/MessageBoxShow.qml"));
        if (!shipped && url.scheme() == QLatin1String("qrc")
            && url.path() == QLatin1String("/Component/DeviceManager/MessageBoxShow.qml"))
            return QUrl::fromLocalFile(QStringLiteral(QUICK_TEST_SOURCE_DIR "/MessageBoxShow.qml"));
        return url;
    }
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        g_nextHandler = qInstallMessageHandler(keepMessage);
        ocltest::preparePageProcess();
        registerDeviceMessageMetaType();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->setUrlInterceptor(&m_interceptor);
        engine->rootContext()->setContextProperty(QStringLiteral("SettingsTest"), new SettingsTest(engine));
        m_rig = new MqttRig(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("MqttRig"), m_rig);
        m_hub = new SettingsHub(engine);
        ocltest::setUpPageEngine(engine, m_hub);
    }

    // The model and its peers go before the engine does.
    void cleanupTestCase()
    {
        if (m_hub)
            QMetaObject::invokeMethod(m_hub->deviceObj(), "useModel", Q_ARG(QObject*, nullptr));
        if (m_rig)
            m_rig->stop();
    }

private:
    QPointer<SettingsHub> m_hub;
    QPointer<MqttRig> m_rig;
    MessageWindowInterceptor m_interceptor;
};

OCL_QUICK_TEST_WIDGETS_MAIN(tst_devicesettings, Setup)
#include "tst_devicesettings.moc"
