#include "render/color.h"

#include <string>

namespace murafel {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The pair at `pos` read as far as its leading characters are hexadecimal; `fallback` when the
// pair is missing or does not begin with a hexadecimal digit.
float channel(const std::string& digits, std::size_t pos, float fallback) {
    if (pos >= digits.size()) return fallback;
    int first = hexDigit(digits[pos]);
    if (first < 0) return fallback;
    int value = first;
    if (pos + 1 < digits.size()) {
        int second = hexDigit(digits[pos + 1]);
        if (second >= 0) value = first * 16 + second;
    }
    return static_cast<float>(value) / 255.0f;
}

}  // namespace

ColorF parseColor(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    std::string digits;
    if (text.size() == 3 || text.size() == 4) {
        for (char c : text) digits.append(2, c);
    } else {
        digits.assign(text);
    }
    ColorF color;
    color.r = channel(digits, 0, 0.0f);
    color.g = channel(digits, 2, 0.0f);
    color.b = channel(digits, 4, 0.0f);
    color.a = digits.size() >= 8 ? channel(digits, 6, 1.0f) : 1.0f;
    return color;
}

}  // namespace murafel
