/*
 * Works out where an element stands on one artboard and supplies the rectangle arithmetic applied
 * to the result. Both resolve and resolveAll go through resolveWith, which prefers an override's
 * box, then the element's own box on the primary, and only then has a Deriver carry the box
 * across. Boxes stay fractions of their artboard until toRect multiplies the horizontal values by
 * the aspect. The turning functions need that form, because rotating unequal fractions would skew
 * the shape.
 */
#include "model/placement.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace murafel {

namespace {

// The per-artboard-pair part of a derivation, worked out once so that resolving many elements
// costs only the per-element arithmetic.
class Deriver {
  public:
    Deriver(double primaryAspect, double targetAspect)
        : P_(primaryAspect), T_(targetAspect), r_(targetAspect / primaryAspect) {}

    // With P 1, T 2 and a Fit scale of 1, a Left box at x 0.1 and width 0.2 keeps those lengths in
    // height units and comes out as x 0.05 and width 0.1 of the wider artboard.
    DerivedPlacement operator()(const Box& box, const Constraints& constraints) const {
        // One factor serves both axes, so the element keeps its proportions unless an axis is
        // stretched. Stretching does not alter the scale handed back for style lengths.
        const double s = scaleFor(constraints.scale);
        DerivedPlacement out;
        out.scale = s;

        // Horizontally in height units: the source span is P, the target span T.
        const double p = box.x * P_;
        const double w = box.width * P_;
        double position = 0;
        double size = w * s;
        switch (constraints.horizontal) {
            case HorizontalConstraint::Left:
                position = p * s;
                break;
            case HorizontalConstraint::Right: {
                const double e = P_ - (p + w);
                // The gap to the right edge is scaled and laid off from the target's right edge.
                // With P 1, T 2 and s 1, x 0.7 and width 0.2 leave a gap of 0.1, so the position
                // is 1.7, or 0.85 as a fraction.
                position = T_ - e * s - w * s;
                break;
            }
            case HorizontalConstraint::Center: {
                const double c = p + w / 2 - P_ / 2;
                // The distance between the box's centre and the artboard's is what gets scaled, so
                // a centred box stays centred whatever the aspects.
                position = T_ / 2 + c * s - w * s / 2;
                break;
            }
            case HorizontalConstraint::Stretch:
                // Multiplying by T / P here and dividing by T below gives back the original
                // fractions, apart from rounding.
                position = p * r_;
                size = w * r_;
                break;
        }
        // Back from height units to fractions of the target's width, which is what a Box holds.
        out.box.x = position / T_;
        out.box.width = size / T_;

        // Vertically both spans are 1.
        const double y = box.y;
        const double h = box.height;
        switch (constraints.vertical) {
            case VerticalConstraint::Top:
                out.box.y = y * s;
                out.box.height = h * s;
                break;
            case VerticalConstraint::Bottom:
                // With s 0.5, y 0.8 and height 0.1 leave a gap of 0.1 below; gap and height both
                // become 0.05, so y is 0.9.
                out.box.y = 1 - (1 - (y + h)) * s - h * s;
                out.box.height = h * s;
                break;
            case VerticalConstraint::Middle:
                // With s 0.5, y 0.2 and height 0.2 put the centre 0.2 above the middle; that
                // shrinks to 0.1, giving y 0.35 and height 0.1.
                out.box.y = 0.5 + (y + h / 2 - 0.5) * s - h * s / 2;
                out.box.height = h * s;
                break;
            case VerticalConstraint::Stretch:
                out.box.y = y;
                out.box.height = h;
                break;
        }
        return out;
    }

  private:
    double scaleFor(ScaleConstraint scale) const {
        switch (scale) {
            case ScaleConstraint::Height:
                return 1;
            case ScaleConstraint::Width:
                // Scaling by the ratio of aspects keeps the element's share of the artboard's
                // width, even when that enlarges it.
                return r_;
            case ScaleConstraint::Fit:
                break;
        }
        // Fit shrinks for a narrower target but does not enlarge for a wider one: a ratio of 0.5
        // gives 0.5, a ratio of 2 gives 1.
        return std::min(1.0, r_);
    }

    double P_, T_, r_;
};

// The pointer is borrowed from the artboard's map and must not outlive it; null means the element
// has no override there.
const ArtboardOverride* overrideFor(const Artboard& artboard, const std::string& elementId) {
    if (artboard.overrides.empty()) return nullptr;
    const auto it = artboard.overrides.find(elementId);
    return it == artboard.overrides.end() ? nullptr : it->second.get();
}

// Steps shared by resolve and resolveAll. `deriver` is asked for only when the element has to
// follow the primary artboard, so a missing primary fails only where it is needed.
template <class GetDeriver>
ResolvedPlacement resolveWith(bool onPrimary, const Artboard& artboard, const Element& element,
                              GetDeriver&& deriver) {
    const ArtboardOverride* o = overrideFor(artboard, element.id);
    ResolvedPlacement out;
    // Visibility and box are overridden independently, so an override that only hides the element
    // still lets its box follow the primary.
    out.visible = o && o->visible ? *o->visible : element.visible;
    // Away from the primary, an override 0.3 high for an element 0.2 high gives scale 1.5. An
    // element of zero height gets 1, which avoids the division.
    if (o && o->box) {
        out.box = *o->box;
        // On the primary the override is the layout itself. Elsewhere it was sized by hand, so
        // style lengths follow its height relative to the element's own.
        out.scale = onPrimary || element.box.height == 0 ? 1 : o->box->height / element.box.height;
    } else if (onPrimary) {
        out.box = element.box;
        out.scale = 1;
    } else {
        const DerivedPlacement d = deriver()(element.box, element.constraints);
        out.box = d.box;
        out.scale = d.scale;
    }
    return out;
}

}  // namespace

