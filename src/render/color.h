#pragma once

// Colour strings as every caller hands them to the renderer: hexadecimal digits with an optional
// "#", 3 or 4 digits doubled, pairs read as far as they are hexadecimal.

#include <string_view>

namespace murafel {

struct ColorF {
    float r = 0, g = 0, b = 0, a = 1;  // 0 to 1, not premultiplied
    bool operator==(const ColorF&) const = default;
};

ColorF parseColor(std::string_view text);

}  // namespace murafel
