/*
 * Runs synthetic RGBA buffers through palette extraction and checks the swatches, the style built
 * from them and the colour helpers underneath. cover() expands a list of patches into bytes,
 * extractPalette groups the pixels into swatches with a population share, and styleFromPalette
 * turns those into a gradient and text colours, which stops() makes easy to compare. The helper
 * tests work on plain numbers and need no image. No state is shared between tests, so their order
 * does not matter.
 */
#include "release/palette.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/error.h"

namespace murafel {
namespace {

// A run of equal pixels. Alpha comes last and defaults to opaque, so a patch names it only where
// transparency is under test.
struct Patch {
    RgbColor color;
    std::size_t pixels;
    int alpha = 255;
};

// The patches one after another in reading order.
std::vector<std::uint8_t> cover(const std::vector<Patch>& patches) {
    std::vector<std::uint8_t> rgba;
    for (const Patch& p : patches)
        for (std::size_t i = 0; i < p.pixels; ++i)
            rgba.insert(rgba.end(), {std::uint8_t(p.color.r), std::uint8_t(p.color.g),
                                     std::uint8_t(p.color.b), std::uint8_t(p.alpha)});
    return rgba;
}

// Pulls out the hex colours in gradient order. std::get throws if the background is not a
// gradient, so a style of another kind fails the test instead of comparing as empty.
std::vector<std::string> stops(const CoverStyle& style) {
    std::vector<std::string> out;
    for (const auto& s : std::get<GradientBackground>(style.background).gradient.stops)
        out.push_back(s.color);
    return out;
}

TEST(ColourHelpers, HexReadingAndWriting) {
    EXPECT_EQ(toHex({255.4, 0, 16}), "#ff0010");
    EXPECT_EQ(toHex({-3, 300, 127.5}), "#00ff80");  // clamped; halves round up
    struct Case {
        const char* text;
        RgbColor rgb;
    };
    // A three-digit colour doubles each digit (a becomes aa, 170), a fourth pair is ignored, and
    // missing pairs read as 0. In "1g" reading stops at the g and gives 1.
    const Case cases[] = {
        {"#abc", {170, 187, 204}},      {"abcdef", {171, 205, 239}},
        {"#ffffffb0", {255, 255, 255}}, {"#1g2h3i", {1, 2, 3}},  // pairs read as far as hex goes
        {"#zz0000", {0, 0, 0}},         {"#12", {18, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseHex(c.text), c.rgb) << c.text;
}

TEST(ColourHelpers, ContrastAndTextColour) {
    // Black on white is the upper end of the scale, (1 + 0.05) / (0 + 0.05) = 21, and equal
    // colours are the lower end.
    EXPECT_DOUBLE_EQ(contrastRatio({255, 255, 255}, {0, 0, 0}), 21);
    EXPECT_DOUBLE_EQ(contrastRatio({12, 200, 40}, {12, 200, 40}), 1);
    EXPECT_EQ(textColorFor({128, 128, 128}), "#0b0b10");
    EXPECT_EQ(textColorFor({20, 20, 60}), "#ffffff");
    // Saturation is the spread over the maximum: (200 - 30) / 200 = 0.85. Black has a maximum of
    // 0, so it must be answered without that division.
    EXPECT_DOUBLE_EQ(saturation({200, 30, 30}), 0.85);
    EXPECT_DOUBLE_EQ(saturation({0, 0, 0}), 0);
    EXPECT_EQ(darken({100, 50, 10}, 0.5), (RgbColor{50, 25, 5}));
}

TEST(CoverPalette, KnownCoversGiveKnownStyles) {
    struct Case {
        const char* name;
        std::vector<Patch> patches;
        std::vector<std::string> stops;
        const char* text;
    };
    // With one colour the stops match 0.38, 0.29 and 0.22 of it: 200 gives 76, 58 and 44, which is
    // 4c, 3a and 2c. White is darkened the same way, which is why its text is still white.
    const std::vector<Case> cases{
        {"one colour", {{{200, 30, 30}, 400}}, {"#4c0b0b", "#3a0909", "#2c0707"}, "#ffffff"},
        {"pure white", {{{255, 255, 255}, 400}}, {"#616161", "#4a4a4a", "#383838"}, "#ffffff"},
        {"yellow and near black",
         {{{255, 230, 0}, 300}, {{20, 20, 20}, 100}},
         {"#615700", "#383302", "#161503"},
         "#ffffff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CoverStyle style = styleFromPalette(extractPalette(cover(c.patches)));
        EXPECT_EQ(stops(style), c.stops);
        EXPECT_EQ(style.textColor, c.text);
        EXPECT_EQ(style.mutedTextColor, std::string(c.text) + "b0");
        const auto& g = std::get<GradientBackground>(style.background).gradient;
        EXPECT_EQ(g.kind, GradientKind::Linear);
        EXPECT_EQ(g.angle, 110);
        EXPECT_EQ(g.stops[1].offset, 0.55);
    }
}

TEST(CoverPalette, OneColourIsOneSwatchThatIsBothVibrantAndDark) {
    const CoverPalette p = extractPalette(cover({{{200, 30, 30}, 1000}}));
    ASSERT_EQ(p.swatches.size(), 1u);
    EXPECT_EQ(p.swatches[0].hex, "#c81e1e");
    EXPECT_DOUBLE_EQ(p.swatches[0].population, 1);
    EXPECT_DOUBLE_EQ(p.swatches[0].saturation, 0.85);
    EXPECT_EQ(p.vibrant.hex, "#c81e1e");
    EXPECT_EQ(p.dark.hex, "#c81e1e");
}

TEST(CoverPalette, ColoursCloserThanFortyMergeIntoTheMorePopulousOne) {
    // These differ by 30 in red. The merged swatch keeps the colour of the larger patch rather
    // than an average, and its share grows from 0.6 to 1.
    const CoverPalette near = extractPalette(cover({{{100, 100, 100}, 60}, {{130, 100, 100}, 40}}));
    ASSERT_EQ(near.swatches.size(), 1u);
    EXPECT_EQ(near.swatches[0].hex, "#646464");
    EXPECT_DOUBLE_EQ(near.swatches[0].population, 1);

    // A difference of exactly 40 is not close enough to merge, so this pins the limit as
    // exclusive.
    const CoverPalette apart =
        extractPalette(cover({{{100, 100, 100}, 60}, {{140, 100, 100}, 40}}));
    ASSERT_EQ(apart.swatches.size(), 2u);
    EXPECT_DOUBLE_EQ(apart.swatches[1].population, 0.4);
}

TEST(CoverPalette, AFullPaletteDropsTheRestInsteadOfMergingThem) {
    std::vector<Patch> patches;
    const RgbColor colours[] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
                                {0, 255, 255}, {255, 0, 255}, {235, 20, 20}, {128, 128, 128}};
    // Counts fall from 100 to 93, so the order by population is the order of the array and the
    // last two colours are the ones left out.
    std::size_t pixels = 100;
    for (const RgbColor& c : colours) patches.push_back({c, pixels--});
    const CoverPalette p = extractPalette(cover(patches));
    // The dropped colours still count in the total of 772, so the shares of the six swatches add
    // up to less than 1. Merging the near red would have given 194 / 772.
    ASSERT_EQ(p.swatches.size(), 6u);
    // (235, 20, 20) is near red but comes after the palette is full: it is not counted with it.
    EXPECT_DOUBLE_EQ(p.swatches[0].population, 100.0 / 772);
    // Vibrant: the most saturated by population, the first on a tie.
    EXPECT_EQ(p.vibrant.hex, "#ff0000");
    EXPECT_EQ(p.dark.hex, "#0000ff");
}

TEST(CoverPalette, PixelsBelowTheAlphaThresholdAreIgnored) {
    // 199 is skipped and 200 counts. The transparent patch is five times larger, so it would win
    // if it were sampled.
    const CoverPalette p = extractPalette(cover({{{0, 200, 0}, 50, 199}, {{0, 0, 200}, 10, 200}}));
    ASSERT_EQ(p.swatches.size(), 1u);
    EXPECT_EQ(p.swatches[0].hex, "#0000c8");
}

TEST(CoverPalette, ImagesWithNothingToSampleFail) {
    try {
        extractPalette(cover({{{10, 10, 10}, 30, 199}}));
        // Reached when nothing was thrown. FAIL() returns from the test rather than throwing, so
        // the handler below cannot swallow it.
        FAIL();
    } catch (const MurafelError& e) {
        EXPECT_STREQ(e.what(), "La imagen es totalmente transparente");
    }
    try {
        extractPalette(std::vector<std::uint8_t>{1, 2, 3});  // not one whole pixel
        FAIL();
    } catch (const MurafelError& e) {
        EXPECT_STREQ(e.what(), "La imagen no tiene píxeles");
    }
}

TEST(CoverPalette, ALargeCoverIsSampledOnItsEveryStepthPixel) {
    // 3000 × 3000 pixels are sampled every 450th: a pattern that puts red exactly on the
    // sampled pixels and blue elsewhere reads as all red.
    const std::size_t n = 3000 * 3000;
    std::vector<std::uint8_t> rgba(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        const bool sampled = i % 450 == 0;
        rgba[4 * i] = sampled ? 220 : 0;
        rgba[4 * i + 2] = sampled ? 0 : 220;
        rgba[4 * i + 3] = 255;
    }
    // 9,000,000 / 450 is 20,000 samples. A single sample off the pattern would be blue, far enough
    // from red to add a second swatch and break the size check.
    const CoverPalette p = extractPalette(rgba);
    ASSERT_EQ(p.swatches.size(), 1u);
    EXPECT_EQ(p.swatches[0].hex, "#dc0000");
}

}  // namespace
}  // namespace murafel
