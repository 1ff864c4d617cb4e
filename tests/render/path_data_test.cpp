#include "render/path_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace murafel {
namespace {

// "M x y", "L x y" and "C x1 y1 x2 y2 x y" for each element, coordinates to 3 decimals.
std::string describe(const QPainterPath& path) {
    std::ostringstream out;
    auto number = [&](double v) {
        double r = std::round(v * 1000) / 1000;
        out << ' ' << (r == 0 ? 0.0 : r);
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        QPainterPath::Element e = path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement) out << (i ? " M" : "M");
        if (e.type == QPainterPath::LineToElement) out << " L";
        if (e.type == QPainterPath::CurveToElement) out << " C";
        number(e.x);
        number(e.y);
    }
    return out.str();
}

std::string parsed(const char* d) {
    auto path = parsePathData(d);
    return path ? describe(*path) : "<none>";
}

struct GrammarCase {
    const char* d;
    const char* expected;
};

class PathGrammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(PathGrammar, ParsesToTheExpectedSegments) {
    EXPECT_EQ(parsed(GetParam().d), GetParam().expected) << GetParam().d;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PathGrammar,
    ::testing::Values(
        GrammarCase{"M10 20 L30 40", "M 10 20 L 30 40"},
        GrammarCase{"m10 20 l5 5 h10 v-5 z", "M 10 20 L 15 25 L 25 25 L 25 20 L 10 20"},
        GrammarCase{"M0 0 H5 V6 h-1 v-1", "M 0 0 L 5 0 L 5 6 L 4 6 L 4 5"},
        // Coordinates after a moveto are linetos, relative after a relative one.
        GrammarCase{"M1 2 3 4 5 6", "M 1 2 L 3 4 L 5 6"}, GrammarCase{"m1 2 3 4", "M 1 2 L 4 6"},
        GrammarCase{"M0 0 L1 1 2 2", "M 0 0 L 1 1 L 2 2"},
        GrammarCase{"M0 0 H1 2 3", "M 0 0 L 1 0 L 2 0 L 3 0"},
        // Number forms.
        GrammarCase{"M1.5.5L-1-2", "M 1.5 0.5 L -1 -2"}, GrammarCase{"M1e-3,2E+1", "M 0.001 20"},
        GrammarCase{"M+1-.5", "M 1 -0.5"}, GrammarCase{"M 1. 2", "M 1 2"},
        GrammarCase{"  M0,0\tL10,10\n", "M 0 0 L 10 10"},
        // Curves; S and T mirror the previous control point only after their own kind.
        GrammarCase{"M0 0 C1 1 2 2 3 3 S5 5 6 6", "M 0 0 C 1 1 2 2 3 3 C 4 4 5 5 6 6"},
        GrammarCase{"M0 0 S1 1 2 2", "M 0 0 C 0 0 1 1 2 2"},
        GrammarCase{"M0 0 c1 1 2 2 3 3 s2 2 3 3", "M 0 0 C 1 1 2 2 3 3 C 4 4 5 5 6 6"},
        GrammarCase{"M0 0 Q1 1 2 0 T4 0",
                    "M 0 0 C 0.667 0.667 1.333 0.667 2 0 C 2.667 -0.667 3.333 -0.667 4 0"},
        GrammarCase{"M0 0 L2 0 T4 0", "M 0 0 L 2 0 C 2 0 2.667 0 4 0"},
        // A drawing command after Z starts again from the closed subpath's start.
        GrammarCase{"M1 1 L10 1 Z L5 5", "M 1 1 L 10 1 L 1 1 M 1 1 L 5 5"},
        GrammarCase{"M1 1 L10 1 z m1 1 l1 0", "M 1 1 L 10 1 L 1 1 M 2 2 L 3 2"},
        // Zero radius draws a straight line.
        GrammarCase{"M0 0 A0 5 0 0 1 20 0", "M 0 0 L 20 0"}, GrammarCase{"", ""}));

INSTANTIATE_TEST_SUITE_P(
    Unparseable, PathGrammar,
    ::testing::Values(GrammarCase{"L10 10", "<none>"},  // must start with a moveto
                      GrammarCase{"10 10", "<none>"},
                      GrammarCase{"M10", "<none>"},  // half a coordinate pair
                      GrammarCase{"M10 10 L", "<none>"},
                      GrammarCase{"M10 10 X5 5", "<none>"},          // unknown command
                      GrammarCase{"M1e 2", "<none>"},                // exponent without digits
                      GrammarCase{"M0 0 Z 5 5", "<none>"},           // numbers after Z
                      GrammarCase{"M0 0 A1 1 0 2 1 5 5", "<none>"},  // a flag is 0 or 1
                      GrammarCase{"M0 0 A1 1 0 0", "<none>"}, GrammarCase{"M..5 1", "<none>"},
                      GrammarCase{"M 1 2 C 3", "<none>"}));

