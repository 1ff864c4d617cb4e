/*
 * Declares matching writers and readers for these records; a reader's path tells where its value
 * sits in the enclosing JSON.
 */
#pragma once

// Stored forms of operations, history entries and save points.

#include "document/history.h"
#include "model/json.h"
#include "model/json_reader.h"

namespace murafel {

Json toJson(const ProjectFields& value);
Json toJson(const Op& value);
Json toJson(const HistoryEntry& value);
Json toJson(const SavePoint& value);

ProjectFields projectFieldsFromJson(const Json& json, const jsonread::Path& path);
// Starts at an empty path, for an operation that is itself the root.
Op opFromJson(const Json& json);
Op opFromJson(const Json& json, const jsonread::Path& path);
HistoryEntry historyEntryFromJson(const Json& json);
SavePoint savePointFromJson(const Json& json);

}  // namespace murafel
