/*
 * Checks how stored projects become the list of projects the user can open. Each working copy is
 * reduced to a summary from its manifest and document, and the summaries are then merged by
 * project id with the recent entries and the Drive links. The merged list runs from the newest
 * update time to the oldest, and a Drive copy counts as verified only when a listing names its
 * file id. The merging tests pass plain values, while the summary and loading tests write real
 * files into a temporary folder.
 */
#include "storage/inventory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/json.h"
#include "storage/container.h"
#include "temp_folder.h"

namespace murafel {

// Lets GoogleTest print an entry readably when a comparison fails. It must stay in the namespace
// of InventoryEntry and outside the unnamed one, because it is found by argument-dependent lookup.
// A missing path or Drive id prints as "-".
inline void PrintTo(const InventoryEntry& e, std::ostream* os) {
    *os << e.projectId << " \"" << e.name << "\" " << formatIsoTime(e.updatedAt) << " opened "
        << (e.openedAt ? formatIsoTime(*e.openedAt) : "null") << " ws=" << e.copies.workspace
        << " local=" << e.copies.localPath.value_or("-")
        << " drive=" << e.copies.driveFileId.value_or("-")
        << (e.driveUnverified ? " unverified" : "");
}

namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Counts seconds from 2024-05-01 10:00:00 UTC, so at(60) equals the "2024-05-01T10:01:00.000Z"
// written in the JSON texts below.
Time at(long long seconds) {
    using namespace std::chrono;
    return sys_days{year{2024} / 5 / 1} + hours{10} + std::chrono::seconds{seconds};
}

// The name is made from the id and differs from the names used in summaries, so an expected entry
// shows which source its name came from.
RecentEntry recent(std::string id, long long seconds,
                   RecentLocation location = RecentInWorkspace{}) {
    return RecentEntry{id, "Reciente " + id, at(seconds), std::move(location)};
}

// In the braced `copies` arguments the order is working copy flag, local path, Drive file id.
InventoryEntry inventoryEntry(std::string id, std::string name, Time updatedAt,
                              std::optional<Time> openedAt, ProjectCopies copies,
                              bool unverified = false) {
    return InventoryEntry{std::move(id), std::move(name),   updatedAt,
                          openedAt,      std::move(copies), unverified};
}

// ---- summaries ----

class SummaryTest : public ::testing::Test {
  protected:
    // Declared before `workspace`, which is initialised from its path; members are built in
    // declaration order and destroyed in reverse.
    TempFolder folder;
    Workspace workspace{folder.path()};

