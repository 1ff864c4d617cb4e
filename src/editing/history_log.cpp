/*
 * Turns history entries into lines of compact JSON and reads them back. Reading runs in two
 * passes: the text is cut into lines and each is checked as plain JSON, then the accepted objects
 * are converted to typed entries. Both passes drop what they cannot use and count it, so a damaged
 * line costs only itself and the remaining entries keep their order.
 */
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
        // Steps past the line feed. After a last line without one, end is the text's size, so
        // start becomes size + 1 and the loop stops.
        start = end + 1;
        if (line.empty()) continue;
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
