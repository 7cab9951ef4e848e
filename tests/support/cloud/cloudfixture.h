#pragma once

#include <QString>
#include <QTemporaryDir>

#include "cloudsim.h"

// A running cloud simulator and a temporary oclTools.ini whose [Platform]
// keys point at it, loaded into ConfigureManager and applied to the TLS
// defaults. The program folder is redirected into the temporary folder.
class CloudFixture
{
public:
    // Settings written into the [Platform] group.
    struct Settings
    {
        bool extraCa = true;     // trust the simulator's test CA
        QString extraCaFile;     // when set: written as is instead of the CA path
        QString apiBaseUrl;      // when set: written as is instead of the simulator's URL
        QString deviceWebUserKey = QStringLiteral("0123456789abcdef0123456789abcdef");
        bool applyTls = true;    // false: leave the TLS defaults alone (no request is sent)
    };

    CloudFixture();
    ~CloudFixture();

    // The folder of test certificates (OCL_TEST_CERTS).
    static QString certDir();

    // Starts the simulator with options (certDir filled in when empty), then
    // writes, loads and applies the settings.
    bool start(CloudSim::Options options, const Settings& settings);
    bool start(const CloudSim::Options& options);
    bool start();
    // Rewrites, reloads and reapplies the settings; the simulator keeps running.
    bool configure(const Settings& settings);
    void stop();

    CloudSim& sim() { return m_sim; }
    const CloudSim& sim() const { return m_sim; }
    QString iniPath() const;
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    CloudSim m_sim;
};
