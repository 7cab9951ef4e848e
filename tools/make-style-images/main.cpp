// Draws the pictures the page style sheets name: make-style-images <resource root>
// Each picture comes twice: ordinary, and "_2" at twice the pixel size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <cstdio>

namespace {

// A close cross on a transparent square of 24 x 24 (times scale).
bool drawClose(const QString& path, int scale, const QColor& color, qreal strokeWidth)
{
    const int side = 24 * scale;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the background must be cleared before drawing.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, strokeWidth * scale, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // The strokes keep 7 units from each edge: 7 to 17 of 24 at scale 1, 14 to 34 of 48 at scale
    // 2. The round caps reach slightly beyond.
    const qreal a = 7.0 * scale;
    const qreal b = side - 7.0 * scale;
    p.drawLine(QPointF(a, a), QPointF(b, b));
    p.drawLine(QPointF(a, b), QPointF(b, a));
    p.end();
    return image.save(path, "PNG");
}

} // namespace

int main(int argc, char* argv[])
{
    // Has to precede the QGuiApplication, which chooses its platform when built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make-style-images <resource root>\n");
        return 2;
    }
    const QDir root(QString::fromUtf8(argv[1]));
    const QString folder = QStringLiteral("general/image/general");
    root.mkpath(folder);
    const QDir out(root.filePath(folder));

    // One state of the button: file base name, colour, and stroke width at scale 1. drawClose()
    // scales the width, so 1.8 becomes 3.6 in the "_2" picture.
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
        // Drawing comes before "&& ok", so one failure does not stop the remaining pictures but
        // still makes the exit code 1.
        ok = drawClose(out.filePath(base + QStringLiteral(".png")), 1, c.color, c.width) && ok;
        ok = drawClose(out.filePath(base + QStringLiteral("_2.png")), 2, c.color, c.width) && ok;
    }
    return ok ? 0 : 1;
}
