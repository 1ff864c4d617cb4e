// History: push with merging, undo, redo, rebuilding from entries, return batches and the
// rules that decide when entries may be written.

#include "document/history.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document_fixtures.h"

namespace murafel {
namespace {

using namespace edittest;

// Both optionals default to absent. An edit made with only a time therefore cannot merge with its
// neighbour, and it takes its label from the op. Tests about merging must pass a key explicitly.
EditOptions opts(long long ms, std::optional<std::string> mergeKey = std::nullopt,
                 std::optional<std::string> label = std::nullopt) {
    EditOptions o;
    o.label = std::move(label);
    o.mergeKey = std::move(mergeKey);
    o.now = at(ms);
    return o;
}

// Builds log entries by hand for the tests that go through History::rebuild. The op is the same in
// every entry because those tests depend on seq, kind, ref, time and merge key, and none of them
// gets as far as applying it. A test that applies entries needs a real op instead.
HistoryEntry entry(long long seq, EntryKind kind, std::optional<long long> ref = std::nullopt,
                   long long ms = 0, std::optional<std::string> mergeKey = std::nullopt) {
    HistoryEntry e;
    e.seq = seq;
    e.at = at(ms);
    e.kind = kind;
    e.label = "Paso " + std::to_string(seq);
    e.op = ops::ArtboardSetPrimary{"b1", "b1"};
    e.mergeKey = std::move(mergeKey);
    e.ref = ref;
    return e;
}

// The same document, whenever it was last touched.
Project sameTime(Project p, const Project& like) {
    // Push, undo and redo stamp the project with their own time, so a restored document differs
    // from the earlier state in updatedAt alone. Taking that one field from the actual result lets
    // the comparison still cover everything else. p is a by-value copy, so the caller's project
    // keeps its time.
    p.updatedAt = like.updatedAt;
    return p;
}

// ---------------------------------------------------------------------------------------------
// Push

TEST(HistoryPush, AppendsADoEntry) {
    History h;
    const Project p = sample();
    const Op op = recolor(p, "a", "#ff0000");
    // The time in the options ends up in two places, the project's updatedAt and the entry's at,
    // and both are checked below.
    const auto r = h.push(p, op, opts(5, "color:a"));
    EXPECT_FALSE(r.merged);
    EXPECT_EQ(colorOf(elementOf(r.project, "a")), "#ff0000");
    EXPECT_EQ(r.project.updatedAt, at(5));
    ASSERT_EQ(h.entries().size(), 1u);
    const HistoryEntry& e = h.entries()[0];
    EXPECT_EQ(e.seq, 1);
    EXPECT_EQ(e.at, at(5));
    EXPECT_EQ(e.kind, EntryKind::Do);
    // The options carry no label here, so push derives one from the op.
    EXPECT_EQ(e.label, "Editar Título");
    EXPECT_EQ(e.op, op);
    EXPECT_EQ(e.mergeKey, "color:a");
    EXPECT_EQ(e.ref, std::nullopt);
    // The undo stack holds seq numbers, not positions. Numbering starts at 1, so entry 1 sits at
    // index 0 of entries().
    EXPECT_EQ(h.undoable(), (std::vector<long long>{1}));
    EXPECT_TRUE(h.redoable().empty());
    EXPECT_TRUE(h.canUndo());
    EXPECT_FALSE(h.canRedo());
    EXPECT_EQ(h.currentSeq(), 1);
}

// A label in the options wins over the one derived from the op. An absent merge key stays absent
// in the entry and is not replaced by a key computed from the op.
TEST(HistoryPush, CallerLabelReplacesTheOpLabelAndNoKeyIsStoredWithoutOne) {
    History h;
    const Project p = sample();
    h.push(p, recolor(p, "a", "#ff0000"), opts(0, std::nullopt, "Color del título"));
    ASSERT_EQ(h.entries().size(), 1u);
    EXPECT_EQ(h.entries()[0].label, "Color del título");
    EXPECT_EQ(h.entries()[0].mergeKey, std::nullopt);
}

TEST(HistoryPush, EmptyHistory) {
    const History h;
    EXPECT_TRUE(h.entries().empty());
    EXPECT_TRUE(h.undoable().empty());
    EXPECT_TRUE(h.redoable().empty());
    EXPECT_FALSE(h.canUndo());
    EXPECT_FALSE(h.canRedo());
    // 0 means no entry yet, which works because real seq numbers start at 1. returnBatch and
    // snapshotDue use the same convention for a starting point before the first entry.
    EXPECT_EQ(h.currentSeq(), 0);
}

TEST(HistoryPush, ConflictLeavesTheHistoryUnchanged) {
    History h;
    const Project p = sample();
    const Project p1 = h.push(p, recolor(p, "a", "#ff0000"), opts(0, "color:a")).project;
    const History before = h;
    // Would merge by key and time, but does not fit the document.
    const Op bad = ops::ElementUpdate{"z", text("z", "Z"), text("z", "Z2")};
    EXPECT_THROW(h.push(p1, bad, opts(100, "color:a")), OpConflictError);
    // Equality here covers the entry the edit might have merged into. Push therefore has to find
    // out whether the op applies before it appends or rewrites anything, otherwise the log would
    // hold an edit the document never received.
    EXPECT_EQ(h, before);
}

// Two edits in a row and whether they should end up as one entry. The edits are functions of the
// project because the second must be built from the document the first one produced; otherwise its
// before value would not match and push would throw a conflict.
struct MergeCase {
    std::string name;
    std::function<Op(const Project&)> first, second;
    std::optional<std::string> key1, key2;
    long long gapMs;
    bool merges;
};

// Merging needs three things at once: both edits carry the same merge key from the caller, they
// are at most 700 ms apart, and their ops have the same coalescing key. Most of the cases that
// stay separate break just one of these.
TEST(HistoryPush, MergesOnlyTheSameControlWithinTheWindow) {
    auto red = [](const Project& p) { return recolor(p, "a", "#ff0000"); };
    auto blue = [](const Project& p) { return recolor(p, "a", "#0000ff"); };
    auto blueB = [](const Project& p) { return recolor(p, "b", "#0000ff"); };
    auto removeA = [](const Project& p) -> Op { return ops::ElementRemove{elementOf(p, "a"), 0}; };
    // The two reorders used below go 0 to 1 and then 1 to 2, so the second starts where the first
    // left the element and both apply. They stay separate because a reorder has no coalescing key,
    // whatever merge key the caller gives.
    auto reorder = [](long long from, long long to) {
        return [from, to](const Project&) -> Op { return ops::ElementReorder{"a", from, to}; };
    };
    // Only the loop duration is set, on both sides of the update. Reading before from the project
    // passed in makes the second change start at 2500 when it follows the first.
    auto loopTo = [](double ms) {
        return [ms](const Project& p) -> Op {
            ProjectFields before, after;
            before.loopDurationMs = p.loopDurationMs;
            after.loopDurationMs = ms;
            return ops::ProjectUpdate{before, after};
        };
    };
    // The label is part of a batch's coalescing key. Two moves of the same elements merge under
    // the label Mover, but Mover followed by Alinear gives two entries although merge key and
    // timing agree.
    auto moveBoth = [](std::string label, double x) {
        return [label, x](const Project& p) -> Op {
            return ops::Batch{
                label, {move(p, "a", Box{x, 0, 0.1, 0.1}), move(p, "b", Box{x, 0.5, 0.1, 0.1})}};
        };
    };
    // The window includes its upper end: with the first edit at 1000, a second at 1700 merges and
    // one at 1701 does not.
    const std::vector<MergeCase> cases = {
        {"300 ms apart", red, blue, "color:a", "color:a", 300, true},
        {"exactly 700 ms apart", red, blue, "color:a", "color:a", 700, true},
        {"701 ms apart", red, blue, "color:a", "color:a", 701, false},
        {"no merge key", red, blue, std::nullopt, std::nullopt, 300, false},
        {"key only on the first", red, blue, "color:a", std::nullopt, 300, false},
        {"key only on the second", red, blue, std::nullopt, "color:a", 300, false},
        {"different keys", red, blue, "color:a", "size:a", 300, false},
        {"same key, other element", red, blueB, "color:a", "color:a", 300, false},
        {"update then remove", red, removeA, "color:a", "color:a", 300, false},
        {"keyless ops with one merge key", reorder(0, 1), reorder(1, 2), "nudge:a", "nudge:a", 100,
         false},
        {"loop duration", loopTo(2500), loopTo(3000), "project:loop", "project:loop", 300, true},
        {"moving two elements", moveBoth("Mover", 0.1), moveBoth("Mover", 0.2), "move:a+b",
         "move:a+b", 50, true},
        {"batches with other labels", moveBoth("Mover", 0.1), moveBoth("Alinear", 0.2), "move:a+b",
         "move:a+b", 50, false},
    };
    for (const MergeCase& c : cases) {
        // Adds the case name to failure messages, since all cases share the same assertions.
        SCOPED_TRACE(c.name);
        History h;
        const Project p0 = sample();
        const Op op1 = c.first(p0);
        const Project p1 = h.push(p0, op1, opts(1000, c.key1)).project;
        const Op op2 = c.second(p1);
        const auto r = h.push(p1, op2, opts(1000 + c.gapMs, c.key2));
        EXPECT_EQ(r.merged, c.merges);
        EXPECT_EQ(h.entries().size(), c.merges ? 1u : 2u);
        // A merge rewrites entry 1 in place and uses up no new seq, so the undo stack stays at 1.
        // Otherwise the second edit becomes entry 2.
        const std::vector<long long> undoable =
            c.merges ? std::vector<long long>{1} : std::vector<long long>{1, 2};
        EXPECT_EQ(h.undoable(), undoable);
        EXPECT_EQ(r.project.updatedAt, at(1000 + c.gapMs));
        // Merged or not, the document is the same.
        EXPECT_EQ(r.project, sameTime(apply(apply(p0, op1), op2), r.project));
        if (c.merges) {
            // One undo takes the whole gesture back.
            const auto u = h.undo(r.project, at(5000));
            ASSERT_TRUE(u.has_value());
            EXPECT_EQ(u->project, sameTime(p0, u->project));
        }
    }
}

TEST(HistoryPush, MergedEntryGoesFromFirstBeforeToLastAfter) {
    History h;
    const Project p0 = sample();
    const ElementPtr original = elementOf(p0, "a");
    const Project p1 = h.push(p0, recolor(p0, "a", "#ff0000"), opts(0, "color:a")).project;
    // The second edit changes the name as well as the color. The merged entry must therefore take
    // over the whole last element, not just the property that the merge key mentions.
    const ElementPtr last = withName(withColor(elementOf(p1, "a"), "#00ff00"), "Título verde");
    const Op second = ops::ElementUpdate{"a", elementOf(p1, "a"), last};
    // The new label is passed in but has no effect, because this push merges into an existing
    // entry.
    const auto r = h.push(p1, second, opts(300, "color:a", "Otro nombre"));
    ASSERT_TRUE(r.merged);
    ASSERT_EQ(h.entries().size(), 1u);
    const HistoryEntry& e = h.entries()[0];
    EXPECT_EQ(e.seq, 1);
    EXPECT_EQ(e.at, at(300));
    EXPECT_EQ(e.kind, EntryKind::Do);
    EXPECT_EQ(e.label, "Editar Título");  // the first edit's label stays
    EXPECT_EQ(e.mergeKey, "color:a");
    // The red state in between appears nowhere in the merged op. It goes straight from the
    // untouched element to the last one, which is what lets a single undo skip over it.
    EXPECT_EQ(e.op, (Op{ops::ElementUpdate{"a", original, last}}));

    const auto u = h.undo(r.project, at(400));
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(colorOf(elementOf(u->project, "a")), "#ffffff");
    EXPECT_EQ(elementOf(u->project, "a"), original);
    EXPECT_EQ(u->label, "Editar Título");
}

TEST(HistoryPush, AGestureKeepsMergingWhileStepsStayWithinTheWindow) {
    History h;
    Project p = sample();
    // Steps are 600 ms apart but span 2400 ms in total. They still form one entry because each
    // merge moves the entry's time forward and the next gap is measured from there. Measured from
    // the first step, the one at 1200 would already start a new entry.
    for (long long ms : {0, 600, 1200, 1800, 2400}) {
        p = h.push(p, move(p, "a", Box{ms / 10000.0, 0, 0.5, 0.5}), opts(ms, "move:a")).project;
    }
    ASSERT_EQ(h.entries().size(), 1u);
    EXPECT_EQ(h.entries()[0].at, at(2400));
    // as returns null when the op holds another kind, so the pointer is checked before it is used.
    const auto* op = h.entries()[0].op.as<ops::ElementUpdate>();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->before, elementOf(sample(), "a"));
    // Exact comparison works here: 2400 / 10000.0 and the literal 0.24 both round to the same
    // double.
    EXPECT_EQ(op->after->box.x, 0.24);
}

// Keys and times would allow a merge in both pushes, but the last entry is an undo or a redo. The
// log grows to do, undo, do, which makes 3, and then undo, redo, do, which makes 6. Merging there
// would change an entry that refers to another one by ref.
TEST(HistoryPush, NeverMergesIntoAnUndoOrRedoEntry) {
    History h;
    Project p = sample();
    p = h.push(p, recolor(p, "a", "#ff0000"), opts(0, "color:a")).project;
    p = h.undo(p, at(100))->project;
    const auto r = h.push(p, recolor(p, "a", "#00ff00"), opts(200, "color:a"));
    EXPECT_FALSE(r.merged);
    EXPECT_EQ(h.entries().size(), 3u);
    p = r.project;
    p = h.undo(p, at(250))->project;
    p = h.redo(p, at(300))->project;
    const auto r2 = h.push(p, recolor(p, "a", "#0000ff"), opts(350, "color:a"));
    EXPECT_FALSE(r2.merged);
    EXPECT_EQ(h.entries().size(), 6u);
}

// ---------------------------------------------------------------------------------------------
// Undo and redo

TEST(HistoryUndoRedo, NothingToUndoOrRedo) {
    History h;
    // With an empty stack, undo and redo return no value instead of throwing, and they write no
    // entry. Callers have to check the result before using its project.
    EXPECT_FALSE(h.undo(sample(), at(0)).has_value());
    EXPECT_FALSE(h.redo(sample(), at(0)).has_value());
    EXPECT_TRUE(h.entries().empty());
}

TEST(HistoryUndoRedo, DoDoUndoRedo) {
    History h;
    const Project p0 = sample();
    const Op op1 = recolor(p0, "a", "#ff0000");
    const Project p1 = h.push(p0, op1, opts(0)).project;
    const Op op2 = ops::ElementReorder{"a", 0, 3};
    const Project p2 = h.push(p1, op2, opts(1000)).project;

    // Undo does not take entry 2 out of the log. It applies the inverse of that entry's op,
    // appends the inverse as entry 3, and moves seq 2 from the undo stack to the redo stack.
    const auto u = h.undo(p2, at(2000));
    ASSERT_TRUE(u.has_value());
    // The label belongs to the edit being undone. Moving the element from index 0 to 3 produced
    // it, and the undo and redo entries carry the same text.
    EXPECT_EQ(u->label, "Traer al frente");
    EXPECT_EQ(u->project.updatedAt, at(2000));
    EXPECT_EQ(u->project, sameTime(p1, u->project));
    EXPECT_EQ(h.undoable(), (std::vector<long long>{1}));
    EXPECT_EQ(h.redoable(), (std::vector<long long>{2}));

    const auto r = h.redo(u->project, at(3000));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->label, "Traer al frente");
    EXPECT_EQ(r->project.updatedAt, at(3000));
    EXPECT_EQ(r->project, sameTime(p2, r->project));
    EXPECT_EQ(h.undoable(), (std::vector<long long>{1, 2}));
    EXPECT_TRUE(h.redoable().empty());

