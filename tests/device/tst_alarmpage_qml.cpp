// The alarm page in the device panel, in a real QML engine on an X window:
// the program's hub signed in to the cloud simulator's test account (a
// one-lens and a two-lens camera of its own, a shared one without the right
// to alarm messages, a cached LAN camera), the simulator's alarm store,
// faults and gate, and its numbered pictures. QML warnings fail the tests.
#include <QDate>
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
#include <QVariantMap>

#include "account/loginobj.h"
#include "alarmroutes.h"
#include "app/pagestylemanager.h"
#include "cloud/cloudobj.h"
#include "cloudfixture.h"
#include "device/deviceobject.h"
#include "device/getdevicewranmessagefromserver.h"
#include "device/lancachewriter.h"
#include "device/msgwrandevlist.h"
#include "logcapture.h"
#include "pageengine.h"
#include "preview/previewobject.h"
#include "quicktestmain.h"
#include "records/devicelistmodel.h"
#include "records/devicetreeitem.h"
#include "shell/configuremanager.h"
#include "shell/dispatchobj.h"
#include "shell/informationnotifier.h"

namespace {
// A, B and the shared camera reach the program through the simulated account, kLan through the
// cache file. The store, the gate and queries() tell cameras apart by uid, so the four must stay
// distinct.
const QString kCameraA = QStringLiteral("ALMPG000000000000001");
const QString kCameraB = QStringLiteral("ALMPG000000000000002");
const QString kShared = QStringLiteral("ALMPG000000000000003");
const QString kLan = QStringLiteral("ALMLN000000000000001");
const QString kPassword = QStringLiteral("pw-alarm-1");
const QString kNameA = QStringLiteral("客厅摄像头");
const QString kNameB = QStringLiteral("前门双摄");
const QString kNameShared = QStringLiteral("邻居的门口");
// Camera A: 40 messages today, 20 on the past day, the odd pictures on the picture day.
const int kPastDayBack = 3;
// Counted back from the current day: if today is the 10th, the past day is the 7th and the picture
// day the 5th. The offsets must differ, or the odd pictures would mix with the counted messages.
const int kPictureDayBack = 5;
} // namespace

// What the QML tests ask of the simulator, the log and the hub.
class AlarmPageTest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString uidA MEMBER m_uidA CONSTANT)
    Q_PROPERTY(QString uidB MEMBER m_uidB CONSTANT)
    Q_PROPERTY(QString uidShared MEMBER m_uidShared CONSTANT)
    Q_PROPERTY(QString nameA MEMBER m_nameA CONSTANT)
    Q_PROPERTY(QString nameB MEMBER m_nameB CONSTANT)
    Q_PROPERTY(QString today READ today CONSTANT)
    Q_PROPERTY(QString pastDay READ pastDay CONSTANT)
    Q_PROPERTY(QString pictureDay READ pictureDay CONSTANT)
