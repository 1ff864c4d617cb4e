// Draws the application's icon and the project files' icon, as SVG for the "scalable" size and
// as PNG at the fixed sizes of the hicolor theme, from one description of their shapes, so the
// two never drift apart.
//
//   make_icons OUT_FOLDER

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <iostream>
#include <variant>
#include <vector>

#include "render/image_codec.h"

namespace {

// Shapes on a 256 × 256 canvas.
struct RoundRect {
    // Canvas units; `r` rounds the corners equally in both directions.
    double x, y, w, h, r;
    QString fill;
    // Empty means no outline, and then `strokeWidth` has no effect.
    QString stroke = {};
    double strokeWidth = 0;
};
struct Circle {
    double cx, cy, r;
    QString fill;
};
struct Path {
    // Every letter and number must stand apart, as in "M 44 12", because png() splits the text at
    // spaces; svg() copies it as it is.
    QString d;  // M/L/Z only
    QString fill;
};
using Shape = std::variant<RoundRect, Circle, Path>;
// The fill "gradient" is the violet diagonal gradient.
const char* kGradientFrom = "#7b5cff";
// Both ends are read by svg() and brush(), so a colour changed here reaches both kinds of output.
const char* kGradientTo = "#3b1fb3";

// Listed from back to front: each shape paints over the ones before it. The card leaves a margin
// of 16 on every side, 16 + 224 + 16 = 256.
const std::vector<Shape> kApp{
    RoundRect{16, 16, 224, 224, 52, "gradient"},
    RoundRect{64, 48, 128, 160, 14, "#ffffff"},
    Circle{128, 110, 42, "#5b3df5"},
    Circle{128, 110, 11, "#ffffff"},
    RoundRect{88, 170, 80, 14, 7, "#ff5fa2"},
};

// The white page lies 8 units inside the violet one (52 to 212 within 44 to 220), which leaves a
// violet border. The folded corner's diagonal, 168,20 to 212,64, follows the white page's cut
// edge, so moving one means moving the other.
const std::vector<Shape> kProjectFile{
    Path{"M 44 12 L 171 12 L 220 61 L 220 244 L 44 244 Z", "#5b3df5"},
    Path{"M 52 20 L 168 20 L 212 64 L 212 236 L 52 236 Z", "#ffffff"},
    Path{"M 168 20 L 168 64 L 212 64 Z", "#d9d2ff"},
    RoundRect{84, 92, 96, 112, 10, "gradient"},
    Circle{132, 136, 26, "#ffffff"},
    Circle{132, 136, 7, "#5b3df5"},
    RoundRect{104, 176, 56, 10, 5, "#ff5fa2"},
};

QString svg(const std::vector<Shape>& shapes) {
    QString out;
    QTextStream s(&out);
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 "
         "256\">\n"
      << "  <defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">"
      << "<stop offset=\"0\" stop-color=\"" << kGradientFrom
      << "\"/><stop offset=\"1\" stop-color=\"" << kGradientTo << "\"/></linearGradient></defs>\n";
    // Turns the word "gradient" into a reference to the definition written above, whose id is `g`;
    // other fills pass through unchanged.
    const auto fill = [](const QString& f) { return f == "gradient" ? QString("url(#g)") : f; };
    for (const Shape& shape : shapes) {
        // A shape that matches no branch would be left out without an error, so a new kind in
        // `Shape` needs a branch both here and in png().
        if (const auto* r = std::get_if<RoundRect>(&shape)) {
            s << "  <rect x=\"" << r->x << "\" y=\"" << r->y << "\" width=\"" << r->w
              << "\" height=\"" << r->h << "\" rx=\"" << r->r << "\" fill=\"" << fill(r->fill)
              << "\"";
            if (!r->stroke.isEmpty())
                s << " stroke=\"" << r->stroke << "\" stroke-width=\"" << r->strokeWidth << "\"";
            s << "/>\n";
        } else if (const auto* c = std::get_if<Circle>(&shape)) {
            s << "  <circle cx=\"" << c->cx << "\" cy=\"" << c->cy << "\" r=\"" << c->r
              << "\" fill=\"" << fill(c->fill) << "\"/>\n";
        } else if (const auto* p = std::get_if<Path>(&shape)) {
            s << "  <path d=\"" << p->d << "\" fill=\"" << fill(p->fill) << "\"/>\n";
        }
    }
    s << "</svg>\n";
    return out;
}

// `scale` stretches the gradient's diagonal over a canvas of 256 × `scale`. png() passes 1 because
// its painter is already scaled; passing the real factor would apply it twice.
QBrush brush(const QString& fill, double scale) {
    if (fill == "none") return Qt::NoBrush;
    if (fill == "gradient") {
        QLinearGradient g(0, 0, 256 * scale, 256 * scale);
        g.setColorAt(0, QColor(kGradientFrom));
        g.setColorAt(1, QColor(kGradientTo));
        return g;
    }
    return QColor(fill);
}

QImage png(const std::vector<Shape>& shapes, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the area outside the shapes must be cleared to come
    // out transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Lets the shapes keep their canvas units at every size: at 16 pixels k is 0.0625, and the
    // 224-unit card becomes 14 pixels wide, from 1 to 15.
    const double k = size / 256.0;
    p.scale(k, k);
    for (const Shape& shape : shapes) {
        // Reset for each shape, or the outline of one rectangle would carry over to the shapes
        // after it.
        p.setPen(Qt::NoPen);
        if (const auto* r = std::get_if<RoundRect>(&shape)) {
            p.setBrush(brush(r->fill, 1));
            if (!r->stroke.isEmpty()) p.setPen(QPen(QColor(r->stroke), r->strokeWidth));
            p.drawRoundedRect(QRectF(r->x, r->y, r->w, r->h), r->r, r->r);
        } else if (const auto* c = std::get_if<Circle>(&shape)) {
            p.setBrush(brush(c->fill, 1));
            p.drawEllipse(QPointF(c->cx, c->cy), c->r, c->r);
        } else if (const auto* path = std::get_if<Path>(&shape)) {
            QPainterPath pp;
            const QStringList words = path->d.split(' ', Qt::SkipEmptyParts);
            // The body moves `i`, not the loop header: one word for the letter, two more for its
            // point. In "M 44 12 L 171 12", M is word 0 and L is word 3.
            for (int i = 0; i < words.size();) {
                const QString op = words[i++];
                // Z has no coordinates, so it must go on to the next letter before the two numbers
                // are read.
                if (op == "Z") {
                    pp.closeSubpath();
                    continue;
                }
                const QPointF pt(words[i].toDouble(), words[i + 1].toDouble());
                i += 2;
                if (op == "M")
                    pp.moveTo(pt);
                else
                    pp.lineTo(pt);
            }
            p.setBrush(brush(path->fill, 1));
            p.drawPath(pp);
        }
    }
    return image;
}

bool write(const QString& path, const QString& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(text.toUtf8());
    return true;
}

// Through the application's own PNG writer, as every PNG it makes.
bool writePng(const QString& path, const QImage& image) {
    // The file is opened only once encoding has succeeded, so a failed encode leaves an existing
    // icon untouched. A short write also counts as failure.
    const auto png = murafel::encodeImage(image, murafel::ImageEncoding::Png, 100);
    QFile f(path);
    return png && f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char*>(png->data()), qint64(png->size())) ==
               qint64(png->size());
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which chooses its platform plugin when built;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "uso: make_icons CARPETA\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    struct Icon {
        const std::vector<Shape>& shapes;
        const char* context;
        const char* name;
    };
    // In the second name a dash takes the place of the slash in the MIME type, as icon themes
    // expect.
    const Icon icons[] = {{kApp, "apps", "com.murafel.app"},
                          {kProjectFile, "mimetypes", "application-vnd.murafel.project+zip"}};
    for (const Icon& icon : icons) {
        // Makes missing parents too and accepts a folder that already exists.
        QDir().mkpath(out + "/scalable/" + icon.context);
        if (!write(out + "/scalable/" + icon.context + "/" + icon.name + ".svg", svg(icon.shapes)))
            return 1;
        for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
            // Both %1 marks take the same number, so 48 gives "/48x48/" followed by the context.
            const QString dir = out + QString("/%1x%1/").arg(size) + icon.context;
            QDir().mkpath(dir);
            // The first failure ends the run with 1; icons already written stay in place.
            if (!writePng(dir + "/" + icon.name + ".png", png(icon.shapes, size))) return 1;
        }
    }
    return 0;
}
