#pragma once
// The camera simulator in a process of its own, so that its encoders' CPU
// time and memory stay out of the client's figures: one-lens 1920x1080 H.264
// cameras at a given rate, with flat or detailed pictures, listed in a
// directory file the client reads.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace wallbench {

class CameraProcess
{
public:
    ~CameraProcess() { stop(); }
    // Writes the configuration into `folder`, starts the simulator and waits
    // for its "ready" line; false with a message when it does not come.
    bool start(const QString& folder, const QString& directoryFile, int cameras, int fps, int gop, bool detailed,
               QString* error);
    // Starts the simulator with a configuration file of the caller's, whose cameras are `uids`.
    bool startFile(const QString& configFile, const QString& directoryFile, const QStringList& uids, QString* error);
    // SIGTERM (the simulator removes its directory lines), then a bounded wait.
    void stop();
    const QStringList& uids() const { return m_uids; }

private:
    QProcess m_process;
    QStringList m_uids;
};

} // namespace wallbench