public:
    explicit AlarmPageTest(QObject* parent) : QObject(parent) {}
    // Setup makes the engine the parent, so this runs when the engine is destroyed. It also copes
    // with a start() that failed before the hub was made.
    ~AlarmPageTest() override { stop(); }

    // The local date n days ago as eight digits, the form in which the alarm query carries
    // warn_date.
    static QString dayBack(int n) { return QDate::currentDate().addDays(-n).toString(QStringLiteral("yyyyMMdd")); }
    QString today() const { return dayBack(0); }
    QString pastDay() const { return dayBack(kPastDayBack); }
    QString pictureDay() const { return dayBack(kPictureDayBack); }

    // Returns false at the first server or folder that is missing, before the hub exists; Setup
    // then ends the process.
    bool start(QQmlEngine* engine)
    {
        if (!m_cloud.startWithAccount() || !m_pictures.isValid())
            return false;
        // Two further simulators beside the main one: this one is addressed with http, the next
        // shows a certificate from a CA the program does not trust. fillStore() needs the ports of
        // both, so they start first.
        m_plain = m_cloud.startPeer(CloudSim::Certificate::Good, true);
        m_untrusted = m_cloud.startPeer(CloudSim::Certificate::UntrustedCa);
        if (!m_plain || !m_untrusted || !m_cloud.alarmPicturesInto(m_pictures.path(), 45))
            return false;
        // Directories, account, cache file and alarm store are all in place before the hub is
        // built, so whatever it reads while starting finds them.
        ConfigureManager::instance()->createAppDirs();
        setCameras();
        writeLanCache();
        fillStore();

        DispatchObj::Factory factory;
        factory.preview = [] { return new PreviewObject; };
        factory.device = [] { return new DeviceObject; };
        factory.login = [] { return new LoginObj; };
        factory.cloud = [] { return new CloudObj; };
        // The style manager needs the engine's root context, so it is given one before the hub
        // receives it.
        factory.pageStyle = [engine] {
            auto* styles = new PageStyleManager;
            styles->setTargetContext(engine->rootContext());
            return styles;
        };
        // The hub has a parent, yet stop() deletes it explicitly so that it goes before the
        // simulators it talks to.
        m_hub = new DispatchObj(factory, this);
        // The order matters: the objects are created, then bound to each other, then handed to the
        // page engine, and the last initialisation runs when the engine is set up.
        m_hub->createObjects();
        m_hub->bindObjects();
        ocltest::setUpPageEngine(engine, m_hub);
        m_hub->afterPageLoadInit();
        return true;
    }

    void stop()
    {
        // The hub is null when start() gave up early or stop() has already run.
        if (m_hub)
            m_hub->appAboutToQuit();
        delete m_hub;
        m_hub = nullptr;
        // Stopped last, when no object of the hub is left that could still send a request.
        m_cloud.stop();
    }

    // Signs in with the test account's token (the notifier's broadcast
    // refreshes the list) or out.
    Q_INVOKABLE void signIn(bool in)
    {
        // Token and user id go in before the notifier speaks, because its broadcast starts a
        // refresh that signs its requests with them. Signing out leaves both untouched here.
        if (in) {
            ConfigureManager::instance()->setLoginToken(CloudFixture::kTestToken);
            ConfigureManager::instance()->setUserId(CloudFixture::kTestUserId);
        }
        InformationNotifier::instance()->setIsLogin(in);
    }

    // Requests from now on are the ones queries() and pictureFetches() list.
    Q_INVOKABLE void markRequests() { m_mark = m_cloud.sim().requests().size(); }

    // The alarm queries since the mark: {uid, date, index, flagged}.
    Q_INVOKABLE QVariantList queries() const
    {
        // m_mark is an index into the simulator's growing request list, so the walk begins at the
        // first request that arrived after markRequests().
        QVariantList out;
        const QList<CloudSimRequest> all = m_cloud.sim().requests();
        for (int i = m_mark; i < all.size(); ++i) {
            const CloudSimRequest& r = all.at(i);
            if (r.path != AlarmRoutes::kListPath)
                continue;
            const QJsonObject body = r.json.object();
            // Missing or wrongly typed parts of the body turn into empty values here, so a
            // malformed query is still listed.
            const QJsonArray uids =
                body.value(QStringLiteral("header")).toObject().value(QStringLiteral("device_list")).toArray();
            // The uid is filled in for exactly one camera; a query for none or for several shows
            // an empty uid. A flagged request is one the simulator refused as malformed.
            out << QVariantMap{{QStringLiteral("uid"), uids.size() == 1 ? uids.at(0).toString() : QString()},
                               {QStringLiteral("date"), body.value(QStringLiteral("warn_date")).toString()},
                               {QStringLiteral("index"),
                                body.value(QStringLiteral("page")).toObject().value(QStringLiteral("index")).toInt()},
                               {QStringLiteral("flagged"), r.flagged}};
        }
        return out;
    }

    // The picture names the plain HTTP simulator served.
    Q_INVOKABLE QStringList plainPeerFetches() const
    {
        // Counts from the start of the peer and ignores the mark, unlike queries().
        QStringList out;
        for (const CloudSimRequest& r : m_plain->requests())
            if (r.path.startsWith(AlarmRoutes::kPicturePath))
                out << r.path.mid(AlarmRoutes::kPicturePath.size());
        return out;
    }
    // A client that rejects the certificate breaks off before it sends a request, so this stays 0
    // as long as the page refuses that peer's picture.
    Q_INVOKABLE int untrustedRequests() const { return m_untrusted->requests().size(); }

    // Keeps every line logged from now on.
    Q_INVOKABLE void startLog() { ocltest::LogCapture::install(); }
    // Every line logged since the last take.
    Q_INVOKABLE QStringList takeLog() { return ocltest::LogCapture::takeTexts(); }

    // The answer of camera uid's page of day ("" every camera, 0 every page):
    // "html500", "textErrorCode", "notJson", "stall" or "" for the store's.
    Q_INVOKABLE void setFault(const QString& uid, const QString& day, int page, const QString& kind)
    {
        // One field of a default answer is changed: three kinds are faults of the whole reply,
        // while textErrorCode keeps a proper reply that carries an error code.
        AlarmRoutes::Answer answer;
        if (kind == QLatin1String("html500"))
            answer.route.fault = CloudSimResponse::Fault::Html500;
        else if (kind == QLatin1String("notJson"))
            answer.route.fault = CloudSimResponse::Fault::NotJson;
        else if (kind == QLatin1String("stall"))
            answer.route.fault = CloudSimResponse::Fault::Stall;
        else if (kind == QLatin1String("textErrorCode"))
            answer.route.errorCode = QStringLiteral("E_010_001");
        m_cloud.alarms().setAnswer(uid, day, page, answer);
    }
    Q_INVOKABLE void clearFaults() { m_cloud.alarms().clearAnswers(); }

    // Matching queries are recorded but stay unanswered until release(). An empty day matches
    // every day and page 0 every page.
    Q_INVOKABLE void setGate(const QString& uid, const QString& day, int page)
    {
        m_cloud.alarms().setGate(uid, day, page);
    }
    Q_INVOKABLE void clearGate() { m_cloud.alarms().clearGate(); }
    // The key to pass to waitHeld() and release(). A second query for the same page is held under
    // this key with "#2" added.
    Q_INVOKABLE QString gateKey(const QString& uid, const QString& day, int page) const
    {
        return AlarmRoutes::gateKey(uid, day, page);
    }
    // Blocks for up to ten seconds and returns false if no such query arrived.
    Q_INVOKABLE bool waitHeld(const QString& key) { return m_cloud.sim().waitForHeld(key, 10000); }
    // Returns false when nothing is held under the key, for example after an earlier release.
    Q_INVOKABLE bool release(const QString& key) { return m_cloud.sim().release(key); }

    // The time-out of the alarm queries, in ms.
    Q_INVOKABLE void setQueryTimeout(int ms)
    {
        m_hub->deviceObj()->msgWranDevList()->fetcher()->setQueryTimeoutForTest(ms);
    }

    // Renames the account camera at row through the tree (its broadcast rebuilds the camera list).
    Q_INVOKABLE bool renameAccountCamera(int row, const QString& name)
    {
        // The row counts within the account branch; a row without a camera gives false instead of
        // a rename.
        DeviceObject* device = m_hub->deviceObj();
        DeviceTreeItem* item = device->deviceListModel()->onLineBranch()->child(row);
        return item && device->updateOneIpcName(name, item);
    }

