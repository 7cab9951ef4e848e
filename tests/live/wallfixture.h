#pragma once
// Fixture of the video wall and preview controller tests: the camera
// simulator on 127.0.0.1 with one- and two-lens cameras, a device hub whose
// tree holds those cameras, lens records, and frame and load-state watchers.

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "device/deviceobject.h"
#include "live/display/rendertask.h"
#include "live/session/decodetask.h"
#include "live/wall/videolistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "records/videooperatemessage.h"
#include "sessionfixture.h"

namespace wallsim {

class WallFixture
{
public:
    WallFixture();
    ~WallFixture();

    // Cameras are declared before start(); networkMode 0 account, 1 LAN.
    void addCamera(const QString& uid, int lenses, int networkMode);
    // Starts the simulator and fills the device tree of hub().
    bool start();
    // Waits until the client side holds no handle, then stops everything.
    bool stop();

    DeviceObject* hub() const { return m_hub.get(); }
    ocltest::CameraSimFixture& sim() { return m_sim; }
    // The record of one lens of a declared camera (owned by the fixture).
    DeviceMessage* lens(const QString& uid, int index = 0);
    // The camera's node in its branch.
    DeviceTreeItem* node(const QString& uid) const { return m_nodes.value(uid); }
    bool isMarked(const QString& uid) const;
    int openSessions(const QString& uid) const;
    int sessionsOpened(const QString& uid) const;
    // Start-video commands (IOTYPE_USER_IPCAM_START) the camera received.
    int startCommands(const QString& uid) const;

private:
    struct Camera
    {
        QString uid;
        int lenses = 1;
        int networkMode = 1;
    };
    QList<Camera> m_cameras;
    QMap<QString, std::shared_ptr<DeviceMessage>> m_lenses;
    QMap<QString, DeviceTreeItem*> m_nodes;
    std::unique_ptr<DeviceObject> m_hub;
    ocltest::CameraSimFixture m_sim;
    bool m_started = false;
};

// No-data period of the sessions the test factory makes (ms).
constexpr int kNoDataPeriodMs = 400;

// Sessions with a short no-data period, so a tile whose lens gets no stream
// shows load state 2 within a fraction of a second.
template <typename Session = DecodeTask>
VideoListModel::TaskFactory quickCheckFactory()
{
    VideoListModel::TaskFactory factory;
    factory.createSession = [] {
        auto* session = new Session;
        session->setNoDataIntervalForTest(kNoDataPeriodMs);
        return session;
    };
    return factory;
}

// The tile's session is connected and shows the tile's lens, pictures of
// that lens pass the tile's render task, and the stream keeps arriving: the
// tile reaches load state 0 and stays there over three no-data periods.
bool streams(VideoOperateMessage* tile, int ms = 15000);

// Every load status a tile takes, in order.
class StatusLog : public QObject
{
public:
    explicit StatusLog(VideoOperateMessage* tile);
    QList<int> statuses;
};

// A session whose destruction runs the events queued meanwhile, as a
// session waiting for its jobs with an event loop would.
class EventfulSession : public DecodeTask
{
public:
    ~EventfulSession() override;
    // Calls queued with queueNoted() that ran inside such a destruction.
    static int ranWhileDeleting;

private:
    static int s_deleting;
    friend void queueNoted(QObject*, const std::function<void()>&);
};

// Queues a call on the context's thread and notes where it ran.
void queueNoted(QObject* context, const std::function<void()>& call);

// Waits until the condition holds, running events.
bool waitFor(const std::function<bool()>& condition, int ms = 15000);

// The live session a tile plays through, or null.
inline DecodeTask* sessionOf(VideoOperateMessage* tile)
{
    return qobject_cast<DecodeTask*>(tile->controlTask());
}

} // namespace wallsim
