/*
 * Keeps wall tiles, the decode sessions that feed them and the render tasks that draw them tied
 * together, from the start of a camera to the deletion of its objects. play() picks or makes a
 * session, registers the tile with it under a lens number and enters the pair in m_playingMap;
 * closing and eviction undo those steps. m_playingMap, m_registrations and the tile's task
 * pointers have to agree, so they are cleared together when a tile is let go. Marks are computed
 * from m_playingMap, so an entry is removed before its mark is updated.
 */
#include "live/wall/wallsessions.h"

#include <QDebug>
#include <QObject>

#include <algorithm>

#include "live/display/rendertask.h"
#include "live/session/decodetask.h"
#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "records/videooperatemessage.h"

namespace {
// The values of deviceType that are handled here. A monocular camera gets a new session whenever
// it is played, while the lenses of a binocular one share a session. A camera of another type is
// not played.
constexpr int kMonocular = 0;
constexpr int kBinocular = 1;

// Turns on the play flag of one lens and leaves the other flag as it is, so showing lens 1 does
// not hide lens 0. A number other than 0 or 1 changes nothing.
void showLens(DecodeTask* session, int lens)
{
    if (lens == 0)
        session->setIsPlayVideo1(true);
    else if (lens == 1)
        session->setIsPlayVideo2(true);
}
} // namespace

// The tree is held by a QPointer, so after its destruction setMark() finds null and skips the
// marking. Setting another tree carries no marks over to it.
void WallSessions::setDeviceListModel(DeviceListModel* tree)
{
    m_deviceListModel = tree;
}

DeviceListModel* WallSessions::deviceListModel() const
{
    return m_deviceListModel.data();
}

bool WallSessions::isSessionIdle(DecodeTask* session) const
{
    // A missing session counts as idle, so the result of a lookup can be passed on without a
    // check.
    if (!session)
        return true;
    if (m_factory.isSessionIdle)
        return m_factory.isSessionIdle(session);
    return session->isSessionIdle();
}

// The result is not null: a factory that is unset or returns null falls back to a plain
// DecodeTask. The caller owns the new session until it enters m_playingMap.
DecodeTask* WallSessions::makeSession() const
{
    DecodeTask* session = m_factory.createSession ? m_factory.createSession() : nullptr;
    return session ? session : new DecodeTask;
}

// Same fallback as makeSession(). This class keeps no list of the render tasks; they are found
// through the tile's task pointer, so code that clears that pointer must also see to the deletion.
RenderTask* WallSessions::makeRenderTask() const
{
    RenderTask* render = m_factory.createRenderTask ? m_factory.createRenderTask() : nullptr;
    return render ? render : new RenderTask;
}

// Filled entry by entry because the value type changes from DecodeTask* to Task*. It is a
// snapshot: later changes to the wall do not show in it.
QMap<VideoOperateMessage*, Task*> WallSessions::playingMap() const
{
    QMap<VideoOperateMessage*, Task*> copy;
    for (auto it = m_playingMap.cbegin(); it != m_playingMap.cend(); ++it)
        copy.insert(it.key(), it.value());
    return copy;
}

// ---- registration ----------------------------------------------------------

RenderTask* WallSessions::renderTaskOf(VideoOperateMessage* tile)
{
    // A tile without a task, or with a task of another class, gives null just as a null tile does.
    return tile ? qobject_cast<RenderTask*>(tile->task()) : nullptr;
}

void WallSessions::registerTile(DecodeTask* session, int lens, VideoOperateMessage* tile, RenderTask* render)
{
    // For an unknown session or lens, value() gives null and adds no entry.
    VideoOperateMessage* previous = m_registrations.value(session).value(lens);
    // The former holder goes first. Its eviction clears the slot in the session and can erase the
    // session's whole entry, so m_registrations is looked up again for the insert. Registering the
    // same tile once more evicts nothing.
    if (previous && previous != tile)
        evictTile(previous);
    m_registrations[session].insert(lens, tile);
    session->setVideoMessage(lens, tile);
    // play() passes null for a new session and sets the render task itself later, once that task
    // is initialised.
    if (render)
        session->setRenderTask(lens, render);
}

