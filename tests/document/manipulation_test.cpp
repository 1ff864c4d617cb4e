// Direct manipulation: canvas units, handles and knob, picking, the drag arithmetic, snapping
// with its guides, and the pointer state machine with what it records in the history.

#include "document/manipulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "canvas_script.h"

namespace murafel {
namespace {

using namespace edittest;

// Allowance for rounding, in canvas heights. It is far below a pixel at the zooms used here, so a
// real misplacement still fails.
constexpr double kEps = 1e-9;
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kOption{.option = true};
constexpr Modifiers kCommand{.command = true};

// Compares field by field because == on rectangles would demand identical bits after the drag
// arithmetic. EXPECT is used so that one failure still shows the other wrong sides.
void expectRect(const Rect& actual, const Rect& expected, double eps = kEps) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.width, expected.width, eps);
    EXPECT_NEAR(actual.height, expected.height, eps);
}

// ---- Canvas units ----

TEST(CanvasUnits, PointerPositionsInCanvasHeights) {
    // The view is left, top and height in pixels. Both axes are divided by the height: (300 − 100)
    // / 400 = 0.5 and (240 − 40) / 400 = 0.5. A length ignores the origin, so 6 px is 6 / 400 =
    // 0.015.
    const CanvasView view{100, 40, 400};
    const auto p = canvasPoint(view, 300, 240);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (Point{0.5, 0.5}));
    EXPECT_EQ(canvasLength(view, 6), 0.015);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(canvasPoint({0, 0, 0}, 10, 10))
        << "nothing is done while the canvas has no height";
    EXPECT_FALSE(canvasPoint({0, 0, -5}, 10, 10));
    EXPECT_FALSE(canvasPoint({0, 0, nan}, 10, 10));
    EXPECT_FALSE(canvasPoint(view, nan, 10));
    EXPECT_FALSE(canvasPoint(view, 10, inf));
    // Here every input is finite and the height is positive, yet the quotient is infinite.
    // Checking the inputs alone would let it through; the result has to be checked too.
    EXPECT_FALSE(canvasPoint({0, 0, 1e-320}, 1e300, 0)) << "overflows to infinity";
}

// ---- Handles and knob ----

TEST(Handles, PositionsHitsAndKnob) {
    const CanvasView view{0, 0, 500};  // 10 px = 0.02, 22 px = 0.044
    const Rect r{0.4, 0.4, 0.2, 0.1};
    // The handles come in a fixed order that the indices below depend on: corners such as nw at 0
    // and se at 2 come before sides such as e at 5.
    const HandleLayout layout = handleLayout(r, 0, view);
    EXPECT_EQ(layout.handles[0], (Point{0.4, 0.4}));   // nw
    EXPECT_EQ(layout.handles[2], (Point{0.6, 0.5}));   // se
    EXPECT_EQ(layout.handles[5], (Point{0.6, 0.45}));  // e
    EXPECT_FALSE(layout.knobBelow);
    // The knob sits 22 px above the middle of the top edge, which is 22 / 500 = 0.044 at this
    // height.
    EXPECT_NEAR(layout.knob.y, 0.4 - 0.044, kEps);

    // The pairs around a limit give the reach of a handle: 0.0199 below the south one is just
    // inside 10 px and 0.0201 just outside. The centre of the box hits nothing, so a press there
    // is left for moving the element.
    const struct {
        Point p;
        std::optional<DragKind> kind;
    } cases[] = {
        {{0.41, 0.41}, DragKind::NW},
        {{0.6, 0.519}, DragKind::SE},
        {{0.5, 0.4}, DragKind::N},
        {{0.5, 0.5 + 0.0199}, DragKind::S},
        {{0.5, 0.5 + 0.0201}, {}},
        {{0.5, 0.356}, DragKind::Rotate},
        {{0.5, 0.45}, {}},
        {{0.39, 0.45}, DragKind::W},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hitHandle(r, 0, c.p, view), c.kind) << c.p.x << "," << c.p.y;

    // Turned a quarter: the north handle sits on the east side, the knob beyond it.
    EXPECT_EQ(hitHandle(r, 90, {0.55, 0.45}, view), DragKind::N);
    // The box is centred on 0.5, 0.45 and is 0.1 high. After the quarter turn its north side is
    // half of that to the right, at x 0.55, and the knob 0.044 further, at 0.594.
    EXPECT_EQ(hitHandle(r, 90, {0.5 + 0.05 + 0.044, 0.45}, view), DragKind::Rotate);
}

TEST(Handles, KnobGoesBelowNearTheCanvasTop) {
    const CanvasView view{0, 0, 500};
    // The box top 29 px from the canvas top: the knob would be 7 px from it.
    const Rect high{0.4, 29.0 / 500, 0.2, 0.1};
    const HandleLayout below = handleLayout(high, 0, view);
    EXPECT_TRUE(below.knobBelow);
    // Below, the knob keeps the same 22 px distance, now measured from the bottom edge.
    EXPECT_NEAR(below.knob.y, high.y + 0.1 + 0.044, kEps);
    // The hit test has to use the same flipped place as the layout, or the knob would be drawn
    // where it cannot be grabbed.
    EXPECT_EQ(hitHandle(high, 0, below.knob, view), DragKind::Rotate);
    // Two pixels lower the knob would be 9 px from the canvas top and stays above, so the limit
    // for flipping lies between 7 and 9 px.
    EXPECT_FALSE(handleLayout({0.4, 31.0 / 500, 0.2, 0.1}, 0, view).knobBelow);

    // Turned half a turn, "above" already lies below the box: the knob stays on the canvas.
    const HandleLayout turned = handleLayout(high, 180, view);
    EXPECT_FALSE(turned.knobBelow);
    EXPECT_GT(turned.knob.y, high.y + high.height);
}

