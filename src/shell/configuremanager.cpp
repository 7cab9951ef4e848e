/*
 * Loads the settings file into members and hands them out as checked values. loadConfigureFile
 * reads and validates into locals, stores the results under m_mutex and then logs what it turned
 * down; a bad value falls back to a default or switches its feature off, and the start goes on.
 * The remember, account and password setters change memory and write through to the same file, so
 * they need a loaded path to persist. Folder paths and request URLs are derived from the members
 * on demand. applyTlsTrust installs the CA list as the process default, and mediaCaBundle exports
 * that default, so it has to run later.
 */
#include "shell/configuremanager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/enumnamespace.h"
#include "sysinfo.h"

#ifndef OCL_DEFAULT_API_BASE_URL
#define OCL_DEFAULT_API_BASE_URL ""
#endif
#ifndef OCL_DEFAULT_DEVICE_WEB_USER_KEY
#define OCL_DEFAULT_DEVICE_WEB_USER_KEY ""
#endif

namespace {

// AES has 16-byte blocks and AES-128 also has a 16-byte key, so this one constant checks both data
// and keys.
constexpr int kBlockSize = 16;
constexpr qint64 kMaxCaFileBytes = 1024 * 1024;

// Reads the extra CA file into *data when it is a regular file of at most
// kMaxCaFileBytes; otherwise returns why it is not read. The file is opened
// without blocking and checked on the open descriptor, so a named pipe, a
// device or a file swapped in between cannot stall or flood the start-up.
QString readCaFile(const QString& path, QByteArray* data)
{
    const QByteArray name = QFile::encodeName(path);
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, and O_NOCTTY stops a
    // terminal device from becoming the controlling terminal.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? QStringLiteral("is missing")
                               : QStringLiteral("cannot be opened (%1)").arg(QString::fromUtf8(std::strerror(errno)));
    QString fault;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        fault = QStringLiteral("cannot be examined");
    else if (!S_ISREG(st.st_mode))
        fault = QStringLiteral("is not a regular file");
    else if (st.st_size > kMaxCaFileBytes)
        fault = QStringLiteral("is larger than 1 MiB");
    // The buffer is one byte larger than the limit. A file that has grown too big fills it to
    // 1048577 bytes and can be told from one of exactly 1048576, which is accepted.
    if (fault.isEmpty()) {
        // The size is checked again while reading: the file may grow meanwhile.
        data->resize(int(kMaxCaFileBytes) + 1);
        qint64 total = 0;
        while (total < data->size()) {
            const ssize_t n = ::read(fd, data->data() + total, std::size_t(data->size() - total));
            // A signal interrupted the read before any data came; it is simply repeated.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                fault = QStringLiteral("cannot be read");
                break;
            }
            if (n == 0)
                break;
            total += n;
        }
        if (fault.isEmpty() && total > kMaxCaFileBytes)
            fault = QStringLiteral("is larger than 1 MiB");
        // Cut to the bytes really read, or to nothing after a fault, so the caller gets no partial
        // content.
        data->resize(fault.isEmpty() ? int(total) : 0);
    }
    ::close(fd);
    return fault;
}

// The override of the program folder, for tests.
std::mutex& programDirMutex()
{
    // A function-local static is built on first use, so the lock is ready however early programDir
    // is called.
    static std::mutex m;
    return m;
}

// Read and written under programDirMutex; an empty text means there is no override.
QString& programDirOverride()
{
    static QString dir;
    return dir;
}

QSettings::Format iniFormat() { return QSettings::IniFormat; }

// The machine-wide settings that hold the first-install flag.
std::unique_ptr<QSettings> machineSettings()
{
    // System scope commonly needs raised rights for writing, which is why setIsFirstInstall checks
    // whether these settings are writable.
    return std::make_unique<QSettings>(iniFormat(), QSettings::SystemScope,
                                       QStringLiteral("OCLTools"), QStringLiteral("OCLTools"));
}

// 32 hexadecimal digits to 16 key bytes; empty when malformed.
QByteArray parsePasswordKey(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    if (!hex.match(text).hasMatch())
        return QByteArray();
    // fromHex skips characters that are not hexadecimal, so the pattern has to run first; 32
    // digits then give exactly 16 bytes.
    return QByteArray::fromHex(text.toLatin1());
}

