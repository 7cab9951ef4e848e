#pragma once

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>

#include "records/videoinformation.h"

class RenderTask;
class Task;
class YuvProvider;

// On-screen item of one tile: keeps at most six waiting frames and hands the
// oldest to its YuvProvider every 66 ms.
class VideoItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(Task* task READ task WRITE setTask NOTIFY taskChanged)
    Q_PROPERTY(QObject* yuvProvider READ yuvProvider NOTIFY yuvProviderChanged)
public:
    explicit VideoItem(QQuickItem* parent = nullptr);
    ~VideoItem() override;

    Task* task() const;
    void setTask(Task* task);
    QObject* yuvProvider() const;

    // The waiting frames, oldest first (for tests and benches).
    int waitingFrames() const { return m_frames.size(); }
    QList<VideoInformation> waitingFrameList() const { return m_frames; }
    bool isTimerRunning() const { return m_timer.isActive(); }
    // One tick of the frame timer, as the timer runs it.
    void tick();

signals:
    void taskChanged();
    void yuvProviderChanged();

public slots:
    void updateVideoData(VideoInformation info);

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void blank();

    QPointer<RenderTask> m_task;
    QList<VideoInformation> m_frames;
    QTimer m_timer;
    YuvProvider* m_yuvProvider = nullptr;
};