TEST(Handles, ScreenSizesStayTheSameAtEveryZoom) {
    const Rect r{0.4, 0.4, 0.2, 0.1};
    for (double height : {250.0, 500.0, 2000.0}) {
        const CanvasView view{0, 0, height};
        const HandleLayout layout = handleLayout(r, 0, view);
        // The layout is in canvas heights, so the distance is multiplied by the height to get
        // pixels. At a height of 250 it is 0.088 and at 2000 it is 0.011, both 22 px.
        EXPECT_NEAR((r.y - layout.knob.y) * height, 22, 1e-9) << height;
        // 9.5 px from a handle hits it, 10.5 px does not.
        EXPECT_EQ(hitHandle(r, 0, {0.6 + 9.5 / height, 0.45}, view), DragKind::E) << height;
        // The point lies straight to the right of the east handle and outside the box. The nearest
        // corner handle is further away still, even at the smallest height, so no other handle can
        // answer for it.
        EXPECT_EQ(hitHandle(r, 0, {0.6 + 10.5 / height, 0.45}, view), std::nullopt) << height;
    }
}

// ---- Picking ----

// a (bottom, large), b (turned 45°), l (locked), h (hidden), c (top), and group g of a and c.
Scene pickingScene() {
    // The order of the calls is the painting order, bottom first. The locked and the hidden
    // element lie between b and c and cover the middle of the canvas, so they would turn up in the
    // picks below if they were not skipped.
    Scene s;
    s.shape("a", {0.1, 0.1, 0.8, 0.8});
    s.shape("b", {0.4, 0.4, 0.2, 0.2}, 45);
    s.shape("l", {0.3, 0.3, 0.4, 0.4}, [](Element& e) { e.locked = true; });
    s.shape("h", {0.3, 0.3, 0.4, 0.4}, [](Element& e) { e.visible = false; });
    s.shape("c", {0.45, 0.45, 0.1, 0.1});
    s.group("g", {"a", "c"});
    return s;
}

TEST(Picking, TopDownAmongPickableElements) {
    const Scene s = pickingScene();
    const Artboard& board = *s.artboard();
    // Half the diagonal of b is 0.1 × √2 ≈ 0.141, so once turned it reaches up to y 0.359 and
    // contains 0.5, 0.37. At 0.41, 0.41 the distances to its centre add up to 0.18, more than
    // 0.141: that point is in the unturned box but outside the turned one.
    const struct {
        Point p;
        std::vector<std::string> under;
    } cases[] = {
        {{0.5, 0.5}, {"c", "b", "a"}},
        // Inside b's box turned 45°, outside its unturned box... and the other way round.
        {{0.5, 0.37}, {"b", "a"}},
        {{0.41, 0.41}, {"a"}},
        {{0.95, 0.95}, {}},
        {{0.9, 0.9}, {"a"}},  // the boundary counts
    };
    for (const auto& c : cases) {
        EXPECT_EQ(elementsUnder(s, board, c.p), c.under) << c.p.x << "," << c.p.y;
        // pick must agree with the head of the list, so the topmost element wins and an empty list
        // gives no pick.
        EXPECT_EQ(pick(s, board, c.p), c.under.empty() ? std::nullopt : std::optional(c.under[0]));
    }
    EXPECT_FALSE(pickable(s, board, *elementOf(s, "l")));
    EXPECT_FALSE(pickable(s, board, *elementOf(s, "h")));
    // A group has a box too, but a press must land on its children and not in the gaps between
    // them.
    EXPECT_FALSE(pickable(s, board, *elementOf(s, "g")));
}

