#pragma once

// The project's event log: every applied edit, undo and redo is an entry; undo and redo stacks
// are derived from the entries, so the whole undo state can be rebuilt from the stored log.

#include <optional>
#include <string>
#include <vector>

#include "editing/op.h"
#include "model/time.h"

namespace murafel {

enum class EntryKind { Do, Undo, Redo };
template <>
struct EnumNames<EntryKind> {
    static constexpr auto table = std::to_array<std::pair<EntryKind, std::string_view>>(
        {{EntryKind::Do, "do"}, {EntryKind::Undo, "undo"}, {EntryKind::Redo, "redo"}});
};

struct HistoryEntry {
    long long seq = 0;
    Time at;
    EntryKind kind = EntryKind::Do;
    std::string label;
    Op op;
    std::optional<std::string> mergeKey;
    std::optional<long long> ref;
    bool operator==(const HistoryEntry&) const = default;
};

struct SavePoint {
    std::string id;
    std::string label;
    Time at;
    long long seq = 0;
    std::optional<std::string> preview;  // "versions/{id}.{extension}"
    bool operator==(const SavePoint&) const = default;
};

struct EditOptions {
    std::optional<std::string> label;
    std::optional<std::string> mergeKey;
    std::optional<Time> now;
    // False keeps the edit from merging into the last entry while still recording its key, so
    // the edits after it merge with it as usual.
    bool mayMerge = true;
};

inline constexpr Millis kMergeWindow{700};
inline constexpr long long kSnapshotInterval = 200;

// "{control}:{id}", or "{control}:{id1}+{id2}…" with the ids sorted.
std::string mergeKey(std::string_view control, std::vector<std::string> elementIds);

// "element:{id}", "artboard:{id}:{changed}", "project", "batch:…", or none.
std::optional<std::string> coalescingKey(const Op& op);
// The op that goes from the state before `previous` to the state after `next`.
Op mergeOps(const Op& previous, const Op& next);

class History {
public:
    struct Result {
        Project project;
        bool merged = false;          // push only
        std::string label;            // undo and redo: the label of the undone/redone step
    };

    History() = default;
    // Derives the undo and redo stacks from stored entries.
    static History rebuild(std::vector<HistoryEntry> entries);

    const std::vector<HistoryEntry>& entries() const { return entries_; }
    const std::vector<long long>& undoable() const { return undoable_; }
    const std::vector<long long>& redoable() const { return redoable_; }
    bool canUndo() const { return !undoable_.empty(); }
    bool canRedo() const { return !redoable_.empty(); }
    long long currentSeq() const { return entries_.empty() ? 0 : entries_.back().seq; }

    // Each applies first and changes the history only when applying succeeded.
    Result push(const Project& project, const Op& op, const EditOptions& options = {});
    std::optional<Result> undo(const Project& project, Time now);
    std::optional<Result> redo(const Project& project, Time now);

    // How many leading entries can no longer change and may be written to the store.
    std::size_t finalCount(Time now) const;
    bool snapshotDue(long long snapshotSeq) const;

    bool operator==(const History&) const = default;

private:
    std::vector<HistoryEntry> entries_;
    std::vector<long long> undoable_;
    std::vector<long long> redoable_;
};

// The batch that takes the document back to how it was at `savePointSeq`, or none when no
// entry follows it.
std::optional<Op> returnBatch(const std::vector<HistoryEntry>& entries, long long savePointSeq,
                              const std::string& label);

}  // namespace murafel