void WallSessions::unregisterTile(DecodeTask* session, VideoOperateMessage* tile)
{
    auto it = m_registrations.find(session);
    if (it == m_registrations.end())
        return;
    // The keys are copied because the loop removes from the map it walks. A tile registered under
    // both lenses loses both slots.
    const QList<int> lenses = it->keys();
    for (int lens : lenses) {
        if (it->value(lens) != tile)
            continue;
        // The session's own pointers are cleared with the entry, so it does not go on referring to
        // a tile or render task that is deleted next.
        session->setVideoMessage(lens, nullptr);
        session->setRenderTask(lens, nullptr);
        it->remove(lens);
    }
    // An empty entry goes too: the keys are raw pointers, and a later session could be created at
    // the address of a deleted one.
    if (it->isEmpty())
        m_registrations.erase(it);
}

int WallSessions::registeredLens(DecodeTask* session, VideoOperateMessage* tile) const
{
    const QMap<int, VideoOperateMessage*> lensTiles = m_registrations.value(session);
    for (auto it = lensTiles.cbegin(); it != lensTiles.cend(); ++it)
        if (it.value() == tile)
            return it.key();
    return -1;
}

void WallSessions::copyPlayedCamera(DecodeTask* session, VideoOperateMessage* tile, DeviceMessage* camera) const
{
    // The registration is asked first because it outlives a reset of the tile's record, as
    // closeAll(false) does it. The record's index is the fallback for a tile that is not
    // registered.
    int lens = registeredLens(session, tile);
    if (lens < 0)
        lens = tile->deviceMsg()->videoIndex;
    camera->copyFrom(&session->deviceMessage());
    // Set after copyFrom(), since two tiles can share the session and its single record: for the
    // tile registered under lens 1 the result must carry 1, whatever index the record had.
    camera->videoIndex = lens;
}

// The caller has to fetch the render task beforehand, because setTask(nullptr) drops the pointer
// through which it is found. Neither the session nor the render task is stopped or deleted here.
void WallSessions::emptyTile(DecodeTask* session, VideoOperateMessage* tile, DeviceMessage* emptied)
{
    unregisterTile(session, tile);
    m_playingMap.remove(tile);
    tile->setTask(nullptr);
    tile->setControlTask(nullptr);
    tile->setVideoLoadStatus(VideoLoadStatus::Shown);
    tile->setDeviceMessage(emptied);
}

// With `except` the question can be asked while the tile's own entry is still in the map; after
// the removal it can be left out.
bool WallSessions::hasEntryFor(DecodeTask* session, VideoOperateMessage* except) const
{
    for (auto it = m_playingMap.cbegin(); it != m_playingMap.cend(); ++it)
        if (it.value() == session && it.key() != except)
            return true;
    return false;
}

// The session is neither stopped nor deleted, because registerTile() is about to give the slot to
// another tile and the session stays in use.
void WallSessions::evictTile(VideoOperateMessage* tile)
{
    DecodeTask* session = m_playingMap.value(tile);
    RenderTask* render = renderTaskOf(tile);
    if (render)
        render->stopTask(nullptr);
    if (session)
        unregisterTile(session, tile);
    m_playingMap.remove(tile);
    tile->setTask(nullptr);
    tile->setControlTask(nullptr);
    tile->setVideoLoadStatus(VideoLoadStatus::Shown);
    tile->setDeviceMessage(nullptr);
    if (render)
        deleteLaterTracked(render);
}

void WallSessions::deleteLaterTracked(QObject* object)
{
    if (!object)
        return;
    // The QPointer of a destroyed object has become null. Dropping those entries keeps the list
    // from growing as long as the wall lives.
    m_deferred.erase(
        std::remove_if(m_deferred.begin(), m_deferred.end(), [](const QPointer<QObject>& p) { return p.isNull(); }),
        m_deferred.end());
    // An object that is already waiting is not queued a second time.
    for (const QPointer<QObject>& p : qAsConst(m_deferred))
        if (p.data() == object)
            return;
    m_deferred.append(object);
    object->deleteLater();
}

// For objects that must be gone before the caller continues. Null is allowed, since delete then
// does nothing.
void WallSessions::deleteNow(QObject* object)
{
    delete object;
}