    const auto& es = h.entries();
    ASSERT_EQ(es.size(), 4u);
    // Undo and redo take the next seq like any edit, so the log stays numbered 1 to 4 without
    // gaps.
    for (std::size_t i = 0; i < es.size(); ++i) EXPECT_EQ(es[i].seq, (long long)i + 1);
    EXPECT_EQ(es[2].kind, EntryKind::Undo);
    EXPECT_EQ(es[2].at, at(2000));
    EXPECT_EQ(es[2].label, "Traer al frente");
    EXPECT_EQ(es[2].ref, 2);
    EXPECT_EQ(es[2].op, invert(op2));
    EXPECT_EQ(es[2].mergeKey, std::nullopt);
    EXPECT_EQ(es[3].kind, EntryKind::Redo);
    EXPECT_EQ(es[3].at, at(3000));
    EXPECT_EQ(es[3].label, "Traer al frente");
    // The redo refers to the original edit, entry 2, not to the undo in entry 3, and its op is the
    // original one rather than an inverse of the inverse. That is why the stacks only need to hold
    // seqs of do entries here.
    EXPECT_EQ(es[3].ref, 2);
    EXPECT_EQ(es[3].op, op2);
    EXPECT_EQ(es[3].mergeKey, std::nullopt);

    // The log alone is enough to restore both stacks, because kind and ref tell what each entry
    // did to them.
    const History rebuilt = History::rebuild(es);
    EXPECT_EQ(rebuilt.undoable(), (std::vector<long long>{1, 2}));
    EXPECT_TRUE(rebuilt.redoable().empty());
}

