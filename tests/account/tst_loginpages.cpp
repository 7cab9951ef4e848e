// The own-account sign-in pages in a real QML engine on X windows: the
// program's hub with its own objects and the real LoginObj, against the cloud
// simulator's own-account routes; the page styles of the shipped sheets. The
// QML files get the simulator as "Sim" (see loginpages/README).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>

#include "account/loginobj.h"
#include "app/pagestylemanager.h"
#include "cloud/cloudobj.h"
#include "cloudfixture.h"
#include "device/deviceobject.h"
#include "pageengine.h"
#include "preview/previewobject.h"
#include "quicktestmain.h"
#include "records/devicelistmodel.h"
#include "records/devicetreeitem.h"
#include "shell/configuremanager.h"
#include "shell/dispatchobj.h"
#include "shell/informationnotifier.h"

namespace {
// The key of the remembered password in the tests' settings file.
const QString kPasswordKey = QStringLiteral("00112233445566778899aabbccddeeff");

// One scripted reply from its QML description (see loginpages/README).
CloudSimResponse replyOf(const QVariantMap& map)
{
    CloudSimResponse reply;
    if (map.contains(QStringLiteral("fault"))) {
        CloudSimResponse::Fault fault = CloudSimResponse::Fault::None;
        if (!CloudSimResponse::faultFromName(map.value(QStringLiteral("fault")).toString(), &fault))
            qWarning() << "unknown fault" << map.value(QStringLiteral("fault")).toString();
        reply = CloudSimResponse::faulty(fault, map.value(QStringLiteral("arg")).toLongLong());
    } else if (map.contains(QStringLiteral("ok"))) {
        reply = OwnAccountRoutes::okReply(QJsonValue::fromVariant(map.value(QStringLiteral("ok"))));
    } else if (map.value(QStringLiteral("noCode")).toBool()) {
        reply = OwnAccountRoutes::codeReply(QJsonValue(QJsonValue::Undefined));
    } else {
        reply = OwnAccountRoutes::codeReply(QJsonValue::fromVariant(map.value(QStringLiteral("code"))));
    }
    reply.delayMs += map.value(QStringLiteral("delayMs")).toInt();
    return reply;
}

QVariantMap accountMap(const OwnAccountRoutes::Account& a)
{
    return {{QStringLiteral("phone"), a.phone},       {QStringLiteral("email"), a.email},
            {QStringLiteral("password"), a.password}, {QStringLiteral("code"), a.code},
            {QStringLiteral("locked"), a.locked},     {QStringLiteral("token"), a.token},
            {QStringLiteral("user_id"), a.userId}};
}
} // namespace

// What the QML tests ask of the cloud simulator, the settings and the hub.
class LoginPagesSim : public QObject
{
    Q_OBJECT
public:
    explicit LoginPagesSim(QObject* parent) : QObject(parent) {}
    ~LoginPagesSim() override { stop(); }

