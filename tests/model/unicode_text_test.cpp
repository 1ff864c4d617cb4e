// The one reading of UTF-8 and the one idea of white space that names, labels, messages, file
// names and archive entries share.

#include "model/unicode_text.h"

#include <gtest/gtest.h>

namespace murafel {
namespace {

TEST(UnicodeText, ReadsWellFormedTextAndReplacesEachMalformedByte) {
    // Each byte that cannot be part of a well-formed sequence becomes its own U+FFFD, so
    // "\xE2\x82", the first two bytes of €, yields two and not one. The literal "a\x80" is kept
    // apart from "b" because a hex escape takes in as many hex digits as follow, and b is one.
    const struct {
        const char* name;
        std::string text;
        std::vector<CodePoint> points;
        bool valid;
    } cases[] = {
        {"empty", "", {}, true},
        {"ASCII", "ab", {'a', 'b'}, true},
        {"two, three and four bytes", "ñ€😀", {0xF1, 0x20AC, 0x1F600}, true},
        {"a lone continuation byte",
         "a\x80"
         "b",
         {'a', 0xFFFD, 'b'},
         false},
        {"a sequence cut short", "\xE2\x82", {0xFFFD, 0xFFFD}, false},
        {"an overlong slash", "\xC0\xAF", {0xFFFD, 0xFFFD}, false},
        {"a surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}, false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, false},
        {"a byte that starts nothing", "\xFF", {0xFFFD}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeUtf8(c.text), c.points);
        EXPECT_EQ(isValidUtf8(c.text), c.valid);
        // The count covers replacements as well, and sanitizing equals decoding and encoding
        // again. U+FFFD has a valid encoding of its own, so the output is well formed even for
        // malformed input.
        EXPECT_EQ(codePointCount(c.text), c.points.size());
        EXPECT_EQ(sanitizeUtf8(c.text), encodeUtf8(c.points));
        EXPECT_TRUE(isValidUtf8(sanitizeUtf8(c.text)));
    }
}

TEST(UnicodeText, TrimsWhiteSpaceOfAnyScriptAndNothingElse) {
    // A malformed byte is not a blank, so it stops the trimming and comes out unchanged instead of
    // being replaced: " \xFF " gives "\xFF". The byte-order mark is trimmed like a blank, while
    // the control character 0x1F is not.
    const struct {
        const char* name;
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"empty", "", ""},
        {"only blanks", " \t\r\n", ""},
        {"ASCII blanks around", "  Luz de agosto\n", "Luz de agosto"},
        {"inner blanks stay", "a  b", "a  b"},
        {"no-break and ideographic spaces", "\u00A0Luz\u3000", "Luz"},
        {"line and paragraph separators", "\u2028x\u2029", "x"},
        {"a byte-order mark", "\uFEFFtítulo", "título"},
        {"a thin space at the end", "fin\u2009", "fin"},
        {"accented letters are not blanks", "ñ é ", "ñ é"},
        {"control characters that are not blanks",
         "\x1F"
         "x",
         "\x1F"
         "x"},
        {"malformed bytes are kept", " \xFF ", "\xFF"},
        {"a malformed tail after text", "a \xC3", "a \xC3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimmed(c.text), c.trimmed);
    }
}

}  // namespace
}  // namespace murafel