TEST(HistoryUndoRedo, UndoAllThenRedoInOrder) {
    History h;
    const Project p0 = sample();
    const Project p1 = h.push(p0, recolor(p0, "a", "#ff0000"), opts(0)).project;
    const Project p2 = h.push(p1, ops::AssetAdd{coverAsset("s2")}, opts(1000)).project;
    auto u1 = h.undo(p2, at(2000));
    auto u2 = h.undo(u1->project, at(2100));
    ASSERT_TRUE(u2.has_value());
    EXPECT_EQ(u2->project, sameTime(p0, u2->project));
    EXPECT_EQ(u2->label, "Editar Título");
    EXPECT_FALSE(h.undo(u2->project, at(2200)).has_value());
    // The last element of a stack is the next one to be used. Entry 2 was undone first and lies at
    // the bottom, so redo brings back entry 1 first, which restores the original order of the
    // edits.
    EXPECT_EQ(h.redoable(), (std::vector<long long>{2, 1}));
    auto r1 = h.redo(u2->project, at(2300));
    EXPECT_EQ(r1->project, sameTime(p1, r1->project));
    EXPECT_EQ(r1->label, "Editar Título");
    EXPECT_EQ(h.entries().back().ref, 1);
}

TEST(HistoryUndoRedo, ANewEditClearsRedo) {
    History h;
    Project p = sample();
    p = h.push(p, recolor(p, "a", "#ff0000"), opts(0)).project;
    p = h.push(p, recolor(p, "b", "#ff0000"), opts(1000)).project;
    p = h.undo(p, at(2000))->project;
    ASSERT_TRUE(h.canRedo());
    p = h.push(p, recolor(p, "c", "#ff0000"), opts(3000)).project;
    EXPECT_FALSE(h.canRedo());
    EXPECT_FALSE(h.redo(p, at(4000)).has_value());
    // The undo took seq 3, so the new edit is entry 4. Entry 2 is now on neither stack and can no
    // longer be redone.
    EXPECT_EQ(h.undoable(), (std::vector<long long>{1, 4}));
    // The undone entry stays in the log.
    ASSERT_EQ(h.entries().size(), 4u);
    EXPECT_EQ(h.entries()[1].seq, 2);
    EXPECT_EQ(h.entries()[1].kind, EntryKind::Do);
}

