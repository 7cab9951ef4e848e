// The cloud API URL table, the API base URL setting and the camera-local URL
// templates with the device web-API user key.
#include "logcapture.h"
#include "ocltestmain.h"

#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"

#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#ifndef OCL_TEST_DEFAULT_API_BASE_URL
#define OCL_TEST_DEFAULT_API_BASE_URL ""
#endif
#ifndef OCL_TEST_DEFAULT_DEVICE_WEB_USER_KEY
#define OCL_TEST_DEFAULT_DEVICE_WEB_USER_KEY ""
#endif

namespace {

// Counts warning-level entries whose text holds the word, case-sensitively. Debug lines and
// warnings about other keys don't count, so a test can ask for an exact number for one setting.
int warningsAbout(const QList<ocltest::LogCapture::Entry>& log, const QString& word)
{
    int n = 0;
    for (const auto& entry : log)
        n += (entry.type == QtWarningMsg && entry.text.contains(word)) ? 1 : 0;
    return n;
}

// Has no trailing slash, because the expected URLs are built as kBase + path and each path in the
// table brings its own.
const QString kBase = QStringLiteral("https://127.0.0.1:4443");
constexpr int kAbsent = 0x7fffffff;

// Draws 16 byte values from 0 to 255 and writes each as two lower-case hex digits, so 10 becomes
// "0a" and the key has 32 characters.
QString randomUserKey()
{
    QByteArray bytes(16, '\0');
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

// The rows share one ini path and the ConfigureManager singleton, which keeps what it last read.
// Each test therefore calls load() before it asks for a URL, and no row depends on the one before
// it.
class UrlTableTest : public QObject
{
    Q_OBJECT

private:
    ConfigureManager* cm() { return ConfigureManager::instance(); }

    // Loads a temp oclTools.ini; a null value leaves the key out.
    void load(const QString& baseUrl, const QString& userKey)
    {
        const QString ini = QDir(m_dir.path()).filePath(QStringLiteral("oclTools.ini"));
        {
            // The inner scope destroys the QSettings object before loadConfigureFile() reads the
            // same path. clear() drops the keys the previous row wrote; without it a "not set" row
            // would still find the old value.
            QSettings s(ini, QSettings::IniFormat);
            s.clear();
            // The test is isNull(), not isEmpty(): QStringLiteral("") is written as an empty
            // value, while QString() leaves the key out. The "empty" and "not set" rows depend on
            // this difference.
            if (!baseUrl.isNull())
                s.setValue(QStringLiteral("Platform/apiBaseUrl"), baseUrl);
            if (!userKey.isNull())
                s.setValue(QStringLiteral("Platform/deviceWebUserKey"), userKey);
            s.sync();
        }
        // The result is dropped on purpose: it clears out earlier messages, so the next take()
        // returns what this load logged.
        ocltest::LogCapture::take();
        cm()->loadConfigureFile(ini);
    }

    QTemporaryDir m_dir;
    QString m_userKey;

private slots:
    void initTestCase()
    {
        // Qt Test runs this before the first data function, which deviceUrls_data() needs because
        // its rows are derived from m_userKey.
        ocltest::LogCapture::install();
        QVERIFY(m_dir.isValid());
        ConfigureManager::setProgramDirForTest(m_dir.path());
        m_userKey = randomUserKey();
    }

    void cleanupTestCase()
    {
        // The temporary folder goes away with this object, so the singleton must not keep its
        // path.
        ConfigureManager::setProgramDirForTest(QString());
    }

    void serverUrls_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("path");
        using OclEnum::ServerQuestUrl;
        const QList<QPair<ServerQuestUrl, const char*>> table{
            {ServerQuestUrl::eLoginUrl, "/v3/am/pcLogin"},
            {ServerQuestUrl::eLoginOutUrl, "/v3/am/pcLogout"},
            {ServerQuestUrl::eRegisterUrl, "/v3/am/register"},
            {ServerQuestUrl::eVerificationCode, "/v3/am/get_verify_code"},
            {ServerQuestUrl::eModifyPassword, "/v3/am/reset_password"},
            {ServerQuestUrl::eCheckVerifyCode, "/v3/am/check_verify_code"},
            {ServerQuestUrl::eGetUserDeviceList, "/v4/am/query_device_list"},
            {ServerQuestUrl::eGetEventImageList, "/v2/cs/get_event_images"},
            {ServerQuestUrl::eDeleteImageList, "/v3/cs/delete_cs_video"},
            {ServerQuestUrl::eGetEventVideo, "/v2/cs/get_event_video"},
            {ServerQuestUrl::eQueryWarnMsgList, "/v2/event/list_warn_msg"},
            {ServerQuestUrl::eCheckDeviceVersion, "/v2/dm/query_device_upgrade_task"},
            {ServerQuestUrl::eDeviceBindOrUnbind, "/v3/am/device_bind_unbind"},
            {ServerQuestUrl::eModifyDeviceName, "/v3/am/modify_device_alias_name"},
            {ServerQuestUrl::eQueryDeviceMqttCluster, "/v3/am/query_device_mqttcluster"},
            {ServerQuestUrl::eQueryApplicationUpdate, "/v3/am/queryClientUpgradationPackage"},
            {ServerQuestUrl::eCorvaneLoginUrl, "/v3/am/velmar_pcLogin"},
        };
        // Guards against a row lost or added by mistake. baseUrl() expects a URL for 0 to 17
        // except 10, which is 18 numbers less one gap, so 17.
        QCOMPARE(table.size(), 17);
        for (const auto& row : table)
            QTest::newRow(qPrintable(QString::number(toInt(row.first)))) << toInt(row.first)
                                                                        << QString::fromLatin1(row.second);
        // A null path marks a number that must give no URL: the gap at 10 and the first number
        // past each end.
        QTest::newRow("10") << 10 << QString();
        QTest::newRow("18") << 18 << QString();
        QTest::newRow("-1") << -1 << QString();
    }

    void serverUrls()
    {
        QFETCH(int, index);
        QFETCH(QString, path);
        load(kBase, m_userKey);
        // The empty case is chosen apart, since kBase + path would otherwise expect the bare base
        // URL for an unknown number.
        QCOMPARE(cm()->serverUrl(index), path.isEmpty() ? QString() : kBase + path);
    }

    void baseUrl_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("accepted"); // "" when refused
        QTest::newRow("host and port") << kBase << kBase;
        // A single trailing slash is dropped, not refused, so joining a path never gives a double
        // slash. Two of them are refused.
        QTest::newRow("one trailing slash") << kBase + QLatin1Char('/') << kBase;
        QTest::newRow("host name") << QStringLiteral("https://localhost") << QStringLiteral("https://localhost");
        QTest::newRow("IPv6 literal") << QStringLiteral("https://[::1]:4443") << QStringLiteral("https://[::1]:4443");
        QTest::newRow("two trailing slashes") << kBase + QStringLiteral("//") << QString();
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:4443") << QString();
        QTest::newRow("a path") << kBase + QStringLiteral("/api") << QString();
        QTest::newRow("a query") << kBase + QStringLiteral("?x=1") << QString();
        QTest::newRow("user info") << QStringLiteral("https://user@127.0.0.1") << QString();
        // 65535 is the highest port, so this is the first number out of range.
        QTest::newRow("port out of range") << QStringLiteral("https://127.0.0.1:65536") << QString();
        QTest::newRow("empty port") << QStringLiteral("https://127.0.0.1:") << QString();
        QTest::newRow("no host") << QStringLiteral("https://") << QString();
        QTest::newRow("leading blank") << QLatin1Char(' ') + kBase << QString();
        QTest::newRow("empty") << QStringLiteral("") << QString();
        QString fallback = QStringLiteral(OCL_TEST_DEFAULT_API_BASE_URL);
        if (fallback.endsWith(QLatin1Char('/')))
            fallback.chop(1);
        QTest::newRow("not set: the build's default") << QString() << fallback;
    }

