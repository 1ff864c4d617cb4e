// The controller when storage goes wrong: the same project opened again mid-gesture, damaged or
// diverged working copies, a file that could not be written, a disk that fills up, a project
// whose document lacks what the members expect. Nothing the user made is lost, and no failure
// escapes into the event loop.

#include <gtest/gtest.h>

#include "document/history_log.h"
#include "editing/controller_fixtures.h"
#include "storage/container.h"
#include "storage/inventory.h"
#include "storage/simulated_disk.h"

namespace murafel {
namespace {

// Builds a move as a before/after pair: element 0 is copied, the copy gets the new x, and both
// pointers go into the update. The project's own element is not modified, because it is also the
// update's before value. The project must hold at least one element.
Op moveFirst(const Project& project, double x) {
    const ElementPtr before = project.elements[0];
    Element after = *before;
    after.box.x = x;
    return ops::ElementUpdate{before->id, before, share(after)};
}

std::vector<long long> seqsOf(const std::vector<HistoryEntry>& entries) {
    std::vector<long long> seqs;
    for (const auto& e : entries) seqs.push_back(e.seq);
    return seqs;
}

// Reads the history from the working copy's store rather than from the controller, so a test sees
// what has reached the disk. A store without a log gives an empty list.
std::vector<HistoryEntry> storedLog(FakeHost& host, const std::string& id) {
    const auto log = host.storeFor(id).read(kHistoryEntry);
    return log ? readHistoryLines(asText(*log)).entries : std::vector<HistoryEntry>{};
}

TEST_F(EditorControllerTest, OpeningTheOpenProjectsOwnFileMidGestureKeepsOneHistory) {
    controller->create();
    addText("a");
    host.dialogAnswers = {"/d/p.murafel"};
    ASSERT_TRUE(waitFor(controller->saveAs()));
    const std::string id = project().id;
    clock += 1s;
    // The merge key names the gesture and its element, so this entry stays open to further moves
    // for a while. The added text is seq 1 and this move is seq 2; creating and saving record no
    // entry.
    controller->edit(moveFirst(project(), 0.5), mergeKey("move", {project().elements[0]->id}));
    clock += 100ms;  // the drag can still merge when the file is opened again

    controller->openLocalFile("/d/p.murafel");
    ASSERT_FALSE(controller->state().error) << controller->state().errorText.value_or("");
    EXPECT_EQ(project().id, id);
    EXPECT_EQ(project().elements[0]->box.x, 0.5) << "the gesture is kept";
    const std::vector<long long> expected{1, 2};
    EXPECT_EQ(seqsOf(controller->historyEntries()), expected);
    EXPECT_EQ(seqsOf(storedLog(host, id)), expected) << "one entry per seq on disk";

    // The rename becomes seq 3, so the first undo must take back the name and the second the move.
    // If reopening had left two entries with the same seq, an undo could pick the wrong one.
    controller->renameProject("Otro nombre");
    controller->undo();
    controller->undo();
    EXPECT_EQ(project().name, "Sin título");
    EXPECT_NE(project().elements[0]->box.x, 0.5) << "undo picks the right entries";
}

TEST_F(EditorControllerTest, ADamagedWorkingCopyIsSetAsideAndTheFileOpens) {
    controller->create();
    addText("a");
    host.dialogAnswers = {"/d/p.murafel"};
    ASSERT_TRUE(waitFor(controller->saveAs()));
    const std::string id = project().id;
    // The controller goes away before the store is touched, so the project is no longer open and
    // the next controller has to read the altered copy from disk.
    controller.reset();
    ProjectStore store = host.storeFor(id);
    const Bytes document = *store.read(kDocumentEntry);
    // Half of a JSON object has no closing brace, so the document cannot be parsed. The file saved
    // earlier is still whole and supplies the project.
    store.write(kDocumentEntry, Bytes(document.begin(), document.begin() + document.size() / 2));

    controller = makeController();
    controller->openLocalFile("/d/p.murafel");
    ASSERT_FALSE(controller->state().error) << controller->state().errorText.value_or("");
    EXPECT_EQ(project().elements.size(), 1u);
    // The damaged copy is kept, never deleted, and the log says where it went.
    ASSERT_EQ(host.logged.size(), 1u);
    const std::string& line = host.logged[0];
    const auto at = line.find(host.workspace.damagedFolder().string());
    ASSERT_NE(at, std::string::npos) << line;
    // Cuts the path out of the log line, from the damaged folder up to the next space: a path at
    // 10 with a space at 42 gives substr(10, 32). If no space follows, the count runs past the end
    // and substr takes the rest. A folder path containing a space would be cut short.
    const std::string aside = line.substr(at, line.find(' ', at) - at);
    EXPECT_EQ(ProjectStore(aside).read(kDocumentEntry),
              Bytes(document.begin(), document.begin() + document.size() / 2));
}

TEST_F(EditorControllerTest, AWorkingCopyThatWentItsOwnWayIsKeptAsARecoveredProject) {
    controller->create();
    controller->renameProject("Disco");
    addText("común");
    host.dialogAnswers = {"/d/p.murafel"};
    ASSERT_TRUE(waitFor(controller->saveAs()));
    const std::string id = project().id;
    // The file holds two entries, the rename and the first text. This third one exists in the
    // working copy alone, which sets up the split.
    addText("solo en la copia");
    controller.reset();

    // Elsewhere, the file went on from the same point in another direction.
    {
        // A second workspace lets the same project id go on from the file without meeting this
        // host's working copy. Its edit also becomes the third entry and also lands at index 1, so
        // the two histories share two steps and then differ. The block ends before the file is
        // opened again, which closes this project and removes its folder.
        testing::TempFolder elsewhere;
        auto other = OpenProject::open(host.files["/d/p.murafel"], UnsavedLocation{},
                                       {Workspace(elsewhere.path()).storeFor(id), "0.1.3", {}});
        other->edit(ops::ElementAdd{share(makeTextElement("solo en el archivo")), 1});
        host.files["/d/p.murafel"] = other->pack();
    }

    controller = makeController();
    controller->openLocalFile("/d/p.murafel");
    ASSERT_FALSE(controller->state().error) << controller->state().errorText.value_or("");
    EXPECT_EQ(project().elements[1]->name, "solo en el archivo") << "the file takes the copy over";
    ASSERT_TRUE(controller->state().notice);
    EXPECT_NE(controller->state().notice->find("«Disco (copia recuperada)»"), std::string::npos);

    // The copy's edits are a project of their own, listed with the others.
    const auto inventory = waitFor(controller->loadInventory());
    // The recovered project is found by name because its id is not known in advance; the check
    // below shows that it differs from the original id.
    const auto recovered =
        std::find_if(inventory.begin(), inventory.end(),
                     [](const InventoryEntry& e) { return e.name == "Disco (copia recuperada)"; });
    ASSERT_NE(recovered, inventory.end());
    EXPECT_NE(recovered->projectId, id);
    controller->openKnown(*recovered);
    ASSERT_FALSE(controller->state().error) << controller->state().errorText.value_or("");
    EXPECT_EQ(project().name, "Disco (copia recuperada)");
    ASSERT_EQ(project().elements.size(), 2u);
    EXPECT_EQ(project().elements[1]->name, "solo en la copia");
    // Four entries: the rename to Disco, the shared text, the copy's own text, and the rename that
    // marks the project as recovered.
    EXPECT_EQ(controller->historyEntries().size(), 4u) << "its whole history, and the rename";
    controller->undo();
    EXPECT_EQ(project().name, "Disco") << "the rename is a step like any other";
}

TEST_F(EditorControllerTest, ASavePointWhoseFileWriteFailedWritesTheFileNextTime) {
    controller->create();
    host.dialogAnswers = {"/d/p.murafel"};
    ASSERT_TRUE(waitFor(controller->saveAs()));
    addText("a");
    host.writeFails = true;
    EXPECT_EQ(waitFor(controller->pressSave()), EditorController::SaveOutcome::Failed);
    host.writeFails = false;
    // The count is taken after the failed press, so the checks below do not depend on whether a
    // failed write is counted.
    const int writes = host.fileWrites;
    EXPECT_EQ(waitFor(controller->pressSave()), EditorController::SaveOutcome::SavePointMarked)
        << "the file is still behind: it is written now";
    EXPECT_EQ(host.fileWrites, writes + 1);
    // Checks the file's own content: its document is replayed with its history from the snapshot's
    // seq, so the element has to be found there and not just in the controller's state.
    const ProjectBundle file = unpack(host.files["/d/p.murafel"]);
    EXPECT_EQ(replayHistory(file.document, file.history, file.manifest.snapshotSeq).elements.size(),
              1u);
    EXPECT_EQ(file.manifest.savePoints.size(), controller->state().savePoints.size());
    EXPECT_EQ(waitFor(controller->pressSave()), EditorController::SaveOutcome::NothingChanged);
    EXPECT_EQ(host.fileWrites, writes + 1);
}

TEST_F(EditorControllerTest, AnEditThatCannotBeStoredShowsWhatIsStoredAndWhy) {
    testing::SimulatedDisk disk;
    FakeHost diskHost("/datos", disk);
    // This controller runs on the simulated disk but reads the fixture's clock, so advancing that
    // clock moves its time too.
    EditorController c(
        diskHost, "0.1.3", std::make_unique<ManualTimer>(), [this] { return clock; },
        std::make_unique<ManualTimer>());
    c.create();
    clock += 1s;
    c.edit(ops::ElementAdd{share(makeTextElement("a")), 0});
    const ProjectPtr stored = c.state().project;
    // So little space leaves no room for the next entry. The edit must then fall back to the
    // stored project: the same content as before, one entry in the history, and the disk's reason
    // in the error detail.
    disk.setSpaceLeft(10);
    clock += 1s;
    c.edit(ops::ElementAdd{share(makeTextElement("b")), 1});
    ASSERT_TRUE(c.state().error);
    EXPECT_NE(c.state().error->detail.find("no queda espacio en el disco"), std::string::npos)
        << c.state().error->detail;
    EXPECT_EQ(*c.state().project, *stored);
    EXPECT_EQ(c.historyEntries().size(), 1u);
    disk.setSpaceLeft(std::nullopt);
    clock += 1s;
    // Index 1 is right because the text that failed was dropped, leaving one element. The
    // successful edit also clears the earlier error.
    c.edit(ops::ElementAdd{share(makeTextElement("c")), 1});
    EXPECT_FALSE(c.state().error);
    EXPECT_EQ(c.state().project->elements.size(), 2u);
}

TEST_F(EditorControllerTest, AGestureIsWrittenOnceItCanNoLongerMerge) {
    controller->create();
    addText("a");
    const std::string id = project().id;
    controller->edit(moveFirst(project(), 0.3), mergeKey("move", {project().elements[0]->id}));
    EXPECT_EQ(storedLog(host, id).size(), 1u) << "still merging";
    ASSERT_TRUE(commitTimer->active());
    EXPECT_EQ(commitTimer->lastDelay, kMergeWindow);
    // Time and timer are separate here: firing does not advance the clock, so both steps are
    // needed. The clock stops exactly one merge window after the edit, and at that edge the entry
    // already counts as final.
    clock += kMergeWindow;
    commitTimer->fire();
    EXPECT_EQ(storedLog(host, id).size(), 2u);
    EXPECT_FALSE(commitTimer->active()) << "nothing left to write";
}

TEST_F(EditorControllerTest, AProjectOpenInOneWindowCannotBeWrittenFromAnother) {
    controller->create();
    addText("a");
    host.dialogAnswers = {"/d/p.murafel"};
    ASSERT_TRUE(waitFor(controller->saveAs()));
    const std::string id = project().id;

    auto other = makeController();
    // The entry is filled in by hand so that the second window can try to open or delete the
    // project without loading an inventory first.
    InventoryEntry known;
    known.projectId = id;
    known.name = "p";
    known.copies.workspace = true;
    known.copies.localPath = "/d/p.murafel";
    // Three routes to the same working copy: through its file, through the inventory, and through
    // deletion. Each must be refused with the same headline and leave the second window without a
    // project.
    const std::function<void()> attempts[] = {
        [&] { other->openLocalFile("/d/p.murafel"); },
        [&] { other->openKnown(known); },
        [&] {
            other->deleteProject(known,
                                 DeleteChoices{.workspace = true, .local = false, .drive = false});
        },
    };
    for (const auto& attempt : attempts) {
        attempt();
        ASSERT_TRUE(other->state().error);
        EXPECT_EQ(other->state().error->headline, "Este proyecto ya está abierto");
        EXPECT_FALSE(other->state().project);
    }
    EXPECT_TRUE(host.storeFor(id).read(kDocumentEntry)) << "the copy was not deleted";

    // Once the first window lets it go, the second opens it with every edit.
    controller->create();
    // Creating another project in the first window releases this one, so the same entry that was
    // refused above now opens.
    other->openKnown(known);
    ASSERT_FALSE(other->state().error);
    EXPECT_EQ(other->state().project->elements.size(), 1u);
}

TEST_F(EditorControllerTest, NoFailureEscapesIntoTheEventLoop) {
    // A working copy whose document lost its primary artboard, and dialogs that fail.
    controller->create();
    addText("a");
    const std::string id = project().id;
    controller.reset();
    ProjectStore store = host.storeFor(id);
    Json document = parseJson(asText(*store.read(kDocumentEntry)));
    // The id matches no artboard, yet the JSON stays valid. The project therefore still opens, and
    // the trouble shows up later, in the members that need the primary artboard.
    document["primaryArtboardId"] = "ninguno";
    store.write(kDocumentEntry, toBytes(dumpCompact(document)));
    controller = makeController();
    InventoryEntry known;
    known.projectId = id;
    known.name = "x";
    controller->openKnown(known);
    ASSERT_TRUE(controller->state().project);
    host.dialogsFail = true;
    host.files["/d/imagen.png"] = toBytes("IMG 10x10");

    const ArtboardFormat& square = artboardFormats().front();
    const struct {
        const char* name;
        std::function<void()> call;
    } members[] = {
        {"addArtboard", [&] { controller->addArtboard(square); }},
        {"addImageAt",
         [&] {
             controller->addImageAt("/d/imagen.png", Point{0.5, 0.5});
         }},
        {"addImage", [&] { controller->addImage(); }},
        {"addBackgroundImage", [&] { controller->addBackgroundImage(project().artboards[0]->id); }},
        {"openFile", [&] { controller->openFile(); }},
        {"saveAs", [&] { controller->saveAs(); }},
        {"updateArtboard",
         [&] {
             // Here the failure comes from the caller's own callback, and it must end up in the
             // state like the others.
             controller->updateArtboard(project().artboards[0]->id, [](Artboard&) {
                 throw std::runtime_error("cambio imposible");
             });
         }},
    };
    // No wait comes between the call and the checks, so the error must be in the state when the
    // call returns. Busy must be false again too, or a failed action would leave the editor
    // looking occupied.
    for (const auto& m : members) {
        SCOPED_TRACE(m.name);
        EXPECT_NO_THROW(m.call());
        EXPECT_TRUE(controller->state().error);
        EXPECT_FALSE(controller->state().busy);
    }
}

}  // namespace
}  // namespace murafel