    // A nullopt leaves the entry unwritten, which is a different case from writing text that can't
    // be parsed.
    ProjectStore storeWith(std::string_view id, std::optional<std::string> manifest,
                           std::optional<std::string> document) {
        ProjectStore store = workspace.storeFor(id);
        if (manifest) store.write(kManifestEntry, toBytes(*manifest));
        if (document) store.write(kDocumentEntry, toBytes(*document));
        return store;
    }
};

// Uses the real serialisers rather than handwritten JSON, so a change in the stored form that the
// summary reader doesn't follow fails here. The two manifest times differ, so taking createdAt by
// mistake would show.
TEST_F(SummaryTest, ReadsTheRealStoredForms) {
    Project project = newProject({.name = "Disco", .now = at(0)});
    Manifest manifest;
    manifest.projectId = project.id;
    manifest.createdAt = at(0);
    manifest.updatedAt = at(60);
    const auto store =
        storeWith(project.id, dumpIndented(toJson(manifest)), dumpIndented(toJson(project)));
    EXPECT_EQ(readProjectSummary(store), (ProjectSummary{project.id, "Disco", at(60)}));
}

TEST_F(SummaryTest, TakesDefaultsOrGivesNone) {
    const std::string goodManifest =
        R"({"projectId": "p", "createdAt": "2024-05-01T10:00:00.000Z", "updatedAt": "2024-05-01T10:01:00.000Z"})";
    const std::string goodDocument = R"({"id": "p", "name": "Disco"})";
    struct Case {
        const char* what;
        std::optional<std::string> manifest, document;
        std::optional<ProjectSummary> expected;
    };
    // A missing or unparsable entry, or a projectId that is not a string, gives no summary. Softer
    // gaps get defaults: the name becomes "Sin título", updatedAt falls back to createdAt
    // (10:00:30 is at(30)), and with neither time the result is Time{}.
    const std::vector<Case> cases{
        {"both fine", goodManifest, goodDocument, ProjectSummary{"p", "Disco", at(60)}},
        {"no manifest", std::nullopt, goodDocument, std::nullopt},
        {"no document", goodManifest, std::nullopt, std::nullopt},
        {"manifest not JSON", "{\"projectId\": ", goodDocument, std::nullopt},
        {"document not JSON", goodManifest, "{\"name\"", std::nullopt},
        {"manifest a list", "[]", goodDocument, std::nullopt},
        {"numeric projectId", R"({"projectId": 5, "updatedAt": "2024-05-01T10:00:00.000Z"})",
         goodDocument, std::nullopt},
        {"null name", goodManifest, R"({"name": null})", ProjectSummary{"p", "Sin título", at(60)}},
        {"no name", goodManifest, R"({})", ProjectSummary{"p", "Sin título", at(60)}},
        {"no updatedAt", R"({"projectId": "p", "createdAt": "2024-05-01T10:00:30.000Z"})",
         goodDocument, ProjectSummary{"p", "Disco", at(30)}},
        {"no times at all", R"({"projectId": "p"})", goodDocument,
         ProjectSummary{"p", "Disco", Time{}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case reuses the id "p". Without this, "no manifest" would still find the manifest
        // that the case before it wrote.
        workspace.deleteWorkspace("p");
        EXPECT_EQ(readProjectSummary(storeWith("p", c.manifest, c.document)), c.expected);
    }
}

TEST_F(SummaryTest, AStoreThatCannotBeReadGivesNone) {
    ProjectStore store = workspace.storeFor("p");
    fs::create_directories(store.root() / "manifest.json" / "x");  // reading a folder fails
    // "{}" is an acceptable document, as the "no name" case shows, so only the unreadable manifest
    // can cause the empty result.
    store.write(kDocumentEntry, toBytes("{}"));
    EXPECT_EQ(readProjectSummary(store), std::nullopt);
}

// ---- building the inventory ----

TEST(BuildInventoryTest, MergesWorkingCopiesRecentsAndDriveLinks) {
    const std::vector<ProjectSummary> summaries{{"ws", "Solo en la app", at(100)},
                                                {"both", "Nombre de la copia", at(50)}};
    const std::vector<RecentEntry> recents{
        recent("both", 300, RecentInFile{"/d/both.murafel"}),
        recent("file", 200, RecentInFile{"/d/file.murafel"}),  // its working copy was deleted
        recent("drive", 10, RecentInDrive{"f-recent"}),
    };
    // "drive" has one file id here and another in its recent entry, to show that the link wins.
    // "nadie" has a link and a confirmed file but no working copy or recent entry, and so must not
    // appear.
    const DriveLinks links{{"drive", {"f-link", "r"}},
                           {"ws", {"f-ws", std::nullopt}},
                           {"nadie", {"f-nadie", std::nullopt}}};
    // "f-recent" is left out, so "drive" comes out verified only if the id from the link was the
    // one looked up.
    const DriveFileIds confirmed{"f-link", "f-ws", "f-nadie"};

    // "both" was opened at 300 but sorts by its update time of 50, between "ws" at 100 and "drive"
    // at 10. It also keeps the name from its working copy, taking only the opening time and path
    // from the recent entry.
    EXPECT_EQ(buildInventory(summaries, recents, links, confirmed),
              (std::vector<InventoryEntry>{
                  inventoryEntry("file", "Reciente file", at(200), at(200),
                                 {false, "/d/file.murafel", {}}),
                  inventoryEntry("ws", "Solo en la app", at(100), std::nullopt, {true, {}, "f-ws"}),
                  inventoryEntry("both", "Nombre de la copia", at(50), at(300),
                                 {true, "/d/both.murafel", {}}),
                  inventoryEntry("drive", "Reciente drive", at(10), at(10), {false, {}, "f-link"}),
              }));
}

TEST(BuildInventoryTest, DriveCopiesAreUnverifiedUnlessTheListingConfirmsThem) {
    // The falling times 2, 1, 0 fix the result order as a, b, c, which is what lets the flags be
    // compared by index. "c" has no Drive copy, so its flag stays false in all the cases.
    const std::vector<RecentEntry> recents{recent("a", 2, RecentInDrive{"fa"}),
                                           recent("b", 1, RecentInDrive{"fb"}), recent("c", 0)};
    struct Case {
        const char* what;
        std::optional<DriveFileIds> confirmed;
        std::vector<bool> unverified;  // a, b, c
    };
    const std::vector<Case> cases{
        {"signed out or listing failed", std::nullopt, {true, true, false}},
        {"empty listing", DriveFileIds{}, {true, true, false}},
        {"one confirmed", DriveFileIds{"fb"}, {true, false, false}},
        {"both confirmed", DriveFileIds{"fa", "fb"}, {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto inventory = buildInventory({}, recents, std::nullopt, c.confirmed);
        // Stops before the loop indexes past the end of a shorter result.
        ASSERT_EQ(inventory.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(inventory[i].driveUnverified, c.unverified[i]) << i;
    }
}

TEST(BuildInventoryTest, WithoutDriveLinksTheRecentDriveFileStays) {
    // The update time 0 comes from the summary and the opening time 5 from the recent entry, while
    // the Drive id can only come from the recent entry.
    const auto inventory =
        buildInventory({{"a", "A", at(0)}}, {recent("a", 5, RecentInDrive{"fa"})}, std::nullopt,
                       DriveFileIds{"fa"});
    EXPECT_EQ(
        inventory,
        (std::vector<InventoryEntry>{inventoryEntry("a", "A", at(0), at(5), {true, {}, "fa"})}));
}

TEST(BuildInventoryTest, SeveralRecentEntriesOfOneProjectLetTheNewestWin) {
    // The newest entry supplies the name, the times and the local path, and the older path is
    // dropped. The Drive id still survives from the oldest entry, since no newer one has a Drive
    // copy; with no listing it is unverified.
    const std::vector<RecentEntry> recents{recent("a", 9, RecentInFile{"/nuevo.murafel"}),
                                           recent("a", 5, RecentInFile{"/viejo.murafel"}),
                                           recent("a", 1, RecentInDrive{"fa"})};
    EXPECT_EQ(buildInventory({}, recents, std::nullopt, std::nullopt),
              (std::vector<InventoryEntry>{inventoryEntry("a", "Reciente a", at(9), at(9),
                                                          {false, "/nuevo.murafel", "fa"}, true)}));
}

TEST(LoadInventoryTest, SkipsFailingWorkingCopiesAndCreatesNothing) {
    TempFolder folder;
    Workspace workspace(folder.path());
    ProjectStore good = workspace.storeFor("good");
    // No createdAt is given, and none is needed when updatedAt is present.
    good.write(kManifestEntry,
               toBytes(R"({"projectId": "good", "updatedAt": "2024-05-01T10:00:10.000Z"})"));
    good.write(kDocumentEntry, toBytes(R"({"name": "Bueno"})"));
    ProjectStore broken = workspace.storeFor("broken");
    broken.write(kManifestEntry, toBytes("{roto"));
    broken.write(kDocumentEntry, toBytes("{}"));
    // Asking for the store is enough to create the workspace, as the listing below shows; it stays
    // without a manifest or document.
    workspace.storeFor("empty");

    const auto inventory = loadInventory(workspace, {recent("gone", 0, RecentInFile{"/g.murafel"})},
                                         DriveLinks{}, std::nullopt);
    EXPECT_EQ(
        inventory,
        (std::vector<InventoryEntry>{
            inventoryEntry("good", "Bueno", at(10), std::nullopt, {true, {}, {}}),
            inventoryEntry("gone", "Reciente gone", at(0), at(0), {false, "/g.murafel", {}})}));
    // The workspaces that were skipped are still on disk, and "gone", known only from a recent
    // entry, got no folder.
    EXPECT_EQ(workspace.listWorkspaces(), (std::vector<std::string>{"broken", "empty", "good"}));

    TempFolder empty;
    EXPECT_TRUE(loadInventory(Workspace(empty.path()), {}, std::nullopt, std::nullopt).empty());
    // Loading from an untouched folder must not create the projects folder as a side effect.
    EXPECT_FALSE(fs::exists(empty.path() / "projects"));
}

}  // namespace
}  // namespace murafel