// AES-128-ECB over whole blocks, without padding. `in` must be a whole number
// of blocks; returns empty on any failure.
QByteArray aes128Ecb(const QByteArray& key, const QByteArray& in, bool encrypt)
{
    if (key.size() != kBlockSize || in.size() % kBlockSize != 0 || in.isEmpty())
        return QByteArray();
    // The smart pointer frees the context on each of the returns below.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    if (!ctx)
        return QByteArray();
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    // The IV is null because ECB has none.
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, k, nullptr, encrypt ? 1 : 0) != 1)
        return QByteArray();
    // With padding on, encryption would add a whole extra block and decryption would reject the
    // zero-filled text that encryptPassword makes.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // OpenSSL may in general write up to a block more than it is given, so the buffer has a spare
    // block, cut off again at the end.
    QByteArray out(in.size() + kBlockSize, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int len = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), o, &len, reinterpret_cast<const unsigned char*>(in.constData()),
                         in.size()) != 1
        || EVP_CipherFinal_ex(ctx.get(), o + len, &tail) != 1 || len + tail != in.size()) {
        // When decrypting, the buffer may already hold part of a password, so it is wiped before
        // it is freed.
        OPENSSL_cleanse(out.data(), size_t(out.size()));
        return QByteArray();
    }
    out.truncate(in.size());
    return out;
}

// Stored form of a password: zero-filled 16-byte blocks, AES-128-ECB, Base64.
QString encryptPassword(const QByteArray& key, const QByteArray& pwd)
{
    if (pwd.isEmpty() || key.size() != kBlockSize)
        return QString();
    QByteArray plain = pwd;
    // A 10-byte password gets 6 zero bytes and a 16-byte one gets none. userPasswdText cuts the
    // text at the first zero byte to undo this.
    const int rest = plain.size() % kBlockSize;
    if (rest)
        plain.append(kBlockSize - rest, '\0');
    const QByteArray cipher = aes128Ecb(key, plain, true);
    OPENSSL_cleanse(plain.data(), size_t(plain.size()));
    return QString::fromLatin1(cipher.toBase64());
}

// The password of a stored value; empty for anything this writer cannot have
// made (not Base64, not whole blocks) or without a key.
QByteArray decryptPassword(const QByteArray& key, const QByteArray& stored)
{
    if (stored.isEmpty() || key.size() != kBlockSize)
        return QByteArray();
    // Without the abort flag, stray characters would be skipped and a damaged value would decode
    // to different bytes.
    const auto decoded = QByteArray::fromBase64Encoding(
        stored, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return QByteArray();
    const QByteArray& cipher = decoded.decoded;
    if (cipher.isEmpty() || cipher.size() % kBlockSize != 0)
        return QByteArray();
    // The result still carries its zero fill.
    return aes128Ecb(key, cipher, false);
}

// "https://host[:port]" with at most one trailing "/" (stripped); "" for
// anything else.
QString validateApiBaseUrl(QString text)
{
    // One slash is dropped so that serverUrl can append paths that begin with one; a second slash
    // stays and fails the pattern.
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    // Group 1 is the host, group 2 the port. Host labels may not begin or end with a hyphen, and
    // there is no room for user information, a path or a query.
    static const QRegularExpression re(QStringLiteral(
        "^https://("
        "[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*"
        "|\\[[0-9A-Fa-f:.]+\\]"
        ")(?::([0-9]{1,5}))?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return QString();
    const QString host = m.captured(1);
    // The pattern takes any mixture of hexadecimal digits, colons and dots between brackets, so
    // QHostAddress decides whether it really is IPv6. The brackets are dropped for that test.
    if (host.startsWith(QLatin1Char('['))) {
        QHostAddress address;
        if (!address.setAddress(host.mid(1, host.size() - 2))
            || address.protocol() != QAbstractSocket::IPv6Protocol)
            return QString();
    }
    // Five digits reach up to 99999, so the port range needs its own check. Without a port the
    // group is empty and the test is skipped.
    if (m.capturedLength(2) > 0) {
        const int port = m.captured(2).toInt();
        if (port < 1 || port > 65535)
            return QString();
    }
    return text;
}

// The [Platform] values with a range: a missing key gives the default
// quietly, a value that is not an integer in range gives the default and
// names the key in *bad.
int rangedSetting(const QSettings& settings, const char* key, int fallback, int low, int high, QStringList* bad)
{
    const QString name = QLatin1String("Platform/") + QLatin1String(key);
    if (!settings.contains(name))
        return fallback;
    bool ok = false;
    const int value = settings.value(name).toString().trimmed().toInt(&ok);
    // Both limits are allowed values. A lanSearchInterval of 20 lies below its minimum of 50, so
    // 1000 is returned and one line is added to the list.
    if (ok && value >= low && value <= high)
        return value;
    // The text is collected and not logged here, so that loadConfigureFile can report all such
    // lines together at its end.
    bad->append(QStringLiteral("%1 is not a whole number from %2 to %3; %4 is used")
                    .arg(name)
                    .arg(low)
                    .arg(high)
                    .arg(fallback));
    return fallback;
}

QHostAddress ipv4Setting(const QSettings& settings, const char* key, const QHostAddress& fallback, QStringList* bad)
{
    const QString name = QLatin1String("Platform/") + QLatin1String(key);
    if (!settings.contains(name))
        return fallback;
    // Four dotted decimal groups only: the parser would also take "10.1"
    // or "0x7f.1".
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    const QString text = settings.value(name).toString().trimmed();
    QHostAddress address;
    // The pattern limits the shape and setAddress the values: a group of 999 passes the first and
    // fails the second.
    if (dotted.match(text).hasMatch() && address.setAddress(text)
        && address.protocol() == QAbstractSocket::IPv4Protocol)
        return address;
    bad->append(QStringLiteral("%1 is not an IPv4 address; %2 is used").arg(name, fallback.toString()));
    return fallback;
}

// Upper-case digits are turned down here, unlike in passwordKey. deviceUrl puts the key into a
// query as it stands, and these characters need no escaping there.
bool isValidDeviceUserKey(const QString& key)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{32}$"));
    return re.match(key).hasMatch();
}

} // namespace

ConfigureManager::ConfigureManager()
{
    // Whichever thread asks first, the object belongs to the application's thread.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // moveToThread has to be called from the thread the object lives in; that holds here
        // because the constructor runs in the creating thread.
        if (thread() != app->thread())
            moveToThread(app->thread());
    }
}

