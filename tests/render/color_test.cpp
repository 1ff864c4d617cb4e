#include "render/color.h"

#include <gtest/gtest.h>

namespace murafel {
namespace {

struct ColorCase {
    const char* text;
    ColorF expected;
};

constexpr float k(int v) { return v / 255.0f; }

class ParseColor : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ParseColor, ReadsTheDocumentedForms) {
    const ColorCase& c = GetParam();
    ColorF got = parseColor(c.text);
    EXPECT_FLOAT_EQ(got.r, c.expected.r) << c.text;
    EXPECT_FLOAT_EQ(got.g, c.expected.g) << c.text;
    EXPECT_FLOAT_EQ(got.b, c.expected.b) << c.text;
    EXPECT_FLOAT_EQ(got.a, c.expected.a) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseColor,
    ::testing::Values(
        ColorCase{"#aabbcc", {k(0xaa), k(0xbb), k(0xcc), 1}},
        ColorCase{"#abc", {k(0xaa), k(0xbb), k(0xcc), 1}},  // doubled: same as #aabbcc
        ColorCase{"#abcd", {k(0xaa), k(0xbb), k(0xcc), k(0xdd)}},
        ColorCase{"f80c", {k(0xff), k(0x88), k(0x00), k(0xcc)}},
        ColorCase{"ffffff", {1, 1, 1, 1}},         // no "#" needed
        ColorCase{"#FF8800", {1, k(0x88), 0, 1}},  // upper case
        ColorCase{"#11223344", {k(0x11), k(0x22), k(0x33), k(0x44)}},
        ColorCase{"#1122334455", {k(0x11), k(0x22), k(0x33), k(0x44)}},  // extra digits ignored
        ColorCase{"#zz0000", {0, 0, 0, 1}},                      // bad pair: red falls back to 0
        ColorCase{"#1z2z3z", {k(1), k(2), k(3), 1}},             // pair read up to its hex digits
        ColorCase{"#112233zz", {k(0x11), k(0x22), k(0x33), 1}},  // bad alpha pair falls back to 1
        ColorCase{"#1122334", {k(0x11), k(0x22), k(0x33), 1}},   // 7 digits: no alpha
        ColorCase{"#12345", {k(0x12), k(0x34), k(0x05), 1}},     // 5 digits: not doubled
        ColorCase{"#12", {k(0x12), 0, 0, 1}},                    // missing pairs are 0
        ColorCase{"", {0, 0, 0, 1}}, ColorCase{"#", {0, 0, 0, 1}}));

TEST(ParseColorNames, NamedColoursAreNotSupported) {
    // "red" doubles to "rreedd": red pair invalid, green 0xee, blue 0xdd.
    ColorF red = parseColor("red");
    EXPECT_FLOAT_EQ(red.r, 0);
    EXPECT_FLOAT_EQ(red.g, k(0xee));
    EXPECT_FLOAT_EQ(red.b, k(0xdd));
}

}  // namespace
}  // namespace murafel
