/*
 * Turns pointer events on the canvas into selection changes and drag operations. A press hit-tests
 * the selected element's handles first, then the elements beneath the pointer, and stores one
 * gesture in `gesture_`: a single-element drag, a move of several, or a marquee. Each later move
 * reads that gesture, works out the result from the state at the press rather than from the
 * previous step, and returns an op for the controller to apply. Release and cancel both go through
 * `end`, which turns a marquee into a selection and clears the gesture and guides. The free
 * functions hold the geometry, in height units with y pointing down, and the hit tests that
 * `Manipulator` and the hover cursor share.
 */
#include "document/manipulation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/history.h"
#include "document/placement_ops.h"

namespace murafel {

namespace {

// Multiplies the radians that `std::atan2` returns into the degrees in which rotations are kept.
constexpr double kDegrees = 180 / std::numbers::pi;

bool finite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
           std::isfinite(r.height);
}

// The one tolerance serves lengths in height units and angles in degrees alike. A NaN compares as
// not near, so it can't pass for an unmoved value.
bool near(double a, double b) { return std::abs(a - b) <= kMoveTolerance; }

bool sameAsStart(const Rect& r, double rotation, const DragStart& start) {
    return near(r.x, start.rect.x) && near(r.y, start.rect.y) && near(r.width, start.rect.width) &&
           near(r.height, start.rect.height) && near(rotation, start.rotation);
}

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

Point plus(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }

// Into 0 ≤ r < 360.
double normalisedDegrees(double r) {
    // `fmod` keeps the sign of its input, so −30 stays −30 and becomes 330 on the next line. A
    // tiny negative value can round to exactly 360 when 360 is added, which is why the upper bound
    // is tested afterwards.
    r = std::fmod(r, 360);
    if (r < 0) r += 360;
    if (r >= 360) r -= 360;
    return r == 0 ? 0 : r;  // no −0
}

// Move and Rotate have no entry in the table and would get the first handle, so callers sort those
// kinds out beforehand.
const Handle& handleOf(DragKind kind) {
    for (const Handle& h : handles())
        if (h.kind == kind) return h;
    return handles().front();
}

// The one selected element that shows handles: present and not a group record.
const ElementPtr* handleTarget(const Project& project, const std::vector<std::string>& selection) {
    // With several elements selected none of them shows handles. An id that is no longer in the
    // project gives null as well.
    if (selection.size() != 1) return nullptr;
    const ElementPtr* e = project.elements.find(selection.front());
    return e && (*e)->type() != ElementType::Group ? e : nullptr;
}

Rect rectOn(const Project& project, const Artboard& artboard, const Element& element) {
    return placedRect(project, artboard, element);
}

// The height test matters because `canvasLength` divides by it.
bool usable(const CanvasContext& c) { return c.project && c.artboard && c.view.height > 0; }

// Works along the element's own axes: the pointer offset is turned back by the element's rotation,
// the size is changed there, and the centre shift is turned forward again. The rect returned is,
// like the start rect, the one before rotation.
Rect resized(const DragStart& start, const Handle& h, Point offset, Modifiers modifiers) {
    const Rect& r = start.rect;
    const Point o = rotatePoint(offset, -start.rotation);
    // Resizing from the centre moves two opposite edges at once, so the pointer's travel counts
    // twice. An east handle pulled 0.1 takes a width of 0.4 to 0.5, or to 0.6 with Option.
    const double k = modifiers.option ? 2 : 1;
    double width = r.width + h.dx * o.x * k;
    double height = r.height + h.dy * o.y * k;
    if (modifiers.shift) {
        // A side of zero length has no ratio, so it counts as unchanged instead of dividing by
        // zero.
        const double fx = r.width == 0 ? 1 : width / r.width;
        const double fy = r.height == 0 ? 1 : height / r.height;
        double factor = fy;
        // A side handle follows the one axis it moves; a corner follows the axis that changed
        // more. For a 0.4 × 0.2 box with the SE corner pulled by (0.1, 0.02), the ratios are 1.25
        // and 1.1, so 1.25 wins and the box becomes 0.5 × 0.25.
        if (h.dy == 0 || (h.dx != 0 && std::abs(fx - 1) > std::abs(fy - 1))) factor = fx;
        width = r.width * factor;
        height = r.height * factor;
    }
    // Pulling a handle past the opposite edge gives a negative size, which stops at the minimum
    // here rather than flipping the box. This has to come before the centre is shifted, so that
    // the opposite edge holds still at the minimum size too.
    width = std::max(width, kMinSize);
    height = std::max(height, kMinSize);
    Point c = centre(r);
    // Off the centre, the opposite corner or edge stays where it was.
    if (!modifiers.option)
        c = plus(c, rotatePoint({h.dx * (width - r.width) / 2, h.dy * (height - r.height) / 2},
                                start.rotation));
    return {c.x - width / 2, c.y - height / 2, width, height};
}

// Only the change of angle around the centre counts, so the element doesn't jump to face the
// pointer when the knob is grabbed off its middle.
double turned(const DragStart& start, Point pointer, bool steps) {
    const Point c = centre(start.rect);
    const double from = std::atan2(start.pointer.y - c.y, start.pointer.x - c.x) * kDegrees;
    const double to = std::atan2(pointer.y - c.y, pointer.x - c.x) * kDegrees;
    // `atan2` jumps at ±180°, and the normalising at the end absorbs it: from 170 to −170 is a
    // difference of −340, which from a rotation of 0 ends at 20.
    double r = start.rotation + (to - from);
    // The resulting rotation is rounded, not the change: an element at 10° turned by 10° lands on
    // 15°, a multiple of the step.
    if (steps) r = std::round(r / kRotationStep) * kRotationStep;
    return normalisedDegrees(r);
}

}  // namespace

