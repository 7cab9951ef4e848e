#pragma once

#include <QHash>
#include <QList>
#include <QMap>

#include "live/wall/wallsessions.h"
#include "oclabstractitemmodel.h"

class DecodeTask;
class DeviceMessage;
class DeviceListModel;
class RenderTask;
class Task;
class VideoOperateMessage;
class VideoPageMessage;

// A video wall: the list of tiles the main video page lays out in pages of
// 1, 4 or 9. It pages, orders, swaps and selects the tiles; which tile plays
// which live session, and the playing marks in the device tree, are kept by
// its WallSessions. Row r is the tile at position r; role 257 ("Obj") gives
// the tile. The wall owns its tiles, page objects, sessions and render tasks.
// GUI thread only.
class VideoListModel : public OclAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(int mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(VideoPageMessage* currentPage READ currentPage NOTIFY currentPageChanged)
    Q_PROPERTY(VideoOperateMessage* currentVideoItem READ currentVideoItem NOTIFY currentVideoItemChanged)
    Q_PROPERTY(bool isPreviewShowFullScreen READ isPreviewShowFullScreen WRITE setIsPreviewShowFullScreen NOTIFY
                   isPreviewShowFullScreenChanged)
    Q_PROPERTY(bool isPlayBackShowFullScreen READ isPlayBackShowFullScreen WRITE setIsPlayBackShowFullScreen NOTIFY
                   isPlayBackShowFullScreenChanged)
public:
    enum { ObjRole = 257 };

    // How the wall makes its sessions and render tasks (see WallTaskFactory).
    using TaskFactory = WallTaskFactory;

    explicit VideoListModel(QObject* parent = nullptr);
    ~VideoListModel() override;

    void setTaskFactory(const TaskFactory& factory) { m_sessions.setTaskFactory(factory); }
    const TaskFactory& taskFactory() const { return m_sessions.taskFactory(); }
    // The factory's answer, or the session's own.
    bool isSessionIdle(DecodeTask* session) const { return m_sessions.isSessionIdle(session); }

    // The device tree, where the playing cameras are marked.
    void setDeviceListModel(DeviceListModel* tree) { m_sessions.setDeviceListModel(tree); }
    DeviceListModel* deviceListModel() const { return m_sessions.deviceListModel(); }

    int mode() const { return m_mode; }
    VideoPageMessage* currentPage() const { return m_currentPage; }
    VideoOperateMessage* currentVideoItem() const { return m_currentVideoItem; }
    bool isPreviewShowFullScreen() const { return m_isPreviewShowFullScreen; }
    bool isPlayBackShowFullScreen() const { return m_isPlayBackShowFullScreen; }
    // The page object of a layout (0 to 3), or null.
    VideoPageMessage* page(int pageMode) const { return m_pages.value(pageMode); }
    // The tile at a position, or null.
    VideoOperateMessage* tileAt(int position) const;
    QList<VideoOperateMessage*> tiles() const { return m_tiles; }
    // Every playing tile with its session (both tiles of a two-lens camera
    // map to the same session).
    QMap<VideoOperateMessage*, Task*> getPlayingMap() const;

    // Model.
    int itemCount() const override { return m_tiles.size(); }
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Puts the tile held by value at the row; false outside the tiles or for
    // a value that is not a tile of this wall.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;
    // New tiles go to the end, numbered on from the tile count.
    bool insertRows(int position, int count, const QModelIndex& parent = QModelIndex()) override;
    // A removed playing tile is closed first.
    bool removeRows(int position, int count, const QModelIndex& parent = QModelIndex()) override;
    // Orders by tile number; column and order are ignored.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

public slots:
    bool createItem(int size);
    // Shows the lens in the selected tile.
    void playVideo(DeviceMessage* info);
    // Closes the tile that shows the lens.
    void closeVideo(DeviceMessage* info);
    void closeAllPlayingVideo(bool isNeedDelete);
    void closeAllPlayingVideo() { closeAllPlayingVideo(true); }
    // Stops, without releasing, the first playing tile of the camera.
    void stopVideo(DeviceMessage* info);
    void stopNoVisiableVideo(VideoOperateMessage* tile);
    void continueNoVisiableVideo(VideoOperateMessage* tile);
    void selectVideoItem(int logicIndex);
    void switchPageIndex(int mode);
    void switchToPage(int pageIndex);
    // 1 order by tile number, 2 the order saved before that.
    void switchVideoOrder(int mode);
    bool swap(int index1, int index2);
    void sortDefaultOrder();
    void setAllIsVisiable(bool visible);
    void setAllLogicIndexIsVisiable(bool visible);
    bool isHaveDeviceTalk() const;
    void setIsPreviewShowFullScreen(bool fullScreen);
    void setIsPlayBackShowFullScreen(bool fullScreen);

public:
    void stopVideo(const DeviceMessage& info);

signals:
    void modeChanged();
    void currentPageChanged();
    void currentVideoItemChanged();
    void isPreviewShowFullScreenChanged();
    void isPlayBackShowFullScreenChanged();

private:
    int positionOf(VideoOperateMessage* tile) const;
    // Page of a position in the current layout (1-based).
    int pageOfPosition(int position, int pageMode) const;
    void updatePageCounts();
    void suspendAllRenderTasks();
    void continueAllRenderTasks();
    void emitAllRowsChanged();
    void setCurrentVideoItem(VideoOperateMessage* tile);

    QList<VideoOperateMessage*> m_tiles;
    QList<VideoOperateMessage*> m_savedOrder;
    QMap<int, VideoPageMessage*> m_pages;
    int m_mode = 1;
    VideoPageMessage* m_currentPage = nullptr;
    VideoOperateMessage* m_currentVideoItem = nullptr;
    bool m_isPreviewShowFullScreen = false;
    bool m_isPlayBackShowFullScreen = false;
    // Which tile plays which session, the marks, the deferred deletions.
    WallSessions m_sessions;
    bool m_destroying = false;
};
