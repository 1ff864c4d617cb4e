/*
 * Turns a ratio and an orientation into a width over height, pixel dimensions and a display name.
 * A ratio keeps its long side first, so the orientation alone decides which side becomes the
 * width. Names come from the built-in format table when it knows the ratio, and new artboards are
 * named by that same rule.
 */
#include "model/artboard.h"

#include <cmath>

#include "model/ids.h"

namespace murafel {

Background defaultBackground() { return SolidBackground{"#101014", std::nullopt}; }

std::string_view backgroundTypeName(const Background& background) {
    // In the order of Background's alternatives, because the variant's index picks the name.
    static constexpr std::string_view names[] = {"transparent", "solid", "gradient", "image"};
    return names[background.index()];
}

// Null means this type of background cannot hold an animation; a pointer to an empty optional
// means it can but has none. The pointer reaches into the argument, so it must not outlive it.
const std::optional<Animation>* backgroundAnimation(const Background& background) {
    return std::visit(
        [](const auto& b) -> const std::optional<Animation>* {
            if constexpr (std::is_same_v<std::decay_t<decltype(b)>, TransparentBackground>)
                return nullptr;
            else
                return &b.animation;
        },
        background);
}

const std::array<ArtboardFormat, 7>& artboardFormats() {
    static const std::array<ArtboardFormat, 7> formats{{
        {"1-1", "1:1", {1, 1}, true, Orientation::Vertical, "Post cuadrado"},
        {"4-5", "4:5", {5, 4}, false, Orientation::Vertical, "Feed de Instagram"},
        {"3-4", "3:4", {4, 3}, false, Orientation::Vertical, "Vertical suave, para carrusel"},
        {"9-16", "9:16", {16, 9}, false, Orientation::Vertical, "Stories y Reels"},
        {"2-3", "2:3", {3, 2}, false, Orientation::Vertical, "Cartel y póster"},
        {"16-9", "16:9", {16, 9}, false, Orientation::Horizontal, "Banner / YouTube"},
        {"191-1", "1.91:1", {191, 100}, false, Orientation::Horizontal, "Enlace social"},
    }};
    return formats;
}

// The result points into the static table and stays valid; an unknown id gives null.
const ArtboardFormat* findArtboardFormat(std::string_view id) {
    for (const auto& f : artboardFormats())
        if (f.id == id) return &f;
    return nullptr;
}

std::string formatLabel(const ArtboardFormat& format) {
    if (format.hint.empty()) return std::string(format.label);
    return std::string(format.hint) + " · " + std::string(format.label);
}

std::string artboardName(Ratio ratio, Orientation orientation) {
    // The orientation counts because 16:9 is listed twice: vertical gives "Stories y Reels ·
    // 9:16", horizontal "Banner / YouTube · 16:9".
    for (const auto& f : artboardFormats())
        if (f.ratio == ratio && (f.square || f.orientation == orientation)) return formatLabel(f);
    // A known ratio in an unlisted orientation still takes the table's name: a horizontal 5:4
    // becomes "Feed de Instagram · 4:5".
    for (const auto& f : artboardFormats())
        if (f.ratio == ratio) return formatLabel(f);
    return std::to_string(ratio.a) + ":" + std::to_string(ratio.b);
}

double aspect(Ratio ratio, Orientation orientation) {
    const double a = ratio.a, b = ratio.b;
    return orientation == Orientation::Vertical ? b / a : a / b;
}

PixelSize pixelSize(Ratio ratio, Orientation orientation, int longSide) {
    // Halves round upward: 1080 × 9 ÷ 16 = 607.5 gives 608.
    const long long twice = 2LL * longSide * ratio.b + ratio.a;
    // For 1080 at 16:9 this is (19440 + 16) / 32 = 608, in integers throughout.
    const int shortSide = static_cast<int>(twice / (2LL * ratio.a));
    if (orientation == Orientation::Vertical) return {shortSide, longSide};
    return {longSide, shortSide};
}

Artboard makeArtboard(Ratio ratio, Orientation orientation, Background background) {
    Artboard artboard;
    artboard.id = newId();
    artboard.ratio = ratio;
    // A square has no long side: it is always vertical.
    artboard.orientation = ratio.a == ratio.b ? Orientation::Vertical : orientation;
    // Named after the corrected orientation, not the one passed in.
    artboard.name = artboardName(ratio, artboard.orientation);
    artboard.background = std::move(background);
    return artboard;
}

Artboard makeArtboard(const ArtboardFormat& format, Background background) {
    return makeArtboard(format.ratio, format.square ? Orientation::Vertical : format.orientation,
                        std::move(background));
}

}  // namespace murafel
