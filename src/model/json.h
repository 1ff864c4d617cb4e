#pragma once

// Stored forms of the document records. Writers emit fields in stored order; readers take
// missing optional fields as their defaults and throw StoredFormError, naming the field, for
// anything of the wrong shape.

#include <nlohmann/json.hpp>
#include <string>

#include "model/project.h"

namespace murafel {

using Json = nlohmann::ordered_json;

std::string dumpCompact(const Json& json);
std::string dumpIndented(const Json& json);  // two spaces
// Parses JSON text; throws StoredFormError when it is not JSON.
Json parseJson(std::string_view text);

// A number as JavaScript writes it: whole values without a fraction.
Json jsonNumber(double value);

Json toJson(const Box& value);
Json toJson(const Constraints& value);
Json toJson(const Gradient& value);
Json toJson(const Paint& value);
Json toJson(const ImageEffects& value);
Json toJson(const TextStroke& value);
Json toJson(const DropShadow& value);
Json toJson(const StickerOutline& value);
Json toJson(const TextStyle& value);
Json toJson(const Animation& value);
Json toJson(const Element& value);
Json toJson(const Background& value);
Json toJson(const ArtboardOverride& value);
Json toJson(const Artboard& value);
Json toJson(const Asset& value);
Json toJson(const LibraryItem& value);
Json toJson(const BackgroundMeta& value);
Json toJson(const Release& value);
Json toJson(const StorageLocation& value);
// The stored form: every field but `storage`.
Json toJson(const Project& value);

Box boxFromJson(const Json& json);
Gradient gradientFromJson(const Json& json);
Paint paintFromJson(const Json& json);
TextStyle textStyleFromJson(const Json& json);
Animation animationFromJson(const Json& json);
Element elementFromJson(const Json& json);
Background backgroundFromJson(const Json& json);
Artboard artboardFromJson(const Json& json);
Asset assetFromJson(const Json& json);
LibraryItem libraryItemFromJson(const Json& json);
BackgroundMeta backgroundMetaFromJson(const Json& json);
Release releaseFromJson(const Json& json);
StorageLocation storageLocationFromJson(const Json& json);
// Reads a stored document; `storage` is "unsaved" and the element index is rebuilt from
// `elements`, whatever index the text held.
Project projectFromJson(const Json& json);

}  // namespace murafel
