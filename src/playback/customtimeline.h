#pragma once

#include <QQuickPaintedItem>

// The playback time line of a day.
class CustomTimeLine : public QQuickPaintedItem
{
    Q_OBJECT
public:
    explicit CustomTimeLine(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
};
