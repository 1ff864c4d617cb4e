#pragma once

// Snapping of moved rects to the artboard's edges and centre lines and to those of the other
// elements, with the guides the canvas draws while it holds.

#include <string>
#include <vector>

#include "model/placement.h"

namespace murafel {

// X: a vertical line at an x position; Y: a horizontal line at a y position.
enum class Axis { X, Y };

struct Guide {
    Axis axis = Axis::X;
    double position = 0;
    double start = 0;  // the span along the other axis
    double end = 0;
    bool operator==(const Guide&) const = default;
};

struct SnapResult {
    Point offset;  // the pointer offset plus what snapping added on each axis
    std::vector<Guide> guides;
};

// Lines closer than this count as one when guides are drawn.
inline constexpr double kGuideTolerance = 1e-9;

// The whole artboard (0, 0, aspect, 1) first, then the element bounds of every element that is
// not a group, not among `moving` and visible on the artboard. Locked elements are targets too.
// Built once when a drag starts.
std::vector<Rect> snapTargets(const Project& project, const Artboard& artboard,
                              const std::vector<std::string>& moving);

// Snaps `rect` moved by `offset` (height units) to the nearest target line within `threshold`
// on each axis; ties keep the first line found.
SnapResult snapMove(const Rect& rect, Point offset, const std::vector<Rect>& targets,
                    double threshold);

// The guides of a rect where it stands: one per target line position that one of its lines
// lies on.
std::vector<Guide> guidesFor(const Rect& rect, const std::vector<Rect>& targets);

inline Rect shifted(const Rect& rect, Point offset) {
    return {rect.x + offset.x, rect.y + offset.y, rect.width, rect.height};
}

}  // namespace murafel
