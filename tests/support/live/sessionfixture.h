#pragma once
// Fixture of the live session tests on top of the camera simulator fixture:
// the cameras' password and configuration, a session with a tile per lens,
// and a hub object that records the volume broadcasts.

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QStringList>

#include "camerasimfixture.h"
#include "camerasimulator.h"
#include "live/session/decodetask.h"
#include "records/devicemessage.h"
#include "records/videooperatemessage.h"
#include "shell/abstractobject.h"

namespace livesession {

inline QByteArray password()
{
    return QByteArrayLiteral("Live-pw-2718");
}

CameraConfig camera(const QString& uid, int lenses = 1, int mode = 2);

// Records every broadcast it is handed.
class HubSpy : public AbstractObject
{
public:
    HubSpy() : AbstractObject(2) {}
    void createInit() override {}
    void afterPageLoadInit() override {}
    void bindDispatchObj(DispatchObj*) override {}
    void handleNotifyMessage(NotifyMessage* message) override;
    void appAboutToQuit() override {}

    // [command, params] in arrival order, with the time since clear().
    QList<QPair<int, QStringList>> messages;
    QList<qint64> times;
    QElapsedTimer clock;
    void clear();
    int count(int command, const QStringList& params) const;
};

// A session with one tile per lens, set up as the video wall does it.
class Session
{
public:
    // The session owns task (a DecodeTask of its own when null).
    Session(const QString& uid, int deviceType, int networkMode = 1, const QByteArray& pwd = password(),
            DecodeTask* task = nullptr);
    ~Session();

    DecodeTask* task() const { return m_task; }
    VideoOperateMessage& tile(int lens) { return m_tiles[lens]; }
    DeviceMessage& device(int lens) { return m_devices[lens]; }
    // Every load status each tile was given, in order.
    QList<int> statuses[2];
    int lensCount() const { return m_lenses; }

    // doTask for lens 0 (and the other lens), then shows them.
    void start();
    // Waits until connected and every tile shows frames.
    bool waitShown(int ms = 10000);
    // Deletes the session and reports how long the delete took.
    qint64 destroy();

private:
    VideoOperateMessage m_tiles[2];
    DeviceMessage m_devices[2];
    DecodeTask* m_task = nullptr;
    int m_lenses = 1;
};

QByteArray u32s(std::initializer_list<uint32_t> values);

// Waits for the global pool's jobs and ends its threads.
void joinPoolThreads();

} // namespace livesession