ConfigureManager* ConfigureManager::instance()
{
    // Thread-safe initialisation of a local static; it lives until the process ends.
    static ConfigureManager manager;
    return &manager;
}

QString ConfigureManager::programDir()
{
    {
        std::lock_guard<std::mutex> lock(programDirMutex());
        if (!programDirOverride().isEmpty())
            return programDirOverride();
    }
    // Qt needs an existing application object for this, so without an override the call has to
    // come after its creation.
    return QCoreApplication::applicationDirPath();
}

void ConfigureManager::setProgramDirForTest(const QString& dir)
{
    std::lock_guard<std::mutex> lock(programDirMutex());
    programDirOverride() = dir;
}

// All reading and checking happens before the lock is taken and the results are stored in one
// locked block, so a getter that locks sees either the old set or the new one.
void ConfigureManager::loadConfigureFile(const QString& path)
{
    QSettings settings(path, iniFormat());
    const bool remember = settings.value(QStringLiteral("UserSettings/RemberPasswd"), false).toBool();
    const QByteArray account = settings.value(QStringLiteral("UserSettings/Account")).toByteArray();
    const QByteArray storedPasswd = settings.value(QStringLiteral("UserSettings/Passwd")).toByteArray();
    const QString keyText = settings.value(QStringLiteral("Platform/passwordKey")).toString();
    const QString picturePath = settings.value(QStringLiteral("Media/picturePath")).toString();
    const QString videoPath = settings.value(QStringLiteral("Media/videoPath")).toString();
    const QString extraCa = settings.value(QStringLiteral("Platform/extraCaFile")).toString();
    const QString baseUrlText = settings.value(QStringLiteral("Platform/apiBaseUrl"),
                                               QStringLiteral(OCL_DEFAULT_API_BASE_URL)).toString();
    const QString userKey = settings.value(QStringLiteral("Platform/deviceWebUserKey"),
                                           QStringLiteral(OCL_DEFAULT_DEVICE_WEB_USER_KEY)).toString();

    // Keys are kept as written in the file; mqttBrokerAddress later builds the same names. Blank
    // values are dropped, so they look like missing ones.
    QMap<QString, QString> mqttBrokers;
    settings.beginGroup(QStringLiteral("Mqtt"));
    for (const QString& name : settings.childKeys()) {
        const QString address = settings.value(name).toString().trimmed();
        if (!address.isEmpty())
            mqttBrokers.insert(name, address);
    }
    // The group has to be closed first, because the keys below are full paths and would otherwise
    // be looked up inside Mqtt.
    settings.endGroup();

    QStringList badLanSettings;
    const QHostAddress lanBroadcast =
        ipv4Setting(settings, "lanBroadcastAddress", QHostAddress(QHostAddress::Broadcast), &badLanSettings);
    const int lanPort = rangedSetting(settings, "lanBroadcastPort", 35689, 1, 65535, &badLanSettings);
    const QHostAddress lanBind =
        ipv4Setting(settings, "lanBindAddress", QHostAddress(QHostAddress::AnyIPv4), &badLanSettings);
    const int lanInterval = rangedSetting(settings, "lanSearchInterval", 1000, 50, 60000, &badLanSettings);
    const int httpPort = rangedSetting(settings, "cameraHttpPort", 80, 1, 65535, &badLanSettings);
    const int featuresPort = rangedSetting(settings, "cameraFeaturesPort", 9898, 1, 65535, &badLanSettings);
    const QString updateCommand = settings.value(QStringLiteral("Platform/updateInstallCommand")).toString();
    const int updateStall = rangedSetting(settings, "updateStallTimeoutMs", 30000, 100, 3600000, &badLanSettings);

    // The order matters: the stored password can be decrypted only once the key is parsed. A
    // malformed key comes back empty, and the password then does too.
    const QByteArray key = parsePasswordKey(keyText);
    const QByteArray passwd = decryptPassword(key, storedPasswd);
    const QString baseUrl = validateApiBaseUrl(baseUrlText);
    const bool userKeyOk = isValidDeviceUserKey(userKey);

    // A missing flag reads as true, so a machine where it was not written yet counts as a first
    // install.
    const bool firstInstall = machineSettings()->value(QStringLiteral("isFirstInstall"), true).toBool();

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The path is kept because writeUserSetting writes back to this same file.
        m_settingsPath = path;
        m_isRemberPassWd = remember;
        m_userAccount = account;
        m_userPasswd = passwd;
        m_passwordKey = key;
        m_isFirstInstall = firstInstall;
        // The user id is not part of the file, so a reload starts without one.
        m_userId.clear();
        m_picturePath = picturePath;
        m_videoPath = videoPath;
        m_isFirstLogin = true;
        m_extraCaFile = extraCa;
        m_apiBaseUrl = baseUrl;
        // A bad key is stored as empty text, which deviceUrl tests before it builds the device
        // information URL.
        m_deviceWebUserKey = userKeyOk ? userKey : QString();
        m_mqttBrokers = mqttBrokers;
        m_lanBroadcastAddress = lanBroadcast;
        // rangedSetting has held the ports to 1 to 65535, so the casts to 16 bits lose nothing.
        m_lanBroadcastPort = static_cast<quint16>(lanPort);
        m_lanBindAddress = lanBind;
        m_lanSearchInterval = lanInterval;
        m_cameraHttpPort = static_cast<quint16>(httpPort);
        m_cameraFeaturesPort = static_cast<quint16>(featuresPort);
        m_updateInstallCommand = updateCommand;
        m_updateStallTimeoutMs = updateStall;
    }

    // Neither the key, the password nor its stored form goes into the log.
    qInfo().noquote() << QStringLiteral("=user info========") + QString::fromUtf8(account);
    // The three cases exclude one another: a malformed key, no key although a password is stored,
    // and a good key with a stored value that cannot be decoded.
    if (!keyText.isEmpty() && key.isEmpty())
        qWarning("Platform/passwordKey is not 32 hexadecimal digits; remembered passwords are off");
    else if (key.isEmpty() && !storedPasswd.isEmpty())
        qWarning("no Platform/passwordKey; the remembered password cannot be read");
    else if (!key.isEmpty() && !storedPasswd.isEmpty() && passwd.isEmpty())
        qWarning("UserSettings/Passwd is not a stored password; it is ignored");
    if (baseUrl.isEmpty())
        qWarning("Platform/apiBaseUrl is not an https://host[:port] URL; cloud requests are off");
    if (!userKeyOk)
        qWarning("Platform/deviceWebUserKey is not 32 lower-case hexadecimal digits; "
                 "camera settings queries are off");
    for (const QString& line : qAsConst(badLanSettings))
        qWarning().noquote() << line;
}

