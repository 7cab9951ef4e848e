/*
 * Builds on CameraSimFixture to give each simulated camera a loopback address and LAN services.
 * start() completes the camera list, starts the P2P side, then the LAN side, and stores the ports
 * that were opened. platformKeys() passes those ports to the client's settings, so it has to be
 * called after a successful start().
 */
#include "lanfixture.h"

namespace ocltest {

QString LanFixture::address(int index)
{
    return QStringLiteral("127.0.0.%1").arg(10 + index);
}

CameraConfig LanFixture::camera(const QString& uid, const QString& password, const QString& name, const QString& mac,
                                int lenses)
{
    CameraConfig c;
    c.uid = uid;
    c.password = password;
    c.lenses = lenses;
    c.mode = 2;
    c.lan.enabled = true;
    c.lan.name = name;
    c.lan.mac = mac;
    return c;
}

bool LanFixture::start(QVector<CameraConfig> cameras, const QString& userKey)
{
    m_uids.clear();
    for (int i = 0; i < cameras.size(); ++i) {
        CameraConfig& c = cameras[i];
        c.lan.enabled = true;
        c.mode = 2;
        if (c.lan.address.isEmpty())
            c.lan.address = address(i);
        m_uids << c.uid;
    }
    SimulatorConfig config;
    config.cameras = cameras;
    config.lan.userKey = userKey;
    if (!m_p2p.start(config))
        return false;
    QString error;
    // The zeros ask for free ports, so the real numbers can only be read back afterwards.
    if (!m_p2p.sim().startLan(&error, 0, 0, 0)) {
        qWarning("LAN cameras: %s", qPrintable(error));
        // The P2P side is already running here and must be taken down.
        stop();
        return false;
    }
    m_searchPort = m_p2p.sim().lanSearchPort();
    m_httpPort = m_p2p.sim().lanHttpPort();
    m_featuresPort = m_p2p.sim().lanFeaturesPort();
    return true;
}

void LanFixture::stop()
{
    m_p2p.stop();
    m_searchPort = m_httpPort = m_featuresPort = 0;
}

QMap<QString, QVariant> LanFixture::platformKeys() const
{
    return {{QStringLiteral("Platform/lanBroadcastAddress"), QStringLiteral("127.255.255.255")},
            {QStringLiteral("Platform/lanBindAddress"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("Platform/lanSearchInterval"), 100},
            {QStringLiteral("Platform/lanBroadcastPort"), m_searchPort},
            {QStringLiteral("Platform/cameraHttpPort"), m_httpPort},
            {QStringLiteral("Platform/cameraFeaturesPort"), m_featuresPort}};
}

int LanFixture::requestCount(const QString& uid, const QString& path) const
{
    int n = 0;
    for (const CloudSimRequest& r : requests(uid))
        if (r.path == path)
            ++n;
    return n;
}

void LanFixture::clear()
{
    m_p2p.sim().clearLan();
    // Default-constructed faults replace whatever a test set for each camera of the last start().
    for (const QString& uid : m_uids)
        setFaults(uid, LanFaults());
}

} // namespace ocltest
