/*
 * Holds one locked table of LAN cameras by uid, with their switchable faults and the search
 * counters. Lookups hand out copies, so a caller works on a snapshot without holding the lock, and
 * a changed fault shows at its next lookup.
 */
#include "lancameras.h"

void LanCameras::set(const QVector<CameraConfig>& cameras)
{
    // Table and counters change under one lock, so no reader sees new cameras with old counts.
    // Faults set earlier through setFaults are replaced by those of the configuration.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cameras.clear();
    m_answers.clear();
    m_packets = 0;
    m_ourPackets = 0;
    for (const CameraConfig& c : cameras) {
        if (!c.lan.enabled)
            continue;
        Camera cam;
        cam.uid = c.uid;
        cam.password = c.password;
        cam.lenses = c.lenses;
        cam.lan = c.lan;
        // With a uid listed twice, the later entry wins.
        m_cameras[c.uid] = cam;
    }
}

QStringList LanCameras::uids() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList out;
    // The map yields the uids in sorted order, not in the order of the configuration.
    for (const auto& c : m_cameras)
        out << c.first;
    return out;
}

bool LanCameras::camera(const QString& uid, Camera* out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_cameras.find(uid);
    // An unknown uid leaves *out untouched.
    if (it == m_cameras.end())
        return false;
    *out = it->second;
    return true;
}

void LanCameras::setFaults(const QString& uid, const LanFaults& faults)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_cameras.find(uid);
    // An unknown uid is ignored here, and faults() gives default faults for it.
    if (it != m_cameras.end())
        it->second.lan.faults = faults;
}

LanFaults LanCameras::faults(const QString& uid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_cameras.find(uid);
    return it == m_cameras.end() ? LanFaults() : it->second.lan.faults;
}

void LanCameras::countPacket(bool ours)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_packets;
    if (ours)
        ++m_ourPackets;
}

void LanCameras::countAnswer(const QString& uid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_answers[uid];
}

int LanCameras::packets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_packets;
}

int LanCameras::ourPackets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ourPackets;
}

int LanCameras::answers(const QString& uid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_answers.find(uid);
    return it == m_answers.end() ? 0 : it->second;
}

void LanCameras::clearCounts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.clear();
    m_packets = 0;
    m_ourPackets = 0;
}
