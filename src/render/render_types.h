#pragma once

// The values handed to a Renderer: fills, text blocks, image and path options. Every length is
// in pixels of the renderer's current transform unless a comment says otherwise.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/placement.h"
#include "model/records.h"

namespace murafel {

struct ColorStop {
    std::string color;
    double offset = 0;
    bool operator==(const ColorStop&) const = default;
};

enum class TileMode { Clamp, Repeat };

struct SolidFill {
    std::string color;
    bool operator==(const SolidFill&) const = default;
};
struct LinearFill {
    Point from, to;
    std::vector<ColorStop> stops;  // ascending offsets
    TileMode tile = TileMode::Clamp;
    bool operator==(const LinearFill&) const = default;
};
struct RadialFill {
    Point center;
    double radius = 0;
    std::vector<ColorStop> stops;
    TileMode tile = TileMode::Clamp;
    bool operator==(const RadialFill&) const = default;
};
// Always tiled: the colours run once round from startAngle (degrees, 0 along +x, clockwise).
struct ConicFill {
    Point center;
    double startAngle = 0;
    std::vector<ColorStop> stops;
    bool operator==(const ConicFill&) const = default;
};
using ResolvedFill = std::variant<SolidFill, LinearFill, RadialFill, ConicFill>;

struct TextStrokeSpec {
    std::string color;
    double width = 0;
    bool operator==(const TextStrokeSpec&) const = default;
};
struct TextShadowSpec {
    std::string color;
    double blur = 0;  // used as the Gaussian sigma, unlike path and image blurs
    double dx = 0, dy = 0;
    bool operator==(const TextShadowSpec&) const = default;
};

// One block of text ready to lay out.
struct TextSpec {
    std::string text;
    std::string fontFamily = "Inter";
    int fontWeight = 400;
    bool italic = false;
    double fontSize = 16;
    double letterSpacing = 0;
    double lineHeight = 1.2;  // multiplier of the font size
    TextAlign align = TextAlign::Left;
    ResolvedFill fill = SolidFill{"#000000"};
    std::optional<TextStrokeSpec> stroke;
    std::optional<TextShadowSpec> shadow;
    bool operator==(const TextSpec&) const = default;
};

struct TextMeasure {
    double width = 0;   // the longest laid-out line
    double height = 0;  // the paragraph's height
    int lineCount = 0;
    bool operator==(const TextMeasure&) const = default;
};

struct ImageDrawOptions {
    Rect source;  // in image pixels
    double cornerRadius = 0;
    double blur = 0;  // a blur radius; the Gaussian sigma is half of it
    double grayscale = 0;
    double brightness = 1;
    std::optional<ColorVeil> tint;
    std::optional<std::string> recolor;
};

// A path given in its own units is drawn scaled by `scale` and then moved by (dx, dy) pixels.
struct PathPlacement {
    double scale = 1, dx = 0, dy = 0;
    bool operator==(const PathPlacement&) const = default;
};

struct PathPaint {
    std::string color;
    bool evenOdd = false;
    double strokeWidth = 0;  // path units; 0 for none
    double blur = 0;         // path units; 0 for none; the Gaussian sigma is half of it
};

}  // namespace murafel
