#pragma once

// The control glyphs both playback pages draw alike: play, sound on and off,
// snapshot; in a 24-unit square.
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <functional>

namespace playbackglyphs {

using Draw = std::function<void(QPainter&)>;

inline QPen line(const QColor& color, qreal width = 1.8)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

inline Draw play(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(color);
        const QPointF tri[] = {{8, 5}, {19, 12}, {8, 19}};
        p.drawPolygon(tri, 3);
    };
}

// A loudspeaker with waves (on) or a cross (off).
inline Draw sound(const QColor& color, bool on)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(color);
        const QPointF body[] = {{4, 9}, {8, 9}, {13, 5}, {13, 19}, {8, 15}, {4, 15}};
        p.drawPolygon(body, 6);
        p.setBrush(Qt::NoBrush);
        if (on) {
            p.drawArc(QRectF(11, 8, 6, 8), -60 * 16, 120 * 16);
            p.drawArc(QRectF(11, 5, 10, 14), -60 * 16, 120 * 16);
        } else {
            p.drawLine(QPointF(16, 9), QPointF(21, 15));
            p.drawLine(QPointF(16, 15), QPointF(21, 9));
        }
    };
}

// A camera body with its lens.
inline Draw snapshot(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(3, 7, 18, 12), 2, 2);
        p.drawPolyline(QPolygonF({{8, 7}, {10, 4}, {14, 4}, {16, 7}}));
        p.drawEllipse(QPointF(12, 13), 3.5, 3.5);
    };
}

} // namespace playbackglyphs
