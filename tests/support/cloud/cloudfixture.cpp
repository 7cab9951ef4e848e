/*
 * Runs a simulated cloud server and points the real ConfigureManager at it through an ini file in
 * a temporary folder. Routes are installed on the simulator first, then it starts, and only then
 * are the settings written, because they contain its base URL. Further servers can be added as
 * peers that share the media and alarm picture routes. The fixture owns the servers, and stopping
 * it stops the peers before the main one.
 */
#include "cloudfixture.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QPainter>
#include <QSettings>
#include <QSslConfiguration>

#include "shell/configuremanager.h"
#include "synrequestblock.h"

CloudFixture::CloudFixture()
{
    ConfigureManager::setProgramDirForTest(m_dir.path());
}

CloudFixture::~CloudFixture()
{
    // The servers stop while the route members they use still exist, since members are destroyed
    // only after this body.
    stop();
    ConfigureManager::setProgramDirForTest(QString());
}

// Sends one JSON request through SynRequestBlock and returns the outcome as plain values. If the
// reply isn't a JSON object, json is empty while body still holds the raw bytes.
CloudFixture::Answer CloudFixture::post(const QString& url, const QByteArray& body, int timeoutMs)
{
    RequestMessageData d;
    d.reset();
    d.type = RequestMessageData::eJsonRequest;
    d.timeout = timeoutMs;
    d.request = QNetworkRequest(QUrl(url));
    d.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    d.body = body;
    SynRequestBlock block;
    block.startRequest(d);
    const RequestMessageData r = block.responseData();
    Answer a;
    a.result = r.result;
    a.errorString = r.errorString;
    a.body = r.replyData;
    a.json = QJsonDocument::fromJson(r.replyData).object();
    return a;
}

QString CloudFixture::certDir()
{
    return QString::fromUtf8(qgetenv("OCL_TEST_CERTS"));
}

QString CloudFixture::clipsDir()
{
    return QString::fromUtf8(qgetenv("OCL_TEST_CLIPS"));
}

QString CloudFixture::iniPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("oclTools.ini"));
}

bool CloudFixture::start(CloudSim::Options options, const Settings& settings)
{
    if (options.certDir.isEmpty())
        options.certDir = certDir();
    // The clips are loaded and installed once per fixture, so a restart reuses them. With no clips
    // folder set in the environment this step is skipped and start() still goes on.
    if (!m_mediaLoaded && !clipsDir().isEmpty()) {
        QString error;
        if (!m_media.load(clipsDir(), &error)) {
            qWarning("CloudFixture: %s", qPrintable(error));
            return false;
        }
        m_mediaLoaded = true;
        m_media.install(m_sim);
    }
    if (!m_sim.start(options))
        return false;
    return configure(settings);
}

bool CloudFixture::start(const CloudSim::Options& options)
{
    return start(options, Settings());
}

bool CloudFixture::start()
{
    return start(CloudSim::Options(), Settings());
}

bool CloudFixture::startWithAccount(const Settings& settings, const CloudSim::Options& options)
{
    // The account routes go in before the server starts, and && keeps it from starting if the
    // scenario fails to load.
    return useTestAccount() && start(options, settings);
}

bool CloudFixture::startWithAccount(const Settings& settings)
{
    return startWithAccount(settings, CloudSim::Options());
}

bool CloudFixture::startWithAccount()
{
    return startWithAccount(Settings(), CloudSim::Options());
}

QJsonObject CloudFixture::testAccountScenario()
{
    const QJsonObject account{
        {QStringLiteral("realm"), kTestRealm},           {QStringLiteral("user_name"), kTestUserName},
        {QStringLiteral("ticket"), kTestTicket},         {QStringLiteral("token"), kTestToken},
        {QStringLiteral("user_id"), kTestUserId},        {QStringLiteral("cameras"), QJsonArray()},
        {QStringLiteral("shared_cameras"), QJsonArray()}};
    return QJsonObject{{QStringLiteral("accounts"), QJsonArray{account}}};
}

bool CloudFixture::useTestAccount()
{
    // Loading comes first, so a failure returns before any route is installed or reset.
    if (!m_accounts.load(testAccountScenario()))
        return false;
    m_accounts.install(m_sim);
    // Each route set is reset before it is installed, so a fixture used twice doesn't carry over
    // what an earlier run left in it.
    m_deviceRoutes.reset();
    m_deviceRoutes.install(m_sim);
    m_cloudEvents.reset();
    m_cloudEvents.install(m_sim);
    m_alarms.reset();
    m_alarms.install(m_sim);
    m_ownAccounts.reset();
    m_ownAccounts.addAccount(testOwnAccount());
    m_ownAccounts.install(m_sim);
    return true;
}

OwnAccountRoutes::Account CloudFixture::testOwnAccount()
{
    OwnAccountRoutes::Account a;
    a.phone = kOwnPhone;
    a.email = kOwnEmail;
    a.password = kOwnPassword;
    a.code = kOwnCode;
    a.token = kOwnToken;
    a.userId = kOwnUserId;
    return a;
}

