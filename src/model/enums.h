/*
 * Defines the model's enumerations and the text each value is stored as. The macro gives each
 * enumeration a table of value and name pairs, and the two templates search that table in either
 * direction. Since both directions read the same table, a name that is written can also be read
 * back, as long as the names within a table differ. A new enumerator needs its table entry too,
 * because the compiler does not ask for it.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace murafel {

// Each enumeration's stored names live in one table, so the JSON layer, the labels and the
// tests all agree on them.
template <class E>
struct EnumNames;  // specialised below: static constexpr std::array<std::pair<E, std::string_view>,
                   // N> table

template <class E>
constexpr std::string_view toString(E value) {
    // A linear search, which the short tables allow; it also works in constant expressions.
    for (const auto& [v, name] : EnumNames<E>::table)
        if (v == value) return name;
    // A value without a table entry, such as one cast from an arbitrary integer, gives an empty
    // text rather than an error.
    return {};
}

template <class E>
constexpr std::optional<E> enumFromString(std::string_view name) {
    // The match is exact and case-sensitive: "Cover" does not find ImageFit::Cover, while "cover"
    // does. An unknown name gives nullopt, and the caller decides what that means.
    for (const auto& [v, n] : EnumNames<E>::table)
        if (n == name) return v;
    return std::nullopt;
}

// The arguments are variadic because the commas between the braced pairs would otherwise split
// them into separate macro parameters. to_array counts the pairs, so no size has to be kept in
// step.
#define MURAFEL_ENUM_NAMES(E, ...)                                        \
    template <>                                                           \
    struct EnumNames<E> {                                                 \
        static constexpr auto table =                                     \
            std::to_array<std::pair<E, std::string_view>>({__VA_ARGS__}); \
    };

enum class Orientation { Vertical, Horizontal };
// The texts are the stored form: changing one makes enumFromString reject what was written under
// the old name, while renaming the enumerator alone does no harm.
MURAFEL_ENUM_NAMES(Orientation, {Orientation::Vertical, "vertical"},
                   {Orientation::Horizontal, "horizontal"})

enum class ImageFit { Cover, Contain, Fill };
MURAFEL_ENUM_NAMES(ImageFit, {ImageFit::Cover, "cover"}, {ImageFit::Contain, "contain"},
                   {ImageFit::Fill, "fill"})

enum class GradientKind { Linear, Radial, Conic };
MURAFEL_ENUM_NAMES(GradientKind, {GradientKind::Linear, "linear"}, {GradientKind::Radial, "radial"},
                   {GradientKind::Conic, "conic"})

enum class ElementType { Text, Image, Shape, Sticker, PlatformBadges, Group };
// The enumerators must keep the order of the alternatives in ElementBody, because Element::type()
// casts the variant's index: a StickerBody has index 3, which must be Sticker.
MURAFEL_ENUM_NAMES(ElementType, {ElementType::Text, "text"}, {ElementType::Image, "image"},
                   {ElementType::Shape, "shape"}, {ElementType::Sticker, "sticker"},
                   {ElementType::PlatformBadges, "platformBadges"}, {ElementType::Group, "group"})

enum class HorizontalConstraint { Left, Center, Right, Stretch };
// Both constraint enumerations have a Stretch stored as "stretch". They do not clash, since each
// is a scoped type with its own table.
MURAFEL_ENUM_NAMES(HorizontalConstraint, {HorizontalConstraint::Left, "left"},
                   {HorizontalConstraint::Center, "center"}, {HorizontalConstraint::Right, "right"},
                   {HorizontalConstraint::Stretch, "stretch"})

enum class VerticalConstraint { Top, Middle, Bottom, Stretch };
MURAFEL_ENUM_NAMES(VerticalConstraint, {VerticalConstraint::Top, "top"},
                   {VerticalConstraint::Middle, "middle"}, {VerticalConstraint::Bottom, "bottom"},
                   {VerticalConstraint::Stretch, "stretch"})

enum class ScaleConstraint { Fit, Height, Width };
MURAFEL_ENUM_NAMES(ScaleConstraint, {ScaleConstraint::Fit, "fit"},
                   {ScaleConstraint::Height, "height"}, {ScaleConstraint::Width, "width"})

enum class Slot { Free, Title, Artist, Availability, Cover, Platforms };
// Free is what an element starts with; makeBadgesElement assigns Platforms.
MURAFEL_ENUM_NAMES(Slot, {Slot::Free, "free"}, {Slot::Title, "title"}, {Slot::Artist, "artist"},
                   {Slot::Availability, "availability"}, {Slot::Cover, "cover"},
                   {Slot::Platforms, "platforms"})

enum class TextAlign { Left, Center, Right };
MURAFEL_ENUM_NAMES(TextAlign, {TextAlign::Left, "left"}, {TextAlign::Center, "center"},
                   {TextAlign::Right, "right"})

enum class TextTransform { None, Uppercase, Lowercase };
MURAFEL_ENUM_NAMES(TextTransform, {TextTransform::None, "none"},
                   {TextTransform::Uppercase, "uppercase"}, {TextTransform::Lowercase, "lowercase"})

enum class ShapeKind { Rect, Ellipse, Line };
// These names also go into elementSignature, so changing one changes the signature of each shape
// of that kind.
MURAFEL_ENUM_NAMES(ShapeKind, {ShapeKind::Rect, "rect"}, {ShapeKind::Ellipse, "ellipse"},
                   {ShapeKind::Line, "line"})

enum class BadgeLayout { Row, Column, Grid };
MURAFEL_ENUM_NAMES(BadgeLayout, {BadgeLayout::Row, "row"}, {BadgeLayout::Column, "column"},
                   {BadgeLayout::Grid, "grid"})

enum class IconVariant { Brand, Black, White };
// A new BadgesBody starts with White.
MURAFEL_ENUM_NAMES(IconVariant, {IconVariant::Brand, "brand"}, {IconVariant::Black, "black"},
                   {IconVariant::White, "white"})

// In the order the inspector lists them.
enum class Platform {
    Spotify,
    YtMusic,
    AppleMusic,
    YouTube,
    AmazonMusic,
    Deezer,
    Tidal,
    SoundCloud,
    Bandcamp
};
// The spelling is not uniform: "appleMusic" has a capital inside, while "ytmusic", "youtube" and
// "soundcloud" have none. The names must be copied as they stand, not derived from the
// enumerators.
MURAFEL_ENUM_NAMES(Platform, {Platform::Spotify, "spotify"}, {Platform::YtMusic, "ytmusic"},
                   {Platform::AppleMusic, "appleMusic"}, {Platform::YouTube, "youtube"},
                   {Platform::AmazonMusic, "amazonMusic"}, {Platform::Deezer, "deezer"},
                   {Platform::Tidal, "tidal"}, {Platform::SoundCloud, "soundcloud"},
                   {Platform::Bandcamp, "bandcamp"})

enum class StickerFinish { Plano, Pegatina, Sombra };
// currentStickerFinish walks this table to recognise a finish, so one that is missing here would
// never be reported.
MURAFEL_ENUM_NAMES(StickerFinish, {StickerFinish::Plano, "plano"},
                   {StickerFinish::Pegatina, "pegatina"}, {StickerFinish::Sombra, "sombra"})

enum class AnimationKind { None, Pulse, Float, Shimmer, Rotate, GradientShift, Breathe };
// None is a stored kind of its own, distinct from an Element whose optional animation is absent.
MURAFEL_ENUM_NAMES(AnimationKind, {AnimationKind::None, "none"}, {AnimationKind::Pulse, "pulse"},
                   {AnimationKind::Float, "float"}, {AnimationKind::Shimmer, "shimmer"},
                   {AnimationKind::Rotate, "rotate"},
                   {AnimationKind::GradientShift, "gradientShift"},
                   {AnimationKind::Breathe, "breathe"})

enum class Easing { Linear, EaseIn, EaseOut, EaseInOut, Sine };
MURAFEL_ENUM_NAMES(Easing, {Easing::Linear, "linear"}, {Easing::EaseIn, "easeIn"},
                   {Easing::EaseOut, "easeOut"}, {Easing::EaseInOut, "easeInOut"},
                   {Easing::Sine, "sine"})

#undef MURAFEL_ENUM_NAMES

}  // namespace murafel
