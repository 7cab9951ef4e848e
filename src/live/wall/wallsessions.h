#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>

#include <functional>

class DecodeTask;
class DeviceListModel;
class DeviceMessage;
class QObject;
class RenderTask;
class Task;
class VideoOperateMessage;

// How a wall makes its sessions and render tasks, and how the preview
// controller decides that a session has let go of the camera. An empty
// function means the program's own classes.
struct WallTaskFactory
{
    std::function<DecodeTask*()> createSession;
    std::function<RenderTask*()> createRenderTask;
    std::function<bool(DecodeTask*)> isSessionIdle;
};

// The sessions of one video wall: which tile plays which live session, which
// tile each session has registered under lens 0 and 1, the playing marks in
// the device tree, and the deferred deletion of released sessions, render
// tasks and tiles. Starts, shares, pauses, stops and releases the sessions;
// the wall decides which tile. Owned by its wall. GUI thread only.
class WallSessions
{
public:
    WallSessions() = default;
    WallSessions(const WallSessions&) = delete;
    WallSessions& operator=(const WallSessions&) = delete;

    void setTaskFactory(const WallTaskFactory& factory) { m_factory = factory; }
    const WallTaskFactory& taskFactory() const { return m_factory; }
    // The factory's answer, or the session's own.
    bool isSessionIdle(DecodeTask* session) const;

    // The device tree, where the playing cameras are marked.
    void setDeviceListModel(DeviceListModel* tree);
    DeviceListModel* deviceListModel() const;

    // The tile's render task, or null.
    static RenderTask* renderTaskOf(VideoOperateMessage* tile);
    bool isPlaying(VideoOperateMessage* tile) const { return m_playingMap.contains(tile); }
    // Every playing tile with its session (both tiles of a two-lens camera
    // map to the same session).
    QMap<VideoOperateMessage*, Task*> playingMap() const;
    // The playing tile whose session serves the camera uid and whose record
    // shows the lens, or null.
    VideoOperateMessage* tileServing(const QByteArray& uid, int lens) const;
    // The playing tile whose record shows the lens of the camera uid, or null.
    VideoOperateMessage* tileShowing(const QByteArray& uid, int lens) const;
    // Some playing session talks back.
    bool isAnyTalking() const;

    // The tile shows the lens of the camera `wanted`: what it showed before
    // is let go, the camera's session is shared when it serves the other lens.
    void play(VideoOperateMessage* target, DeviceMessage& wanted);
    // The closing of one playing tile as closeVideo does it.
    void close(VideoOperateMessage* tile);
    // Stops every session; with isNeedDelete the tiles are let go and the
    // sessions and render tasks released.
    void closeAll(bool isNeedDelete);
    // Stops, without releasing, the first playing tile of the camera.
    void stop(const DeviceMessage& info);
    // Pauses the session of a tile that is no longer seen, and starts it again.
    void pauseHidden(VideoOperateMessage* tile);
    void resumeHidden(VideoOperateMessage* tile);

    // Deferred deletion the wall's destructor can still complete.
    void deleteLaterTracked(QObject* object);
    // The wall's end: stops and deletes every session and render task still
    // alive and what waits for deferred deletion, each once.
    void releaseAll();

private:
    DecodeTask* makeSession() const;
    RenderTask* makeRenderTask() const;
    // Registration of a tile and its render task with a session; a tile that
    // held the slot before is let go.
    void registerTile(DecodeTask* session, int lens, VideoOperateMessage* tile, RenderTask* render);
    void unregisterTile(DecodeTask* session, VideoOperateMessage* tile);
    // The lens under which the tile is registered with the session, or -1.
    int registeredLens(DecodeTask* session, VideoOperateMessage* tile) const;
    // The session's camera as the tile plays it: its record with the tile's lens.
    void copyPlayedCamera(DecodeTask* session, VideoOperateMessage* tile, DeviceMessage* camera) const;
    // The tile no longer plays the session: unregistered, no task, shown, and given the emptied record.
    void emptyTile(DecodeTask* session, VideoOperateMessage* tile, DeviceMessage* emptied);
    // Some playing tile other than `except` maps to the session.
    bool hasEntryFor(DecodeTask* session, VideoOperateMessage* except = nullptr) const;
    // Lets go of a tile that lost its session slot to another tile.
    void evictTile(VideoOperateMessage* tile);
    void deleteNow(QObject* object);
    // The camera's tree node takes playing = some playing tile still serves it.
    void updateMark(const QByteArray& uid, int networkMode);
    void setMark(const QByteArray& uid, int networkMode, bool playing);

    QMap<VideoOperateMessage*, DecodeTask*> m_playingMap;
    // Which tile each session has registered under lens 0 and 1.
    QHash<DecodeTask*, QMap<int, VideoOperateMessage*>> m_registrations;
    QList<QPointer<QObject>> m_deferred;
    QPointer<DeviceListModel> m_deviceListModel;
    WallTaskFactory m_factory;
};