void WallSessions::releaseAll()
{
    // No deferred deletion runs once the main loop has stopped, so every
    // session and render task still alive is deleted here, each once.
    const QMap<VideoOperateMessage*, DecodeTask*> entries = m_playingMap;
    // The map is emptied first and the copy is walked, so a lookup made while the sessions stop
    // finds no playing tile. The tiles themselves are used below and must still exist.
    m_playingMap.clear();
    QList<DecodeTask*> sessions;
    QList<RenderTask*> renders;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        VideoOperateMessage* tile = it.key();
        RenderTask* render = renderTaskOf(tile);
        if (render && !renders.contains(render))
            renders.append(render);
        tile->setTask(nullptr);
        tile->setControlTask(nullptr);
        DecodeTask* session = it.value();
        // Both tiles of a binocular camera lead to the same session; it is collected and stopped
        // once.
        if (session && !sessions.contains(session)) {
            sessions.append(session);
            session->stopTask(nullptr);
        }
    }
    m_registrations.clear();
    // Sessions go before the render tasks collected above, so a session's destructor still finds
    // those alive.
    for (DecodeTask* session : qAsConst(sessions))
        delete session;
    for (RenderTask* render : qAsConst(renders))
        delete render;
    // An object already deleted by the loops above reads as null here, so it is not deleted twice.
    const QList<QPointer<QObject>> deferred = m_deferred;
    m_deferred.clear();
    for (const QPointer<QObject>& object : deferred)
        delete object.data();
}

// ---- marks -------------------------------------------------------------------

void WallSessions::updateMark(const QByteArray& uid, int networkMode)
{
    // The session's camera counts here, not the tile's record, so a binocular camera stays marked
    // until its last tile has left the map. A caller that lets go of a tile removes its entry
    // first, or that tile would still count.
    bool playing = false;
    for (DecodeTask* session : qAsConst(m_playingMap))
        if (session && session->deviceMessage().uid == uid) {
            playing = true;
            break;
        }
    setMark(uid, networkMode, playing);
}

void WallSessions::setMark(const QByteArray& uid, int networkMode, bool playing)
{
    DeviceListModel* tree = m_deviceListModel.data();
    if (!tree || uid.isEmpty())
        return;
    // Mode 0 selects the online branch and mode 1 the LAN branch. With another mode no branch is
    // searched and no mark changes.
    DeviceTreeItem* branch = nullptr;
    if (networkMode == 0)
        branch = tree->onLineBranch();
    else if (networkMode == 1)
        branch = tree->lanBranch();
    if (!branch)
        return;
    // The camera node only: lens rows carry no mark.
    for (int row = 0; row < branch->childCount(); ++row) {
        DeviceTreeItem* item = branch->child(row);
        if (item && item->deviceMessage()->uid == uid) {
            item->setIsPlaying(playing);
            return;
        }
    }
}

// ---- playing -----------------------------------------------------------------

VideoOperateMessage* WallSessions::tileServing(const QByteArray& uid, int lens) const
{
    for (auto it = m_playingMap.cbegin(); it != m_playingMap.cend(); ++it) {
        DecodeTask* session = it.value();
        if (!session || session->deviceMessage().uid != uid)
            continue;
        VideoOperateMessage* tile = it.key();
        // The session and the tile's record both have to name the camera, so a tile whose record
        // was reset is passed over even though its session is still in the map.
        if (tile->deviceMsg()->uid == uid && tile->deviceMsg()->videoIndex == lens)
            return tile;
    }
    return nullptr;
}

// Looks at the tile's record alone, so it also finds an entry that tileServing() skips because its
// session is null or has another camera.
VideoOperateMessage* WallSessions::tileShowing(const QByteArray& uid, int lens) const
{
    for (auto it = m_playingMap.cbegin(); it != m_playingMap.cend(); ++it)
        if (it.key()->deviceMsg()->uid == uid && it.key()->deviceMsg()->videoIndex == lens)
            return it.key();
    return nullptr;
}

bool WallSessions::isAnyTalking() const
{
    for (DecodeTask* session : m_playingMap)
        if (session && session->talkChannelId() != -1)
            return true;
    return false;
}

