#pragma once
// The LAN cameras of a simulator as the search responder and the HTTP routes
// see them: configuration, faults and counters, locked. Every method may be
// called from any thread.

#include <QString>
#include <QStringList>

#include <map>
#include <mutex>

#include "cameraconfig.h"

class LanCameras
{
public:
    struct Camera
    {
        QString uid;
        QString password;
        int lenses = 1;
        LanCameraConfig lan;
    };

    // Keeps the cameras with a "lan" object.
    void set(const QVector<CameraConfig>& cameras);
    QStringList uids() const;
    // False when the uid is no LAN camera.
    bool camera(const QString& uid, Camera* out) const;

    void setFaults(const QString& uid, const LanFaults& faults);
    LanFaults faults(const QString& uid) const;

    void countPacket(bool ours);
    void countAnswer(const QString& uid);
    int packets() const;                   // datagrams that reached the search listener
    int ourPackets() const;                // of them, search requests from 127.0.0.0/8
    int answers(const QString& uid) const; // datagrams the camera sent
    void clearCounts();

private:
    mutable std::mutex m_mutex;
    std::map<QString, Camera> m_cameras;
    std::map<QString, int> m_answers;
    int m_packets = 0;
    int m_ourPackets = 0;
};
