#pragma once

// The Spanish labels shown for the enumerations of the document.

#include <string_view>

#include "model/artboard.h"
#include "model/enums.h"

namespace murafel {

std::string_view label(ElementType value);  // "Texto", "Imagen", ...
std::string_view label(ShapeKind value);    // "Rectángulo", "Elipse", "Línea"
std::string_view label(TextAlign value);
std::string_view label(TextTransform value);
std::string_view label(BadgeLayout value);
std::string_view label(IconVariant value);
std::string_view label(StickerFinish value);
std::string_view label(Orientation value);  // "Vertical", "Horizontal"
std::string_view label(ImageFit value);
std::string_view label(HorizontalConstraint value);
std::string_view label(VerticalConstraint value);
std::string_view label(ScaleConstraint value);
std::string_view backgroundLabel(const Background& value);  // "Sin fondo", "Color", ...
std::string_view platformName(Platform value);              // "Spotify", "YouTube Music", ...

}  // namespace murafel
