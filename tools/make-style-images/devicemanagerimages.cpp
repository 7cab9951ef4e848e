// The pictures of the device panel (its tool buttons, tabs and refresh) and
// of the management window (search, page arrows), in
// general/image/device/manager/ below the resource root. Drawn in a 24-unit
// square scaled to the canvas; each comes ordinary and "_2" at twice the size.
#include "devicemanagerimages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <functional>

#include "picturefile.h"

namespace {

using Draw = std::function<void(QPainter&)>;

QPen line(const QColor& color, qreal width = 1.8)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A camera with a plus beside it.
Draw addDevice(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(10, 10), 6.5, 5.5);
        p.setBrush(color);
        p.drawEllipse(QPointF(10, 10), 2.2, 2.2);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(10, 15.5), QPointF(10, 18.5));
        p.drawLine(QPointF(5.5, 19.5), QPointF(14.5, 19.5));
        p.drawLine(QPointF(19, 13), QPointF(19, 21));
        p.drawLine(QPointF(15, 17), QPointF(23, 17));
    };
}

// Three list lines with a cog-like dot: managing the cameras.
Draw manageDevice(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
        p.drawLine(QPointF(7, 9), QPointF(17, 9));
        p.drawLine(QPointF(7, 12), QPointF(17, 12));
        p.drawLine(QPointF(7, 15), QPointF(13, 15));
    };
}

// A folder.
Draw localFile(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        QPainterPath folder;
        folder.moveTo(3, 7);
        folder.lineTo(3, 19);
        folder.lineTo(21, 19);
        folder.lineTo(21, 8.5);
        folder.lineTo(12, 8.5);
        folder.lineTo(10, 6);
        folder.lineTo(3, 6);
        folder.closeSubpath();
        p.drawPath(folder);
        p.drawLine(QPointF(3, 11), QPointF(21, 11));
    };
}

// A circular arrow.
Draw refresh(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(5, 5, 14, 14), 40 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const QPointF head[] = {{19.5, 4}, {19.5, 10.5}, {13, 8.5}};
        p.drawPolygon(head, 3);
    };
}

// A magnifier.
Draw search(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color, 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
    };
}

// A camera on its stand: the device tab.
Draw deviceTab(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 10), 7.5, 6.5);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 10), 2.6, 2.6);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(12, 16.5), QPointF(12, 19.5));
        p.drawLine(QPointF(7, 20.5), QPointF(17, 20.5));
    };
}

// A bell: the alarm tab.
Draw alarmTab(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        QPainterPath bell;
        bell.moveTo(5, 17);
        bell.cubicTo(7, 15, 6.5, 12, 7, 9.5);
        bell.cubicTo(7.8, 5.5, 16.2, 5.5, 17, 9.5);
        bell.cubicTo(17.5, 12, 17, 15, 19, 17);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawLine(QPointF(12, 3.5), QPointF(12, 5.5));
        p.drawArc(QRectF(9.5, 16.5, 5, 4), 180 * 16, 180 * 16);
    };
}

Draw arrow(const QColor& color, bool previous)
{
    return [=](QPainter& p) {
        p.setPen(line(color, 2.0));
        p.setBrush(Qt::NoBrush);
        if (previous)
            p.drawPolyline(QPolygonF({{15, 6}, {9, 12}, {15, 18}}));
        else
            p.drawPolyline(QPolygonF({{9, 6}, {15, 12}, {9, 18}}));
    };
}

} // namespace

bool drawDeviceManagerPictures(const QDir& root)
{
    const QString folder = QStringLiteral("general/image/device/manager");
    root.mkpath(folder);
    const QDir out(root.filePath(folder));
    const QColor grey(0x5C, 0x5C, 0x5C);
    const QColor light(0xC4, 0xC4, 0xC4);
    const QColor blue(0x00, 0x4E, 0xEB);
    struct Picture
    {
        const char* name;
        Draw draw;
    };
    const Picture pictures[] = {
        {"addDevice", addDevice(grey)},
        {"addDeviceHover", addDevice(blue)},
        {"manageDevice", manageDevice(grey)},
        {"manageDeviceHover", manageDevice(blue)},
        {"localFile", localFile(grey)},
        {"localFileHover", localFile(blue)},
        {"refresh", refresh(grey)},
        {"refreshHover", refresh(blue)},
        {"search", search(grey)},
        {"deviceTab", deviceTab(grey)},
        {"deviceTabSelected", deviceTab(blue)},
        {"alarmTab", alarmTab(grey)},
        {"alarmTabSelected", alarmTab(blue)},
        {"previousPage", arrow(grey, true)},
        {"previousPageDisabled", arrow(light, true)},
        {"nextPage", arrow(grey, false)},
        {"nextPageDisabled", arrow(light, false)},
    };
    bool ok = true;
    for (const Picture& pic : pictures) {
        const QString base = QString::fromLatin1(pic.name);
        ok = drawSquarePicture(out.filePath(base + QStringLiteral(".png")), 24, 1, pic.draw) && ok;
        ok = drawSquarePicture(out.filePath(base + QStringLiteral("_2.png")), 24, 2, pic.draw) && ok;
    }
    return ok;
}
