/*
 * Works out concrete coordinates, colours and text sizes for painting into a given rectangle, and
 * keeps no state between calls. Solid paints pass straight through, while gradients are placed by
 * resolveGradient with their stops sorted first. Text takes two steps: textSpecFor turns stored
 * fractions into lengths, then fitText tries smaller copies made by scaledTextSpec until the
 * measurer reports a fit. Image, badge and viewBox placement are independent calculations that
 * handle empty sizes before dividing by them.
 */
#include "render/paint_geometry.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/colour.h"

namespace murafel {

namespace {

std::vector<ColorStop> sortedStops(const std::vector<GradientStop>& stops) {
    std::vector<ColorStop> out;
    out.reserve(stops.size());
    for (const auto& stop : stops) out.push_back({stop.color, stop.offset});
    std::stable_sort(out.begin(), out.end(),
                     [](const ColorStop& a, const ColorStop& b) { return a.offset < b.offset; });
    return out;
}

// The centre is stored as a fraction of the rectangle, with the middle as default: x = 10, width
// 200 and a stored 0.25 give 10 + 0.25 × 200 = 60.
Point gradientCentre(const Gradient& gradient, const Rect& rect) {
    const Point c = gradient.center.value_or(Point{0.5, 0.5});
    return {rect.x + c.x * rect.width, rect.y + c.y * rect.height};
}

}  // namespace

ResolvedFill resolveGradient(const Gradient& gradient, const Rect& rect, double phase) {
    auto stops = sortedStops(gradient.stops);
    // A shifted gradient has to repeat, or the stretch it moved away from would show a flat end
    // colour.
    const TileMode tile = phase != 0 ? TileMode::Repeat : TileMode::Clamp;
    switch (gradient.kind) {
        case GradientKind::Linear: {
            const double a = gradient.angle * std::numbers::pi / 180.0;
            const double c = std::cos(a), s = std::sin(a);
            const double cx = rect.x + rect.width / 2, cy = rect.y + rect.height / 2;
            // Half the rectangle's extent along the gradient's direction, so the end colours land
            // on the outermost corners at any angle: 200 × 100 gives 100 at 0°, 50 at 90° and
            // about 106 at 45°.
            const double half = (std::abs(rect.width * c) + std::abs(rect.height * s)) / 2;
            Point from{cx - c * half, cy - s * half};
            Point to{cx + c * half, cy + s * half};
            // Both ends move by the same share of the line's length, so phase 1 shifts by one
            // whole repeat and looks like phase 0. A line from 0 to 200 at phase 0.25 runs from 50
            // to 250.
            if (phase != 0) {
                const double mx = phase * (to.x - from.x), my = phase * (to.y - from.y);
                from = {from.x + mx, from.y + my};
                to = {to.x + mx, to.y + my};
            }
            return LinearFill{from, to, std::move(stops), tile};
        }
        case GradientKind::Radial:
            // The radius is half the longer side, so corners can lie beyond it: in 200 × 100 it is
            // 100, while a corner is about 112 from the middle.
            return RadialFill{gradientCentre(gradient, rect), std::max(rect.width, rect.height) / 2,
                              std::move(stops), tile};
        case GradientKind::Conic:
            // Phase turns the sweep, a quarter phase adding 90°. No tile mode is needed because a
            // full turn has no outside.
            return ConicFill{gradientCentre(gradient, rect), gradient.angle + phase * 360,
                             std::move(stops)};
    }
    return SolidFill{"#000000"};
}

ResolvedFill resolvePaint(const Paint& paint, const Rect& rect, double phase) {
    if (const auto* solid = std::get_if<SolidPaint>(&paint)) return SolidFill{solid->color};
    return resolveGradient(std::get<GradientPaint>(paint).gradient, rect, phase);
}

FittedImage fitImage(double iw, double ih, const Rect& dest, ImageFit fit) {
    const Rect full{0, 0, iw, ih};
    // Empty sizes leave here together with Fill, before the aspect ratios divide by them.
    if (iw <= 0 || ih <= 0 || dest.width <= 0 || dest.height <= 0 || fit == ImageFit::Fill) {
        return {full, dest};
    }
    const double imageAspect = iw / ih, destAspect = dest.width / dest.height;
    // Nearly equal aspects count as equal, so rounding does not cause a hairline crop or border.
    if (std::abs(imageAspect - destAspect) < 1e-9) return {full, dest};
    const bool wider = imageAspect > destAspect;
    if (fit == ImageFit::Cover) {
        if (wider) {
            // Cover crops the source and keeps the destination: a 400 × 200 image in a 100 × 100
            // square uses a band 200 wide starting at x = 100.
            const double bandWidth = ih * dest.width / dest.height;
            return {{(iw - bandWidth) / 2, 0, bandWidth, ih}, dest};
        }
        const double bandHeight = iw * dest.height / dest.width;
        return {{0, (ih - bandHeight) / 2, iw, bandHeight}, dest};
    }
    if (wider) {
        // Here the whole image is kept and the destination shrinks: 400 × 200 in a 100 × 100
        // square becomes 100 × 50, placed 25 down.
        const double height = dest.width * ih / iw;
        return {full, {dest.x, dest.y + (dest.height - height) / 2, dest.width, height}};
    }
    const double width = dest.height * iw / ih;
    return {full, {dest.x + (dest.width - width) / 2, dest.y, width, dest.height}};
}

std::vector<BadgeCell> layoutBadges(const Rect& rect, const std::vector<Platform>& platforms,
                                    BadgeLayout layout, double gap, bool showNames) {
    const int n = static_cast<int>(platforms.size());
    std::vector<BadgeCell> cells;
    if (n == 0) return cells;
    int columns = n, rows = 1;
    if (layout == BadgeLayout::Column) {
        columns = 1;
        rows = n;
    } else if (layout == BadgeLayout::Grid) {
        // Five badges give 3 columns and (5 + 2) / 3 = 2 rows; the last row fills from the left
        // and leaves one cell empty.
        columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
        rows = (n + columns - 1) / columns;
    }
    // The gap is a fraction of the width in both directions, so rows and columns are spaced alike.
    const double g = gap * rect.width;
    const double cw = (rect.width - g * (columns - 1)) / columns;
    const double ch = (rect.height - g * (rows - 1)) / rows;
    // With names shown the icon takes at most 68 % of the cell's height, leaving the rest to the
    // label. Large gaps can make a cell's size negative, hence the floor at 0.
    const double q = std::max(0.0, std::min(cw, showNames ? 0.68 * ch : ch));
    cells.reserve(platforms.size());
    for (int i = 0; i < n; ++i) {
        const int column = i % columns, row = i / columns;
        const Rect cell{rect.x + column * (cw + g), rect.y + row * (ch + g), cw, ch};
        BadgeCell out{platforms[static_cast<std::size_t>(i)], cell, {}, std::nullopt};
        if (showNames) {
            out.icon = {cell.x + (cw - q) / 2, cell.y, q, q};
            out.label = Rect{cell.x, cell.y + q, cw, std::max(0.0, ch - q)};
        } else {
            out.icon = {cell.x + (cw - q) / 2, cell.y + (ch - q) / 2, q, q};
        }
        cells.push_back(out);
    }
    return cells;
}

PathPlacement containPlacement(double vbw, double vbh, double w, double h) {
    if (vbw <= 0 || vbh <= 0) return {0, w / 2, h / 2};
    // The tighter side sets the scale: a 24 × 24 viewBox in 120 × 60 gets 2.5 and the offsets 30
    // and 0.
    const double p = std::min(w / vbw, h / vbh);
    return {p, (w - vbw * p) / 2, (h - vbh * p) / 2};
}

LayerColor splitLayerColor(const std::string& color) {
    // Text that does not parse, or has no written alpha, is returned unchanged with alpha 1.
    if (const std::optional<Colour> c = Colour::parse(color); c && c->alphaWritten())
        return {c->withoutAlpha().text(), c->alphaF()};
    return {color, 1};
}

TextSpec textSpecFor(const std::string& text, const TextStyle& style, double height, double scale,
                     const ResolvedFill& fill) {
    const double unit = height * scale;
    TextSpec spec;
    // Case is changed through QString because it works on Unicode text, not single bytes.
    const QString typed = QString::fromStdString(text);
    switch (style.transform) {
        case TextTransform::Uppercase:
            spec.text = typed.toUpper().toStdString();
            break;
        case TextTransform::Lowercase:
            spec.text = typed.toLower().toStdString();
            break;
        case TextTransform::None:
            spec.text = text;
            break;
    }
    spec.fontFamily = style.fontFamily;
    spec.fontWeight = style.fontWeight;
    spec.italic = style.italic;
    spec.fontSize = style.fontSize * unit;
    // Letter spacing is a fraction of the font size, so the size must be set first. Stroke and
    // shadow lengths are fractions of the drawing's height instead.
    spec.letterSpacing = style.letterSpacing * spec.fontSize;
    spec.lineHeight = style.lineHeight;
    spec.align = style.align;
    spec.fill = fill;
    if (style.stroke) spec.stroke = TextStrokeSpec{style.stroke->color, style.stroke->width * unit};
    if (style.shadow) {
        spec.shadow = TextShadowSpec{style.shadow->color, style.shadow->blur * unit,
                                     style.shadow->dx * unit, style.shadow->dy * unit};
    }
    return spec;
}

TextSpec scaledTextSpec(const TextSpec& spec, double factor) {
    TextSpec out = spec;
    out.fontSize *= factor;
    out.letterSpacing *= factor;
    if (out.stroke) out.stroke->width *= factor;
    if (out.shadow) {
        out.shadow->blur *= factor;
        out.shadow->dx *= factor;
        out.shadow->dy *= factor;
    }
    return out;
}

TextSpec fitText(const TextMeasurer& measure, const TextSpec& spec, const Rect& rect) {
    if (spec.text.empty() || rect.width <= 0 || rect.height <= 0) return spec;

    // Words are the pieces between runs of white space of any kind.
    double longestWord = 0;
    QString word;
    auto measureWord = [&] {
        if (word.isEmpty()) return;
        TextSpec alone = spec;
        alone.text = word.toStdString();
        // The huge width keeps the word on one line, so this is its unwrapped width.
        longestWord = std::max(longestWord, measure(alone, 1'000'000).width);
        word.clear();
    };
    for (QChar c : QString::fromStdString(spec.text)) {
        if (c.isSpace()) {
            measureWord();
        } else {
            word += c;
        }
    }
    // The last word has no white space after it to trigger the measuring.
    measureWord();

    // The word test comes first because it needs no layout. The 1.5 % slack on the block absorbs
    // small measuring differences.
    auto fits = [&](const TextSpec& candidate, double longest) {
        if (longest > 0.98 * rect.width) return false;
        const TextMeasure m = measure(candidate, rect.width);
        return m.height <= 1.015 * rect.height && m.width <= 1.015 * rect.width;
    };
    if (fits(spec, longestWord)) return spec;

    // Seven halvings narrow the 0.65 range to about 0.005, starting at 0.675. `best` only takes
    // factors that passed, so if none does the text comes back at 0.35 and may still overflow.
    double low = 0.35, high = 1, best = 0.35;
    for (int step = 0; step < 7; ++step) {
        const double mid = (low + high) / 2;
        // Word widths are taken to scale with the font size, which saves measuring every word
        // again at each step.
        if (fits(scaledTextSpec(spec, mid), longestWord * mid)) {
            best = mid;
            low = mid;
        } else {
            high = mid;
        }
    }
    return scaledTextSpec(spec, best);
}

}  // namespace murafel