private:
    void setCameras()
    {
        QJsonArray own{CloudSimAccounts::cameraEntry(kCameraA, kNameA, kPassword, 1),
                       CloudSimAccounts::cameraEntry(kCameraB, kNameB, kPassword, 2)};
        QJsonObject shared = CloudSimAccounts::cameraEntry(kShared, kNameShared, kPassword, 1);
        // value() returns a copy, so the changed morvik_info must be inserted into the entry again
        // below, or the relation and the list of rights would be lost.
        QJsonObject morvik = shared.value(QStringLiteral("morvik_info")).toObject();
        morvik.insert(QStringLiteral("relation_type"), QStringLiteral("2"));
        morvik.insert(QStringLiteral("share_permissions"), QJsonArray{201, 202, 203, 204});
        shared.insert(QStringLiteral("morvik_info"), morvik);
        m_cloud.accounts().setCameras(CloudFixture::kTestUserName, own, QJsonArray{shared});
    }

    void fillStore()
    {
        AlarmRoutes& alarms = m_cloud.alarms();
        // The store takes the word "today" as well as an eight-digit day. With pages of 15, these
        // 40 messages make pages of 15, 15 and 10.
        alarms.addMessages(kCameraA, QStringLiteral("today"), AlarmRoutes::countedMessages(40));
        alarms.addMessages(kCameraA, pastDay(), AlarmRoutes::countedMessages(20));
        // B's messages start at picture 21, so rows tell the cameras apart.
        QList<AlarmRoutes::Message> b = AlarmRoutes::countedMessages(40).mid(20);
        alarms.addMessages(kCameraB, QStringLiteral("today"), b);
        // B's past day holds three messages, with pictures 21 to 23, and so fits on one page.
        alarms.addMessages(kCameraB, pastDay(), b.mid(0, 3));
        // Picture addresses the page must not load, and two it may.
        const auto odd = [](const QString& url, const QString& time) {
            // Builds a message whose picture address is given outright instead of following from
            // its number.
            AlarmRoutes::Message m;
            m.time = time;
            m.extra.insert(QStringLiteral("event_file_url"), url);
            return m;
        };
        const QString untrusted = QStringLiteral("https://127.0.0.1:%1").arg(m_untrusted->port());
        const QString plain = QStringLiteral("http://127.0.0.1:%1").arg(m_plain->port());
        // The times fall from 12:00 to 09:00, so newest first gives the order written here: local
        // file, program resource, untrusted peer, plain HTTP peer.
        alarms.addMessages(
            kCameraA, pictureDay(),
            {odd(QStringLiteral("file://") + QDir(m_pictures.path()).filePath(QStringLiteral("1.png")),
                 QStringLiteral("12:00:00")),
             odd(QStringLiteral("qrc:/general/image/device/message/thumbnail.png"), QStringLiteral("11:00:00")),
             odd(untrusted + QStringLiteral("/alarm/pic/3.png?sig=s3cr3t"), QStringLiteral("10:00:00")),
             odd(plain + QStringLiteral("/alarm/pic/4.png"), QStringLiteral("09:00:00"))});
    }

    void writeLanCache()
    {
        const QJsonObject entry{{QStringLiteral("uid"), kLan},
                                {QStringLiteral("pwd"), kPassword},
                                {QStringLiteral("deviceType"), 0},
                                {QStringLiteral("videoIndex"), 0},
                                {QStringLiteral("ip"), QStringLiteral("127.0.0.10")},
                                {QStringLiteral("deviceModel"), QStringLiteral("JA-C5")},
                                {QStringLiteral("mac"), QStringLiteral("00:11:22:33:44:10")},
                                {QStringLiteral("deviceName"), QStringLiteral("门廊")}};
        // The folder may not exist yet in a fresh profile, and QFile does not create folders. If
        // the file cannot be opened, the program simply starts without a LAN camera.
        const QString path = LanCacheWriter::defaultPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(QJsonArray{entry}).toJson());
    }

    // A MEMBER property needs a data member of the class, so the constants are copied into
    // members.
    QString m_uidA = kCameraA;
    QString m_uidB = kCameraB;
    QString m_uidShared = kShared;
    QString m_nameA = kNameA;
    QString m_nameB = kNameB;
    // Zero lets queries() list everything since the start until the first mark is set.
    int m_mark = 0;
    // Declared before m_cloud and therefore destroyed after it, so the folder outlasts the
    // simulator that was given its pictures.
    QTemporaryDir m_pictures;
    CloudFixture m_cloud;
    CloudSim* m_plain = nullptr;
    CloudSim* m_untrusted = nullptr;
    DispatchObj* m_hub = nullptr;
};

// Qt Quick Test calls these slots by name: the first once the application exists, the second for
// an engine before its test file is loaded.
class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        ocltest::preparePageProcess();
        // Gives the process a runtime directory of its own, so that it shares no sockets or locks
        // with the desktop session.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        auto* test = new AlarmPageTest(engine);
        // Without its servers no test could say anything useful, so the process aborts here.
        if (!test->start(engine))
            qFatal("the cloud simulator did not start");
        // Set before the test file is loaded, so its bindings find AlarmTest from the start.
        engine->rootContext()->setContextProperty(QStringLiteral("AlarmTest"), test);
    }

    void cleanupTestCase() {}

private:
    QTemporaryDir m_runtime;
};

OCL_QUICK_TEST_WIDGETS_MAIN(tst_alarmpage_qml, Setup)
#include "tst_alarmpage_qml.moc"
