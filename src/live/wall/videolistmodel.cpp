/*
 * Keeps the tiles in m_tiles, whose order is the row order, and derives pages, visibility and
 * selection from positions in that list. A tile's logicIndex is its lasting number, while
 * showIndex follows its place. Play, close, stop and pause requests are checked here and passed to
 * m_sessions. Reordering suspends the render tasks, changes the list, announces the rows and then
 * resumes them. Once m_destroying is set, the guarded entry points return without doing anything.
 */
#include "live/wall/videolistmodel.h"

#include <QDebug>

#include <algorithm>

#include "customframelesswidget.h"
#include "live/display/rendertask.h"
#include "live/wall/videopagemessage.h"
#include "records/devicemessage.h"
#include "records/videooperatemessage.h"
#include "shell/shellcontext.h"

VideoListModel::VideoListModel(QObject* parent) : OclAbstractItemModel(eVideoListModel, parent)
{
    // The static initializer runs once per process, however many walls are made.
    static const bool registered = [] {
        qRegisterMetaType<VideoListModel*>("VideoListModel*");
        return true;
    }();
    Q_UNUSED(registered);
    // One page object per layout, 0 to 3. The wall starts on layout 1, and page counts stay 0
    // until tiles are inserted or removed.
    for (int m = 0; m <= 3; ++m)
        m_pages.insert(m, new VideoPageMessage(m, this));
    m_currentPage = m_pages.value(m_mode);
}

VideoListModel::~VideoListModel()
{
    // Set first, so that calls arriving while sessions are released find the guarded methods
    // closed. Sessions go before the tiles they are mapped to.
    m_destroying = true;
    m_sessions.releaseAll();

    // Every tile the wall still owns, each once, also one a stray setData dropped.
    m_tiles.clear();
    m_savedOrder.clear();
    m_currentVideoItem = nullptr;
    qDeleteAll(findChildren<VideoOperateMessage*>(QString(), Qt::FindDirectChildrenOnly));
    // The members are emptied before the pages are deleted, so nothing reached during deletion
    // finds a dangling page through them.
    const QMap<int, VideoPageMessage*> pages = m_pages;
    m_pages.clear();
    m_currentPage = nullptr;
    qDeleteAll(pages);
}

VideoOperateMessage* VideoListModel::tileAt(int position) const
{
    return position >= 0 && position < m_tiles.size() ? m_tiles.at(position) : nullptr;
}