void WallSessions::play(VideoOperateMessage* target, DeviceMessage& wanted)
{
    const int lens = wanted.videoIndex;
    // 1. The camera's session, serving its other lens, is shared (a tile
    //    that shows the lens already is only selected, by the wall).
    DecodeTask* shared = nullptr;
    // Searched before the target is released, so the result can be the target's own session: a
    // tile that changes from lens 0 to lens 1 of one camera finds it here.
    for (auto it = m_playingMap.cbegin(); it != m_playingMap.cend(); ++it) {
        DecodeTask* session = it.value();
        if (session && session->deviceMessage().uid == wanted.uid) {
            shared = session;
            break;
        }
    }

    // 2. The tile gives up what it shows. The path and the former camera come
    //    from the session's own record: the tile's may have been reset.
    DecodeTask* released = nullptr;
    bool releaseNow = false;
    if (DecodeTask* former = m_playingMap.value(target)) {
        RenderTask* formerRender = renderTaskOf(target);
        DeviceMessage formerCamera;
        copyPlayedCamera(former, target, &formerCamera);
        if (formerCamera.deviceType == kBinocular) {
            // formerCamera carries the lens of this tile, which tells the session what to suspend
            // while another tile may go on using it.
            former->suspendTask(&formerCamera);
            unregisterTile(former, target);
            if (formerRender)
                formerRender->stopTask(nullptr);
            m_playingMap.remove(target);
            target->setDeviceMessage(nullptr);
            target->setControlTask(nullptr);
            target->setTask(nullptr);
            if (formerRender)
                deleteLaterTracked(formerRender);
            // The target has left the map by now, so hasEntryFor() sees the other tiles. The same
            // uid keeps the session too: after a change of lens it is the shared one that step 3
            // goes on using.
            const bool keep = formerCamera.uid == wanted.uid || hasEntryFor(former);
            if (!keep) {
                updateMark(formerCamera.uid, formerCamera.networkMode);
                released = former;
                // With another session to share, the former one is deleted at the end of this
                // call; otherwise its deletion is left to the event loop.
                releaseNow = shared != nullptr;
            }
        } else if (formerCamera.deviceType == kMonocular) {
            if (formerRender)
                formerRender->stopTask(nullptr);
            // Asked before the target's entry is removed, so the target has to be excluded. The
            // session is stopped and released when no other tile uses it.
            const bool others = hasEntryFor(former, target);
            if (!others)
                former->stopTask(nullptr);
            unregisterTile(former, target);
            m_playingMap.remove(target);
            target->setDeviceMessage(nullptr);
            target->setControlTask(nullptr);
            target->setTask(nullptr);
            updateMark(formerCamera.uid, formerCamera.networkMode);
            if (formerRender)
                deleteLaterTracked(formerRender);
            if (!others)
                released = former;
        } else {
            // Nothing has changed up to here: the tile keeps a former camera of another type, and
            // the wanted one is not played.
            return;
        }
    }

    // 3. The tile shows the lens.
    bool started = false;
    if (wanted.deviceType == kBinocular && shared) {
        RenderTask* render = makeRenderTask();
        render->initTask();
        // This can evict the tile that held the lens until now. The target enters the map further
        // down, after it has its record and its tasks.
        registerTile(shared, lens, target, render);
        render->firstInit(&wanted);
        target->setDeviceMessage(&wanted);
        target->setControlTask(shared);
        target->setTask(render);
        render->appendPreviousTask(shared);
        m_playingMap.insert(target, shared);
        // A session that was stopped while hidden is still in the map and has to connect again
        // before it can continue.
        if (!shared->isConnected())
            shared->doTask(&wanted);
        shared->continueTask(&wanted);
        showLens(shared, lens);
        started = true;
    } else if (wanted.deviceType == kMonocular || wanted.deviceType == kBinocular) {
        // Reached by a monocular camera, even if a session with its uid exists, and by a binocular
        // camera that has no session in the map.
        DecodeTask* session = makeSession();
        RenderTask* render = makeRenderTask();
        session->initTask();
        render->initTask();
        // No render task is passed yet; it is set below, after its firstInit() and after the
        // session has become its previous task.
        registerTile(session, lens, target, nullptr);
        session->firstInit(&wanted);
        render->firstInit(&wanted);
        target->setDeviceMessage(&wanted);
        target->setControlTask(session);
        target->setTask(render);
        render->appendPreviousTask(session);
        session->setRenderTask(lens, render);
        m_playingMap.insert(target, session);
        session->doTask(&wanted);
        session->continueTask(&wanted);
        // A monocular camera sets a flag for lens 0 alone, so with lens 1 neither flag changes; a
        // binocular camera sets the flag of its lens.
        if (wanted.deviceType == kBinocular || lens == 0)
            showLens(session, lens);
        started = true;
    }

    // 4. The mark; the released session goes last.
    if (started)
        setMark(wanted.uid, wanted.networkMode, true);
    // Checked against the map once more, because a session that a tile still plays must not be
    // deleted.
    if (released && !hasEntryFor(released)) {
        if (releaseNow)
            deleteNow(released);
        else
            deleteLaterTracked(released);
    }
}

