// Draws the pictures the page style sheets name: make-style-images <resource root>
// Each picture comes twice: ordinary, and "_2" at twice the pixel size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include <cstdio>

#include "devicemanagerimages.h"
#include "devicesettingsimages.h"
#include "messageinfoimages.h"
#include "picturefile.h"
// These functions are declared by hand, so a parameter list changed in a definition is noticed
// only when the program is linked.
bool drawDeviceListPictures(const QDir& root); // devicelistimages.cpp
bool drawCardPlayBackPictures(const QDir& root); // cardplaybackimages.cpp
bool drawCloudPlayBackPictures(const QDir& root); // cloudplaybackimages.cpp
bool drawLoginPictures(const QDir& root); // loginimages.cpp
bool drawRegisterPictures(const QDir& root); // registerimages.cpp

namespace {

// A close cross on a transparent square of 24 x 24 (times scale).
bool drawClose(const QString& path, int scale, const QColor& color, qreal strokeWidth)
{
    // The painter is not scaled here, so every length below has to be multiplied by scale itself,
    // the stroke width included.
    const int side = 24 * scale;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, strokeWidth * scale, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const qreal a = 7.0 * scale;
    // The cross keeps 7 units from each edge: it runs from 7 to 17 at scale 1 and from 14 to 34 at
    // scale 2.
    const qreal b = side - 7.0 * scale;
    p.drawLine(QPointF(a, a), QPointF(b, b));
    p.drawLine(QPointF(a, b), QPointF(b, a));
    p.end();
    // The format is given explicitly, so it does not depend on the suffix of path. PNG keeps the
    // transparent ground.
    return image.save(path, "PNG");
}

// The icons of the video pages, drawn on a transparent canvas of w x h
// (times scale) in a 24-unit coordinate system scaled to the canvas.
enum class Icon {
    Play,
    Pause,
    SoundOn,
    SoundOff,
    Snapshot,
    Record,
    Talk,
    PanTilt,
    FullScreen,
    Previous,
    Next,
    MenuArrow,
    Cross,
};

// Paints in 24-unit coordinates and relies on the caller to have scaled the painter. The pen and
// brush it sets are not restored.
void drawIcon(QPainter& p, Icon icon, const QColor& color)
{
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // The outlined icons count on this empty brush; the filled ones set their own in their case.
    p.setBrush(Qt::NoBrush);
    // There is no default: an Icon value without a case would draw nothing, and its blank file
    // would still count as written.
    switch (icon) {
    case Icon::Play: {
        p.setBrush(color);
        const QPointF tri[] = {{8, 5}, {19, 12}, {8, 19}};
        p.drawPolygon(tri, 3);
        break;
    }
    case Icon::Pause:
        // The pen adds 0.9 units on every side, so each bar of 3 comes out 4.8 wide, and the gap
        // between them shrinks from 4 to 2.2.
        p.setBrush(color);
        p.drawRect(QRectF(7, 5, 3, 14));
        p.drawRect(QRectF(14, 5, 3, 14));
        break;
    case Icon::SoundOn:
    // Both states share the loudspeaker body, so it stays in place when the two pictures are
    // swapped; only the part right of it differs.
    case Icon::SoundOff: {
        p.setBrush(color);
        const QPointF body[] = {{4, 9}, {8, 9}, {13, 5}, {13, 19}, {8, 15}, {4, 15}};
        p.drawPolygon(body, 6);
        p.setBrush(Qt::NoBrush);
        if (icon == Icon::SoundOn) {
            // From -60 degrees over 120 degrees is the part of the ellipse facing right, evenly
            // above and below y = 12. The two waves end at x = 17 and x = 21.
            p.drawArc(QRectF(11, 8, 6, 8), -60 * 16, 120 * 16);
            p.drawArc(QRectF(11, 5, 10, 14), -60 * 16, 120 * 16);
        } else {
            p.drawLine(QPointF(16, 9), QPointF(21, 15));
            p.drawLine(QPointF(16, 15), QPointF(21, 9));
        }
        break;
    }
    case Icon::Snapshot:
        p.drawRoundedRect(QRectF(3, 7, 18, 12), 2, 2);
        p.drawLine(QPointF(8, 7), QPointF(10, 4));
        p.drawLine(QPointF(10, 4), QPointF(14, 4));
        p.drawLine(QPointF(14, 4), QPointF(16, 7));
        p.drawEllipse(QPointF(12, 13), 3.5, 3.5);
        break;
    case Icon::Record:
        p.drawRoundedRect(QRectF(3, 7, 13, 10), 2, 2);
        p.setBrush(color);
        {
            const QPointF lens[] = {{16, 11}, {21, 8}, {21, 16}, {16, 13}};
            p.drawPolygon(lens, 4);
        }
        break;
    case Icon::Talk:
        p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        // Starting at 180 degrees and turning anticlockwise by 180 gives the lower half, a cradle
        // whose lowest point, y = 17, is where the stem begins.
        p.drawArc(QRectF(6, 6, 12, 11), 180 * 16, 180 * 16);
        p.drawLine(QPointF(12, 17), QPointF(12, 21));
        p.drawLine(QPointF(8, 21), QPointF(16, 21));
        break;
    case Icon::PanTilt:
        // The ring has to be drawn before the brush is set: filled, it would be a solid disc in
        // the same colour as the arrows and hide them.
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.setBrush(color);
        {
            const QPointF up[] = {{12, 5}, {14.5, 8}, {9.5, 8}};
            const QPointF down[] = {{12, 19}, {14.5, 16}, {9.5, 16}};
            const QPointF left[] = {{5, 12}, {8, 9.5}, {8, 14.5}};
            const QPointF right[] = {{19, 12}, {16, 9.5}, {16, 14.5}};
            p.drawPolygon(up, 3);
            p.drawPolygon(down, 3);
            p.drawPolygon(left, 3);
            p.drawPolygon(right, 3);
        }
        p.drawEllipse(QPointF(12, 12), 1.5, 1.5);
        break;
    case Icon::FullScreen:
        p.drawPolyline(QPolygonF({{4, 9}, {4, 4}, {9, 4}}));
        p.drawPolyline(QPolygonF({{15, 4}, {20, 4}, {20, 9}}));
        p.drawPolyline(QPolygonF({{20, 15}, {20, 20}, {15, 20}}));
        p.drawPolyline(QPolygonF({{9, 20}, {4, 20}, {4, 15}}));
        break;
    case Icon::Previous:
        p.drawPolyline(QPolygonF({{15, 5}, {8, 12}, {15, 19}}));
        break;
    case Icon::Next:
        p.drawPolyline(QPolygonF({{9, 5}, {16, 12}, {9, 19}}));
        break;
    case Icon::MenuArrow:
        p.drawPolyline(QPolygonF({{6, 9}, {12, 15}, {18, 9}}));
        break;
    case Icon::Cross:
        p.drawLine(QPointF(7, 7), QPointF(17, 17));
        p.drawLine(QPointF(7, 17), QPointF(17, 7));
        break;
    }
}

bool drawIconFile(const QString& path, int scale, Icon icon, const QColor& color)
{
    // Capturing by reference is enough, since drawSquarePicture() calls the function before it
    // returns.
    return drawSquarePicture(path, 24, scale, [&](QPainter& p) { drawIcon(p, icon, color); });
}

// The pan-tilt pad: a round pad of 94 x 94 with an arrow on each axis.
bool drawPad(const QString& path, int scale)
{
    const int side = 94 * scale;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setPen(QPen(QColor(0xD9, 0xD9, 0xD9), 1));
    p.setBrush(QColor(0xFF, 0xFF, 0xFF, 235));
    // The half-unit inset leaves room for half of the 1-unit pen, so the border reaches from 0 to
    // 94 and is not cut off at the edge.
    p.drawEllipse(QRectF(0.5, 0.5, 93, 93));
    p.setBrush(QColor(0xF4, 0xF4, 0xF4));
    p.drawEllipse(QPointF(47, 47), 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5C, 0x5C, 0x5C));
    // The arrows mirror each other about the centre at 47: the tip at 8 has its counterpart at 94
    // - 8 = 86. drawPadZone() repeats these positions, so both have to change together.
    const QPointF up[] = {{47, 8}, {53, 15}, {41, 15}};
    const QPointF down[] = {{47, 86}, {53, 79}, {41, 79}};
    const QPointF left[] = {{8, 47}, {15, 41}, {15, 53}};
    const QPointF right[] = {{86, 47}, {79, 41}, {79, 53}};
    p.drawPolygon(up, 3);
    p.drawPolygon(down, 3);
    p.drawPolygon(left, 3);
    p.drawPolygon(right, 3);
    p.end();
    return image.save(path, "PNG");
}

