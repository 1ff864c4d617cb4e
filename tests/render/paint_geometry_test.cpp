// The arithmetic of painting: gradients, image fitting, the badge grid, text specs and fitting.

#include "render/paint_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace murafel {
namespace {

// The 1e-9 margin absorbs the rounding of sines, cosines and divisions, and is far below anything
// visible in pixels.
void expectPoint(Point actual, Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// The centre is left unset, so a test that needs a particular one must set it itself.
Gradient gradient(GradientKind kind, double angle,
                  std::vector<GradientStop> stops = {{"#000000", 0}, {"#ffffff", 1}}) {
    Gradient g;
    g.kind = kind;
    g.angle = angle;
    g.stops = std::move(stops);
    return g;
}

TEST(ResolveGradient, LinearAxisTouchesTheCornersAtEveryAngle) {
    struct Case {
        double angle;
        Rect rect;
        Point from, to;
    };
    // For 200 × 100 at 45° this is about 106.07, and each component is 106.07 × √½ = 75. The axis
    // therefore runs from (25, −25) to (175, 125), outside the rectangle, so that the lines across
    // its ends pass through the corners (0, 0) and (200, 100).
    const double half45 = (200 + 100) / 2.0 * std::sqrt(0.5);  // (|w c| + |h s|) / 2
    // With y pointing down, angles turn clockwise: 90 runs from top to bottom. The last case has
    // its origin away from zero, to show that the axis follows the rectangle's position and not
    // just its size.
    const std::vector<Case> cases{
        {0, {0, 0, 200, 100}, {0, 50}, {200, 50}},
        {90, {0, 0, 200, 100}, {100, 0}, {100, 100}},
        {180, {0, 0, 200, 100}, {200, 50}, {0, 50}},
        {45,
         {0, 0, 200, 100},
         {100 - half45 * std::sqrt(0.5), 50 - half45 * std::sqrt(0.5)},
         {100 + half45 * std::sqrt(0.5), 50 + half45 * std::sqrt(0.5)}},
        {0, {10, 20, 40, 40}, {10, 40}, {50, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        const auto fill = resolveGradient(gradient(GradientKind::Linear, c.angle), c.rect, 0);
        const auto& linear = std::get<LinearFill>(fill);
        expectPoint(linear.from, c.from);
        expectPoint(linear.to, c.to);
        EXPECT_EQ(linear.tile, TileMode::Clamp);
    }
}

TEST(ResolveGradient, PhaseMovesLinearAxisAndSwitchesEveryKindToRepeat) {
    const Rect rect{0, 0, 200, 100};
    // The phase is a fraction of the axis: 0.25 of 200 px moves both ends 50 px along it. The part
    // before the new start must then repeat, or it would be a flat band of the first colour.
    const auto moved =
        std::get<LinearFill>(resolveGradient(gradient(GradientKind::Linear, 0), rect, 0.25));
    expectPoint(moved.from, {50, 50});
    expectPoint(moved.to, {250, 50});
    EXPECT_EQ(moved.tile, TileMode::Repeat);

    auto radialGradient = gradient(GradientKind::Radial, 0);
    // The centre is stored as a fraction of the rectangle: 0.25 of 200 and 0.5 of 100 give (50,
    // 50).
    radialGradient.center = Point{0.25, 0.5};
    const auto still = std::get<RadialFill>(resolveGradient(radialGradient, rect, 0));
    const auto phased = std::get<RadialFill>(resolveGradient(radialGradient, rect, 0.5));
    expectPoint(still.center, {50, 50});
    // A radial centre doesn't travel with the phase; here the phase shows in the tile mode.
    expectPoint(phased.center, {50, 50});
    EXPECT_DOUBLE_EQ(phased.radius, 100);
    EXPECT_EQ(still.tile, TileMode::Clamp);
    EXPECT_EQ(phased.tile, TileMode::Repeat);

    const auto conic =
        std::get<ConicFill>(resolveGradient(gradient(GradientKind::Conic, 30), rect, 0.25));
    expectPoint(conic.center, {100, 50});  // no centre stored: the middle
    // For a conic gradient the phase is a fraction of a turn: 30 + 0.25 × 360 = 120.
    EXPECT_DOUBLE_EQ(conic.startAngle, 120);
}

TEST(ResolveGradient, StopsAreSortedAndEqualOffsetsKeepTheirOrder) {
    const auto fill = resolveGradient(
        gradient(GradientKind::Linear, 0,
                 {{"#ff0000", 1}, {"#00ff00", 0.5}, {"#0000ff", 0}, {"#ffffff", 0.5}}),
        {0, 0, 10, 10}, 0);
    // Green and white both sit at 0.5 and must stay in the order given, since that decides which
    // colour lies on which side of the hard edge. A sort that isn't stable could swap them.
    const std::vector<ColorStop> expected{
        {"#0000ff", 0}, {"#00ff00", 0.5}, {"#ffffff", 0.5}, {"#ff0000", 1}};
    EXPECT_EQ(std::get<LinearFill>(fill).stops, expected);
}

TEST(ResolvePaint, SolidStaysSolid) {
    // Neither the rectangle nor the phase of 0.5 has any bearing on a plain colour.
    EXPECT_EQ(resolvePaint(SolidPaint{"#123456"}, {0, 0, 1, 1}, 0.5),
              ResolvedFill(SolidFill{"#123456"}));
}

TEST(FitImage, CoverContainAndFill) {
    struct Case {
        const char* name;
        double iw, ih;
        Rect dest;
        ImageFit fit;
        Rect source, out;
    };
    // Cover crops the source: a square target takes the middle 200 of 400 px, starting at (400 −
    // 200) / 2 = 100. Contain shrinks the target: the scale is min(100 / 400, 100 / 200) = 0.25,
    // so the image is 100 × 50 and starts at (100 − 50) / 2 = 25.
    const std::vector<Case> cases{
        {"wide cover",
         400,
         200,
         {0, 0, 100, 100},
         ImageFit::Cover,
         {100, 0, 200, 200},
         {0, 0, 100, 100}},
        {"wide contain",
         400,
         200,
         {0, 0, 100, 100},
         ImageFit::Contain,
         {0, 0, 400, 200},
         {0, 25, 100, 50}},
        {"tall cover",
         200,
         400,
         {10, 10, 100, 50},
         ImageFit::Cover,
         {0, 150, 200, 100},
         {10, 10, 100, 50}},
        {"tall contain",
         200,
         400,
         {0, 0, 100, 100},
         ImageFit::Contain,
         {0, 0, 200, 400},
         {25, 0, 50, 100}},
        {"fill", 400, 200, {0, 0, 100, 100}, ImageFit::Fill, {0, 0, 400, 200}, {0, 0, 100, 100}},
        {"same aspect",
         300,
         150,
         {0, 0, 60, 30},
         ImageFit::Cover,
         {0, 0, 300, 150},
         {0, 0, 60, 30}},
        {"empty image",
         0,
         200,
         {0, 0, 100, 100},
         ImageFit::Cover,
         {0, 0, 0, 200},
         {0, 0, 100, 100}},
        {"empty destination",
         400,
         200,
         {0, 0, 0, 100},
         ImageFit::Contain,
         {0, 0, 400, 200},
         {0, 0, 0, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With an empty image or destination there is no aspect ratio to work with, and both
        // rectangles come back as they were given.
        const auto fitted = fitImage(c.iw, c.ih, c.dest, c.fit);
        expectRect(fitted.source, c.source);
        expectRect(fitted.dest, c.out);
    }
}

TEST(LayoutBadges, GridRowAndColumnFillTheRectangleExactly) {
    const std::vector<Platform> three{Platform::Spotify, Platform::AppleMusic, Platform::Tidal};
    // Three badges need two columns and two rows, so each cell is 210 / 2 = 105 px a side; they
    // fill from left to right, then down.
    const auto grid = layoutBadges({0, 0, 210, 210}, three, BadgeLayout::Grid, 0.0, false);
    ASSERT_EQ(grid.size(), 3u);
    expectRect(grid[0].cell, {0, 0, 105, 105});
    expectRect(grid[1].cell, {105, 0, 105, 105});
    expectRect(grid[2].cell, {0, 105, 105, 105});  // the fourth cell stays empty
    EXPECT_EQ(grid[2].platform, Platform::Tidal);

    // Gap 0.05 of 210 = 10.5 between columns and between rows.
    const auto row = layoutBadges({10, 20, 210, 50}, three, BadgeLayout::Row, 0.05, false);
    // Two gaps leave 210 − 21 = 189 px for three cells of 63, and each cell starts 63 + 10.5 =
    // 73.5 after the one before. The icon's side is the shorter one, 50, which leaves (63 − 50) /
    // 2 = 6.5 on either side.
    expectRect(row[0].cell, {10, 20, 63, 50});
    expectRect(row[2].cell, {10 + 2 * 73.5, 20, 63, 50});
    expectRect(row[1].icon, {10 + 73.5 + 6.5, 20, 50, 50});  // square, centred both ways
    EXPECT_FALSE(row[1].label);

    // The gap is a fraction of the width even in a column: 0.1 of 100 is 10, not 29. The cells are
    // (290 − 20) / 3 = 90 high and 100 apart.
    const auto column = layoutBadges({0, 0, 100, 290}, three, BadgeLayout::Column, 0.1, false);
    expectRect(column[1].cell, {0, 100, 100, 90});
    expectRect(column[1].icon, {5, 100, 90, 90});

    // No badges means no cells, whatever the layout.
    EXPECT_TRUE(layoutBadges({0, 0, 10, 10}, {}, BadgeLayout::Grid, 0, true).empty());
}

TEST(LayoutBadges, NamesPutTheIconOnTopAndTheLabelBelow) {
    const auto cells = layoutBadges({0, 0, 200, 100}, {Platform::Spotify, Platform::Deezer},
                                    BadgeLayout::Row, 0, true);
    // Each cell is 100 × 100. The icon gets the upper 68 px and the label the remaining 32, and
    // the icon is centred on x = 50.
    expectRect(cells[0].icon, {50 - 34, 0, 68, 68});
    ASSERT_TRUE(cells[0].label);
    expectRect(*cells[0].label, {0, 68, 100, 32});
    // A gap wider than the box leaves no room: the icon never gets a negative side.
    const auto squeezed = layoutBadges({0, 0, 100, 100}, {Platform::Spotify, Platform::Deezer},
                                       BadgeLayout::Row, 2.0, true);
    // The gap is 2 × 100 = 200 px, so the cells would be (100 − 200) / 2 = −50 wide; the side
    // stops at 0.
    EXPECT_EQ(squeezed[0].icon.width, 0);
}

TEST(SplitLayerColor, OnlyEightDigitColoursCarryTheirAlphaToALayer) {
    struct Case {
        std::string in;
        LayerColor out;
    };
    // 0x66 / 255 is 0.4. Spaces around the colour are dropped and the case of its digits is kept.
    // A short form, a missing # or a digit that isn't hexadecimal leaves the string whole with a
    // layer alpha of 1.
    const std::vector<Case> cases{
        {"#00000066", {"#000000", 0x66 / 255.0}},
        {"  #FFAA00ff ", {"#FFAA00", 1.0}},
        {"#000000", {"#000000", 1}},
        {"#0000", {"#0000", 1}},
        {"00000066", {"00000066", 1}},
        {"#0000006g", {"#0000006g", 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const auto split = splitLayerColor(c.in);
        EXPECT_EQ(split.color, c.out.color);
        EXPECT_DOUBLE_EQ(split.alpha, c.out.alpha);
    }
}

TEST(ContainPlacement, CentresTheViewBox) {
    // The placement is scale, then x and y. The smaller ratio wins, 50 / 36, so the drawing is 50
    // px wide and (100 − 50) / 2 = 25 px remain on the left. In the next line the scale is 2 and
    // the spare room is vertical: (48 − 24) / 2 = 12.
    EXPECT_EQ(containPlacement(36, 36, 100, 50), (PathPlacement{50.0 / 36, 25, 0}));
    EXPECT_EQ(containPlacement(24, 12, 48, 48), (PathPlacement{2, 0, 12}));
}

TEST(TextSpecFor, ScalesEveryLengthByTheHeightUnit) {
    TextStyle style;
    style.fontSize = 0.1;
    style.letterSpacing = 0.05;
    style.lineHeight = 1.3;
    style.fontWeight = 800;
    style.italic = true;
    style.align = TextAlign::Right;
    style.stroke = TextStroke{"#000000", 0.01};
    style.shadow = DropShadow{"#00000080", 0.02, 0.003, 0.004};
    // The unit is 1000 × 0.5 = 500 px, so the font is 0.1 × 500 = 50 px and the stroke 0.01 × 500
    // = 5 px. Letter spacing is a fraction of the font size, 0.05 × 50 = 2.5, and line height is a
    // plain factor that isn't scaled.
    const auto spec = textSpecFor("Hola", style, 1000, 0.5, SolidFill{"#ff0000"});
    EXPECT_EQ(spec.text, "Hola");
    EXPECT_DOUBLE_EQ(spec.fontSize, 50);
    EXPECT_DOUBLE_EQ(spec.letterSpacing, 2.5);
    EXPECT_DOUBLE_EQ(spec.lineHeight, 1.3);
    EXPECT_EQ(spec.fontWeight, 800);
    EXPECT_TRUE(spec.italic);
    EXPECT_EQ(spec.align, TextAlign::Right);
    ASSERT_TRUE(spec.stroke && spec.shadow);
    EXPECT_DOUBLE_EQ(spec.stroke->width, 5);
    EXPECT_DOUBLE_EQ(spec.shadow->blur, 10);
    EXPECT_DOUBLE_EQ(spec.shadow->dx, 1.5);
    EXPECT_DOUBLE_EQ(spec.shadow->dy, 2);
    EXPECT_EQ(spec.fill, ResolvedFill(SolidFill{"#ff0000"}));
}

TEST(TextSpecFor, TransformsUseFullCaseMapping) {
    struct Case {
        TextTransform transform;
        std::string in, out;
    };
    // These cases fail with a mapping done byte by byte: ñ and Á take more than one byte in UTF-8,
    // and ß grows into two letters.
    const std::vector<Case> cases{
        {TextTransform::Uppercase, "mañana", "MAÑANA"},
        {TextTransform::Uppercase, "straße", "STRASSE"},
        {TextTransform::Lowercase, "ÁLBUM Nuevo", "álbum nuevo"},
        {TextTransform::None, "Tal Cual", "Tal Cual"},
    };
    for (const auto& c : cases) {
        TextStyle style;
        style.transform = c.transform;
        EXPECT_EQ(textSpecFor(c.in, style, 100, 1, SolidFill{"#fff"}).text, c.out);
    }
}

// A monospace stand-in for the text layout: every character is 0.6 em wide, words wrap greedily
// and each line is lineHeight × fontSize high. It counts its calls.
struct FakeLayout {
    int calls = 0;
    TextMeasure operator()(const TextSpec& spec, double width) {
        ++calls;
        const double charWidth = 0.6 * spec.fontSize + spec.letterSpacing;
        std::vector<std::size_t> words;
        std::size_t run = 0;
        // The added space closes the last word, so no extra step is needed after the loop. It
        // counts bytes, so the texts given to it must be plain ASCII.
        for (char c : spec.text + " ") {
            if (c == ' ') {
                if (run) words.push_back(run);
                run = 0;
            } else {
                ++run;
            }
        }
        double longest = 0, line = 0;
        int lines = 0;
        for (std::size_t n : words) {
            const double w = n * charWidth;
            // The space between two words is as wide as any other character.
            const double joined = line == 0 ? w : line + charWidth + w;
            // A line breaks only if it already holds a word. A single word wider than the box
            // therefore stays whole and reports its full width, which is how fitText can notice
            // that it doesn't fit.
            if (line > 0 && joined > width) {
                longest = std::max(longest, line);
                ++lines;
                line = w;
            } else {
                line = joined;
            }
        }
        // Text without words still measures as one line high and 0 wide.
        if (line > 0 || lines == 0) {
            longest = std::max(longest, line);
            ++lines;
        }
        return {longest, lines * spec.lineHeight * spec.fontSize, lines};
    }
};

// Stroke and shadow have different sizes, one of them negative, so that a length left unscaled
// shows up. A line height of 1 makes the height simply lines × font size.
TextSpec plainSpec(std::string text, double fontSize) {
    TextSpec spec;
    spec.text = std::move(text);
    spec.fontSize = fontSize;
    spec.lineHeight = 1;
    spec.stroke = TextStrokeSpec{"#000", 4};
    spec.shadow = TextShadowSpec{"#000", 8, 2, -2};
    return spec;
}

TEST(FitText, LeavesFittingOrEmptyTextAlone) {
    FakeLayout layout;
    auto measure = std::ref(layout);
    const auto fitting = plainSpec("hola", 10);                         // 24 px wide, 10 high
    EXPECT_EQ(fitText(measure, fitting, {0, 0, 1000, 1000}), fitting);  // never grows
    // One line is 10 px high and the box only 1, yet empty text keeps its size. The next line does
    // the same for a box without width.
    EXPECT_EQ(fitText(measure, plainSpec("", 10), {0, 0, 1, 1}), plainSpec("", 10));
    EXPECT_EQ(fitText(measure, plainSpec("hola", 10), {0, 0, 0, 50}), plainSpec("hola", 10));
}

TEST(FitText, ShrinksByBisectionUntilTheLongestWordTakesAtMost98Percent) {
    FakeLayout layout;
    // "abcdefghij" at 10 px is 60 px wide; the box is 40 wide and tall enough for anything.
    const auto spec = plainSpec("abcdefghij", 10);
    // std::ref makes fitText use this very object; a copy would keep the count of calls to itself.
    const auto fitted = fitText(std::ref(layout), spec, {0, 0, 40, 1000});
    // Bisection over [0.35, 1]: the largest tried factor with 60 k ≤ 39.2.
    double low = 0.35, high = 1, best = 0.35;
    for (int i = 0; i < 7; ++i) {
        const double mid = (low + high) / 2;
        if (60 * mid <= 0.98 * 40) {
            best = mid;
            low = mid;
        } else {
            high = mid;
        }
    }
    EXPECT_DOUBLE_EQ(fitted.fontSize, 10 * best);
    EXPECT_LE(60 * best, 0.98 * 40);
    EXPECT_DOUBLE_EQ(fitted.stroke->width, 4 * best);
    EXPECT_DOUBLE_EQ(fitted.shadow->blur, 8 * best);
    EXPECT_DOUBLE_EQ(fitted.shadow->dx, 2 * best);
    EXPECT_DOUBLE_EQ(fitted.shadow->dy, -2 * best);
    // Line height is a multiple of the font size and shrinks with it; scaling it as well would
    // count the factor twice.
    EXPECT_DOUBLE_EQ(fitted.lineHeight, 1);
    // One layout per word, one for the text as given, one per bisection step.
    EXPECT_LE(layout.calls, 1 + 1 + 7);
}

TEST(FitText, TooTallTextStopsAtTheFloor) {
    FakeLayout layout;
    // Even at 0.35 the text is too tall: characters are 2.1 px wide, two words fit in 8 px, and
    // four lines of 3.5 px make 14 against a height of 5. The smallest size is returned all the
    // same, and the text overflows.
    const auto fitted = fitText(std::ref(layout), plainSpec("a b c d e f g h", 10), {0, 0, 8, 5});
    EXPECT_DOUBLE_EQ(fitted.fontSize, 3.5);
    // Eight words, then one layout of the whole text and seven bisection steps.
    EXPECT_LE(layout.calls, 8 + 8);
}

}  // namespace
}  // namespace murafel
