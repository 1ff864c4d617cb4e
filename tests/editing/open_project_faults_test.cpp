// What a project does when the disk fails under it: a full disk in the middle of a line, a
// truncation that cannot be undone, a take-over that runs out of space, files whose manifest
// points where it should not. Whatever fails, memory shows what the disk holds and the stored
// project stays readable.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <thread>

#include "document/history_log.h"
#include "editing/open_project.h"
#include "model/json.h"
#include "storage/simulated_disk.h"
#include "temp_folder.h"

namespace murafel {
namespace {

using namespace std::chrono_literals;
using testing::SimulatedDisk;
using testing::TempFolder;

// The index is the current number of elements, so the new text goes at the end. It is read from
// the project as it stands, so each op has to be built just before its own edit.
Op addText(const OpenProject& open, const std::string& text) {
    return ops::ElementAdd{share(makeTextElement(text)),
                           static_cast<long long>(open.project()->elements.size())};
}

// Changes a copy and leaves the shared element alone, since the op carries both sides: the element
// as it was and as it becomes. Works on text elements only; for another body std::get throws.
Op recolour(const OpenProject& open, std::size_t index, const std::string& color) {
    const ElementPtr& before = open.project()->elements[index];
    Element after = *before;
    std::get<TextBody>(after.body).style.paint = SolidPaint{color};
    return ops::ElementUpdate{before->id, before, share(after)};
}

// The project's memory, as a whole, to compare before and after a failure.
struct Snapshot {
    Project project;
    History history;
    std::size_t flushed;
    std::vector<SavePoint> savePoints;
    // Defaulted, so all four members take part: a field added here is compared without further
    // work.
    bool operator==(const Snapshot&) const = default;
};
Snapshot snapshotOf(const OpenProject& open) {
    // Copies the project and the history instead of keeping pointers, so later edits cannot change
    // a snapshot already taken.
    return {*open.project(), open.history(), open.flushedCount(), open.savePoints()};
}

class OpenProjectFaults : public ::testing::Test {
  public:
    // Moves only when a test adds to it, so merge windows and time stamps do not depend on how
    // fast the test runs.
    Time clock = Time{} + 1'700'000'000'000ms;

    OpenProjectOptions options(const Workspace& workspace, const std::string& id) {
        // The lambda reads the fixture's clock through this, so a project already open sees every
        // later step of it. The fixture must therefore outlive the projects it starts.
        return {workspace.storeFor(id), "0.1.3", [this] { return clock; }};
    }
    std::unique_ptr<OpenProject> started(const Workspace& workspace) {
        Project p = newProject({.now = clock});
        // Copied before the move: the order in which the arguments below are evaluated is not
        // fixed, and p may already be empty when the options are built.
        const std::string id = p.id;
        return OpenProject::start(std::move(p), options(workspace, id));
    }
    std::unique_ptr<OpenProject> reopened(const Workspace& workspace, const OpenProject& open) {
        // The new project is built from the store alone, while the first may still be open;
        // whatever the two agree on has therefore reached the disk.
        return OpenProject::reopen(UnsavedLocation{}, options(workspace, open.project()->id));
    }
};

#ifndef _WIN32
// A real file-size limit for this process: writes past it fail with EFBIG part-way, as on a
// full disk, instead of killing the process.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Ignored before the limit is lowered. SIGXFSZ ends the process by default, so in the
        // other order a write in between could kill the test run.
        previousHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit goes down. The hard limit stays as it was, which lets the destructor
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The reverse of the constructor's order: the limit is lifted while the signal is still
        // ignored, so the default action never meets the lowered limit.
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit saved_{};
    sighandler_t previousHandler_{};
};

TEST_F(OpenProjectFaults, AnAppendThatFailsPartWayLeavesTheLogAndTheProjectAsTheyWere) {
    TempFolder folder;
    const Workspace workspace(folder.path());
    auto open = started(workspace);
    for (const char* text : {"a", "b", "c"}) open->edit(addText(*open, text));
    // None of the three edits has a merge key, so their lines are already stored; these bytes are
    // what the log must go back to after each failure.
    const Bytes log = *open->store().read(kHistoryEntry);
    const Snapshot before = snapshotOf(*open);
    {
        // Room for a piece of the next line only.
        const FileSizeLimit limit(log.size() + 40);
        clock += 1s;
        // Without a merge key the line is written inside edit itself, so the error reaches the
        // caller there and not at some later flush.
        EXPECT_THROW(open->edit(addText(*open, "d")), StoreError);
        EXPECT_EQ(snapshotOf(*open), before) << "the failed edit is not applied in memory";
        // An undo is stored as a line of its own, so it meets the same limit as an edit.
        EXPECT_THROW(open->undo(), StoreError);
        EXPECT_EQ(snapshotOf(*open), before) << "nor is an undo that could not be stored";
        EXPECT_EQ(*open->store().read(kHistoryEntry), log) << "the stored log is exactly as it was";
    }
    clock += 1s;
    open->edit(addText(*open, "e"));
    auto again = reopened(workspace, *open);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->skippedLines(), 0u);
    // Three lines from before and one for "e". Neither the failed edit nor the failed undo used up
    // a number.
    EXPECT_EQ(again->currentSeq(), 4);
    EXPECT_EQ(again->history(), open->history());
    EXPECT_EQ(again->project()->elements, open->project()->elements);
}
#endif