TEST(HistoryUndoRedo, FailedUndoLeavesTheHistoryUnchanged) {
    History h;
    const Project p0 = sample();
    h.push(p0, ops::ElementAdd{text("e", "Nuevo"), 4}, opts(0));
    const History before = h;
    // The project given does not hold the added element, so its removal conflicts.
    EXPECT_THROW(h.undo(p0, at(100)), OpConflictError);
    // As with push, applying the op comes first: a conflict must leave no undo entry behind and
    // must not move seq 1 between the stacks.
    EXPECT_EQ(h, before);
}

// Rebuild accepts a ref without checking that its entry exists. The gap only shows when undo or
// redo looks the entry up, and then it throws with the missing seq in the message.
TEST(HistoryUndoRedo, MissingEntryFails) {
    // A redo of 7 in the log puts 7 on the undo stack although no entry 7 exists.
    History h = History::rebuild({entry(1, EntryKind::Redo, 7)});
    // The message is part of what is tested, so the exception is caught by hand. FAIL is reached
    // only if undo returns normally, and it leaves the test at once.
    try {
        h.undo(sample(), at(0));
        FAIL() << "undo found an entry";
    } catch (const MurafelError& e) {
        EXPECT_STREQ(e.what(), "Historial sin la entrada 7");
    }
    // The mirror case: an undo of 5 puts 5 on the redo stack, even though it was never on the undo
    // stack.
    History h2 = History::rebuild({entry(1, EntryKind::Undo, 5)});
    try {
        h2.redo(sample(), at(0));
        FAIL() << "redo found an entry";
    } catch (const MurafelError& e) {
        EXPECT_STREQ(e.what(), "Historial sin la entrada 5");
    }
}

