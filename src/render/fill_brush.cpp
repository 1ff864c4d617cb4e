#include "render/fill_brush.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>

#include "render/color.h"

namespace murafel {

namespace {

// Qt merges stops at equal offsets; hard colour changes keep both at this distance.
constexpr double kStopGap = 1e-5;
// Below this length a gradient has no direction and paints one colour.
constexpr double kDegenerate = 1.0 / (1 << 12);

struct Stop {
    double offset;
    ColorF color;
};

// Offsets pinned to [0, 1] and made non-decreasing, as the stops are documented to be.
std::vector<Stop> normalised(const std::vector<ColorStop>& stops) {
    std::vector<Stop> out;
    double previous = 0;
    for (const ColorStop& stop : stops) {
        double offset = std::isfinite(stop.offset) ? std::clamp(stop.offset, 0.0, 1.0) : 0.0;
        offset = std::max(offset, previous);
        out.push_back({offset, parseColor(stop.color)});
        previous = offset;
    }
    return out;
}

QColor qColor(const ColorF& c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }

QGradientStops qtStops(std::vector<Stop> stops) {
    // Strictly increasing for Qt: push repeated offsets apart, and back inside [0, 1] from the
    // end when that pushed the last ones past 1.
    for (std::size_t i = 1; i < stops.size(); ++i)
        stops[i].offset = std::max(stops[i].offset, stops[i - 1].offset + kStopGap);
    if (!stops.empty() && stops.back().offset > 1) {
        stops.back().offset = 1;
        for (std::size_t i = stops.size() - 1; i-- > 0;)
            stops[i].offset = std::min(stops[i].offset, stops[i + 1].offset - kStopGap);
    }
    QGradientStops out;
    for (const Stop& stop : stops)
        out.append({std::clamp(stop.offset, 0.0, 1.0), qColor(stop.color)});
    return out;
}

// The mean colour along a repeating gradient: what it shows when it has no length.
ColorF averageColor(const std::vector<Stop>& stops) {
    std::array<double, 4> sum{};
    auto add = [&](const ColorF& a, const ColorF& b, double length) {
        sum[0] += (a.r + b.r) / 2 * length;
        sum[1] += (a.g + b.g) / 2 * length;
        sum[2] += (a.b + b.b) / 2 * length;
        sum[3] += (a.a + b.a) / 2 * length;
    };
    add(stops.front().color, stops.front().color, stops.front().offset);
    for (std::size_t i = 1; i < stops.size(); ++i)
        add(stops[i - 1].color, stops[i].color, stops[i].offset - stops[i - 1].offset);
    add(stops.back().color, stops.back().color, 1 - stops.back().offset);
    return ColorF{float(sum[0]), float(sum[1]), float(sum[2]), float(sum[3])};
}

std::optional<QBrush> gradientBrush(QGradient& gradient, const std::vector<Stop>& stops) {
    gradient.setStops(qtStops(stops));
    // Unpremultiplied interpolation: a stop fading to transparent keeps its hue on the way.
    gradient.setInterpolationMode(QGradient::ComponentInterpolation);
    gradient.setCoordinateMode(QGradient::LogicalMode);
    return QBrush(gradient);
}

std::optional<QBrush> degenerate(const std::vector<Stop>& stops, TileMode tile) {
    return QBrush(qColor(tile == TileMode::Repeat ? averageColor(stops) : stops.back().color));
}

}  // namespace

QColor toQColor(const std::string& color) { return qColor(parseColor(color)); }

std::optional<QBrush> brushFor(const ResolvedFill& fill) {
    if (auto* solid = std::get_if<SolidFill>(&fill)) return QBrush(toQColor(solid->color));

    if (auto* linear = std::get_if<LinearFill>(&fill)) {
        std::vector<Stop> stops = normalised(linear->stops);
        if (stops.empty()) return std::nullopt;
        if (stops.size() == 1) return QBrush(qColor(stops.front().color));
        QPointF from(linear->from.x, linear->from.y), to(linear->to.x, linear->to.y);
        if (std::hypot(to.x() - from.x(), to.y() - from.y()) < kDegenerate)
            return degenerate(stops, linear->tile);
        QLinearGradient gradient(from, to);
        gradient.setSpread(linear->tile == TileMode::Repeat ? QGradient::RepeatSpread
                                                            : QGradient::PadSpread);
        return gradientBrush(gradient, stops);
    }

    if (auto* radial = std::get_if<RadialFill>(&fill)) {
        std::vector<Stop> stops = normalised(radial->stops);
        if (stops.empty()) return std::nullopt;
        if (stops.size() == 1) return QBrush(qColor(stops.front().color));
        if (!(radial->radius >= kDegenerate)) return degenerate(stops, radial->tile);
        QRadialGradient gradient(QPointF(radial->center.x, radial->center.y), radial->radius);
        gradient.setSpread(radial->tile == TileMode::Repeat ? QGradient::RepeatSpread
                                                            : QGradient::PadSpread);
        return gradientBrush(gradient, stops);
    }

    const auto& conic = std::get<ConicFill>(fill);
    std::vector<Stop> stops = normalised(conic.stops);
    if (stops.empty()) return std::nullopt;
    if (stops.size() == 1) return QBrush(qColor(stops.front().color));
    // Qt's conical gradient runs counter-clockwise from its angle. Read backwards from the
    // negated start angle, it gives at clockwise angle a from startAngle the colour at a / 360.
    std::vector<Stop> mirrored;
    for (auto it = stops.rbegin(); it != stops.rend(); ++it)
        mirrored.push_back({1 - it->offset, it->color});
    QConicalGradient gradient(QPointF(conic.center.x, conic.center.y), -conic.startAngle);
    return gradientBrush(gradient, mirrored);
}

}  // namespace murafel