    void baseUrl()
    {
        QFETCH(QString, setting);
        QFETCH(QString, accepted);
        load(setting, m_userKey);
        // The log is taken straight after the load, before any getter runs, so the count covers
        // the load alone. A refusal must warn exactly once, and an accepted value must not warn
        // about this key.
        QCOMPARE(warningsAbout(ocltest::LogCapture::take(), QStringLiteral("apiBaseUrl")), accepted.isEmpty() ? 1 : 0);
        QCOMPARE(cm()->apiBaseUrl(), accepted);
        // Runs from one below the first number to one above the last. A failing check returns from
        // the whole test function, so the first bad index ends the row.
        for (int index = -1; index <= 18; ++index) {
            const QString url = cm()->serverUrl(index);
            // With a refused base even the known numbers must give an empty string, not a path
            // without a host.
            if (accepted.isEmpty() || index == -1 || index == 10 || index == 18) {
                QCOMPARE(url, QString());
            } else {
                // "/v" is the common start of the paths in serverUrls_data(), whether v2, v3 or
                // v4. Strict mode matters in the next check because QUrl's default tolerant mode
                // would repair some mistakes instead of reporting them.
                QVERIFY(url.startsWith(accepted + QStringLiteral("/v")));
                QVERIFY(QUrl(url, QUrl::StrictMode).isValid());
            }
        }
        if (!accepted.isEmpty())
            QCOMPARE(cm()->serverUrl(toInt(OclEnum::ServerQuestUrl::eQueryWarnMsgList)),
                     accepted + QStringLiteral("/v2/event/list_warn_msg"));
    }

