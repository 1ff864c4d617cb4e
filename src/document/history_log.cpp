#include "document/history_log.h"

#include <span>

#include "document/op_json.h"
#include "model/parallel.h"
#include "model/unicode_text.h"

namespace murafel {

std::string historyLine(const HistoryEntry& entry) {
    std::string line = dumpCompact(toJson(entry));
    line += '\n';
    return line;
}

std::string writeHistoryLines(const std::vector<HistoryEntry>& all, std::size_t from,
                              std::size_t to) {
    to = std::min(to, all.size());
    from = std::min(from, to);
    const std::span<const HistoryEntry> entries = std::span(all).subspan(from, to - from);
    // Entries are plain values written independently: runs of them go to the cores, and the
    // runs' texts are joined in order.
    constexpr std::size_t kRun = 256;
    const std::size_t runs = (entries.size() + kRun - 1) / kRun;
    std::vector<std::string> texts(runs);
    parallelFor(runs, coreCount(), [&](std::size_t r) {
        for (const auto& e : entries.subspan(r * kRun, std::min(kRun, entries.size() - r * kRun)))
            texts[r] += historyLine(e);
    });
    if (runs == 1) return std::move(texts[0]);
    std::size_t size = 0;
    for (const auto& t : texts) size += t.size();
    std::string text;
    text.reserve(size);
    for (const auto& t : texts) text += t;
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
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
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

bool nonEmpty(const Json* v) {
    if (!v || v->is_null()) return false;
    if (v->is_string()) return !v->get_ref<const std::string&>().empty();
    if (v->is_object() || v->is_array()) return !v->empty();
    return true;
}

}  // namespace

namespace {

HistoryJsonLines readJsonLines(std::string_view text) {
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

// Lines are read independently: a long history is cut at line ends into pieces for the cores,
// and what they read is joined in order.
constexpr std::size_t kPieceBytes = std::size_t(256) << 10;
constexpr std::size_t kPieceLines = 256;

template <class Part>
void appendPart(Part& out, Part& part) {
    out.entries.insert(out.entries.end(), std::make_move_iterator(part.entries.begin()),
                       std::make_move_iterator(part.entries.end()));
    out.skipped += part.skipped;
}

}  // namespace

HistoryJsonLines readHistoryJsonLines(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.size(), start + kPieceBytes);
        if (end < text.size()) {
            end = text.find('\n', end);
            end = end == std::string_view::npos ? text.size() : end + 1;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end;
    }
    if (pieces.size() <= 1) return readJsonLines(text);
    std::vector<HistoryJsonLines> parts(pieces.size());
    parallelFor(pieces.size(), coreCount(),
                [&](std::size_t i) { parts[i] = readJsonLines(pieces[i]); });
    HistoryJsonLines out;
    for (auto& part : parts) appendPart(out, part);
    return out;
}

HistoryLines historyEntriesFromJson(const std::vector<Json>& lines) {
    const std::size_t runs = (lines.size() + kPieceLines - 1) / kPieceLines;
    std::vector<HistoryLines> parts(runs);
    parallelFor(runs, coreCount(), [&](std::size_t r) {
        HistoryLines& part = parts[r];
        const std::size_t end = std::min(lines.size(), (r + 1) * kPieceLines);
        part.entries.reserve(end - r * kPieceLines);
        for (std::size_t i = r * kPieceLines; i < end; ++i) {
            try {
                part.entries.push_back(historyEntryFromJson(lines[i]));
            } catch (const StoredFormError&) {
                // A line that parses but holds no entry of this version is as unreadable as a
                // torn one.
                ++part.skipped;
            }
        }
    });
    if (runs == 1) return std::move(parts[0]);
    HistoryLines out;
    out.entries.reserve(lines.size());
    for (auto& part : parts) appendPart(out, part);
    return out;
}

HistoryLines readHistoryLines(std::string_view text) {
    auto json = readHistoryJsonLines(text);
    auto typed = historyEntriesFromJson(json.entries);
    typed.skipped += json.skipped;
    return typed;
}

}  // namespace murafel
