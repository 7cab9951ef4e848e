#include "live/wall/videolistmodel.h"

#include <QDebug>

#include <algorithm>

#include "customframelesswidget.h"
#include "live/display/rendertask.h"
#include "live/session/decodetask.h"
#include "live/wall/videopagemessage.h"
#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "records/videooperatemessage.h"
#include "shell/shellcontext.h"

namespace {
constexpr int kMonocular = 0;
constexpr int kBinocular = 1;

void showLens(DecodeTask* session, int lens)
{
    if (lens == 0)
        session->setIsPlayVideo1(true);
    else if (lens == 1)
        session->setIsPlayVideo2(true);
}
}

VideoListModel::VideoListModel(QObject* parent) : OclAbstractItemModel(eVideoListModel, parent)
{
    static const bool registered = [] {
        qRegisterMetaType<VideoListModel*>("VideoListModel*");
        return true;
    }();
    Q_UNUSED(registered);
    for (int m = 0; m <= 3; ++m)
        m_pages.insert(m, new VideoPageMessage(m, this));
    m_currentPage = m_pages.value(m_mode);
}

VideoListModel::~VideoListModel()
{
    m_destroying = true;
    // No deferred deletion runs once the main loop has stopped, so every
    // session and render task still alive is deleted here, each once.
    const QMap<VideoOperateMessage*, DecodeTask*> entries = m_playingMap;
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
        if (session && !sessions.contains(session)) {
            sessions.append(session);
            session->stopTask(nullptr);
        }
    }
    m_registrations.clear();
    for (DecodeTask* session : qAsConst(sessions))
        delete session;
    for (RenderTask* render : qAsConst(renders))
        delete render;
    const QList<QPointer<QObject>> deferred = m_deferred;
    m_deferred.clear();
    for (const QPointer<QObject>& object : deferred)
        delete object.data();

    // Every tile the wall still owns, each once, also one a stray setData dropped.
    m_tiles.clear();
    m_savedOrder.clear();
    m_currentVideoItem = nullptr;
    qDeleteAll(findChildren<VideoOperateMessage*>(QString(), Qt::FindDirectChildrenOnly));
    const QMap<int, VideoPageMessage*> pages = m_pages;
    m_pages.clear();
    m_currentPage = nullptr;
    qDeleteAll(pages);
}

void VideoListModel::setDeviceListModel(DeviceListModel* tree)
{
    m_deviceListModel = tree;
}

DeviceListModel* VideoListModel::deviceListModel() const
{
    return m_deviceListModel.data();
}

bool VideoListModel::isSessionIdle(DecodeTask* session) const
{
    if (!session)
        return true;
    if (m_factory.isSessionIdle)
        return m_factory.isSessionIdle(session);
    return session->isSessionIdle();
}

DecodeTask* VideoListModel::makeSession() const
{
    DecodeTask* session = m_factory.createSession ? m_factory.createSession() : nullptr;
    return session ? session : new DecodeTask;
}

RenderTask* VideoListModel::makeRenderTask() const
{
    RenderTask* render = m_factory.createRenderTask ? m_factory.createRenderTask() : nullptr;
    return render ? render : new RenderTask;
}

VideoOperateMessage* VideoListModel::tileAt(int position) const
{
    return position >= 0 && position < m_tiles.size() ? m_tiles.at(position) : nullptr;
}

QMap<VideoOperateMessage*, Task*> VideoListModel::getPlayingMap() const
{
    QMap<VideoOperateMessage*, Task*> copy;
    for (auto it = m_playingMap.cbegin(); it != m_playingMap.cend(); ++it)
        copy.insert(it.key(), it.value());
    return copy;
}

// ---- model ---------------------------------------------------------------

QModelIndex VideoListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= m_tiles.size() || column < 0)
        return QModelIndex();
    return createIndex(row, column);
}

int VideoListModel::columnCount(const QModelIndex&) const
{
    // The pages use rows only.
    return 0;
}

QVariant VideoListModel::data(const QModelIndex& index, int role) const
{
    if (role != ObjRole || !index.isValid() || index.row() < 0 || index.row() >= m_tiles.size())
        return QVariant();
    return QVariant::fromValue(m_tiles.at(index.row()));
}