    bool start(QQmlEngine* engine)
    {
        if (!m_cloud.startWithAccount(settings()))
            return false;
        ConfigureManager::instance()->createAppDirs();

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

    // Signed out, nothing remembered, no requests recorded, the simulator's
    // accounts and answers as at the start; the settings file rewritten (so
    // isFirstLogin is true again) and the first installation over.
    Q_INVOKABLE bool reset()
    {
        ConfigureManager* config = ConfigureManager::instance();
        config->setLoginToken(QString());
        config->setUserId(QString());
        if (InformationNotifier::instance()->isLogin())
            InformationNotifier::instance()->setIsLogin(false);
        m_cloud.sim().clear();
        if (!m_cloud.useTestAccount())
            return false;
        if (!m_cloud.configure(settings()))
            return false;
        config->setIsFirstInstall(false);
        return true;
    }

    // The bodies received at a path ("/v3/am/pcLogin"), in order.
    Q_INVOKABLE QVariantList bodies(const QString& path) const
    {
        QVariantList out;
        for (const CloudSimRequest& r : m_cloud.sim().requests())
            if (r.path == path)
                out << r.json.object().toVariantMap();
        return out;
    }
    // The raw bytes of the bodies received at a path, as UTF-8 text.
    Q_INVOKABLE QStringList rawBodies(const QString& path) const
    {
        QStringList out;
        for (const CloudSimRequest& r : m_cloud.sim().requests())
            if (r.path == path)
                out << QString::fromUtf8(r.body);
        return out;
    }
    Q_INVOKABLE int requestCount() const { return m_cloud.sim().requests().size(); }
    // True when a request failed its route's check (off-key body, misplaced token).
    Q_INVOKABLE bool anyFlagged() const
    {
        for (const CloudSimRequest& r : m_cloud.sim().requests())
            if (r.flagged)
                return true;
        return false;
    }

    // Replies answered in turn at path before the route's own answer.
    Q_INVOKABLE void script(const QString& path, const QVariantList& replies)
    {
        QList<CloudSimResponse> list;
        for (const QVariant& r : replies)
            list << replyOf(r.toMap());
        m_cloud.ownAccounts().script(path, list);
    }
    Q_INVOKABLE void setDelay(const QString& path, int ms) { m_cloud.ownAccounts().setDelay(path, ms); }
    Q_INVOKABLE void setHold(const QString& path, bool on) { m_cloud.ownAccounts().setHold(path, on); }
    Q_INVOKABLE bool release(const QString& key) { return m_cloud.sim().release(key); }
    Q_INVOKABLE QStringList heldKeys() const { return m_cloud.sim().heldKeys(); }
    // Another own account: {phone, email, password, code, locked}.
    Q_INVOKABLE void addAccount(const QVariantMap& map)
    {
        OwnAccountRoutes::Account a;
        a.phone = map.value(QStringLiteral("phone")).toString();
        a.email = map.value(QStringLiteral("email")).toString();
        a.password = map.value(QStringLiteral("password")).toString();
        a.code = map.value(QStringLiteral("code")).toString();
        a.locked = map.value(QStringLiteral("locked")).toBool();
        a.token = QStringLiteral("tok-page-") + QString::number(++m_accountSerial);
        a.userId = QString::number(7000 + m_accountSerial);
        m_cloud.ownAccounts().addAccount(a);
    }
    // The own account's record ({} when none).
    Q_INVOKABLE QVariantMap account(const QString& phoneOrEmail) const
    {
        OwnAccountRoutes::Account a;
        if (!m_cloud.ownAccounts().account(phoneOrEmail, &a))
            return {};
        return accountMap(a);
    }
    Q_INVOKABLE void setLocked(const QString& phoneOrEmail, bool locked)
    {
        m_cloud.ownAccounts().setLocked(phoneOrEmail, locked);
    }
    Q_INVOKABLE QString issuedCode(const QString& phoneOrEmail) const
    {
        return m_cloud.ownAccounts().issuedCode(phoneOrEmail);
    }
    // The test own account holds count cameras (offline: no camera serves them).
    Q_INVOKABLE void giveOwnCameras(int count)
    {
        QJsonArray cameras;
        for (int i = 1; i <= count; ++i)
            cameras << CloudSimAccounts::cameraEntry(QStringLiteral("LOGINPAGE%1").arg(i, 11, 10, QLatin1Char('0')),
                                                     QStringLiteral("摄像机%1").arg(i),
                                                     QStringLiteral("cam-pw-%1").arg(i));
        m_cloud.accounts().setCameras(CloudFixture::kOwnPhone, cameras);
    }
    // The cameras in the account branch of the device tree.
    Q_INVOKABLE int signedInCameras() const
    {
        DeviceListModel* tree = m_hub && m_hub->deviceObj() ? m_hub->deviceObj()->deviceListModel() : nullptr;
        return tree && tree->onLineBranch() ? tree->onLineBranch()->childCount() : -1;
    }

    // A remembered sign-in written to the settings file and read back as at
    // a start (isFirstLogin true); the password comes back zero-filled.
    Q_INVOKABLE void remember(const QString& account, const QString& password, bool remembered)
    {
        ConfigureManager* config = ConfigureManager::instance();
        config->setIsRemberPassWd(remembered);
        config->setUserAccount(account.toLatin1(), true);
        config->setUserPasswd(password.toUtf8(), true);
        config->loadConfigureFile(m_cloud.iniPath());
    }
    // The size of the remembered password as read back (its zero fill included).
    Q_INVOKABLE int rememberedPasswordBytes() const { return ConfigureManager::instance()->userPasswd().size(); }
    // The first-install flag as the machine-wide settings file holds it
    // (true when unset).
    Q_INVOKABLE bool firstInstallInFile() const
    {
        QSettings machine(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("OCLTools"),
                          QStringLiteral("OCLTools"));
        return machine.value(QStringLiteral("isFirstInstall"), true).toBool();
    }
    // The flag in memory and in the machine-wide file.
    Q_INVOKABLE void setFirstInstall(bool first) { ConfigureManager::instance()->setIsFirstInstall(first); }
    // The signed-in token and user id.
    Q_INVOKABLE QString token() const { return ConfigureManager::instance()->token(); }
    Q_INVOKABLE QString userId() const { return ConfigureManager::instance()->userId(); }

private:
    CloudFixture::Settings settings() const
    {
        CloudFixture::Settings s;
        // The hub's LAN search stays on loopback.
        s.extraKeys = {{QStringLiteral("Platform/lanBroadcastAddress"), QStringLiteral("127.255.255.255")},
                       {QStringLiteral("Platform/lanBindAddress"), QStringLiteral("127.0.0.1")},
                       {QStringLiteral("Platform/passwordKey"), kPasswordKey}};
        return s;
    }

    // ownAccounts() is used from const members; its members are thread-safe.
    mutable CloudFixture m_cloud;
    DispatchObj* m_hub = nullptr;
    int m_accountSerial = 0;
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
        auto* sim = new LoginPagesSim(engine);
        if (!sim->start(engine))
            qFatal("the cloud simulator did not start");
        engine->rootContext()->setContextProperty(QStringLiteral("Sim"), sim);
    }

private:
    QTemporaryDir m_runtime;
};

int main(int argc, char* argv[])
{
    int code = 0;
    {
        QApplication app(argc, argv);
        Setup setup;
        code = quick_test_main_with_setup(argc, argv, "tst_loginpages", QUICK_TEST_SOURCE_DIR, &setup);
    }
    ocltest::finishProcess(code);
}

#include "tst_loginpages.moc"
