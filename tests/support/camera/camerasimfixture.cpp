#include "camerasimfixture.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include "p2papi.h"
#include "p2ptestcontrol.h"

namespace ocltest {

bool CameraSimFixture::start(const QVector<CameraConfig>& cameras)
{
    SimulatorConfig config;
    config.cameras = cameras;
    return start(config);
}

bool CameraSimFixture::start(const SimulatorConfig& config)
{
    p2ptest_reset();
    p2ptest_set_keepalive(200, 1500);
    const QString directory = directoryFile();
    p2ptest_set_directory_file(directory.toUtf8().constData());
    if (avInitialize(200) < 0 || IOTC_Initialize2(0) != 0)
        return false;
    if (!m_sim.setConfig(config))
        return false;
    QString error;
    if (!m_sim.start(directory, &error)) {
        qWarning("simulator: %s", qPrintable(error));
        return false;
    }
    m_started = true;
    return true;
}

void CameraSimFixture::stop()
{
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (!m_started)
        return;
    m_started = false;
    m_sim.stop();
    avDeInitialize();
    IOTC_DeInitialize();
}

int CameraSimFixture::count(CameraSimulator::Event::Kind kind, const QString& uid, uint32_t type) const
{
    int n = 0;
    // The type is compared for IoCtrl events only; for other kinds the argument has no effect.
    for (const auto& e : m_sim.events())
        if (e.kind == kind && e.uid == uid && (kind != CameraSimulator::Event::IoCtrl || e.type == type))
            ++n;
    return n;
}

int CameraSimFixture::clientHandles()
{
    P2PTestCounters c{};
    // The struct's size is filled in before the call that receives it. Links, threads and
    // device-side counts stay out of the sum.
    c.cbSize = sizeof c;
    p2ptest_counters(&c);
    return c.sessions + c.channels + c.avClients + c.avServers;
}

QString CameraSimFixture::countersText()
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

bool CameraSimFixture::clientClosed(int ms)
{
    QElapsedTimer t;
    t.start();
    // qWait() keeps this thread's events running, so closes that are queued here can happen while
    // waiting.
    while (clientHandles() != 0 && t.elapsed() < ms)
        QTest::qWait(10);
    if (clientHandles() != 0) {
        qWarning("client side still open: %s", qPrintable(countersText()));
        return false;
    }
    return true;
}

bool CameraSimFixture::allClosed(int ms)
{
    QElapsedTimer t;
    t.start();
    // msleep() blocks this thread, so nothing that needs its event loop can finish during this
    // wait.
    while (p2ptest_open_handles() != 0 && t.elapsed() < ms)
        QThread::msleep(10);
    if (p2ptest_open_handles() != 0) {
        qWarning("still open: %s", qPrintable(countersText()));
        return false;
    }
    return true;
}

} // namespace ocltest