// The returned copy is made while the lock is held, so a reload on another thread cannot change
// the value midway. The getters after this one follow the same pattern.
QHostAddress ConfigureManager::lanBroadcastAddress()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lanBroadcastAddress;
}

quint16 ConfigureManager::lanBroadcastPort()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lanBroadcastPort;
}

QHostAddress ConfigureManager::lanBindAddress()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lanBindAddress;
}

int ConfigureManager::lanSearchInterval()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lanSearchInterval;
}

quint16 ConfigureManager::cameraHttpPort()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cameraHttpPort;
}

quint16 ConfigureManager::cameraFeaturesPort()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cameraFeaturesPort;
}

QString ConfigureManager::mqttBrokerAddress(int type, int cluster)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Type 1 and cluster 2 look up the key broker1_2; a key that is not in the map gives an empty
    // text.
    return m_mqttBrokers.value(QStringLiteral("broker%1_%2").arg(type).arg(cluster));
}

// An empty file name clears the version, and the result tells whether a version is known
// afterwards.
bool ConfigureManager::setAppVersionFromExe(const QByteArray& exeFileName)
{
    m_appVersion = exeFileName.isEmpty() ? QString()
                                         : sysinfo::productVersionOf(QString::fromUtf8(exeFileName));
    return !m_appVersion.isEmpty();
}

