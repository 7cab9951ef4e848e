// The pictures of the device list and the LAN search window, in
// general/image/device/ below the resource root.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include "picturefile.h"

namespace {

enum class DevicePicture { Camera, ArrowDown, ArrowRight };

void drawDevicePicture(QPainter& p, DevicePicture picture, const QColor& color)
{
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (picture) {
    case DevicePicture::Camera:
        // A dome camera on its stand.
        p.drawEllipse(QPointF(12, 10), 7.5, 6.5);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 10), 2.6, 2.6);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(12, 16.5), QPointF(12, 19.5));
        p.drawLine(QPointF(7, 20.5), QPointF(17, 20.5));
        break;
    case DevicePicture::ArrowDown:
        p.drawPolyline(QPolygonF({{6, 9}, {12, 15}, {18, 9}}));
        break;
    case DevicePicture::ArrowRight:
        p.drawPolyline(QPolygonF({{9, 6}, {15, 12}, {9, 18}}));
        break;
    }
}

bool drawDevicePictureFile(const QString& path, int scale, DevicePicture picture, const QColor& color)
{
    return drawSquarePicture(path, 24, scale, [&](QPainter& p) { drawDevicePicture(p, picture, color); });
}

// The LAN search's "nothing found": a camera under a magnifier, 96 x 96.
bool drawLanEmpty(const QString& path, int scale)
{
    const int side = 96 * scale;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xEE, 0xF3, 0xFD));
    p.drawEllipse(QPointF(48, 48), 46, 46);
    p.save();
    p.translate(20, 18);
    p.scale(2.0, 2.0);
    drawDevicePicture(p, DevicePicture::Camera, QColor(0xA6, 0xB8, 0xD9));
    p.restore();
    p.setPen(QPen(QColor(0x00, 0x4E, 0xEB), 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(56, 56), 14, 14);
    p.drawLine(QPointF(66, 66), QPointF(78, 78));
    p.end();
    return image.save(path, "PNG");
}

} // namespace

bool drawDeviceListPictures(const QDir& root)
{
    const QString folder = QStringLiteral("general/image/device");
    root.mkpath(folder);
    const QDir out(root.filePath(folder));
    struct Picture
    {
        const char* name;
        DevicePicture picture;
        QColor color;
    };
    const Picture pictures[] = {
        {"cameraOnLine", DevicePicture::Camera, QColor(0x33, 0x33, 0x33)},
        {"cameraOffLine", DevicePicture::Camera, QColor(0xB0, 0xB0, 0xB0)},
        {"cameraSelected", DevicePicture::Camera, QColor(0x00, 0x4E, 0xEB)},
        {"arrowExpanded", DevicePicture::ArrowDown, QColor(0x5C, 0x5C, 0x5C)},
        {"arrowCollapsed", DevicePicture::ArrowRight, QColor(0x5C, 0x5C, 0x5C)},
    };
    bool ok = true;
    for (const Picture& pic : pictures) {
        const QString base = QString::fromLatin1(pic.name);
        ok = drawDevicePictureFile(out.filePath(base + QStringLiteral(".png")), 1, pic.picture, pic.color) && ok;
        ok = drawDevicePictureFile(out.filePath(base + QStringLiteral("_2.png")), 2, pic.picture, pic.color) && ok;
    }
    ok = drawLanEmpty(out.filePath(QStringLiteral("lanEmpty.png")), 1) && ok;
    ok = drawLanEmpty(out.filePath(QStringLiteral("lanEmpty_2.png")), 2) && ok;
    return ok;
}
