/*
 * Divides each Colour channel, alpha included, by 255 without premultiplying.
 */
#include "render/color.h"

namespace murafel {

ColorF toColorF(const Colour& c) {
    return ColorF{c.r() / 255.0f, c.g() / 255.0f, c.b() / 255.0f, c.a() / 255.0f};
}

}  // namespace murafel
