// The pictures of the sign-in and verification pages (field icons, the
// password eye, the check box, the verification shield), in
// login/image/login/ below the resource root. Drawn in a 24-unit square
// scaled to the canvas; each comes ordinary and "_2" at twice the size.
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

// A head and shoulders.
Draw account(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 8.5), 4.5, 4.5);
        QPainterPath shoulders;
        shoulders.moveTo(4, 21);
        shoulders.cubicTo(4, 15, 8, 14, 12, 14);
        shoulders.cubicTo(16, 14, 20, 15, 20, 21);
        p.drawPath(shoulders);
    };
}

// A padlock.
Draw password(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
        QPainterPath shackle;
        shackle.moveTo(8, 10.5);
        shackle.lineTo(8, 7.5);
        shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        shackle.lineTo(16, 10.5);
        p.drawPath(shackle);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 15.2), 1.6, 1.6);
        p.drawRect(QRectF(11.3, 15.2, 1.4, 3));
    };
}

// An envelope with a check mark: the code sent to the phone or mailbox.
Draw verifyCode(const QColor& color)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(3, 6, 18, 13), 2, 2);
        p.drawPolyline(QPolygonF({{3.5, 7}, {12, 13}, {20.5, 7}}));
    };
}

// An open eye, or a closed one (a lid with lashes).
Draw eye(const QColor& color, bool open)
{
    return [=](QPainter& p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        if (open) {
            QPainterPath outline;
            outline.moveTo(2.5, 12);
            outline.cubicTo(6, 6, 18, 6, 21.5, 12);
            outline.cubicTo(18, 18, 6, 18, 2.5, 12);
            p.drawPath(outline);
            p.setBrush(color);
            p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
        } else {
            QPainterPath lid;
            lid.moveTo(2.5, 10);
            lid.cubicTo(6, 16, 18, 16, 21.5, 10);
            p.drawPath(lid);
            p.drawLine(QPointF(12, 14.5), QPointF(12, 18));
            p.drawLine(QPointF(6.5, 13), QPointF(4.5, 16));
            p.drawLine(QPointF(17.5, 13), QPointF(19.5, 16));
        }
    };
}

// The check box: ticked on the selection blue, empty, or empty with a blue
// border under the pointer.
Draw box(int kind)
{
    return [=](QPainter& p) {
        const QColor blue(0x00, 0x4E, 0xEB);
        if (kind == 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(blue);
            p.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
            p.setPen(line(Qt::white, 2.2));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({{7, 12.5}, {10.5, 16}, {17, 8.5}}));
            return;
        }
        p.setPen(QPen(kind == 2 ? blue : QColor(0xA6, 0xA6, 0xA6), 1.4));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 3, 3);
    };
}

// A shield with a tick: the verification on a new installation.
Draw shield(const QColor& color)
{
    return [=](QPainter& p) {
        QPainterPath outline;
        outline.moveTo(12, 2.5);
        outline.lineTo(20, 5.5);
        outline.lineTo(20, 11);
        outline.cubicTo(20, 16, 16.5, 19.5, 12, 21.5);
        outline.cubicTo(7.5, 19.5, 4, 16, 4, 11);
        outline.lineTo(4, 5.5);
        outline.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(outline);
        p.setPen(line(Qt::white, 2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({{8, 12}, {11, 15}, {16.5, 9}}));
    };
}

} // namespace

bool drawLoginPictures(const QDir& root)
{
    const QString folder = QStringLiteral("login/image/login");
    root.mkpath(folder);
    const QDir out(root.filePath(folder));
    const QColor grey(0x8C, 0x8C, 0x8C);
    const QColor blue(0x00, 0x4E, 0xEB);
    struct Picture
    {
        const char* name;
        Draw draw;
    };
    const Picture pictures[] = {
        {"account", account(grey)},
        {"accountActive", account(blue)},
        {"password", password(grey)},
        {"passwordActive", password(blue)},
        {"verifyCode", verifyCode(grey)},
        {"verifyCodeActive", verifyCode(blue)},
        {"eyeOpen", eye(grey, true)},
        {"eyeClose", eye(grey, false)},
        {"boxChecked", box(0)},
        {"boxUnchecked", box(1)},
        {"boxHover", box(2)},
        {"safeAuth", shield(blue)},
    };
    bool ok = true;
    for (const Picture& pic : pictures) {
        const QString base = QString::fromLatin1(pic.name);
        ok = drawSquarePicture(out.filePath(base + QStringLiteral(".png")), 24, 1, pic.draw) && ok;
        ok = drawSquarePicture(out.filePath(base + QStringLiteral("_2.png")), 24, 2, pic.draw) && ok;
    }
    return ok;
}
