/*
 * Finds snap offsets and guide lines for a rectangle being dragged over an artboard. snapTargets
 * collects the rectangles to align with, snapMove corrects the drag offset on each axis
 * separately, and guidesFor lists the lines that then coincide. All rectangles are in artboard
 * height units, so the artboard itself is 1 high and as wide as its aspect ratio.
 */
#include "document/snapping.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace murafel {

namespace {

struct Line {
    double position;
    double start;
    double end;
};

// Left, centre, right (spanning top to bottom) on X; top, middle, bottom (spanning left to
// right) on Y.
std::array<Line, 3> linesOf(const Rect& r, Axis axis) {
    if (axis == Axis::X) {
        const double top = r.y, bottom = r.y + r.height;
        return {Line{r.x, top, bottom}, Line{r.x + r.width / 2, top, bottom},
                Line{r.x + r.width, top, bottom}};
    }
    const double left = r.x, right = r.x + r.width;
    return {Line{r.y, left, right}, Line{r.y + r.height / 2, left, right},
            Line{r.y + r.height, left, right}};
}

double snapAxis(const Rect& moved, Axis axis, const std::vector<Rect>& targets, double threshold) {
    double best = threshold;
    double offset = 0;
    for (const Line& m : linesOf(moved, axis))
        for (const Rect& t : targets)
            for (const Line& l : linesOf(t, axis)) {
                const double d = std::abs(l.position - m.position);
                // Strictly less, so a line exactly at the threshold does not snap and the first of
                // two equal distances wins. Without a match the offset stays 0.
                if (d < best) {
                    best = d;
                    offset = l.position - m.position;
                }
            }
    return offset;
}

}  // namespace

std::vector<Rect> snapTargets(const Project& project, const Artboard& artboard,
                              const std::vector<std::string>& moving) {
    const double a = aspect(artboard);
    std::vector<Rect> targets;
    targets.reserve(project.elements.size() + 1);
    // The artboard comes first, so its edges and centre win ties against elements.
    targets.push_back({0, 0, a, 1});
    const std::vector<ResolvedPlacement> placements = resolveAll(project, artboard);
    // Relies on resolveAll returning one placement per element, in the order of project.elements.
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const Element& e = *project.elements[i];
        if (e.type() == ElementType::Group || !placements[i].visible) continue;
        // Moving elements are left out, or the selection would snap to its own old position.
        if (std::find(moving.begin(), moving.end(), e.id) != moving.end()) continue;
        targets.push_back(rotatedBounds(toRect(placements[i].box, a), e.rotation));
    }
    return targets;
}

SnapResult snapMove(const Rect& rect, Point offset, const std::vector<Rect>& targets,
                    double threshold) {
    const Rect moved = shifted(rect, offset);
    SnapResult out;
    out.offset = {offset.x + snapAxis(moved, Axis::X, targets, threshold),
                  offset.y + snapAxis(moved, Axis::Y, targets, threshold)};
    // Guides are computed from the snapped position, since the unsnapped one may not touch any
    // line yet.
    out.guides = guidesFor(shifted(rect, out.offset), targets);
    return out;
}

std::vector<Guide> guidesFor(const Rect& rect, const std::vector<Rect>& targets) {
    std::vector<Guide> guides;
    for (const Axis axis : {Axis::X, Axis::Y}) {
        const auto own = linesOf(rect, axis);
        // Marks where this axis begins, so an X guide at 0.5 does not suppress a Y guide at 0.5.
        // It is an index because push_back may invalidate iterators.
        const std::size_t first = guides.size();
        for (const Rect& t : targets)
            for (const Line& l : linesOf(t, axis)) {
                const bool taken =
                    std::any_of(guides.begin() + static_cast<std::ptrdiff_t>(first), guides.end(),
                                [&](const Guide& g) { return g.position == l.position; });
                if (taken) continue;
                for (const Line& m : own) {
                    if (std::abs(l.position - m.position) > kGuideTolerance) continue;
                    // The guide spans both rectangles: lines from 0.1 to 0.3 and from 0.6 to 0.9
                    // give one from 0.1 to 0.9.
                    guides.push_back(
                        {axis, l.position, std::min(l.start, m.start), std::max(l.end, m.end)});
                    // One match per target line is enough; a very small rect could otherwise add
                    // the same guide again.
                    break;
                }
            }
    }
    return guides;
}

}  // namespace murafel
