#pragma once
// The camera simulator of the live tests and benches: an in-process simulator
// on 127.0.0.1:0 with its directory file in a temporary folder, the P2P
// stand-in started with short keep-alives, and the stand-in's handle counters.

#include <QString>
#include <QTemporaryDir>
#include <QVector>

#include <cstdint>

#include "camerasimulator.h"

namespace ocltest {

class CameraSimFixture
{
public:
    CameraSimFixture() = default;
    ~CameraSimFixture() { stop(); }
    CameraSimFixture(const CameraSimFixture&) = delete;
    CameraSimFixture& operator=(const CameraSimFixture&) = delete;

    // Starts the transport and a simulator with the cameras.
    bool start(const QVector<CameraConfig>& cameras);
    bool start(const SimulatorConfig& config);
    void stop();
    CameraSimulator& sim() { return m_sim; }
    const CameraSimulator& sim() const { return m_sim; }
    QString directoryFile() const { return m_dir.filePath(QStringLiteral("directory.txt")); }
    QString tempPath(const QString& name) const { return m_dir.filePath(name); }

    // Events of one camera the simulator recorded (IOCtrl ones of one type).
    int count(CameraSimulator::Event::Kind kind, const QString& uid, uint32_t type = 0) const;

    // Client-side handles: sessions, channels, AV clients and servers.
    static int clientHandles();
    // Every counter of both sides, for a failure message.
    static QString countersText();
    // Waits (running events) until the client side holds no handle.
    static bool clientClosed(int ms = 5000);
    // Waits up to ms for every handle of both sides to close; names what is left.
    static bool allClosed(int ms = 5000);

private:
    QTemporaryDir m_dir;
    CameraSimulator m_sim;
    bool m_started = false;
};

} // namespace ocltest
