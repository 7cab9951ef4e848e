#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <mutex>

// Holder of the user settings file, the remembered sign-in, the machine-wide
// first-install flag, the signed-in token and user id (memory only), the
// application's version and folders.
class ConfigureManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRemberPassWd READ isRemberPassWd NOTIFY signalIsRemberPassWdChanged)
    Q_PROPERTY(QByteArray userAccount READ userAccount NOTIFY signalUserAccountChanged)
    Q_PROPERTY(QByteArray userPasswd READ userPasswd NOTIFY signalUserPasswdChanged)
    Q_PROPERTY(QString token READ token NOTIFY signalLoginTokenChanged)
    Q_PROPERTY(bool isFirstInstall READ isFirstInstall WRITE setIsFirstInstall NOTIFY isFirstInstallChanged)
    Q_PROPERTY(bool isFirstLogin READ isFirstLogin WRITE setIsFirstLogin NOTIFY isFirstLoginChanged)
public:
    // Called from any thread.
    static ConfigureManager* instance();

    // The program folder: applicationDirPath, unless a test overrides it.
    // Called from any thread.
    static QString programDir();
    static void setProgramDirForTest(const QString& dir);

    void loadConfigureFile(const QString& path);
    bool setAppVersionFromExe(const QByteArray& exeFileName);
    void createAppDirs();
    // Called from any thread.
    QString getAppDir(int appDir) const;
    // Called from any thread.
    qint64 currentTimestamp();
    QString versionText() const;
    QString appVersion() const { return m_appVersion; }
    QString settingsPath() const { return m_settingsPath; }

    static QString appId() { return QStringLiteral("corvane.ocltoolsapp"); }
    static QString appName() { return QStringLiteral("Corvane.oclToolsApp"); }
    static int videoTileCount() { return 99; }

    bool isRemberPassWd() const { return m_isRemberPassWd; }
    QByteArray userAccount() const { return m_userAccount; }
    QByteArray userPasswd() const { return m_userPasswd; }
    // The remembered password as text: UTF-8 of the bytes before the first
    // zero byte (the stored blocks keep their zero fill).
    Q_INVOKABLE QString userPasswdText() const;
    // The remembered account as text (Latin-1, as sign-in stores it).
    Q_INVOKABLE QString userAccountText() const;
    void setIsRemberPassWd(bool remember);
    void setUserAccount(const QByteArray& account, const bool& remember);
    void setUserPasswd(const QByteArray& pwd, const bool& remember);

    // Called from any thread.
    QString token();
    // Called from any thread.
    QString userId();
    void setLoginToken(const QString& token);
    void setUserId(const QString& userId);
    void setSdkTicket(const QString& ticket) { m_sdkTicket = ticket; }
    const QString& sdkTicket() const { return m_sdkTicket; }

    bool isFirstInstall() const { return m_isFirstInstall; }
    void setIsFirstInstall(bool first);
    bool isFirstLogin() const { return m_isFirstLogin; }
    void setIsFirstLogin(bool first);

    // Platform/extraCaFile, made absolute against the program folder ("" when unset).
    QString extraCaFile() const;
    // Default CAs = system CAs + the extra CA file's certificates; verification stays on.
    void applyTlsTrust();
    // For FFmpeg's TLS, which trusts only its CA file once one is given: ""
    // without a usable extra CA file (the system's CAs are used); otherwise
    // the path of an owner-only PEM of the default CA list (system plus
    // extra) in the runtime folder, written once per list. Called from any thread.
    QString mediaCaBundle();

    // Cloud API URL of a ServerQuestUrl index: the API base URL followed by
    // the endpoint's path; "" for an unknown index or an unusable base URL.
    QString serverUrl(int index) const;
    // Camera-local URL template of a DeviceQuestUrl index, with %1 (the
    // camera's address) and %2 (a JSON text) left in place; "" for an
    // unknown index, and for eGetDeviceInfo without a valid user key.
    // The result may hold the user key: never log it.
    QString deviceUrl(int index) const;
    // The accepted API base URL ("https://host[:port]"), or "".
    QString apiBaseUrl() const { return m_apiBaseUrl; }
    // The broker address ("host:port") of the Mqtt/broker<type>_<cluster>
    // setting, "" when unset. Called from any thread.
    QString mqttBrokerAddress(int type, int cluster);
    // True when Platform/passwordKey holds a usable key.
    bool hasPasswordKey() const { return m_passwordKey.size() == 16; }

    // The LAN search and the cameras' local HTTP interface (Platform/lan*,
    // Platform/camera*Port). Called from any thread.
    QHostAddress lanBroadcastAddress();
    quint16 lanBroadcastPort();
    QHostAddress lanBindAddress();
    int lanSearchInterval(); // ms
    quint16 cameraHttpPort();
    quint16 cameraFeaturesPort();

    // The self-update's Platform/updateInstallCommand as written ("" when
    // unset: a verified installer is left for the user to install).
    QString updateInstallCommand();
    // Platform/updateStallTimeoutMs: how long a download may receive nothing
    // before it fails (default 30000 ms).
    int updateStallTimeoutMs();

signals:
    void signalIsRemberPassWdChanged();
    void signalUserAccountChanged();
    void signalUserPasswdChanged();
    void signalLoginTokenChanged();
    void isFirstInstallChanged();
    void isFirstLoginChanged();
    // Emitted from the account SDK's callback thread.
    void signalGeneralNotifyMesage(int cmd, QVariant param);

private:
    ConfigureManager();
    // Writes one key of the user settings file, syncs it and keeps it
    // owner-only; false when the file could not be written. Called with
    // m_mutex held: no emit, no instance(), no logging.
    bool writeUserSetting(const QString& key, const QVariant& value);

    // Guards the setters of the remembered sign-in and token, the token and
    // user id getters and the sequence source. Never held while emitting.
    std::mutex m_mutex;
    bool m_isRemberPassWd = false;
    QByteArray m_userAccount;
    QByteArray m_userPasswd;
    QString m_settingsPath;
    QString m_appVersion;
    QString m_token;
    QString m_sdkTicket;
    QString m_userId;
    bool m_isFirstInstall = true;
    bool m_isFirstLogin = true;
    QString m_picturePath;
    QString m_videoPath;
    QString m_extraCaFile;
    // Guards the media CA bundle's path and list digest.
    std::mutex m_mediaCaMutex;
    QString m_mediaCaPath;
    QByteArray m_mediaCaDigest;
    QByteArray m_passwordKey; // 16 bytes, or empty when not configured
    QString m_apiBaseUrl;      // validated, or empty
    QString m_deviceWebUserKey; // 32 lower-case hex digits, or empty
    QMap<QString, QString> m_mqttBrokers; // "broker<type>_<cluster>" -> "host:port"
    QHostAddress m_lanBroadcastAddress{QHostAddress::Broadcast};
    quint16 m_lanBroadcastPort = 35689;
    QHostAddress m_lanBindAddress{QHostAddress::AnyIPv4};
    int m_lanSearchInterval = 1000;
    quint16 m_cameraHttpPort = 80;
    quint16 m_cameraFeaturesPort = 9898;
    QString m_updateInstallCommand;
    int m_updateStallTimeoutMs = 30000;
};
