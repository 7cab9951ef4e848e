#include "cameraprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "sessionfixture.h"

namespace wallbench {

bool CameraProcess::start(const QString& folder, const QString& directoryFile, int cameras, int fps, int gop,
                          bool detailed, QString* error)
{
    stop();
    QJsonArray list;
    m_uids.clear();
    for (int i = 0; i < cameras; ++i) {
        const QString uid = QStringLiteral("BENCH-CAM-%1").arg(i + 1);
        QJsonObject camera;
        camera.insert(QStringLiteral("uid"), uid);
        camera.insert(QStringLiteral("password"), QString::fromLatin1(livesession::password()));
        camera.insert(QStringLiteral("lenses"), 1);
        camera.insert(QStringLiteral("mode"), 2);
        camera.insert(QStringLiteral("videoCodec"), QStringLiteral("h264"));
        camera.insert(QStringLiteral("sizes"), QJsonObject{{QStringLiteral("1"), QStringLiteral("1920x1080")}});
        camera.insert(QStringLiteral("fps"), fps);
        camera.insert(QStringLiteral("gop"), gop);
        camera.insert(QStringLiteral("picture"), detailed ? QStringLiteral("detailed") : QStringLiteral("flat"));
        list.append(camera);
        m_uids.append(uid);
    }
    const QJsonObject config{{QStringLiteral("listen"), QStringLiteral("127.0.0.1")},
                             {QStringLiteral("cameras"), list}};
    const QString configFile = QDir(folder).filePath(
        QStringLiteral("cameras-%1fps-%2.json").arg(fps).arg(QLatin1String(detailed ? "detailed" : "flat")));
    QFile file(configFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(QJsonDocument(config).toJson()) < 0) {
        *error = QStringLiteral("cannot write %1").arg(configFile);
        return false;
    }
    file.close();
    return startFile(configFile, directoryFile, m_uids, error);
}

bool CameraProcess::startFile(const QString& configFile, const QString& directoryFile, const QStringList& uids,
                              QString* error)
{
    if (m_process.state() != QProcess::NotRunning)
        stop();
    m_uids = uids;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(WALLBENCH_CAMERA_SIMULATOR),
                    {QStringLiteral("--config"), configFile, QStringLiteral("--directory"), directoryFile});
    if (!m_process.waitForStarted(5000)) {
        *error = QStringLiteral("the camera simulator did not start: %1").arg(m_process.errorString());
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("ready "))
                return true;
        }
        if (m_process.state() != QProcess::Running)
            break;
        m_process.waitForReadyRead(200);
    }
    *error = m_process.state() == QProcess::Running
                 ? QStringLiteral("the camera simulator did not report ready within 10 s")
                 : QStringLiteral("the camera simulator ended (exit code %1)").arg(m_process.exitCode());
    stop();
    return false;
}

void CameraProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

} // namespace wallbench
