#pragma once

// One colour as every layer uses it: red, green, blue and alpha of 8 bits, read once from the
// text a project stores and written back as text.
//
// A project keeps its colours as the text it was given, and writing one back never rewrites
// digits it did not change: a colour read from "#" and six or eight hexadecimal digits keeps
// those digits as written (their case included) until a channel is set, which writes that
// channel's pair in lower case.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murafel {

class Colour {
  public:
    // Opaque black.
    constexpr Colour() = default;
    Colour(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

    // Any colour text, as the renderer draws it; never fails. An optional leading "#"; three or
    // four digits doubled (f80c reads ff8800cc); then pairs 1-2, 3-4 and 5-6 are red, green and
    // blue, and 7-8, when there are at least eight digits, alpha. Each pair is read from its
    // leading hexadecimal digits; one that does not begin with one reads 0, or 255 for alpha.
    static Colour read(std::string_view text);
    // A complete colour: "#" and six or eight hexadecimal digits of either case, surrounding
    // white space aside; none for any other text.
    static std::optional<Colour> parse(std::string_view text);

    std::uint8_t r() const { return r_; }
    std::uint8_t g() const { return g_; }
    std::uint8_t b() const { return b_; }
    std::uint8_t a() const { return a_; }
    double alphaF() const { return a_ / 255.0; }
    bool opaque() const { return a_ == 255; }
    // Whether the text carries an alpha pair (for an opaque colour, only when read so).
    bool alphaWritten() const { return alphaWritten_; }

    // "#rrggbb" followed by the alpha pair when one was written or the colour is not opaque.
    std::string text() const;
    // "#rrggbb", whatever the alpha.
    std::string rgbText() const;

    // The same red, green and blue with another alpha; its pair is left out when it is 255.
    Colour withAlpha(std::uint8_t alpha) const;
    // As withAlpha, from 0 to 1 (clamped, rounded to the nearest step).
    Colour withAlphaF(double alpha) const;
    Colour withoutAlpha() const { return withAlpha(255); }
    // This red, green and blue with the alpha of `other`, its pair as `other` writes it.
    Colour withAlphaOf(const Colour& other) const;
    // The digits written in lower case.
    Colour lowerCase() const;

    // The same channels, however they are written.
    bool operator==(const Colour& other) const {
        return r_ == other.r_ && g_ == other.g_ && b_ == other.b_ && a_ == other.a_;
    }

  private:
    static std::optional<Colour> fromComplete(std::string_view text);
    void writeRgb();
    void writeAlpha();
    std::uint8_t r_ = 0, g_ = 0, b_ = 0, a_ = 255;
    std::array<char, 8> digits_{'0', '0', '0', '0', '0', '0', 'f', 'f'};
    bool alphaWritten_ = false;
};

}  // namespace murafel