bool VideoListModel::setData(const QModelIndex& index, const QVariant& value, int)
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= m_tiles.size())
        return false;
    auto* tile = value.value<VideoOperateMessage*>();
    if (!tile || tile->parent() != this)
        return false;
    m_tiles[row] = tile;
    const QModelIndex changed = createIndex(row, 0);
    emit dataChanged(changed, changed, {ObjRole});
    return true;
}

QHash<int, QByteArray> VideoListModel::roleNames() const
{
    return {{ObjRole, "Obj"}};
}

bool VideoListModel::insertRows(int position, int count, const QModelIndex& parent)
{
    if (m_destroying || parent.isValid() || position < 0 || position > m_tiles.size() || count < 1)
        return false;
    const int first = m_tiles.size();
    beginInsertRows(QModelIndex(), first, first + count - 1);
    for (int i = 0; i < count; ++i) {
        auto* tile = new VideoOperateMessage(this);
        tile->reset();
        m_tiles.append(tile);
        const int number = m_tiles.size();
        tile->setLogicIndex(number);
        tile->setShowIndex(number);
    }
    endInsertRows();
    updatePageCounts();
    if (m_tiles.size() > 1) {
        if (m_currentVideoItem)
            m_currentVideoItem->setIsSelect(false);
        VideoOperateMessage* first = nullptr;
        for (VideoOperateMessage* tile : qAsConst(m_tiles))
            if (tile->logicIndex() == 1) {
                first = tile;
                break;
            }
        setCurrentVideoItem(first);
        if (first)
            first->setIsSelect(true);
    }
    return true;
}

bool VideoListModel::removeRows(int position, int count, const QModelIndex& parent)
{
    if (m_destroying || parent.isValid() || position < 0 || position > m_tiles.size())
        return false;
    const QList<VideoOperateMessage*> removed = m_tiles.mid(position, qMax(0, count));
    // Close what they show first; a session's destructor may run events, so
    // positions are looked up again afterwards.
    for (VideoOperateMessage* tile : removed)
        if (m_playingMap.contains(tile))
            closeTile(tile);
    for (VideoOperateMessage* tile : removed) {
        const int at = m_tiles.indexOf(tile);
        if (at < 0)
            continue;
        beginRemoveRows(QModelIndex(), at, at);
        m_tiles.removeAt(at);
        endRemoveRows();
        m_savedOrder.removeAll(tile);
        if (m_currentVideoItem == tile)
            setCurrentVideoItem(nullptr);
        deleteLaterTracked(tile);
    }
    if (!removed.isEmpty())
        updatePageCounts();
    return true;
}

void VideoListModel::sort(int, Qt::SortOrder)
{
    sortDefaultOrder();
}

bool VideoListModel::createItem(int size)
{
    if (size < 1)
        return false;
    return insertRows(m_tiles.size(), size);
}

// ---- registration ----------------------------------------------------------

DecodeTask* VideoListModel::sessionOf(VideoOperateMessage* tile) const
{
    return m_playingMap.value(tile);
}

RenderTask* VideoListModel::renderTaskOf(VideoOperateMessage* tile) const
{
    return tile ? qobject_cast<RenderTask*>(tile->task()) : nullptr;
}

void VideoListModel::registerTile(DecodeTask* session, int lens, VideoOperateMessage* tile, RenderTask* render)
{
    VideoOperateMessage* previous = m_registrations.value(session).value(lens);
    if (previous && previous != tile)
        evictTile(previous);
    m_registrations[session].insert(lens, tile);
    session->setVideoMessage(lens, tile);
    if (render)
        session->setRenderTask(lens, render);
}

void VideoListModel::unregisterTile(DecodeTask* session, VideoOperateMessage* tile)
{
    auto it = m_registrations.find(session);
    if (it == m_registrations.end())
        return;
    const QList<int> lenses = it->keys();
    for (int lens : lenses) {
        if (it->value(lens) != tile)
            continue;
        session->setVideoMessage(lens, nullptr);
        session->setRenderTask(lens, nullptr);
        it->remove(lens);
    }
    if (it->isEmpty())
        m_registrations.erase(it);
}

int VideoListModel::registeredTileCount(DecodeTask* session) const
{
    return m_registrations.value(session).size();
}

