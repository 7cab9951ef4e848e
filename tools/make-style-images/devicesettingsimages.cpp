// The pictures of the device-settings pages: menu icons, state dots, the
// Wi-Fi signal icons (with and without a lock, coloured and grey), the
// check mark and the password eye. Drawn in a 24-unit square scaled to the
// canvas; each comes ordinary and "_2" at twice the size.
#include "devicesettingsimages.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <functional>

#include "picturefile.h"

namespace {

using Draw = std::function<void(QPainter&)>;

// Fixes the side at 24 units, so scale 1 gives a file of 24 x 24 pixels and scale 2 one of 48 x
// 48. The result is that of the save.
bool drawFile(const QString& path, int scale, const Draw& draw)
{
    return drawSquarePicture(path, 24, scale, draw);
}

// The width is in units, not pixels: the painter's scale widens it too, so 1.8 covers 3.6 pixels
// in a "_2" file.
QPen line(const QColor& color, qreal width = 1.8)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Bars of a Wi-Fi signal: a dot and three arcs, the first `bars` coloured.
Draw wifi(int bars, bool locked, const QColor& on, const QColor& off)
{
    // Captures by value, because the returned function runs after wifi() has ended and its
    // parameters are gone.
    return [=](QPainter& p) {
        const QPointF centre(11, 19);
        p.setPen(Qt::NoPen);
        p.setBrush(bars >= 1 ? on : off);
        p.drawEllipse(centre, 1.8, 1.8);
        p.setBrush(Qt::NoBrush);
        for (int i = 1; i <= 3; ++i) {
            // The dot stands for the first bar, so arc i needs more than i bars: 2 colours the dot
            // and the innermost arc, 4 colours everything.
            p.setPen(line(bars > i ? on : off, 2.0));
            const qreal r = 4.5 * i;
            // Angles count in sixteenths of a degree, anticlockwise from three o'clock, so this is
            // the quarter circle from 45 to 135 degrees. The radii are 4.5, 9 and 13.5, which puts
            // the top of the outer arc at y = 5.5.
            p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
        }
        // The lock is painted last, over any arc it touches, and takes the "on" colour whatever
        // the number of bars.
        if (locked) {
            p.setPen(Qt::NoPen);
            p.setBrush(on);
            p.drawRoundedRect(QRectF(16, 15, 7, 6), 1, 1);
            p.setPen(line(on, 1.4));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(17.2, 11.8, 4.6, 6), 0, 180 * 16);
        }
    };
}

} // namespace

bool drawDeviceSettingsPictures(const QDir& root)
{
    const QString folder = QStringLiteral("general/image/device/settings");
    // Saving an image does not create directories, so the folder has to exist before the first
    // write.
    root.mkpath(folder);
    const QDir out(root.filePath(folder));
    const QColor grey(0x5C, 0x5C, 0x5C);
    const QColor light(0xC5, 0xC5, 0xC5);
    const QColor blue(0x00, 0x4E, 0xEB);
    const QColor green(0x47, 0xCC, 0x59);
    const QColor offGrey(0x95, 0x95, 0x95);

    struct Picture
    {
        QString name;
        Draw draw;
    };
    // The fixed pictures capture the colours above by reference. That holds because they are drawn
    // before this function returns.
    std::vector<Picture> pictures = {
        {QStringLiteral("basicInfo"),
         [&](QPainter& p) {
             p.setPen(line(grey));
             // No brush is set here: each file gets a new painter, which starts without one, so
             // the circle stays an outline.
             p.drawEllipse(QPointF(12, 12), 9, 9);
             p.drawLine(QPointF(12, 11), QPointF(12, 17));
             p.setPen(Qt::NoPen);
             p.setBrush(grey);
             p.drawEllipse(QPointF(12, 7.5), 1.3, 1.3);
         }},
        {QStringLiteral("network"), wifi(4, false, grey, grey)},
        {QStringLiteral("image"),
         [&](QPainter& p) {
             p.setPen(line(grey));
             p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
             p.drawPolyline(QPolygonF({{5, 17}, {10, 11}, {14, 15}, {16, 13}, {19, 17}}));
             p.drawEllipse(QPointF(16, 9), 1.5, 1.5);
         }},
        {QStringLiteral("alarm"),
         [&](QPainter& p) {
             p.setPen(line(grey));
             QPainterPath bell;
             bell.moveTo(5, 17);
             bell.lineTo(19, 17);
             bell.cubicTo(16, 14, 18, 5, 12, 5);
             bell.cubicTo(6, 5, 8, 14, 5, 17);
             p.drawPath(bell);
             p.drawLine(QPointF(10, 20), QPointF(14, 20));
         }},
        {QStringLiteral("arrow"),
         [&](QPainter& p) {
             p.setPen(line(grey, 2.0));
             p.drawPolyline(QPolygonF({{6, 9}, {12, 15}, {18, 9}}));
         }},
        {QStringLiteral("onLine"),
         [&](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(green);
             p.drawEllipse(QPointF(12, 12), 6, 6);
         }},
        {QStringLiteral("offLine"),
         [&](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(offGrey);
             p.drawEllipse(QPointF(12, 12), 6, 6);
         }},
        {QStringLiteral("checkMark"),
         [&](QPainter& p) {
             p.setPen(line(blue, 2.4));
             p.drawPolyline(QPolygonF({{5, 12}, {10, 17}, {19, 7}}));
         }},
        {QStringLiteral("eyeOpen"),
         [&](QPainter& p) {
             p.setPen(line(grey));
             QPainterPath eye;
             eye.moveTo(2, 12);
             // A quadratic curve reaches only halfway to its control point: from y = 12 toward 2
             // it peaks at 7, and the lower lid bottoms out at 17.
             eye.quadTo(12, 2, 22, 12);
             eye.quadTo(12, 22, 2, 12);
             p.drawPath(eye);
             p.drawEllipse(QPointF(12, 12), 3, 3);
         }},
        {QStringLiteral("eyeClose"),
         [&](QPainter& p) {
             p.setPen(line(grey));
             QPainterPath lid;
             lid.moveTo(2, 10);
             lid.quadTo(12, 20, 22, 10);
             p.drawPath(lid);
             p.drawLine(QPointF(7, 14.5), QPointF(5, 18));
             p.drawLine(QPointF(12, 16), QPointF(12, 20));
             p.drawLine(QPointF(17, 14.5), QPointF(19, 18));
         }},
    };
    for (int bars = 1; bars <= 4; ++bars) {
        for (bool locked : {true, false}) {
            // The name carries the lock state and the bar count: with a lock and 3 bars it is
            // "wifiLock3", and the grey twin is "wifiLock3Grey".
            const QString base = QStringLiteral("wifi%1%2").arg(locked ? "Lock" : "Open").arg(bars);
            pictures.push_back({base, wifi(bars, locked, blue, light)});
            pictures.push_back({base + QStringLiteral("Grey"), wifi(bars, locked, grey, light)});
        }
    }
    bool ok = true;
    for (const Picture& pic : pictures) {
        // The call stands left of &&, so a failed write does not keep the remaining pictures from
        // being drawn.
        ok = drawFile(out.filePath(pic.name + QStringLiteral(".png")), 1, pic.draw) && ok;
        ok = drawFile(out.filePath(pic.name + QStringLiteral("_2.png")), 2, pic.draw) && ok;
    }
    return ok;
}