TEST(Picking, BeneathTheSelectedOneWrapping) {
    const Scene s = pickingScene();
    const Artboard& board = *s.artboard();
    // The stack under this point is c, b, a from the top. One selected element leads to the next
    // one down, and a, at the bottom, wraps to c. A selection that is not in the stack, such as
    // the locked l, starts at the top.
    const struct {
        std::vector<std::string> selection;
        std::string picked;
    } cases[] = {
        {{}, "c"}, {{"c"}, "b"}, {{"b"}, "a"}, {{"a"}, "c"}, {{"l"}, "c"}, {{"b", "a"}, "c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pickBeneath(s, board, {0.5, 0.5}, c.selection), c.picked)
            << testing::PrintToString(c.selection);
    // With nothing under the pointer there is no pick, whatever is selected.
    EXPECT_EQ(pickBeneath(s, board, {0.95, 0.95}, {"a"}), std::nullopt);
}

TEST(Picking, OnASecondaryArtboardItsOwnPlacementCounts) {
    Scene s;
    s.shape("a", {0.1, 0.1, 0.2, 0.2}).secondary("b2", {16, 9}, Orientation::Horizontal);
    // A copy, so that the overrides can be edited without touching the scene's artboard.
    Artboard b2 = **findArtboard(s.project(), "b2");
    b2.overrides["a"] = makeOverride(Box{0.5, 0.5, 0.1, 0.1}, false);
    Project p = s;
    p.artboards[1] = ArtboardPtr::make(b2);
    // Box positions are fractions of the artboard's width, while points are in canvas heights,
    // hence the factor 16 / 9 on x. The expression runs from left to right in floating point; with
    // brackets around 16 / 9 the integer division would give 1.
    EXPECT_EQ(pick(p, b2, {0.55 * 16 / 9, 0.55}), std::nullopt) << "hidden on that artboard only";
    b2.overrides["a"] = makeOverride(Box{0.5, 0.5, 0.1, 0.1});
    // p is not given this second version of b2, so the answer comes from the artboard passed in
    // and not from the one stored in the project.
    EXPECT_EQ(pick(p, b2, {0.55 * 16 / 9, 0.55}), "a");
    EXPECT_EQ(pick(p, b2, {0.15, 0.15}), std::nullopt);
}

// ---- The drag arithmetic ----

DragStep stepOf(DragKind kind, Rect rect, double rotation, Point offset, Modifiers m = {}) {
    // Runs one drag step on a scene holding just e. The aspect is 1, so box and rect have the same
    // numbers. Empty targets keep snapping out of the result, and the false says the drag has not
    // moved yet.
    Scene s;
    s.shape("e", toBox(rect, 1), rotation);
    // The pointer starts here whichever handle is dragged: the arithmetic uses how far it has
    // travelled, not where the handle is.
    const Point start{0.5, 0.5};
    return dragStep(s, s.artboard(), "e", {kind, rect, rotation, start}, false,
                    {start.x + offset.x, start.y + offset.y}, m, {}, 0.01);
}

TEST(DragArithmetic, Resize) {
    const Rect r{0.4, 0.4, 0.2, 0.1};
    // Shift keeps the proportions. Dragging e by 0.1 takes the width from 0.2 to 0.3, a factor of
    // 1.5, so the height becomes 0.15 around the same middle line and y goes to 0.45 − 0.075 =
    // 0.375. For a corner the factors are compared: 0.3 / 0.2 = 1.5 against 0.11 / 0.1 = 1.1, and
    // 1.5 is used. Option applies the travel to both sides, so 0.05 widens the box by 0.1. At the
    // 0.01 minimum the opposite edge still holds: 0.6 − 0.01 = 0.59.
    const struct {
        const char* name;
        DragKind kind;
        double rotation;
        Point offset;
        Modifiers m;
        Rect expected;
    } cases[] = {
        {"se grows, the nw corner stays", DragKind::SE, 0, {0.1, 0.05}, {}, {0.4, 0.4, 0.3, 0.15}},
        {"nw grows, the se corner stays",
         DragKind::NW,
         0,
         {-0.1, -0.05},
         {},
         {0.3, 0.35, 0.3, 0.15}},
        {"e moves only the width", DragKind::E, 0, {0.1, 0.3}, {}, {0.4, 0.4, 0.3, 0.1}},
        {"e with Shift scales by the width factor",
         DragKind::E,
         0,
         {0.1, 0},
         kShift,
         {0.4, 0.375, 0.3, 0.15}},
        {"n with Shift scales by the height factor",
         DragKind::N,
         0,
         {0, -0.05},
         kShift,
         {0.35, 0.35, 0.3, 0.15}},
        {"a corner with Shift takes the factor further from 1",
         DragKind::SE,
         0,
         {0.1, 0.01},
         kShift,
         {0.4, 0.4, 0.3, 0.15}},
        {"from the centre, twice and in place",
         DragKind::NW,
         0,
         {-0.05, -0.05},
         kOption,
         {0.35, 0.35, 0.3, 0.2}},
        {"past the opposite edge stops at 0.01",
         DragKind::E,
         0,
         {-0.5, 0},
         {},
         {0.4, 0.4, 0.01, 0.1}},
        {"turned half a turn, se is the top-left corner",
         DragKind::SE,
         180,
         {-0.1, -0.05},
         {},
         {0.3, 0.35, 0.3, 0.15}},
        {"a zero Shift factor still leaves 0.01",
         DragKind::W,
         0,
         {0.2, 0},
         kShift,
         {0.59, 0.445, 0.01, 0.01}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DragStep step = stepOf(c.kind, r, c.rotation, c.offset, c.m);
        expectRect(step.rect, c.expected);
        EXPECT_TRUE(step.op);
        // The key joins the kind of drag and the element, so resizing by another handle has a key
        // of its own.
        EXPECT_EQ(step.mergeKey, std::string(dragKindName(c.kind)) + ":e");
    }
}

TEST(DragArithmetic, ResizeATurnedElementAlongItsOwnAxes) {
    // Turned 90°: moving the pointer down by 0.05 widens it; its centre moves down by half that.
    const Rect r{0.4, 0.4, 0.2, 0.1};
    // The element's own x axis points down after the turn, so the whole travel goes into the width
    // and none into the height. The opposite corner stays put, which is why the centre moves by
    // half.
    const DragStep step = stepOf(DragKind::SE, r, 90, {0, 0.05});
    EXPECT_NEAR(step.rect.width, 0.25, kEps);
    EXPECT_NEAR(step.rect.height, 0.1, kEps);
    EXPECT_NEAR(centre(step.rect).y, centre(r).y + 0.025, kEps);
    EXPECT_NEAR(centre(step.rect).x, centre(r).x, kEps);
    EXPECT_EQ(step.rotation, 90);
}

TEST(DragArithmetic, Rotate) {
    const Rect r{0.4, 0.4, 0.2, 0.2};  // centre 0.5, 0.5
    // A point at 0.3 from the centre. As y points down, growing degrees turn clockwise on the
    // screen, like the element's rotation.
    const auto at = [](double degrees) {
        const double t = degrees * std::numbers::pi / 180;
        return Point{0.5 + 0.3 * std::cos(t), 0.5 + 0.3 * std::sin(t)};
    };
    // The rotation grows by the angle the pointer sweeps and is brought back into the circle: 350
    // + 20 gives 10. Going from 170 to −170 counts as 20 and not as −340, so 90 becomes 110. With
    // Shift the result goes to the nearest multiple of 15: 37 gives 30, 7 gives 0 and −8 gives
    // −15, stored as 345.
    const struct {
        double start, from, to;
        Modifiers m;
        double expected;
    } cases[] = {
        {350, 0, 20, {}, 10}, {0, 10, 47, kShift, 30},  {0, 0, -20, {}, 340},
        {0, 0, 7, kShift, 0}, {90, 170, -170, {}, 110}, {0, 0, -8, kShift, 345},
    };
    for (const auto& c : cases) {
        Scene s;
        s.shape("e", toBox(r, 1), c.start);
        const DragStep step =
            dragStep(s, s.artboard(), "e", {DragKind::Rotate, r, c.start, at(c.from)}, false,
                     at(c.to), c.m, {}, 0.01);
        EXPECT_NEAR(step.rotation, c.expected, 1e-9) << c.start << " " << c.from << "→" << c.to;
        // Exact on purpose: a rotation passes the rect through without recomputing it.
        EXPECT_EQ(step.rect, r);
        EXPECT_EQ(step.mergeKey, "rotate:e");
    }
}

TEST(DragArithmetic, NoOperationUntilItMoves) {
    const Rect r{0.4, 0.4, 0.2, 0.2};
    Scene s;
    s.shape("e", toBox(r, 1));
    const auto artboard = s.artboard();
    const DragStart start{DragKind::Move, r, 0, {0.5, 0.5}};
    // Resting 0.005 from the artboard's centre line, which the threshold would snap to.
    const std::vector<Rect> targets{{0, 0, 1, 1}, {0.495, 0, 0.01, 0.01}};

    EXPECT_FALSE(dragStep(s, artboard, "e", start, false, {0.5, 0.5}, {}, targets, 0.012).op)
        << "a press does not snap the element onto a line it rests near";
    // Command switches snapping off, so this and the next check measure movement alone: 5e-7 still
    // counts as resting and 1e-5 as moving.
    EXPECT_FALSE(
        dragStep(s, artboard, "e", start, false, {0.5 + 5e-7, 0.5}, kCommand, targets, 0.012).op)
        << "within the movement tolerance";
    EXPECT_TRUE(
        dragStep(s, artboard, "e", start, false, {0.5 + 1e-5, 0.5}, kCommand, targets, 0.012).op);
    // The true says the drag has already moved. Without a step for the return, the element would
    // stay where the previous step had left it.
    const DragStep back =
        dragStep(s, artboard, "e", start, true, {0.5, 0.5}, kCommand, targets, 0.012);
    ASSERT_TRUE(back.op) << "once moved, coming back is a step too";
    EXPECT_EQ(back.rect, r);
    EXPECT_FALSE(dragStep(s, artboard, "e", {DragKind::Rotate, r, 0, {0.5, 0.2}}, false, {0.5, 0.2},
                          {}, targets, 0.012)
                     .op);
    // The moved flag is true and the pointer far away, so the missing element is the one reason
    // left for having no operation.
    EXPECT_FALSE(dragStep(s, artboard, "gone", start, true, {0.6, 0.6}, {}, targets, 0.012).op)
        << "an element removed during the drag";
}

TEST(DragArithmetic, HugeMovesNeverStoreNonFiniteNumbers) {
    const Rect r{0.4, 0.4, 0.2, 0.2};
    Scene s;
    s.shape("e", toBox(r, 1), 30);
    // The kinds go through different arithmetic, and the rotation of 30 brings in sines and
    // cosines, where huge terms of opposite sign could turn into infinity or NaN.
    for (DragKind kind : {DragKind::Move, DragKind::SE, DragKind::N, DragKind::Rotate}) {
        for (Modifiers m : {Modifiers{}, kShift, kOption}) {
            const DragStep step = dragStep(s, s.artboard(), "e", {kind, r, 30, {0.5, 0.5}}, true,
                                           {1e300, -1e300}, m, {{0, 0, 1, 1}}, 0.01);
            EXPECT_TRUE(std::isfinite(step.rect.x) && std::isfinite(step.rect.y) &&
                        std::isfinite(step.rect.width) && std::isfinite(step.rect.height) &&
                        std::isfinite(step.rotation))
                << dragKindName(kind);
            // Whether such a step yields an operation is left open. If it does, the stored box is
            // checked as well, since it is what the project would keep.
            if (step.op) {
                const Project p = apply(s, *step.op);
                const Box b = elementOf(p, "e")->box;
                EXPECT_TRUE(std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width) &&
                            std::isfinite(b.height))
                    << dragKindName(kind);
            }
        }
    }
}

// ---- Snapping ----

TEST(Snapping, OffsetOnEachAxisAndTheGuides) {
    const std::vector<Rect> targets{{0, 0, 1, 1}, {0.6, 0.6, 0.2, 0.2}};
    // Left edge 0.695 against the other rect's centre line 0.7.
    const SnapResult snapped = snapMove({0.3, 0.3, 0.16, 0.1}, {0.395, 0}, targets, 0.012);
    // The offset of 0.395 puts the left edge at 0.695, 0.005 short of 0.7 and within the threshold
    // of 0.012, so the offset grows to 0.4. On y no line is near and the offset comes back
    // untouched.
    EXPECT_NEAR(snapped.offset.x, 0.4, kEps);
    EXPECT_EQ(snapped.offset.y, 0);
    ASSERT_EQ(snapped.guides.size(), 1u);
    EXPECT_EQ(snapped.guides[0].axis, Axis::X);
    EXPECT_NEAR(snapped.guides[0].position, 0.7, kEps);
    EXPECT_NEAR(snapped.guides[0].start, 0.3, kEps) << "from the moved rect's top";
    EXPECT_NEAR(snapped.guides[0].end, 0.8, kEps) << "to the target's bottom";

    // Strictly nearer only: a line exactly at the threshold does not snap.
    EXPECT_EQ(snapMove({0.3, 0.3, 0.16, 0.1}, {0.388, 0}, targets, 0.012).offset.x, 0.388);
    // Ties keep the first line found: the left edge before the centre.
    // (Distances of 1/128 are exact in binary, so the two really are equal.)
    const SnapResult tie = snapMove({0.125, 0.3, 0.25, 0.05}, {0, 0},
                                    {{0.1171875, 0.9, 0, 0}, {0.2578125, 0.9, 0, 0}}, 0.012);
    // The left edge at 0.125 is 1/128 from the first target and the centre at 0.25 is 1/128 from
    // the second. The left edge wins, so the move is −1/128; the centre would have given +1/128.
    EXPECT_EQ(tie.offset.x, -0.0078125);
    // One guide per position: the first target to give it decides its span.
    const auto guides =
        guidesFor({0.5, 0.5, 0.1, 0.1}, {{0.5, 0.1, 0.1, 0.1}, {0.5, 0.8, 0.3, 0.1}});
    ASSERT_EQ(guides.size(), 3u) << "x 0.5, 0.55 and 0.6; no y line coincides";
    EXPECT_EQ(guides[0].position, 0.5);
    // Both targets have a line at x 0.5. The span covers the first one, from 0.1, and the rect
    // down to 0.6; taken from the second it would have been 0.5 to 0.9.
    EXPECT_EQ(guides[0].start, 0.1);
    EXPECT_EQ(guides[0].end, 0.6);
}

TEST(Snapping, TargetsAreTheArtboardThenVisibleNonGroupElements) {
    Scene s({16, 9}, Orientation::Horizontal);
    s.shape("a", {0.1, 0.1, 0.1, 0.1}).shape("m", {0.5, 0.5, 0.1, 0.1});
    s.shape("h", {0.2, 0.2, 0.1, 0.1}, [](Element& e) { e.visible = false; });
    s.shape("l", {0.3, 0.3, 0.1, 0.1}, [](Element& e) { e.locked = true; });
    s.group("g", {"a", "m"});
    // The last argument names what is being dragged; if m stayed among the targets it would snap
    // to its own old place.
    const auto targets = snapTargets(s, *s.artboard(), {"m"});
    ASSERT_EQ(targets.size(), 3u);
    // Targets are in canvas heights, so the artboard is 16 / 9 wide and 1 high.
    EXPECT_EQ(targets[0], (Rect{0, 0, 16.0 / 9, 1}));
    expectRect(targets[1], toRect({0.1, 0.1, 0.1, 0.1}, 16.0 / 9));
    // The locked element remains a target although it cannot be picked: it is on view, so things
    // can be aligned with it.
    expectRect(targets[2], toRect({0.3, 0.3, 0.1, 0.1}, 16.0 / 9));
}

// ---- The pointer state machine ----

// Two elements apart: a (0.3..0.46 × 0.3..0.4), b (0.6..0.8 × 0.6..0.8).
Scene snapScene() {
    // The tests below count on the distance from a's left edge, 0.3, to b's vertical centre line,
    // 0.7: a drag of exactly 0.4 would line them up.
    Scene s;
    s.shape("a", {0.3, 0.3, 0.16, 0.1}).shape("b", {0.6, 0.6, 0.2, 0.2});
    return s;
}

TEST(Manipulator, DragSnapsAnEdgeToAnotherElementsCentreLine) {
    CanvasScript c(snapScene());
    // The pointer stops 0.005 short of the 0.4 that would line a up with b, close enough for the
    // snap to supply the rest.
    c.drag({0.35, 0.35}, {0.35 + 0.395, 0.35});
    ASSERT_FALSE(c.steps.empty());
    const DragStep& last = c.lastStep();
    EXPECT_NEAR(last.rect.x, 0.7, kEps);
    ASSERT_EQ(last.guides.size(), 1u);
    EXPECT_EQ(last.guides[0].axis, Axis::X);
    EXPECT_NEAR(last.guides[0].position, 0.7, kEps);
    EXPECT_NEAR(last.guides[0].start, 0.3, kEps);
    EXPECT_NEAR(last.guides[0].end, 0.8, kEps);
    // Checks the project as well as the step, so the snapped position is what gets recorded and
    // not just shown.
    EXPECT_NEAR(elementOf(c.project, "a")->box.x, 0.7, kEps);
    EXPECT_EQ(c.selection, std::vector<std::string>{"a"});
    EXPECT_TRUE(c.manipulator.guides().empty()) << "the guides go when the drag ends";
    ASSERT_EQ(c.history.entries().size(), 1u);
    EXPECT_EQ(c.history.entries()[0].label, "Editar a");
    EXPECT_EQ(c.history.entries()[0].mergeKey, "move:a");

    // A fresh script, because the first one has already moved its a.
    CanvasScript plain(snapScene());
    plain.drag({0.35, 0.35}, {0.35 + 0.395, 0.35}, kCommand);
    EXPECT_NEAR(plain.lastStep().rect.x, 0.695, kEps) << "Command: no snapping";
    EXPECT_TRUE(plain.lastStep().guides.empty());
}

TEST(Manipulator, SnappingDistanceIsInScreenPixelsAtEveryZoom) {
    // The view also has an origin away from 0, 0, so an offset left out of the conversion would
    // show.
    for (double height : {256.0, 512.0, 2048.0}) {
        for (const auto& [pixels, snaps] : {std::pair{5.0, true}, std::pair{7.0, false}}) {
            CanvasScript c(snapScene(), {30, 20, height});
            // The same 5 px are about 0.0195 at a height of 256 and 0.0024 at 2048. A threshold
            // fixed in canvas heights could not accept 5 px and refuse 7 px at all three sizes.
            const double gap = pixels / height;  // left edge this far short of b's centre line
            c.down({0.35, 0.35}).to({0.35 + 0.4 - gap, 0.35}).up();
            // Compares two booleans, so a drag of 7 px that snaps fails just as one of 5 px that
            // does not.
            EXPECT_EQ(std::abs(c.lastStep().rect.x - 0.7) < kEps, snaps)
                << height << " px " << pixels;
        }
    }
}

TEST(Manipulator, ClickWithoutMovementRecordsNothing) {
    // b rests 2 px from a's line: a press alone must not snap it there.
    Scene s = snapScene();
    s.shape("c", {0.46 + 2.0 / 512, 0.5, 0.1, 0.1});
    CanvasScript c(s);
    // Move events without any travel, as a click may bring, go through the same path as a drag and
    // still must not produce an operation.
    c.down({0.5, 0.55}).to({0.5, 0.55}).to({0.5, 0.55}).up();
    EXPECT_EQ(c.selection, std::vector<std::string>{"c"});
    EXPECT_TRUE(c.history.entries().empty());
    // The selection changes with the press, but it is no edit: the whole project stays equal.
    EXPECT_EQ(c.project, s.project());
}

TEST(Manipulator, SeveralMoveAsOneEntry) {
    // On the primary artboard the elements move; on the square secondary one, their overrides.
    Scene s = snapScene();
    s.secondary("b2", {1, 1}, Orientation::Vertical);
    for (const char* board : {"b1", "b2"}) {
        SCOPED_TRACE(board);
        CanvasScript c(s);
        c.artboardId = board;
        c.selection = {"a", "b"};
        // The press lands on b while both are selected. The travel of 0.05, −0.08 goes to the two
        // alike: a moves to x 0.35 and b to y 0.52.
        c.drag({0.7, 0.7}, {0.75, 0.62}, kCommand, 20);
        ASSERT_EQ(c.history.entries().size(), 1u);
        EXPECT_EQ(c.history.entries()[0].label, "Mover 2 elementos");
        EXPECT_EQ(c.history.entries()[0].mergeKey, "move:a+b");
        EXPECT_NEAR(rectOf(c.project, "a", board).x, 0.35, kEps);
        EXPECT_NEAR(rectOf(c.project, "b", board).y, 0.52, kEps);
        EXPECT_EQ(c.selection, (std::vector<std::string>{"a", "b"}));

        const auto undone = c.history.undo(c.project, c.now);
        ASSERT_TRUE(undone);
        // Elements and artboards are both compared, since the drag changes the ones on b1 and the
        // overrides in the others on b2.
        EXPECT_EQ(undone->project.elements, s.project().elements);
        EXPECT_EQ(undone->project.artboards, s.project().artboards);
    }
}

TEST(Manipulator, ADragOfAGroupedChildStaysOneEntryWhetherOrNotTheGroupGrows) {
    // c moves inside the group's box (made by b) for a while, then out past it and back in.
    Scene s;
    s.shape("b", {0.1, 0.1, 0.8, 0.8}).shape("c", {0.4, 0.4, 0.1, 0.1}).group("g", {"b", "c"});
    CanvasScript c(s);
    // With the group entered, the press takes c alone; from outside it would select b too and move
    // the whole group.
    c.enteredGroup = "g";
    c.down({0.45, 0.45});
    // c is grabbed at its centre, so at x 0.95 it spans 0.9 to 1.0 and leaves the group's box,
    // which ends at 0.9. At 0.6 it is inside again. The steps thus alternate between changing c
    // alone and changing c with its group, and must merge all the same.
    for (double x : {0.5, 0.55, 0.6, 0.95, 1.1, 0.9, 0.6, 0.5}) c.to({x, 0.45}, kCommand);
    c.up();
    ASSERT_EQ(c.history.entries().size(), 1u);
    EXPECT_EQ(c.history.entries()[0].label, "Mover");
    EXPECT_EQ(elementOf(c.project, "g")->box, elementOf(s.project(), "g")->box)
        << "back inside, the group's box is as it was";
    const auto undone = c.history.undo(c.project, c.now);
    EXPECT_EQ(undone->project.elements, s.project().elements);
}

TEST(Manipulator, GroupsAreEnteredByDoubleClick) {
    Scene s;
    s.shape("a", {0.1, 0.1, 0.2, 0.2})
        .shape("b", {0.5, 0.5, 0.2, 0.2})
        .shape("c", {0.8, 0.1, 0.1, 0.1});
    Element t = textElement("t", "Hola");
    t.box = {0.1, 0.8, 0.3, 0.1};
    s.add(t).group("g", {"a", "b"});
    CanvasScript c(s);

    c.down({0.2, 0.2}).up();
    EXPECT_EQ(c.selection, (std::vector<std::string>{"a", "b"})) << "a click takes the whole group";
    // The double click enters the group and at once narrows the selection to the child under the
    // pointer.
    c.doubleClick({0.2, 0.2});
    EXPECT_EQ(c.enteredGroup, "g");
    EXPECT_EQ(c.selection, std::vector<std::string>{"a"});
    c.down({0.6, 0.6}).up();
    EXPECT_EQ(c.selection, std::vector<std::string>{"b"})
        << "inside the group, one child at a time";

    // Clicking on nothing does two things: it clears the selection and leaves the group, so the
    // next click on a or b would take both again.
    c.down({0.97, 0.97}).up();  // empty canvas
    EXPECT_EQ(c.enteredGroup, std::nullopt);
    EXPECT_TRUE(c.selection.empty());

    c.doubleClick({0.2, 0.85});  // the text, in no group
    // On a text outside any group there is nothing to enter, so the double click asks for the text
    // to be edited.
    EXPECT_EQ(c.focusText, "t");
    EXPECT_EQ(c.selection, std::vector<std::string>{"t"});
    EXPECT_TRUE(c.history.entries().empty());
}

TEST(Manipulator, AGroupOfOneIsClickedLikeAnElement) {
    Scene s;
    s.shape("a", {0.1, 0.1, 0.2, 0.2})
        .shape("b", {0.5, 0.5, 0.2, 0.2})
        .group("g", {"a", "ausente"});
    CanvasScript c(s);
    // No double click is needed first: "ausente" names no element, so the group counts as having
    // one child and the press takes a directly.
    c.drag({0.2, 0.2}, {0.3, 0.2}, kCommand);
    EXPECT_EQ(c.selection, std::vector<std::string>{"a"});
    ASSERT_EQ(c.history.entries().size(), 1u);
    EXPECT_EQ(c.history.entries()[0].mergeKey, "move:a");
    EXPECT_EQ(c.history.entries()[0].label, "Mover") << "its group's box follows";
    expectRect(rectOf(c.project, "g"), {0.2, 0.1, 0.2, 0.2});
}

TEST(Manipulator, ShiftTogglesAndCommandPicksBeneath) {
    CanvasScript c(pickingScene());
    // a and c are grouped, so without this the first press would select them both.
    c.enteredGroup = "g";
    c.down({0.5, 0.5}).up();
    EXPECT_EQ(c.selection, std::vector<std::string>{"c"});
    // At this point b is the topmost element. The first Shift press adds it after c and the second
    // takes it out again.
    c.down({0.5, 0.37}, kShift).up();
    EXPECT_EQ(c.selection, (std::vector<std::string>{"c", "b"}));
    c.down({0.5, 0.37}, kShift).up();
    EXPECT_EQ(c.selection, std::vector<std::string>{"c"});
    c.down({0.95, 0.95}, kShift).up();
    EXPECT_EQ(c.selection, std::vector<std::string>{"c"}) << "nothing picked, nothing toggled";
    EXPECT_EQ(c.enteredGroup, "g") << "Shift on empty canvas starts no marquee";

    // Each press looks beneath what the one before selected, so the order of these three matters:
    // c leads to b, b to a, and a back to c.
    c.down({0.5, 0.5}, kCommand).up();
    EXPECT_EQ(c.selection, std::vector<std::string>{"b"});
    c.down({0.5, 0.5}, kCommand).up();
    EXPECT_EQ(c.selection, std::vector<std::string>{"a"});
    c.down({0.5, 0.5}, kCommand).up();
    EXPECT_EQ(c.selection, std::vector<std::string>{"c"}) << "wraps to the top";
}

TEST(Manipulator, ALockedElementsHandlesWorkThoughItCannotBePicked) {
    Scene s;
    s.shape("l", {0.4, 0.4, 0.2, 0.2}, [](Element& e) { e.locked = true; });
    CanvasScript c(s);
    c.down({0.5, 0.5}).up();
    EXPECT_TRUE(c.selection.empty());
    // Set directly, because a click cannot select a locked element; its handles answer once it is
    // selected.
    c.selection = {"l"};
    c.drag({0.6, 0.6}, {0.7, 0.7});  // the se handle
    expectRect(rectOf(c.project, "l"), {0.4, 0.4, 0.3, 0.3});
    EXPECT_EQ(c.history.entries().at(0).mergeKey, "se:l");

    // After the resize the centre is at 0.55, 0.55 and the top still at 0.4, so the knob is 22 px
    // above that. The pointer goes from straight above the centre to straight right of it, a
    // quarter turn clockwise.
    c.drag({0.55, 0.4 - 22.0 / 512}, {0.7, 0.55}, kShift);  // the knob, a quarter turn
    EXPECT_NEAR(elementOf(c.project, "l")->rotation, 90, 1e-9);
    EXPECT_EQ(c.history.entries().back().mergeKey, "rotate:l");
}

TEST(Manipulator, Marquee) {
    Scene s;
    s.shape("a", {0.1, 0.1, 0.2, 0.2}).shape("b", {0.5, 0.1, 0.2, 0.1}, 45);
    s.shape("l", {0.1, 0.5, 0.1, 0.1}, [](Element& e) { e.locked = true; });
    s.shape("h", {0.2, 0.5, 0.1, 0.1}, [](Element& e) { e.visible = false; });
    // The marquee goes by the upright bounds of a turned element, which are wider than its box: x
    // runs from about 0.494 to 0.706.
    const Rect bBounds = rotatedBounds(rectOf(s, "b"), 45);
    CanvasScript c(s);

    c.down({0.05, 0.95}).to({0.5, 0.5});
    ASSERT_TRUE(c.manipulator.marquee());
    // The pointer went up from where it started, yet the rectangle has its top at 0.5 and a
    // positive height: its corners are put in order.
    expectRect(*c.manipulator.marquee(), {0.05, 0.5, 0.45, 0.45});
    c.to({0.95, 0.05}).up();
    // Overlapping is enough: the bounds of b begin at y 0.044, a little above the marquee's top at
    // 0.05.
    EXPECT_EQ(c.selection, (std::vector<std::string>{"a", "b"}))
        << "painting order; locked and hidden left out";
    EXPECT_FALSE(c.manipulator.marquee());

    // Touching b's turned bounds only along their left edge selects nothing.
    c.down({bBounds.x - 0.1, 0.05}).to({bBounds.x, 0.9}).up();
    EXPECT_TRUE(c.selection.empty());
    // The same marquee reaching 0.001 further in now overlaps the bounds. It starts to the right
    // of a, so a cannot be caught with b.
    c.down({bBounds.x - 0.1, 0.05}).to({bBounds.x + 0.001, 0.9}).up();
    EXPECT_EQ(c.selection, std::vector<std::string>{"b"});

    // A click inside b's bounds but outside b itself is a click on empty canvas.
    c.down({bBounds.x + 0.001, bBounds.y + 0.001}).up();
    EXPECT_TRUE(c.selection.empty());
}

TEST(Manipulator, NothingHappensWithoutACanvasOrAPointer) {
    CanvasScript c(snapScene(), {0, 0, 0});
    // The press is on a and would select it on a canvas with a height, so the empty selection
    // comes from the view.
    c.down({0.35, 0.35}).to({0.5, 0.5}).up();
    EXPECT_TRUE(c.selection.empty());
    EXPECT_TRUE(c.history.entries().empty());

    CanvasScript n(snapScene());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The press itself is valid and a drag is under way; the moves that follow have one bad
    // coordinate each. They must be dropped, not turned into a position for a.
    n.down({0.35, 0.35});
    n.to({nan, 0.5}).to({0.35, nan});
    n.up();
    EXPECT_TRUE(n.history.entries().empty());
    EXPECT_EQ(n.project, snapScene().project());
}

TEST(Manipulator, HoverCursor) {
    Scene s;
    s.shape("e", {0.4, 0.4, 0.2, 0.1}).shape("f", {0.1, 0.1, 0.1, 0.1});
    Scene turned;
    turned.shape("e", {0.4, 0.4, 0.2, 0.1}, 90);
    const CanvasView view{0, 0, 512};
    // project points into the two scenes above, which therefore have to outlive the table.
    const struct {
        const Project* project;
        std::vector<std::string> selection;
        Point p;
        const char* cursor;
    } cases[] = {
        {&s.project(), {"e"}, {0.6, 0.45}, "ew-resize"},
        {&s.project(), {"e"}, {0.6, 0.5}, "nwse-resize"},
        {&s.project(), {"e"}, {0.5, 0.5}, "ns-resize"},
        {&s.project(), {"e"}, {0.6, 0.4}, "nesw-resize"},
        {&s.project(), {"e"}, {0.5, 0.4 - 22.0 / 512}, "grab"},
        {&s.project(), {"e"}, {0.45, 0.45}, "move"},
        {&s.project(), {}, {0.15, 0.15}, "move"},
        {&s.project(), {"e"}, {0.9, 0.9}, "default"},
        {&turned.project(), {"e"}, {0.5, 0.55}, "ns-resize"},  // the east handle, turned down
        {&turned.project(), {"e"}, {0.45, 0.55}, "nesw-resize"},
    };
    for (const auto& c : cases) {
        const CanvasContext context{ProjectPtr::make(*c.project), *findArtboard(*c.project, "b1"),
                                    c.selection, std::nullopt, view};
        // hoverCursor takes canvas units, whereas pointerMove takes pixels, hence the factor 512
        // below, the height of the view. A new Manipulator has no press pending, so both ways must
        // name the same cursor. In the turned scene the se handle lies at 0.45, 0.55, and its
        // cursor changes from "nwse-resize" to "nesw-resize" with the quarter turn.
        EXPECT_EQ(hoverCursor(context, c.p), c.cursor) << c.p.x << "," << c.p.y;
        Manipulator m;
        m.pointerMove(context, c.p.x * 512, c.p.y * 512, {});
        EXPECT_EQ(m.cursor(), c.cursor);
    }
}

}  // namespace
}  // namespace murafel
