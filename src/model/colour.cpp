/*
 * Holds a colour both as four channel bytes and as eight hexadecimal digits, and the two must
 * agree after every change. Reading tries the strict form first, which copies the digits as given;
 * other text goes through a lenient reader, and its digits are regenerated from the channels.
 * Setting alpha works on a copy and rewrites the last pair alone, so the other six digits keep
 * their case. Text output comes from the digits, with a flag deciding whether the alpha pair
 * shows.
 */
#include "model/colour.h"

#include <algorithm>
#include <cmath>

namespace murafel {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The pair at `at` read as far as its leading characters are hexadecimal, as parseInt(pair, 16)
// reads it; `fallback` when the pair is missing or does not begin with a hexadecimal digit.
int readPair(std::string_view digits, std::size_t at, int fallback) {
    if (at >= digits.size()) return fallback;
    const int first = hexDigit(digits[at]);
    if (first < 0) return fallback;
    // A lone last digit counts as itself and is not doubled: "#12345" gives blue 5.
    if (at + 1 >= digits.size()) return first;
    const int second = hexDigit(digits[at + 1]);
    return second < 0 ? first : first * 16 + second;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

Colour::Colour(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
    : r_(r), g_(g), b_(b), a_(a) {
    writeRgb();
    writeAlpha();
}

Colour Colour::read(std::string_view text) {
    // Must come first: the lenient path below would turn "#FF8800" into lower case.
    if (const std::optional<Colour> complete = fromComplete(text)) return *complete;
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    std::string digits;
    if (text.size() == 3 || text.size() == 4) {
        for (char c : text) digits.append(2, c);
    } else {
        digits.assign(text);
    }
    // Four digits have become eight by now, so the fourth sets alpha. A seventh digit without an
    // eighth is ignored and alpha stays 255.
    return Colour(std::uint8_t(readPair(digits, 0, 0)), std::uint8_t(readPair(digits, 2, 0)),
                  std::uint8_t(readPair(digits, 4, 0)),
                  std::uint8_t(digits.size() >= 8 ? readPair(digits, 6, 255) : 255));
}

std::optional<Colour> Colour::parse(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return fromComplete(text);
}

std::optional<Colour> Colour::fromComplete(std::string_view text) {
    if (text.empty() || text.front() != '#') return std::nullopt;
    text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return hexDigit(c) >= 0; }))
        return std::nullopt;
    const auto pair = [&](std::size_t at) {
        return std::uint8_t(hexDigit(text[at]) * 16 + hexDigit(text[at + 1]));
    };
    Colour colour(pair(0), pair(2), pair(4), text.size() == 8 ? pair(6) : 255);
    // The digits as written, so that writing the colour back gives the same text.
    std::copy(text.begin(), text.end(), colour.digits_.begin());
    // Replaces the constructor's choice, which is false at 255, so "#102030ff" keeps its written
    // "ff".
    colour.alphaWritten_ = text.size() == 8;
    return colour;
}

void Colour::writeRgb() {
    const std::uint8_t channels[] = {r_, g_, b_};
    for (int i = 0; i < 3; ++i) {
        digits_[2 * i] = kDigits[channels[i] >> 4];
        digits_[2 * i + 1] = kDigits[channels[i] & 15];
    }
}

void Colour::writeAlpha() {
    digits_[6] = kDigits[a_ >> 4];
    digits_[7] = kDigits[a_ & 15];
    // Alpha 128 writes "80" and shows it; 255 stores "ff" but hides it.
    alphaWritten_ = a_ != 255;
}

std::string Colour::text() const {
    std::string out = rgbText();
    if (alphaWritten_) out.append(digits_.begin() + 6, digits_.end());
    return out;
}

std::string Colour::rgbText() const {
    std::string out = "#";
    out.append(digits_.begin(), digits_.begin() + 6);
    return out;
}

Colour Colour::withAlpha(std::uint8_t alpha) const {
    Colour out = *this;
    out.a_ = alpha;
    out.writeAlpha();
    return out;
}

Colour Colour::withAlphaF(double alpha) const {
    // NaN would pass through the clamp, so any non-finite value, negative infinity included,
    // becomes opaque. For 0.5, 127.5 rounds up to 128.
    const double clamped = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 1.0;
    return withAlpha(std::uint8_t(std::lround(clamped * 255)));
}

// Copies digits and flag instead of calling withAlpha, which would lower the case and drop a
// written "FF".
Colour Colour::withAlphaOf(const Colour& other) const {
    Colour out = *this;
    out.a_ = other.a_;
    out.alphaWritten_ = other.alphaWritten_;
    out.digits_[6] = other.digits_[6];
    out.digits_[7] = other.digits_[7];
    return out;
}

Colour Colour::lowerCase() const {
    Colour out = *this;
    for (char& c : out.digits_)
        if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace murafel