std::optional<Point> canvasPoint(const CanvasView& view, double x, double y) {
    // Written as a negated comparison so that a NaN height is refused too.
    if (!(view.height > 0) || !std::isfinite(view.height)) return std::nullopt;
    // Both axes are divided by the height, so x passes 1 on a canvas wider than it is high. With
    // the left edge at 100 and a height of 500, a pointer at x = 350 gives 0.5.
    const Point p{(x - view.left) / view.height, (y - view.top) / view.height};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    return p;
}

// The names go into the merge keys that tie the steps of a drag together, so each kind needs a
// distinct one.
std::string_view dragKindName(DragKind kind) {
    switch (kind) {
        case DragKind::Move:
            return "move";
        case DragKind::Rotate:
            return "rotate";
        case DragKind::NW:
            return "nw";
        case DragKind::NE:
            return "ne";
        case DragKind::SE:
            return "se";
        case DragKind::SW:
            return "sw";
        case DragKind::N:
            return "n";
        case DragKind::E:
            return "e";
        case DragKind::S:
            return "s";
        case DragKind::W:
            return "w";
    }
    return {};
}

// Corners come before sides, so on a box small enough for the hit circles to overlap a corner
// wins. The positions in this table also index `HandleLayout::handles`.
const std::array<Handle, 8>& handles() {
    static const std::array<Handle, 8> table{{
        {DragKind::NW, -1, -1},
        {DragKind::NE, 1, -1},
        {DragKind::SE, 1, 1},
        {DragKind::SW, -1, 1},
        {DragKind::N, 0, -1},
        {DragKind::E, 1, 0},
        {DragKind::S, 0, 1},
        {DragKind::W, -1, 0},
    }};
    return table;
}

HandleLayout handleLayout(const Rect& rect, double rotation, const CanvasView& view) {
    HandleLayout out;
    const Point c = centre(rect);
    for (std::size_t i = 0; i < handles().size(); ++i) {
        const Handle& h = handles()[i];
        out.handles[i] =
            plus(c, rotatePoint({h.dx * rect.width / 2, h.dy * rect.height / 2}, rotation));
    }
    // The knob's distance is fixed on screen, so its share in height units shrinks as the canvas
    // grows. On a 500-pixel canvas a box 0.2 high has a reach of 0.1 + 22/500 = 0.144. If its top
    // is at 0.05, the knob above would sit at 0.006, under the margin of 8/500 = 0.016, and so it
    // goes below.
    const double reach = rect.height / 2 + canvasLength(view, kKnobDistance);
    const Point above = plus(c, rotatePoint({0, -reach}, rotation));
    const Point below = plus(c, rotatePoint({0, reach}, rotation));
    // Keep the knob on the canvas: below the box when above it would come too near the top. For
    // a turned box "below" may land higher up, and then the knob stays where it was.
    out.knobBelow = above.y < canvasLength(view, kKnobTopMargin) && below.y > above.y;
    out.knob = out.knobBelow ? below : above;
    return out;
}

