#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <list>
#include <memory>

#include "alarmroutes.h"
#include "cloudeventroutes.h"
#include "cloudsim.h"
#include "cloudsimaccounts.h"
#include "deviceroutes.h"
#include "mediaroutes.h"
#include "ownaccountroutes.h"

// A running cloud simulator and a temporary oclTools.ini whose [Platform]
// keys point at it, loaded into ConfigureManager and applied to the TLS
// defaults. The program folder is redirected into the temporary folder.
// The account routes serve accounts() and the device routes (broker lookup,
// firmware tasks, unbind) deviceRoutes(), the cloud event routes (event list,
// deletion, play URL) cloudEvents(); startWithAccount() fills accounts() with
// the test account below; the alarm routes (message list, pictures) alarms().
// With OCL_TEST_CLIPS set, start() also serves that
// folder of clips through media() (see sim/cloud/README.md).
class CloudFixture
{
public:
    // The test account of startWithAccount(), with no cameras (tests give it
    // some with accounts().setCameras(kTestUserName, ...)).
    static inline const QString kTestRealm = QStringLiteral("corvane.ocltoolsapp");
    static inline const QString kTestUserName = QStringLiteral("test-user");
    static inline const QString kTestTicket = QStringLiteral("ST-test-ticket-7f3a");
    static inline const QString kTestToken = QStringLiteral("tok-test-91c2");
    static inline const QString kTestUserId = QStringLiteral("4242");
    // The own account useTestAccount() adds to ownAccounts(): a record of its own under kOwnPhone, no cameras.
    static inline const QString kOwnPhone = QStringLiteral("13800001111");
    static inline const QString kOwnEmail = QStringLiteral("own@example.com");
    static inline const QString kOwnPassword = QStringLiteral("abcd1234");
    static inline const QString kOwnCode = QStringLiteral("135790");
    static inline const QString kOwnToken = QStringLiteral("tok-own-5e21");
    static inline const QString kOwnUserId = QStringLiteral("5151");
    static OwnAccountRoutes::Account testOwnAccount();

    // Settings written into the [Platform] group, and keys of any group.
    struct Settings
    {
        bool extraCa = true; // trust the simulator's test CA
        QString extraCaFile; // when set: written as is instead of the CA path
        QString apiBaseUrl;  // when set: written as is instead of the simulator's URL
        QString deviceWebUserKey = QStringLiteral("0123456789abcdef0123456789abcdef");
        bool applyTls = true; // false: leave the TLS defaults alone (no request is sent)
        // "Group/key" -> value, written after the [Platform] keys (e.g.
        // "UserSettings/RemberPasswd" -> true, "Media/picturePath" -> a folder).
        QMap<QString, QVariant> extraKeys;
    };

    CloudFixture();
    ~CloudFixture();

    // The folder of test certificates (OCL_TEST_CERTS).
    static QString certDir();
    // The folder of test clips (OCL_TEST_CLIPS), "" when not set.
    static QString clipsDir();

    // One JSON POST through the program's blocking request class.
    struct Answer
    {
        int result = 0;      // 1 answered with 2xx, 2 failed
        QString errorString; // "HTTP 400", ...
        QJsonObject json;    // the reply as an object, when it is one
        QByteArray body;
    };
    static Answer post(const QString& url, const QByteArray& body, int timeoutMs = 5000);

    // Starts the simulator with options (certDir filled in when empty), then
    // writes, loads and applies the settings.
    bool start(CloudSim::Options options, const Settings& settings);
    bool start(const CloudSim::Options& options);
    bool start();
    // start(), then the test account loaded into accounts() and its routes (and the cloud event routes)
    // installed.
    bool startWithAccount(const Settings& settings, const CloudSim::Options& options);
    bool startWithAccount(const Settings& settings);
    bool startWithAccount();
    // Loads the test account (and default switches) into accounts(), resets deviceRoutes(), cloudEvents() and
    // alarms() and installs the four sets of routes; the simulator may be running.
    bool useTestAccount();
    // The scenario section of the test account, for tests that edit it before accounts().load().
    static QJsonObject testAccountScenario();
    // Rewrites, reloads and reapplies the settings; the simulator keeps running.
    bool configure(const Settings& settings);
    // Stops the peers, then the simulator.
    void stop();

    // A signed URL of a clip on this simulator ("av.mp4", "hls/av"; see MediaRoutes::signedPath).
    QString mediaUrl(const QString& clip);
    // A second simulator on 127.0.0.1 (ephemeral port, its own thread) with the given certificate (or plain
    // HTTP) that serves the same media; null when it cannot start. Owned by the fixture until stopPeers().
    CloudSim* startPeer(CloudSim::Certificate certificate, bool plainHttp = false);
    void stopPeers();

    CloudSim& sim() { return m_sim; }
    CloudSimAccounts& accounts() { return m_accounts; }
    DeviceRoutes& deviceRoutes() { return m_deviceRoutes; }
    CloudEventRoutes& cloudEvents() { return m_cloudEvents; }
    AlarmRoutes& alarms() { return m_alarms; }
    // The own-account routes (sign-in with a phone or e-mail, codes, registration, reset; see
    // sim/cloud/README.md), installed and reset by useTestAccount().
    OwnAccountRoutes& ownAccounts() { return m_ownAccounts; }
    // Draws "1.png" … "<count>.png" (64×48: the number in large digits on a ground of its own colour) into dir,
    // loads them into alarms() and installs their routes on sim() and the running peers. False when a picture
    // cannot be written.
    bool alarmPicturesInto(const QString& dir, int count);
    MediaRoutes& media() { return m_media; }
    const CloudSim& sim() const { return m_sim; }
    QString iniPath() const;
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    CloudSimAccounts m_accounts; // these outlive the simulators' routes
    DeviceRoutes m_deviceRoutes{&m_accounts};
    MediaRoutes m_media;
    CloudEventRoutes m_cloudEvents{&m_accounts, &m_media};
    AlarmRoutes m_alarms{&m_accounts};
    OwnAccountRoutes m_ownAccounts{&m_accounts};
    bool m_mediaLoaded = false;
    CloudSim m_sim;
    std::list<std::unique_ptr<CloudSim>> m_peers;
};
