/*
 * Drives the controller through whole user actions, such as creating, editing, exporting, saving,
 * opening and deleting, against a fake host that keeps files, dialog answers and recent entries in
 * memory. A typical test queues the dialog answers, calls the controller, then compares its
 * published state and history with what the host recorded. Results that arrive later go through
 * waitFor, while time moves when a test advances the clock or fires a timer. A project has to be
 * open before project() is used. Tests that reopen a project from disk first destroy the
 * controller or create another project, so that the working copy is released.
 */
#include "editing/editor_controller.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "document/history_log.h"
#include "editing/controller_fixtures.h"
#include "storage/container.h"

namespace murafel {
namespace {

using namespace std::chrono_literals;

TEST_F(EditorControllerTest, CreatePublishesANamedProjectAndRemembersIt) {
    EXPECT_FALSE(controller->state().project);
    controller->create(findArtboardFormat("9-16"));
    ASSERT_TRUE(controller->state().project);
    EXPECT_EQ(project().name, "Sin título");
    EXPECT_EQ(project().artboards[0]->name, "Stories y Reels · 9:16");
    EXPECT_FALSE(controller->state().busy);
    EXPECT_EQ(controller->activeArtboard()->id, project().primaryArtboardId);
    ASSERT_EQ(host.storedRecents.size(), 1u);
    // A project that has not been saved to a file is remembered by its working copy; saving it
    // under a path changes this location.
    EXPECT_EQ(host.storedRecents[0].location, RecentLocation(RecentInWorkspace{}));

    controller->create();
    EXPECT_EQ(project().name, "Sin título 2") << "names of recent projects are taken";
}

TEST_F(EditorControllerTest, EditingHelpers) {
    controller->create();
    const long long revision = controller->revision();

    // The blanks are trimmed away and the name becomes empty, which differs from the default name
    // and so records entry 1. The empty string that follows gives the same result, so nothing is
    // recorded.
    controller->renameProject("   ");
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(project().name, std::nullopt) << "blanks only clear the name";
    controller->renameProject("");
    EXPECT_EQ(entries(), 1u) << "renaming to the current name records nothing";
    controller->renameProject("  Disco  ");
    EXPECT_EQ(project().name, "Disco");
    EXPECT_GT(controller->revision(), revision);

    // The changes come 200 ms apart and merge into one entry that keeps the last value. With the
    // two renames that recorded something, the count is 2 + 1 = 3, and the loop ends at 6000.
    for (double loop : {3000.0, 4000.0, 6000.0}) {
        clock += 200ms;
        controller->setLoopDuration(loop);
    }
    EXPECT_EQ(entries(), 3u) << "one entry for the whole run of loop changes";
    EXPECT_EQ(controller->historyEntries().back().label, "Editar proyecto");
    EXPECT_EQ(project().loopDurationMs, 6000);

    controller->addArtboard(*findArtboardFormat("16-9"));
    const std::string secondary = project().artboards[1]->id;
    EXPECT_EQ(controller->activeArtboard()->id, secondary);
    EXPECT_EQ(project().artboards[1]->name, "Banner / YouTube · 16:9");
    // Removing the primary artboard is ignored, so both remain. Removing the secondary works, and
    // because it was the active one, the primary becomes active again.
    controller->removeArtboard(project().primaryArtboardId);
    EXPECT_EQ(project().artboards.size(), 2u) << "the primary stays";
    controller->removeArtboard(secondary);
    EXPECT_EQ(controller->historyEntries().back().label,
              "Eliminar formato Banner / YouTube · 16:9");
    EXPECT_EQ(controller->activeArtboard()->id, project().primaryArtboardId);
}

// Which artboard an export draws is the export part's (tests/editing/parts); the controller
// runs it as a task of the open project.
TEST_F(EditorControllerTest, ExportIsATaskOfTheOpenProject) {
    ExportRequest request;
    request.format = "png";
    request.ratio = {16, 9};
    request.orientation = Orientation::Horizontal;
    EXPECT_EQ(waitFor(controller->exportArtboard(request, "Banner 1920×1080")), std::nullopt)
        << "no project, nothing to export";
    EXPECT_TRUE(host.exportedArtboards.empty());

    controller->create();
    // The dialog answer is a folder, and the exported file's name is added to it to form the path
    // checked below.
    host.dialogAnswers = {std::string("/exportes")};
    const auto derived = waitFor(controller->exportArtboard(request, "Banner 1920×1080"));
    ASSERT_TRUE(derived);
    EXPECT_EQ(derived->path, "/exportes/salida.png");
    EXPECT_EQ(entries(), 0u) << "exporting is not an edit";

    host.dialogAnswers = {std::nullopt};
    EXPECT_EQ(waitFor(controller->exportArtboard(request, "Banner 1920×1080")), std::nullopt);
    EXPECT_FALSE(controller->state().error) << "a cancelled folder choice is no failure";

    // A failed export returns nullopt, just as a cancelled one does. The error text is what tells
    // them apart, and busy must be released in both cases.
    host.exportFails = true;
    EXPECT_EQ(waitFor(controller->exportArtboard(request, "Banner 1920×1080")), std::nullopt);
    ASSERT_TRUE(controller->state().errorText);
    EXPECT_EQ(*controller->state().errorText, "No se pudo escribir /sin/permiso.png");
    EXPECT_FALSE(controller->state().busy);
}

TEST_F(EditorControllerTest, EditConflictBecomesTheErrorAndTheQueueGoesOn) {
    controller->create();
    addText("a");
    const ElementPtr a = project().elements[0];
    // The element is already in the project, so adding it again conflicts. The edit is refused and
    // shown as an error, and the next valid edit goes through and clears it: a and b make two
    // elements.
    controller->edit(ops::ElementAdd{a, 0});
    ASSERT_TRUE(controller->state().error);
    EXPECT_EQ(controller->state().error->headline, "Ese cambio no se ha podido aplicar");
    EXPECT_EQ(controller->state().error->action, "retry");
    addText("b");
    EXPECT_EQ(project().elements.size(), 2u);
    EXPECT_FALSE(controller->state().error);
}

TEST_F(EditorControllerTest, UserMessages) {
    const std::string generic =
        "No se ha podido completar la acción. Tu trabajo sigue guardado: los cambios se escriben "
        "en cuanto los haces, no al cerrar.";
    // A message is trimmed and appended in parentheses if it is a single line of at most 120
    // characters. Thus 120 are shown, while 121, a line break or nothing but blanks leave the
    // generic text alone.
    const struct {
        std::string message;
        std::string detail;
    } cases[] = {
        {"  Disco lleno  ", generic + " (Disco lleno)"},
        {std::string(120, 'x'), generic + " (" + std::string(120, 'x') + ")"},
        {std::string(121, 'x'), generic},
        {"dos\nlíneas", generic},
        {"   ", generic},
    };
    for (const auto& c : cases) {
        const UserMessage m = userMessageFor(c.message);
        EXPECT_EQ(m.headline, "Algo ha fallado");
        EXPECT_EQ(m.detail, c.detail);
        EXPECT_EQ(m.action, "retry");
    }
    const CorruptFileError corrupt("falta manifest.json");
    // A corrupt file gets its own text and the action "none", where the general messages offer
    // "retry".
    EXPECT_EQ(userMessageFor(corrupt),
              (UserMessage{"Este proyecto no se puede abrir",
                           "El archivo está dañado o incompleto. Si lo tienes en Drive, prueba a "
                           "abrirlo desde ahí: esa copia es independiente.",
                           "none"}));
}

TEST_F(EditorControllerTest, ImageNames) {
    // A file name is kept when it could mean something to the user. Digits alone, or 16 or more
    // hex digits and dashes, become "Imagen": the 16 digits of the third case are replaced, while
    // the 15 characters of the fifth are kept. A missing extension, one as long as "tiffff" or an
    // empty stem gives "Imagen" too. Backslashes also count as separators.
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/fotos/IMG_2024_07x.jpeg", "IMG_2024_07x.jpeg"},
        {"/fotos/20240501.jpg", "Imagen"},
        {"/fotos/0123456789abcdef.png", "Imagen"},
        {"/fotos/0123-4567-89ab-cdef.png", "Imagen"},
        {"/fotos/012345678-abcde.png", "012345678-abcde.png"},  // 15 characters
        {"/fotos/portada.tiffff", "Imagen"},
        {"/fotos/portada", "Imagen"},
        {"/fotos/.png", "Imagen"},
        {"C:\\fotos\\Portada final.webp", "Portada final.webp"},
    };
    for (const auto& c : cases) EXPECT_EQ(imageNameFromFile(c.path), c.name) << c.path;
}

TEST_F(EditorControllerTest, AddingImages) {
    controller->create();
    // The fake host reads the size from this text, which is why the asset is expected to be 200
    // wide. The other file does not have this form and fails to decode.
    host.files["/f/portada.png"] = toBytes("IMG 200x100");
    host.files["/f/roto.png"] = toBytes("not an image");

    host.dialogAnswers = {"/f/roto.png"};
    controller->addImage();
    ASSERT_TRUE(controller->state().error);
    EXPECT_NE(controller->state().error->detail.find("(Esa imagen no se pudo decodificar)"),
              std::string::npos);
    // The failed image must leave no asset behind, or the project would carry a picture that
    // cannot be drawn.
    EXPECT_TRUE(project().assets->empty());

    controller->addImageAt("/f/portada.png", Point{0.25, 0.25});
    ASSERT_FALSE(controller->state().error);
    ASSERT_EQ(project().assets->size(), 1u);
    const Asset& asset = *project().assets->begin()->second;
    EXPECT_EQ(asset.width, 200);
    EXPECT_EQ(asset.mimeType, "image/png");
    EXPECT_EQ(asset.source, AssetSource(UserFileSource{"portada.png"}));
    EXPECT_TRUE(host.images.count(asset.id));
    EXPECT_EQ(entries(), 2u) << "the asset and the element are two steps";
    const Element& image = *project().elements[0];
    EXPECT_EQ(image.name, "portada.png");
    // The point given is the centre of the image, not its corner, so half the width is added to x
    // before comparing. The tolerance allows for rounding.
    EXPECT_NEAR(image.box.x + image.box.width / 2, 0.25, 1e-12);
    EXPECT_EQ(controller->selected(), image.id);
    EXPECT_EQ(timer->lastDelay, 4000ms);

    host.dialogAnswers = {"/f/portada.png"};
    const auto background = waitFor(controller->addBackgroundImage(project().primaryArtboardId));
    ASSERT_TRUE(background);
    EXPECT_EQ(controller->historyEntries().back().label, "Fondo de imagen");
    // The background can hold other kinds, and get_if gives null for those, so the check below
    // must come before the pointer is used.
    const auto* bg = std::get_if<ImageBackground>(&primaryArtboard(project())->background);
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->assetId, *background);
}