// Makes the missing folders and gathers the failures by reason. A failure does not stop the loop,
// so folders outside the failed one are still made.
void ConfigureManager::createAppDirs()
{
    // Parents come first, so each mkdir makes one level. The log and crash
    // folders were made by the log writer and the crash kit already; they are
    // looked at here so that a run without them does not go by unnoticed.
    static const char* const parts[] = {
        "log", "Crash",
        "appConfigure/", "appConfigure/DeviceMessage/", "MediaFile/", "MediaFile/Video",
        "MediaFile/Picture", "Certificat/", "update/", "update/app",
    };
    const QDir base(programDir());
    QStringList failed;       // top-most folders that are missing or unusable
    QList<QPair<QString, QStringList>> byReason;
    bool noLog = false;
    for (const char* part : parts) {
        const QString name = QString::fromLatin1(part);
        // cleanPath drops the trailing slash, so "update/" becomes "update" and can be compared as
        // a parent below.
        const QString shown = QDir::cleanPath(name);
        bool underFailed = false;
        // Once "update" has failed, "update/app" is skipped. The added slash keeps a name that
        // merely starts with the same letters from matching.
        for (const QString& f : qAsConst(failed))
            underFailed = underFailed || shown.startsWith(f + QLatin1Char('/'));
        if (underFailed)
            continue; // its parent is named already
        const QString path = base.filePath(name);
        QString reason;
        const QFileInfo info(path);
        // An existing folder is only checked for being writable; mkdir runs for what is not a
        // folder yet.
        if (info.isDir()) {
            if (!info.isWritable())
                reason = QStringLiteral("read-only");
        } else if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
            // errno is saved at once, because later library calls may change it.
            const int error = errno;
            reason = error == EEXIST ? QStringLiteral("a file is in the way")
                                     : QString::fromUtf8(std::strerror(error));
        }
        if (reason.isEmpty())
            continue;
        qWarning().noquote()
            << QStringLiteral("cannot use the folder %1: %2").arg(QDir::toNativeSeparators(path), reason);
        failed.append(shown);
        noLog = noLog || shown == QLatin1String("log");
        // A plain search over a list keeps the reasons in the order they were met, and the message
        // uses that order.
        auto it = std::find_if(byReason.begin(), byReason.end(),
                               [&](const QPair<QString, QStringList>& r) { return r.first == reason; });
        if (it == byReason.end())
            byReason.append({reason, {shown}});
        else
            it->second.append(shown);
    }
    if (failed.isEmpty())
        return;
    // The log may be among what is missing, and the terminal gets no log
    // lines: one line on standard error says what is wrong. Nothing in the
    // way is moved or removed.
    QStringList groups;
    // Folders with a common reason share one group, for example "appConfigure, update
    // (read-only)".
    for (const auto& r : qAsConst(byReason))
        groups.append(QStringLiteral("%1 (%2)").arg(r.second.join(QStringLiteral(", ")), r.first));
    const QString program = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("CorvaneOCLTools")
                                                                          : QCoreApplication::applicationName();
    // The four texts go in through a single arg() call, so a percent sign in a path is not taken
    // for a marker.
    const QString line = QStringLiteral("%1: cannot create folders in %2: %3; running on without them%4\n")
                             .arg(program, QDir::toNativeSeparators(base.absolutePath()),
                                  groups.join(QStringLiteral("; ")),
                                  noLog ? QStringLiteral(", so no log is written") : QString());
    std::fputs(line.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

// The built-in folders end in a slash, so a file name can be appended directly; a configured
// picture or video path is returned exactly as written. An unknown value gives an empty text.
QString ConfigureManager::getAppDir(int appDir) const
{
    using OclEnum::AppDir;
    const QString base = programDir() + QLatin1Char('/');
    switch (appDir) {
    case toInt(AppDir::eGetCapturePictureDir):
        return m_picturePath.isEmpty() ? base + QStringLiteral("MediaFile/Picture/") : m_picturePath;
    case toInt(AppDir::eGetDeviceMessageDir):
        return base + QStringLiteral("appConfigure/") + QStringLiteral("DeviceMessage/");
    case toInt(AppDir::eGetVideoDir):
        return m_videoPath.isEmpty() ? base + QStringLiteral("MediaFile/Video/") : m_videoPath;
    case toInt(AppDir::eGetCertificateDir):
        return base + QStringLiteral("Certificat/");
    case toInt(AppDir::eGetAppUpdateDir):
        return base + QStringLiteral("update/app/");
    default:
        return QString();
    }
}

qint64 ConfigureManager::currentTimestamp()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return QDateTime::currentMSecsSinceEpoch();
}