// ---------------------------------------------------------------------------------------------
// Rebuild

TEST(HistoryRebuild, StacksFromEntries) {
    using K = EntryKind;
    // Both lists are written bottom first, so the last number is the entry the next undo or redo
    // would take.
    struct Case {
        std::string name;
        std::vector<HistoryEntry> entries;
        std::vector<long long> undoable, redoable;
    };
    // Each entry acts on the stacks in turn. In the last case, entry 1 puts 1 on the undo stack
    // and the redo puts it there again, giving 1, 1. The undo then has to remove both, not just
    // the top one, and leaves a single 1 to redo.
    const std::vector<Case> cases = {
        {"empty", {}, {}, {}},
        {"two edits", {entry(1, K::Do), entry(2, K::Do)}, {1, 2}, {}},
        {"undo", {entry(1, K::Do), entry(2, K::Do), entry(3, K::Undo, 2)}, {1}, {2}},
        {"undo twice",
         {entry(1, K::Do), entry(2, K::Do), entry(3, K::Undo, 2), entry(4, K::Undo, 1)},
         {},
         {2, 1}},
        {"undo twice, redo once",
         {entry(1, K::Do), entry(2, K::Do), entry(3, K::Undo, 2), entry(4, K::Undo, 1),
          entry(5, K::Redo, 1)},
         {1},
         {2}},
        {"edit after undo clears redo",
         {entry(1, K::Do), entry(2, K::Undo, 1), entry(3, K::Do)},
         {3},
         {}},
        {"undo and redo without ref are ignored",
         {entry(1, K::Do), entry(2, K::Undo), entry(3, K::Redo)},
         {1},
         {}},
        {"undo removes every occurrence",
         {entry(1, K::Do), entry(2, K::Redo, 1), entry(3, K::Undo, 1)},
         {},
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const History h = History::rebuild(c.entries);
        // Rebuild keeps the log exactly as given, including undo and redo entries without a ref
        // that have no effect on the stacks.
        EXPECT_EQ(h.entries(), c.entries);
        EXPECT_EQ(h.undoable(), c.undoable);
        EXPECT_EQ(h.redoable(), c.redoable);
    }
}

TEST(HistoryRebuild, GivesTheSameHistoryAsLiveEditing) {
    History h;
    Project p = sample();
    p = h.push(p, recolor(p, "a", "#ff0000"), opts(0, "color:a")).project;
    p = h.push(p, recolor(p, "a", "#00ff00"), opts(100, "color:a")).project;  // merges
    p = h.push(p, ops::ElementReorder{"b", 1, 0}, opts(1000)).project;
    p = h.push(p, ops::AssetAdd{coverAsset("s2")}, opts(2000)).project;
    p = h.undo(p, at(3000))->project;
    p = h.undo(p, at(3100))->project;
    p = h.redo(p, at(3200))->project;
    // Compared while both stacks are in use. The merged edit is 1, the reorder 2 and the asset 3;
    // after two undos and one redo, 1 and 2 can be undone and 3 can be redone.
    EXPECT_EQ(History::rebuild(h.entries()), h);
    p = h.push(p, recolor(p, "c", "#ff0000"), opts(4000)).project;
    // Checked again after a new edit, entry 7, which has to clear the redo stack in the rebuilt
    // history just as it did live.
    EXPECT_EQ(History::rebuild(h.entries()), h);
}

// ---------------------------------------------------------------------------------------------
// Return batch

TEST(HistoryReturnBatch, TakesTheDocumentBackToTheSavePoint) {
    History h;
    std::vector<Project> states{sample()};  // states[seq] is the document after entry seq
    Project p = sample();
    // None of these edits has a merge key, so each push adds exactly one entry. A merge would put
    // the index into states out of step with the seq.
    p = h.push(p, ops::ElementAdd{text("e", "Nuevo"), 4}, opts(0)).project;
    states.push_back(p);
    p = h.push(p, recolor(p, "a", "#ff0000"), opts(1000)).project;
    states.push_back(p);
    p = h.push(p, ops::ElementReorder{"e", 4, 0}, opts(2000)).project;
    states.push_back(p);
    // This undo is entry 4 in its own right. Apart from the time, the state after it equals the
    // one after entry 2.
    p = h.undo(p, at(3000))->project;
    states.push_back(p);
    p = h.push(p, ops::AssetAdd{coverAsset("s2")}, opts(4000)).project;
    states.push_back(p);
    ASSERT_EQ(h.currentSeq(), 5);

    // The batch inverts the entries with a seq above the given one. For seq 3 these are entries 5
    // and 4: the asset is removed again, then the undone reorder is put back, which leads to the
    // state after entry 3.
    for (long long seq = 0; seq < 5; ++seq) {
        SCOPED_TRACE(seq);
        const auto batch = returnBatch(h.entries(), seq, "Volver a Versión 1");
        ASSERT_TRUE(batch.has_value());
        const auto* b = batch->as<ops::Batch>();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->label, "Volver a Versión 1");
        EXPECT_EQ(b->ops.size(), std::size_t(5 - seq));
        const Project back = apply(p, *batch);
        EXPECT_EQ(back, sameTime(states[seq], back));
    }

    // From seq 0: every entry inverted, newest first (the undo entry takes part like any).
    const auto all = returnBatch(h.entries(), 0, "Volver");
    ASSERT_TRUE(all.has_value());
    std::vector<Op> expected;
    // Newest first is needed for the batch to apply, since each inverse expects the document as it
    // stood right after its own entry.
    for (auto it = h.entries().rbegin(); it != h.entries().rend(); ++it)
        expected.push_back(invert(it->op));
    EXPECT_EQ(*all, (Op{ops::Batch{"Volver", expected}}));

    // When nothing comes after the save point there is no batch at all, not an empty one. This
    // holds for the last seq, for one beyond the log and for an empty log.
    EXPECT_FALSE(returnBatch(h.entries(), 5, "Volver").has_value());
    EXPECT_FALSE(returnBatch(h.entries(), 9, "Volver").has_value());
    EXPECT_FALSE(returnBatch({}, 0, "Volver").has_value());
}