TEST_F(EditorControllerTest, ThumbnailTimerRefreshesAndRemembers) {
    controller->create();
    addText("a");
    EXPECT_TRUE(timer->active());
    // Creating the project has already stored a recent entry. Clearing the list shows that the one
    // found afterwards comes from the timer.
    host.storedRecents.clear();
    timer->fire();
    EXPECT_EQ(host.thumbnails, 1);
    EXPECT_EQ(host.storedRecents.size(), 1u);

    host.thumbnailFails = true;
    host.storedRecents.clear();
    addText("b");
    timer->fire();
    EXPECT_TRUE(host.storedRecents.empty()) << "not remembered when the thumbnail fails";
    EXPECT_FALSE(controller->state().error) << "and nothing reported";
}

TEST_F(EditorControllerTest, SaveAsThenSaveVersionsWriteTheFile) {
    controller->create();
    controller->renameProject("Mi/disco");
    host.dialogAnswers = {std::nullopt};
    EXPECT_FALSE(waitFor(controller->saveAs())) << "cancelled";
    host.dialogAnswers = {"/d/disco.murafel"};
    ASSERT_TRUE(waitFor(controller->saveAs()));
    // The project's name reaches the dialog as it is, slash included; the controller does not turn
    // it into a file name.
    EXPECT_EQ(host.suggestedNames.back(), "Mi/disco");
    EXPECT_EQ(project().storage, StorageLocation(LocalLocation{"/d/disco.murafel"}));
    EXPECT_EQ(host.storedRecents[0].location, RecentLocation(RecentInFile{"/d/disco.murafel"}));

    const int writes = host.fileWrites;
    auto first = waitFor(controller->saveVersion());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->label.starts_with("Guardado "));
    // The label ends in the time of saving, so its length is compared instead of its text: 9
    // characters for "Guardado " and 5 for the time, 14 in all.
    EXPECT_EQ(first->label.size(), std::string("Guardado 12:34").size());
    EXPECT_EQ(host.fileWrites, writes + 1);
    // A label of its own does not force a new version: with no edit since the last one, the result
    // is empty and the file is left alone.
    EXPECT_FALSE(waitFor(controller->saveVersion("otra"))) << "nothing changed since";
    EXPECT_EQ(host.fileWrites, writes + 1) << "and the file is not written again";

    const ProjectBundle bundle = unpack(host.files["/d/disco.murafel"]);
    EXPECT_EQ(bundle.manifest.savePoints.size(), 1u);
    EXPECT_EQ(bundle.previews.size(), 1u);
}

