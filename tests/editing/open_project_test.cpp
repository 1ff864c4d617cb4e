/*
 * Checks how an open project is stored and read back: edits append lines to the history log, a
 * snapshot stores the document and notes in the manifest the last entry it includes, and reopening
 * loads the document and replays what follows. The tests build ops from the project's current
 * state, apply them, and compare memory with the raw entries of the store. A second project opened
 * on the same store plays the part of a restart. Entries with a merge key wait in memory until
 * another edit, an undo, a flush or a late enough save, so tests must move the clock or flush
 * before counting lines.
 */
#include "editing/open_project.h"

#include <gtest/gtest.h>

#include "document/history_log.h"
#include "model/json.h"
#include "temp_folder.h"

namespace murafel {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;

class OpenProjectTest : public ::testing::Test {
  public:
    // Declared before the workspace, which is built from its path, and for the same reason
    // destroyed after it.
    TempFolder folder;
    Workspace workspace{folder.path()};
    Time clock = Time{} + 1'700'000'000'000ms;

    OpenProjectOptions options(const std::string& id) {
        // Takes the time from the fixture at each call, so moving the clock also affects projects
        // that are already open.
        return {workspace.storeFor(id), "0.1.3", [this] { return clock; }};
    }

    std::unique_ptr<OpenProject> started() {
        Project p = newProject({.now = clock});
        // Kept aside because p is moved from in the same call that needs the id.
        const std::string id = p.id;
        return OpenProject::start(std::move(p), options(id));
    }

    std::unique_ptr<OpenProject> reopened(const OpenProject& open) {
        return OpenProject::reopen(UnsavedLocation{}, options(open.project()->id));
    }

    // No merge key goes with these additions, so each is written as soon as it is made.
    static Op addText(const OpenProject& open, const std::string& text) {
        return ops::ElementAdd{share(makeTextElement(text)),
                               static_cast<long long>(open.project()->elements.size())};
    }

    // Keeps the old element as the op's before side and recolours a copy. The element at the index
    // must be a text.
    static Op recolour(const OpenProject& open, std::size_t index, const std::string& color) {
        const ElementPtr& before = open.project()->elements[index];
        Element after = *before;
        std::get<TextBody>(after.body).style.paint = SolidPaint{color};
        return ops::ElementUpdate{before->id, before, share(after)};
    }

    // Counts what the disk holds, not what memory holds: waiting entries are left out, and so is a
    // line that cannot be read. No log at all counts as zero.
    static std::size_t storedLines(const OpenProject& open) {
        const auto log = open.store().read(kHistoryEntry);
        return log ? readHistoryLines(asText(*log)).entries.size() : 0;
    }

