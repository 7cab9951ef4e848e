#pragma once

#include <QQuickItem>

// On-screen item of one tile's video.
class VideoItem : public QQuickItem
{
    Q_OBJECT
public:
    explicit VideoItem(QQuickItem* parent = nullptr);
};
