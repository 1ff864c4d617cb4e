#pragma once

// The small value records shared by artboards and elements. Lengths are fractions of the
// artboard's height unless a comment says otherwise; colours are "#rrggbb" or "#rrggbbaa".

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/enums.h"

namespace murafel {

// Fractions of the artboard: x and width of its width, y and height of its height.
struct Box {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Box&) const = default;
};

struct Constraints {
    HorizontalConstraint horizontal = HorizontalConstraint::Center;
    VerticalConstraint vertical = VerticalConstraint::Middle;
    ScaleConstraint scale = ScaleConstraint::Fit;
    bool operator==(const Constraints&) const = default;
};

struct GradientStop {
    std::string color;
    double offset = 0;
    bool operator==(const GradientStop&) const = default;
};

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Gradient {
    GradientKind kind = GradientKind::Linear;
    double angle = 0;
    std::vector<GradientStop> stops;
    std::optional<Point> center;  // radial and conic; absent means 0.5, 0.5
    bool operator==(const Gradient&) const = default;
};

struct SolidPaint {
    std::string color;
    bool operator==(const SolidPaint&) const = default;
};
struct GradientPaint {
    Gradient gradient;
    bool operator==(const GradientPaint&) const = default;
};
using Paint = std::variant<SolidPaint, GradientPaint>;

struct ColorVeil {
    std::string color;
    double opacity = 0;
    bool operator==(const ColorVeil&) const = default;
};

struct ImageEffects {
    double blur = 0;  // fraction of the shorter side of the painted rectangle
    double grayscale = 0;
    double brightness = 1;
    std::optional<ColorVeil> tint;
    bool operator==(const ImageEffects&) const = default;
};

struct TextStroke {
    std::string color;
    double width = 0;
    bool operator==(const TextStroke&) const = default;
};

struct DropShadow {
    std::string color;
    double blur = 0, dx = 0, dy = 0;
    bool operator==(const DropShadow&) const = default;
};

struct StickerOutline {
    std::string color;
    double width = 0;
    bool operator==(const StickerOutline&) const = default;
};

struct TextStyle {
    std::string fontFamily = "Inter";
    int fontWeight = 700;  // 400, 500, 700 or 800
    bool italic = false;
    double fontSize = 0.06;
    bool autoFit = true;
    double letterSpacing = 0;  // in units of the font size
    double lineHeight = 1.2;   // multiplier of the font size
    TextAlign align = TextAlign::Center;
    TextTransform transform = TextTransform::None;
    Paint paint = SolidPaint{"#ffffff"};
    std::optional<TextStroke> stroke;
    std::optional<DropShadow> shadow;
    bool operator==(const TextStyle&) const = default;
};

// The looping animation of an element or a background.
struct Animation {
    AnimationKind kind = AnimationKind::None;
    double durationMs = 2000;
    double phase = 0;
    Easing easing = Easing::EaseInOut;
    double intensity = 0.5;
    bool operator==(const Animation&) const = default;
};

}  // namespace murafel
