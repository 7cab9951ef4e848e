#pragma once

#include <QImage>
#include <QPainter>
#include <QString>

#include <functional>

// Writes one square picture of side x side units at the given scale (1, or
// 2 for the "_2" twin): transparent, antialiased, draw() painting in units.
inline bool drawSquarePicture(const QString& path, int side, int scale, const std::function<void(QPainter&)>& draw)
{
    QImage image(side * scale, side * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    draw(p);
    p.end();
    return image.save(path, "PNG");
}
