// The device-settings window and its pages in a real QML engine on an X
// window: the real device hub's name check, the page styles of the shipped
// sheets, and a settings model that records every call the pages make and
// sends the answers of the camera protocol when a test asks. QML warnings
// fail the tests; every message of the run is kept, so a test can check that
// none holds a typed password.
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlContext>
#include <QQmlEngine>
#include <QVariantList>

#include "device/deviceobject.h"
#include "pageengine.h"
#include "quicktestmain.h"

namespace {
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
    Q_PROPERTY(QObject* deviceManagerModel READ deviceManagerModel CONSTANT)
public:
    explicit SettingsDevice(QObject* parent) : QObject(parent), m_model(new SettingsModel(this)) {}
    QObject* deviceManagerModel() const { return m_model; }
    Q_INVOKABLE QString deviceNameError(QString name) const { return m_hub.deviceNameError(name); }

private:
    SettingsModel* m_model;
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
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->setUrlInterceptor(&m_interceptor);
        engine->rootContext()->setContextProperty(QStringLiteral("SettingsTest"), new SettingsTest(engine));
        ocltest::setUpPageEngine(engine, new SettingsHub(engine));
    }

    void cleanupTestCase() {}

private:
    MessageWindowInterceptor m_interceptor;
};

OCL_QUICK_TEST_WIDGETS_MAIN(tst_devicesettings, Setup)
#include "tst_devicesettings.moc"
