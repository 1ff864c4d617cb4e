#pragma once

// The colours of a release taken from its cover: colour helpers shared with the templates, a
// small palette of the cover's pixels, and the style (background gradient and text colours)
// derived from it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/artboard.h"

namespace murafel {

// Channels 0 to 255, not necessarily whole while colours are computed.
struct RgbColor {
    double r = 0, g = 0, b = 0;
    bool operator==(const RgbColor&) const = default;
};

// "#rrggbb": channels clamped to 0..255, rounded half up, lower-case digits.
std::string toHex(const RgbColor& color);
// The first "#" dropped, three (or four) digits doubled, then pairs 1-2, 3-4, 5-6 read as far
// as they are hexadecimal (a pair that starts with no digit reads 0); the rest is ignored.
RgbColor parseHex(std::string_view text);
double relativeLuminance(const RgbColor& color);
// 1 to 21.
double contrastRatio(const RgbColor& a, const RgbColor& b);
// "#ffffff" when white reads at least as well on the colour as "#0b0b10", else "#0b0b10".
std::string textColorFor(const RgbColor& color);
double saturation(const RgbColor& color);
RgbColor mix(const RgbColor& a, const RgbColor& b, double t);
inline RgbColor darken(const RgbColor& color, double t) { return mix(color, RgbColor{}, t); }
double colorDistance(const RgbColor& a, const RgbColor& b);

inline constexpr std::string_view kNearBlackText = "#0b0b10";
inline constexpr std::string_view kWhiteText = "#ffffff";

struct Swatch {
    RgbColor color;  // mean of the pixels it stands for
    std::string hex;
    double population = 0;  // share of the sampled opaque pixels, 0 to 1
    double saturation = 0;
    double luminance = 0;
};

struct CoverPalette {
    std::vector<Swatch> swatches;  // at most maxSwatches, largest bucket first
    Swatch vibrant;
    Swatch dark;
};

struct PaletteOptions {
    int bitsPerChannel = 5;
    std::size_t maxSwatches = 6;
    int minAlpha = 200;
    std::size_t sampleTarget = 20000;
};

// RGBA bytes, straight alpha, sRGB. About sampleTarget pixels are visited whatever the size.
// Throws MurafelError "La imagen no tiene píxeles" or "La imagen es totalmente transparente".
CoverPalette extractPalette(std::span<const std::uint8_t> rgba, const PaletteOptions& options = {});

// The colours of one release as a template applies them.
struct CoverStyle {
    Background background;
    std::string textColor;       // "#rrggbb"
    std::string mutedTextColor;  // any colour string
    bool operator==(const CoverStyle&) const = default;
};

// A dark three-stop gradient from the vibrant and dark swatches, with a text colour of
// contrast at least 3 against its start.
CoverStyle styleFromPalette(const CoverPalette& palette);

}  // namespace murafel