TEST_F(OpenProjectFaults, ATornAppendThatCannotBeTakenBackIsRewrittenBeforeTheNextLine) {
    SimulatedDisk disk;
    const Workspace workspace("/datos", disk);
    auto open = started(workspace);
    open->edit(addText(*open, "a"));
    const Snapshot before = snapshotOf(*open);
    // Thirty bytes take the beginning of the next line but not all of it, and with truncation
    // failing too, that piece stays at the end of the log. This is why only memory is compared
    // while the disk is failing, not the stored bytes as in the test above.
    disk.setSpaceLeft(30);
    disk.setTruncateFails(true);
    EXPECT_THROW(open->edit(addText(*open, "b")), StoreError);
    EXPECT_EQ(snapshotOf(*open), before);
    disk.setSpaceLeft(std::nullopt);
    disk.setTruncateFails(false);
    // The first write after the failure has to get rid of the torn piece. Appended straight after
    // it, the line for "c" would run on from the piece and be unreadable at the next opening.
    open->edit(addText(*open, "c"));
    auto again = reopened(workspace, *open);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->skippedLines(), 0u) << "the torn piece is gone";
    EXPECT_EQ(again->history(), open->history());
    EXPECT_EQ(again->project()->elements, open->project()->elements);
}

TEST_F(OpenProjectFaults, AMergeWhoseRewriteFailsLeavesTheStoredEntryInPlace) {
    SimulatedDisk disk;
    const Workspace workspace("/datos", disk);
    auto open = started(workspace);
    open->edit(addText(*open, "a"));
    const std::string key = mergeKey("color", {open->project()->elements[0]->id});
    // With a merge key the entry waits in memory, because a following step could still change it.
    open->edit(recolour(*open, 0, "#111111"), {.mergeKey = key});
    clock += 700ms;
    // After the 700 ms the entry counts as final for writing, so save stores it as the second
    // line, though a step with the same key can still be absorbed.
    open->save();
    const Bytes log = *open->store().read(kHistoryEntry);
    const Snapshot before = snapshotOf(*open);
    disk.setSpaceLeft(10);
    // Absorbing this step means taking the stored entry out of the log, which rewrites the file,
    // and ten bytes are too few for that. The old log must stay until its replacement is complete.
    EXPECT_THROW(open->edit(recolour(*open, 0, "#222222"), {.mergeKey = key}), StoreError);
    EXPECT_EQ(snapshotOf(*open), before);
    EXPECT_EQ(*open->store().read(kHistoryEntry), log);
    disk.setSpaceLeft(std::nullopt);
    open->edit(recolour(*open, 0, "#333333"), {.mergeKey = key});
    // The merged entry is waiting in memory again; without the flush the reopened history would be
    // one entry short.
    open->flush();
    auto again = reopened(workspace, *open);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->history(), open->history());
}

TEST_F(OpenProjectFaults, ASavePointWhoseManifestCannotBeWrittenIsNotMade) {
    SimulatedDisk disk;
    const Workspace workspace("/datos", disk);
    auto open = started(workspace);
    open->edit(addText(*open, "a"));
    open->flush();
    const Snapshot before = snapshotOf(*open);
    // Enough for the preview, not for the manifest after it.
    disk.setSpaceLeft(4);
    // The preview is exactly the four bytes of "WEBP", so it is stored and the manifest fails
    // next. The save point must then be dropped from memory and its preview removed from the
    // store, or an image no save point names would be left behind.
    EXPECT_THROW(open->saveVersion("Uno", {.preview = PreviewImage{toBytes("WEBP"), "webp"}}),
                 StoreError);
    disk.setSpaceLeft(std::nullopt);
    EXPECT_EQ(snapshotOf(*open), before);
    EXPECT_TRUE(open->store().list("versions/").empty()) << "the preview of a save point not made";
    EXPECT_TRUE(open->saveVersion("Uno")) << "the retry makes it";
}

// ---- numbering ----

ProjectBundle bundleWith(const Project& document, long long snapshotSeq,
                         std::vector<HistoryEntry> history) {
    ProjectBundle bundle;
    bundle.manifest.projectId = document.id;
    // May be higher than the last seq in the history; the numbering test depends on that mismatch.
    bundle.manifest.snapshotSeq = snapshotSeq;
    bundle.document = storedForm(document);
    bundle.history = std::move(history);
    return bundle;
}

