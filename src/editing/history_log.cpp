#include "editing/history_log.h"

#include "editing/op_json.h"
#include "model/unicode_text.h"

namespace murafel {

std::string historyLine(const HistoryEntry& entry) {
    std::string line = dumpCompact(toJson(entry));
    line += '\n';
    return line;
}

std::string writeHistoryLines(const std::vector<HistoryEntry>& entries) {
    std::string text;
    for (const auto& e : entries) text += historyLine(e);
    return text;
}

namespace {

// Deeper than any entry this program writes (a batch of operations nests a few levels), and
// shallow enough that reading an operation, which recurses into batches, stays far within a
// thread's stack: a line nested tens of thousands of levels deep overflowed it.
constexpr std::size_t kMaxLineNesting = 256;

// True when the line's arrays and objects nest deeper than `limit` (brackets in strings aside).
bool nestsDeeperThan(std::string_view line, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : line) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// Absent, null, "", {} and [] count as empty; numbers and booleans count as filled, even 0 and
// false.
bool nonEmpty(const Json* v) {
    if (!v || v->is_null()) return false;
    if (v->is_string()) return !v->get_ref<const std::string&>().empty();
    if (v->is_object() || v->is_array()) return !v->empty();
    return true;
}

}  // namespace

HistoryJsonLines readHistoryJsonLines(std::string_view text) {
    HistoryJsonLines out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimmedView(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        if (nestsDeeperThan(line, kMaxLineNesting)) {
            ++out.skipped;
            continue;
        }
        Json parsed = Json::parse(line, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            ++out.skipped;
            continue;
        }
        const auto field = [&](const char* key) -> const Json* {
            const auto it = parsed.find(key);
            return it == parsed.end() ? nullptr : &*it;
        };
        const Json* seq = field("seq");
        if (!seq || !seq->is_number() || !nonEmpty(field("op")) || !nonEmpty(field("kind"))) {
            ++out.skipped;
            continue;
        }
        out.entries.push_back(std::move(parsed));
    }
    return out;
}

HistoryLines historyEntriesFromJson(const std::vector<Json>& lines) {
    HistoryLines out;
    out.entries.reserve(lines.size());
    for (const auto& line : lines) {
        try {
            out.entries.push_back(historyEntryFromJson(line));
        } catch (const StoredFormError&) {
            // A line that parses but holds no entry of this version is as unreadable as a torn one.
            ++out.skipped;
        }
    }
    return out;
}

HistoryLines readHistoryLines(std::string_view text) {
    auto json = readHistoryJsonLines(text);
    auto typed = historyEntriesFromJson(json.entries);
    typed.skipped += json.skipped;
    return typed;
}

}  // namespace murafel
