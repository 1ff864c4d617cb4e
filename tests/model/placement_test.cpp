// Placement: resolving an element on any artboard, the derivation through constraints, and the
// rect geometry shared by picking, snapping and painting.

#include "model/placement.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "model/error.h"
#include "model/test_support.h"

namespace murafel {
namespace {

// Absolute tolerance for the computed coordinates. Expected values such as 0.1 * 16 / 9 have no
// exact binary form, so the helpers below compare within 1e-9. Where a test demands the very same
// bits, it uses EXPECT_EQ instead.
constexpr double kEps = 1e-9;

// Compares field by field rather than with one equality, so a failure names the coordinate that is
// off. EXPECT_NEAR does not stop the test, so the remaining fields are still reported.
void expectBox(const Box& actual, const Box& expected) {
    EXPECT_NEAR(actual.x, expected.x, kEps) << "x";
    EXPECT_NEAR(actual.y, expected.y, kEps) << "y";
    EXPECT_NEAR(actual.width, expected.width, kEps) << "width";
    EXPECT_NEAR(actual.height, expected.height, kEps) << "height";
}

void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, kEps) << "x";
    EXPECT_NEAR(actual.y, expected.y, kEps) << "y";
    EXPECT_NEAR(actual.width, expected.width, kEps) << "width";
    EXPECT_NEAR(actual.height, expected.height, kEps) << "height";
}

void expectPoint(const Point& actual, const Point& expected) {
    EXPECT_NEAR(actual.x, expected.x, kEps) << "x";
    EXPECT_NEAR(actual.y, expected.y, kEps) << "y";
}

// Builds an artboard whose id doubles as its name. The ratio is given larger side first and the
// orientation decides which way it lies: {16, 9} is 9/16 wide per unit of height when vertical,
// the default here, and 16/9 when horizontal.
ArtboardPtr board(const std::string& id, Ratio ratio,
                  Orientation orientation = Orientation::Vertical, OverrideMap overrides = {}) {
    Artboard a;
    a.id = id;
    a.name = id;
    a.ratio = ratio;
    a.orientation = orientation;
    a.overrides = std::move(overrides);
    return ArtboardPtr::make(std::move(a));
}

// The two parts are independent. An empty box leaves the geometry to the element's box or its
// derivation, and an empty visible leaves the element's own flag in force, so {nullopt, false}
// hides an element without moving it.
OverridePtr overrideWith(std::optional<Box> box, std::optional<bool> visible = std::nullopt) {
    return OverridePtr::make(ArtboardOverride{box, visible});
}

// The id is overwritten with a fixed one because artboard overrides are keyed by element id and
// the tests write those keys by hand. Empty constraints behave as centre, middle and fit, which
// several expected boxes below depend on.
Element element(const std::string& id, Box box, Constraints constraints = {}) {
    Element e = makeShapeElement(ShapeKind::Rect, {.name = id, .box = box});
    e.id = id;
    e.constraints = constraints;
    return e;
}

// Makes the first argument the primary and keeps the elements in the order given. The project id
// is fixed because the missing-primary test expects it inside the error message.
Project projectOf(ArtboardPtr primary, std::vector<ArtboardPtr> others = {},
                  std::vector<ElementPtr> elements = {}) {
    Project p;
    p.id = "proyecto00000001";
    // Must be read before the next line moves the pointer away.
    p.primaryArtboardId = primary->id;
    p.artboards.push_back(std::move(primary));
    for (auto& a : others) p.artboards.push_back(std::move(a));
    p.elements = ElementList(elements);
    return p;
}

// Shared by several tests and free of overrides, so resolving on them gives the element's own box
// when they are primary and a purely derived one otherwise.
const ArtboardPtr kSquare = board("sq", {1, 1});
const ArtboardPtr kStories = board("st", {16, 9});
const ArtboardPtr kBanner = board("bn", {16, 9}, Orientation::Horizontal);

// ---------------------------------------------------------------------------------------------
// Derivation

// The worked layouts: a 1:1 design carried to stories and to a banner.
struct DeriveCase {
    std::string name;
    Box box;
    Constraints constraints;
    ArtboardPtr target;
    Box expected;
    // Expected factor on sizes measured in artboard heights. Fit takes the smaller of 1 and target
    // aspect / primary aspect, height gives 1, and width gives the aspect quotient, so square to
    // 9:16 is 0.5625 under fit.
    double scale;
};

