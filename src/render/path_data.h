#pragma once

// SVG path data: the whole grammar (M L H V C S Q T A Z, absolute and relative, implicit
// repeats; arcs become cubic curves), and the process-wide cache of parsed paths.

#include <QPainterPath>
#include <cstddef>
#include <optional>
#include <string_view>

namespace murafel {

// Nothing when the data does not parse.
std::optional<QPainterPath> parsePathData(std::string_view d);

// The cached path for (rule, data), parsed on first request only; nothing, also cached, when the
// data does not parse. The returned pointer stays valid for the life of the process.
const QPainterPath* cachedPath(std::string_view d, bool evenOdd);

// How many times cachedPath has parsed path data so far.
std::size_t pathParseCount();

}  // namespace murafel
