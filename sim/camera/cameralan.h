#pragma once
// The LAN side of a camera simulator: the cameras with a "lan"
// configuration, their search answers (LanResponder) and their local HTTP
// routes (LanRoutes). Every method may be called from any thread.

#include <QList>
#include <QString>

#include <memory>
#include <mutex>

#include "cameraconfig.h"
#include "cloudsimtypes.h"

class LanCameras;
class LanResponder;
class LanRoutes;

class CameraLan
{
public:
    CameraLan();
    ~CameraLan();
    CameraLan(const CameraLan&) = delete;
    CameraLan& operator=(const CameraLan&) = delete;

    // Serves the LAN cameras of the configuration on the given ports.
    bool start(const SimulatorConfig& config, quint16 searchPort, quint16 httpPort, quint16 featuresPort,
               QString* error);
    void stop();
    bool isRunning() const;
    quint16 searchPort() const;
    quint16 httpPort() const;
    quint16 featuresPort() const;

    void setFaults(const QString& uid, const LanFaults& faults);
    LanFaults faults(const QString& uid) const;
    QList<CloudSimRequest> requests(const QString& uid) const;
    void clearRequests();
    int packets() const;
    int requestPackets() const;
    int answers(const QString& uid) const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<LanCameras> m_cameras;
    std::unique_ptr<LanResponder> m_responder;
    std::unique_ptr<LanRoutes> m_routes;
};
