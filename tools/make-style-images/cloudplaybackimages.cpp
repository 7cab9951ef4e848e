// The pictures of the cloud playback page (its control buttons, the batch
// ticks) and of its delete confirmation, in playback/image/playback/ below
// the resource root. Drawn in a 24-unit square scaled to the canvas; each
// comes ordinary and "_2" at twice the size.
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <functional>

#include "picturefile.h"
#include "playbackglyphs.h"

namespace {

using playbackglyphs::Draw;
using playbackglyphs::line;
using playbackglyphs::play;
using playbackglyphs::snapshot;
using playbackglyphs::sound;

Draw pause(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(color);
        p.drawRect(QRectF(7, 5, 3, 14));
        p.drawRect(QRectF(14, 5, 3, 14));
    };
}

// A calendar leaf with two rings and a grid of days.
Draw calendar(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(3.5, 5.5, 17, 15), 2, 2);
        p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 7));
        p.drawLine(QPointF(16, 3), QPointF(16, 7));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawRect(QRectF(7 + col * 4, 12.5 + row * 4, 2, 2));
    };
}

// The selection tick of a thumbnail: a filled round box with a tick, or an
// empty one.
Draw tick(bool on)
{
    return [=](QPainter& p) {
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x00, 0x99, 0xFF));
            p.drawEllipse(QRectF(2, 2, 20, 20));
            p.setPen(line(Qt::white, 2.4));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({{7, 12.5}, {10.5, 16}, {17, 8.5}}));
        } else {
            p.setPen(line(Qt::white, 1.8));
            p.setBrush(QColor(0, 0, 0, 70));
            p.drawEllipse(QRectF(3, 3, 18, 18));
        }
    };
}

// A warning triangle with an exclamation mark.
Draw warning(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPainterPath triangle;
        triangle.moveTo(12, 2.5);
        triangle.lineTo(22, 20.5);
        triangle.lineTo(2, 20.5);
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.setPen(line(Qt::white, 2.2));
        p.drawLine(QPointF(12, 8.5), QPointF(12, 14));
        p.drawPoint(QPointF(12, 17.5));
    };
}

} // namespace

bool drawCloudPlayBackPictures(const QDir& root)
{
    const QString folder = QStringLiteral("playback/image/playback");
    root.mkpath(folder);
    const QDir out(root.filePath(folder));
    const QColor grey(0x5C, 0x5C, 0x5C);
    const QColor red(0xEF, 0x43, 0x40);
    struct Picture
    {
        const char* name;
        Draw draw;
    };
    const Picture pictures[] = {
        {"cloudPlay", play(grey)},
        {"cloudPause", pause(grey)},
        {"cloudSoundOn", sound(grey, true)},
        {"cloudSoundOff", sound(grey, false)},
        {"cloudSnapshot", snapshot(grey)},
        {"cloudCalendar", calendar(grey)},
        {"cloudTickOn", tick(true)},
        {"cloudTickOff", tick(false)},
        {"cloudDeleteWarning", warning(red)},
    };
    bool ok = true;
    for (const Picture& pic : pictures) {
        const QString base = QString::fromLatin1(pic.name);
        ok = drawSquarePicture(out.filePath(base + QStringLiteral(".png")), 24, 1, pic.draw) && ok;
        ok = drawSquarePicture(out.filePath(base + QStringLiteral("_2.png")), 24, 2, pic.draw) && ok;
    }
    return ok;
}
