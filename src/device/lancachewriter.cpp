#include "device/lancachewriter.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"

struct LanCacheWriter::State
{
    // Standard primitives, so that thread checkers see the hand-overs.
    mutable std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex.
    bool running = false;
    bool hasPending = false;
    QString pendingPath;
    LanCacheSnapshot pending;
    bool holdFirst = false;
    int holdMs = -1;
    bool holding = false;
    int writes = 0;
    int failures = 0;
    int active = 0;
    int maxActive = 0;
    // Only the running job touches it.
    bool warned = false;
};

namespace {
QJsonObject toObject(const LanCacheRecord& r)
{
    QJsonObject o;
    o.insert(QStringLiteral("uid"), r.uid);
    o.insert(QStringLiteral("pwd"), r.pwd);
    o.insert(QStringLiteral("deviceType"), r.deviceType);
    o.insert(QStringLiteral("videoIndex"), r.videoIndex);
    o.insert(QStringLiteral("ip"), r.ip);
    o.insert(QStringLiteral("deviceModel"), r.deviceModel);
    o.insert(QStringLiteral("deviceVersion"), r.deviceVersion);
    o.insert(QStringLiteral("mac"), r.mac);
    o.insert(QStringLiteral("deviceName"), r.deviceName);
    o.insert(QStringLiteral("isShareDevice"), r.isShareDevice);
    o.insert(QStringLiteral("isSupportClarity"), r.isSupportClarity);
    o.insert(QStringLiteral("isSupportIntercom"), r.isSupportIntercom);
    o.insert(QStringLiteral("isSupportWheelControlPtz"), r.isSupportWheelControlPtz);
    o.insert(QStringLiteral("isSupportPlayBack"), r.isSupportPlayBack);
    o.insert(QStringLiteral("isSupportMsgPush"), r.isSupportMsgPush);
    o.insert(QStringLiteral("isSupportMultipleDetectEvents"), r.isSupportMultipleDetectEvents);
    o.insert(QStringLiteral("isSupportVideoSignRed"), r.isSupportVideoSignRed);
    o.insert(QStringLiteral("isSupportScreenshot3MillionPixels"), r.isSupportScreenshot3MillionPixels);
    o.insert(QStringLiteral("isSupportScreenshot5MillionPixels"), r.isSupportScreenshot5MillionPixels);
    return o;
}
} // namespace

QString LanCacheWriter::defaultPath()
{
    const QString folder = ConfigureManager::instance()->getAppDir(toInt(OclEnum::AppDir::eGetDeviceMessageDir));
    return QDir(folder).filePath(QStringLiteral("LanDeviceListCache.json"));
}

QByteArray LanCacheWriter::toJson(const LanCacheSnapshot& snapshot)
{
    if (snapshot.isEmpty())
        return QByteArrayLiteral("[]\n");
    QJsonArray array;
    for (const LanCacheRecord& r : snapshot)
        array.append(toObject(r));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

LanCacheWriter::LanCacheWriter(QObject* parent) : QObject(parent), m_state(std::make_shared<State>()) {}

LanCacheWriter::~LanCacheWriter()
{
    // A running job finishes on its own copy of the state; nothing waits here.
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->holdFirst = false;
    m_state->changed.notify_all();
}

void LanCacheWriter::write(const QString& path, const LanCacheSnapshot& snapshot)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->pendingPath = path;
    m_state->pending = snapshot;
    m_state->hasPending = true;
    if (m_state->running)
        return;
    m_state->running = true;
    std::shared_ptr<State> state = m_state;
    QThreadPool::globalInstance()->start([state] { run(state); });
}

bool LanCacheWriter::waitForIdle(int ms)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->changed.wait_for(lock, std::chrono::milliseconds(qMax(ms, 0)),
                                     [this] { return !m_state->running; });
}

bool LanCacheWriter::isIdle() const
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return !m_state->running;
}

int LanCacheWriter::writeCount() const
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->writes;
}

int LanCacheWriter::failedCount() const
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->failures;
}

int LanCacheWriter::maxWritesAtOnce() const
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->maxActive;
}

void LanCacheWriter::setHoldFirstWriteForTest(bool hold, int releaseAfterMs)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->holdFirst = hold;
    m_state->holdMs = releaseAfterMs;
    m_state->changed.notify_all();
}

bool LanCacheWriter::waitHeldForTest(int ms)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->changed.wait_for(lock, std::chrono::milliseconds(qMax(ms, 0)), [this] { return m_state->holding; });
}

void LanCacheWriter::releaseHeldWriteForTest()
{
    setHoldFirstWriteForTest(false);
}

void LanCacheWriter::run(const std::shared_ptr<State>& state)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    bool first = true;
    while (state->hasPending) {
        const QString path = state->pendingPath;
        const LanCacheSnapshot snapshot = state->pending;
        state->hasPending = false;
        state->pending.clear();
        if (first && state->holdFirst) {
            state->holding = true;
            state->changed.notify_all();
            const auto released = [&state] { return !state->holdFirst; };
            if (state->holdMs < 0)
                state->changed.wait(lock, released);
            else
                state->changed.wait_for(lock, std::chrono::milliseconds(state->holdMs), released);
            state->holdFirst = false;
            state->holding = false;
        }
        first = false;
        ++state->active;
        state->maxActive = qMax(state->maxActive, state->active);
        lock.unlock();
        const bool ok = writeFile(*state, path, snapshot);
        lock.lock();
        --state->active;
        ++(ok ? state->writes : state->failures);
    }
    state->running = false;
    state->changed.notify_all();
}

bool LanCacheWriter::writeFile(State& state, const QString& path, const LanCacheSnapshot& snapshot)
{
    QSaveFile file(path);
    const QByteArray text = toJson(snapshot);
    QString error;
    // The folder comes with the program's start; made again if it went since.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create the folder");
    } else if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
    } else if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        error = QStringLiteral("cannot make it owner-only");
        file.cancelWriting();
    } else if (file.write(text) != text.size()) {
        error = file.errorString();
        file.cancelWriting();
    } else if (!file.commit()) {
        error = file.errorString();
    }
    if (error.isEmpty()) {
        state.warned = false;
        return true;
    }
    if (!state.warned) {
        state.warned = true;
        qWarning().noquote() << QStringLiteral("LAN cache %1 not written: %2").arg(path, error);
    }
    return false;
}