QMap<VideoOperateMessage*, Task*> VideoListModel::getPlayingMap() const
{
    return m_sessions.playingMap();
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
    // The tile that was here is not deleted. It stays a child of the wall, so a caller that moves
    // tiles must put it back at another row itself.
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
    // The position is only range-checked; rows are always appended. With 4 tiles and a count of 2,
    // rows 4 and 5 are announced and the new tiles get the numbers 5 and 6.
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
    // Selection moves to the tile numbered 1 whenever the wall ends up with more than one tile;
    // adding the very first tile alone selects nothing.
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
    // A copy of the affected tiles, cut at the end of the list. A count of zero or less gives an
    // empty copy, and the call still returns true without changing anything.
    const QList<VideoOperateMessage*> removed = m_tiles.mid(position, qMax(0, count));
    // Close what they show first; a session's destructor may run events, so
    // positions are looked up again afterwards.
    for (VideoOperateMessage* tile : removed)
        if (m_sessions.isPlaying(tile))
            m_sessions.close(tile);
    // Each tile gets its own begin/end pair, because its row is looked up afresh and the removed
    // rows need not be adjacent any more. A tile that has already gone is skipped.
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
        // Last, after the list, the saved order and the selection have let go of the tile, so no
        // member here still points to it when it is deleted.
        m_sessions.deleteLaterTracked(tile);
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

// ---- playing -----------------------------------------------------------------

void VideoListModel::playVideo(DeviceMessage* info)
{
    VideoOperateMessage* target = m_currentVideoItem;
    if (m_destroying || !info || !target)
        return;
    // The rest works on this copy, so the request stays the same even if info changes during the
    // calls below.
    DeviceMessage wanted;
    wanted.copyFrom(info);
    const int lens = wanted.videoIndex;
    qInfo() << "VideoListModel::playVideo" << "====start to play one device==" << "uid==" << wanted.getUid()
            << "==device type==" << wanted.deviceType << "==video index==" << lens;
    if (lens != 0 && lens != 1)
        return;

    // A lens that plays already only gets its tile selected.
    if (VideoOperateMessage* tile = m_sessions.tileServing(wanted.uid, lens)) {
        // The page is turned before the tile is selected, so the selected tile is already visible.
        // Its position decides the page, its logicIndex the selection.
        switchToPage(pageOfPosition(positionOf(tile), m_mode));
        selectVideoItem(tile->logicIndex());
        tile->setIsShowPlayTips(true);
        return;
    }
    m_sessions.play(target, wanted);
}

void VideoListModel::closeVideo(DeviceMessage* info)
{
    if (m_destroying || !info || info->uid.isEmpty())
        return;
    // Both keys are taken out of info before anything is closed.
    const QByteArray uid = info->uid;
    const int lens = info->videoIndex;
    qInfo() << "VideoListModel::closeVideo" << "================close one video,the video uid==" << info->getUid()
            << "=videoIndex==" << lens;
    if (VideoOperateMessage* found = m_sessions.tileShowing(uid, lens))
        m_sessions.close(found);
    qInfo() << "VideoListModel::closeVideo" << "===========end close one device";
}

void VideoListModel::closeAllPlayingVideo(bool isNeedDelete)
{
    if (m_destroying)
        return;
    m_sessions.closeAll(isNeedDelete);
}

void VideoListModel::stopVideo(DeviceMessage* info)
{
    if (info)
        stopVideo(*info);
}

void VideoListModel::stopVideo(const DeviceMessage& info)
{
    if (m_destroying)
        return;
    m_sessions.stop(info);
}

void VideoListModel::stopNoVisiableVideo(VideoOperateMessage* tile)
{
    if (m_destroying)
        return;
    m_sessions.pauseHidden(tile);
}

void VideoListModel::continueNoVisiableVideo(VideoOperateMessage* tile)
{
    if (m_destroying)
        return;
    m_sessions.resumeHidden(tile);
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
    // The old tile is deselected first, so two tiles are never marked at once by this method.
    // Handlers of currentVideoItemChanged run before the new tile gets its mark.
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
    // Positions count from 0 and pages from 1: position 5 with 4 tiles per page gives 5 / 4 + 1 =
    // page 2. A tile not in the list has position -1 and falls back to page 1 above.
    return position / perPage + 1;
}

void VideoListModel::updatePageCounts()
{
    const int count = m_tiles.size();
    for (VideoPageMessage* page : qAsConst(m_pages)) {
        const int perPage = VideoPageMessage::tilesPerPage(page->pageMode());
        // Division rounded up: 10 tiles at 9 per page give (10 + 8) / 9 = 2 pages. An empty wall
        // still counts one page.
        const int pages = perPage > 0 ? (count + perPage - 1) / perPage : count;
        // Each layout goes back to page 1 when the tile count changes, so no page index can lie
        // beyond a reduced count.
        page->setActivePageIndex(1);
        page->setPageCount(qMax(1, pages));
    }
}

void VideoListModel::switchPageIndex(int mode)
{
    // Layout 3 has a page object but can't be chosen here.
    if (m_destroying || mode < 0 || mode > 2)
        return;
    m_mode = mode;
    emit modeChanged();
    // The new layout opens on the page that holds the selected tile. Handlers of modeChanged have
    // already run and still saw the former page object. Tile visibility is not touched;
    // switchToPage does that.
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
    // The page covers the half-open range [begin, end): page 2 with 4 tiles per page shows
    // positions 4 to 7 and hides the others. The end is cut to the tile count for a partly filled
    // last page.
    const int begin = (pageIndex - 1) * perPage;
    const int end = qMin(pageIndex * perPage, m_tiles.size());
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles.at(i)->setVisible(i >= begin && i < end);
    m_currentPage->setActivePageIndex(pageIndex);
}

void VideoListModel::suspendAllRenderTasks()
{
    for (VideoOperateMessage* tile : qAsConst(m_tiles))
        if (RenderTask* render = WallSessions::renderTaskOf(tile))
            render->suspendTask(nullptr);
}

void VideoListModel::continueAllRenderTasks()
{
    for (VideoOperateMessage* tile : qAsConst(m_tiles))
        if (RenderTask* render = WallSessions::renderTaskOf(tile))
            render->continueTask(nullptr);
}

void VideoListModel::emitAllRowsChanged()
{
    if (m_tiles.isEmpty())
        return;
    // One range over all rows is enough, since reordering keeps the row count and changes only
    // which tile each row holds.
    emit dataChanged(createIndex(0, 0), createIndex(m_tiles.size() - 1, 0), {ObjRole});
}

void VideoListModel::switchVideoOrder(int mode)
{
    if (m_destroying || m_tiles.isEmpty())
        return;
    if (mode == 1) {
        // Saved before sorting, because mode 2 restores from this list.
        m_savedOrder = m_tiles;
        suspendAllRenderTasks();
        // Stable, so tiles with equal numbers keep their relative order.
        std::stable_sort(m_tiles.begin(), m_tiles.end(), [](VideoOperateMessage* a, VideoOperateMessage* b) {
            return a->logicIndex() < b->logicIndex();
        });
        for (VideoOperateMessage* tile : qAsConst(m_tiles))
            tile->setShowIndex(tile->logicIndex());
    } else if (mode == 2) {
        if (m_savedOrder.isEmpty())
            return;
        suspendAllRenderTasks();
        // Saved tiles come first, each once and only if still in the wall; tiles added since the
        // save follow in their current order. A saved order 3, 1, 2 with a new tile 4 becomes 3,
        // 1, 2, 4.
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
    // Visibility belongs to the tiles, not the rows, so the page on show must be applied again to
    // the new positions.
    switchToPage(m_currentPage->pageIndex());
}

bool VideoListModel::swap(int index1, int index2)
{
    if (m_destroying || index1 < 0 || index2 < 0 || index1 >= m_tiles.size() || index2 >= m_tiles.size())
        return false;
    // Both pointers are taken before the first setData, after which the second tile stands in both
    // rows until the second call.
    VideoOperateMessage* first = m_tiles.at(index1);
    VideoOperateMessage* second = m_tiles.at(index2);
    first->setErrorTips(QString());
    second->setErrorTips(QString());
    RenderTask* firstRender = WallSessions::renderTaskOf(first);
    RenderTask* secondRender = WallSessions::renderTaskOf(second);
    if (firstRender)
        firstRender->suspendTask(nullptr);
    // Two tiles may give the same render task; the comparison makes sure it is suspended and
    // continued just once.
    if (secondRender && secondRender != firstRender)
        secondRender->suspendTask(nullptr);
    setData(createIndex(index1, 0), QVariant::fromValue(second), ObjRole);
    setData(createIndex(index2, 0), QVariant::fromValue(first), ObjRole);
    // showIndex is the position plus 1: swapping positions 0 and 3 gives the first tile 4 and the
    // second 1. logicIndex stays, so sortDefaultOrder can undo swaps.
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
    return m_sessions.isAnyTalking();
}

void VideoListModel::setIsPreviewShowFullScreen(bool fullScreen)
{
    if (fullScreen == m_isPreviewShowFullScreen)
        return;
    m_isPreviewShowFullScreen = fullScreen;
    // Only entering calls the window; leaving just changes the flag and emits. Without a main
    // window the flag still changes.
    if (fullScreen)
        if (CustomFramelessWidget* window = ShellContext::mainWindow())
            window->showFullScreenEnter(true);
    emit isPreviewShowFullScreenChanged();
}

void VideoListModel::setIsPlayBackShowFullScreen(bool fullScreen)
{
    if (fullScreen == m_isPlayBackShowFullScreen)
        return;
    // Independent of the preview flag: setting one doesn't clear the other.
    m_isPlayBackShowFullScreen = fullScreen;
    if (fullScreen)
        if (CustomFramelessWidget* window = ShellContext::mainWindow())
            window->showFullScreenEnter(true);
    emit isPlayBackShowFullScreenChanged();
}