void WallSessions::close(VideoOperateMessage* tile)
{
    DecodeTask* session = m_playingMap.value(tile);
    if (!session)
        return;
    // Fetched before emptyTile() clears the tile's task pointer.
    RenderTask* render = renderTaskOf(tile);
    DeviceMessage camera;
    // Copied before the tile is emptied, because the registration that yields the lens is gone
    // afterwards.
    copyPlayedCamera(session, tile, &camera);
    DeviceMessage emptied;
    // The emptied record keeps the uid, so the closed tile still names its camera.
    emptied.uid = tile->deviceMsg()->uid;

    if (camera.deviceType == kBinocular)
        qInfo() << "VideoListModel::closeVideo"
                << "===========close BinocularType device";
    else if (camera.deviceType == kMonocular)
        qInfo() << "VideoListModel::closeVideo"
                << "===========close MonocularType device";
    else
        return;
    if (render)
        render->stopTask(nullptr);

    if (hasEntryFor(session, tile)) {
        // The other lens plays on: the session and the mark stay.
        qInfo() << "VideoListModel::closeVideo"
                << "===========close BinocularType two eye device";
        // The record names the lens to suspend: closing the tile of lens 1 passes index 1, and the
        // tile of lens 0 stays with the session.
        session->suspendTask(&camera);
        emptyTile(session, tile, &emptied);
        if (render)
            deleteLaterTracked(render);
        return;
    }
    if (camera.deviceType == kBinocular)
        qInfo() << "VideoListModel::closeVideo"
                << "===========close BinocularType one eye device";

    session->stopTask(nullptr);
    emptyTile(session, tile, &emptied);
    // Runs after emptyTile() has removed the entry, so this tile no longer counts. The mark stays
    // if another session still plays the camera.
    updateMark(camera.uid, camera.networkMode);
    // Deleted last: the session's destructor may run events that reach this wall.
    deleteNow(render);
    if (!hasEntryFor(session))
        deleteNow(session);
}

void WallSessions::closeAll(bool isNeedDelete)
{
    // A copy, because the map loses its entries further down while the loop runs.
    const QMap<VideoOperateMessage*, DecodeTask*> entries = m_playingMap;
    QList<DecodeTask*> sessions;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (RenderTask* render = renderTaskOf(it.key()))
            render->stopTask(nullptr);
        DecodeTask* session = it.value();
        if (session && !sessions.contains(session)) {
            sessions.append(session);
            session->stopTask(nullptr);
        }
    }
    // The map and the registrations stay filled as well, so isPlaying() remains true for these
    // tiles.
    if (!isNeedDelete) {
        // Tiles keep their stopped sessions and render tasks.
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            it.key()->setDeviceMessage(nullptr);
        return;
    }
    QList<RenderTask*> renders;
    QList<QPair<QByteArray, int>> cameras;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        VideoOperateMessage* tile = it.key();
        DecodeTask* session = it.value();
        // Skips a tile that has left the map since the copy was made.
        if (!m_playingMap.contains(tile))
            continue;
        RenderTask* render = renderTaskOf(tile);
        if (render)
            renders.append(render);
        if (session) {
            unregisterTile(session, tile);
            // Collected here and used after the loop. With both tiles of a binocular camera out of
            // the map, one update clears the mark; an update inside the loop would still find the
            // second tile.
            const QPair<QByteArray, int> camera(session->deviceMessage().uid, session->deviceMessage().networkMode);
            if (!cameras.contains(camera))
                cameras.append(camera);
        }
        m_playingMap.remove(tile);
        tile->setTask(nullptr);
        tile->setControlTask(nullptr);
        tile->setVideoLoadStatus(VideoLoadStatus::Shown);
        tile->setDeviceMessage(nullptr);
    }
    for (const auto& camera : qAsConst(cameras))
        updateMark(camera.first, camera.second);
    for (RenderTask* render : qAsConst(renders))
        deleteLaterTracked(render);
    for (DecodeTask* session : qAsConst(sessions))
        if (!hasEntryFor(session))
            deleteLaterTracked(session);
}

