#pragma once

// Placement: where an element stands on each artboard, and the rectangle geometry that
// picking, snapping, alignment and painting share.
//
// The primary artboard holds the layout; every other artboard derives an element's box from it
// through the element's constraints unless it keeps an override of its own.

#include <array>
#include <vector>

#include "model/project.h"
#include "model/records.h"

namespace murafel {

// A box in units of the artboard's height: the artboard is `aspect` wide and 1 high. Unlike a
// Box it keeps right angles and proportions on a non-square artboard.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct ResolvedPlacement {
    Box box;  // fractions of the artboard it was resolved on
    bool visible = true;
    double scale = 1;  // factor for the element's style lengths on that artboard
    bool operator==(const ResolvedPlacement&) const = default;
};

struct DerivedPlacement {
    Box box;
    double scale = 1;
    bool operator==(const DerivedPlacement&) const = default;
};

// Carries a box laid out on an artboard of aspect `primaryAspect` to one of `targetAspect`.
DerivedPlacement derivePlacement(const Box& box, const Constraints& constraints,
                                 double primaryAspect, double targetAspect);

// The element's placement on `artboard`, which need not belong to the project. Throws
// MurafelError "Proyecto {id} sin artboard principal" when a derivation needs the primary
// artboard and the project has none.
ResolvedPlacement resolve(const Project& project, const Artboard& artboard, const Element& element);
// The placements of every element, in painting order.
std::vector<ResolvedPlacement> resolveAll(const Project& project, const Artboard& artboard);

Rect toRect(const Box& box, double aspect);
Box toBox(const Rect& rect, double aspect);
// The box in pixels of a W × H drawing, unrounded.
Rect toPixels(const Box& box, double width, double height);
Point centre(const Rect& rect);
// Turns `p` about the origin; positive degrees turn clockwise on screen (y grows downward).
Point rotatePoint(Point p, double degrees);
// Top-left, top-right, bottom-right, bottom-left, turned about the rect's centre.
std::array<Point, 4> rotatedCorners(const Rect& rect, double degrees);
// The smallest axis-aligned rect holding the turned rect.
Rect rotatedBounds(const Rect& rect, double degrees);
// Whether `point` lies in the rect turned by `degrees`, widened by `tolerance` on every side;
// the boundary counts as inside.
bool contains(const Rect& rect, double degrees, Point point, double tolerance = 0);
Rect unionRect(const Rect& a, const Rect& b);
// Rects that only touch do not intersect.
bool intersects(const Rect& a, const Rect& b);
// The axis-aligned rect that the element covers on the artboard, rotation included.
Rect elementBounds(const Project& project, const Artboard& artboard, const Element& element);

}  // namespace murafel
