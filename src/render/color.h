#pragma once

// Colours as the engine paints them: the channels of a Colour (model/colour.h) as floats.

#include <string_view>

#include "model/colour.h"

namespace murafel {

struct ColorF {
    float r = 0, g = 0, b = 0, a = 1;  // 0 to 1, not premultiplied
    bool operator==(const ColorF&) const = default;
};

ColorF toColorF(const Colour& colour);
// Any colour text, read as Colour::read reads it.
inline ColorF parseColor(std::string_view text) { return toColorF(Colour::read(text)); }

}  // namespace murafel
