#pragma once

// The project's event log: every applied edit, undo and redo is an entry; undo and redo stacks
// are derived from the entries, so the whole undo state can be rebuilt from the stored log.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "document/op.h"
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
        bool merged = false;  // push only
        std::string label;    // undo and redo: the label of the undone/redone step
    };

    History() = default;
    // Derives the undo and redo stacks from stored entries. `floorSeq` is the lowest number the
    // next entry may follow: the stored document's snapshot may include entries whose lines
    // were lost, and numbers must never go backwards past what the document already includes.
    static History rebuild(std::vector<HistoryEntry> entries, long long floorSeq = 0);

    // What one push, undo or redo changes, so a step whose storing failed can be taken back.
    struct Mark {
        std::size_t entryCount = 0;
        std::optional<HistoryEntry> last;
        std::size_t undoableCount = 0;
        std::optional<long long> undoableLast;
        std::vector<long long> redoable;
    };
    Mark mark() const;
    // Back to the mark, taken before the one push, undo or redo since.
    void rollback(const Mark& mark);

    const std::vector<HistoryEntry>& entries() const { return entries_; }
    const std::vector<long long>& undoable() const { return undoable_; }
    const std::vector<long long>& redoable() const { return redoable_; }
    bool canUndo() const { return !undoable_.empty(); }
    bool canRedo() const { return !redoable_.empty(); }
    long long currentSeq() const {
        return entries_.empty() ? floorSeq_ : std::max(entries_.back().seq, floorSeq_);
    }

    // Each applies first and changes the history only when applying succeeded.
    Result push(const Project& project, const Op& op, const EditOptions& options = {});
    std::optional<Result> undo(const Project& project, Time now);
    std::optional<Result> redo(const Project& project, Time now);

    // How many leading entries can no longer change and may be written to the store.
    std::size_t finalCount(Time now) const;
    bool snapshotDue(long long snapshotSeq) const;

    // The same entries, stacks and next number.
    bool operator==(const History& other) const {
        return entries_ == other.entries_ && undoable_ == other.undoable_ &&
               redoable_ == other.redoable_ && currentSeq() == other.currentSeq();
    }

  private:
    std::vector<HistoryEntry> entries_;
    std::vector<long long> undoable_;
    std::vector<long long> redoable_;
    long long floorSeq_ = 0;
};

// The document with the operations of every entry after `afterSeq` applied in order: how a
// stored document and its log become the current project, wherever a project is read.
Project replayHistory(Project document, const std::vector<HistoryEntry>& entries,
                      long long afterSeq);

// The batch that takes the document back to how it was at `savePointSeq`, or none when no
// entry follows it.
std::optional<Op> returnBatch(const std::vector<HistoryEntry>& entries, long long savePointSeq,
                              const std::string& label);

}  // namespace murafel
