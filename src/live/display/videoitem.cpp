#include "live/display/videoitem.h"

#include <QDebug>
#include <QSGSimpleRectNode>
#include <QWheelEvent>
#include <cstring>

#include "live/display/rendertask.h"
#include "live/display/yuvprovider.h"

namespace {
constexpr int kMaxWaitingFrames = 6;
constexpr int kTickMs = 66;
}

VideoItem::VideoItem(QQuickItem* parent) : QQuickItem(parent), m_yuvProvider(new YuvProvider(this))
{
    registerVideoInformationMetaType();
    setFlag(ItemHasContents, true);
    setAntialiasing(true);
    m_timer.setInterval(kTickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &VideoItem::tick);
}

VideoItem::~VideoItem()
{
    m_timer.stop();
    m_yuvProvider->setParent(nullptr);
    m_yuvProvider->deleteLater();
    qDebug() << "---VideoItem release";
    m_frames.clear();
}

Task* VideoItem::task() const
{
    return m_task.data();
}

QObject* VideoItem::yuvProvider() const
{
    return m_yuvProvider;
}

void VideoItem::setTask(Task* task)
{
    if (m_task)
        disconnect(m_task.data(), &RenderTask::signalUpdateVideoData, this, &VideoItem::updateVideoData);
    m_task = qobject_cast<RenderTask*>(task);
    if (m_task)
        connect(m_task.data(), &RenderTask::signalUpdateVideoData, this, &VideoItem::updateVideoData,
                Qt::QueuedConnection);
    m_frames.clear();
    if (!m_task)
        m_timer.stop();
    emit taskChanged();
    blank();
}

void VideoItem::updateVideoData(VideoInformation info)
{
    if (info.data.isEmpty()) {
        // Blank the picture; the waiting frames stay.
        m_timer.stop();
        blank();
        return;
    }
    if (m_frames.size() >= kMaxWaitingFrames)
        m_frames.removeAt(2);
    m_frames.append(info);
    if (!m_timer.isActive())
        m_timer.start();
}

void VideoItem::tick()
{
    if (!m_task || m_frames.isEmpty()) {
        m_timer.stop();
        return;
    }
    const VideoInformation frame = m_frames.takeFirst();
    // A picture shorter than its planes would have the surface read past it.
    const qint64 w = frame.width;
    const qint64 h = frame.height;
    if (w <= 0 || h <= 0 || frame.data.size() < w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2))
        return;
    QVideoFrame video(frame.data.size(), QSize(frame.width, frame.height), frame.width,
                      QVideoFrame::Format_YUV420P);
    if (!video.map(QAbstractVideoBuffer::ReadWrite))
        return;
    std::memcpy(video.bits(), frame.data.constData(), static_cast<size_t>(frame.data.size()));
    video.setStartTime(0);
    video.unmap();
    m_yuvProvider->onNewVideoContentReceived(video);
}

void VideoItem::blank()
{
    m_yuvProvider->onNewVideoContentReceived(QVideoFrame());
}

QSGNode* VideoItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGSimpleRectNode*>(oldNode);
    if (!node)
        node = new QSGSimpleRectNode(boundingRect(), QColor(QStringLiteral("#666666")));
    else
        node->setRect(boundingRect());
    return node;
}

void VideoItem::wheelEvent(QWheelEvent* event)
{
    event->accept();
}
