// The pictures of the registration and password-reset pages (the phone
// field's icon, the back button of the title bar), in login/image/login/
// below the resource root. Drawn in a 24-unit square scaled to the canvas;
// each comes ordinary and "_2" at twice the size.
#include <QDir>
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

// A mobile phone: the body, the earpiece slot and the home button.
Draw phone(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(6.5, 2.5, 11, 19), 2.2, 2.2);
        p.drawLine(QPointF(10.5, 5.2), QPointF(13.5, 5.2));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 18.2), 1.3, 1.3);
    };
}

// A chevron pointing left on an optional round background: back to the
// sign-in page.
Draw back(const QColor& color, const QColor& background)
{
    return [=](QPainter& p) {
        if (background.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(background);
            p.drawEllipse(QPointF(12, 12), 11, 11);
        }
        p.setPen(line(color, 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({{14.5, 6}, {8.5, 12}, {14.5, 18}}));
    };
}

} // namespace

bool drawRegisterPictures(const QDir& root)
{
    const QString folder = QStringLiteral("login/image/login");
    root.mkpath(folder);
    const QDir out(root.filePath(folder));
    const QColor grey(0x8C, 0x8C, 0x8C);
    const QColor blue(0x00, 0x4E, 0xEB);
    const QColor dark(0x1F, 0x1F, 0x1F);
    struct Picture
    {
        const char* name;
        Draw draw;
    };
    const Picture pictures[] = {
        {"phone", phone(grey)},
        {"phoneActive", phone(blue)},
        {"back", back(QColor(0x5C, 0x5C, 0x5C), Qt::transparent)},
        {"backHover", back(dark, QColor(0xE3, 0xE3, 0xE5))},
        {"backPressed", back(Qt::white, blue)},
    };
    bool ok = true;
    for (const Picture& pic : pictures) {
        const QString base = QString::fromLatin1(pic.name);
        ok = drawSquarePicture(out.filePath(base + QStringLiteral(".png")), 24, 1, pic.draw) && ok;
        ok = drawSquarePicture(out.filePath(base + QStringLiteral("_2.png")), 24, 2, pic.draw) && ok;
    }
    return ok;
}