// A pressed zone of the pad (w x h), its arrow in the selection blue on a
// light blue patch, the pad's curve toward the outside.
bool drawPadZone(const QString& path, int scale, int direction)
{
    // The direction is 0 for left, 1 for up, 2 for right and 3 for down; any other value is
    // treated as right. Up and down are 67 wide and 47 high, the other two the reverse, 47 being
    // half of the pad's 94.
    const bool vertical = direction == 1 || direction == 3;
    const int w = vertical ? 67 : 47;
    const int h = vertical ? 47 : 67;
    QImage image(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    // The zone's part of the pad circle (centre at the pad's centre).
    QPointF centre;
    // The pad's centre lies in the middle of the zone's inner edge. For up that is the bottom
    // edge, (33.5, 47), so the image holds only the upper part of the circle and cuts off the
    // rest.
    switch (direction) {
    case 1:
        centre = QPointF(33.5, 47);
        break;
    case 3:
        centre = QPointF(33.5, 0);
        break;
    case 0:
        centre = QPointF(47, 33.5);
        break;
    default:
        centre = QPointF(0, 33.5);
        break;
    }
    QPainterPath circle;
    circle.addEllipse(centre, 46.5, 46.5);
    QPainterPath inner;
    inner.addEllipse(centre, 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x00, 0x4E, 0xEB, 40));
    // Taking out the radius of 16 keeps the patch off the pad's middle disc, which has the same
    // radius in drawPad().
    p.drawPath(circle.subtracted(inner));
    p.setBrush(QColor(0x00, 0x4E, 0xEB));
    QPolygonF arrow;
    // Each arrow has to cover the one on the pad. The down zone starts at the pad's y = 47, so its
    // tip at 39 lands on 47 + 39 = 86, as in drawPad().
    switch (direction) {
    case 1:
        arrow << QPointF(33.5, 8) << QPointF(39.5, 15) << QPointF(27.5, 15);
        break;
    case 3:
        arrow << QPointF(33.5, 39) << QPointF(39.5, 32) << QPointF(27.5, 32);
        break;
    case 0:
        arrow << QPointF(8, 33.5) << QPointF(15, 27.5) << QPointF(15, 39.5);
        break;
    default:
        arrow << QPointF(39, 33.5) << QPointF(32, 27.5) << QPointF(32, 39.5);
        break;
    }
    p.drawPolygon(arrow);
    p.end();
    return image.save(path, "PNG");
}