    // Expects the manifest to exist; it is dereferenced without a check, which holds for any
    // project that was started.
    static Json storedManifest(const OpenProject& open) {
        return parseJson(asText(*open.store().read(kManifestEntry)));
    }
};

TEST_F(OpenProjectTest, StartWritesSnapshotAndTheFirstEditAppendsOneLine) {
    auto open = started();
    EXPECT_TRUE(open->store().read(kDocumentEntry));
    // The log comes into being with the first entry, so a missing log means an empty history and
    // not a damaged project.
    EXPECT_FALSE(open->store().read(kHistoryEntry));
    const Json manifest = storedManifest(*open);
    EXPECT_EQ(manifest["snapshotSeq"], 0);
    EXPECT_EQ(manifest["schemaVersion"], 6);
    EXPECT_EQ(manifest["appVersion"], "0.1.3");
    EXPECT_EQ(manifest["projectId"], open->project()->id);

    open->edit(addText(*open, "Hola"));
    EXPECT_EQ(storedLines(*open), 1u);
    EXPECT_EQ(open->pending(), 0u);
}

TEST_F(OpenProjectTest, SnapshotEveryTwoHundredEntriesAndReopenReplaysNothing) {
    auto open = started();
    for (int i = 0; i < 200; ++i) {
        clock += 1s;
        open->edit(addText(*open, "t" + std::to_string(i)));
    }
    // Waits for that write; without it the manifest read next could still be the one from the
    // start.
    open->settle();  // written off the editing thread
    EXPECT_EQ(storedManifest(*open)["snapshotSeq"], 200);
    auto again = reopened(*open);
    ASSERT_TRUE(again);
    // The snapshot reaches entry 200, the last one, so no later line is left to replay.
    EXPECT_EQ(again->manifest().snapshotSeq, 200);
    EXPECT_EQ(*again->project(), *open->project());
    EXPECT_EQ(again->history(), open->history());
}

TEST_F(OpenProjectTest, ReopenReplaysEntriesAfterTheSnapshotAndCanUndoThem) {
    auto open = started();
    for (int i = 0; i < 5; ++i) open->edit(addText(*open, "a" + std::to_string(i)));
    // Fixes the snapshot at entry 5, so reopening has to replay entries 6 to 9.
    open->writeSnapshot();
    for (int i = 0; i < 4; ++i) open->edit(addText(*open, "b" + std::to_string(i)));
    const Project expected = *open->project();

    auto again = reopened(*open);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->manifest().snapshotSeq, 5);
    EXPECT_EQ(again->currentSeq(), 9);
    EXPECT_EQ(*again->project(), expected);
    ASSERT_TRUE(again->undo());
    EXPECT_EQ(again->project()->elements.size(), 8u);
    // Undo adds an entry that refers to the undone one, here 9, instead of removing it; nine
    // elements become eight while the history grows.
    EXPECT_EQ(again->history().entries().back().ref, 9);
}

TEST_F(OpenProjectTest, MergingGestureIsWrittenOnceWhenFinal) {
    struct Case {
        const char* name;
        // Gets the test as well as the project, because one of the cases has to move the clock.
        std::function<void(OpenProjectTest&, OpenProject&)> finish;
        std::size_t expectedLines;
    };
    const std::vector<Case> cases{
        {"an edit that does not merge",
         [](OpenProjectTest& t, OpenProject& o) {
             // Still well inside the merge window, so it is the missing key that ends the gesture,
             // not the time.
             t.clock += 50ms;
             o.edit(addText(o, "otro"));
         },
         3},
        {"undo", [](OpenProjectTest&, OpenProject& o) { o.undo(); }, 3},
        {"flush", [](OpenProjectTest&, OpenProject& o) { o.flush(); }, 2},
    };
    // One line for the added text and one for the whole gesture make 2. The unrelated edit and the
    // undo each add a line of their own, hence 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto open = started();
        open->edit(addText(*open, "slider"));
        const std::string key = mergeKey("color", {open->project()->elements[0]->id});
        for (int i = 0; i < 10; ++i) {
            clock += 50ms;
            // Ten steps from #000010 to #000019, 50 ms apart, so the last comes 450 ms after the
            // first and all of them merge.
            open->edit(recolour(*open, 0, "#0000" + std::to_string(10 + i)), {.mergeKey = key});
            EXPECT_EQ(storedLines(*open), 1u) << "nothing written while the gesture can merge";
        }
        c.finish(*this, *open);
        const auto log = readHistoryLines(asText(*open->store().read(kHistoryEntry))).entries;
        ASSERT_EQ(log.size(), c.expectedLines);
        // The second line, after the text's addition. A merged entry keeps the before of its first
        // step and the after of its last, so one undo goes back past the whole gesture, to
        // #ffffff.
        const auto& gesture = std::get<ops::ElementUpdate>(log[1].op.v);
        EXPECT_EQ(std::get<SolidPaint>(std::get<TextBody>(gesture.before->body).style.paint).color,
                  "#ffffff");
        EXPECT_EQ(std::get<SolidPaint>(std::get<TextBody>(gesture.after->body).style.paint).color,
                  "#000019");
    }
}