// The next number is one above the larger of the snapshot and the log: with a snapshot at 17 and a
// log ending at 5, or none, it is 18. Counting on from the log would give 6, and since reopening
// replays only what comes after 17, the new element would disappear.
TEST_F(OpenProjectFaults, SequenceNumbersNeverGoBackPastTheSnapshot) {
    // A container whose log is missing, or shorter than the document it comes with (lines lost
    // in a crash): new entries must follow the snapshot, or replaying skips them.
    Project p = newProject({.now = clock});
    const ElementPtr text = share(makeTextElement("t"));
    // Both sides of each update are empty, so these entries change nothing in the project; only
    // their numbers 1 to 5 matter here.
    const std::vector<HistoryEntry> fiveEntries = [&] {
        std::vector<HistoryEntry> entries;
        for (long long seq = 1; seq <= 5; ++seq)
            entries.push_back(
                {seq, clock, EntryKind::Do, "Paso", ops::ProjectUpdate{{}, {}}, {}, {}});
        return entries;
    }();
    const struct {
        const char* name;
        std::vector<HistoryEntry> history;
    } cases[] = {{"no history", {}}, {"a history shorter than the snapshot", fiveEntries}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const Workspace workspace(folder.path());
        auto open = OpenProject::fromBundle(bundleWith(p, 17, c.history), UnsavedLocation{},
                                            options(workspace, p.id));
        EXPECT_EQ(open->currentSeq(), 17);
        open->edit(ops::ElementAdd{text, 0});
        EXPECT_EQ(open->history().entries().back().seq, 18);
        auto again = reopened(workspace, *open);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->project()->elements.size(), 1u) << "the new entry is replayed";
        EXPECT_EQ(again->currentSeq(), 18);
    }
}

// ---- previews ----

TEST_F(OpenProjectFaults, APreviewFieldCanNeverRemoveAnImage) {
    TempFolder folder;
    const Workspace workspace(folder.path());
    auto open = started(workspace);
    open->putAsset("imagen000000001", toBytes("portada"));
    open->saveVersion("Uno");
    // A manifest written by someone else names an image as a save point's preview.
    Json manifest = parseJson(asText(*open->store().read(kManifestEntry)));
    manifest["savePoints"][0]["preview"] = "assets/imagen000000001";
    // A copy of the store still writes to the same project, so the altered manifest is what the
    // next opening reads.
    ProjectStore store = open->store();
    store.write(kManifestEntry, toBytes(dumpIndented(manifest)));

    auto again = reopened(workspace, *open);
    ASSERT_TRUE(again);
    // The path lies outside versions/, so reopening drops the field but keeps the save point
    // itself.
    EXPECT_FALSE(again->savePoints()[0].preview);
    EXPECT_FALSE(again->readVersionPreview(again->savePoints()[0].id));
    // Deleting a save point also removes its preview file. Had the foreign path been kept, this
    // call would delete the image that the last line reads.
    again->deleteVersion(again->savePoints()[0].id);
    EXPECT_EQ(again->readAsset("imagen000000001"), toBytes("portada"));
}

// ---- taking a container over ----

TEST_F(OpenProjectFaults, ATakeOverThatRunsOutOfSpaceLeavesNothingBehind) {
    SimulatedDisk disk;
    const Workspace workspace("/datos", disk);
    Project p = newProject({.now = clock});
    ProjectBundle bundle = bundleWith(p, 0, {});
    bundle.document.assets = Shared<AssetMap>::make(AssetMap{});
    // 4096 bytes against the 1000 left on the disk below: the image cannot fit, so the take-over
    // is sure to fail before it is complete.
    bundle.assets.emplace_back("imagen000000001", Bytes(4096, 1));

    // A project this device has never seen: no empty folder is left.
    disk.setSpaceLeft(1000);
    EXPECT_THROW(OpenProject::fromBundle(bundle, UnsavedLocation{}, options(workspace, p.id)),
                 StoreError);
    disk.setSpaceLeft(std::nullopt);
    EXPECT_TRUE(workspace.listWorkspaces().empty());

    // A project with a working copy: the copy stays exactly as it was.
    auto open = OpenProject::start(p, options(workspace, p.id));
    // Gives the copy an element and an asset that the bundle lacks, so a half-done take-over would
    // show as a difference.
    open->edit(ops::ElementAdd{share(makeTextElement("mía")), 0});
    open->putAsset("solo0000000copia", toBytes("de la copia"));
    open->close();
    // Taken after close and before the project is released, as the state the failed take-over must
    // leave on disk.
    const Project mine = *open->project();
    open.reset();
    disk.setSpaceLeft(1000);
    EXPECT_THROW(OpenProject::fromBundle(bundle, UnsavedLocation{}, options(workspace, p.id)),
                 StoreError);
    disk.setSpaceLeft(std::nullopt);
    auto again = OpenProject::reopen(UnsavedLocation{}, options(workspace, p.id));
    ASSERT_TRUE(again);
    EXPECT_EQ(storedForm(*again->project()), storedForm(mine));

    // With room, the take-over keeps what only the copy had, as before.
    again.reset();
    auto taken = OpenProject::fromBundle(bundle, UnsavedLocation{}, options(workspace, p.id));
    EXPECT_EQ(taken->readAsset("imagen000000001"), Bytes(4096, 1));
    // The bundle knows nothing of this image; it has to be carried over from the replaced copy.
    EXPECT_EQ(taken->readAsset("solo0000000copia"), toBytes("de la copia"));
    // One folder only: neither the failed attempts nor the successful one left a second one beside
    // it.
    EXPECT_EQ(workspace.listWorkspaces(), std::vector<std::string>{p.id});
}

