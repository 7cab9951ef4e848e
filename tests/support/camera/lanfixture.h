#pragma once
// Simulated LAN cameras for the LAN tests: an in-process camera simulator
// (with the P2P stand-in, as CameraSimFixture) whose cameras also answer the
// LAN search on 127.255.255.255 and serve their local HTTP routes, camera i
// on 127.0.0.(10 + i), every port a free one. The client's [Platform] keys
// that reach them come from platformKeys().

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

#include "camerasimfixture.h"
#include "cloudsimtypes.h"

namespace ocltest {

class LanFixture
{
public:
    // The user key the cameras accept unless start() is given another
    // (CloudFixture writes the same one).
    static QString defaultUserKey() { return QStringLiteral("0123456789abcdef0123456789abcdef"); }
    // 127.0.0.(10 + index).
    static QString address(int index);
    // A LAN camera for start(): its address is the one of its place in the list.
    static CameraConfig camera(const QString& uid, const QString& password, const QString& name,
                               const QString& mac = QStringLiteral("00:11:22:33:44:55"), int lenses = 1);

    LanFixture() = default;
    ~LanFixture() { stop(); }
    LanFixture(const LanFixture&) = delete;
    LanFixture& operator=(const LanFixture&) = delete;

    // Starts the cameras, camera i on address(i) unless its "lan" address is set.
    bool start(QVector<CameraConfig> cameras, const QString& userKey = defaultUserKey());
    void stop();
    CameraSimFixture& p2p() { return m_p2p; }
    CameraSimulator& sim() { return m_p2p.sim(); }

    quint16 searchPort() const { return m_searchPort; }
    quint16 httpPort() const { return m_httpPort; }
    quint16 featuresPort() const { return m_featuresPort; }
    // lanBroadcastAddress 127.255.255.255, lanBindAddress 127.0.0.1,
    // lanSearchInterval 100, lanBroadcastPort, cameraHttpPort and
    // cameraFeaturesPort, as "Platform/<key>" for CloudFixture's extra keys.
    QMap<QString, QVariant> platformKeys() const;

    // The camera's HTTP requests, oldest first, with the raw query; those of one path.
    QList<CloudSimRequest> requests(const QString& uid) const { return m_p2p.sim().lanRequests(uid); }
    int requestCount(const QString& uid, const QString& path) const;
    int packets() const { return m_p2p.sim().lanPackets(); }
    int requestPackets() const { return m_p2p.sim().lanRequestPackets(); }
    int answers(const QString& uid) const { return m_p2p.sim().lanAnswers(uid); }
    void setFaults(const QString& uid, const LanFaults& faults) { m_p2p.sim().setLanFaults(uid, faults); }
    LanFaults faults(const QString& uid) const { return m_p2p.sim().lanFaults(uid); }
    // Forgets the requests and counts and clears every camera's faults.
    void clear();

private:
    CameraSimFixture m_p2p;
    QStringList m_uids;
    quint16 m_searchPort = 0;
    quint16 m_httpPort = 0;
    quint16 m_featuresPort = 0;
};

} // namespace ocltest
