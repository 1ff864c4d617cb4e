#pragma once

// Readers shared by the files of the document's JSON layer.

#include "model/json_reader.h"

namespace murafel::jsonread {

Box boxFrom(const Json& json, const Path& path);
Constraints constraintsFrom(const Json& json, const Path& path);
Gradient gradientFrom(const Json& json, const Path& path);
Paint paintFrom(const Json& json, const Path& path);
ImageEffects effectsFrom(const Json& json, const Path& path);
TextStroke strokeFrom(const Json& json, const Path& path);
DropShadow shadowFrom(const Json& json, const Path& path);
StickerOutline outlineFrom(const Json& json, const Path& path);
TextStyle textStyleFrom(const Json& json, const Path& path);
Animation animationFrom(const Json& json, const Path& path);

// A "record or null" field: absent and null both give none.
template <class Reader>
auto optionalFrom(const Object& o, std::string_view key, Reader read)
    -> std::optional<decltype(read(std::declval<const Json&>(), std::declval<const Path&>()))> {
    const Json* v = o.find(key);
    if (!v || v->is_null()) return std::nullopt;
    return read(*v, o.path() / key);
}

}  // namespace murafel::jsonread
