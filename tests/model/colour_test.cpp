/*
 * Checks how a colour is read from text, changed, and written back. Colour::read() takes any text
 * and always gives a colour, as drawing needs one, while Colour::parse() gives nothing unless the
 * text is a complete colour. Equality looks at the channels alone, so the tests compare text()
 * separately to see that digits keep the letter case they were written in. Most checks are tables
 * of cases, with hasChannels() reporting the channels that were actually read.
 */
#include "model/colour.h"

#include <gtest/gtest.h>

namespace murafel {
namespace {

struct Channels {
    int r, g, b, a;
};

::testing::AssertionResult hasChannels(const Colour& c, Channels want) {
    if (c.r() == want.r && c.g() == want.g && c.b() == want.b && c.a() == want.a)
        return ::testing::AssertionSuccess();
    // The casts make each channel print as a number even if its accessor returns a character type.
    return ::testing::AssertionFailure()
           << "got " << int(c.r()) << "," << int(c.g()) << "," << int(c.b()) << "," << int(c.a());
}

TEST(Colour, ReadsAnyTextAsTheRendererDrawsIt) {
    struct Case {
        const char* text;
        Channels channels;
        const char* written;  // text() of what was read
    };
    // The rows fit one order of steps: drop a leading "#", double the characters if three or four
    // are left, then read pairs. In " #112233" the space comes first, so the "#" stays and the
    // eight characters split into " #", "11", "22", "33": red is 0 and 0x33 lands in alpha.
    const Case cases[] = {
        {"#aabbcc", {0xaa, 0xbb, 0xcc, 255}, "#aabbcc"},
        {"#AaBbCc", {0xaa, 0xbb, 0xcc, 255}, "#AaBbCc"},  // complete: digits kept as written
        {"#11223344", {0x11, 0x22, 0x33, 0x44}, "#11223344"},
        {"#112233ff", {0x11, 0x22, 0x33, 255}, "#112233ff"},  // a written alpha stays
        {"#abc", {0xaa, 0xbb, 0xcc, 255}, "#aabbcc"},         // three digits doubled
        {"#abcd", {0xaa, 0xbb, 0xcc, 0xdd}, "#aabbccdd"},
        {"f80c", {0xff, 0x88, 0x00, 0xcc}, "#ff8800cc"},  // no "#" needed
        {"ffffff", {255, 255, 255, 255}, "#ffffff"},
        {"#FF8800", {255, 0x88, 0, 255}, "#FF8800"},
        {"#1122334455", {0x11, 0x22, 0x33, 0x44}, "#11223344"},  // extra digits ignored
        {"#zz0000", {0, 0, 0, 255}, "#000000"},                  // bad pair: 0
        {"#1z2z3z", {1, 2, 3, 255}, "#010203"},  // a pair read up to its hexadecimal digits
        {"#112233zz", {0x11, 0x22, 0x33, 255}, "#112233"},  // bad alpha pair: opaque
        {"#1122334", {0x11, 0x22, 0x33, 255}, "#112233"},   // seven digits: no alpha
        {"#12345", {0x12, 0x34, 0x05, 255}, "#123405"},     // five digits: not doubled
        {"#12", {0x12, 0, 0, 255}, "#120000"},              // missing pairs are 0
        {"red", {0, 0xee, 0xdd, 255}, "#00eedd"},           // "rreedd": no colour names
        {" #112233", {0, 0x11, 0x22, 0x33}, "#00112233"},   // no trimming when drawn
        {"", {0, 0, 0, 255}, "#000000"},
        {"#", {0, 0, 0, 255}, "#000000"},
    };
    for (const Case& c : cases) {
        const Colour read = Colour::read(c.text);
        EXPECT_TRUE(hasChannels(read, c.channels)) << '"' << c.text << '"';
        EXPECT_EQ(read.text(), c.written) << '"' << c.text << '"';
    }
}

TEST(Colour, ParsesOnlyCompleteColours) {
    struct Case {
        const char* text;
        std::optional<Channels> channels;
    };
    // Complete means "#" and exactly six or eight hexadecimal digits once the surrounding white
    // space is off. Forms that read() would repair, such as a missing "#" or three digits, give
    // nullopt.
    const Case cases[] = {
        {"#a0b1c2", Channels{0xa0, 0xb1, 0xc2, 255}},
        {"#A0B1C2", Channels{0xa0, 0xb1, 0xc2, 255}},
        {"#a0b1c2d3", Channels{0xa0, 0xb1, 0xc2, 0xd3}},
        {" \t#a0b1c2\n", Channels{0xa0, 0xb1, 0xc2, 255}},  // surrounding white space aside
        {"#abc", std::nullopt},  // the short forms are drawn but never typed complete
        {"#abcd", std::nullopt},
        {"a0b1c2", std::nullopt},
        {"#a0b1c", std::nullopt},
        {"#a0b1c2d", std::nullopt},
        {"#a0b1c2d3e4", std::nullopt},
        {"#a0b1cg", std::nullopt},
        {"# a0b1c2", std::nullopt},
        {"red", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Colour> parsed = Colour::parse(c.text);
        // Must be fatal: with a value parsed where none is wanted, the check below would
        // dereference an empty optional.
        ASSERT_EQ(parsed.has_value(), c.channels.has_value()) << '"' << c.text << '"';
        if (parsed) {
            EXPECT_TRUE(hasChannels(*parsed, *c.channels)) << '"' << c.text << '"';
        }
    }
    EXPECT_EQ(Colour::parse("  #A0b1C2d3 ")->text(), "#A0b1C2d3");
}

TEST(Colour, WritesChannelsInLowerCaseAndKeepsTheDigitsItDidNotChange) {
    EXPECT_EQ(Colour(1, 2, 0xab).text(), "#0102ab");
    EXPECT_EQ(Colour(1, 2, 0xab, 0x80).text(), "#0102ab80");
    EXPECT_EQ(Colour(1, 2, 0xab, 0x80).rgbText(), "#0102ab");
    const Colour typed = *Colour::parse("#AABBCC");
    struct Case {
        Colour colour;
        const char* text;
    };
    // An alpha that is set is written in lower case after the kept digits, but withAlphaOf()
    // carries over the digits of the other colour, hence "B3" after "aabbcc". For withAlphaF(0.5),
    // 0.5 * 255 = 127.5 rounds up to 128, which is 80 in hexadecimal.
    const Case cases[] = {
        {typed.withAlpha(0xb3), "#AABBCCb3"},
        {typed.withAlpha(0xB3).withAlpha(255), "#AABBCC"},  // an opaque alpha is left out
        {Colour::read("#AABBCC66").withAlphaF(0.5), "#AABBCC80"},
        {Colour::read("#AABBCC66").withAlphaF(1), "#AABBCC"},
        {Colour::read("#AABBCC66").withAlphaF(-3), "#AABBCC00"},  // clamped
        {Colour::read("#AABBCC66").withoutAlpha(), "#AABBCC"},
        {typed.lowerCase().withAlphaOf(Colour::read("#000000B3")), "#aabbccB3"},
        {typed.withAlphaOf(Colour::read("#000000")), "#AABBCC"},
        {Colour::read("#AbCdEf12").lowerCase(), "#abcdef12"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.colour.text(), c.text);
    EXPECT_DOUBLE_EQ(Colour::read("#00000080").alphaF(), 128 / 255.0);
    // Equal channels are the same colour, however they are written.
    EXPECT_EQ(Colour::read("#AABBCC"), Colour::read("#aabbcc"));
    // A missing alpha counts as 255, so it differs from fe, which is 254.
    EXPECT_NE(Colour::read("#aabbcc"), Colour::read("#aabbccfe"));
}

}  // namespace
}  // namespace murafel
