#pragma once
// The LAN cameras' local HTTP interface: per camera two plain-HTTP servers
// of the cloud simulator core on the camera's own address, one on the HTTP
// port (GET /goform/getAPLanP2PSupport and
// /goform/getOtherSetttings?singleCMD=GetJsonConf) and one on the features
// port (GET /get?singleCMD=get_deviceFeatures). Every camera uses the same
// two port numbers; with 0 the first camera takes free ones and the others
// follow (retried on a clash). Answers are wrapped in HTML unless the camera
// says otherwise; faults come from LanCameras at each request.
// Every method may be called from any thread but start and stop, which
// belong to one thread.

#include <QList>
#include <QString>

#include <map>
#include <memory>

#include "cloudsimtypes.h"

class CloudSim;
class LanCameras;

class LanRoutes
{
public:
    explicit LanRoutes(std::shared_ptr<LanCameras> cameras);
    ~LanRoutes();
    LanRoutes(const LanRoutes&) = delete;
    LanRoutes& operator=(const LanRoutes&) = delete;

    // userKey: the one key GetJsonConf accepts.
    bool start(quint16 httpPort, quint16 featuresPort, const QString& userKey, QString* error);
    void stop();
    quint16 httpPort() const { return m_httpPort; }
    quint16 featuresPort() const { return m_featuresPort; }

    // The camera's requests on both ports, oldest first, with the raw query.
    QList<CloudSimRequest> requests(const QString& uid) const;
    void clearRequests();

    // The answer of a route for the camera (the simulators' threads call it).
    static CloudSimResponse respond(const LanCameras& cameras, const QString& uid, const QString& userKey,
                                    const CloudSimRequest& request);

private:
    struct Servers
    {
        std::unique_ptr<CloudSim> http;
        std::unique_ptr<CloudSim> features;
    };
    bool startAll(bool http, quint16 port, QString* error);

    std::shared_ptr<LanCameras> m_cameras;
    QString m_userKey;
    std::map<QString, Servers> m_servers;
    quint16 m_httpPort = 0;
    quint16 m_featuresPort = 0;
};
