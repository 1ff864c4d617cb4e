/*
 * Draws small scenes through the renderer onto a 100 × 100 canvas and checks single pixels,
 * covering transforms, opacity layers, shapes, gradients, paths and images. Most tests pass a
 * drawing function to the fixture, which runs it on a new renderer, flushes, and leaves the canvas
 * to be read. Image tests first register pictures by key in the fixture's image cache, which the
 * renderer looks up while drawing. Expected values come from geometry or from closed formulas such
 * as the Gaussian edge, with tolerances for rounding. The last group checks shrunken images and
 * their halved levels against a Lanczos reduction.
 */
#include "render/renderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "downscale_images.h"
#include "render/image_cache.h"
#include "render/image_filters.h"
#include "render_test_support.h"

namespace murafel {
namespace {

using testing_support::alphaAt;
using testing_support::blankCanvas;
using testing_support::pixelAt;

const SolidFill kRed{"#ff0000"};

class RendererTest : public ::testing::Test {
  protected:
    QImage canvas = blankCanvas(100, 100);
    ImageCache images;

    // Each call makes a new renderer, but the canvas stays: a second call paints over the first
    // unless the test assigns a blank canvas. The flush must come before any pixel is read, since
    // it composites what is still held in layers.
    void paint(const std::function<void(Renderer&)>& draw) {
        Renderer renderer(canvas, RendererOptions{&images, nullptr});
        draw(renderer);
        renderer.flush();
    }