// The stored lines go from 2 to 1 and back to 2: save writes the entry, the merge takes it out
// again because its content is no longer final, and flush writes the new form. Left in place, the
// old line would bring back #111111 at the next opening.
TEST_F(OpenProjectTest, MergeIntoAnAlreadyWrittenEntryRewritesTheLog) {
    auto open = started();
    open->edit(addText(*open, "a"));
    const std::string key = mergeKey("color", {open->project()->elements[0]->id});
    open->edit(recolour(*open, 0, "#111111"), {.mergeKey = key});
    clock += 700ms;  // exactly 700 ms: final for writing, yet it can still absorb an edit
    open->save();
    EXPECT_EQ(storedLines(*open), 2u);
    open->edit(recolour(*open, 0, "#222222"), {.mergeKey = key});
    // The step was absorbed and not added, so the number stays at 2.
    EXPECT_EQ(open->currentSeq(), 2);
    EXPECT_EQ(storedLines(*open), 1u) << "the absorbing entry left the stored log";
    open->flush();
    const auto log = readHistoryLines(asText(*open->store().read(kHistoryEntry))).entries;
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].op, open->history().entries()[1].op);
}

TEST_F(OpenProjectTest, SaveVersionRules) {
    auto open = started();
    auto first = open->saveVersion("Inicio");
    ASSERT_TRUE(first) << "the first save point is made even without edits";
    EXPECT_EQ(first->seq, 0);
    // Nothing has changed since the first save point, so no second one is made; this is why the
    // manifest holds two at the end and not three.
    EXPECT_FALSE(open->saveVersion("Otra vez"));
    open->edit(addText(*open, "a"));
    EXPECT_TRUE(open->dirtySinceSave());
    auto second = open->saveVersion("Con texto", {.preview = PreviewImage{{1, 2, 3}, "webp"}});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->preview, "versions/" + second->id + ".webp");
    const auto preview = open->readVersionPreview(second->id);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->mime, "image/webp");
    EXPECT_EQ(preview->bytes, (Bytes{1, 2, 3}));
    EXPECT_FALSE(open->readVersionPreview(first->id));
    EXPECT_EQ(storedManifest(*open)["savePoints"].size(), 2u);
}

TEST_F(OpenProjectTest, OnlyTheTwentyNewestSavePointsKeepAPreview) {
    auto open = started();
    std::vector<SavePoint> points;
    for (int i = 0; i < 21; ++i) {
        // Each round needs an edit, since a save point without changes is refused and the result
        // is dereferenced unchecked.
        open->edit(addText(*open, "v" + std::to_string(i)));
        points.push_back(
            *open->saveVersion("v" + std::to_string(i), {.preview = PreviewImage{{9}, "png"}}));
    }
    const auto& kept = open->savePoints();
    ASSERT_EQ(kept.size(), 21u);
    // The oldest of the 21 loses its preview field and, below, the file too, but remains as a save
    // point: 21 points, 20 files.
    EXPECT_FALSE(kept[0].preview);
    EXPECT_FALSE(open->store().read("versions/" + points[0].id + ".png"));
    EXPECT_EQ(kept[1].preview, "versions/" + points[1].id + ".png");
    EXPECT_EQ(open->store().list("versions/").size(), 20u);
    EXPECT_EQ(open->readVersionPreview(points[20].id)->mime, "image/png");
}

TEST_F(OpenProjectTest, RestoreRenameAndDeleteVersions) {
    auto open = started();
    open->edit(addText(*open, "a"));
    const auto point = *open->saveVersion("Antes", {.preview = PreviewImage{{1}, "webp"}});
    // The save point stands at entry 1, which is also the last one, so restoring would change
    // nothing and adds no entry.
    EXPECT_FALSE(open->restoreVersion(point.id)) << "nothing follows it";
    EXPECT_EQ(open->currentSeq(), 1);
    EXPECT_FALSE(open->restoreVersion("missing"));

    open->edit(addText(*open, "b"));
    open->edit(recolour(*open, 0, "#123456"));
    // Takes back both later edits in a single entry, which is why one undo is enough to return to
    // two elements.
    ASSERT_TRUE(open->restoreVersion(point.id));
    EXPECT_EQ(open->history().entries().back().label, "Volver a Antes");
    EXPECT_EQ(open->project()->elements.size(), 1u);
    ASSERT_TRUE(open->undo()) << "restoring is an ordinary edit";
    EXPECT_EQ(open->project()->elements.size(), 2u);

    open->renameVersion(point.id, "Primera");
    EXPECT_EQ(storedManifest(*open)["savePoints"][0]["label"], "Primera");
    open->deleteVersion(point.id);
    EXPECT_TRUE(open->savePoints().empty());
    // Deleting the save point removed its preview as well.
    EXPECT_TRUE(open->store().list("versions/").empty());
    open->deleteVersion(point.id);  // already gone: nothing happens
}

