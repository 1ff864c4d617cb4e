#pragma once

// Code-point views of UTF-8 text, for the rules that work per character: sticker search,
// export file names.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace murafel {

using CodePoint = std::int32_t;

// A byte that is not valid UTF-8 stands for U+FFFD, so any text can be read.
std::vector<CodePoint> decodeUtf8(std::string_view text);
void appendUtf8(std::string& out, CodePoint cp);
std::string encodeUtf8(const std::vector<CodePoint>& points);

// White space of any script, line breaks and the byte-order mark included.
bool isWhiteSpace(CodePoint cp);
// Letters and digits of any script.
bool isLetterOrDigit(CodePoint cp);

}  // namespace murafel
