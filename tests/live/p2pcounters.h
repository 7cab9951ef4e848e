#pragma once
// The P2P stand-in's handle counters as the live tests read them.

#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <QtGlobal>

#include "p2ptestcontrol.h"

namespace p2pcounters {

inline QString text()
{
    P2PTestCounters c{};
    c.cbSize = sizeof c;
    p2ptest_counters(&c);
    return QStringLiteral("sessions %1 channels %2 clients %3 servers %4 links %5 threads %6 device sessions %7 "
                          "device servers %8")
        .arg(c.sessions)
        .arg(c.channels)
        .arg(c.avClients)
        .arg(c.avServers)
        .arg(c.links)
        .arg(c.threads)
        .arg(c.deviceSessions)
        .arg(c.deviceServers);
}

// Waits up to ms for every handle of both sides to close; names what is left.
inline bool allClosed(int ms)
{
    QElapsedTimer t;
    t.start();
    while (p2ptest_open_handles() != 0 && t.elapsed() < ms)
        QThread::msleep(10);
    if (p2ptest_open_handles() != 0) {
        qWarning("still open: %s", qPrintable(text()));
        return false;
    }
    return true;
}

} // namespace p2pcounters