    // A usable key is exactly 32 lower-case hex digits. Each refused row but the empty one breaks
    // that rule in a single way, so a failure points to one check.
    void deviceUrls_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("usable");
        QTest::newRow("good key") << m_userKey << true;
        QTest::newRow("upper-case") << m_userKey.toUpper() << false;
        QTest::newRow("31 digits") << m_userKey.left(31) << false;
        QTest::newRow("33 digits") << m_userKey + QLatin1Char('0') << false;
        // mid(1) drops the first digit and "z" takes its place, so the length stays 32 and only
        // the character is wrong.
        QTest::newRow("not hex") << QStringLiteral("z") + m_userKey.mid(1) << false;
        QTest::newRow("empty") << QStringLiteral("") << false;
        const QString fallback = QStringLiteral(OCL_TEST_DEFAULT_DEVICE_WEB_USER_KEY);
        QTest::newRow("not set: the build's default")
            << QString() << QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(fallback).hasMatch();
    }

    void deviceUrls()
    {
        QFETCH(QString, key);
        QFETCH(bool, usable);
        // A key made of digits only is its own upper-case form, so one value would have to be both
        // accepted and refused. The good-key row matches this condition too and is skipped with
        // it. The chance is (10/16)^32, about 3 in 10 million.
        if (key == m_userKey.toUpper() && key == m_userKey)
            QSKIP("the random key has no letters");
        load(kBase, key);
        const auto log = ocltest::LogCapture::take();
        QCOMPARE(warningsAbout(log, QStringLiteral("deviceWebUserKey")), usable ? 0 : 1);
        for (const auto& entry : log) {
            // The key must not show up in any log entry, in either case, whether it was accepted
            // or refused. Empty keys are left out because contains() is true for an empty string.
            if (!key.isEmpty())
                QVERIFY(!entry.text.contains(key, Qt::CaseInsensitive));
        }

        using OclEnum::DeviceQuestUrl;
        // These two templates carry no key, so they are checked before the branch on usable: a
        // refused key must not take them away.
        QCOMPARE(cm()->deviceUrl(toInt(DeviceQuestUrl::eGetDeviceInfoList)),
                 QStringLiteral("http://%1/goform/getAPLanP2PSupport"));
        QCOMPARE(cm()->deviceUrl(toInt(DeviceQuestUrl::eGetDeviceFeatures)),
                 QStringLiteral("http://%1:9898/get?singleCMD=get_deviceFeatures"));
        QCOMPARE(cm()->deviceUrl(3), QString());
        QCOMPARE(cm()->deviceUrl(-1), QString());

        const QString info = cm()->deviceUrl(toInt(DeviceQuestUrl::eGetDeviceInfo));
        // Without a usable key this URL is withheld altogether, not built with a blank userkey.
        if (!usable) {
            QCOMPARE(info, QString());
            return;
        }
        // A null key means the setting was left out, so the build's default is the one expected in
        // the URL.
        const QString usedKey = key.isNull() ? QStringLiteral(OCL_TEST_DEFAULT_DEVICE_WEB_USER_KEY) : key;
        QCOMPARE(info, QStringLiteral("http://%1/goform/getOtherSetttings?singleCMD=GetJsonConf&userid=admin&userkey=")
                           + usedKey + QStringLiteral("&json_string=%2"));

        // The templates fill in as the camera's address and a JSON text.
        const QUrl features(cm()->deviceUrl(toInt(DeviceQuestUrl::eGetDeviceFeatures)).arg(QStringLiteral("192.168.1.20")));
        QCOMPARE(features.host(), QStringLiteral("192.168.1.20"));
        QCOMPARE(features.port(), 9898);
        QCOMPARE(features.path(), QStringLiteral("/get"));
        QCOMPARE(features.query(), QStringLiteral("singleCMD=get_deviceFeatures"));
        // The two-argument arg() fills %1 and %2 in one pass, so marker-like text inside the first
        // value is not replaced by the second.
        const QUrl filled(info.arg(QStringLiteral("192.168.1.20"), QStringLiteral("x")));
        const QUrlQuery query(filled);
        QCOMPARE(query.queryItemValue(QStringLiteral("userid")), QStringLiteral("admin"));
        QCOMPARE(query.queryItemValue(QStringLiteral("userkey")), usedKey);
        QCOMPARE(query.queryItemValue(QStringLiteral("json_string")), QStringLiteral("x"));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
OCL_TEST_CORE_MAIN(UrlTableTest)
#include "tst_urltable.moc"
