// The pictures of the memory-card playback page (its control row, speed
// selector and calendar button), in playback/image/playback/ below the
// resource root. Drawn in a 24-unit square scaled to the canvas; each comes
// ordinary and "_2" at twice the size.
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
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
        p.drawRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
    };
}


// A film camera; the recording one carries a filled dot.
Draw record(const QColor& color, bool on)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(3, 7, 13, 10), 2, 2);
        p.setBrush(color);
        const QPointF lens[] = {{16, 11}, {21, 8}, {21, 16}, {16, 13}};
        p.drawPolygon(lens, 4);
        if (on)
            p.drawEllipse(QPointF(9.5, 12), 2.2, 2.2);
    };
}

// A month sheet with its rings and day dots.
Draw calendar(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(4, 6, 16, 14), 2, 2);
        p.drawLine(QPointF(4, 10), QPointF(20, 10));
        p.drawLine(QPointF(8.5, 4), QPointF(8.5, 7.5));
        p.drawLine(QPointF(15.5, 4), QPointF(15.5, 7.5));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawEllipse(QPointF(8 + 4 * col, 13.5 + 3.5 * row), 1.1, 1.1);
    };
}

// The speed selector's arrow: up, since its menu opens above it.
Draw arrowUp(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({{7, 14.5}, {12, 9.5}, {17, 14.5}}));
    };
}

// The check of the chosen menu entry.
Draw check(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({{5.5, 12.5}, {10, 17}, {18.5, 7.5}}));
    };
}

} // namespace

bool drawCardPlayBackPictures(const QDir& root)
{
    const QString folder = QStringLiteral("playback/image/playback");
    root.mkpath(folder);
    const QDir out(root.filePath(folder));
    const QColor grey(0x5C, 0x5C, 0x5C);
    const QColor blue(0x00, 0x4E, 0xEB);
    const QColor light(0xBD, 0xBD, 0xBD);
    struct Picture
    {
        const char* name;
        Draw draw;
    };
    const Picture pictures[] = {
        {"play", play(grey)},
        {"playDisabled", play(light)},
        {"pause", pause(grey)},
        {"soundOn", sound(grey, true)},
        {"soundOff", sound(grey, false)},
        {"snapshot", snapshot(grey)},
        {"record", record(grey, false)},
        {"recordOn", record(blue, true)},
        {"calendar", calendar(grey)},
        {"calendarOn", calendar(blue)},
        {"speedArrow", arrowUp(grey)},
        {"menuCheck", check(blue)},
    };
    bool ok = true;
    for (const Picture& pic : pictures) {
        const QString base = QString::fromLatin1(pic.name);
        ok = drawSquarePicture(out.filePath(base + QStringLiteral(".png")), 24, 1, pic.draw) && ok;
        ok = drawSquarePicture(out.filePath(base + QStringLiteral("_2.png")), 24, 2, pic.draw) && ok;
    }
    return ok;
}