void WallSessions::stop(const DeviceMessage& info)
{
    if (info.uid.isEmpty())
        return;
    for (auto it = m_playingMap.cbegin(); it != m_playingMap.cend(); ++it) {
        DecodeTask* session = it.value();
        if (!session || session->deviceMessage().uid != info.uid)
            continue;
        // The tile keeps both tasks and its map entry, so the camera stays marked. One match is
        // enough, since a second tile on the same session would stop it again.
        if (RenderTask* render = renderTaskOf(it.key()))
            render->stopTask(nullptr);
        session->stopTask(nullptr);
        return;
    }
}

void WallSessions::pauseHidden(VideoOperateMessage* tile)
{
    if (!tile || !m_playingMap.contains(tile))
        return;
    DeviceMessage* record = tile->deviceMsg();
    if (record->uid.isEmpty())
        return; // closed by closeAllPlayingVideo(false): nothing to pause
    DecodeTask* session = m_playingMap.value(tile);
    RenderTask* render = renderTaskOf(tile);
    const char* where = "VideoListModel::stopNoVisiableVideo";
    // Uses render and session unchecked, so both are tested before it is called. The flag it sets
    // is what resumeHidden() requires before it starts the tile again.
    auto stopBoth = [&](const char* what) {
        qInfo() << where << what << record->getUid() << "==video index=" << record->videoIndex
                << "===net work mode=" << record->networkMode;
        render->stopTask(nullptr);
        session->stopTask(nullptr);
        tile->setPausedWhileHidden(true);
    };
    if (record->deviceType == kBinocular) {
        if (!render || !session) {
            qInfo() << where << "===stop play BinocularType video the task is not found==" << record->getUid()
                    << "==video index=" << record->videoIndex << "===net work mode=" << record->networkMode;
            return;
        }
        // No other tile uses the session, so it is stopped as a whole instead of being suspended
        // for one lens.
        if (!hasEntryFor(session, tile)) {
            stopBoth("===stop play BinocularType video uid==");
            return;
        }
        if (session->isPlayVideo1() || session->isPlayVideo2()) {
            qInfo() << where << "===suspend play BinocularType video uid==" << record->getUid()
                    << "==video index=" << record->videoIndex << "===net work mode=" << record->networkMode;
            render->suspendTask(nullptr);
            session->suspendTask(record);
            tile->setPausedWhileHidden(true);
        }
        // The flags are read again after the suspend. With both off there is no lens left to show,
        // and the shared session is stopped too; a session whose flags were off from the start
        // also ends here.
        if (!session->isPlayVideo1() && !session->isPlayVideo2())
            stopBoth("===stop play BinocularType video uid==");
        return;
    }
    if (record->deviceType == kMonocular) {
        if (render && session)
            stopBoth("===stop play MonocularType video uid==");
        else
            qInfo() << where << "===stop play MonocularType video the task is not found==" << record->getUid()
                    << "==video index=" << record->videoIndex << "===net work mode=" << record->networkMode;
    }
}

void WallSessions::resumeHidden(VideoOperateMessage* tile)
{
    if (!tile || !m_playingMap.contains(tile) || !tile->pausedWhileHidden())
        return;
    DeviceMessage* record = tile->deviceMsg();
    DecodeTask* session = m_playingMap.value(tile);
    RenderTask* render = renderTaskOf(tile);
    if (record->uid.isEmpty() || !session)
        return;
    const char* where = "VideoListModel::continueNoVisiableVideo";
    // A stopped session reconnects; doTask on a connected one would stop it.
    auto restart = [&] {
        if (!session->isConnected())
            session->doTask(record);
        session->continueTask(record);
    };
    if (render)
        render->continueTask(nullptr);
    if (record->deviceType == kBinocular) {
        qInfo() << where << "===continue play BinocularType video uid==" << record->getUid()
                << "==video index=" << record->videoIndex << "===net work mode=" << record->networkMode;
        // Read before showLens() sets this tile's flag. If both flags are off, the first tile to
        // come back reconnects the session; the second then finds a flag on and just continues.
        if (hasEntryFor(session, tile) && (session->isPlayVideo1() || session->isPlayVideo2()))
            session->continueTask(record);
        else
            restart();
        tile->setPausedWhileHidden(false);
        showLens(session, record->videoIndex);
    } else if (record->deviceType == kMonocular) {
        qInfo() << where << "===continue play MonocularType video uid==" << record->getUid()
                << "==video index=" << record->videoIndex << "===net work mode=" << record->networkMode;
        restart();
        tile->setPausedWhileHidden(false);
        // The first flag is used whatever index the record has.
        session->setIsPlayVideo1(true);
    }
}
