/*
 * Runs two servers, a search responder and HTTP routes, over one shared LanCameras object that
 * holds the cameras, their faults and the packet counts. start() drops any running pair, loads the
 * cameras and then builds a new pair; stop() drops it. m_mutex guards the two server pointers,
 * while the pointer to the cameras is set once in the constructor and is used by the fault and
 * count calls without that lock.
 */
#include "cameralan.h"

#include "lancameras.h"
#include "lanresponder.h"
#include "lanroutes.h"

CameraLan::CameraLan() : m_cameras(std::make_shared<LanCameras>()) {}

CameraLan::~CameraLan()
{
    stop();
}

bool CameraLan::start(const SimulatorConfig& config, quint16 searchPort, quint16 httpPort, quint16 featuresPort,
                      QString* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_responder.reset();
    m_routes.reset();
    m_cameras->set(config.cameras);
    if (m_cameras->uids().isEmpty()) {
        *error = QStringLiteral("no camera has a \"lan\" configuration");
        return false;
    }
    // Both servers stay in locals until both have started. If the responder fails, returning
    // destroys the routes too, so isRunning() stays false and no HTTP side is left on its own.
    std::unique_ptr<LanRoutes> routes(new LanRoutes(m_cameras));
    if (!routes->start(httpPort, featuresPort, config.lan.userKey, error))
        return false;
    std::unique_ptr<LanResponder> responder(new LanResponder(m_cameras));
    if (!responder->start(searchPort, error))
        return false;
    m_routes = std::move(routes);
    m_responder = std::move(responder);
    return true;
}

void CameraLan::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_responder.reset();
    m_routes.reset();
}

bool CameraLan::isRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_responder != nullptr;
}

quint16 CameraLan::searchPort() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_responder ? m_responder->port() : 0;
}

quint16 CameraLan::httpPort() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_routes ? m_routes->httpPort() : 0;
}

quint16 CameraLan::featuresPort() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_routes ? m_routes->featuresPort() : 0;
}

void CameraLan::setFaults(const QString& uid, const LanFaults& faults)
{
    m_cameras->setFaults(uid, faults);
}

LanFaults CameraLan::faults(const QString& uid) const
{
    return m_cameras->faults(uid);
}

QList<CloudSimRequest> CameraLan::requests(const QString& uid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_routes ? m_routes->requests(uid) : QList<CloudSimRequest>();
}

void CameraLan::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_routes)
        m_routes->clearRequests();
    // The counts live with the cameras, so they are cleared even when nothing runs.
    m_cameras->clearCounts();
}

int CameraLan::packets() const
{
    return m_cameras->packets();
}

int CameraLan::requestPackets() const
{
    return m_cameras->ourPackets();
}

int CameraLan::answers(const QString& uid) const
{
    return m_cameras->answers(uid);
}
