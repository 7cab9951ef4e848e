// Draws the placeholder pictures the program ships, and the alarm pictures the
// demo's cloud simulator serves: make-images <resource root> [<alarm pictures folder>]
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

namespace {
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
    p.end();
    return image.save(path, "PNG");
}

// The update dialog's product picture: the lens of the splash on a rounded
// square of its blue, size x size pixels.
bool drawWindowIcon(const QString& path, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 64.0;
    QLinearGradient g(0, 0, size, size);
    g.setColorAt(0, QColor(0x00, 0x4E, 0xEB));
    g.setColorAt(1, QColor(0x00, 0x2A, 0x80));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2 * s, 2 * s, 60 * s, 60 * s), 14 * s, 14 * s);
    const QPointF centre(32 * s, 32 * s);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawEllipse(centre, 21 * s, 21 * s);
    p.setBrush(QColor(0x00, 0x4E, 0xEB));
    p.drawEllipse(centre, 12 * s, 12 * s);
    p.setBrush(QColor(0x00, 0x2A, 0x80));
    p.drawEllipse(centre, 6 * s, 6 * s);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(28 * s, 28 * s), 3 * s, 3 * s);
    // The status light.
    p.setBrush(QColor(0x3D, 0xDC, 0x84));
    p.drawEllipse(QPointF(50 * s, 14 * s), 3.5 * s, 3.5 * s);
    p.end();
    return image.save(path, "PNG");
}

// "<n>.png": the number large on a ground of its own colour, a camera's
// time stamp bar below.
bool drawAlarmPicture(const QString& path, int n)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((n * 47) % 360, 170, 170));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(130);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 10, 320, 180), Qt::AlignCenter, QString::number(n));
    p.fillRect(QRect(0, 200, 320, 40), QColor(0, 0, 0, 120));
    font.setPixelSize(20);
    font.setBold(false);
    p.setFont(font);
    p.drawText(QRect(12, 200, 296, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ALARM %1").arg(n));
    p.end();
    return image.save(path, "PNG");
}

// The pictures of the demo's alarm messages (its first camera has 40 a day).
constexpr int kAlarmPictures = 40;
} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make-images <resource root> [<alarm pictures folder>]\n");
        return 2;
    }
    const QDir root(QString::fromUtf8(argv[1]));
    root.mkpath(QStringLiteral("app/image/app"));
    bool ok = drawSplash(root.filePath(QStringLiteral("app/image/app/corvaneLoading.png")), 1);
    ok = drawSplash(root.filePath(QStringLiteral("app/image/app/corvaneLoading_2.png")), 2) && ok;
    root.mkpath(QStringLiteral("images"));
    ok = drawWindowIcon(root.filePath(QStringLiteral("images/corvaneWindowIcon.png")), 64) && ok;
    if (argc > 2) {
        const QDir alarms(QString::fromUtf8(argv[2]));
        alarms.mkpath(QStringLiteral("."));
        for (int n = 1; n <= kAlarmPictures; ++n)
            ok = drawAlarmPicture(alarms.filePath(QStringLiteral("%1.png").arg(n)), n) && ok;
    }
    return ok ? 0 : 1;
}
