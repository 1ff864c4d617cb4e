/*
 * Builds icons that are drawn with painter strokes at the size asked for, instead of being scaled
 * from stored images. Each icon is a drawing function held by an icon engine. The engine prepares
 * the pen, an empty brush and a slightly inset rectangle, calls the function, and then restores
 * the painter. Drawings place their points as fractions of that rectangle, so one description
 * serves every size. Glyphs, caller-supplied drawings and page-format sketches all take this same
 * path.
 */
#include "ui/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

#include "ui/style.h"

namespace murafel::ui {

namespace {

using Draw = std::function<void(QPainter&, const QRectF&)>;

// Holds a drawing by value and runs it at each paint, possibly long after the icon was made. The
// function must not be empty, as calling an empty std::function throws.
class VectorIcon : public QIconEngine {
  public:
    explicit VectorIcon(Draw draw) : draw_(std::move(draw)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        if (rect.isEmpty()) return;
        // Drawings may change the brush or the transform, as the format sketch and the redo arrow
        // do; the restore at the end undoes that for whoever paints next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QColor ink = mode == QIcon::Disabled ? QColor(0xa9, 0xa8, 0xb0) : colour::ink;
        // The stroke grows with the icon but never gets thinner than 1.4: a height of 24 gives 2,
        // while 16 would give 1.33 and is raised to 1.4.
        QPen pen(ink, std::max(1.4, rect.height() / 12.0), Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // One unit is left free on each side so that strokes along the edge aren't cut off.
        draw_(*painter, QRectF(rect).adjusted(1, 1, -1, -1));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // A button squeezed to nothing (a window made very small) asks for an empty icon: a
        // painter on an empty pixmap would only complain on the error output.
        if (size.isEmpty() || !(scale > 0)) return QPixmap();
        QPixmap pm(size * scale);
        // A new pixmap's content is undefined until it is filled.
        pm.fill(Qt::transparent);
        // Set before the painter opens, so that painting uses logical units. A size of 16 by 16 at
        // scale 2 has 32 by 32 pixels, yet paint still gets a 16 by 16 rectangle and the strokes
        // come out twice as fine.
        pm.setDevicePixelRatio(scale);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new VectorIcon(draw_); }

  private:
    Draw draw_;
};

// Turns fractions into a point of r, with y growing downwards. In a 16 by 16 icon the inset
// rectangle starts at 1 and is 14 wide, so 0.5, 0.5 gives 8, 8.
QPointF at(const QRectF& r, double x, double y) {
    return {r.left() + x * r.width(), r.top() + y * r.height()};
}

// Runs from the lower left over the top to the lower right in three curves; closing the path draws
// the flat base. The cloud glyphs share it and add their mark on top, which shows because the
// cloud isn't filled.
void cloud(QPainter& p, const QRectF& r) {
    QPainterPath path;
    path.moveTo(at(r, 0.25, 0.75));
    path.cubicTo(at(r, 0.02, 0.75), at(r, 0.05, 0.42), at(r, 0.3, 0.45));
    path.cubicTo(at(r, 0.33, 0.2), at(r, 0.68, 0.15), at(r, 0.72, 0.42));
    path.cubicTo(at(r, 0.98, 0.4), at(r, 0.98, 0.75), at(r, 0.75, 0.75));
    path.closeSubpath();
    p.drawPath(path);
}

// Picks the drawing for a glyph. The functions run later, so they capture by value what they need.
Draw drawing(Glyph glyph) {
    switch (glyph) {
        case Glyph::Back:
            return [](QPainter& p, const QRectF& r) {
                p.drawLine(at(r, 0.2, 0.5), at(r, 0.8, 0.5));
                p.drawPolyline(QPolygonF{at(r, 0.45, 0.25), at(r, 0.2, 0.5), at(r, 0.45, 0.75)});
            };
        case Glyph::Undo:
        case Glyph::Redo: {
            const bool redo = glyph == Glyph::Redo;
            return [redo](QPainter& p, const QRectF& r) {
                // Redo is the undo arrow mirrored about the vertical centre line: x becomes twice
                // the centre minus x. With the centre at 8, a point at 4 lands at 12. The engine's
                // restore removes the mirroring.
                if (redo) {
                    p.translate(r.center());
                    p.scale(-1, 1);
                    p.translate(-r.center());
                }
                QPainterPath path;
                path.moveTo(at(r, 0.25, 0.4));
                path.lineTo(at(r, 0.6, 0.4));
                path.cubicTo(at(r, 0.9, 0.4), at(r, 0.9, 0.8), at(r, 0.6, 0.8));
                path.lineTo(at(r, 0.35, 0.8));
                p.drawPath(path);
                p.drawPolyline(QPolygonF{at(r, 0.4, 0.22), at(r, 0.22, 0.4), at(r, 0.4, 0.58)});
            };
        }
        case Glyph::Close:
            return [](QPainter& p, const QRectF& r) {
                p.drawLine(at(r, 0.27, 0.27), at(r, 0.73, 0.73));
                p.drawLine(at(r, 0.73, 0.27), at(r, 0.27, 0.73));
            };
        case Glyph::Trash:
            return [](QPainter& p, const QRectF& r) {
                p.drawLine(at(r, 0.2, 0.28), at(r, 0.8, 0.28));
                p.drawLine(at(r, 0.42, 0.18), at(r, 0.58, 0.18));
                p.drawPolyline(QPolygonF{at(r, 0.28, 0.32), at(r, 0.32, 0.82), at(r, 0.68, 0.82),
                                         at(r, 0.72, 0.32)});
            };
        case Glyph::Cloud:
            return cloud;
        case Glyph::CloudOff:
            return [](QPainter& p, const QRectF& r) {
                cloud(p, r);
                p.drawLine(at(r, 0.15, 0.15), at(r, 0.85, 0.85));
            };
        case Glyph::CloudOk:
            return [](QPainter& p, const QRectF& r) {
                cloud(p, r);
                p.drawPolyline(QPolygonF{at(r, 0.38, 0.58), at(r, 0.47, 0.66), at(r, 0.63, 0.5)});
            };
        case Glyph::CloudUp:
            return [](QPainter& p, const QRectF& r) {
                cloud(p, r);
                p.drawLine(at(r, 0.5, 0.68), at(r, 0.5, 0.48));
                p.drawPolyline(QPolygonF{at(r, 0.41, 0.56), at(r, 0.5, 0.47), at(r, 0.59, 0.56)});
            };
        case Glyph::Alert:
            return [](QPainter& p, const QRectF& r) {
                p.drawPolygon(QPolygonF{at(r, 0.5, 0.15), at(r, 0.88, 0.82), at(r, 0.12, 0.82)});
                p.drawLine(at(r, 0.5, 0.4), at(r, 0.5, 0.6));
                // With the pen's round cap, a single point comes out as a dot as wide as the
                // stroke.
                p.drawPoint(at(r, 0.5, 0.71));
            };
        case Glyph::Folder:
            return [](QPainter& p, const QRectF& r) {
                p.drawPolygon(QPolygonF{at(r, 0.15, 0.28), at(r, 0.42, 0.28), at(r, 0.5, 0.38),
                                        at(r, 0.85, 0.38), at(r, 0.85, 0.78), at(r, 0.15, 0.78)});
            };
        case Glyph::Device:
            return [](QPainter& p, const QRectF& r) {
                p.drawRoundedRect(QRectF(at(r, 0.15, 0.22), at(r, 0.85, 0.65)), 2, 2);
                p.drawLine(at(r, 0.35, 0.8), at(r, 0.65, 0.8));
            };
        case Glyph::Caret:
            return [](QPainter& p, const QRectF& r) {
                p.drawPolyline(QPolygonF{at(r, 0.3, 0.4), at(r, 0.5, 0.6), at(r, 0.7, 0.4)});
            };
        case Glyph::Plus:
            return [](QPainter& p, const QRectF& r) {
                p.drawLine(at(r, 0.5, 0.25), at(r, 0.5, 0.75));
                p.drawLine(at(r, 0.25, 0.5), at(r, 0.75, 0.5));
            };
        case Glyph::Minus:
            return [](QPainter& p, const QRectF& r) {
                p.drawLine(at(r, 0.25, 0.5), at(r, 0.75, 0.5));
            };
        case Glyph::Search:
            return [](QPainter& p, const QRectF& r) {
                p.drawEllipse(QRectF(at(r, 0.2, 0.2), at(r, 0.62, 0.62)));
                // In a square icon the lens has its centre at 0.41 and a radius of 0.21, so its
                // edge on the diagonal is near 0.56. The handle starts just beyond, and the
                // stroke's width closes the gap.
                p.drawLine(at(r, 0.58, 0.58), at(r, 0.8, 0.8));
            };
    }
    // A glyph with no case above gets a blank icon. Returning a function that does nothing, not an
    // empty one, keeps the engine's call valid.
    return [](QPainter&, const QRectF&) {};
}

}  // namespace

// QIcon takes ownership of the engine.
QIcon icon(Glyph glyph) { return QIcon(new VectorIcon(drawing(glyph))); }

QIcon vectorIcon(std::function<void(QPainter&, const QRectF&)> draw) {
    return QIcon(new VectorIcon(std::move(draw)));
}

QIcon formatSketch(double aspect) {
    return QIcon(new VectorIcon([aspect](QPainter& p, const QRectF& r) {
        const double side = std::min(r.width(), r.height()) * 0.8;
        const double w = aspect >= 1 ? side : side * aspect;
        const double h = aspect >= 1 ? side / aspect : side;
        QRectF box(0, 0, w, h);
        box.moveCenter(r.center());
        p.setBrush(QColor(0xec, 0xe8, 0xff));
        p.drawRoundedRect(box, 1.5, 1.5);
    }));
}

}  // namespace murafel::ui
