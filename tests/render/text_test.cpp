/*
 * Exercises text layout and painting through the renderer: which face a weight selects, how
 * strings measure and wrap, and where fill, stroke and shadow land. The fixture's measure() lays
 * text out on a throwaway canvas, while draw() paints on the fixture's own canvas, which inkOf()
 * then reduces to a bounding box for the assertions. Painting adds to what the canvas already
 * holds, so a test that draws more than once blanks it in between. Expected positions are mostly
 * derived from another drawing or measurement instead of stored images.
 */
#include <gtest/gtest.h>

#include <QRawFont>
#include <cmath>
#include <fstream>
#include <iterator>

#include "render/renderer.h"
#include "render/text_layout.h"
#include "render_test_support.h"

namespace murafel {
namespace {

using testing_support::alphaAt;
using testing_support::blankCanvas;
using testing_support::pixelAt;

// Line height is a multiple of the font size: the default size 40 gives lines of 48 px, which the
// height checks rely on.
TextSpec spec(const std::string& text, double size = 40) {
    TextSpec s;
    s.text = text;
    s.fontSize = size;
    s.lineHeight = 1.2;
    s.fill = SolidFill{"#000000"};
    return s;
}

// The columns and rows that hold any ink.
struct Ink {
    // -1 means no ink was found. All four bounds are inclusive, so a width is right - left + 1.
    int left = -1, right = -1, top = -1, bottom = -1;
    bool any() const { return left >= 0; }
};

Ink inkOf(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Pixels less than about half covered do not count, which keeps faint antialiased
            // edges out of the box. Colour plays no part.
            if (alphaAt(image, x, y) < 128) continue;
            // The first inked pixel sets all four bounds; otherwise the minimums would stay stuck
            // at -1.
            if (!ink.any()) ink = {x, x, y, y};
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

class TextTest : public ::testing::Test {
  protected:
    const FontManager& fonts = *loadRenderEngine().fontMgr;
    QImage canvas = blankCanvas(400, 200);

    // The hook runs on the same renderer just before the text, for example to set a transform.
    // Each call builds a new renderer, so such state does not carry over to the next draw.
    void draw(const Rect& rect, const TextSpec& s,
              const std::function<void(Renderer&)>& before = {}) {
        Renderer renderer(canvas, testing_support::engineOptions());
        if (before) before(renderer);
        renderer.drawText(rect, s);
        renderer.flush();
    }

    // The default width is so large that only explicit newlines break lines. Nothing is painted,
    // so a canvas of one pixel is enough.
    TextMeasure measure(const TextSpec& s, double width = 1e6) {
        QImage scratch = blankCanvas(1, 1);
        Renderer renderer(scratch, testing_support::engineOptions());
        return renderer.measureText(s, width);
    }
};

// --- faces -----------------------------------------------------------------------------------

TEST_F(TextTest, WeightsPickTheNearestBuiltInFace) {
    struct Case {
        int requested, face;
    };
    // The expected face is the lightest one at least as heavy as the request, capped at 800: 550
    // gives 700 although 500 is closer, and 900 gives 800.
    for (Case c : {Case{100, 400}, Case{300, 400}, Case{400, 400}, Case{450, 500}, Case{500, 500},
                   Case{550, 700}, Case{600, 700}, Case{700, 700}, Case{750, 800}, Case{800, 800},
                   Case{900, 800}})
        EXPECT_EQ(fonts.matchWeight(c.requested), c.face) << c.requested;
}

TEST_F(TextTest, EachWeightIsDrawnWithItsOwnBuiltInFile) {
    struct Face {
        int weight;
        const char* file;
        const char* style;
    };
    for (Face f :
         {Face{400, "Inter-Regular.ttf", "Regular"}, Face{500, "Inter-Medium.ttf", "Medium"},
          Face{700, "Inter-Bold.ttf", "Bold"}, Face{800, "Inter-ExtraBold.ttf", "Extra Bold"}}) {
        std::ifstream in(assetsDir() / "fonts" / f.file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        QRawFont fromFile(QByteArray(bytes.data(), qsizetype(bytes.size())), 100);
        QRawFont used = QRawFont::fromFont(fonts.face(f.weight, 100));
        EXPECT_EQ(used.styleName(), QString(f.style));
        // The head table carries the file's own checksum: same table, same file.
        EXPECT_EQ(used.fontTable("head"), fromFile.fontTable("head")) << f.file;
    }
}

TEST_F(TextTest, EveryFamilyResolvesToInter) {
    TextSpec inter = spec("Hamburgefonstiv");
    TextSpec other = inter;
    other.fontFamily = "Times New Roman";
    EXPECT_EQ(measure(inter), measure(other));
}

TEST_F(TextTest, HeavierFacesAreWider) {
    double previous = 0;
    // The weights must stay in ascending order, since each width is compared with the one before.
    // Starting from 0 also makes the first face prove it has a width.
    for (int weight : {400, 500, 700, 800}) {
        TextSpec s = spec("Hamburgefonstiv");
        s.fontWeight = weight;
        double width = measure(s).width;
        EXPECT_GT(width, previous) << weight;
        previous = width;
    }
}

// --- measuring -------------------------------------------------------------------------------

TEST_F(TextTest, MeasuresScaleExactlyWithTheFontSize) {
    const TextSpec base = spec("Vamos a la playa", 10);
    const TextMeasure reference = measure(base);
    // With a zero width, every ratio below would be 0 and the comparison would pass without
    // testing anything.
    ASSERT_GT(reference.width, 0);
    for (double size : {7.25, 13.7, 20.0, 55.5, 100.0, 333.3}) {
        TextSpec s = base;
        s.fontSize = size;
        TextMeasure m = measure(s);
        // Width per unit of size must match to one part in 100,000, which leaves no room for
        // advances rounded to whole pixels at sizes such as 7.25.
        EXPECT_NEAR(m.width / size, reference.width / 10, 1e-6 * reference.width) << size;
        EXPECT_DOUBLE_EQ(m.height, 1.2 * size) << size;
        EXPECT_EQ(m.lineCount, 1);
    }
}

TEST_F(TextTest, LetterSpacingAddsPixelsAfterEachCharacter) {
    TextSpec s = spec("ABCD");
    const double plain = measure(s).width;
    s.letterSpacing = 5;
    // The last character gets its spacing too: four characters add 20 px, not the 15 px of the
    // gaps between them.
    EXPECT_NEAR(measure(s).width - plain, 4 * 5, 0.01);
    s.fontSize = 80;  // absolute pixels, whatever the size
    s.letterSpacing = 0;
    const double big = measure(s).width;
    s.letterSpacing = 5;
    EXPECT_NEAR(measure(s).width - big, 4 * 5, 0.01);
}

TEST_F(TextTest, LinesWrapAtTheLayoutWidth) {
    TextSpec s = spec("uno dos tres cuatro cinco");
    const TextMeasure oneLine = measure(s);
    EXPECT_EQ(oneLine.lineCount, 1);
    // Half of the one-line width cannot hold the text on one line, whatever the font's metrics
    // are.
    const double width = oneLine.width / 2;
    TextMeasure wrapped = measure(s, width);
    EXPECT_GE(wrapped.lineCount, 2);
    EXPECT_LE(wrapped.width, width);
    EXPECT_DOUBLE_EQ(wrapped.height, wrapped.lineCount * 1.2 * 40);

    // A word wider than the layout breaks inside itself rather than overflow.
    TextMeasure word = measure(spec("Supercalifragilistico"), 100);
    EXPECT_GT(word.lineCount, 1);
    EXPECT_LE(word.width, 100);
}

TEST_F(TextTest, NewLinesStartNewLines) {
    EXPECT_EQ(measure(spec("uno\ndos")).lineCount, 2);
    // A carriage return and line feed pair is one break; counted separately, they would make four
    // lines here.
    EXPECT_EQ(measure(spec("uno\r\ndos\ntres")).lineCount, 3);
}

TEST_F(TextTest, EmptyTextIsOneEmptyLine) {
    TextMeasure m = measure(spec(""));
    EXPECT_EQ(m.width, 0);
    EXPECT_EQ(m.lineCount, 1);
    EXPECT_DOUBLE_EQ(m.height, 1.2 * 40);
}

TEST_F(TextTest, NonPositiveFontSizeLaysOutNothing) {
    // Unlike empty text, which keeps one line of height, size 0 yields a default-constructed
    // measure.
    EXPECT_EQ(measure(spec("Hola", 0)), TextMeasure{});
    draw({0, 0, 400, 200}, spec("Hola", -3));
    EXPECT_EQ(canvas, blankCanvas(400, 200));
}

// --- painting --------------------------------------------------------------------------------

TEST_F(TextTest, LinesArePlacedAtTheLineHeightPitch) {
    TextSpec s = spec("I\nI", 40);
    s.lineHeight = 1.5;
    draw({0, 0, 400, 200}, s);
    // Two identical strokes one pitch (60 px) apart.
    int firstTop = -1, secondTop = -1;
    // Walks down a single column, one pixel inside the left edge of the ink, and records each row
    // where ink starts below a row without it. The first start goes to firstTop and a later one to
    // secondTop; the y > 0 test avoids reading row -1.
    for (int y = 0; y < 200; ++y) {
        bool ink = alphaAt(canvas, inkOf(canvas).left + 1, y) > 128;
        bool above = y > 0 && alphaAt(canvas, inkOf(canvas).left + 1, y - 1) > 128;
        if (ink && !above) (firstTop < 0 ? firstTop : secondTop) = y;
    }
    ASSERT_GE(secondTop, 0);
    EXPECT_EQ(secondTop - firstTop, 60);
}

TEST_F(TextTest, AlignmentPlacesLinesWithinTheWidth) {
    struct Case {
        TextAlign align;
        double expectedCentre;
    };
    const double width = measure(spec("Hola")).width;
    // The rectangle spans x from 10 to 390, so its centre is 200 and left or right aligned text is
    // centred half its width in from that edge.
    for (Case c : {Case{TextAlign::Left, 10 + width / 2}, Case{TextAlign::Center, 200},
                   Case{TextAlign::Right, 390 - width / 2}}) {
        canvas = blankCanvas(400, 200);
        TextSpec s = spec("Hola");
        s.align = c.align;
        draw({10, 0, 380, 200}, s);
        Ink ink = inkOf(canvas);
        // The + 1 makes up for the inclusive right bound: columns 10 to 19 have their centre at
        // 15. The tolerance allows for inked columns not matching the measured width exactly.
        EXPECT_NEAR((ink.left + ink.right + 1) / 2.0, c.expectedCentre, 4) << int(c.align);
    }
}

TEST_F(TextTest, TextIsCentredVerticallyUnlessTallerThanItsRectangle) {
    const TextSpec s = spec("Hola", 40);  // paragraph height 48
    // The rectangle is exactly as tall as the paragraph, so there is no slack and this top serves
    // as the reference for the other two.
    draw({0, 0, 400, 48}, s);
    const int natural = inkOf(canvas).top;
    canvas = blankCanvas(400, 200);
    draw({0, 0, 400, 148}, s);
    // The slack is 148 - 48 = 100 px, and half of it goes above the text.
    EXPECT_EQ(inkOf(canvas).top, natural + 50);
    canvas = blankCanvas(400, 200);
    draw({0, 0, 400, 20}, s);  // too short: starts at the top and runs out below
    EXPECT_EQ(inkOf(canvas).top, natural);
}

TEST_F(TextTest, EmptyTextDrawsNothingNotEvenItsShadow) {
    TextSpec s = spec("");
    s.shadow = TextShadowSpec{"#000000", 5, 10, 10};
    s.stroke = TextStrokeSpec{"#ff0000", 4};
    draw({0, 0, 400, 200}, s);
    // Comparing whole images also catches faint pixels that inkOf() would ignore.
    EXPECT_EQ(canvas, blankCanvas(400, 200));
}

TEST_F(TextTest, StrokeOfWidthZeroIsNotPainted) {
    TextSpec s = spec("Hola");
    draw({0, 0, 400, 200}, s);
    const QImage plain = canvas;
    canvas = blankCanvas(400, 200);
    // A Qt pen of width 0 still draws a one-pixel line, so a zero width handed straight to one
    // would show up as a red outline.
    s.stroke = TextStrokeSpec{"#ff0000", 0};
    draw({0, 0, 400, 200}, s);
    EXPECT_EQ(canvas, plain);
}

TEST_F(TextTest, StrokeIsCentredOnTheGlyphOutlines) {
    TextSpec s = spec("I", 100);
    s.fill = SolidFill{"#ffffff"};
    draw({0, 0, 400, 200}, s);
    const Ink fill = inkOf(canvas);
    canvas = blankCanvas(400, 200);
    s.stroke = TextStrokeSpec{"#ff0000", 10};
    draw({0, 0, 400, 200}, s);
    const Ink stroked = inkOf(canvas);
    // Half of the 10 px stroke falls outside the outline, so the ink grows by 5 px on each side.
    EXPECT_NEAR(fill.left - stroked.left, 5, 1);
    EXPECT_NEAR(stroked.right - fill.right, 5, 1);
    const int middle = (fill.top + fill.bottom) / 2;
    EXPECT_EQ(pixelAt(canvas, fill.left - 3, middle), QColor(255, 0, 0));
    EXPECT_EQ(pixelAt(canvas, (fill.left + fill.right) / 2, middle), QColor(255, 255, 255));
}

TEST_F(TextTest, ShadowLiesOverTheStrokeAndUnderTheFill) {
    // A blue shadow 3 px right of white glyphs with a wide red stroke: right of the glyph the
    // shadow covers the stroke; on the glyph the fill covers the shadow.
    TextSpec s = spec("I", 100);
    s.fill = SolidFill{"#ffffff"};
    s.stroke = TextStrokeSpec{"#ff0000", 16};
    s.shadow = TextShadowSpec{"#0000ff", 0, 3, 0};
    draw({0, 0, 400, 200}, s);
    canvas = blankCanvas(400, 200);
    TextSpec bare = s;
    bare.stroke.reset();
    bare.shadow.reset();
    draw({0, 0, 400, 200}, bare);
    // The bounds come from the fill alone, so the probes below are distances from the glyph's own
    // edges.
    const Ink glyph = inkOf(canvas);
    canvas = blankCanvas(400, 200);
    draw({0, 0, 400, 200}, s);
    const int middle = (glyph.top + glyph.bottom) / 2;
    // The stroke reaches 8 px outside the glyph and the shadow only 3 px, so 2 px out both are
    // present and the shadow must win.
    EXPECT_EQ(pixelAt(canvas, glyph.right + 2, middle), QColor(0, 0, 255));
    // Past the shadow only the stroke is left. A shadow cast by the stroked shape would reach 8 +
    // 3 = 11 px and turn this pixel blue.
    EXPECT_EQ(pixelAt(canvas, glyph.right + 6, middle), QColor(255, 0, 0));
    // The inner half of the stroke also covers this pixel, so white shows that the fill is painted
    // last.
    EXPECT_EQ(pixelAt(canvas, glyph.right - 1, middle), QColor(255, 255, 255));
    EXPECT_EQ(pixelAt(canvas, glyph.left - 6, middle), QColor(255, 0, 0));
}

TEST_F(TextTest, ShadowIsDrawnWithOrWithoutAStroke) {
    TextSpec s = spec("I", 100);
    s.shadow = TextShadowSpec{"#0000ff", 0, 40, 0};
    draw({0, 0, 400, 200}, s);
    const QImage withoutStroke = canvas;
    const Ink ink = inkOf(canvas);
    canvas = blankCanvas(400, 200);
    s.stroke = TextStrokeSpec{"#ff0000", 2};
    draw({0, 0, 400, 200}, s);
    const int middle = (ink.top + ink.bottom) / 2;
    // The right edge of the ink belongs to the shadow, 40 px from the glyph, so the same probe
    // works for both images.
    EXPECT_EQ(pixelAt(canvas, ink.right - 4, middle), QColor(0, 0, 255));
    EXPECT_EQ(pixelAt(withoutStroke, ink.right - 4, middle), QColor(0, 0, 255));
}

TEST_F(TextTest, ShadowBlurIsTheSigmaInDevicePixels) {
    // The shadow of the stem of an I, 150 px to the right of a transparent glyph. Blur 6 is the
    // sigma itself, and a scaled transform does not scale it.
    auto shadowOfI = [&](double scale, double blur) {
        canvas = blankCanvas(400, 200);
        // Size, offset and rectangle are divided by the scale so that the transform restores them:
        // at scale 2, size 60 and offset 75 become 120 and 150 on the canvas. Blur is passed
        // undivided, so any scaling of it would change the result.
        TextSpec s = spec("I", 120 / scale);
        s.fill = SolidFill{"#00000000"};
        s.shadow = TextShadowSpec{"#000000", blur, 150 / scale, 0};
        draw({0, 0, 400 / scale, 200 / scale}, s, [&](Renderer& r) { r.scale(scale, scale); });
        return canvas;
    };
    const Ink stem = inkOf(shadowOfI(1, 0));
    const int middle = (stem.top + stem.bottom) / 2;
    // The share of a Gaussian with sigma 6 lying beyond the given distance: 0.5 at distance 0,
    // about 0.16 at 6, and near 1 far on the negative side.
    auto below = [](double distance) { return 0.5 * std::erfc(distance / (6 * std::sqrt(2.0))); };
    for (double scale : {1.0, 2.0}) {
        const QImage blurred = shadowOfI(scale, 6);
        for (int x = stem.left - 12; x <= stem.right + 12; x += 3) {
            const double centre = x + 0.5;
            // The difference of the two tails is the part of a Gaussian centred on this pixel that
            // falls on the stem. Being one-dimensional, it needs a row well away from the stem's
            // ends, hence the middle one.
            const double expected =
                255 * (below(stem.left - centre) - below(stem.right + 1 - centre));
            EXPECT_NEAR(alphaAt(blurred, x, middle), expected, 12)
                << "scale " << scale << " x " << x;
        }
    }
}

TEST_F(TextTest, GradientFillsAreInRectangleCoordinates) {
    TextSpec s = spec("IIIIIIIIIIII", 100);
    s.fill = LinearFill{{0, 0}, {400, 0}, {{"#000000", 0}, {"#ffffff", 1}}};
    draw({0, 0, 400, 200}, s);
    const Ink ink = inkOf(canvas);
    const int middle = (ink.top + ink.bottom) / 2;
    // The gradient runs over x from 0 to 400, so a red value below 40 fits ink starting before
    // about x = 63, and one above 150 fits ink ending after about x = 235.
    EXPECT_LT(pixelAt(canvas, ink.left + 2, middle).red(), 40);
    EXPECT_GT(pixelAt(canvas, ink.right - 2, middle).red(), 150);
}

TEST_F(TextTest, ItalicSlantsWithoutChangingTheLayout) {
    TextSpec s = spec("Hola", 80);
    draw({0, 0, 400, 200}, s);
    const QImage upright = canvas;
    canvas = blankCanvas(400, 200);
    s.italic = true;
    draw({0, 0, 400, 200}, s);
    EXPECT_NE(canvas, upright);
    // The slant changes pixels only; measured width, height and line count stay those of the
    // upright text.
    EXPECT_EQ(measure(s), measure(spec("Hola", 80)));
}

}  // namespace
}  // namespace murafel