bool CloudFixture::configure(const Settings& settings)
{
    if (!m_dir.isValid())
        return false;
    {
        // The scope ends the QSettings object before ConfigureManager reads the file. clear()
        // makes every call start afresh, so keys from an earlier configure() don't linger.
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.clear();
        ini.setValue(QStringLiteral("Platform/apiBaseUrl"),
                     settings.apiBaseUrl.isEmpty() ? m_sim.baseUrl() : settings.apiBaseUrl);
        ini.setValue(QStringLiteral("Platform/deviceWebUserKey"), settings.deviceWebUserKey);
        // A named CA file wins over the extraCa flag, which stands for ca.crt in the certificate
        // folder. With neither, the key is not written at all.
        QString ca = settings.extraCaFile;
        if (ca.isEmpty() && settings.extraCa)
            ca = QDir(certDir()).filePath(QStringLiteral("ca.crt"));
        if (!ca.isEmpty())
            ini.setValue(QStringLiteral("Platform/extraCaFile"), ca);
        // Written last, so an extra key with the same name replaces a value set above.
        for (auto it = settings.extraKeys.begin(); it != settings.extraKeys.end(); ++it)
            ini.setValue(it.key(), it.value());
        ini.sync();
        // Checked after sync(), which does the writing; a failed write ends here instead of
        // loading an incomplete file.
        if (ini.status() != QSettings::NoError)
            return false;
    }
    ConfigureManager* config = ConfigureManager::instance();
    config->loadConfigureFile(iniPath());
    if (settings.applyTls)
        config->applyTlsTrust();
    return true;
}

void CloudFixture::stop()
{
    stopPeers();
    m_sim.stop();
}

QString CloudFixture::mediaUrl(const QString& clip)
{
    return m_sim.baseUrl() + m_media.signedPath(clip);
}

// Returns a pointer the fixture keeps owning: it is valid until stopPeers() or stop(). It is null
// if the server didn't start.
CloudSim* CloudFixture::startPeer(CloudSim::Certificate certificate, bool plainHttp)
{
    auto peer = std::make_unique<CloudSim>();
    m_media.install(*peer);
    m_alarms.installPictures(*peer);
    CloudSim::Options options;
    options.certDir = certDir();
    options.certificate = certificate;
    options.plainHttp = plainHttp;
    if (!peer->start(options)) {
        // The media routes were installed on this peer, which is destroyed on return, so they are
        // taken off first.
        m_media.uninstall(*peer);
        return nullptr;
    }
    m_peers.push_back(std::move(peer));
    return m_peers.back().get();
}

void CloudFixture::stopPeers()
{
    // Each peer is stopped before its media routes are removed, and clear() destroys the objects
    // only after both.
    for (auto& peer : m_peers) {
        peer->stop();
        m_media.uninstall(*peer);
    }
    m_peers.clear();
}

namespace {

// Seven-segment digits, drawn with rectangles only (no fonts needed).
void drawDigit(QPainter& p, int digit, const QRect& box)
{
    //  a
    // f b
    //  g
    // e c
    //  d
    static const char* const segments[10] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                                             "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};
    // For the 14 by 28 box used below, t is max(2, 14 / 5) = 2, and the middle bar starts (28 - 2)
    // / 2 = 13 pixels from the top.
    const int w = box.width(), h = box.height(), t = qMax(2, w / 5);
    const int x = box.x(), y = box.y(), mid = y + (h - t) / 2;
    // The digit indexes the table directly, so it must be 0 to 9. For 7 the string is "abc": the
    // top bar and both right-hand ones.
    for (const char* c = segments[digit]; *c; ++c) {
        QRect r;
        switch (*c) {
        case 'a':
            r = QRect(x, y, w, t);
            break;
        case 'b':
            r = QRect(x + w - t, y, t, h / 2);
            break;
        case 'c':
            // h - h / 2 takes the odd pixel when the height is odd, so the lower bars still reach
            // the bottom edge.
            r = QRect(x + w - t, y + h / 2, t, h - h / 2);
            break;
        case 'd':
            r = QRect(x, y + h - t, w, t);
            break;
        case 'e':
            r = QRect(x, y + h / 2, t, h - h / 2);
            break;
        case 'f':
            r = QRect(x, y, t, h / 2);
            break;
        default:
            r = QRect(x, mid, w, t);
            break;
        }
        p.fillRect(r, Qt::white);
    }
}

} // namespace

bool CloudFixture::alarmPicturesInto(const QString& dir, int count)
{
    for (int n = 1; n <= count; ++n) {
        QImage image(64, 48, QImage::Format_RGB32);
        // Steps the hue by 47 degrees so that neighbouring pictures differ in colour. Picture 8
        // gives 376, which wraps to 16.
        image.fill(QColor::fromHsv((n * 47) % 360, 200, 150));
        QPainter p(&image);
        const QString digits = QString::number(n);
        // Centres the number: "12" is 2 * 14 + 4 = 32 pixels wide, so it starts at x = (64 - 32) /
        // 2 = 16.
        const int dw = 14, gap = 4, total = digits.size() * dw + (digits.size() - 1) * gap;
        int x = (64 - total) / 2;
        for (const QChar c : digits) {
            drawDigit(p, c.digitValue(), QRect(x, 10, dw, 28));
            x += dw + gap;
        }
        // Painting has to end before the image is saved.
        p.end();
        if (!image.save(QDir(dir).filePath(QStringLiteral("%1.png").arg(n)), "PNG"))
            return false;
    }
    if (!m_alarms.loadPictures(dir))
        return false;
    m_alarms.installPictures(m_sim);
    // Peers that are already running get the new pictures here; later ones get them in
    // startPeer().
    for (auto& peer : m_peers)
        m_alarms.installPictures(*peer);
    return true;
}