// ---------------------------------------------------------------------------------------------
// Snapshots and final entries

TEST(HistorySnapshot, DueEvery200Entries) {
    // A snapshot is due once the last seq is at least 200 past the snapshot's. 200 against 0 is
    // due, while 200 against 1 and 399 against 200 are both one short.
    struct Case {
        long long lastSeq;  // 0: no entries
        long long snapshotSeq;
        bool due;
    };
    for (const Case& c : std::vector<Case>{{0, 0, false},
                                           {199, 0, false},
                                           {200, 0, true},
                                           {201, 0, true},
                                           {200, 1, false},
                                           {399, 200, false},
                                           {400, 200, true}}) {
        SCOPED_TRACE(std::to_string(c.lastSeq) + " / " + std::to_string(c.snapshotSeq));
        std::vector<HistoryEntry> es;
        // A single entry with a high seq is enough, because the rule goes by the last seq and not
        // by how many entries the list holds.
        if (c.lastSeq > 0) es.push_back(entry(c.lastSeq, EntryKind::Do));
        EXPECT_EQ(History::rebuild(es).snapshotDue(c.snapshotSeq), c.due);
    }
}

// finalCount returns how many entries, counted from the start, are ready to be written. Only the
// last one can be held back, and only while it has a merge key and is less than 700 ms old.
TEST(HistoryFinalCount, HoldsBackOnlyAYoungMergeableEntry) {
    using K = EntryKind;
    struct Case {
        std::string name;
        std::vector<HistoryEntry> entries;
        long long nowMs;
        std::size_t count;
    };
    // With the last entry stamped 1000, it is 699 ms old at 1699 and held back, giving 1, and 700
    // ms old at 1700, giving 2. In the last case the keyed entry is only 100 ms old, but another
    // entry follows it, so it counts.
    const std::vector<Case> cases = {
        {"no entries", {}, 0, 0},
        {"young merge-key entry", {entry(1, K::Do), entry(2, K::Do, {}, 1000, "move:a")}, 1699, 1},
        {"exactly 700 ms old", {entry(1, K::Do), entry(2, K::Do, {}, 1000, "move:a")}, 1700, 2},
        {"older", {entry(1, K::Do, {}, 1000, "move:a")}, 5000, 1},
        {"young without merge key", {entry(1, K::Do), entry(2, K::Do, {}, 1000)}, 1000, 2},
        {"young undo", {entry(1, K::Do, {}, 0, "move:a"), entry(2, K::Undo, 1, 1000)}, 1000, 2},
        {"only the last counts",
         {entry(1, K::Do, {}, 900, "move:a"), entry(2, K::Do, {}, 1000)},
         1000,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(History::rebuild(c.entries).finalCount(at(c.nowMs)), c.count);
    }
}

// ---------------------------------------------------------------------------------------------
// Coalescing keys and merged ops

ArtboardPtr withOverrides(const ArtboardPtr& a, OverrideMap overrides,
                          std::optional<std::string> name = std::nullopt) {
    // Works on a copy, so the artboard passed in stays usable as the before side. The map holds
    // override pointers, and an override that is passed on unchanged remains the very same object,
    // which the coalescing key relies on.
    Artboard copy = *a;
    copy.overrides = std::move(overrides);
    if (name) copy.name = *name;
    return ArtboardPtr::make(copy);
}

// The key names the elements whose override object differs between before and after. Two artboard
// updates thus share a key only when they touch the overrides of the same elements on the same
// artboard.
TEST(HistoryCoalescingKey, ArtboardUpdateListsOverridesByIdentity) {
    const OverridePtr o1 = makeOverride(Box{0.1, 0.1, 0.2, 0.2});
    const OverridePtr o2 = makeOverride(std::nullopt, false);
    const OverridePtr o3 = makeOverride(Box{0.5, 0.5, 0.1, 0.1}, true);
    const ArtboardPtr before =
        withOverrides(board("b2", "Stories y Reels · 9:16"), {{"e1", o1}, {"e2", o2}, {"e3", o3}});
    // Makes a new object with equal values. The key counts it as touched, since it compares the
    // objects and not their contents.
    auto rewritten = [](const OverridePtr& o) { return OverridePtr::make(*o); };
    struct Case {
        std::string name;
        OverrideMap after;
        std::string key;
    };
    // The last case combines a rewritten e1, a removed e2, a changed e3 and an added e10. Ids are
    // sorted as text, so e10 comes before e2.
    const std::vector<Case> cases = {
        {"only other fields", before->overrides, "artboard:b2:"},
        {"rewritten with equal values",
         {{"e1", rewritten(o1)}, {"e2", o2}, {"e3", o3}},
         "artboard:b2:e1"},
        {"changed value",
         {{"e1", o1}, {"e2", o2}, {"e3", makeOverride(Box{0, 0, 1, 1})}},
         "artboard:b2:e3"},
        {"removed entry", {{"e1", o1}, {"e3", o3}}, "artboard:b2:e2"},
        {"added entry", {{"e1", o1}, {"e2", o2}, {"e3", o3}, {"e0", o2}}, "artboard:b2:e0"},
        {"several, sorted",
         {{"e1", rewritten(o1)}, {"e3", makeOverride(std::nullopt, true)}, {"e10", o1}},
         "artboard:b2:e1,e10,e2,e3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case also renames the artboard. The name never shows up in the key, so an update
        // with no override changes ends in an empty list after the colon.
        const Op op = ops::ArtboardUpdate{"b2", before, withOverrides(before, c.after, "Otro")};
        EXPECT_EQ(coalescingKey(op), c.key);
    }
}

// An op without a key can never be merged. Updates of elements, artboards and the project have
// one, as they carry full before and after values; adds, removes, reorders and changes of the
// primary artboard or of assets do not.
TEST(HistoryCoalescingKey, KeyOfEachOpType) {
    const ElementPtr a = text("a", "Título");
    const ElementPtr b = text("b", "Artista");
    const Op updA = ops::ElementUpdate{"a", a, withColor(a, "#000000")};
    const Op updB = ops::ElementUpdate{"b", b, withColor(b, "#000000")};
    const Op addA = ops::ElementAdd{a, 0};
    const Op project = ops::ProjectUpdate{};
    struct Case {
        std::string name;
        Op op;
        std::optional<std::string> key;
    };
    // A batch key joins the label and the inner keys in their given order, so swapping two ops
    // gives another key. One keyless op, even inside a nested batch, leaves the whole batch
    // without a key. An empty batch still has one.
    const std::vector<Case> cases = {
        {"element.update", updA, "element:a"},
        {"project.update", project, "project"},
        {"element.add", addA, std::nullopt},
        {"element.remove", ops::ElementRemove{a, 0}, std::nullopt},
        {"element.reorder", ops::ElementReorder{"a", 0, 1}, std::nullopt},
        {"artboard.add", ops::ArtboardAdd{board("b2", "X"), 0}, std::nullopt},
        {"artboard.remove", ops::ArtboardRemove{board("b2", "X"), 0}, std::nullopt},
        {"artboard.setPrimary", ops::ArtboardSetPrimary{"b1", "b2"}, std::nullopt},
        {"asset.add", ops::AssetAdd{asset("s1")}, std::nullopt},
        {"asset.remove", ops::AssetRemove{asset("s1")}, std::nullopt},
        {"library.add", ops::LibraryAdd{libraryItem("l1", a), 0}, std::nullopt},
        {"library.remove", ops::LibraryRemove{libraryItem("l1", a), 0}, std::nullopt},
        {"batch", ops::Batch{"Mover", {updA, updB}}, "batch:Mover[element:a|element:b]"},
        {"batch keeps inner order", ops::Batch{"Mover", {updB, updA, project}},
         "batch:Mover[element:b|element:a|project]"},
        {"batch with a keyless op", ops::Batch{"Mover", {updA, addA}}, std::nullopt},
        {"nested batch", ops::Batch{"Fuera", {ops::Batch{"Dentro", {updA}}, project}},
         "batch:Fuera[batch:Dentro[element:a]|project]"},
        {"nested batch with a keyless op",
         ops::Batch{"Fuera", {updB, ops::Batch{"Dentro", {updA, addA}}}}, std::nullopt},
        {"empty batch", ops::Batch{"Nada", {}}, "batch:Nada[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(coalescingKey(c.op), c.key);
    }
}

// mergeOps joins two ops that follow each other, where the first one's after is the second one's
// before. The value in the middle drops out.
TEST(HistoryMergeOps, KeepsTheFirstBeforeAndTheLastAfter) {
    const ElementPtr a0 = text("a", "Título");
    const ElementPtr a1 = withColor(a0, "#111111");
    const ElementPtr a2 = withColor(a0, "#222222");
    const ElementPtr b0 = text("b", "Artista");
    const ElementPtr b1 = withColor(b0, "#111111");
    const ElementPtr b2 = withColor(b0, "#222222");
    const ArtboardPtr x0 = board("b2", "Cero");
    const ArtboardPtr x1 = board("b2", "Uno");
    const ArtboardPtr x2 = board("b2", "Dos");
    ProjectFields f0, f1, f2;
    f0.loopDurationMs = 2000;
    f1.loopDurationMs = 2500;
    f2.loopDurationMs = 3000;
    struct Case {
        std::string name;
        Op previous, next, merged;
    };
    // Batches are merged op by op according to position, which fits because equal coalescing keys
    // mean the same targets in the same order. For the reorder pair the result is just 1 to 2,
    // which loses the first step; push does not get there, since reorders have no coalescing key.
    const std::vector<Case> cases = {
        {"element.update", ops::ElementUpdate{"a", a0, a1}, ops::ElementUpdate{"a", a1, a2},
         ops::ElementUpdate{"a", a0, a2}},
        {"artboard.update", ops::ArtboardUpdate{"b2", x0, x1}, ops::ArtboardUpdate{"b2", x1, x2},
         ops::ArtboardUpdate{"b2", x0, x2}},
        {"project.update", ops::ProjectUpdate{f0, f1}, ops::ProjectUpdate{f1, f2},
         ops::ProjectUpdate{f0, f2}},
        {"batch, pairwise",
         ops::Batch{"Mover", {ops::ElementUpdate{"a", a0, a1}, ops::ElementUpdate{"b", b0, b1}}},
         ops::Batch{"Mover", {ops::ElementUpdate{"a", a1, a2}, ops::ElementUpdate{"b", b1, b2}}},
         ops::Batch{"Mover", {ops::ElementUpdate{"a", a0, a2}, ops::ElementUpdate{"b", b0, b2}}}},
        {"other kinds take the new op", ops::ElementReorder{"a", 0, 1},
         ops::ElementReorder{"a", 1, 2}, ops::ElementReorder{"a", 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mergeOps(c.previous, c.next), c.merged);
    }
}

// Sorting makes the key independent of the order in which elements were selected: zz, ab, m1
// becomes ab+m1+zz. Without it, the same gesture on the same elements could fail to merge.
TEST(HistoryMergeKey, SortsAndJoinsIds) {
    EXPECT_EQ(mergeKey("color", {"k2"}), "color:k2");
    EXPECT_EQ(mergeKey("move", {"zz", "ab", "m1"}), "move:ab+m1+zz");
    EXPECT_EQ(mergeKey("nudge", {"b", "a"}), mergeKey("nudge", {"a", "b"}));
}

}  // namespace
}  // namespace murafel