QString ConfigureManager::versionText() const
{
    return tr("(version:%1)").arg(m_appVersion);
}

// The callers already hold m_mutex, so this must not lock it: std::mutex is not recursive. Before
// a settings file is loaded it returns false, and the new value lives in memory only.
bool ConfigureManager::writeUserSetting(const QString& key, const QVariant& value)
{
    if (m_settingsPath.isEmpty())
        return false;
    // Keep an existing file owner-only before it is rewritten, and the result after.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    if (QFileInfo::exists(m_settingsPath))
        QFile::setPermissions(m_settingsPath, ownerOnly);
    QSettings settings(m_settingsPath, iniFormat());
    settings.setValue(key, value);
    // sync() writes now and not at destruction, so that status() below can tell whether it worked.
    settings.sync();
    QFile::setPermissions(m_settingsPath, ownerOnly);
    return settings.status() == QSettings::NoError;
}

namespace {
void warnNotWritten(const QString& key)
{
    qWarning().noquote() << "the settings file is not loaded or cannot be written;" << key
                         << "is kept for this run only";
}
} // namespace

void ConfigureManager::setIsRemberPassWd(bool remember)
{
    bool written = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_isRemberPassWd = remember;
        written = writeUserSetting(QStringLiteral("UserSettings/RemberPasswd"), remember);
    }
    if (!written)
        warnNotWritten(QStringLiteral("UserSettings/RemberPasswd"));
    // Emitted after the lock is released, so that a connected slot may call a getter that locks.
    emit signalIsRemberPassWdChanged();
}

QString ConfigureManager::userPasswdText() const
{
    // Removes the zero fill of a decrypted password: "abc" followed by 13 zero bytes gives "abc".
    // A password that fills its blocks has no zero byte and is taken whole.
    const int end = m_userPasswd.indexOf('\0');
    return QString::fromUtf8(end < 0 ? m_userPasswd : m_userPasswd.left(end));
}

QString ConfigureManager::userAccountText() const
{
    return QString::fromLatin1(m_userAccount);
}

// The account is used for this run either way. Without remember, an empty text replaces what the
// file held, so an earlier account is forgotten.
void ConfigureManager::setUserAccount(const QByteArray& account, const bool& remember)
{
    bool written = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_userAccount = account;
        written = writeUserSetting(QStringLiteral("UserSettings/Account"),
                                   QVariant(remember ? QString::fromUtf8(account) : QString()));
    }
    if (!written)
        warnNotWritten(QStringLiteral("UserSettings/Account"));
    emit signalUserAccountChanged();
}

void ConfigureManager::setUserPasswd(const QByteArray& pwd, const bool& remember)
{
    bool keyMissing = false;
    bool written = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_userPasswd = pwd;
        // Without a usable key nothing is remembered.
        keyMissing = remember && !pwd.isEmpty() && m_passwordKey.size() != kBlockSize;
        // encryptPassword returns an empty text when the key is unusable, so an older stored
        // password is erased and does not outlive the new one.
        written = writeUserSetting(QStringLiteral("UserSettings/Passwd"),
                                   QVariant(remember ? encryptPassword(m_passwordKey, pwd) : QString()));
    }
    if (!written)
        warnNotWritten(QStringLiteral("UserSettings/Passwd"));
    if (keyMissing)
        qWarning("no usable Platform/passwordKey; the password is not remembered");
    emit signalUserPasswdChanged();
}

namespace {
// A copy with its own buffer: the caller's thread never shares a reference
// count with the writer's thread.
QString detachedCopy(const QString& text)
{
    return text.isEmpty() ? QString() : QString(text.constData(), text.size());
}
} // namespace

QString ConfigureManager::token()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The characters are copied while the lock is held, so setLoginToken cannot replace the text
    // in the middle.
    return detachedCopy(m_token);
}

QString ConfigureManager::updateInstallCommand()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return detachedCopy(m_updateInstallCommand);
}

int ConfigureManager::updateStallTimeoutMs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_updateStallTimeoutMs;
}

QString ConfigureManager::userId()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return detachedCopy(m_userId);
}