// Tests circles around the handle centres. The knob comes last, so a handle that overlaps it takes
// the press.
std::optional<DragKind> hitHandle(const Rect& rect, double rotation, Point point,
                                  const CanvasView& view) {
    const HandleLayout layout = handleLayout(rect, rotation, view);
    const double radius = canvasLength(view, kHandleHitRadius);
    for (std::size_t i = 0; i < handles().size(); ++i)
        if (distance(point, layout.handles[i]) <= radius) return handles()[i].kind;
    if (distance(point, layout.knob) <= radius) return DragKind::Rotate;
    return std::nullopt;
}

Rect placedRect(const Project& project, const Artboard& artboard, const Element& element) {
    return toRect(resolve(project, artboard, element).box, aspect(artboard));
}

// `walkUnder` and `Manipulator::end` make these same three tests inline, since they use the
// resolved placement for the box as well. A change to the rule has to be made in all three places.
bool pickable(const Project& project, const Artboard& artboard, const Element& element) {
    return element.type() != ElementType::Group && !element.locked &&
           resolve(project, artboard, element).visible;
}

namespace {

// Calls `f(id)` for each pickable element under the point from the top down until it returns
// false.
template <class F>
void walkUnder(const Project& project, const Artboard& artboard, Point point, F&& f) {
    const double a = aspect(artboard);
    // Later elements lie on top, so the walk runs backwards. Decrementing inside the condition
    // keeps the unsigned index from wrapping, also for an empty project.
    for (std::size_t i = project.elements.size(); i-- > 0;) {
        const Element& e = *project.elements[i];
        if (e.type() == ElementType::Group || e.locked) continue;
        const ResolvedPlacement placement = resolve(project, artboard, e);
        if (!placement.visible) continue;
        if (contains(toRect(placement.box, a), e.rotation, point) && !f(e.id)) return;
    }
}

}  // namespace

std::vector<std::string> elementsUnder(const Project& project, const Artboard& artboard,
                                       Point point) {
    std::vector<std::string> out;
    walkUnder(project, artboard, point, [&](const std::string& id) {
        out.push_back(id);
        return true;
    });
    return out;
}

std::optional<std::string> pick(const Project& project, const Artboard& artboard, Point point) {
    std::optional<std::string> out;
    walkUnder(project, artboard, point, [&](const std::string& id) {
        // Returning false ends the walk at the first hit, which is the topmost element.
        out = id;
        return false;
    });
    return out;
}

std::optional<std::string> pickBeneath(const Project& project, const Artboard& artboard,
                                       Point point, const std::vector<std::string>& selection) {
    const auto under = elementsUnder(project, artboard, point);
    if (under.empty()) return std::nullopt;
    // Repeated presses step down through the stack: with C, B, A under the point from the top, B
    // selected gives A, and A selected gives C again. A lone element gives itself.
    if (selection.size() == 1) {
        const auto it = std::find(under.begin(), under.end(), selection.front());
        if (it != under.end())
            return *(std::next(it) == under.end() ? under.begin() : std::next(it));
    }
    return under.front();
}

