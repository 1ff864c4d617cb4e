#pragma once

// Artboards: the output formats of a project, the built-in format table and the rules for
// naming and sizing them.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "model/records.h"
#include "model/shared.h"

namespace murafel {

struct Ratio {
    int a = 1;  // long side
    int b = 1;  // short side
    bool operator==(const Ratio&) const = default;
};

struct TransparentBackground {
    bool operator==(const TransparentBackground&) const = default;
};
struct SolidBackground {
    std::string color;
    std::optional<Animation> animation;
    bool operator==(const SolidBackground&) const = default;
};
struct GradientBackground {
    Gradient gradient;
    std::optional<Animation> animation;
    bool operator==(const GradientBackground&) const = default;
};
struct ImageBackground {
    std::string assetId;
    ImageFit fit = ImageFit::Cover;
    ImageEffects effects;
    std::optional<Animation> animation;
    bool operator==(const ImageBackground&) const = default;
};
using Background =
    std::variant<TransparentBackground, SolidBackground, GradientBackground, ImageBackground>;

Background defaultBackground();                                     // solid "#101014"
std::string_view backgroundTypeName(const Background& background);  // "transparent", "solid", ...
const std::optional<Animation>* backgroundAnimation(const Background& background);

// Per-artboard placement of one element; an absent field is not overridden.
struct ArtboardOverride {
    std::optional<Box> box;
    std::optional<bool> visible;
    bool operator==(const ArtboardOverride&) const = default;
};
using OverridePtr = Shared<ArtboardOverride>;
using OverrideMap = std::map<std::string, OverridePtr, std::less<>>;

struct Artboard {
    std::string id;
    std::string name;
    Ratio ratio;
    Orientation orientation = Orientation::Vertical;
    Background background = defaultBackground();
    OverrideMap overrides;
    bool operator==(const Artboard&) const = default;
};
using ArtboardPtr = Shared<Artboard>;

struct ArtboardFormat {
    std::string_view id;
    std::string_view label;
    Ratio ratio;
    bool square;
    Orientation orientation;
    std::string_view hint;
};

// The built-in formats in the order of the format picker.
const std::array<ArtboardFormat, 7>& artboardFormats();
const ArtboardFormat* findArtboardFormat(std::string_view id);
inline constexpr std::string_view kDefaultFormatId = "1-1";

// "{hint} · {label}", or the label alone when the format has no hint.
std::string formatLabel(const ArtboardFormat& format);
std::string artboardName(Ratio ratio, Orientation orientation);

// Width divided by height.
double aspect(Ratio ratio, Orientation orientation);
inline double aspect(const Artboard& artboard) {
    return aspect(artboard.ratio, artboard.orientation);
}

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};
PixelSize pixelSize(Ratio ratio, Orientation orientation, int longSide);

// A new artboard with a fresh id, named by the naming rule; square formats are always vertical.
Artboard makeArtboard(Ratio ratio, Orientation orientation, Background background);
Artboard makeArtboard(const ArtboardFormat& format, Background background);

}  // namespace murafel
