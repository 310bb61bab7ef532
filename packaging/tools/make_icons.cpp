// Draws the program's icon: the scalable SVG and PNGs of the usual sizes, both from the one
// description below so they never drift apart.
//   make_icons OUTDIR   writes OUTDIR/scalable/apps/zftool.svg and OUTDIR/NxN/apps/zftool.png
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kView = 64.0;  // the drawing's own square
const char* const kBackground = "#1f2a36";
const char* const kFrame = "#3d5166";
const char* const kDigital = "#4cd964";
const char* const kAnalog = "#ffb400";

// A square wave across the upper half: the logic channel.
QPolygonF digitalTrace() {
    return QPolygonF({{11, 30}, {19, 30}, {19, 15}, {29, 15}, {29, 30}, {37, 30}, {37, 15},
                      {45, 15}, {45, 30}, {53, 30}});
}

// One and a half periods of a sine across the lower half: the scope channel.
QPolygonF analogTrace() {
    QPolygonF p;
    for (int i = 0; i <= 42; ++i) {
        const double x = 11 + i;
        p << QPointF(x, 45 - 7 * std::sin(i * 3 * M_PI / 42));
    }
    return p;
}

QString points(const QPolygonF& poly) {
    QStringList parts;
    for (const QPointF& pt : poly)
        parts << QString::number(pt.x(), 'f', 2) + "," + QString::number(pt.y(), 'f', 2);
    return parts.join(' ');
}

QString svgText() {
    return QString(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" "
               "viewBox=\"0 0 64 64\">\n"
               "  <rect x=\"3\" y=\"3\" width=\"58\" height=\"58\" rx=\"11\" fill=\"%1\" "
               "stroke=\"%2\" stroke-width=\"2\"/>\n"
               "  <polyline points=\"%3\" fill=\"none\" stroke=\"%4\" stroke-width=\"4\" "
               "stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n"
               "  <polyline points=\"%5\" fill=\"none\" stroke=\"%6\" stroke-width=\"3.5\" "
               "stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n"
               "</svg>\n")
        .arg(kBackground, kFrame, points(digitalTrace()), kDigital, points(analogTrace()),
             kAnalog);
}

QImage render(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kView, size / kView);
    p.setPen(QPen(QColor(kFrame), 2));
    p.setBrush(QColor(kBackground));
    p.drawRoundedRect(QRectF(3, 3, 58, 58), 11, 11);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(kDigital), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(digitalTrace());
    p.setPen(QPen(QColor(kAnalog), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(analogTrace());
    return img;
}

bool writeText(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons OUTDIR\n");
        return 2;
    }
    // Painting shapes into images needs no application object and no display.
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath("scalable/apps") || !writeText(out.filePath("scalable/apps/zftool.svg"), svgText())) {
        std::fprintf(stderr, "make_icons: cannot write the SVG icon\n");
        return 1;
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QString("%1x%1/apps").arg(size);
        if (!out.mkpath(dir) || !render(size).save(out.filePath(dir + "/zftool.png"))) {
            std::fprintf(stderr, "make_icons: cannot write the %dx%d icon\n", size, size);
            return 1;
        }
    }
    return 0;
}