TEST_F(EditorControllerTest, OpeningAFileAndKeepingAWorkingCopyThatIsAhead) {
    controller->create();
    addText("a");
    host.dialogAnswers = {"/d/p.murafel"};
    ASSERT_TRUE(waitFor(controller->saveAs()));
    const std::string id = project().id;
    // This text reaches the working copy but not the file, so the copy has two elements and the
    // file has one. The count after opening tells which of them was used.
    addText("después de guardar");
    controller.reset();

    // Opening the file again keeps the edit that only the working copy has.
    auto other = makeController();
    other->openLocalFile("/d/p.murafel");
    ASSERT_TRUE(other->state().project);
    EXPECT_EQ(other->state().project->id, id);
    EXPECT_EQ(other->state().project->elements.size(), 2u);
    EXPECT_EQ(other->state().project->storage, StorageLocation(LocalLocation{"/d/p.murafel"}));

    // Without a working copy the file is taken over.
    other.reset();
    // The working copy is deleted once no controller has it open. The file is then the sole
    // source, and the project comes back with one element.
    host.workspace.deleteWorkspace(id);
    controller = makeController();
    host.dialogAnswers = {"/d/p.murafel"};
    controller->openFile();
    ASSERT_TRUE(controller->state().project);
    EXPECT_EQ(project().elements.size(), 1u);

    // The path is refused before the open project is replaced, so the failure costs the user
    // nothing that was on screen.
    controller->openLocalFile("/d/nada.txt");
    ASSERT_TRUE(controller->state().error);
    EXPECT_NE(controller->state().error->detail.find("(No es un archivo .murafel: /d/nada.txt)"),
              std::string::npos);
    EXPECT_EQ(project().id, id) << "the open project stays";
}

