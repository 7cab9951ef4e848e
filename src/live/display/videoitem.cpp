#include "live/display/videoitem.h"

#include <QAbstractVideoBuffer>
#include <QDebug>
#include <QSGSimpleRectNode>
#include <QWheelEvent>
#include <utility>

#include "live/display/rendertask.h"
#include "live/display/yuvprovider.h"

namespace {
constexpr int kMaxWaitingFrames = 6;
constexpr int kTickMs = 66;

// A frame's I420 bytes as the buffer of a QVideoFrame, without copying them.
// The buffer shares the byte array, so whoever made the bytes (a receive job
// that reuses its buffers) sees them in use for as long as any copy of the
// video frame exists. Mapped for reading it hands out the shared bytes; mapped
// for writing, a copy of its own, so the shared bytes never change.
class SharedBytesVideoBuffer : public QAbstractVideoBuffer
{
public:
    SharedBytesVideoBuffer(QByteArray bytes, int bytesPerLine)
        : QAbstractVideoBuffer(NoHandle), m_bytes(std::move(bytes)), m_bytesPerLine(bytesPerLine)
    {
    }

    MapMode mapMode() const override { return m_mapMode; }

    uchar* map(MapMode mode, int* numBytes, int* bytesPerLine) override
    {
        if (m_mapMode != NotMapped || mode == NotMapped)
            return nullptr;
        m_mapMode = mode;
        if (numBytes)
            *numBytes = m_bytes.size();
        if (bytesPerLine)
            *bytesPerLine = m_bytesPerLine;
        if (mode & WriteOnly)
            return reinterpret_cast<uchar*>(m_bytes.data()); // detaches: a copy of its own
        return reinterpret_cast<uchar*>(const_cast<char*>(m_bytes.constData()));
    }

    void unmap() override { m_mapMode = NotMapped; }

private:
    QByteArray m_bytes;
    const int m_bytesPerLine;
    MapMode m_mapMode = NotMapped;
};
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
    // The frame shares the bytes; no pixel is copied on this thread.
    QVideoFrame video(new SharedBytesVideoBuffer(frame.data, frame.width), QSize(frame.width, frame.height),
                      QVideoFrame::Format_YUV420P);
    video.setStartTime(0);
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
