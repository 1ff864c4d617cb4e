#pragma once

// history.ndjson: one compact JSON entry per line, each line ended by a line feed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/history.h"
#include "model/json.h"

namespace murafel {

// The lines of entries [from, to) in order; a long history is written on every core.
std::string writeHistoryLines(const std::vector<HistoryEntry>& entries, std::size_t from = 0,
                              std::size_t to = SIZE_MAX);
std::string historyLine(const HistoryEntry& entry);  // with its line feed

struct HistoryLines {
    std::vector<HistoryEntry> entries;
    std::size_t skipped = 0;
};
struct HistoryJsonLines {
    std::vector<Json> entries;
    std::size_t skipped = 0;
};

// Tolerant: lines that are not JSON, nest deeper than 256 levels, lack a numeric `seq`, a
// non-empty `op` or `kind` (for example the last line, torn by a crash in mid-write), or do not
// hold a readable entry are skipped and counted.
HistoryLines readHistoryLines(std::string_view text);
// The same acceptance test, leaving the entries as JSON (for migrating older files).
HistoryJsonLines readHistoryJsonLines(std::string_view text);
// Typed entries from accepted JSON lines; unreadable ones are skipped and counted.
HistoryLines historyEntriesFromJson(const std::vector<Json>& lines);

}  // namespace murafel