TEST(Derive, WorkedLayoutsFromASquarePrimary) {
    using H = HorizontalConstraint;
    using V = VerticalConstraint;
    using S = ScaleConstraint;
    // Deliberately off centre, so that an anchor on the wrong side or an unscaled margin changes
    // the result.
    const Box corner{0.1, 0.1, 0.2, 0.2};
    const std::vector<DeriveCase> cases = {
        {"default text to 9:16",
         {0.15, 0.44, 0.7, 0.12},
         {},
         kStories,
         {0.15, 0.46625, 0.7, 0.0675},
         0.5625},
        {"badges to 16:9",
         {0.15, 0.78, 0.7, 0.08},
         {H::Center, V::Bottom, S::Fit},
         kBanner,
         {0.303125, 0.78, 0.39375, 0.08},
         1},
        {"right bottom by height to 16:9",
         corner,
         {H::Right, V::Bottom, S::Height},
         kBanner,
         {0.49375, 0.1, 0.1125, 0.2},
         1},
        {"left top by width to 16:9",
         corner,
         {H::Left, V::Top, S::Width},
         kBanner,
         {0.1, 0.1 * 16 / 9, 0.2, 0.2 * 16 / 9},
         16.0 / 9},
        {"stretch both to 9:16",
         {0.15, 0.44, 0.7, 0.12},
         {H::Stretch, V::Stretch, S::Fit},
         kStories,
         {0.15, 0.44, 0.7, 0.12},
         0.5625},
        {"stretch both to 16:9",
         {0.15, 0.44, 0.7, 0.12},
         {H::Stretch, V::Stretch, S::Fit},
         kBanner,
         {0.15, 0.44, 0.7, 0.12},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Element e = element("e", c.box, c.constraints);
        // The project holds just the square primary and the target, so the target has no override
        // and resolve has to go through the derivation.
        const Project p = projectOf(kSquare, {c.target}, {share(e)});
        const ResolvedPlacement r = resolve(p, *c.target, e);
        expectBox(r.box, c.expected);
        EXPECT_NEAR(r.scale, c.scale, kEps);
        EXPECT_TRUE(r.visible);

        // The same layout through the bare function, which takes aspects instead of a project. The
        // 1 is the aspect of the square primary. Checking both ties resolve to derivePlacement, so
        // a change in one that skips the other fails here.
        const DerivedPlacement d = derivePlacement(c.box, c.constraints, 1, aspect(*c.target));
        expectBox(d.box, c.expected);
        EXPECT_NEAR(d.scale, c.scale, kEps);
    }
}

// Every anchor on both axes with every scale mode, from a 4:5 primary (aspect 0.8) to a wider
// (aspect 2) and a narrower (aspect 0.5) artboard. The axes are independent, so each target
// lists the expected x/width per horizontal anchor and y/height per vertical anchor, each per
// scale mode in the order fit, height, width; the test checks every combination of the three.
struct Span {
    // One axis of a box, as fractions of the artboard's side: position is x or y, size is width or
    // height.
    double position, size;
};
struct AnchorTarget {
    std::string name;
    ArtboardPtr artboard;
    std::array<double, 3> scale;
    // Indexed by anchor first and scale mode second. The test casts the loop counters straight to
    // the enums, so these orders must match the enumerators' declaration order; reordering an enum
    // means reordering the tables.
    std::array<std::array<Span, 3>, 4> horizontal;  // left, center, right, stretch
    std::array<std::array<Span, 3>, 4> vertical;    // top, middle, bottom, stretch
};

// Each target runs 4 * 4 * 3 = 48 combinations. Vertical spans are multiplied by the scale,
// horizontal ones by scale * 0.8 / target aspect. At aspect 2 with fit that is 0.4, so the width
// 0.3 becomes 0.12 and the left margin 0.1 becomes 0.04.
TEST(Derive, EveryAnchorWithEveryScaleMode) {
    const Box box{0.1, 0.2, 0.3, 0.4};
    const ArtboardPtr primary = board("p45", {5, 4});
    // The design's own spans, expected wherever the factor on that axis comes to 1 and for stretch
    // in every mode.
    const Span same_h{0.1, 0.3};
    const Span same_v{0.2, 0.4};
    // Spans may leave the 0 to 1 range and are not clamped. On the wider target, bottom with width
    // scales by 2.5: the margin below grows from 0.4 to 1 and the height from 0.4 to 1, so y = 1 -
    // 1 - 1 = -1.
    const std::vector<AnchorTarget> targets = {
        {"wider, aspect 2",
         board("w21", {2, 1}, Orientation::Horizontal),
         {1, 1, 2.5},
         {{{{{0.04, 0.12}, {0.04, 0.12}, same_h}},
           {{{0.34, 0.12}, {0.34, 0.12}, same_h}},
           {{{0.64, 0.12}, {0.64, 0.12}, same_h}},
           {{same_h, same_h, same_h}}}},
         {{{{same_v, same_v, {0.5, 1.0}}},
           {{same_v, same_v, {-0.25, 1.0}}},
           {{same_v, same_v, {-1.0, 1.0}}},
           {{same_v, same_v, same_v}}}}},
        {"narrower, aspect 0.5",
         board("n12", {2, 1}, Orientation::Vertical),
         {0.625, 1, 0.625},
         {{{{same_h, {0.16, 0.48}, same_h}},
           {{same_h, {-0.14, 0.48}, same_h}},
           {{same_h, {-0.44, 0.48}, same_h}},
           {{same_h, same_h, same_h}}}},
         {{{{{0.125, 0.25}, same_v, {0.125, 0.25}}},
           {{{0.3125, 0.25}, same_v, {0.3125, 0.25}}},
           {{{0.5, 0.25}, same_v, {0.5, 0.25}}},
           {{same_v, same_v, same_v}}}}},
    };
    for (const auto& t : targets) {
        for (int h = 0; h < 4; ++h) {
            for (int v = 0; v < 4; ++v) {
                for (int s = 0; s < 3; ++s) {
                    const Constraints c{static_cast<HorizontalConstraint>(h),
                                        static_cast<VerticalConstraint>(v),
                                        static_cast<ScaleConstraint>(s)};
                    SCOPED_TRACE(t.name + " " + std::string(toString(c.horizontal)) + "/" +
                                 std::string(toString(c.vertical)) + "/" +
                                 std::string(toString(c.scale)));
                    const Element e = element("e", box, c);
                    const Project p = projectOf(primary, {t.artboard}, {share(e)});
                    const ResolvedPlacement r = resolve(p, *t.artboard, e);
                    // The horizontal span is looked up without v and the vertical one without h,
                    // which is what makes the test prove that the axes do not influence each
                    // other.
                    const Span x = t.horizontal[h][s];
                    const Span y = t.vertical[v][s];
                    expectBox(r.box, {x.position, y.position, x.size, y.size});
                    EXPECT_NEAR(r.scale, t.scale[s], kEps);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Resolve: overrides and visibility

struct ResolveCase {
    std::string name;
    bool onPrimary;  // resolve on the primary artboard, else on the 9:16 one
    Box elementBox;
    bool elementVisible;
    // Empty means the override leaves this part alone. When both this and overrideVisible are
    // empty, the element gets no override entry at all.
    std::optional<Box> overrideBox;
    std::optional<bool> overrideVisible;
    Box expectedBox;
    bool expectedVisible;
    // 1 on the primary even when an override box changes the height. On another artboard it is the
    // derivation's scale, or with an override box the quotient of the override height and the
    // element height.
    double expectedScale;
};

// Box and visibility are decided separately, each by the override if it says something and
// otherwise by the element. An explicit true therefore shows an element that is itself hidden, and
// hiding alone leaves both the derived box and its scale in place.
TEST(Resolve, OverridesDecideBoxVisibilityAndScale) {
    const Box own{0.15, 0.44, 0.7, 0.12};
    const Box derived{0.15, 0.46625, 0.7, 0.0675};  // `own` carried from 1:1 to 9:16
    // Its height is 0.18 against 0.12 for `own`, hence the scale 1.5 on the secondary artboard.
    // The zero-height element cannot be divided by, and there the scale falls back to 1.
    const Box manual{0.05, 0.1, 0.9, 0.18};
    const std::vector<ResolveCase> cases = {
        {"primary, no override", true, own, true, {}, {}, own, true, 1},
        {"primary, hidden element", true, own, false, {}, {}, own, false, 1},
        {"primary, override box", true, own, true, manual, {}, manual, true, 1},
        {"primary, override hides", true, own, true, {}, false, own, false, 1},
        {"primary, override shows a hidden element", true, own, false, {}, true, own, true, 1},
        {"secondary, no override", false, own, true, {}, {}, derived, true, 0.5625},
        {"secondary, override box scales by heights",
         false,
         own,
         true,
         manual,
         {},
         manual,
         true,
         1.5},
        {"secondary, override hides only", false, own, true, {}, false, derived, false, 0.5625},
        {"secondary, override shows a hidden element",
         false,
         own,
         false,
         {},
         true,
         derived,
         true,
         0.5625},
        {"secondary, zero-height element with override box",
         false,
         {0.1, 0.5, 0.8, 0},
         true,
         manual,
         {},
         manual,
         true,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Element e = element("e", c.elementBox);
        e.visible = c.elementVisible;
        OverrideMap overrides;
        // Skipping the entry lets the cases without an override exercise a failed lookup rather
        // than an entry whose parts are both empty.
        if (c.overrideBox || c.overrideVisible)
            overrides["e"] = overrideWith(c.overrideBox, c.overrideVisible);
        // An override kept for another element must not leak into this one.
        overrides["other"] = overrideWith(Box{0, 0, 1, 1}, false);
        // The overrides go to the artboard being resolved, and the other one gets an empty map.
        const ArtboardPtr primary =
            board("sq", {1, 1}, Orientation::Vertical, c.onPrimary ? overrides : OverrideMap{});
        const ArtboardPtr stories =
            board("st", {16, 9}, Orientation::Vertical, c.onPrimary ? OverrideMap{} : overrides);
        const Project p = projectOf(primary, {stories}, {share(e)});

        const ResolvedPlacement r = resolve(p, c.onPrimary ? *primary : *stories, e);
        expectBox(r.box, c.expectedBox);
        EXPECT_EQ(r.visible, c.expectedVisible);
        EXPECT_NEAR(r.scale, c.expectedScale, kEps);
    }
}

// The artboard is passed by reference and is never added to the project, so resolve must work from
// the argument instead of finding it by id among the project's artboards. The result equals that
// of a member artboard with the same ratio.
TEST(Resolve, ArtboardOutsideTheProjectDerivesFromThePrimary) {
    const Element e = element("e", {0.15, 0.44, 0.7, 0.12});
    const Project p = projectOf(kSquare, {}, {share(e)});
    const ArtboardPtr temporary = board("tmp", {16, 9});

    const ResolvedPlacement r = resolve(p, *temporary, e);
    expectBox(r.box, {0.15, 0.46625, 0.7, 0.0675});
    EXPECT_NEAR(r.scale, 0.5625, kEps);
}

// Being primary does not switch overrides off: the box and the hidden flag still apply. The scale
// is 1 rather than 0.1 / 0.12, since the primary is the reference that sizes are measured against.
TEST(Resolve, FormerSecondaryMadePrimaryKeepsItsOverrides) {
    const Element e = element("e", {0.15, 0.44, 0.7, 0.12});
    const Box manual{0.2, 0.3, 0.6, 0.1};
    const ArtboardPtr stories =
        board("st", {16, 9}, Orientation::Vertical, {{"e", overrideWith(manual, false)}});
    Project p = projectOf(kSquare, {stories}, {share(e)});
    // The primary is chosen by id alone. The artboards stay in their order, so the new primary is
    // the second in the list.
    p.primaryArtboardId = "st";

    const ResolvedPlacement onStories = resolve(p, *stories, e);
    expectBox(onStories.box, manual);
    EXPECT_FALSE(onStories.visible);
    EXPECT_EQ(onStories.scale, 1);

    // The old primary now derives, reading the element's box as a 9:16 layout: 1:1 is wider,
    // so "fit" keeps the size in height units and the centred box narrows in width fractions.
    const ResolvedPlacement onSquare = resolve(p, *kSquare, e);
    expectBox(onSquare.box, {0.303125, 0.44, 0.39375, 0.12});
    EXPECT_NEAR(onSquare.scale, 1, kEps);
}

// The primary is needed for its aspect, and so just for elements without an override box on the
// artboard at hand. resolveAll fails as a whole here because one of its two elements, `free`, has
// to be derived.
TEST(Resolve, MissingPrimaryFailsOnlyWhereADerivationNeedsIt) {
    const Element free = element("free", {0.1, 0.1, 0.2, 0.2});
    const Element pinned = element("pinned", {0.1, 0.1, 0.2, 0.2});
    const ArtboardPtr stories =
        board("st", {16, 9}, Orientation::Vertical, {{"pinned", overrideWith(Box{0, 0, 1, 1})}});
    Project p = projectOf(kSquare, {stories}, {share(free), share(pinned)});
    p.primaryArtboardId = "gone";

    // Reaching the line after the call means nothing was thrown, which ADD_FAILURE records. An
    // exception of another type is not caught here and fails the test through the framework.
    const auto expectMissing = [&](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "expected MurafelError";
        } catch (const MurafelError& e) {
            EXPECT_STREQ(e.what(), "Proyecto proyecto00000001 sin artboard principal");
        }
    };
    expectMissing([&] { resolve(p, *stories, free); });
    expectMissing([&] { resolveAll(p, *stories); });
    expectMissing([&] { elementBounds(p, *stories, free); });
    // A box kept by the artboard itself needs no primary.
    expectBox(resolve(p, *stories, pinned).box, {0, 0, 1, 1});
}

TEST(ResolveAll, MatchesResolvePerElementInPaintingOrder) {
    using H = HorizontalConstraint;
    using V = VerticalConstraint;
    using S = ScaleConstraint;
    // The ids are neither ascending nor descending, so a result ordered by id, or by the keys of
    // the override map, would not line up with this list. The constraints differ too, which makes
    // swapped entries visible.
    std::vector<ElementPtr> elements = {
        share(element("z", {0.1, 0.1, 0.2, 0.2}, {H::Left, V::Top, S::Width})),
        share(element("a", {0.15, 0.44, 0.7, 0.12})),
        share(element("m", {0.5, 0.5, 0.4, 0.3}, {H::Right, V::Bottom, S::Height})),
        share(element("k", {0.3, 0.2, 0.1, 0.1}, {H::Stretch, V::Stretch, S::Fit})),
    };
    const ArtboardPtr banner = board("bn", {16, 9}, Orientation::Horizontal,
                                     {{"m", overrideWith(Box{0.6, 0.6, 0.3, 0.15}, false)},
                                      {"k", overrideWith(std::nullopt, false)}});
    const ArtboardPtr primary =
        board("sq", {1, 1}, Orientation::Vertical, {{"a", overrideWith(Box{0, 0, 0.5, 0.5})}});
    const Project p = projectOf(primary, {banner}, elements);

    for (const ArtboardPtr& artboard : {primary, banner}) {
        SCOPED_TRACE(artboard->id);
        const auto all = resolveAll(p, *artboard);
        // Fatal on purpose, because the loop below indexes `all` by the element count.
        ASSERT_EQ(all.size(), elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            SCOPED_TRACE(elements[i]->id);
            // Exact equality, without tolerance: both routes must yield the same bits, so
            // resolveAll may not take an arithmetic shortcut that rounds differently from resolve.
            EXPECT_EQ(all[i], resolve(p, *artboard, *elements[i]));
        }
    }
    // Spot checks that the order is the elements' order, not the overrides'.
    const auto onBanner = resolveAll(p, *banner);
    // Index 2 is `m`, with its override box. Index 3 is `k`, hidden by an override that has no
    // box, and index 0 is `z`, which has no override on the banner.
    expectBox(onBanner[2].box, {0.6, 0.6, 0.3, 0.15});
    EXPECT_FALSE(onBanner[3].visible);
    EXPECT_TRUE(onBanner[0].visible);
}

// ---------------------------------------------------------------------------------------------
// Geometry

TEST(Geometry, ConversionsBetweenBoxesRectsAndPixels) {
    // Boxes are fractions of the artboard's own width and height, while rects measure both axes in
    // artboard heights. Only x and width are multiplied by the aspect, so 0.25 becomes about 0.444
    // on the banner and a square artboard changes nothing.
    const double banner = 16.0 / 9;
    const Box box{0.25, 0.1, 0.5, 0.2};
    const Rect rect{0.25 * banner, 0.1, 0.5 * banner, 0.2};
    expectRect(toRect(box, banner), rect);
    expectBox(toBox(rect, banner), box);
    expectRect(toRect(box, 1), {0.25, 0.1, 0.5, 0.2});

    // Here each axis is multiplied by its own pixel size: 0.25 * 1080 = 270 across and 0.5 * 1920
    // = 960 down.
    expectRect(toPixels({0.25, 0.5, 0.5, 0.125}, 1080, 1920), {270, 960, 540, 240});
    // Not rounded: a third of 1080 × 1080 stays fractional.
    expectRect(toPixels({1.0 / 3, 0, 1.0 / 7, 1}, 100, 1080), {100.0 / 3, 0, 100.0 / 7, 1080});

    expectPoint(centre({0.5, 0.25, 1, 0.5}), {1, 0.5});
}

TEST(Geometry, RotatePointTurnsClockwiseOnScreen) {
    struct Case {
        Point p;
        double degrees;
        Point expected;
    };
    // Turning (2, 0) by 30 degrees gives (2 cos 30, 2 sin 30) = (√3, 1), and (0, 2) gives (-2 sin
    // 30, 2 cos 30) = (-1, √3).
    const double r3 = std::sqrt(3.0);
    const std::vector<Case> cases = {
        {{2, 1}, 0, {2, 1}},    {{1, 0}, 90, {0, 1}},  // +x turns to +y, which is down on screen
        {{1, 0}, -90, {0, -1}}, {{1, 0}, 270, {0, -1}}, {{2, 1}, 180, {-2, -1}},
        {{2, 1}, 360, {2, 1}},  {{2, 0}, 30, {r3, 1}},  {{0, 2}, 30, {-1, r3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        expectPoint(rotatePoint(c.p, c.degrees), c.expected);
    }
    // No rotation gives the point back bit for bit.
    const Point odd{0.1 + 0.2, 1.0 / 3};
    // Both coordinates carry rounding error in their last bits, so any detour through inexact
    // arithmetic would show up in this comparison.
    EXPECT_EQ(rotatePoint(odd, 0), odd);
}

TEST(Geometry, RotatedCornersAndBounds) {
    const Rect r{0, 0, 2, 1};
    const auto expectCorners = [](const std::array<Point, 4>& actual,
                                  const std::array<Point, 4>& expected) {
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            expectPoint(actual[i], expected[i]);
        }
    };
    // Top-left first, then clockwise.
    expectCorners(rotatedCorners(r, 0), {{{0, 0}, {2, 0}, {2, 1}, {0, 1}}});
    // A quarter turn about the centre (1, 0.5): the top-left corner swings to the top right.
    expectCorners(rotatedCorners(r, 90), {{{1.5, -0.5}, {1.5, 1.5}, {0.5, 1.5}, {0.5, -0.5}}});

    // Exact, so an unrotated element keeps precisely the rect it was given.
    EXPECT_EQ(rotatedBounds(r, 0), r);
    expectRect(rotatedBounds(r, 90), {0.5, -0.5, 1, 2});
    expectRect(rotatedBounds(r, 180), r);
    // Half the diagonal of a unit square. At 45 degrees the corners lie straight above, below and
    // beside the centre at this distance, so the bounds run from about -0.207 to 1.207 on both
    // axes. Turning the other way gives the same box.
    const double half = std::sqrt(2.0) / 2;
    expectRect(rotatedBounds({0, 0, 1, 1}, 45), {0.5 - half, 0.5 - half, 2 * half, 2 * half});
    expectRect(rotatedBounds({0, 0, 1, 1}, -45), {0.5 - half, 0.5 - half, 2 * half, 2 * half});
}

TEST(Geometry, ContainsWithRotationAndTolerance) {
    struct Case {
        std::string name;
        Rect rect;
        double degrees;
        Point point;
        double tolerance;
        bool expected;
    };
    const Rect r{0, 0, 2, 1};
    const Rect unit{0, 0, 1, 1};  // at 45 degrees a diamond with tips 0.7071 from (0.5, 0.5)
    // The case at the tolerance limit uses 1.25 and 0.25, which binary floating point holds
    // exactly, so the inclusive comparison is not upset by rounding.
    const std::vector<Case> cases = {
        {"centre", r, 0, {1, 0.5}, 0, true},
        {"corner counts as inside", r, 0, {2, 1}, 0, true},
        {"edge counts as inside", r, 0, {0, 0.5}, 0, true},
        {"just right of the edge", r, 0, {2.05, 0.5}, 0, false},
        {"just right of the edge, within tolerance", r, 0, {2.05, 0.5}, 0.1, true},
        {"at the tolerance limit", r, 0, {1, 1.25}, 0.25, true},
        {"beyond the tolerance", r, 0, {1, 1.3}, 0.25, false},
        {"below the unturned rect, inside the turned one", r, 90, {1, 1.4}, 0, true},
        {"inside the unturned rect, outside the turned one", r, 90, {1.8, 0.5}, 0, false},
        {"outside the turned rect, within tolerance", r, 90, {1.8, 0.5}, 0.35, true},
        {"inside a diamond's tip", unit, 45, {1.2, 0.5}, 0, true},
        {"past a diamond's tip", unit, 45, {1.22, 0.5}, 0, false},
        {"a square's corner cut off by the turn", unit, 45, {0.95, 0.05}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contains(c.rect, c.degrees, c.point, c.tolerance), c.expected);
    }
    EXPECT_TRUE(contains(r, 0, {2, 1})) << "tolerance defaults to 0";
    EXPECT_FALSE(contains(r, 0, {2.001, 1}));
}

TEST(Geometry, UnionAndIntersection) {
    // The union is the smallest rect around both, and it also covers the gap between rects that
    // lie apart.
    expectRect(unionRect({0, 0, 1, 1}, {2, 3, 1, 1}), {0, 0, 3, 4});
    expectRect(unionRect({-1, 0.5, 1, 1}, {0, 0, 0.5, 0.5}), {-1, 0, 1.5, 1.5});
    expectRect(unionRect({0, 0, 4, 4}, {1, 1, 1, 1}), {0, 0, 4, 4});

    struct Case {
        std::string name;
        Rect a, b;
        bool expected;
    };
    // Overlap needs shared area on both axes at once. Touching sides or corners do not count,
    // unlike contains, where a point on the edge is inside.
    const std::vector<Case> cases = {
        {"overlapping", {0, 0, 2, 2}, {1, 1, 2, 2}, true},
        {"one inside the other", {0, 0, 4, 4}, {1, 1, 1, 1}, true},
        {"touching side", {0, 0, 1, 1}, {1, 0, 1, 1}, false},
        {"touching top and bottom", {0, 0, 1, 1}, {0, 1, 1, 1}, false},
        {"touching corner", {0, 0, 1, 1}, {1, 1, 1, 1}, false},
        {"apart horizontally", {0, 0, 1, 1}, {3, 0, 1, 1}, false},
        {"overlapping horizontally only", {0, 0, 2, 1}, {1, 2, 2, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(intersects(c.a, c.b), c.expected);
        // The answer must not depend on the order of the arguments.
        EXPECT_EQ(intersects(c.b, c.a), c.expected);
    }
}

TEST(Geometry, ElementBoundsTurnTheResolvedRect) {
    // Square in fractions, so turning the fractions directly would change nothing. On the 2:1
    // artboard the test passes only if the box is converted to a rect first and turned afterwards.
    Element e = element("e", {0.1, 0.2, 0.2, 0.2});
    e.rotation = 90;
    // The override repeats the element's own box to keep the derivation out of this test. Without
    // it, fit would halve the width fraction on the wider artboard.
    const ArtboardPtr wide = board("w21", {2, 1}, Orientation::Horizontal,
                                   {{"e", overrideWith(Box{0.1, 0.2, 0.2, 0.2})}});
    const Project p = projectOf(kSquare, {wide}, {share(e)});

    // On the 2:1 artboard the box is the rect 0.4 × 0.2 about (0.4, 0.3); a quarter turn makes
    // it 0.2 × 0.4 about the same centre.
    expectRect(elementBounds(p, *wide, e), {0.3, 0.1, 0.2, 0.4});
    // On the square primary the element's own box turns into itself.
    expectRect(elementBounds(p, *kSquare, e), {0.1, 0.2, 0.2, 0.2});

    e.rotation = 0;
    // Without rotation the bounds are the resolved rect itself, compared exactly. The extra
    // parentheses keep the commas of the braced Rect from splitting the macro's arguments.
    EXPECT_EQ(elementBounds(p, *kSquare, e), (Rect{0.1, 0.2, 0.2, 0.2}));
}

}  // namespace
}  // namespace murafel