TEST_F(EditorControllerTest, DroppingAProjectStoresItsMergingEntry) {
    controller->create();
    addText("a");
    const std::string id = project().id;
    const ElementPtr before = project().elements[0];
    Element after = *before;
    after.box.x = 0.5;
    controller->edit(ops::ElementUpdate{before->id, before, share(after)},
                     mergeKey("move", {before->id}));
    controller->create();  // the first project is dropped while its move can still merge

    // Reopens straight from the store, without a controller, so the result depends on what was
    // written when the project was dropped. Seq 2 is the move; had it been lost, the log would end
    // at 1.
    auto reopened = OpenProject::reopen(UnsavedLocation{}, {host.storeFor(id), "0.1.3", {}});
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->currentSeq(), 2);
    EXPECT_EQ(reopened->project()->elements[0]->box.x, 0.5);
}

TEST_F(EditorControllerTest, SelectionDropsIdsThatNoLongerExist) {
    controller->create();
    addText("a");
    addText("b");
    controller->setSelection({project().elements[0]->id, project().elements[1]->id});
    // Undo takes back the second text, and its id must leave the selection as well, or later
    // actions would point at an element that is gone. Toggling the remaining id then empties the
    // selection.
    controller->undo();
    EXPECT_EQ(controller->selection(), std::vector<std::string>{project().elements[0]->id});
    controller->toggleSelect(project().elements[0]->id);
    EXPECT_TRUE(controller->selection().empty());
    EXPECT_EQ(controller->selected(), std::nullopt);
}

