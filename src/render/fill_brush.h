#pragma once

// Fills as Qt brushes: solid colours and linear, radial and conic gradients with the tiling,
// stop and interpolation rules the renderer promises (colours interpolated unpremultiplied,
// conic gradients running clockwise from their start angle).

#include <QBrush>
#include <QColor>
#include <optional>
#include <string>

#include "render/render_types.h"

namespace murafel {

QColor toQColor(const std::string& color);

// Nothing when the fill paints nothing at all (a gradient without stops).
std::optional<QBrush> brushFor(const ResolvedFill& fill);

}  // namespace murafel