TEST_F(OpenProjectFaults, ImagesInSubFoldersSurviveARoundTrip) {
    TempFolder folder;
    const Workspace workspace(folder.path());
    Project p = newProject({.now = clock});
    AssetMap assets;
    // The id itself holds a slash, so its path inside the container is assets/sub/x.png, one
    // folder deeper than usual.
    assets["sub/x.png"] = AssetPtr::make(
        Asset{"sub/x.png", "assets/sub/x.png", "image/png", 1, 1, 3, UserFileSource{"x.png"}});
    p.assets = Shared<AssetMap>::make(std::move(assets));
    p.elements = ElementList({share(makeImageElement("sub/x.png", 1, 1))});
    Manifest manifest;
    manifest.projectId = p.id;
    const Bytes file =
        pack(manifest, storedForm(p), {}, {{"sub/x.png", toBytes("png")}}, std::nullopt, {});

    auto open = OpenProject::open(file, UnsavedLocation{}, options(workspace, p.id));
    const ProjectBundle back = unpack(open->pack());
    // The whole list is compared, so a name shortened to "x.png" or an image missed in the
    // sub-folder makes the test fail.
    EXPECT_EQ(readAll(back.assets), (NamedBytes{{"sub/x.png", toBytes("png")}}));
}

}  // namespace
}  // namespace murafel

namespace murafel {
namespace {

TEST_F(OpenProjectFaults, AContainerBuiltOffTheEditingThreadIsTheProjectAsItWasTaken) {
    TempFolder folder;
    const Workspace workspace(folder.path());
    auto open = started(workspace);
    open->putAsset("imagen000000001", Bytes(100000, 3));
    open->edit(
        ops::AssetAdd{AssetPtr::make(Asset{"imagen000000001", "assets/imagen000000001", "image/png",
                                           1, 1, 100000, UserFileSource{"x.png"}})});
    // Every third edit (i = 0, 3, 6 and so on) has a key and the two after it have none, so the
    // history holds entries that waited in memory as well as entries written at once.
    for (int i = 0; i < 50; ++i) {
        clock += 100ms;
        open->edit(addText(*open, "t" + std::to_string(i)),
                   {.mergeKey = i % 3 ? std::nullopt : std::optional<std::string>("k")});
    }
    open->edit(ops::ElementAdd{share(makeImageElement("imagen000000001", 1, 1)),
                               static_cast<long long>(open->project()->elements.size())});
    // This copy, the history and the pack source are taken with no edit between them, so all three
    // describe the same moment.
    const Project taken = *open->project();
    const auto takenHistory = open->history().entries();
    const PackSource source = open->packSource();
    Bytes container;
    // The thread touches only source and container, never the open project, which stays with the
    // editing thread. The container must not be read here before the join.
    std::thread packing([&] { container = packFrom(source); });
    // Editing goes on meanwhile, merges that rewrite the log included.
    const std::string key = mergeKey("color", {open->project()->elements[0]->id});
    // The two colours alternate, so each step really changes element 0, which is the text "t0";
    // the image was added last.
    for (int i = 0; i < 200; ++i) {
        clock += 10ms;
        open->edit(recolour(*open, 0, i % 2 ? "#111111" : "#222222"), {.mergeKey = key});
    }
    packing.join();
    const ProjectBundle bundle = unpack(container);
    EXPECT_EQ(bundle.history, takenHistory);
    // The packed document may be older than its history, so the state is rebuilt by replaying the
    // entries after the snapshot instead of comparing the document directly.
    EXPECT_EQ(replayHistory(bundle.document, bundle.history, bundle.manifest.snapshotSeq).elements,
              taken.elements);
    EXPECT_EQ(readAll(bundle.assets), (NamedBytes{{"imagen000000001", Bytes(100000, 3)}}));
}

}  // namespace
}  // namespace murafel
