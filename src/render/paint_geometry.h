#pragma once

// The numeric side of painting an artboard: gradients placed in rectangles, image fitting, the
// badge grid, text specs from stored styles and how a text shrinks to fit. Plain arithmetic, so
// every rule is tested exactly without drawing.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/enums.h"
#include "model/placement.h"
#include "model/records.h"
#include "render/render_types.h"

namespace murafel {

// A stored gradient spanning `rect`, moved by `phase` (0 to 1).
ResolvedFill resolveGradient(const Gradient& gradient, const Rect& rect, double phase);
ResolvedFill resolvePaint(const Paint& paint, const Rect& rect, double phase);

struct FittedImage {
    Rect source;  // image pixels
    Rect dest;
    bool operator==(const FittedImage&) const = default;
};
FittedImage fitImage(double imageWidth, double imageHeight, const Rect& dest, ImageFit fit);

struct BadgeCell {
    Platform platform;
    Rect cell;
    Rect icon;                  // a square
    std::optional<Rect> label;  // below the icon when names are shown
    bool operator==(const BadgeCell&) const = default;
};
// One cell per platform, in their order; the grid fills `rect` exactly.
std::vector<BadgeCell> layoutBadges(const Rect& rect, const std::vector<Platform>& platforms,
                                    BadgeLayout layout, double gap, bool showNames);

// A viewBox placed "contain" and centred in a rectangle of w × h.
PathPlacement containPlacement(double viewBoxWidth, double viewBoxHeight, double w, double h);

// A layer colour split for painting: "#rrggbbaa" gives "#rrggbb" drawn through an opacity layer
// of aa ÷ 255, so overlapping shapes do not darken each other; any other form stays as it is.
struct LayerColor {
    std::string color;
    double alpha = 1;
    bool operator==(const LayerColor&) const = default;
};
LayerColor splitLayerColor(const std::string& color);

// The stored text style made concrete for a drawing `height` pixels high at placement `scale`.
TextSpec textSpecFor(const std::string& text, const TextStyle& style, double height, double scale,
                     const ResolvedFill& fill);

// The text block with every length multiplied by `factor`; the line-height multiplier stays.
TextSpec scaledTextSpec(const TextSpec& spec, double factor);

// Lays a text block out at a width; what fitText measures with.
using TextMeasurer = std::function<TextMeasure(const TextSpec& spec, double width)>;

// The text block shrunk (never grown) until its longest word takes at most 98 % of the width
// and the whole text fits the rectangle, by a bisection of seven steps down to 0.35 of its size.
TextSpec fitText(const TextMeasurer& measure, const TextSpec& spec, const Rect& rect);

}  // namespace murafel
