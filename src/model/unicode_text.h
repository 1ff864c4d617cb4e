#pragma once

// The one reading of UTF-8 text and the one idea of white space, for every rule that works per
// character: names, labels, messages, sticker search, export file names, archive entry names.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace murafel {

using CodePoint = std::int32_t;

inline constexpr CodePoint kReplacementCharacter = 0xFFFD;

// The code point that starts at `pos` and the number of bytes it takes (at least one). A byte
// that does not start a well-formed sequence (overlong forms, surrogates and values past
// U+10FFFF included) reads as U+FFFD and takes that one byte, so any text can be read.
struct Utf8Step {
    CodePoint cp;
    std::size_t length;
    bool valid;
};
Utf8Step readUtf8(std::string_view text, std::size_t pos);

std::vector<CodePoint> decodeUtf8(std::string_view text);
void appendUtf8(std::string& out, CodePoint cp);
std::string encodeUtf8(const std::vector<CodePoint>& points);

bool isValidUtf8(std::string_view text);
// The text with every malformed byte replaced by U+FFFD; well-formed text comes back unchanged.
std::string sanitizeUtf8(std::string_view text);
// Characters, not bytes: what a person counts.
std::size_t codePointCount(std::string_view text);

// White space of any script, line breaks and the byte-order mark included.
bool isWhiteSpace(CodePoint cp);
// Letters and digits of any script.
bool isLetterOrDigit(CodePoint cp);

// The text without the white space (as isWhiteSpace says) at either end.
std::string_view trimmedView(std::string_view text);
inline std::string trimmed(std::string_view text) { return std::string(trimmedView(text)); }

}  // namespace murafel
