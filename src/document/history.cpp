/*
 * Turns edits into log entries and answers undo and redo from that log. A push applies the
 * operation, then either folds it into the newest entry or appends a new one; undo and redo append
 * entries of their own that point back at the original through ref. The two stacks hold only
 * sequence numbers while the operations stay in entries_, so the three lists must change together.
 * Replaying or reverting a document needs just the entries, because undo and redo entries store an
 * operation ready to apply.
 */
#include "document/history.h"

#include <algorithm>

namespace murafel {

// Sorting the by-value copy makes the key independent of selection order: "nudge" with ids b, a
// gives "nudge:a+b", the same as with a, b.
std::string mergeKey(std::string_view control, std::vector<std::string> elementIds) {
    std::sort(elementIds.begin(), elementIds.end());
    std::string key(control);
    key += ':';
    for (std::size_t i = 0; i < elementIds.size(); ++i) {
        if (i) key += '+';
        key += elementIds[i];
    }
    return key;
}

namespace {

// Ids whose override entry an artboard edit wrote anew, added or removed. Untouched entries
// are the very same records in both artboards, so identity tells them apart.
std::string changedOverrides(const Artboard& before, const Artboard& after) {
    std::vector<std::string_view> changed;
    auto b = before.overrides.begin();
    auto a = after.overrides.begin();
    // Walks both maps in step, smaller key first. With before {a, b} and after {b, c}, where b was
    // rewritten, a counts as removed, b as changed and c as added, giving "a,b,c".
    while (b != before.overrides.end() || a != after.overrides.end()) {
        if (a == after.overrides.end() || (b != before.overrides.end() && b->first < a->first)) {
            changed.push_back(b->first);
            ++b;
        } else if (b == before.overrides.end() || a->first < b->first) {
            changed.push_back(a->first);
            ++a;
        } else {
            if (!a->second.sameAs(b->second)) changed.push_back(a->first);
            ++a;
            ++b;
        }
    }
    // std::map iterates in key order, so the list is already sorted.
    std::string out;
    for (std::size_t i = 0; i < changed.size(); ++i) {
        if (i) out += ',';
        out += changed[i];
    }
    return out;
}

}  // namespace

// Names what an operation touches; push folds two operations only when these keys are equal. An
// operation of a kind not handled here has no key and stays a step of its own.
std::optional<std::string> coalescingKey(const Op& op) {
    if (const auto* u = op.as<ops::ElementUpdate>()) return "element:" + u->id;
    if (const auto* u = op.as<ops::ArtboardUpdate>())
        return "artboard:" + u->id + ":" + changedOverrides(*u->before, *u->after);
    if (op.as<ops::ProjectUpdate>()) return std::string("project");
    if (const auto* b = op.as<ops::Batch>()) {
        std::string key = "batch:" + b->label + "[";
        for (std::size_t i = 0; i < b->ops.size(); ++i) {
            auto inner = coalescingKey(b->ops[i]);
            // One part without a key rules out the whole batch: mergeOps would keep only the newer
            // form of that part and lose what the earlier one did.
            if (!inner) return std::nullopt;
            if (i) key += '|';
            key += *inner;
        }
        key += ']';
        return key;
    }
    return std::nullopt;
}

// Keeps the earlier before and the later after: folding A to B with B to C gives A to C, so one
// undo returns to A. Compare coalescing keys first, because for mismatched kinds the result is
// plain next and the effect of previous is dropped.
Op mergeOps(const Op& previous, const Op& next) {
    if (const auto* n = next.as<ops::ElementUpdate>())
        if (const auto* p = previous.as<ops::ElementUpdate>())
            return ops::ElementUpdate{n->id, p->before, n->after};
    if (const auto* n = next.as<ops::ArtboardUpdate>())
        if (const auto* p = previous.as<ops::ArtboardUpdate>())
            return ops::ArtboardUpdate{n->id, p->before, n->after};
    if (const auto* n = next.as<ops::ProjectUpdate>())
        if (const auto* p = previous.as<ops::ProjectUpdate>())
            return ops::ProjectUpdate{p->before, n->after};
    if (const auto* n = next.as<ops::Batch>()) {
        if (const auto* p = previous.as<ops::Batch>()) {
            ops::Batch merged{n->label, {}};
            merged.ops.reserve(n->ops.size());
            // Parts are paired by position, which relies on equal batch keys listing the same
            // parts in the same order.
            for (std::size_t i = 0; i < n->ops.size(); ++i)
                merged.ops.push_back(i < p->ops.size() ? mergeOps(p->ops[i], n->ops[i])
                                                       : n->ops[i]);
            return merged;
        }
    }
    return next;
}

History::Mark History::mark() const {
    Mark m;
    m.entryCount = entries_.size();
    // The whole entry is copied, not just its number, because a merging push rewrites it in place
    // without changing the count.
    if (!entries_.empty()) m.last = entries_.back();
    m.undoableCount = undoable_.size();
    if (!undoable_.empty()) m.undoableLast = undoable_.back();
    // Copied in full since a push clears this stack, which a count could not bring back.
    m.redoable = redoable_;
    return m;
}

void History::rollback(const Mark& m) {
    entries_.resize(std::min(entries_.size(), m.entryCount));
    if (m.last && !entries_.empty()) entries_.back() = *m.last;  // a merge rewrote it
    // A push or redo added a number, so the stack is cut; an undo removed one, so the next line
    // puts it back. One number is enough because only a single step may lie between mark and
    // rollback.
    if (undoable_.size() > m.undoableCount) undoable_.resize(m.undoableCount);
    if (undoable_.size() < m.undoableCount && m.undoableLast) undoable_.push_back(*m.undoableLast);
    redoable_ = m.redoable;
}

History History::rebuild(std::vector<HistoryEntry> entries, long long floorSeq) {
    History h;
    h.floorSeq_ = floorSeq;
    const auto removeAll = [](std::vector<long long>& list, long long seq) {
        list.erase(std::remove(list.begin(), list.end(), seq), list.end());
    };
    // Repeats what the live calls did to the stacks. Do 1, Do 2, Undo of 2 leaves undoable [1] and
    // redoable [2]; a further Do would empty redoable.
    for (const auto& e : entries) {
        switch (e.kind) {
            case EntryKind::Do:
                h.undoable_.push_back(e.seq);
                h.redoable_.clear();
                break;
            case EntryKind::Undo:
                // Without a ref there is no telling which step was meant, so the stacks stay as
                // they are; the entry itself is still kept.
                if (!e.ref) break;
                removeAll(h.undoable_, *e.ref);
                h.redoable_.push_back(*e.ref);
                break;
            case EntryKind::Redo:
                if (!e.ref) break;
                removeAll(h.redoable_, *e.ref);
                h.undoable_.push_back(*e.ref);
                break;
        }
    }
    h.entries_ = std::move(entries);
    return h;
}

History::Result History::push(const Project& project, const Op& op, const EditOptions& options) {
    const Time now = options.now ? *options.now : nowTime();
    // Applied before any member changes, so an exception here leaves the history as it was.
    Project next = apply(project, op);
    next.updatedAt = now;

    if (options.mayMerge && !entries_.empty()) {
        HistoryEntry& last = entries_.back();
        // The window slides, because a merge moves last.at: edits at 0, 600 and 1200 ms become one
        // step although the ends are 1200 ms apart. An entry without a merge key takes no merges.
        if (last.kind == EntryKind::Do && now - last.at <= kMergeWindow && last.mergeKey &&
            options.mergeKey == last.mergeKey) {
            const auto lastKey = coalescingKey(last.op);
            if (lastKey && lastKey == coalescingKey(op)) {
                last.op = mergeOps(last.op, op);
                last.at = now;
                redoable_.clear();
                return Result{std::move(next), true, last.label};
            }
        }
    }

    HistoryEntry entry;
    // Follows currentSeq rather than the entry count, so numbers continue above floorSeq_ even
    // when the log is empty or has gaps.
    entry.seq = currentSeq() + 1;
    entry.at = now;
    entry.kind = EntryKind::Do;
    entry.label = options.label ? *options.label : label(op);
    entry.op = op;
    entry.mergeKey = options.mergeKey;
    undoable_.push_back(entry.seq);
    redoable_.clear();
    std::string entryLabel = entry.label;
    entries_.push_back(std::move(entry));
    return Result{std::move(next), false, std::move(entryLabel)};
}

namespace {

const HistoryEntry& entryWithSeq(const std::vector<HistoryEntry>& entries, long long seq) {
    // Entries are in seq order; a log with skipped lines may have gaps, so search.
    auto it = std::lower_bound(entries.begin(), entries.end(), seq,
                               [](const HistoryEntry& e, long long s) { return e.seq < s; });
    // The binary search can miss when the entries are not in order, so a full scan follows before
    // giving up with an exception.
    if (it == entries.end() || it->seq != seq) {
        it = std::find_if(entries.begin(), entries.end(),
                          [&](const HistoryEntry& e) { return e.seq == seq; });
        if (it == entries.end())
            throw MurafelError("Historial sin la entrada " + std::to_string(seq));
    }
    return *it;
}

}  // namespace

std::optional<History::Result> History::undo(const Project& project, Time now) {
    if (undoable_.empty()) return std::nullopt;
    const long long seq = undoable_.back();
    const HistoryEntry& target = entryWithSeq(entries_, seq);
    Op inverse = invert(target.op);
    Project next = apply(project, inverse);
    next.updatedAt = now;
    HistoryEntry entry{currentSeq() + 1, now, EntryKind::Undo, target.label, std::move(inverse),
                       std::nullopt,     seq};
    // Copied before the push_back below, which may reallocate entries_ and leave target dangling.
    std::string undoneLabel = target.label;
    entries_.push_back(std::move(entry));
    undoable_.pop_back();
    redoable_.push_back(seq);
    return Result{std::move(next), false, std::move(undoneLabel)};
}

// Applies the original operation again and moves its number back to the undo stack. The ref names
// the original Do entry, not the Undo entry, so the same step can be undone and redone repeatedly.
std::optional<History::Result> History::redo(const Project& project, Time now) {
    if (redoable_.empty()) return std::nullopt;
    const long long seq = redoable_.back();
    const HistoryEntry& target = entryWithSeq(entries_, seq);
    Project next = apply(project, target.op);
    next.updatedAt = now;
    HistoryEntry entry{currentSeq() + 1, now, EntryKind::Redo, target.label, target.op,
                       std::nullopt,     seq};
    std::string redoneLabel = target.label;
    entries_.push_back(std::move(entry));
    redoable_.pop_back();
    undoable_.push_back(seq);
    return Result{std::move(next), false, std::move(redoneLabel)};
}

std::size_t History::finalCount(Time now) const {
    if (entries_.empty()) return 0;
    const HistoryEntry& last = entries_.back();
    // Holds back the newest entry while it is a keyed Do younger than the merge window. Undo, redo
    // and unkeyed entries count at once, as push does not merge into them.
    if (last.kind == EntryKind::Do && last.mergeKey && now - last.at < kMergeWindow)
        return entries_.size() - 1;
    return entries_.size();
}

bool History::snapshotDue(long long snapshotSeq) const {
    return currentSeq() - snapshotSeq >= kSnapshotInterval;
}

Project replayHistory(Project document, const std::vector<HistoryEntry>& entries,
                      long long afterSeq) {
    for (const auto& e : entries)
        if (e.seq > afterSeq) document = apply(document, e.op);
    return document;
}

// Inverts newest first, so each inverse meets the state its operation left. With save point 3 and
// entries 4 and 5, the batch undoes 5, then 4; Undo and Redo entries are inverted like the rest.
std::optional<Op> returnBatch(const std::vector<HistoryEntry>& entries, long long savePointSeq,
                              const std::string& label) {
    ops::Batch batch{label, {}};
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->seq > savePointSeq) batch.ops.push_back(invert(it->op));
    if (batch.ops.empty()) return std::nullopt;
    return Op(std::move(batch));
}

}  // namespace murafel