// The inner block ends the lock before the signal goes out; a slot that calls token() directly
// would otherwise wait for the mutex its own thread holds.
void ConfigureManager::setLoginToken(const QString& token)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_token = token;
    }
    emit signalLoginTokenChanged();
}

void ConfigureManager::setUserId(const QString& userId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_userId = userId;
}

// The value in memory changes even when the write fails, so this run goes on with the new state
// and only the next start sees the old one.
void ConfigureManager::setIsFirstInstall(bool first)
{
    auto settings = machineSettings();
    if (settings->isWritable()) {
        settings->setValue(QStringLiteral("isFirstInstall"), first);
        settings->sync();
    }
    // Checked again after sync(), since a write error shows in the status only then.
    if (!settings->isWritable() || settings->status() != QSettings::NoError)
        qWarning("the machine-wide settings cannot be written; the first-install flag changes "
                 "for this run only");
    m_isFirstInstall = first;
    emit isFirstInstallChanged();
}

// Kept in memory only; each loadConfigureFile sets it back to true.
void ConfigureManager::setIsFirstLogin(bool first)
{
    m_isFirstLogin = first;
    emit isFirstLoginChanged();
}

QString ConfigureManager::extraCaFile() const
{
    // Tested first, because resolving an empty name would yield the program folder itself.
    if (m_extraCaFile.isEmpty())
        return QString();
    // A relative name lies in the program folder, and an absolute one stays as it is apart from
    // the clean-up.
    return QDir::cleanPath(QDir(programDir()).absoluteFilePath(m_extraCaFile));
}

// Changes the process-wide default, so it has to run before the connections that should use it; a
// configuration copied earlier keeps its old settings.
void ConfigureManager::applyTlsTrust()
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Starts from the system's list and not from the current default, so a repeated call does not
    // add the extra certificates twice.
    QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();

    const QString extra = extraCaFile();
    if (!extra.isEmpty()) {
        QByteArray pem;
        QString fault = readCaFile(extra, &pem);
        QList<QSslCertificate> added;
        if (fault.isEmpty()) {
            // A file that holds anything but certificates is not trusted in part.
            if (pem.contains("-----BEGIN CERTIFICATE-----"))
                added = QSslCertificate::fromData(pem, QSsl::Pem);
            for (const QSslCertificate& c : qAsConst(added)) {
                if (c.isNull()) {
                    added.clear();
                    break;
                }
            }
            if (added.isEmpty())
                fault = QStringLiteral("holds no PEM certificate");
        }
        // Any fault leaves the list at the system's CAs; peer verification stays on and the
        // default is still set below.
        if (!fault.isEmpty()) {
            qWarning().noquote() << QStringLiteral("Platform/extraCaFile %1 %2; it is ignored and only the "
                                                   "system's CAs are trusted")
                                        .arg(QDir::toNativeSeparators(extra), fault);
        } else {
            cas += added;
            qInfo().noquote() << "trusting" << added.size() << "extra CA certificate(s) from"
                              << QDir::toNativeSeparators(extra);
        }
    }
    conf.setCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(conf);
}