int VideoListModel::registeredLens(DecodeTask* session, VideoOperateMessage* tile) const
{
    const QMap<int, VideoOperateMessage*> lensTiles = m_registrations.value(session);
    for (auto it = lensTiles.cbegin(); it != lensTiles.cend(); ++it)
        if (it.value() == tile)
            return it.key();
    return -1;
}

bool VideoListModel::hasEntryFor(DecodeTask* session, VideoOperateMessage* except) const
{
    for (auto it = m_playingMap.cbegin(); it != m_playingMap.cend(); ++it)
        if (it.value() == session && it.key() != except)
            return true;
    return false;
}

void VideoListModel::evictTile(VideoOperateMessage* tile)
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

void VideoListModel::deleteLaterTracked(QObject* object)
{
    if (!object)
        return;
    m_deferred.erase(std::remove_if(m_deferred.begin(), m_deferred.end(),
                                    [](const QPointer<QObject>& p) { return p.isNull(); }),
                     m_deferred.end());
    for (const QPointer<QObject>& p : qAsConst(m_deferred))
        if (p.data() == object)
            return;
    m_deferred.append(object);
    object->deleteLater();
}

void VideoListModel::deleteNow(QObject* object)
{
    delete object;
}

// ---- marks -------------------------------------------------------------------

void VideoListModel::updateMark(const QByteArray& uid, int networkMode)
{
    bool playing = false;
    for (DecodeTask* session : qAsConst(m_playingMap))
        if (session && session->deviceMessage().uid == uid) {
            playing = true;
            break;
        }
    setMark(uid, networkMode, playing);
}