// The point halfway along the path and its bounds, for arcs whose exact cubics do not matter.
struct ArcCase {
    const char* d;
    QRectF bounds;
};

class PathArcs : public ::testing::TestWithParam<ArcCase> {};

TEST_P(PathArcs, FollowTheEllipse) {
    auto path = parsePathData(GetParam().d);
    ASSERT_TRUE(path) << GetParam().d;
    QRectF b = path->boundingRect();
    QRectF e = GetParam().bounds;
    EXPECT_NEAR(b.left(), e.left(), 0.05) << GetParam().d;
    EXPECT_NEAR(b.top(), e.top(), 0.05) << GetParam().d;
    EXPECT_NEAR(b.right(), e.right(), 0.05) << GetParam().d;
    EXPECT_NEAR(b.bottom(), e.bottom(), 0.05) << GetParam().d;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathArcs,
    ::testing::Values(
        // Sweep 1 turns clockwise on screen: from the left end over the top.
        ArcCase{"M0 0 A10 10 0 0 1 20 0", QRectF(0, -10, 20, 10)},
        ArcCase{"M0 0 A10 10 0 0 0 20 0", QRectF(0, 0, 20, 10)},
        // Radii too small to reach the end grow to the semicircle.
        ArcCase{"M0 0 A1 1 0 0 1 20 0", QRectF(0, -10, 20, 10)},
        // Large arc: three quarters of the circle about (10, 0), from its left over the top.
        ArcCase{"M0 0 A10 10 0 1 1 10 10", QRectF(0, -10, 20, 20)},
        ArcCase{"M0 0 A10 10 0 0 1 10 10", QRectF(0, 0, 10, 10)},
        // Rotated 90°: the long axis runs down the page; clockwise from the top bulges right.
        ArcCase{"M0 0 A20 10 90 0 1 0 40", QRectF(0, 0, 10, 40)},
        ArcCase{"m0 0 a20 10 90 0 0 0 40", QRectF(-10, 0, 10, 40)}));

TEST(PathArcFlags, CompactFlagsReadLikeSpacedOnes) {
    auto compact = parsePathData("M0 0a1 1 0 0110 10");
    auto spaced = parsePathData("M0 0 a1 1 0 0 1 10 10");
    ASSERT_TRUE(compact);
    ASSERT_TRUE(spaced);
    EXPECT_EQ(describe(*compact), describe(*spaced));
    QPointF end = compact->currentPosition();
    EXPECT_NEAR(end.x(), 10, 1e-9);
    EXPECT_NEAR(end.y(), 10, 1e-9);
}

TEST(PathArcFlags, ArcEndsExactlyOnItsEndPoint) {
    auto path = parsePathData("M3 4 A7 5 30 1 0 -12 9 L0 0");
    ASSERT_TRUE(path);
    QPainterPath::Element last = path->elementAt(path->elementCount() - 2);
    EXPECT_DOUBLE_EQ(last.x, -12);
    EXPECT_DOUBLE_EQ(last.y, 9);
}

TEST(PathCache, ParsesEachRuleAndDataOnce) {
    const std::string d = "M0 0 L17 0 L17 17 Z";
    std::size_t before = pathParseCount();
    const QPainterPath* first = cachedPath(d, false);
    const QPainterPath* again = cachedPath(d, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again);
    EXPECT_EQ(pathParseCount(), before + 1);
    EXPECT_EQ(first->fillRule(), Qt::WindingFill);

    const QPainterPath* evenOdd = cachedPath(d, true);
    ASSERT_NE(evenOdd, nullptr);
    EXPECT_NE(evenOdd, first);
    EXPECT_EQ(evenOdd->fillRule(), Qt::OddEvenFill);
    EXPECT_EQ(pathParseCount(), before + 2);
}

TEST(PathCache, RemembersDataThatDoesNotParse) {
    const std::string d = "M0 0 L1 ?";
    std::size_t before = pathParseCount();
    EXPECT_EQ(cachedPath(d, false), nullptr);
    EXPECT_EQ(cachedPath(d, false), nullptr);  // the next frame asks again
    EXPECT_EQ(pathParseCount(), before + 1);
}

}  // namespace
}  // namespace murafel
