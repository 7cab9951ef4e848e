// Draws the placeholder pictures the program ships: make-images <resource root>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>

namespace {
// Paints one splash picture, with every coordinate multiplied by scale: 1 gives 420 x 220 pixels,
// 2 gives 840 x 440 with the same layout. Returns whether the PNG was written.
bool drawSplash(const QString& path, int scale)
{
    QImage image(420 * scale, 220 * scale, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, image.width(), image.height());
    g.setColorAt(0, QColor(0x00, 0x4E, 0xEB));
    g.setColorAt(1, QColor(0x00, 0x2A, 0x80));
    p.fillRect(image.rect(), g);
    // A camera lens.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    // The point is the centre and the sizes are radii. The blue disc of radius 24 drawn over this
    // one of 42 leaves a ring 18 wide.
    p.drawEllipse(QPointF(80 * scale, 110 * scale), 42 * scale, 42 * scale);
    p.setBrush(QColor(0x00, 0x4E, 0xEB));
    p.drawEllipse(QPointF(80 * scale, 110 * scale), 24 * scale, 24 * scale);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(72 * scale, 102 * scale), 6 * scale, 6 * scale);
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(34 * scale);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(140 * scale, 70 * scale, 270 * scale, 50 * scale), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("CorvaneSentra"));
    font.setPixelSize(14 * scale);
    font.setBold(false);
    p.setFont(font);
    p.drawText(QRect(142 * scale, 120 * scale, 270 * scale, 30 * scale), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Loading..."));
    // Ends painting before the image is saved.
    p.end();
    return image.save(path, "PNG");
}
}

int main(int argc, char* argv[])
{
    // Must be set before the QGuiApplication is built, which picks the platform then; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make-images <resource root>\n");
        return 2;
    }
    const QDir root(QString::fromUtf8(argv[1]));
    // QImage::save() does not create missing folders.
    root.mkpath(QStringLiteral("app/image/app"));
    bool ok = drawSplash(root.filePath(QStringLiteral("app/image/app/corvaneLoading.png")), 1);
    // The call stands before "&& ok", so the second picture is drawn even if the first failed.
    ok = drawSplash(root.filePath(QStringLiteral("app/image/app/corvaneLoading_2.png")), 2) && ok;
    return ok ? 0 : 1;
}