// Needs a non-null artboard. The result starts out as the unmoved element and is returned without
// an op when the element is gone, nothing has moved or the numbers aren't finite.
DragStep dragStep(const Project& project, const ArtboardPtr& artboard, const std::string& id,
                  const DragStart& start, bool moved, Point pointer, Modifiers modifiers,
                  const std::vector<Rect>& targets, double threshold) {
    DragStep out;
    out.rect = start.rect;
    out.rotation = start.rotation;
    out.mergeKey = std::string(dragKindName(start.kind)) + ":" + id;
    const ElementPtr* element = project.elements.find(id);
    const Point offset{pointer.x - start.pointer.x, pointer.y - start.pointer.y};
    // A press that has not moved yet changes nothing, not even by snapping the element onto a
    // line it rests near.
    if (!element || (!moved && near(offset.x, 0) && near(offset.y, 0))) return out;

    switch (start.kind) {
        case DragKind::Move: {
            Point by = offset;
            if (!modifiers.command) {
                // Snapping works on the upright bounds of the turned rect, while the offset it
                // yields is applied to the unturned one. Both shift by the same amount, so the
                // rotation needn't be undone.
                SnapResult snap =
                    snapMove(rotatedBounds(start.rect, start.rotation), offset, targets, threshold);
                by = snap.offset;
                out.guides = std::move(snap.guides);
            }
            out.rect = shifted(start.rect, by);
            break;
        }
        case DragKind::Rotate:
            out.rotation = turned(start, pointer, modifiers.shift);
            break;
        default:
            out.rect = resized(start, handleOf(start.kind), offset, modifiers);
            break;
    }
    // Extreme input can overflow to infinity or NaN. Falling back to the start values without an
    // op keeps such numbers out of the project.
    if (!finite(out.rect) || !std::isfinite(out.rotation)) {
        out.rect = start.rect;
        out.rotation = start.rotation;
        out.guides.clear();
        return out;
    }
    // Once a drag has moved, coming back to the start must still yield an op, because the project
    // holds the values of an earlier step. Before that, a result equal to the start, such as a
    // turn rounded back by Shift, makes no edit.
    if (!moved && sameAsStart(out.rect, out.rotation, start)) return out;

    const bool turns = start.kind == DragKind::Rotate;
    Op op = turns ? setRotation(*element, out.rotation)
                  : setBoxFromRect(project, artboard, *element, out.rect);
    // The group refresh is computed from the project with this op already applied, so it must be
    // done before the op is moved into `withRefresh`.
    auto refresh = gestureGroupRefresh(apply(project, op), *artboard, {id}, turns);
    out.op = withRefresh(std::move(op), std::move(refresh), std::string(kMoveLabel));
    return out;
}

// The tests run in order of priority: handles, Shift toggle, empty canvas, an existing multiple
// selection, a group not yet entered, and last the single element. An outcome field left unset
// means no change.
CanvasOutcome Manipulator::pointerDown(const CanvasContext& context, double x, double y,
                                       Modifiers modifiers) {
    CanvasOutcome out;
    const auto point = canvasPoint(context.view, x, y);
    if (!usable(context) || !point) return out;
    gesture_ = std::monostate{};
    guides_.clear();
    const Project& project = *context.project;
    const Artboard& board = *context.artboard;
    const auto& selection = context.selection;

    // The handles and knob of the one selected element, locked or not.
    if (const ElementPtr* e = handleTarget(project, selection)) {
        const Rect rect = rectOn(project, board, **e);
        if (const auto kind = hitHandle(rect, (*e)->rotation, *point, context.view)) {
            // No snap targets are stored, as resizing and turning don't use them.
            gesture_ = ElementDrag{(*e)->id, {*kind, rect, (*e)->rotation, *point}, {}, false};
            return out;
        }
    }

    const auto picked = modifiers.command ? pickBeneath(project, board, *point, selection)
                                          : pick(project, board, *point);
    // A Shift press only toggles the picked element and starts no gesture. On empty canvas it
    // leaves the selection alone.
    if (modifiers.shift) {
        if (picked) {
            std::vector<std::string> toggled = selection;
            const auto it = std::find(toggled.begin(), toggled.end(), *picked);
            if (it != toggled.end())
                toggled.erase(it);
            else
                toggled.push_back(*picked);
            out.selection = std::move(toggled);
        }
        return out;
    }
    if (!picked) {
        // The outer optional says that the entered group changes, the empty inner one that no
        // group is entered. Assigning a plain `std::nullopt` would leave the outer one empty and
        // change nothing.
        if (context.enteredGroup) out.enteredGroup = std::optional<std::string>{};
        gesture_ = Marquee{*point, {point->x, point->y, 0, 0}};
        return out;
    }
    // When `startMove` gives no state the gesture stays idle, and later pointer moves only update
    // the hover cursor.
    const auto startMoveOf = [&](const std::vector<std::string>& ids) {
        if (auto state = startMove(project, board, ids, *point)) gesture_ = std::move(*state);
    };
    // Pressing a member of a multiple selection keeps the whole selection and drags it. This must
    // precede the group test, which would replace the selection with one group's children.
    if (selection.size() > 1 &&
        std::find(selection.begin(), selection.end(), *picked) != selection.end()) {
        startMoveOf(selection);
        return out;
    }
    // Outside an entered group its children act as one: pressing any of them selects and drags
    // them together. A group with a single child falls through to the single-element case.
    if (const ElementPtr* g = groupOf(project, *picked);
        g && (!context.enteredGroup || *context.enteredGroup != (*g)->id)) {
        const auto children = groupChildren(project, **g);
        if (children.size() > 1) {
            std::vector<std::string> ids;
            for (const auto& c : children) ids.push_back(c->id);
            out.selection = ids;
            startMoveOf(ids);
            return out;
        }
    }
    if (selection.size() != 1 || selection.front() != *picked)
        out.selection = std::vector<std::string>{*picked};
    // The id was just picked from this same project, so the lookup can't fail.
    const ElementPtr& e = *project.elements.find(*picked);
    gesture_ = ElementDrag{*picked,
                           {DragKind::Move, rectOn(project, board, *e), e->rotation, *point},
                           snapTargets(project, board, {*picked}),
                           false};
    return out;
}

