// The pictures of the alarm message page (camera selector arrow, the check
// mark of the chosen camera, the calendar and refresh buttons, the thumbnail
// placeholder), in general/image/device/message/ below the resource root.
// Each comes ordinary and "_2" at twice the size.
#include "messageinfoimages.h"

#include <QImage>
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

// A downward chevron.
Draw selectorArrow(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color, 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({{6, 9.5}, {12, 15.5}, {18, 9.5}}));
    };
}

// A tick.
Draw checkMark(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color, 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({{5, 12.5}, {10, 17.5}, {19.5, 7}}));
    };
}

// A calendar leaf with two rings and a day grid.
Draw calendar(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(3.5, 5.5, 17, 15), 2, 2);
        p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
        p.drawLine(QPointF(8, 3.5), QPointF(8, 7));
        p.drawLine(QPointF(16, 3.5), QPointF(16, 7));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawRect(QRectF(6.5 + col * 4, 12.5 + row * 3.8, 2.2, 2.2));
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

// The thumbnail placeholder: 70 x 55 units, a grey ground with a picture
// frame (a hill and a sun) in the middle.
bool drawThumbnail(const QString& path, int scale)
{
    QImage image(70 * scale, 55 * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF0, 0xF1, 0xF3));
    p.drawRoundedRect(QRectF(0, 0, 70, 55), 3, 3);
    const QColor mark(0xC4, 0xC8, 0xCF);
    p.setPen(line(mark, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(23, 17, 24, 20), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawEllipse(QPointF(41, 22.5), 2.2, 2.2);
    const QPointF hill[] = {{25, 35}, {32, 26}, {37, 31}, {40, 28.5}, {45, 35}};
    p.drawPolygon(hill, 5);
    p.end();
    return image.save(path, "PNG");
}

} // namespace

bool drawMessageInfoPictures(const QDir& root)
{
    const QString folder = QStringLiteral("general/image/device/message");
    root.mkpath(folder);
    const QDir out(root.filePath(folder));
    const QColor grey(0x5C, 0x5C, 0x5C);
    const QColor blue(0x00, 0x4E, 0xEB);
    struct Picture
    {
        const char* name;
        Draw draw;
    };
    const Picture pictures[] = {
        {"selectorArrow", selectorArrow(QColor(0x8C, 0x8C, 0x8C))},
        {"checkMark", checkMark(blue)},
        {"calendar", calendar(grey)},
        {"calendarHover", calendar(blue)},
        {"refresh", refresh(grey)},
        {"refreshHover", refresh(blue)},
    };
    bool ok = true;
    for (const Picture& pic : pictures) {
        const QString base = QString::fromLatin1(pic.name);
        ok = drawSquarePicture(out.filePath(base + QStringLiteral(".png")), 24, 1, pic.draw) && ok;
        ok = drawSquarePicture(out.filePath(base + QStringLiteral("_2.png")), 24, 2, pic.draw) && ok;
    }
    ok = drawThumbnail(out.filePath(QStringLiteral("thumbnail.png")), 1) && ok;
    ok = drawThumbnail(out.filePath(QStringLiteral("thumbnail_2.png")), 2) && ok;
    return ok;
}