void VideoListModel::setMark(const QByteArray& uid, int networkMode, bool playing)
{
    DeviceListModel* tree = m_deviceListModel.data();
    if (!tree || uid.isEmpty())
        return;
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

void VideoListModel::playVideo(DeviceMessage* info)
{
    VideoOperateMessage* target = m_currentVideoItem;
    if (m_destroying || !info || !target)
        return;
    DeviceMessage wanted;
    wanted.copyFrom(info);
    const int lens = wanted.videoIndex;
    qInfo() << "VideoListModel::playVideo" << "====start to play one device==" << "uid==" << wanted.getUid()
            << "==device type==" << wanted.deviceType << "==video index==" << lens;
    if (lens != 0 && lens != 1)
        return;

    // 1. A lens that plays already only gets its tile selected; otherwise the
    //    camera's session, serving its other lens, is shared.
    DecodeTask* shared = nullptr;
    for (auto it = m_playingMap.cbegin(); it != m_playingMap.cend(); ++it) {
        DecodeTask* session = it.value();
        if (!session || session->deviceMessage().uid != wanted.uid)
            continue;
        VideoOperateMessage* tile = it.key();
        if (tile->deviceMsg()->uid == wanted.uid && tile->deviceMsg()->videoIndex == lens) {
            switchToPage(pageOfPosition(positionOf(tile), m_mode));
            selectVideoItem(tile->logicIndex());
            tile->setIsShowPlayTips(true);
            return;
        }
        if (!shared)
            shared = session;
    }

    // 2. The tile gives up what it shows. The path and the former camera come
    //    from the session's own record: the tile's may have been reset.
    DecodeTask* released = nullptr;
    bool releaseNow = false;
    if (DecodeTask* former = m_playingMap.value(target)) {
        RenderTask* formerRender = renderTaskOf(target);
        int formerLens = registeredLens(former, target);
        if (formerLens < 0)
            formerLens = target->deviceMsg()->videoIndex;
        DeviceMessage formerCamera;
        formerCamera.copyFrom(&former->deviceMessage());
        formerCamera.videoIndex = formerLens;
        if (formerCamera.deviceType == kBinocular) {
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
            const bool keep = formerCamera.uid == wanted.uid || hasEntryFor(former);
            if (!keep) {
                updateMark(formerCamera.uid, formerCamera.networkMode);
                released = former;
                releaseNow = shared != nullptr;
            }
        } else if (formerCamera.deviceType == kMonocular) {
            if (formerRender)
                formerRender->stopTask(nullptr);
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
            return;
        }
    }

    // 3. The tile shows the lens.
    bool started = false;
    if (wanted.deviceType == kBinocular && shared) {
        RenderTask* render = makeRenderTask();
        render->initTask();
        registerTile(shared, lens, target, render);
        render->firstInit(&wanted);
        target->setDeviceMessage(&wanted);
        target->setControlTask(shared);
        target->setTask(render);
        render->appendPreviousTask(shared);
        m_playingMap.insert(target, shared);
        if (!shared->isConnected())
            shared->doTask(&wanted);
        shared->continueTask(&wanted);
        showLens(shared, lens);
        started = true;
    } else if (wanted.deviceType == kMonocular || wanted.deviceType == kBinocular) {
        DecodeTask* session = makeSession();
        RenderTask* render = makeRenderTask();
        session->initTask();
        render->initTask();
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
        if (wanted.deviceType == kBinocular || lens == 0)
            showLens(session, lens);
        started = true;
    }

    // 4. The mark; the released session goes last.
    if (started)
        setMark(wanted.uid, wanted.networkMode, true);
    if (released && !hasEntryFor(released)) {
        if (releaseNow)
            deleteNow(released);
        else
            deleteLaterTracked(released);
    }
}

void VideoListModel::closeVideo(DeviceMessage* info)
{
    if (m_destroying || !info || info->uid.isEmpty())
        return;
    const QByteArray uid = info->uid;
    const int lens = info->videoIndex;
    qInfo() << "VideoListModel::closeVideo" << "================close one video,the video uid==" << info->getUid()
            << "=videoIndex==" << lens;
    VideoOperateMessage* found = nullptr;
    for (auto it = m_playingMap.cbegin(); it != m_playingMap.cend(); ++it)
        if (it.key()->deviceMsg()->uid == uid && it.key()->deviceMsg()->videoIndex == lens) {
            found = it.key();
            break;
        }
    if (found)
        closeTile(found);
    qInfo() << "VideoListModel::closeVideo" << "===========end close one device";
}

void VideoListModel::closeTile(VideoOperateMessage* tile)
{
    DecodeTask* session = m_playingMap.value(tile);
    if (!session)
        return;
    RenderTask* render = renderTaskOf(tile);
    int lens = registeredLens(session, tile);
    if (lens < 0)
        lens = tile->deviceMsg()->videoIndex;
    DeviceMessage camera;
    camera.copyFrom(&session->deviceMessage());
    camera.videoIndex = lens;
    DeviceMessage emptied;
    emptied.uid = tile->deviceMsg()->uid;

    if (camera.deviceType == kBinocular)
        qInfo() << "VideoListModel::closeVideo" << "===========close BinocularType device";
    else if (camera.deviceType == kMonocular)
        qInfo() << "VideoListModel::closeVideo" << "===========close MonocularType device";
    else
        return;
    if (render)
        render->stopTask(nullptr);

    if (hasEntryFor(session, tile)) {
        // The other lens plays on: the session and the mark stay.
        qInfo() << "VideoListModel::closeVideo" << "===========close BinocularType two eye device";
        session->suspendTask(&camera);
        unregisterTile(session, tile);
        m_playingMap.remove(tile);
        tile->setTask(nullptr);
        tile->setControlTask(nullptr);
        tile->setVideoLoadStatus(VideoLoadStatus::Shown);
        tile->setDeviceMessage(&emptied);
        if (render)
            deleteLaterTracked(render);
        return;
    }
    if (camera.deviceType == kBinocular)
        qInfo() << "VideoListModel::closeVideo" << "===========close BinocularType one eye device";

    session->stopTask(nullptr);
    unregisterTile(session, tile);
    m_playingMap.remove(tile);
    tile->setTask(nullptr);
    tile->setControlTask(nullptr);
    tile->setVideoLoadStatus(VideoLoadStatus::Shown);
    tile->setDeviceMessage(&emptied);
    updateMark(camera.uid, camera.networkMode);
    // Deleted last: the session's destructor may run events that reach this wall.
    deleteNow(render);
    if (!hasEntryFor(session))
        deleteNow(session);
}

void VideoListModel::closeAllPlayingVideo(bool isNeedDelete)
{
    if (m_destroying)
        return;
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
        if (!m_playingMap.contains(tile))
            continue;
        RenderTask* render = renderTaskOf(tile);
        if (render)
            renders.append(render);
        if (session) {
            unregisterTile(session, tile);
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

void VideoListModel::stopVideo(DeviceMessage* info)
{
    if (info)
        stopVideo(*info);
}

void VideoListModel::stopVideo(const DeviceMessage& info)
{
    if (m_destroying || info.uid.isEmpty())
        return;
    for (auto it = m_playingMap.cbegin(); it != m_playingMap.cend(); ++it) {
        DecodeTask* session = it.value();
        if (!session || session->deviceMessage().uid != info.uid)
            continue;
        if (RenderTask* render = renderTaskOf(it.key()))
            render->stopTask(nullptr);
        session->stopTask(nullptr);
        return;
    }
}

void VideoListModel::stopNoVisiableVideo(VideoOperateMessage* tile)
{
    if (m_destroying || !tile || !m_playingMap.contains(tile))
        return;
    DeviceMessage* record = tile->deviceMsg();
    if (record->uid.isEmpty())
        return; // closed by closeAllPlayingVideo(false): nothing to pause
    DecodeTask* session = m_playingMap.value(tile);
    RenderTask* render = renderTaskOf(tile);
    const char* where = "VideoListModel::stopNoVisiableVideo";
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

void VideoListModel::continueNoVisiableVideo(VideoOperateMessage* tile)
{
    if (m_destroying || !tile || !m_playingMap.contains(tile) || !tile->pausedWhileHidden())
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
        session->setIsPlayVideo1(true);
    }
}

// ---- selection, pages, order -------------------------------------------------

void VideoListModel::setCurrentVideoItem(VideoOperateMessage* tile)
{
    m_currentVideoItem = tile;
    emit currentVideoItemChanged();
}

void VideoListModel::selectVideoItem(int logicIndex)
{
    if (m_destroying || logicIndex < 1 || logicIndex > m_tiles.size())
        return;
    VideoOperateMessage* wanted = nullptr;
    for (VideoOperateMessage* tile : qAsConst(m_tiles))
        if (tile->logicIndex() == logicIndex) {
            wanted = tile;
            break;
        }
    if (!wanted)
        return;
    if (m_currentVideoItem)
        m_currentVideoItem->setIsSelect(false);
    setCurrentVideoItem(wanted);
    wanted->setIsSelect(true);
}

int VideoListModel::positionOf(VideoOperateMessage* tile) const
{
    return m_tiles.indexOf(tile);
}

int VideoListModel::pageOfPosition(int position, int pageMode) const
{
    const int perPage = VideoPageMessage::tilesPerPage(pageMode);
    if (position < 0 || perPage < 1)
        return 1;
    return position / perPage + 1;
}

void VideoListModel::updatePageCounts()
{
    const int count = m_tiles.size();
    for (VideoPageMessage* page : qAsConst(m_pages)) {
        const int perPage = VideoPageMessage::tilesPerPage(page->pageMode());
        const int pages = perPage > 0 ? (count + perPage - 1) / perPage : count;
        page->setActivePageIndex(1);
        page->setPageCount(qMax(1, pages));
    }
}

void VideoListModel::switchPageIndex(int mode)
{
    if (m_destroying || mode < 0 || mode > 2)
        return;
    m_mode = mode;
    emit modeChanged();
    VideoPageMessage* page = m_pages.value(mode);
    if (m_currentVideoItem)
        page->setActivePageIndex(pageOfPosition(positionOf(m_currentVideoItem), mode));
    m_currentPage = page;
    emit currentPageChanged();
}

void VideoListModel::switchToPage(int pageIndex)
{
    if (m_destroying || !m_currentPage || pageIndex < 1 || pageIndex > m_currentPage->pageCount())
        return;
    const int perPage = VideoPageMessage::tilesPerPage(m_mode);
    const int begin = (pageIndex - 1) * perPage;
    const int end = qMin(pageIndex * perPage, m_tiles.size());
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles.at(i)->setVisible(i >= begin && i < end);
    m_currentPage->setActivePageIndex(pageIndex);
}

void VideoListModel::suspendAllRenderTasks()
{
    for (VideoOperateMessage* tile : qAsConst(m_tiles))
        if (RenderTask* render = renderTaskOf(tile))
            render->suspendTask(nullptr);
}

void VideoListModel::continueAllRenderTasks()
{
    for (VideoOperateMessage* tile : qAsConst(m_tiles))
        if (RenderTask* render = renderTaskOf(tile))
            render->continueTask(nullptr);
}

void VideoListModel::emitAllRowsChanged()
{
    if (m_tiles.isEmpty())
        return;
    emit dataChanged(createIndex(0, 0), createIndex(m_tiles.size() - 1, 0), {ObjRole});
}

void VideoListModel::switchVideoOrder(int mode)
{
    if (m_destroying || m_tiles.isEmpty())
        return;
    if (mode == 1) {
        m_savedOrder = m_tiles;
        suspendAllRenderTasks();
        std::stable_sort(m_tiles.begin(), m_tiles.end(), [](VideoOperateMessage* a, VideoOperateMessage* b) {
            return a->logicIndex() < b->logicIndex();
        });
        for (VideoOperateMessage* tile : qAsConst(m_tiles))
            tile->setShowIndex(tile->logicIndex());
    } else if (mode == 2) {
        if (m_savedOrder.isEmpty())
            return;
        suspendAllRenderTasks();
        QList<VideoOperateMessage*> order;
        for (VideoOperateMessage* tile : qAsConst(m_savedOrder))
            if (m_tiles.contains(tile) && !order.contains(tile))
                order.append(tile);
        for (VideoOperateMessage* tile : qAsConst(m_tiles))
            if (!order.contains(tile))
                order.append(tile);
        m_tiles = order;
        // Drag and drop reads a tile's position from showIndex.
        for (int i = 0; i < m_tiles.size(); ++i)
            m_tiles.at(i)->setShowIndex(i + 1);
    } else {
        return;
    }
    emitAllRowsChanged();
    continueAllRenderTasks();
    switchToPage(m_currentPage->pageIndex());
}

bool VideoListModel::swap(int index1, int index2)
{
    if (m_destroying || index1 < 0 || index2 < 0 || index1 >= m_tiles.size() || index2 >= m_tiles.size())
        return false;
    VideoOperateMessage* first = m_tiles.at(index1);
    VideoOperateMessage* second = m_tiles.at(index2);
    first->setErrorTips(QString());
    second->setErrorTips(QString());
    RenderTask* firstRender = renderTaskOf(first);
    RenderTask* secondRender = renderTaskOf(second);
    if (firstRender)
        firstRender->suspendTask(nullptr);
    if (secondRender && secondRender != firstRender)
        secondRender->suspendTask(nullptr);
    setData(createIndex(index1, 0), QVariant::fromValue(second), ObjRole);
    setData(createIndex(index2, 0), QVariant::fromValue(first), ObjRole);
    first->setShowIndex(index2 + 1);
    second->setShowIndex(index1 + 1);
    if (firstRender)
        firstRender->continueTask(nullptr);
    if (secondRender && secondRender != firstRender)
        secondRender->continueTask(nullptr);
    return true;
}

void VideoListModel::sortDefaultOrder()
{
    switchVideoOrder(1);
}

void VideoListModel::setAllIsVisiable(bool visible)
{
    for (VideoOperateMessage* tile : qAsConst(m_tiles))
        tile->setVisible(visible);
}

void VideoListModel::setAllLogicIndexIsVisiable(bool visible)
{
    for (VideoOperateMessage* tile : qAsConst(m_tiles))
        tile->setIsShowLogicIndex(visible);
}

bool VideoListModel::isHaveDeviceTalk() const
{
    for (DecodeTask* session : m_playingMap)
        if (session && session->talkChannelId() != -1)
            return true;
    return false;
}

void VideoListModel::setIsPreviewShowFullScreen(bool fullScreen)
{
    if (fullScreen == m_isPreviewShowFullScreen)
        return;
    m_isPreviewShowFullScreen = fullScreen;
    if (fullScreen)
        if (CustomFramelessWidget* window = ShellContext::mainWindow())
            window->showFullScreenEnter(true);
    emit isPreviewShowFullScreenChanged();
}

void VideoListModel::setIsPlayBackShowFullScreen(bool fullScreen)
{
    if (fullScreen == m_isPlayBackShowFullScreen)
        return;
    m_isPlayBackShowFullScreen = fullScreen;
    if (fullScreen)
        if (CustomFramelessWidget* window = ShellContext::mainWindow())
            window->showFullScreenEnter(true);
    emit isPlayBackShowFullScreenChanged();
}
