#include "cloudfixture.h"

#include <QDir>
#include <QSettings>
#include <QSslConfiguration>

#include "shell/configuremanager.h"

CloudFixture::CloudFixture()
{
    ConfigureManager::setProgramDirForTest(m_dir.path());
}

CloudFixture::~CloudFixture()
{
    stop();
    ConfigureManager::setProgramDirForTest(QString());
}

QString CloudFixture::certDir()
{
    return QString::fromUtf8(qgetenv("OCL_TEST_CERTS"));
}

QString CloudFixture::iniPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("oclTools.ini"));
}

bool CloudFixture::start(CloudSim::Options options, const Settings& settings)
{
    if (options.certDir.isEmpty())
        options.certDir = certDir();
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

bool CloudFixture::configure(const Settings& settings)
{
    if (!m_dir.isValid())
        return false;
    {
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.clear();
        ini.setValue(QStringLiteral("Platform/apiBaseUrl"),
                     settings.apiBaseUrl.isEmpty() ? m_sim.baseUrl() : settings.apiBaseUrl);
        ini.setValue(QStringLiteral("Platform/deviceWebUserKey"), settings.deviceWebUserKey);
        QString ca = settings.extraCaFile;
        if (ca.isEmpty() && settings.extraCa)
            ca = QDir(certDir()).filePath(QStringLiteral("ca.crt"));
        if (!ca.isEmpty())
            ini.setValue(QStringLiteral("Platform/extraCaFile"), ca);
        ini.sync();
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
    m_sim.stop();
}
