/*
 * Reduces a cover's pixels to a few representative colours and builds a dark gradient with
 * readable text from them. extractPalette samples the pixels into coarse colour buckets, merges
 * close ones into swatches and picks a vibrant and a dark one. styleFromPalette needs only those
 * two picks. The colour helpers work on channels from 0 to 255 held as doubles, and rounding waits
 * until toHex.
 */
#include "release/palette.h"

#include <algorithm>
#include <cmath>

#include "model/colour.h"
#include "model/error.h"

namespace murafel {

namespace {

// Undoes the sRGB transfer curve for one channel, giving 0 to 1: values near black follow a
// straight line, the rest a power curve. The luminance weights hold only for such linear values.
double linear(double channel) {
    const double c = channel / 255;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

constexpr RgbColor kNearBlack{11, 11, 16};
constexpr RgbColor kWhite{255, 255, 255};
// A distance in channel units: (200, 0, 0) and (230, 0, 0) are 30 apart and share a swatch.
constexpr double kMergeDistance = 40;
constexpr double kVibrantPopulation = 0.03;
constexpr double kVibrantSaturation = 0.25;
constexpr double kMinContrast = 3;
constexpr double kGradientAngle = 110;

Swatch makeSwatch(const RgbColor& color, double population) {
    return Swatch{color, toHex(color), population, saturation(color), relativeLuminance(color)};
}

}  // namespace

std::string toHex(const RgbColor& color) {
    // Clamped before the narrowing cast, which would otherwise not hold the value: 300 becomes
    // 255, and 127.5 rounds to 128.
    const auto channel = [](double v) {
        return std::uint8_t(std::floor(std::clamp(v, 0.0, 255.0) + 0.5));
    };
    return Colour(channel(color.r), channel(color.g), channel(color.b)).rgbText();
}

RgbColor parseHex(std::string_view text) {
    const Colour c = Colour::read(text);
    return RgbColor{double(c.r()), double(c.g()), double(c.b())};
}

double relativeLuminance(const RgbColor& c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// The order of the two colours does not matter. The 0.05 keeps the divisor above zero: white
// against black gives 1.05 / 0.05 = 21.
double contrastRatio(const RgbColor& a, const RgbColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string textColorFor(const RgbColor& color) {
    return contrastRatio(kWhite, color) >= contrastRatio(kNearBlack, color)
               ? std::string(kWhiteText)
               : std::string(kNearBlackText);
}

// The spread of the channels relative to the largest: (200, 100, 50) gives 150 / 200 = 0.75. Black
// has no largest channel to divide by and counts as 0.
double saturation(const RgbColor& c) {
    const double max = std::max({c.r, c.g, c.b});
    const double min = std::min({c.r, c.g, c.b});
    return max == 0 ? 0 : (max - min) / max;
}

// t is not clamped: 0 gives a and 1 gives b, so darken with t = 0.62 keeps 38 % of each channel.
RgbColor mix(const RgbColor& a, const RgbColor& b, double t) {
    return RgbColor{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double colorDistance(const RgbColor& a, const RgbColor& b) {
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) +
                     (a.b - b.b) * (a.b - b.b));
}

CoverPalette extractPalette(std::span<const std::uint8_t> rgba, const PaletteOptions& options) {
    const std::size_t n = rgba.size() / 4;
    if (n == 0) throw MurafelError("La imagen no tiene píxeles");
    // 9,000,000 pixels at a target of 20,000 give a step of 450. The division rounds down, so
    // 30,000 pixels give a step of 1 and are all visited. The inner max guards against a target of
    // 0, the outer one against a step of 0, which would never end the loop.
    const std::size_t step =
        std::max<std::size_t>(1, n / std::max<std::size_t>(1, options.sampleTarget));
    const int q = std::clamp(options.bitsPerChannel, 1, 8);
    // k is the number of low bits dropped. With 5 bits kept, k is 3 and the channel values 200 to
    // 207 fall on the same level, 25.
    const int k = 8 - q;

    struct Bucket {
        double r = 0, g = 0, b = 0;
        std::size_t count = 0;
    };
    // Only the buckets the sample touches are kept, in the order they were first filled, so
    // the cost follows the sample and not the 2^(3q) possible keys.
    std::vector<std::int32_t> slot(std::size_t(1) << (3 * q), -1);
    std::vector<Bucket> buckets;
    std::size_t counted = 0;
    for (std::size_t i = 0; i < n; i += step) {
        const std::uint8_t* p = rgba.data() + 4 * i;
        if (p[3] < options.minAlpha) continue;
        // The three levels are packed side by side, q bits each: at 5 bits (255, 128, 0) has
        // levels 31, 16 and 0 and the key 31 * 1024 + 16 * 32 = 32256, within the table of 32768
        // slots.
        const std::size_t key = (std::size_t(p[0] >> k) << (2 * q)) |
                                (std::size_t(p[1] >> k) << q) | std::size_t(p[2] >> k);
        if (slot[key] < 0) {
            slot[key] = static_cast<std::int32_t>(buckets.size());
            buckets.emplace_back();
        }
        // The full channel values are summed, not the levels, so a bucket's mean keeps the
        // precision that the key drops.
        Bucket& b = buckets[std::size_t(slot[key])];
        b.r += p[0];
        b.g += p[1];
        b.b += p[2];
        ++b.count;
        ++counted;
    }
    if (counted == 0) throw MurafelError("La imagen es totalmente transparente");

    // Stable, so buckets of equal count stay in the order they were first filled and the same
    // pixels give the same palette.
    std::stable_sort(buckets.begin(), buckets.end(),
                     [](const Bucket& a, const Bucket& b) { return a.count > b.count; });
    struct Forming {
        RgbColor color;
        std::size_t count;
    };
    std::vector<Forming> forming;
    for (const Bucket& b : buckets) {
        // Once the palette is full the rest neither join it nor merge into it.
        if (forming.size() >= options.maxSwatches) break;
        const double c = double(b.count);
        const RgbColor mean{b.r / c, b.g / c, b.b / c};
        auto near = std::find_if(forming.begin(), forming.end(), [&](const Forming& s) {
            return colorDistance(s.color, mean) < kMergeDistance;
        });
        if (near != forming.end()) {
            // Merging adds the count only. The swatch keeps the mean of the bucket that opened it,
            // and its place in the list, even if a later swatch has gathered more pixels.
            near->count += b.count;
            continue;
        }
        forming.push_back({mean, b.count});
    }

    CoverPalette palette;
    // Shares are of all pixels counted, including those in buckets left out once the palette was
    // full, so the populations may add up to less than 1.
    for (const Forming& f : forming)
        palette.swatches.push_back(makeSwatch(f.color, double(f.count) / double(counted)));
    const Swatch* vibrant = nullptr;
    double best = -1;
    for (const Swatch& s : palette.swatches) {
        if (s.population < kVibrantPopulation || s.saturation <= kVibrantSaturation) continue;
        // Weighs vividness against area: saturation 0.9 on 5 % of the pixels scores 0.045 and
        // loses to 0.5 on 20 %, which scores 0.1. On a tie the earlier swatch stays.
        const double score = s.saturation * s.population;
        if (score > best) {
            best = score;
            vibrant = &s;
        }
    }
    // A grey cover has no swatch past the thresholds, so the first one, opened by the largest
    // bucket, stands in.
    palette.vibrant = vibrant ? *vibrant : palette.swatches.front();
    palette.dark = *std::min_element(
        palette.swatches.begin(), palette.swatches.end(),
        [](const Swatch& a, const Swatch& b) { return a.luminance < b.luminance; });
    return palette;
}

CoverStyle styleFromPalette(const CoverPalette& palette) {
    const RgbColor& v = palette.vibrant.color;
    const RgbColor& k = palette.dark.color;
    // The start keeps 38 % of the vibrant colour. The end goes 35 % of the way from the dark
    // colour to the vibrant one, then keeps 22 % of that.
    RgbColor a = darken(v, 0.62);
    RgbColor z = darken(mix(k, v, 0.35), 0.78);
    std::string text = textColorFor(a);
    // Each round keeps 85 % of both ends, so they darken together, and chooses the text again for
    // the new start. Six rounds bound the loop.
    for (int i = 0; i < 6 && contrastRatio(parseHex(text), a) < kMinContrast; ++i) {
        a = darken(a, 0.15);
        z = darken(z, 0.15);
        text = textColorFor(a);
    }
    Gradient gradient;
    gradient.kind = GradientKind::Linear;
    gradient.angle = kGradientAngle;
    // The middle colour lies 0.55 of the way at position 0.55, so it sits on the straight blend
    // between the ends, up to rounding.
    gradient.stops = {{toHex(a), 0}, {toHex(mix(a, z, 0.55)), 0.55}, {toHex(z), 1}};
    // The muted text is the text colour at alpha 0xb0.
    return CoverStyle{GradientBackground{gradient, std::nullopt}, text,
                      Colour::read(text).withAlpha(0xb0).text()};
}

}  // namespace murafel