CanvasOutcome Manipulator::pointerMove(const CanvasContext& context, double x, double y,
                                       Modifiers modifiers) {
    CanvasOutcome out;
    const auto point = canvasPoint(context.view, x, y);
    if (!usable(context) || !point) return out;
    // Must follow the `usable` check, since it divides by the view's height.
    const double threshold = canvasLength(context.view, kSnapThreshold);

    if (auto* m = std::get_if<Marquee>(&gesture_)) {
        // Keeps width and height non-negative whichever way the pointer goes: from (0.5, 0.5) to
        // (0.3, 0.6) gives x 0.3, y 0.5, width 0.2 and height 0.1.
        m->rect = {std::min(m->start.x, point->x), std::min(m->start.y, point->y),
                   std::abs(point->x - m->start.x), std::abs(point->y - m->start.y)};
    } else if (auto* move = std::get_if<MoveState>(&gesture_)) {
        // Measured from the press, not from the last event, so rounding and snapping don't add up
        // over the drag.
        const Point delta{point->x - move->pointer.x, point->y - move->pointer.y};
        if (!move->moved && near(delta.x, 0) && near(delta.y, 0)) return out;
        DragStep step;
        Point by = delta;
        if (!modifiers.command) {
            SnapResult snap = snapMove(move->rect, delta, move->targets, threshold);
            by = snap.offset;
            step.guides = std::move(snap.guides);
        }
        step.rect = shifted(move->rect, by);
        step.op = moveSeveral(*context.project, context.artboard, *move, by);
        step.mergeKey = mergeKey("move", move->ids);
        // `moved` is set only once an op exists. From then on a return to the starting point is no
        // longer skipped, so the elements can be put back.
        if (step.op) {
            move->moved = true;
            guides_ = step.guides;
        }
        out.step = std::move(step);
    } else if (auto* drag = std::get_if<ElementDrag>(&gesture_)) {
        DragStep step = dragStep(*context.project, context.artboard, drag->id, drag->start,
                                 drag->moved, *point, modifiers, drag->targets, threshold);
        if (step.op) {
            drag->moved = true;
            guides_ = step.guides;
        }
        out.step = std::move(step);
    } else {
        // The cursor is only recomputed while no gesture runs, so it keeps its shape during a drag
        // even when the pointer leaves the handle.
        cursor_ = hoverCursor(context, *point);
    }
    return out;
}