// Both aspects must be nonzero, since each is used as a divisor.
DerivedPlacement derivePlacement(const Box& box, const Constraints& constraints,
                                 double primaryAspect, double targetAspect) {
    return Deriver(primaryAspect, targetAspect)(box, constraints);
}

ResolvedPlacement resolve(const Project& project, const Artboard& artboard,
                          const Element& element) {
    // Compared by id, not identity, so an edited copy of the primary artboard still counts as the
    // primary.
    const bool onPrimary = artboard.id == project.primaryArtboardId;
    return resolveWith(onPrimary, artboard, element, [&] {
        return Deriver(aspect(*primaryArtboard(project)), aspect(artboard));
    });
}

std::vector<ResolvedPlacement> resolveAll(const Project& project, const Artboard& artboard) {
    const bool onPrimary = artboard.id == project.primaryArtboardId;
    // Filled at the first element that needs it, then reused for the rest. If no element follows
    // the primary, it is never looked up and its absence raises no error.
    std::optional<Deriver> deriver;
    const auto getDeriver = [&]() -> const Deriver& {
        if (!deriver) deriver.emplace(aspect(*primaryArtboard(project)), aspect(artboard));
        return *deriver;
    };
    std::vector<ResolvedPlacement> out;
    out.reserve(project.elements.size());
    for (const ElementPtr& e : project.elements)
        out.push_back(resolveWith(onPrimary, artboard, *e, getDeriver));
    return out;
}

Rect toRect(const Box& box, double aspect) {
    return {box.x * aspect, box.y, box.width * aspect, box.height};
}

// Undoes toRect when given the same aspect, which must not be zero.
Box toBox(const Rect& rect, double aspect) {
    return {rect.x / aspect, rect.y, rect.width / aspect, rect.height};
}

Rect toPixels(const Box& box, double width, double height) {
    return {box.x * width, box.y * height, box.width * width, box.height * height};
}

Point centre(const Rect& rect) { return {rect.x + rect.width / 2, rect.y + rect.height / 2}; }

Point rotatePoint(Point p, double degrees) {
    // Unturned points come back exact rather than through cos(0) and sin(0) arithmetic.
    if (degrees == 0) return p;
    const double t = degrees * std::numbers::pi / 180;
    const double c = std::cos(t);
    const double s = std::sin(t);
    // With y growing downward, (1, 0) turned by 90 degrees lands on (0, 1), below the origin.
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

std::array<Point, 4> rotatedCorners(const Rect& rect, double degrees) {
    const Point m = centre(rect);
    const double hw = rect.width / 2;
    const double hh = rect.height / 2;
    // Corners are taken relative to the centre because rotatePoint turns about the origin; the
    // centre is added back afterwards.
    const std::array<Point, 4> offsets{Point{-hw, -hh}, Point{hw, -hh}, Point{hw, hh},
                                       Point{-hw, hh}};
    std::array<Point, 4> out;
    for (std::size_t i = 0; i < 4; ++i) {
        const Point r = rotatePoint(offsets[i], degrees);
        out[i] = {m.x + r.x, m.y + r.y};
    }
    return out;
}

Rect rotatedBounds(const Rect& rect, double degrees) {
    // Returning the rect itself avoids the rounding of rebuilding its size from corners.
    if (degrees == 0) return rect;
    const auto corners = rotatedCorners(rect, degrees);
    double minX = corners[0].x, maxX = corners[0].x;
    double minY = corners[0].y, maxY = corners[0].y;
    for (const Point& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

bool contains(const Rect& rect, double degrees, Point point, double tolerance) {
    const Point m = centre(rect);
    // Turning the point back by the opposite angle lets the test use the unturned half sizes, so
    // the tolerance runs along the rect's own sides.
    const Point local = rotatePoint({point.x - m.x, point.y - m.y}, -degrees);
    return std::abs(local.x) <= rect.width / 2 + tolerance &&
           std::abs(local.y) <= rect.height / 2 + tolerance;
}

// An empty rect still counts as a point at its x and y. Starting a running union from a default
// Rect would therefore pull in the origin.
Rect unionRect(const Rect& a, const Rect& b) {
    const double x = std::min(a.x, b.x);
    const double y = std::min(a.y, b.y);
    const double right = std::max(a.x + a.width, b.x + b.width);
    const double bottom = std::max(a.y + a.height, b.y + b.height);
    return {x, y, right - x, bottom - y};
}

// A rect of zero width or height still intersects another when it lies strictly inside it.
bool intersects(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// The box goes to height units before turning. Visibility is not consulted, so a hidden element
// has bounds too.
Rect elementBounds(const Project& project, const Artboard& artboard, const Element& element) {
    const ResolvedPlacement placement = resolve(project, artboard, element);
    return rotatedBounds(toRect(placement.box, aspect(artboard)), element.rotation);
}

}  // namespace murafel
