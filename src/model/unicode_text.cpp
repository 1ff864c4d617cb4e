/*
 * Decodes, checks, repairs and trims UTF-8 text. The functions that walk text step through it with
 * readUtf8, which reports a code point, the bytes to advance and whether they were well formed, so
 * they agree on where characters begin and how malformed bytes count. Encoding and character
 * categories come from utf8proc.
 */
#include "model/unicode_text.h"

#include <utf8proc.h>

namespace murafel {

// `pos` must be below text.size(), as the first byte is read unchecked. For the bytes E2 82 AC the
// lead leaves 0x02, and the two continuation bytes extend it to 0x82 and then 0x20AC.
Utf8Step readUtf8(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b = byte(pos);
    if (b < 0x80) return {b, 1, true};
    std::size_t length = 0;
    CodePoint cp = 0;
    CodePoint min = 0;
    if ((b & 0xe0) == 0xc0) {
        length = 2, cp = b & 0x1f, min = 0x80;
    } else if ((b & 0xf0) == 0xe0) {
        length = 3, cp = b & 0x0f, min = 0x800;
    } else if ((b & 0xf8) == 0xf0) {
        length = 4, cp = b & 0x07, min = 0x10000;
    }
    // Length is still 0 when the first byte is a stray continuation byte or no valid lead, and a
    // sequence cut off by the end of the text fails here too.
    bool ok = length != 0 && pos + length <= text.size();
    for (std::size_t k = 1; ok && k < length; ++k) {
        if ((byte(pos + k) & 0xc0) != 0x80)
            ok = false;
        else
            cp = (cp << 6) | (byte(pos + k) & 0x3f);
    }
    // Rejects values written with more bytes than they need (C0 80 would decode to 0, below the
    // minimum of 0x80), values beyond Unicode's range, and surrogates.
    if (ok && (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))) ok = false;
    // A failure advances a single byte, so callers always make progress and a good character after
    // a broken lead is not swallowed.
    if (!ok) return {kReplacementCharacter, 1, false};
    return {cp, length, true};
}

std::vector<CodePoint> decodeUtf8(std::string_view text) {
    std::vector<CodePoint> out;
    // Each step uses at least one byte, so the byte count is enough room for all the code points.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = readUtf8(text, pos);
        out.push_back(step.cp);
        pos += step.length;
    }
    return out;
}

void appendUtf8(std::string& out, CodePoint cp) {
    utf8proc_uint8_t buffer[4];
    // The buffer is not null-terminated; the returned length alone says how much of it to append.
    const utf8proc_ssize_t n = utf8proc_encode_char(cp, buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

std::string encodeUtf8(const std::vector<CodePoint>& points) {
    std::string out;
    out.reserve(points.size());
    for (CodePoint cp : points) appendUtf8(out, cp);
    return out;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = readUtf8(text, pos);
        if (!step.valid) return false;
        pos += step.length;
    }
    return true;
}

// Each malformed byte gets its own replacement character, so a lone E2 82 becomes two. As a
// replacement takes three bytes, the result can be longer than the input.
std::string sanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = readUtf8(text, pos);
        if (step.valid)
            out.append(text.substr(pos, step.length));
        else
            appendUtf8(out, kReplacementCharacter);
        pos += step.length;
    }
    return out;
}

// Malformed bytes count as one each, which matches the size of decodeUtf8's result.
std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) pos += readUtf8(text, pos).length;
    return count;
}

bool isWhiteSpace(CodePoint cp) {
    if (cp < 0x80) return cp == ' ' || (cp >= '\t' && cp <= '\r');
    // Neither of these has a separator category in Unicode, so the test below would miss them.
    if (cp == 0x85 || cp == 0xFEFF) return true;
    const auto category = utf8proc_category(cp);
    return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL ||
           category == UTF8PROC_CATEGORY_ZP;
}

// Combining marks are not included, so an accent stored as its own code point gives false.
bool isLetterOrDigit(CodePoint cp) {
    switch (utf8proc_category(cp)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO:
            return true;
        default:
            return false;
    }
}

// The result is a view into `text`, valid only while that storage lives. Text made up only of
// white space gives an empty view.
std::string_view trimmedView(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Utf8Step step = readUtf8(text, begin);
        // A malformed byte counts as content, so trimming stops there instead of dropping it.
        if (!step.valid || !isWhiteSpace(step.cp)) break;
        begin += step.length;
    }
    // Plain ASCII at the end is read backwards; anything else forwards, since malformed UTF-8
    // cannot safely be read backwards.
    std::size_t end = text.size();
    while (end > begin) {
        const auto last = static_cast<unsigned char>(text[end - 1]);
        // This byte may end a multi-byte space such as U+00A0, which the forward pass has to
        // decide.
        if (last >= 0x80) break;
        if (!isWhiteSpace(last)) return text.substr(begin, end - begin);
        --end;
    }
    // `kept` marks the end of the last character that is not white space. For "a" followed by
    // U+00A0 it stays at 1, so the space is dropped, while spaces between words survive because
    // later content moves it on.
    std::size_t kept = begin;
    for (std::size_t pos = begin; pos < end;) {
        const Utf8Step step = readUtf8(text, pos);
        pos += step.length;
        if (!step.valid || !isWhiteSpace(step.cp)) kept = pos;
    }
    return text.substr(begin, kept - begin);
}

}  // namespace murafel