    // Looks at alpha alone, so it says nothing about colour. An anti-aliased edge pixel is neither
    // filled nor empty, which is why the tests probe a pixel or so away from edges unless they
    // measure coverage.
    bool filled(int x, int y) const { return alphaAt(canvas, x, y) == 255; }
    bool empty(int x, int y) const { return alphaAt(canvas, x, y) == 0; }
};

// --- transforms ------------------------------------------------------------------------------

struct TransformCase {
    const char* name;
    std::function<void(Renderer&)> draw;
    // Inside points must be fully opaque and outside points fully transparent, so a partly covered
    // pixel fits neither list.
    std::vector<QPoint> inside, outside;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; the struct
// holds a std::function, which has no readable printed form.
void PrintTo(const TransformCase& c, std::ostream* out) { *out << c.name; }

class RendererTransforms : public RendererTest,
                           public ::testing::WithParamInterface<TransformCase> {};

TEST_P(RendererTransforms, PlaceTheShape) {
    paint(GetParam().draw);
    for (QPoint p : GetParam().inside) EXPECT_TRUE(filled(p.x(), p.y())) << p.x() << "," << p.y();
    for (QPoint p : GetParam().outside) EXPECT_TRUE(empty(p.x(), p.y())) << p.x() << "," << p.y();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendererTransforms,
    ::testing::Values(TransformCase{"translate",
                                    [](Renderer& r) {
                                        r.translate(10, 20);
                                        r.drawRect({0, 0, 10, 10}, kRed);
                                    },
                                    {{10, 20}, {19, 29}},
                                    {{9, 25}, {15, 19}, {20, 25}}},
                      // Positive angles turn clockwise on screen: +x comes to point down.
                      TransformCase{"rotate clockwise",
                                    [](Renderer& r) {
                                        r.translate(50, 50);
                                        r.rotate(90);
                                        // Local x 10 to 40 becomes screen y 60 to 90 and local y
                                        // -2 to 2 becomes screen x 48 to 52. The outside points
                                        // are where the bar would lie with no turn, a turn the
                                        // other way, or a half turn.
                                        r.drawRect({10, -2, 30, 4}, kRed);
                                    },
                                    {{50, 62}, {50, 88}},
                                    {{62, 50}, {50, 38}, {38, 50}}},
                      TransformCase{"scale",
                                    [](Renderer& r) {
                                        r.scale(2, 3);
                                        // Local 5 to 15 becomes x 10 to 30 and y 15 to 45, so the
                                        // last covered pixel is (29, 44).
                                        r.drawRect({5, 5, 10, 10}, kRed);
                                    },
                                    {{10, 15}, {29, 44}},
                                    {{9, 20}, {30, 20}, {20, 14}, {20, 45}}},
                      TransformCase{"restore undoes what save kept",
                                    [](Renderer& r) {
                                        r.save();
                                        r.translate(50, 50);
                                        r.save();
                                        r.scale(4, 4);
                                        r.restore();
                                        // Had the scale outlived its restore, this square would
                                        // reach from 50 to 90 and cover the outside point (61,
                                        // 61).
                                        r.drawRect({0, 0, 10, 10}, kRed);  // translated, not scaled
                                        r.restore();
                                        r.drawRect({0, 0, 5, 5}, kRed);  // neither
                                    },
                                    {{50, 50}, {59, 59}, {0, 0}, {4, 4}},
                                    {{61, 61}, {6, 6}}}),
    [](const auto& info) {
        std::string name = info.param.name;
        // GoogleTest accepts only letters, digits and underscores in parameter names, so "rotate
        // clockwise" becomes "rotate_clockwise". The cast avoids passing a negative char to
        // isalnum, which is undefined.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// --- opacity layers --------------------------------------------------------------------------

TEST_F(RendererTest, OverlapsInsideAnOpacityLayerDoNotShowThrough) {
    paint([](Renderer& r) {
        r.pushOpacity(0.5);
        r.drawRect({10, 10, 50, 50}, kRed);
        r.drawRect({30, 30, 50, 50}, kRed);
        r.popOpacity();
    });
    // The three points lie in the first square, the overlap and the second square. Blending each
    // square at half opacity by itself would give the overlap an alpha of about 191 (0.75 × 255);
    // fading the finished layer gives 128 everywhere.
    for (QPoint p : {QPoint(15, 15), QPoint(40, 40), QPoint(70, 70)}) {
        EXPECT_NEAR(alphaAt(canvas, p.x(), p.y()), 128, 1);
        EXPECT_EQ(pixelAt(canvas, p.x(), p.y()).red(), 255);
    }
    EXPECT_TRUE(empty(5, 5));
}

TEST_F(RendererTest, LayersNestAndCompositeSourceOver) {
    std::vector<double> seen;
    paint([&](Renderer& r) {
        r.drawRect({0, 0, 100, 100}, SolidFill{"#0000ff"});
        r.pushOpacity(0.5);
        r.pushOpacity(0.5);
        // Read while both layers are open, because the list is empty again once they are popped.
        seen = r.opacities();
        r.drawRect({0, 0, 50, 100}, kRed);
        r.popOpacity();
        r.drawRect({50, 0, 50, 100}, kRed);
        r.popOpacity();
        EXPECT_TRUE(r.opacities().empty());
    });
    EXPECT_EQ(seen, (std::vector<double>{0.5, 0.5}));
    // The left half passes through both layers, so red has weight 0.5 × 0.5: 64 red over 191 blue.
    // The right half is drawn after the inner pop and passes through one layer, giving 128 and
    // 127.
    QColor quarter = pixelAt(canvas, 25, 50), half = pixelAt(canvas, 75, 50);
    EXPECT_NEAR(quarter.red(), 64, 2);
    EXPECT_NEAR(quarter.blue(), 191, 2);
    EXPECT_NEAR(half.red(), 128, 2);
    EXPECT_NEAR(half.blue(), 127, 2);
    EXPECT_EQ(quarter.alpha(), 255);
}

TEST_F(RendererTest, ZeroOpacityHidesEverythingInside) {
    paint([](Renderer& r) {
        r.pushOpacity(0);
        r.drawRect({0, 0, 100, 100}, kRed);
        // A fully opaque layer inside an invisible one must stay invisible. Both pops are needed
        // before the last rectangle, which has to land on the canvas itself.
        r.pushOpacity(1);
        r.drawEllipse({0, 0, 100, 100}, kRed);
        r.popOpacity();
        r.popOpacity();
        r.drawRect({0, 0, 10, 10}, kRed);
    });
    EXPECT_TRUE(empty(50, 50));
    EXPECT_TRUE(filled(5, 5));
}

TEST_F(RendererTest, FlushCompositesLayersLeftOpen) {
    Renderer renderer(canvas, RendererOptions{&images, nullptr});
    renderer.pushOpacity(0.5);
    renderer.drawRect({0, 0, 10, 10}, kRed);
    // The layer was never popped, so flush has to composite it at its own opacity and also empty
    // the stack.
    renderer.flush();
    EXPECT_TRUE(renderer.opacities().empty());
    EXPECT_NEAR(alphaAt(canvas, 5, 5), 128, 1);
}

TEST_F(RendererTest, ReusedLayerBuffersCarryNothingOver) {
    // Layer buffers are pooled between renderers: what one layer drew must not reappear.
    for (int round = 0; round < 3; ++round) {
        QImage frame = blankCanvas(100, 100);
        Renderer renderer(frame, RendererOptions{&images, nullptr});
        renderer.pushOpacity(0.5);
        // The drawing moves 30 pixels to the right each round, so anything left in a reused buffer
        // from an earlier round falls outside the columns skipped below.
        renderer.translate(round * 30, 0);
        renderer.save();
        renderer.rotate(round * 10.0);
        renderer.drawRect({0, 0, 20, 20}, kRed);
        renderer.restore();
        PathPaint paint{"#00ff00", false, 0, 6};
        renderer.drawPath("M0 60 H20 V80 H0 Z", {}, paint);
        renderer.popOpacity();
        renderer.flush();
        for (int x = 0; x < 100; ++x) {
            // The skipped window leaves room for the legitimate drawing: at 20° the square reaches
            // about 7 pixels left of its origin (20 × sin 20°), and the path's blur spreads past
            // both sides. Rows 10 and 70 cut through the square and the path.
            if (x >= round * 30 - 12 && x <= round * 30 + 40) continue;
            for (int y : {10, 70})
                ASSERT_EQ(alphaAt(frame, x, y), 0) << "round " << round << " x " << x;
        }
    }
}

TEST_F(RendererTest, ClearMakesEveryPixelTransparent) {
    paint([](Renderer& r) {
        r.drawRect({0, 0, 100, 100}, kRed);
        r.clear();
        r.drawRect({0, 0, 10, 10}, kRed);
    });
    EXPECT_TRUE(filled(5, 5));
    EXPECT_TRUE(empty(50, 50));
}

// --- shapes ----------------------------------------------------------------------------------

TEST_F(RendererTest, RoundedRectanglesClampTheirRadiusAndAntiAlias) {
    paint([](Renderer& r) {
        r.drawRect({10, 10, 40, 40}, kRed, 10);
        // The radius is limited to half the side, 30 / 2 = 15. Pixel (61, 11) is inside the box
        // but about 19 from the centre (75, 25), so it stays empty.
        r.drawRect({60, 10, 30, 30}, kRed, 1000);  // a circle of radius 15
        // The left edge at 10.5 and the right edge at 30.5 split columns 10 and 30 in half, while
        // the rows fall on whole pixels.
        r.drawRect({10.5, 60, 20, 20}, kRed);
    });
    EXPECT_TRUE(empty(10, 10));
    EXPECT_TRUE(filled(30, 30));
    EXPECT_TRUE(filled(10, 30));
    EXPECT_TRUE(empty(61, 11));
    EXPECT_TRUE(filled(61, 25));  // the circle touches its box in the middle of each side
    EXPECT_TRUE(filled(75, 25));
    EXPECT_NEAR(alphaAt(canvas, 10, 70), 128, 2);  // half a pixel covered
    EXPECT_NEAR(alphaAt(canvas, 30, 70), 128, 2);
}

TEST_F(RendererTest, EllipseIsInscribedInItsRectangle) {
    // The centre is (50, 50) with half-axes 50 and 30. Pixel (5, 25) lies in the rectangle's
    // corner, where the sum of squares is about 1.46, so a rectangle drawn by mistake would show
    // there.
    paint([](Renderer& r) { r.drawEllipse({0, 20, 100, 60}, kRed); });
    EXPECT_TRUE(filled(50, 50));
    EXPECT_TRUE(filled(1, 50));
    EXPECT_TRUE(filled(50, 21));
    EXPECT_TRUE(empty(5, 25));
    EXPECT_TRUE(empty(50, 19));
}

TEST_F(RendererTest, LinesHaveRoundCaps) {
    // Width 10 covers y 45 to 55. The cap is a half circle of radius 5 around (20, 50), so it
    // reaches x = 15, but pixel (15, 45) is about 6.4 from that point and a square cap would have
    // covered it.
    paint([](Renderer& r) { r.drawLine({20, 50}, {80, 50}, "#ff0000", 10); });
    EXPECT_TRUE(filled(50, 46));
    EXPECT_TRUE(empty(50, 44));
    EXPECT_TRUE(filled(17, 50));  // the cap reaches half the width past the end
    EXPECT_TRUE(empty(14, 50));
    EXPECT_TRUE(empty(15, 45));  // rounded, not square
}

TEST_F(RendererTest, StrokesAreCentredOnTheOutline) {
    // A width of 10 around the line x = 20 covers 15 to 25. A round join would cover pixel (16,
    // 16) only in part, because its outer corner is about 5.7 from (20, 20), so full alpha there
    // needs a mitre.
    paint([](Renderer& r) { r.drawStroke({20, 20, 60, 60}, "#ff0000", 10, 0, false); });
    EXPECT_TRUE(filled(16, 50));
    EXPECT_TRUE(filled(24, 50));
    EXPECT_TRUE(empty(14, 50));
    EXPECT_TRUE(empty(26, 50));
    EXPECT_TRUE(filled(16, 16));  // mitred corners
}

TEST_F(RendererTest, EllipseAndRoundedStrokesFollowTheirShape) {
    // The last two arguments are the corner radius and whether to outline the inscribed ellipse.
    // Here the outline meets the box at the middle of each side and leaves its corners bare; the
    // second drawing gets bare corners from a radius of 20 instead.
    paint([](Renderer& r) { r.drawStroke({10, 10, 80, 80}, "#ff0000", 4, 0, true); });
    EXPECT_TRUE(filled(50, 10));
    EXPECT_TRUE(filled(10, 50));
    EXPECT_TRUE(empty(12, 12));
    EXPECT_TRUE(empty(50, 50));

    canvas = blankCanvas(100, 100);
    paint([](Renderer& r) { r.drawStroke({10, 10, 80, 80}, "#ff0000", 4, 20, false); });
    EXPECT_TRUE(filled(50, 10));
    EXPECT_TRUE(empty(10, 10));
}

// --- fills -----------------------------------------------------------------------------------

std::vector<ColorStop> blackToWhite() { return {{"#000000", 0}, {"#ffffff", 1}}; }

TEST_F(RendererTest, LinearGradientsClampOrRepeat) {
    paint([](Renderer& r) {
        // The gradient runs from x = 20 to x = 80, inside the rectangle, so 5 and 95 lie before
        // and after it and show what the tile mode does there.
        r.drawRect({0, 0, 100, 50}, LinearFill{{20, 0}, {80, 0}, blackToWhite(), TileMode::Clamp});
        r.drawRect({0, 50, 100, 50},
                   LinearFill{{20, 0}, {80, 0}, blackToWhite(), TileMode::Repeat});
    });
    EXPECT_EQ(pixelAt(canvas, 5, 25).red(), 0);
    EXPECT_EQ(pixelAt(canvas, 95, 25).red(), 255);
    EXPECT_NEAR(pixelAt(canvas, 50, 25).red(), 128, 3);
    // Repeating: 95 is 15 pixels into the second period, like 35 in the first.
    EXPECT_NEAR(pixelAt(canvas, 95, 75).red(), pixelAt(canvas, 35, 75).red(), 2);
    // The pattern also repeats backwards: 5 is one period of 60 before 65.
    EXPECT_NEAR(pixelAt(canvas, 5, 75).red(), pixelAt(canvas, 65, 75).red(), 2);
}

TEST_F(RendererTest, RadialGradientsClampOrRepeat) {
    paint([](Renderer& r) {
        r.drawRect({0, 0, 100, 100}, RadialFill{{50, 50}, 20, blackToWhite(), TileMode::Clamp});
    });
    // The pixel's centre is about 0.7 from the gradient's centre, which already gives 0.7 / 20 ×
    // 255 ≈ 9, hence the tolerance of 10.
    EXPECT_NEAR(pixelAt(canvas, 50, 50).red(), 0, 10);
    EXPECT_NEAR(pixelAt(canvas, 60, 50).red(), 128, 8);
    EXPECT_EQ(pixelAt(canvas, 90, 50).red(), 255);

    paint([](Renderer& r) {
        // Both fills are opaque and cover the whole canvas, so no reset is needed between them.
        // With radius 20, x = 80 is about 30 from the centre, one and a half periods, and matches
        // x = 60 at half a period.
        r.drawRect({0, 0, 100, 100}, RadialFill{{50, 50}, 20, blackToWhite(), TileMode::Repeat});
    });
    EXPECT_NEAR(pixelAt(canvas, 80, 50).red(), pixelAt(canvas, 60, 50).red(), 8);
}

TEST_F(RendererTest, ConicGradientsRunClockwiseFromTheirStartAngle) {
    // Gives the red level seen 40 pixels from the centre in the given direction. Image y grows
    // downwards, so a positive angle is sampled clockwise, and black to white makes red rise by
    // 255 over a full turn from the start angle.
    auto angleColor = [&](double startAngle, double at) {
        QImage image = blankCanvas(100, 100);
        Renderer r(image, RendererOptions{&images, nullptr});
        r.drawRect({0, 0, 100, 100}, ConicFill{{50, 50}, startAngle, blackToWhite()});
        r.flush();
        double radians = at * M_PI / 180;
        return pixelAt(image, int(50 + 40 * std::cos(radians)), int(50 + 40 * std::sin(radians)))
            .red();
    };
    // 0° along +x; on screen, +45° is below the centre's right.
    EXPECT_NEAR(angleColor(0, 45), 255 * 45 / 360.0, 8);
    EXPECT_NEAR(angleColor(0, 315), 255 * 315 / 360.0, 8);
    EXPECT_NEAR(angleColor(0, 180), 128, 8);
    EXPECT_NEAR(angleColor(90, 135), 255 * 45 / 360.0, 8);
    EXPECT_NEAR(angleColor(90, 45), 255 * 315 / 360.0, 8);
    EXPECT_NEAR(angleColor(-90, 0), 255 * 90 / 360.0, 8);
}

TEST_F(RendererTest, GradientsInterpolateUnpremultipliedColour) {
    // Red fading to transparent blue: halfway is half-transparent purple, not dark red.
    paint([](Renderer& r) {
        // Colour strings put alpha last, so "#0000ff00" is blue with alpha 0. Mixing premultiplied
        // values would lose that blue, and the middle would read back as red 255 and blue 0.
        r.drawRect({0, 0, 100, 100},
                   LinearFill{{0, 0}, {100, 0}, {{"#ff0000ff", 0}, {"#0000ff00", 1}}});
    });
    QColor mid = pixelAt(canvas, 50, 50);
    EXPECT_NEAR(mid.alpha(), 128, 4);
    EXPECT_NEAR(mid.red(), 128, 6);
    EXPECT_NEAR(mid.blue(), 128, 6);
}

TEST_F(RendererTest, RepeatedStopOffsetsMakeAHardEdge) {
    paint([](Renderer& r) {
        // Both middle stops sit at 0.5, which is x = 50. The probes are two pixels to either side
        // and must show the pure colours, with no blend between the equal offsets.
        r.drawRect(
            {0, 0, 100, 100},
            LinearFill{{0, 0},
                       {100, 0},
                       {{"#ff0000", 0}, {"#ff0000", 0.5}, {"#0000ff", 0.5}, {"#0000ff", 1}}});
    });
    EXPECT_EQ(pixelAt(canvas, 48, 50), QColor(255, 0, 0));
    EXPECT_EQ(pixelAt(canvas, 52, 50), QColor(0, 0, 255));
}

TEST_F(RendererTest, GradientsWithoutLengthPaintOneColour) {
    auto stops = std::vector<ColorStop>{{"#000000", 0}, {"#ffffff", 1}};
    paint([&](Renderer& r) {
        // Start and end coincide here and the next fill has radius 0, so there is no length to
        // divide by and the tile mode alone decides the colour.
        r.drawRect({0, 0, 50, 100}, LinearFill{{10, 10}, {10, 10}, stops, TileMode::Clamp});
        r.drawRect({50, 0, 50, 100}, RadialFill{{70, 50}, 0, stops, TileMode::Repeat});
    });
    EXPECT_EQ(pixelAt(canvas, 25, 50), QColor(255, 255, 255));  // clamp: the last colour
    EXPECT_NEAR(pixelAt(canvas, 75, 50).red(), 128, 1);         // repeat: the average
    EXPECT_TRUE(filled(75, 50));
}

TEST_F(RendererTest, GradientWithoutStopsPaintsNothing) {
    paint([](Renderer& r) { r.drawRect({0, 0, 100, 100}, LinearFill{{0, 0}, {100, 0}, {}}); });
    EXPECT_TRUE(empty(50, 50));
}

// --- paths -----------------------------------------------------------------------------------

const char* kNestedSquares = "M10 10 H90 V90 H10 Z M30 30 H70 V70 H30 Z";

TEST_F(RendererTest, PathsFollowTheirFillRule) {
    // Both squares run in the same direction, so the middle has winding number 2 and is filled by
    // the winding rule. With the flag set to true the even-odd rule counts two crossings there and
    // leaves a hole.
    paint([](Renderer& r) { r.drawPath(kNestedSquares, {}, {"#ff0000", false, 0, 0}); });
    EXPECT_TRUE(filled(50, 50));
    canvas = blankCanvas(100, 100);
    paint([](Renderer& r) { r.drawPath(kNestedSquares, {}, {"#ff0000", true, 0, 0}); });
    EXPECT_TRUE(empty(50, 50));
    EXPECT_TRUE(filled(20, 20));
}

TEST_F(RendererTest, UnparseablePathsDrawNothing) {
    // The data starts with a valid moveto and the paint asks for both fill and stroke, yet nothing
    // may appear, not even the part before the error.
    paint([](Renderer& r) { r.drawPath("M0 0 L100 nope", {}, {"#ff0000", false, 4, 0}); });
    EXPECT_EQ(canvas, blankCanvas(100, 100));
}

TEST_F(RendererTest, PathsAreScaledThenMoved) {
    paint([](Renderer& r) {
        // The placement is scale, then x and y: 0 to 10 becomes 10 to 30 across and 5 to 25 down.
        // Moving before scaling would start at (20, 10) and leave the probe at (10, 5) empty.
        r.drawPath("M0 0 H10 V10 H0 Z", {2, 10, 5}, {"#ff0000", false, 0, 0});
    });
    EXPECT_TRUE(filled(10, 5));
    EXPECT_TRUE(filled(29, 24));
    EXPECT_TRUE(empty(31, 15));
    EXPECT_TRUE(empty(9, 15));
}

TEST_F(RendererTest, PathStrokesUsePathUnitsAndRoundJoins) {
    // Width 5 path units at scale 2: 5 device pixels outside the square, rounded corners.
    paint([](Renderer& r) {
        // The square lands on 30 to 70. The stroke is 5 × 2 = 10 pixels wide and half of it lies
        // outside, so the shape reaches x = 25.
        r.drawPath("M0 0 H20 V20 H0 Z", {2, 30, 30}, {"#ff0000", false, 5, 0});
    });
    EXPECT_TRUE(filled(26, 50));
    EXPECT_TRUE(empty(24, 50));
    EXPECT_TRUE(empty(25, 25));  // a mitre would reach this corner pixel
    EXPECT_TRUE(filled(28, 28));
}

// Alpha along a row through a blurred square's left edge.
std::vector<int> edgeProfile(const QImage& image, int y, int from, int to) {
    std::vector<int> row;
    // Both ends are included, so entry i belongs to x = from + i; the comparisons below rely on
    // that.
    for (int x = from; x <= to; ++x) row.push_back(alphaAt(image, x, y));
    return row;
}

TEST_F(RendererTest, PathBlurIsAGaussianOfHalfTheBlurInPathUnits) {
    // Blur 8 at scale 1 and blur 4 at scale 2 both give a device sigma of 4.
    paint([](Renderer& r) { r.drawPath("M30 20 H100 V80 H30 Z", {}, {"#ff0000", false, 0, 8}); });
    std::vector<int> plain = edgeProfile(canvas, 50, 16, 44);
    canvas = blankCanvas(100, 100);
    paint([](Renderer& r) {
        // Scaled by 2, this is the same device square as the first, 30 to 100 by 20 to 80, so the
        // two edge profiles can be compared pixel by pixel.
        r.drawPath("M15 10 H50 V40 H15 Z", {2, 0, 0}, {"#ff0000", false, 0, 4});
    });
    std::vector<int> scaled = edgeProfile(canvas, 50, 16, 44);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_NEAR(plain[i], scaled[i], 2) << i;
        double distance = (16 + int(i)) + 0.5 - 30;
        // A straight edge blurred by a Gaussian has coverage 0.5 × erfc(-d / (sigma × √2)), with d
        // measured inwards from the pixel's centre. At x = 30, d is 0.5 and the alpha about 140;
        // at x = 16, d is -13.5 and it is practically 0.
        EXPECT_NEAR(plain[i], 255 * 0.5 * std::erfc(-distance / (4 * std::sqrt(2.0))), 6) << i;
    }
    EXPECT_EQ(pixelAt(canvas, 30, 50).red(), 255);  // the colour stays, only coverage fades
}

TEST_F(RendererTest, PathBlurAlsoBlursTheStroke) {
    paint([](Renderer& r) { r.drawPath("M30 30 H70 V70 H30 Z", {}, {"#ff0000", false, 20, 4}); });
    // The stroke reaches 10 px out, to x = 20, and its edge is blurred with sigma 2.
    EXPECT_NEAR(alphaAt(canvas, 19, 50), 255 * 0.5 * std::erfc(0.5 / (2 * std::sqrt(2.0))), 6);
    EXPECT_GT(alphaAt(canvas, 17, 50), 0);
    EXPECT_LT(alphaAt(canvas, 22, 50), 255);
    EXPECT_TRUE(filled(50, 50));
}

// --- images ----------------------------------------------------------------------------------

class RendererImages : public RendererTest {
  protected:
    // Registers three pictures: four one-pixel stripes whose neighbours differ sharply, so
    // bleeding shows; a plain white square for coverage; and one flat colour with three different
    // channels, so a wrong colour matrix shows.
    void SetUp() override {
        QImage stripes(4, 1, QImage::Format_ARGB32_Premultiplied);
        stripes.setPixel(0, 0, qRgb(255, 0, 0));
        stripes.setPixel(1, 0, qRgb(0, 255, 0));
        stripes.setPixel(2, 0, qRgb(0, 0, 255));
        stripes.setPixel(3, 0, qRgb(255, 255, 255));
        images.set("stripes", stripes);
        QImage white(10, 10, QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::white);
        images.set("white", white);
        QImage colour(10, 10, QImage::Format_ARGB32_Premultiplied);
        colour.fill(qRgb(200, 100, 50));
        images.set("colour", colour);
    }

    // Selects a square source from the top left corner and leaves the other options at their
    // defaults. The size is in source pixels, not in canvas units.
    ImageDrawOptions whole(double size) {
        ImageDrawOptions options;
        options.source = {0, 0, size, size};
        return options;
    }
};

TEST_F(RendererImages, AbsentKeysDrawNothing) {
    paint([&](Renderer& r) { r.drawImage("missing", {0, 0, 100, 100}, whole(10)); });
    EXPECT_EQ(canvas, blankCanvas(100, 100));
}

TEST_F(RendererImages, SourceBoundsAreStrict) {
    // Green and blue stretched wide: neither red nor white bleeds in at the ends, with or
    // without a colour filter.
    for (double brightness : {1.0, 0.999}) {
        canvas = blankCanvas(100, 100);
        ImageDrawOptions options;
        // Takes pixels 1 and 2 of the stripes, green and blue. The red at 0 and the white at 3 are
        // the neighbours that smoothing could pull in.
        options.source = {1, 0, 2, 1};
        options.brightness = brightness;
        paint([&](Renderer& r) { r.drawImage("stripes", {0, 0, 100, 10}, options); });
        EXPECT_EQ(pixelAt(canvas, 0, 5).red(), 0) << brightness;
        EXPECT_GE(pixelAt(canvas, 0, 5).green(), 250) << brightness;
        EXPECT_EQ(pixelAt(canvas, 99, 5).red(), 0) << brightness;
        EXPECT_EQ(pixelAt(canvas, 99, 5).green(), 0) << brightness;
        EXPECT_TRUE(empty(50, 11));
    }
}

TEST_F(RendererImages, RoundedCornersClipWithAntiAliasing) {
    ImageDrawOptions options = whole(10);
    // The radius is measured on the destination, not on the 10-pixel source.
    options.cornerRadius = 30;
    paint([&](Renderer& r) { r.drawImage("white", {0, 0, 100, 100}, options); });
    EXPECT_TRUE(empty(1, 1));
    EXPECT_TRUE(filled(50, 50));
    EXPECT_TRUE(filled(0, 50));
    int partial = 0;
    // Walks the diagonal across the corner. The arc crosses it about 8.8 pixels in, at 30 × (1 -
    // 1/√2), so at least one pixel near there must be partly covered.
    for (int i = 0; i < 30; ++i) {
        int a = alphaAt(canvas, i, i);
        if (a > 0 && a < 255) ++partial;
    }
    EXPECT_GE(partial, 1);
}

TEST_F(RendererImages, TintReplacesTheColourAlphaAndIsNotAntiAliased) {
    ImageDrawOptions options = whole(10);
    // The colour's own alpha, 0x10, must give way to 0.5: white under a half-strength red veil
    // keeps red 255 and drops green to 128. With the original alpha green would stay near 239.
    options.tint = ColorVeil{"#ff000010", 0.5};
    paint([&](Renderer& r) { r.drawImage("white", {10.5, 10.5, 50, 50}, options); });
    QColor inside = pixelAt(canvas, 30, 30);
    EXPECT_EQ(inside.red(), 255);
    EXPECT_NEAR(inside.green(), 128, 1);
    // The image's own edge is anti-aliased; the veil's is not, so the edge pixel is only
    // white-ish or fully tinted, never a blend of a partial veil.
    QColor edge = pixelAt(canvas, 10, 30);
    EXPECT_NEAR(edge.alpha(), 128, 3);
    EXPECT_TRUE(edge.green() == 255 || std::abs(edge.green() - 128) <= 2) << edge.green();
}

TEST_F(RendererImages, TintStaysInsideTheRoundedClip) {
    ImageDrawOptions options = whole(10);
    options.cornerRadius = 30;
    // An opaque veil laid over the full rectangle would turn the rounded-off corner black, so the
    // corner has to stay transparent.
    options.tint = ColorVeil{"#000000", 1};
    paint([&](Renderer& r) { r.drawImage("white", {0, 0, 100, 100}, options); });
    EXPECT_TRUE(empty(1, 1));
    EXPECT_EQ(pixelAt(canvas, 50, 50), QColor(0, 0, 0));
}

// The amounts passed to the drawing and the colour they must give; grayscale 0 with brightness 1
// leaves the picture as it is.
struct FilterCase {
    const char* name;
    double grayscale, brightness;
    QColor expected;  // from (200, 100, 50)
};

void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }

class RendererImageFilters : public RendererImages,
                             public ::testing::WithParamInterface<FilterCase> {};

TEST_P(RendererImageFilters, ApplyTheColourMatrix) {
    ImageDrawOptions options = whole(10);
    options.grayscale = GetParam().grayscale;
    options.brightness = GetParam().brightness;
    paint([&](Renderer& r) { r.drawImage("colour", {0, 0, 100, 100}, options); });
    QColor got = pixelAt(canvas, 50, 50);
    EXPECT_NEAR(got.red(), GetParam().expected.red(), 1);
    EXPECT_NEAR(got.green(), GetParam().expected.green(), 1);
    EXPECT_NEAR(got.blue(), GetParam().expected.blue(), 1);
}

constexpr int kLuma = int(0.2126 * 200 + 0.7152 * 100 + 0.0722 * 50 + 0.5);

// Grayscale is limited to 0 to 1, so 1.5 acts like 1 and -1 like 0. Half grayscale lies midway
// between the colour and its luma: (200 + 118) / 2 = 159 for red. Brightness multiplies each
// channel, and 200 × 2 stops at 255 while the other two still double.
INSTANTIATE_TEST_SUITE_P(
    Cases, RendererImageFilters,
    ::testing::Values(FilterCase{"none", 0, 1, QColor(200, 100, 50)},
                      FilterCase{"grayscale", 1, 1, QColor(kLuma, kLuma, kLuma)},
                      FilterCase{"grayscale_beyond_one", 1.5, 1, QColor(kLuma, kLuma, kLuma)},
                      FilterCase{"grayscale_below_zero", -1, 1, QColor(200, 100, 50)},
                      FilterCase{"half_grayscale", 0.5, 1,
                                 QColor((200 + kLuma) / 2, (100 + kLuma) / 2, (50 + kLuma) / 2)},
                      FilterCase{"darker", 0, 0.5, QColor(100, 50, 25)},
                      FilterCase{"brighter_clamps", 0, 2, QColor(255, 200, 100)},
                      FilterCase{"grayscale_and_brightness", 1, 0.5,
                                 QColor(kLuma / 2, kLuma / 2, kLuma / 2)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RendererImages, NeutralFiltersDrawLikeNoFilter) {
    ImageDrawOptions options;
    // Fractional source and destination edges make the result depend on exact sampling, so the two
    // canvases would differ if explicit neutral values took another route than the defaults.
    options.source = {0.5, 0, 3, 1};
    paint([&](Renderer& r) { r.drawImage("stripes", {3.3, 7.7, 61.1, 20.2}, options); });
    QImage plain = canvas;
    canvas = blankCanvas(100, 100);
    options.grayscale = 0;
    options.brightness = 1;
    options.blur = 0;
    paint([&](Renderer& r) { r.drawImage("stripes", {3.3, 7.7, 61.1, 20.2}, options); });
    EXPECT_EQ(canvas, plain);
}

TEST_F(RendererImages, RecolourKeepsAlphaAndTakesTheColour) {
    QImage fading(10, 1, QImage::Format_ARGB32_Premultiplied);
    // setPixel stores the value as given in a premultiplied image, so the colour has to be
    // premultiplied first. Alpha climbs by 25 for each column, from 0 to 225.
    for (int x = 0; x < 10; ++x) fading.setPixel(x, 0, qPremultiply(qRgba(10, 200, 30, x * 25)));
    images.set("fading", fading);
    ImageDrawOptions options;
    options.source = {0, 0, 10, 1};
    options.recolor = "#3366ff";
    options.grayscale = 1;  // ignored when recolouring
    paint([&](Renderer& r) { r.drawImage("fading", {0, 0, 100, 10}, options); });
    // Each source column is stretched to 10 pixels and the probes sit near column centres, where
    // smoothing barely mixes neighbours: x = 55 falls in column 5, alpha 125. Equal channels here
    // would mean that grayscale had been applied after all.
    for (int x : {25, 55, 95}) {
        QColor c = pixelAt(canvas, x, 5);
        EXPECT_NEAR(c.red(), 0x33, 3);
        EXPECT_NEAR(c.green(), 0x66, 3);
        EXPECT_NEAR(c.blue(), 0xff, 3);
        EXPECT_NEAR(c.alpha(), (x / 10) * 25, 3);
    }
}

TEST_F(RendererImages, BlurredImagesKeepTheirEdges) {
    // Clamp edges: a uniform image stays uniform up to the border of its rectangle, also when
    // drawn rotated.
    ImageDrawOptions options = whole(10);
    // The blur is wide compared with the 80-pixel rectangle, so transparent surroundings mixed in
    // at the border would clearly fade the corner pixel.
    options.blur = 20;
    paint([&](Renderer& r) { r.drawImage("colour", {10, 10, 80, 80}, options); });
    EXPECT_EQ(pixelAt(canvas, 10, 10), QColor(200, 100, 50));
    EXPECT_EQ(pixelAt(canvas, 89, 50), QColor(200, 100, 50));
    EXPECT_TRUE(empty(9, 50));

    canvas = blankCanvas(100, 100);
    paint([&](Renderer& r) {
        r.translate(50, 50);
        r.rotate(30);
        r.drawImage("colour", {-30, -30, 60, 60}, options);
    });
    // Turned back by 30°, pixel (50, 24) lies about 8 pixels inside the picture's top edge, close
    // enough for transparent surroundings to show at this blur.
    QColor centre = pixelAt(canvas, 50, 50), nearEdge = pixelAt(canvas, 50, 24);
    EXPECT_EQ(centre, QColor(200, 100, 50));
    EXPECT_NEAR(nearEdge.red(), 200, 2);
    EXPECT_NEAR(nearEdge.green(), 100, 2);
}

TEST_F(RendererImages, RepeatedDrawsFollowAReplacedImage) {
    // Filtered pixels are kept between frames; a new image under the same key must show.
    ImageDrawOptions options = whole(10);
    options.blur = 6;
    options.brightness = 0.5;
    // The first colour is stored twice as a separate image with equal pixels, then replaced by
    // blue. Every pass uses a new renderer, so reused pixels would have to live outside it.
    // Brightness 0.5 turns 200 into 100.
    for (QRgb colour : {qRgb(200, 0, 0), qRgb(200, 0, 0), qRgb(0, 0, 200)}) {
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        images.set("changing", image);
        paint([&](Renderer& r) { r.drawImage("changing", {0, 0, 100, 100}, options); });
        EXPECT_EQ(pixelAt(canvas, 50, 50), QColor(qRed(colour) / 2, 0, qBlue(colour) / 2));
    }
}

TEST_F(RendererImages, ImageBlurSigmaIsHalfTheBlur) {
    QImage halves(100, 10, QImage::Format_ARGB32_Premultiplied);
    // Black on the left and white from x = 50, drawn at its own size, so the blur of 12 applies
    // directly in canvas pixels.
    halves.fill(Qt::black);
    for (int y = 0; y < 10; ++y)
        for (int x = 50; x < 100; ++x) halves.setPixel(x, y, qRgb(255, 255, 255));
    images.set("halves", halves);
    ImageDrawOptions options;
    options.source = {0, 0, 100, 10};
    options.blur = 12;
    paint([&](Renderer& r) { r.drawImage("halves", {0, 0, 100, 10}, options); });
    for (int x = 40; x < 60; ++x) {
        // The blurred step follows the Gaussian edge formula with sigma 6: at x = 50 the pixel's
        // centre is 0.5 into the white half, which gives about 136.
        double expected = 255 * 0.5 * std::erfc(-(x + 0.5 - 50) / (6 * std::sqrt(2.0)));
        EXPECT_NEAR(pixelAt(canvas, x, 5).red(), expected, 6) << x;
    }
}

TEST_F(RendererImages, AStandInPictureDrawsWhereTheWholeImageWould) {
    // A 40 × 40 picture standing in for a 400 × 400 image, left half red and right half blue;
    // sources are measured on the whole image, on the pixel grid and through a filter alike.
    QImage quick(40, 40, QImage::Format_ARGB32_Premultiplied);
    quick.fill(qRgb(220, 0, 0));
    for (int y = 0; y < 40; ++y)
        for (int x = 20; x < 40; ++x) quick.setPixel(x, y, qRgb(0, 0, 220));
    // The third argument gives the size of the whole image, so source rectangles are read in 400 ×
    // 400 units and reduced by ten to reach the 40 × 40 pixels.
    images.set("quick", quick, QSize(400, 400));
    for (const double brightness : {1.0, 0.999}) {
        SCOPED_TRACE(brightness);
        canvas = blankCanvas(100, 100);
        ImageDrawOptions options = whole(400);
        options.brightness = brightness;
        paint([&](Renderer& r) { r.drawImage("quick", {0, 0, 100, 100}, options); });
        EXPECT_TRUE(filled(99, 99)) << "the whole destination, not a corner of it";
        EXPECT_GT(pixelAt(canvas, 40, 50).red(), 200);
        EXPECT_GT(pixelAt(canvas, 60, 50).blue(), 200);
        // The right half of the whole image is the right half of the stand-in.
        canvas = blankCanvas(100, 100);
        options.source = {200, 0, 200, 400};
        paint([&](Renderer& r) { r.drawImage("quick", {0, 0, 100, 100}, options); });
        EXPECT_GT(pixelAt(canvas, 5, 50).blue(), 200);
        EXPECT_GT(pixelAt(canvas, 95, 50).blue(), 200);
    }
}

TEST_F(RendererImages, SourceOutsideTheImageDrawsOnlyItsInside) {
    ImageDrawOptions options;
    // Twenty source pixels spread over 100 canvas pixels, 5 each, so the part with x below 0
    // covers canvas x 0 to 50. That part stays empty and the inside is not stretched to fill it.
    options.source = {-10, 0, 20, 10};  // the left half lies outside the 10 × 10 image
    paint([&](Renderer& r) { r.drawImage("white", {0, 0, 100, 50}, options); });
    EXPECT_TRUE(empty(25, 25));
    EXPECT_TRUE(filled(75, 25));
}

}  // namespace
}  // namespace murafel

namespace murafel {
namespace {

// Images drawn much smaller than their pixels are filtered first: against a Lanczos reduction of
// the same picture they stay close (no moiré on the zone plate, no crunchy texture on the photo),
// on the pixel grid and turned at an angle, where Qt alone would sample without a prefilter.
TEST(ShrunkImages, MatchALanczosReduction) {
    struct Case {
        const char* name;
        QImage image;
        int out;
        // When set, the canvas is rotated while drawing and the reference picture is rotated to
        // match.
        bool turned = false;  // a quarter turn: off the axis-aligned path
    };
    const std::vector<Case> cases = {
        {"zone plate, a fifth", downscale::zonePlate(1500), 300},
        {"zone plate, a bit over half", downscale::zonePlate(640), 360},
        {"photo, an eighth", downscale::photo(1600), 200},
        {"photo turned, a sixth", downscale::photo(1200), 200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageCache images;
        images.set("picture", c.image);
        QImage canvas = testing_support::blankCanvas(c.out, c.out);
        {
            // The renderer ends with this block, before the canvas is compared, and no opacity
            // layer is open by then.
            Renderer renderer(canvas, RendererOptions{&images, nullptr});
            if (c.turned) {
                // A quarter turn about the origin would put the picture left of the canvas. Moving
                // by the output width first sends local (x, y) to (out - y, x), back inside it.
                renderer.translate(c.out, 0);
                renderer.rotate(90);
            }
            ImageDrawOptions options;
            options.source = {0, 0, double(c.image.width()), double(c.image.height())};
            renderer.drawImage("picture", {0, 0, double(c.out), double(c.out)}, options);
        }
        const QImage picture = c.turned ? c.image.transformed(QTransform().rotate(90)) : c.image;
        // The reference is reduced from the same, already turned, picture, so only the quality of
        // the reduction is measured. With a peak of 255, 35 dB means a root mean square error of
        // about 4.5 levels.
        EXPECT_GE(downscale::psnr(canvas, downscale::lanczosReduce(picture, c.out)), 35);
    }
}

TEST(ShrunkImages, MipLevelsHalveRoundingUp) {
    // An odd side makes the rounding visible: 101, 51, 26, 13. Rounding down would give 50 at the
    // first level and 12 at the third.
    const QImage image = downscale::photo(101);
    EXPECT_EQ(mipLevel(image, 0).size(), QSize(101, 101));
    EXPECT_EQ(mipLevel(image, 1).size(), QSize(51, 51));
    EXPECT_EQ(mipLevel(image, 3).size(), QSize(13, 13));
    // The last level is one pixel; asking for more gives it.
    EXPECT_EQ(mipLevel(image, 40).size(), QSize(1, 1));
    // A flat colour stays that colour at every level: the filter's weights add up to one.
    QImage flat(77, 33, QImage::Format_ARGB32_Premultiplied);
    flat.fill(qRgba(40, 80, 120, 255));
    for (int level : {1, 2, 5})
        EXPECT_EQ(mipLevel(flat, level).pixel(0, 0), qRgba(40, 80, 120, 255)) << level;
}

// A photograph's levels, made on a worker, do not hold up another image's on the interface
// thread (its first paint waited for a whole photograph's halvings on a busy machine).
TEST(ShrunkImages, AnImageHalvingOnAnotherThreadDoesNotHoldOthersUp) {
    // At 100 MB, halving this image has to take longer than the pause below plus the small image's
    // levels, or the check that it is still unfinished cannot hold.
    QImage large(5000, 5000, QImage::Format_ARGB32_Premultiplied);
    large.fill(qRgba(10, 20, 30, 255));
    const QImage small = downscale::photo(64);
    std::atomic<bool> largeDone = false;
    std::thread worker([&] {
        mipLevel(large, 4);
        largeDone = true;
    });
    // Gives the worker time to begin, so that the small request arrives while the large one is
    // being halved.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(mipLevel(small, 2).size(), QSize(16, 16));
    // Must not be a fatal assertion: returning here would destroy a thread that has not been
    // joined, which ends the process.
    EXPECT_FALSE(largeDone) << "the small image waited for the large one's levels";
    worker.join();
    // Both keep their levels, whichever finished first.
    EXPECT_EQ(mipLevel(large, 4).size(), QSize(313, 313));
    EXPECT_EQ(mipLevel(large, 4).pixel(7, 7), qRgba(10, 20, 30, 255));
}

}  // namespace
}  // namespace murafel