bool drawVideoPagePictures(const QDir& root)
{
    const QString folder = QStringLiteral("videoPage/image/videoPage");
    root.mkpath(folder);
    const QDir out(root.filePath(folder));
    const QColor grey(0x5C, 0x5C, 0x5C);
    const QColor blue(0x00, 0x4E, 0xEB);
    const QColor white(0xFF, 0xFF, 0xFF);
    struct Picture
    {
        const char* name;
        Icon icon;
        QColor color;
    };
    // A state that differs only in colour reuses the same Icon: "record" and "recordOn" have one
    // shape, in grey and in blue.
    const Picture pictures[] = {
        {"play", Icon::Play, grey},
        {"pause", Icon::Pause, grey},
        {"soundOn", Icon::SoundOn, grey},
        {"soundOff", Icon::SoundOff, grey},
        {"snapshot", Icon::Snapshot, grey},
        {"record", Icon::Record, grey},
        {"recordOn", Icon::Record, blue},
        {"talk", Icon::Talk, grey},
        {"talkOn", Icon::Talk, blue},
        {"panTilt", Icon::PanTilt, grey},
        {"panTiltOn", Icon::PanTilt, blue},
        {"fullScreen", Icon::FullScreen, grey},
        {"previousPage", Icon::Previous, grey},
        {"nextPage", Icon::Next, grey},
        {"menuArrow", Icon::MenuArrow, grey},
        {"hoverClose", Icon::Cross, white},
        {"padClose", Icon::Cross, grey},
    };
    bool ok = true;
    for (const Picture& pic : pictures) {
        const QString base = QString::fromLatin1(pic.name);
        // Drawing comes before && ok, so every picture is tried even after a failure, and one
        // failed write is enough to make the result false.
        ok = drawIconFile(out.filePath(base + QStringLiteral(".png")), 1, pic.icon, pic.color) && ok;
        ok = drawIconFile(out.filePath(base + QStringLiteral("_2.png")), 2, pic.icon, pic.color) && ok;
    }
    ok = drawPad(out.filePath(QStringLiteral("ptzPad.png")), 1) && ok;
    ok = drawPad(out.filePath(QStringLiteral("ptzPad_2.png")), 2) && ok;
    // The order is that of drawPadZone()'s direction, as the index is passed on as it is; swapping
    // two names would put the wrong arrow in a file.
    const char* zones[] = {"ptzLeftPressed", "ptzUpPressed", "ptzRightPressed", "ptzDownPressed"};
    for (int d = 0; d < 4; ++d) {
        const QString base = QString::fromLatin1(zones[d]);
        ok = drawPadZone(out.filePath(base + QStringLiteral(".png")), 1, d) && ok;
        ok = drawPadZone(out.filePath(base + QStringLiteral("_2.png")), 2, d) && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    // This has to come before the application object, which loads its platform plugin when it is
    // built. With "offscreen" the tool also runs on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application object is built, because Qt takes the options it knows out of
    // argc and argv; what remains at index 1 is the root. Exit code 2 means wrong usage, 1 a
    // failed picture.
    if (argc < 2) {
        std::fprintf(stderr, "usage: make-style-images <resource root>\n");
        return 2;
    }
    const QDir root(QString::fromUtf8(argv[1]));
    const QString folder = QStringLiteral("general/image/general");
    // Creates missing parent directories too, so the resource root itself need not exist yet.
    root.mkpath(folder);
    const QDir out(root.filePath(folder));

    struct Cross
    {
        const char* name;
        QColor color;
        qreal width;
    };
    const Cross crosses[] = {
        {"closeBtn", QColor(0x5C, 0x5C, 0x5C), 1.8},
        {"closeHover", QColor(0x1F, 0x1F, 0x1F), 2.2},
        {"closePressed", QColor(0xFF, 0xFF, 0xFF), 2.2},
    };
    bool ok = true;
    for (const Cross& c : crosses) {
        const QString base = QString::fromLatin1(c.name);
        ok = drawClose(out.filePath(base + QStringLiteral(".png")), 1, c.color, c.width) && ok;
        ok = drawClose(out.filePath(base + QStringLiteral("_2.png")), 2, c.color, c.width) && ok;
    }
    ok = drawDeviceListPictures(root) && ok;
    ok = drawVideoPagePictures(root) && ok;
    ok = drawDeviceSettingsPictures(root) && ok;
    ok = drawDeviceManagerPictures(root) && ok;
    ok = drawMessageInfoPictures(root) && ok;
    ok = drawCardPlayBackPictures(root) && ok;
    ok = drawCloudPlayBackPictures(root) && ok;
    // This call and drawRegisterPictures() write into the same folder, so their picture names must
    // differ, or the later one would overwrite the earlier.
    ok = drawLoginPictures(root) && ok;
    ok = drawRegisterPictures(root) && ok;
    return ok ? 0 : 1;
}
