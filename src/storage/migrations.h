#pragma once

// Bringing documents and history operations of older schema versions up to the current one.

#include <string>
#include <vector>

#include "model/json.h"

namespace murafel {

// A version-6 document that has passed checkDocument, or CorruptFileError / NewerSchemaError.
// `statedVersion` is the manifest's schemaVersion (any JSON number).
Json migrateDocument(Json document, const Json& statedVersion);

// The entries with their operations migrated; never fails.
std::vector<Json> migrateHistory(std::vector<Json> entries, const Json& statedVersion);

// The document with elementIndex rebuilt, or CorruptFileError naming the first bad field.
Json checkDocument(Json document);

// "brand", "black" or "white" from an old iconColor value.
std::string iconVariantFromColor(const Json& iconColor);

// A number as JavaScript's String(n) writes it: 3 → "3", 2.5 → "2.5", 1e21 → "1e+21".
std::string jsNumberText(double value);

}  // namespace murafel
