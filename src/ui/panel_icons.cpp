/*
 * Draws each side panel icon from lines and shapes given as fractions of the target rectangle, so
 * one description serves every size. at() and part() turn those fractions into painter
 * coordinates, draw() picks the shapes for a glyph, and panelIcon() wraps draw() in a callback for
 * vectorIcon(). The pen and brush come in with the painter; the two lock glyphs change them and do
 * not put them back.
 */
#include "ui/panel_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "ui/icons.h"
#include "ui/style.h"

namespace murafel::ui {

namespace {

// Maps (0, 0) to the top left corner and (1, 1) to the bottom right. In a 20 by 20 rectangle at
// (2, 2), the fractions (0.5, 0.25) give the point (12, 7).
QPointF at(const QRectF& r, double x, double y) {
    return {r.left() + x * r.width(), r.top() + y * r.height()};
}
// Here x and y place the top left corner, while w and h are shares of the whole rectangle: 0.35 of
// a 20 wide rectangle is 7.
QRectF part(const QRectF& r, double x, double y, double w, double h) {
    return {at(r, x, y), QSizeF(w * r.width(), h * r.height())};
}

// There is no default case, so a glyph added to the enum without a case here draws nothing. The
// corner radii of the rounded rectangles are in painter units, not fractions, and do not grow with
// `r`.
void draw(PanelGlyph glyph, QPainter& p, const QRectF& r) {
    switch (glyph) {
        case PanelGlyph::Gallery:
            p.drawRoundedRect(part(r, 0.1, 0.1, 0.35, 0.35), 2, 2);
            p.drawRoundedRect(part(r, 0.55, 0.1, 0.35, 0.35), 2, 2);
            p.drawRoundedRect(part(r, 0.1, 0.55, 0.35, 0.35), 2, 2);
            p.drawRoundedRect(part(r, 0.55, 0.55, 0.35, 0.35), 2, 2);
            break;
        case PanelGlyph::Templates:
            p.drawRoundedRect(part(r, 0.12, 0.1, 0.76, 0.8), 2, 2);
            p.drawLine(at(r, 0.12, 0.4), at(r, 0.88, 0.4));
            p.drawLine(at(r, 0.45, 0.4), at(r, 0.45, 0.9));
            break;
        case PanelGlyph::History:
            p.drawEllipse(part(r, 0.12, 0.12, 0.76, 0.76));
            p.drawPolyline(QPolygonF{at(r, 0.5, 0.28), at(r, 0.5, 0.5), at(r, 0.66, 0.62)});
            break;
        case PanelGlyph::Eye:
        case PanelGlyph::EyeOff: {
            QPainterPath eye;
            eye.moveTo(at(r, 0.06, 0.5));
            // The control points lie off the curve, which goes only half way towards them: with
            // ends at 0.5 and control heights of 0.05 and 0.95, the lids reach 0.275 and 0.725.
            eye.quadTo(at(r, 0.5, 0.05), at(r, 0.94, 0.5));
            eye.quadTo(at(r, 0.5, 0.95), at(r, 0.06, 0.5));
            p.drawPath(eye);
            // This overload takes a centre and radii, so the pupil is 0.24 of the width across.
            p.drawEllipse(at(r, 0.5, 0.5), r.width() * 0.12, r.height() * 0.12);
            if (glyph == PanelGlyph::EyeOff) p.drawLine(at(r, 0.15, 0.85), at(r, 0.85, 0.15));
            break;
        }
        case PanelGlyph::Lock: {
            // Closed: a solid body and the shackle down into it on both sides.
            QPainterPath shackle;
            shackle.moveTo(at(r, 0.32, 0.5));
            shackle.lineTo(at(r, 0.32, 0.3));
            // Angles are in degrees, counter-clockwise from the right. Starting at 180 and
            // sweeping -180 runs over the top from left to right; the arc's box has its centre at
            // 0.3, the height where the left leg ends, so the two join without a step.
            shackle.arcTo(part(r, 0.32, 0.12, 0.36, 0.36), 180, -180);
            shackle.lineTo(at(r, 0.68, 0.5));
            p.drawPath(shackle);
            // Set only after the shackle is drawn, or the open path would be filled as well. The
            // body starts at 0.45 and covers the shackle's ends at 0.5.
            p.setBrush(p.pen().color());
            p.drawRoundedRect(part(r, 0.18, 0.45, 0.64, 0.45), 2, 2);
            break;
        }
        case PanelGlyph::Unlock: {
            // Open, and quieter than the closed one: a hollow body in a lighter ink, the shackle
            // lifted and free of the body on its right.
            QPen pen = p.pen();
            const QColor ink = pen.color();
            // Moves a channel 55 percent of the way to white in whole numbers: 0 becomes 140, 200
            // becomes 230 and 255 stays. The result cannot pass 255.
            const auto lighter = [](int c) { return c + (255 - c) * 55 / 100; };
            pen.setColor(
                QColor(lighter(ink.red()), lighter(ink.green()), lighter(ink.blue()), ink.alpha()));
            p.setPen(pen);
            p.drawRoundedRect(part(r, 0.18, 0.45, 0.64, 0.45), 2, 2);
            QPainterPath shackle;
            shackle.moveTo(at(r, 0.32, 0.45));
            shackle.lineTo(at(r, 0.32, 0.2));
            // The arc sits 0.1 higher than in the closed lock. The left leg still meets the body
            // at 0.45, while the right one stops at 0.28 and leaves the gap.
            shackle.arcTo(part(r, 0.32, 0.02, 0.36, 0.36), 180, -180);
            shackle.lineTo(at(r, 0.68, 0.28));
            p.drawPath(shackle);
            break;
        }
        case PanelGlyph::Text:
            p.drawLine(at(r, 0.2, 0.2), at(r, 0.8, 0.2));
            p.drawLine(at(r, 0.5, 0.2), at(r, 0.5, 0.85));
            break;
        case PanelGlyph::Image:
            p.drawRoundedRect(part(r, 0.1, 0.15, 0.8, 0.7), 2, 2);
            p.drawPolyline(QPolygonF{at(r, 0.15, 0.78), at(r, 0.4, 0.5), at(r, 0.58, 0.68),
                                     at(r, 0.7, 0.56), at(r, 0.86, 0.75)});
            p.drawEllipse(at(r, 0.68, 0.35), r.width() * 0.06, r.height() * 0.06);
            break;
        case PanelGlyph::Rectangle:
            p.drawRect(part(r, 0.12, 0.25, 0.76, 0.5));
            break;
        case PanelGlyph::Ellipse:
            p.drawEllipse(part(r, 0.12, 0.15, 0.76, 0.7));
            break;
        case PanelGlyph::Line:
            p.drawLine(at(r, 0.12, 0.5), at(r, 0.88, 0.5));
            break;
        case PanelGlyph::Sticker: {
            QPolygonF star;
            for (int i = 0; i < 10; ++i) {
                // Ten points 36 degrees apart, starting straight up because y grows downwards;
                // even ones lie on the outer radius and odd ones on the inner. Point 0 is at (0.5,
                // 0.11) and point 5 at (0.5, 0.71). The lowest tips reach about 0.87, so the
                // centre at 0.53 keeps the margins above and below nearly equal.
                const double a = -M_PI / 2 + i * M_PI / 5;
                const double k = i % 2 ? 0.18 : 0.42;
                star << at(r, 0.5 + k * std::cos(a), 0.53 + k * std::sin(a));
            }
            p.drawPolygon(star);
            break;
        }
        case PanelGlyph::Badges:
            p.drawRoundedRect(part(r, 0.05, 0.3, 0.4, 0.4), 4, 4);
            p.drawRoundedRect(part(r, 0.55, 0.3, 0.4, 0.4), 4, 4);
            break;
        case PanelGlyph::Group:
            p.drawRect(part(r, 0.1, 0.1, 0.5, 0.5));
            p.drawRect(part(r, 0.4, 0.4, 0.5, 0.5));
            break;
        case PanelGlyph::Bookmark:
            p.drawPolygon(QPolygonF{at(r, 0.25, 0.1), at(r, 0.75, 0.1), at(r, 0.75, 0.9),
                                    at(r, 0.5, 0.7), at(r, 0.25, 0.9)});
            break;
        case PanelGlyph::Pencil:
            p.drawPolygon(QPolygonF{at(r, 0.15, 0.85), at(r, 0.2, 0.65), at(r, 0.7, 0.15),
                                    at(r, 0.85, 0.3), at(r, 0.35, 0.8)});
            break;
        case PanelGlyph::AlignLeft:
        case PanelGlyph::AlignCenterX:
        case PanelGlyph::AlignRight: {
            const double x = glyph == PanelGlyph::AlignLeft    ? 0.12
                             : glyph == PanelGlyph::AlignRight ? 0.88
                                                               : 0.5;
            p.drawLine(at(r, x, 0.08), at(r, x, 0.92));
            const double w1 = 0.6, w2 = 0.36;
            // Left edge of a bar of width `w` that touches or straddles the guide line. For the
            // widths 0.6 and 0.36, right alignment gives 0.28 and 0.52, so both bars end at 0.88;
            // centring gives 0.2 and 0.32.
            const auto left = [&](double w) {
                return glyph == PanelGlyph::AlignLeft    ? 0.12
                       : glyph == PanelGlyph::AlignRight ? 0.88 - w
                                                         : 0.5 - w / 2;
            };
            p.drawRect(part(r, left(w1), 0.2, w1, 0.22));
            p.drawRect(part(r, left(w2), 0.58, w2, 0.22));
            break;
        }
        case PanelGlyph::AlignTop:
        case PanelGlyph::AlignCenterY:
        case PanelGlyph::AlignBottom: {
            const double y = glyph == PanelGlyph::AlignTop      ? 0.12
                             : glyph == PanelGlyph::AlignBottom ? 0.88
                                                                : 0.5;
            p.drawLine(at(r, 0.08, y), at(r, 0.92, y));
            const double h1 = 0.6, h2 = 0.36;
            // The same figure with the axes swapped: aligned to the bottom, the bars start at 0.28
            // and 0.52 and both end at 0.88.
            const auto top = [&](double h) {
                return glyph == PanelGlyph::AlignTop      ? 0.12
                       : glyph == PanelGlyph::AlignBottom ? 0.88 - h
                                                          : 0.5 - h / 2;
            };
            p.drawRect(part(r, 0.2, top(h1), 0.22, h1));
            p.drawRect(part(r, 0.58, top(h2), 0.22, h2));
            break;
        }
        case PanelGlyph::DistributeX:
            p.drawLine(at(r, 0.08, 0.1), at(r, 0.08, 0.9));
            p.drawLine(at(r, 0.92, 0.1), at(r, 0.92, 0.9));
            // Centred between the two lines, with a gap of 0.3 on either side.
            p.drawRect(part(r, 0.38, 0.25, 0.24, 0.5));
            break;
        case PanelGlyph::DistributeY:
            p.drawLine(at(r, 0.1, 0.08), at(r, 0.9, 0.08));
            p.drawLine(at(r, 0.1, 0.92), at(r, 0.9, 0.92));
            p.drawRect(part(r, 0.25, 0.38, 0.5, 0.24));
            break;
    }
}

}  // namespace

QIcon panelIcon(PanelGlyph glyph) {
    // The glyph is captured by value because the callback may run long after this function has
    // returned.
    return vectorIcon([glyph](QPainter& p, const QRectF& r) { draw(glyph, p, r); });
}

}  // namespace murafel::ui