TEST_F(EditorControllerTest, RecentEntriesAndTheInventory) {
    controller->create();
    controller->renameProject("Maqueta");
    host.dialogAnswers = {"/d/maqueta.murafel"};
    ASSERT_TRUE(waitFor(controller->saveAs()));
    const std::string id = project().id;
    controller->create();
    const std::string other = project().id;

    auto inventory = waitFor(controller->loadInventory());
    ASSERT_EQ(inventory.size(), 2u);
    // The lambda refers to the inventory variable, so after the reload below it searches the new
    // list. It dereferences the result without a check, so the id has to be present.
    const auto find = [&](const std::string& pid) {
        return *std::find_if(inventory.begin(), inventory.end(),
                             [&](const InventoryEntry& e) { return e.projectId == pid; });
    };
    EXPECT_TRUE(find(id).copies.workspace);
    EXPECT_EQ(find(id).copies.localPath, "/d/maqueta.murafel");
    EXPECT_EQ(find(id).name, "Maqueta");

    // Its working copy goes: the project is still known through its recent entry and its file.
    host.workspace.deleteWorkspace(id);
    inventory = waitFor(controller->loadInventory());
    const InventoryEntry fromFile = find(id);
    EXPECT_FALSE(fromFile.copies.workspace);
    // Without a working copy there is no edit time to read, so the entry falls back to when the
    // project was last opened.
    EXPECT_EQ(fromFile.updatedAt, *fromFile.openedAt);
    controller->openKnown(fromFile);
    ASSERT_FALSE(controller->state().error);
    EXPECT_EQ(project().id, id);

    // Only the local copy deleted: the entry leaves the recent list, the working copy stays.
    controller->deleteProject(find(id),
                              DeleteChoices{.workspace = false, .local = true, .drive = true});
    EXPECT_FALSE(host.files.count("/d/maqueta.murafel"));
    EXPECT_TRUE(std::none_of(controller->recents().begin(), controller->recents().end(),
                             [&](const RecentEntry& r) { return r.projectId == id; }));
    EXPECT_TRUE(controller->state().project) << "the open project keeps its working copy";

    // Deleting the open project's working copy closes it.
    InventoryEntry open;
    // The inventory was loaded while the working copy was missing and still says so. This entry is
    // built by hand to say that the copy exists, and the default choices are enough to delete it.
    open.projectId = id;
    open.name = "Maqueta";
    open.copies.workspace = true;
    controller->deleteProject(open, DeleteChoices{});
    EXPECT_FALSE(controller->state().project);
    EXPECT_FALSE(host.workspace.storeFor(id).read(kManifestEntry));
    (void)other;
}

TEST_F(EditorControllerTest, ARecentEntryWhoseCopiesAreGoneFailsAndIsForgotten) {
    controller->create();
    controller->renameProject("Perdido");
    // Renaming alone does not refresh the recent entry here. The timer stores the new name, which
    // the error message below has to quote.
    timer->fire();  // remembered under its new name
    const std::string id = project().id;
    controller.reset();
    host.workspace.deleteWorkspace(id);
    controller = makeController();
    ASSERT_EQ(controller->recents().size(), 1u);
    controller->openRecent(controller->recents()[0]);
    ASSERT_TRUE(controller->state().error);
    EXPECT_NE(controller->state().error->detail.find("(«Perdido» ya no está en este dispositivo)"),
              std::string::npos);
    // The entry must leave both the controller's list and the stored one, or it would return at
    // the next start and fail again.
    EXPECT_TRUE(controller->recents().empty());
    EXPECT_TRUE(host.storedRecents.empty());
}

}  // namespace
}  // namespace murafel