TEST_F(OpenProjectTest, ReopenOfAStoreWithoutDocumentIsNothing) {
    workspace.storeFor("empty");
    EXPECT_EQ(OpenProject::reopen(UnsavedLocation{}, options("empty")), nullptr);
    auto open = started();
    ProjectStore store = workspace.storeFor(open->project()->id);
    // Start had written both manifest and document, so this covers a store with a manifest alone,
    // where the first half had neither.
    store.remove(kDocumentEntry);
    EXPECT_EQ(reopened(*open), nullptr);
}

TEST_F(OpenProjectTest, TornLastLineIsSkippedAndTheNextAppendStartsCleanly) {
    auto open = started();
    open->edit(addText(*open, "a"));
    open->edit(addText(*open, "b"));
    ProjectStore store = workspace.storeFor(open->project()->id);
    // Half of a valid line, with no line end, so whatever is appended next would run on from it.
    const std::string full = historyLine(open->history().entries()[1]);
    // A crash in mid-append leaves part of a third line.
    store.append(kHistoryEntry, toBytes(full.substr(0, full.size() / 2)));

    auto again = reopened(*open);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->skippedLines(), 1u);
    EXPECT_EQ(again->currentSeq(), 2);
    // The torn piece has to go before this line is written. Otherwise the third opening would skip
    // the joined line, losing "c" and staying at entry 2.
    again->edit(addText(*again, "c"));
    auto third = reopened(*again);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->skippedLines(), 0u);
    EXPECT_EQ(third->currentSeq(), 3);
    EXPECT_EQ(third->project()->elements.size(), 3u);
}

TEST_F(OpenProjectTest, CrashBetweenDocumentAndManifestDoesNotReplayTwice) {
    auto open = started();
    open->edit(addText(*open, "a"));
    // Kept from before the flush, so its snapshotSeq is behind the document stored later.
    const Bytes staleManifest = *open->store().read(kManifestEntry);
    open->edit(addText(*open, "b"));
    open->flush();
    // The document was replaced, the manifest not yet.
    ProjectStore store = workspace.storeFor(open->project()->id);
    store.write(kManifestEntry, staleManifest);

    auto again = reopened(*open);
    ASSERT_TRUE(again);
    // Replaying the additions onto a document that already includes them would conflict, as an
    // element's id can be added only once; reopening must see how far the document really goes.
    EXPECT_EQ(*again->project(), *open->project());
}

TEST_F(OpenProjectTest, SetLocationChangesOnlyTheRunTimeState) {
    auto open = started();
    const Bytes document = *open->store().read(kDocumentEntry);
    open->setLocation(LocalLocation{"/tmp/x.murafel"});
    EXPECT_EQ(open->project()->storage, StorageLocation(LocalLocation{"/tmp/x.murafel"}));
    // No history entry is made, so a change of location cannot be undone and is not replayed.
    EXPECT_EQ(open->currentSeq(), 0);
    EXPECT_EQ(*open->store().read(kDocumentEntry), document);
}

TEST_F(OpenProjectTest, ConflictingEditChangesNothing) {
    auto open = started();
    open->edit(addText(*open, "a"));
    const Project before = *open->project();
    const Bytes log = *open->store().read(kHistoryEntry);
    // Adds an element whose id is already in the project. The op has to be refused before a line
    // is written, since a stored line that cannot be applied would come back at each replay.
    EXPECT_THROW(open->edit(ops::ElementAdd{open->project()->elements[0], 0}), OpConflictError);
    EXPECT_EQ(*open->project(), before);
    EXPECT_EQ(open->currentSeq(), 1);
    EXPECT_EQ(*open->store().read(kHistoryEntry), log);
}

}  // namespace
}  // namespace murafel