// A drag needs no final op, as `pointerMove` has handed out one per step. The view isn't checked
// because the marquee is already in height units.
CanvasOutcome Manipulator::end(const CanvasContext& context) {
    CanvasOutcome out;
    if (const auto* m = std::get_if<Marquee>(&gesture_); m && context.project && context.artboard) {
        std::vector<std::string> ids;
        // A click on empty canvas selects nothing, even where it falls inside the bounds of a
        // turned element (but outside the element itself).
        if (m->rect.width > kMoveTolerance || m->rect.height > kMoveTolerance) {
            const Project& project = *context.project;
            const Artboard& board = *context.artboard;
            const double a = aspect(board);
            const auto placements = resolveAll(project, board);
            for (std::size_t i = 0; i < placements.size(); ++i) {
                // Relies on `resolveAll` giving one placement per element, in element order.
                const Element& e = *project.elements[i];
                if (e.type() == ElementType::Group || e.locked || !placements[i].visible) continue;
                if (intersects(rotatedBounds(toRect(placements[i].box, a), e.rotation), m->rect))
                    ids.push_back(e.id);
            }
        }
        // Set even when the list is empty, which is how a click on empty canvas clears the
        // selection.
        out.selection = std::move(ids);
    }
    // `m` points into `gesture_`, so the gesture may only be reset after the marquee has been
    // read.
    gesture_ = std::monostate{};
    guides_.clear();
    return out;
}

CanvasOutcome Manipulator::pointerUp(const CanvasContext& context) { return end(context); }

CanvasOutcome Manipulator::cancel(const CanvasContext& context) { return end(context); }

// Works in two stages: on a child of a group not yet entered it enters the group and selects that
// child, and only a further double click on a text gives the focus to its field.
CanvasOutcome Manipulator::doubleClick(const CanvasContext& context, double x, double y) {
    CanvasOutcome out;
    const auto point = canvasPoint(context.view, x, y);
    if (!usable(context) || !point) return out;
    const Project& project = *context.project;
    const auto picked = pick(project, *context.artboard, *point);
    if (!picked) return out;
    if (const ElementPtr* g = groupOf(project, *picked);
        g && (!context.enteredGroup || *context.enteredGroup != (*g)->id)) {
        out.enteredGroup = (*g)->id;
        out.selection = std::vector<std::string>{*picked};
        return out;
    }
    if ((*project.elements.find(*picked))->type() == ElementType::Text) {
        out.focusText = *picked;
        if (context.selection.size() != 1 || context.selection.front() != *picked)
            out.selection = std::vector<std::string>{*picked};
    }
    return out;
}

// A marquee doesn't count as dragging, since it moves no element.
bool Manipulator::dragging() const {
    return std::holds_alternative<ElementDrag>(gesture_) ||
           std::holds_alternative<MoveState>(gesture_);
}

std::optional<Rect> Manipulator::marquee() const {
    if (const auto* m = std::get_if<Marquee>(&gesture_)) return m->rect;
    return std::nullopt;
}

std::string hoverCursor(const CanvasContext& context, Point point) {
    if (!context.project || !context.artboard) return "default";
    const Project& project = *context.project;
    if (const ElementPtr* e = handleTarget(project, context.selection)) {
        const Rect rect = rectOn(project, *context.artboard, **e);
        if (const auto kind = hitHandle(rect, (*e)->rotation, point, context.view)) {
            if (*kind == DragKind::Rotate) return "grab";
            const Handle& h = handleOf(*kind);
            // The handle's direction is turned with the element, so the arrow matches what is
            // seen. An SE handle points to 45°, and on an element turned by 45° to 90°.
            const double angle =
                normalisedDegrees(std::atan2(h.dy, h.dx) * kDegrees + (*e)->rotation);
            static constexpr const char* names[] = {"ew-resize", "nwse-resize", "ns-resize",
                                                    "nesw-resize"};
            // Opposite directions share a cursor, hence four names for eight steps of 45°: 90°
            // gives index 2, "ns-resize", and 359° rounds to 8, which wraps to 0, "ew-resize". The
            // normalised angle is never negative, so neither is the index.
            return names[static_cast<long long>(std::round(angle / 45)) % 4];
        }
    }
    return pick(project, *context.artboard, point) ? "move" : "default";
}

}  // namespace murafel
