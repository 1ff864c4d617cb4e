// The controller over the application's own host, on a data folder given by MURAFEL_DATA_DIR,
// with Qt's event loop: what the user does, checked in the published state and on disk.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <deque>
#include <fstream>

#include "document/history_log.h"
#include "editing/editor_controller.h"
#include "scripted_dialogs.h"
#include "shell/app_host.h"
#include "storage/container.h"
#include "storage/data_folder.h"
#include "temp_folder.h"
#include "wait_for.h"

namespace murafel {
namespace {

using testing::ScriptedDialogs;
using testing::waitFor;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// check on its content.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AppEndToEnd, EditSaveAndOpenAgainFromTheRecentList) {
    // QCoreApplication keeps referring to argc and argv, so both are declared before it and
    // outlive it.
    int argc = 1;
    char name[] = "app_end_to_end";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    // Only one application object may exist in a process, so one made elsewhere is used as it is.
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

    testing::TempFolder folder;
    ::setenv("MURAFEL_DATA_DIR", (folder.path() / "datos").c_str(), 1);
    // Both hosts below work on what dataFolder() answers, so a wrong folder ends the test before
    // anything is written there.
    ASSERT_EQ(dataFolder(), folder.path() / "datos");
    const std::string file = (folder.path() / "Mi disco.murafel").string();

    // Lives outside the block because the second half compares against it once the first
    // controller is gone.
    std::string id;
    {
        ScriptedDialogs dialogs;
        FileAllowList allowList;
        AppHost host(dataFolder(), dialogs, allowList);
        EditorController controller(host, "0.1.3");
        int published = 0;
        QObject::connect(&controller, &EditorController::stateChanged, [&] { ++published; });

        controller.create();
        id = controller.state().project->id;
        controller.renameProject("Mi disco");
        controller.edit(ops::ElementAdd{share(makeTextElement("Ya disponible")), 0});
        QCoreApplication::processEvents();
        EXPECT_GT(published, 0);
        // The project has no file yet, so saving only reports that a place is needed; saveAs()
        // then asks for it.
        EXPECT_EQ(waitFor(controller.pressSave()), EditorController::SaveOutcome::AskWhereToSave);

        // A single answer is queued, so a second dialog would count as cancelled.
        dialogs.answers = {file};
        ASSERT_TRUE(waitFor(controller.saveAs())) << controller.state().errorText.value_or("");
        EXPECT_EQ(waitFor(controller.pressSave()), EditorController::SaveOutcome::SavePointMarked);
        EXPECT_EQ(waitFor(controller.pressSave()), EditorController::SaveOutcome::NothingChanged);

        // The working copy holds every step, the file the save point.
        const auto copy = folder.path() / "datos" / "projects" / id;
        // Two entries: the rename and the added element. Marking the save point adds none.
        EXPECT_EQ(readHistoryLines(readText(copy / "history.ndjson")).entries.size(), 2u);
        const ProjectBundle bundle = unpack(toBytes(readText(file)));
        EXPECT_EQ(bundle.manifest.savePoints.size(), 1u);
        EXPECT_EQ(bundle.document.name, "Mi disco");
        EXPECT_NE(readText(folder.path() / "datos" / "recents.json").find(file), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

        // Made after the last save, so only the working copy can carry this element into the
        // second half.
        controller.edit(ops::ElementAdd{share(makeTextElement("Después")), 1});
    }  // the window closes: the controller stores what is pending

    // New objects over the same folder, so whatever they know was read from disk.
    ScriptedDialogs dialogs;
    FileAllowList allowList;
    AppHost host(dataFolder(), dialogs, allowList);
    EditorController controller(host, "0.1.3");
    ASSERT_FALSE(controller.recents().empty());
    EXPECT_EQ(controller.recents()[0].projectId, id);
    controller.openRecent(controller.recents()[0]);
    ASSERT_TRUE(controller.state().project) << controller.state().errorText.value_or("");
    // One element was in the saved file and the other came later; opening the file alone would
    // give 1.
    EXPECT_EQ(controller.state().project->elements.size(), 2u)
        << "the edit made after the file was written is kept";
    EXPECT_TRUE(controller.state().canUndo);
    ::unsetenv("MURAFEL_DATA_DIR");
}

}  // namespace
}  // namespace murafel