// Writes the default CA list to a PEM file and returns its path. An empty result means that the
// system's list is enough or that the file could not be written.
QString ConfigureManager::mediaCaBundle()
{
    const QList<QSslCertificate> defaults = QSslConfiguration::defaultConfiguration().caCertificates();
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    // When applyTlsTrust has ignored the extra file, the default list equals the system's list and
    // no bundle is needed.
    if (extraCaFile().isEmpty() || defaults == system)
        return QString();
    QByteArray pem;
    for (const QSslCertificate& c : defaults)
        pem += c.toPem();
    // The name comes from the content: the first 32 hexadecimal digits of the SHA-256 value. An
    // unchanged list gives the same file again, and a changed one gets a new name.
    const QByteArray digest = QCryptographicHash::hash(pem, QCryptographicHash::Sha256).toHex().left(32);

    std::lock_guard<std::mutex> lock(m_mediaCaMutex);
    // The remembered path counts only while the file is there, as runtime and temporary folders
    // may be emptied during a long run.
    if (digest == m_mediaCaDigest && QFileInfo::exists(m_mediaCaPath))
        return m_mediaCaPath;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QDir dir(folder);
    const QString path = dir.filePath(QStringLiteral("CorvaneOCLTools-media-ca-%1.pem").arg(QString::fromLatin1(digest)));
    // The process id keeps two running programs from writing the same temporary file; within this
    // process m_mediaCaMutex does that.
    const QString temp = dir.filePath(QStringLiteral("CorvaneOCLTools-media-ca-%1.%2.tmp")
                                          .arg(QString::fromLatin1(digest))
                                          .arg(QCoreApplication::applicationPid()));
    const QByteArray tempName = QFile::encodeName(temp);
    // O_NOFOLLOW refuses a link in place of the file, and O_TRUNC empties a leftover. The mode
    // given here applies to a new file only, so fchmod sets it for a leftover too.
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return QString();
    ::fchmod(fd, 0600);
    qint64 written = 0;
    // write() may take less than it is offered, so the loop goes on from the bytes already written
    // and repeats an interrupted call.
    while (written < pem.size()) {
        const ssize_t n = ::write(fd, pem.constData() + written, size_t(pem.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // The data is forced to disk before the rename, so the final name does not point to a
    // half-written file after a crash.
    const bool ok = written == pem.size() && ::fsync(fd) == 0;
    ::close(fd);
    // The rename stays inside one folder and replaces the target in one step, so a reader finds
    // either the old file or the complete new one.
    if (!ok || ::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(tempName.constData());
        return QString();
    }
    // Remembered only after success, so a failed attempt is tried again at the next call.
    m_mediaCaDigest = digest;
    m_mediaCaPath = path;
    return path;
}

// An unusable base URL or an unknown index gives an empty text. The parts join without a doubled
// slash, because validateApiBaseUrl removed the trailing one.
QString ConfigureManager::serverUrl(int index) const
{
    if (m_apiBaseUrl.isEmpty())
        return QString();
    using OclEnum::ServerQuestUrl;
    const char* path = nullptr;
    switch (index) {
    case toInt(ServerQuestUrl::eLoginUrl): path = "/v3/am/pcLogin"; break;
    case toInt(ServerQuestUrl::eLoginOutUrl): path = "/v3/am/pcLogout"; break;
    case toInt(ServerQuestUrl::eRegisterUrl): path = "/v3/am/register"; break;
    case toInt(ServerQuestUrl::eVerificationCode): path = "/v3/am/get_verify_code"; break;
    case toInt(ServerQuestUrl::eModifyPassword): path = "/v3/am/reset_password"; break;
    case toInt(ServerQuestUrl::eCheckVerifyCode): path = "/v3/am/check_verify_code"; break;
    case toInt(ServerQuestUrl::eGetUserDeviceList): path = "/v4/am/query_device_list"; break;
    case toInt(ServerQuestUrl::eGetEventImageList): path = "/v2/cs/get_event_images"; break;
    case toInt(ServerQuestUrl::eDeleteImageList): path = "/v3/cs/delete_cs_video"; break;
    case toInt(ServerQuestUrl::eGetEventVideo): path = "/v2/cs/get_event_video"; break;
    case toInt(ServerQuestUrl::eQueryWarnMsgList): path = "/v2/event/list_warn_msg"; break;
    case toInt(ServerQuestUrl::eCheckDeviceVersion): path = "/v2/dm/query_device_upgrade_task"; break;
    case toInt(ServerQuestUrl::eDeviceBindOrUnbind): path = "/v3/am/device_bind_unbind"; break;
    case toInt(ServerQuestUrl::eModifyDeviceName): path = "/v3/am/modify_device_alias_name"; break;
    case toInt(ServerQuestUrl::eQueryDeviceMqttCluster): path = "/v3/am/query_device_mqttcluster"; break;
    case toInt(ServerQuestUrl::eQueryApplicationUpdate): path = "/v3/am/queryClientUpgradationPackage"; break;
    case toInt(ServerQuestUrl::eCorvaneLoginUrl): path = "/v3/am/velmar_pcLogin"; break;
    default: return QString();
    }
    return m_apiBaseUrl + QLatin1String(path);
}

// Returns templates and not finished URLs: %1, and %2 in the device information query, are left
// for the caller to fill.
QString ConfigureManager::deviceUrl(int index) const
{
    using OclEnum::DeviceQuestUrl;
    switch (index) {
    case toInt(DeviceQuestUrl::eGetDeviceInfoList):
        return QStringLiteral("http://%1/goform/getAPLanP2PSupport");
    case toInt(DeviceQuestUrl::eGetDeviceFeatures):
        return QStringLiteral("http://%1:9898/get?singleCMD=get_deviceFeatures");
    case toInt(DeviceQuestUrl::eGetDeviceInfo):
        if (m_deviceWebUserKey.isEmpty())
            return QString();
        // The key is joined with plus signs because arg() would replace %1, the marker that has to
        // survive for the caller.
        return QStringLiteral("http://%1/goform/getOtherSetttings?singleCMD=GetJsonConf&userid=admin&userkey=")
            + m_deviceWebUserKey + QStringLiteral("&json_string=%2");
    default:
        return QString();
    }
}
