/*
 * Runs the project store and its workspace against real files in a temporary folder. Each test
 * starts with one project, p1, whose store is opened before the body runs, so its folder already
 * exists and shows up in listings. The tests change entries through the store and then look
 * through its own calls or straight at the file system, which is how leftovers and escapes from
 * the folder are caught.
 */
#include "storage/project_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "model/json.h"
#include "temp_folder.h"

namespace murafel {
namespace {

using testing::TempFolder;

// Member order matters: the workspace is built from the folder's path and the store from the
// workspace, so each must be declared after the one it uses.
class ProjectStoreTest : public ::testing::Test {
  protected:
    TempFolder folder;
    Workspace workspace{folder.path()};
    ProjectStore store = workspace.storeFor("p1");
};

TEST_F(ProjectStoreTest, SelfTestPassesEveryCheckAndWritesItsReport) {
    const auto results = runStoreSelfTest(workspace);
    ASSERT_EQ(results.size(), 9u);
    for (const auto& r : results) EXPECT_TRUE(r.ok) << r.name << ": " << r.detail.value_or("");
    EXPECT_EQ(results.front().name, "leer algo que no existe devuelve null");
    EXPECT_EQ(results.back().name, "remove borra y es idempotente");

    std::ifstream in(folder.path() / "storage-check.json");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, storeCheckJson(results));
    // Each result is an object one level inside the array, so its brace stands after two spaces
    // and its keys after four.
    EXPECT_NE(text.find("\n  {\n    \"name\": "), std::string::npos) << "two-space indentation";
    // The checks' own stores are gone; only the fixture's project remains.
    EXPECT_EQ(workspace.listWorkspaces(), std::vector<std::string>{"p1"});
}

TEST_F(ProjectStoreTest, ListLooksOnlyInTheFolderThePrefixNames) {
    store.write("assets/a.png", {1});
    store.write("assets/b.png", {1});
    store.write("assets/deep/c.png", {1});
    store.write("assets-root.bin", {1});
    store.write("manifest.json", {1});

    // The prefix splits at its last slash: what stands before names the folder, what follows must
    // begin the file name. "assets/a" therefore looks in assets for names starting with a, which
    // keeps a.png and leaves out b.png, while deep/c.png is one folder too far down.
    EXPECT_EQ(store.list("assets/"), (std::vector<std::string>{"assets/a.png", "assets/b.png"}));
    // Without the slash the prefix names the root folder.
    EXPECT_EQ(store.list("assets"), std::vector<std::string>{"assets-root.bin"});
    EXPECT_EQ(store.list("assets/a"), std::vector<std::string>{"assets/a.png"});
    EXPECT_TRUE(store.list("versions/").empty());
}

TEST_F(ProjectStoreTest, WriteReplacesWholeAndLeavesNoTemporaryFiles) {
    store.write("document.json", toBytes("{\"a\":1,\"long\":\"text\"}"));
    // Shorter than the text before it, so a write that did not truncate would leave the old tail
    // behind the braces.
    store.write("document.json", toBytes("{}"));
    EXPECT_EQ(asText(*store.read("document.json")), "{}");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(store.root()))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(ProjectStoreTest, RefusesNamesThatLeaveTheProjectFolder) {
    const std::vector<std::string> bad{"../x", "/etc/passwd", "a/../../x", "a//b", "",
                                       "./a",  "a/.",         "a\\..\\b",  "c:x",  "a/"};
    for (const auto& name : bad) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(isValidEntryName(name));
        EXPECT_THROW(store.write(name, {1}), StoreError);
        EXPECT_THROW(store.append(name, {1}), StoreError);
        EXPECT_EQ(store.read(name), std::nullopt) << "no entry can have that name";
        EXPECT_THROW(store.remove(name), StoreError);
    }
    // From projects/p1, both "../x" and "a/../../x" would land on projects/x.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "projects" / "x"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "x"));
    // Reading never looks outside either, even where a file is there to be found.
    std::ofstream(folder.path() / "projects" / "fuera.bin") << "ajeno";
    EXPECT_EQ(store.read("../fuera.bin"), std::nullopt);

    // An id must be a single folder name. Taken literally, "." or an empty id would mean the
    // projects folder itself; the check on the store's root below shows that p1 outlived the
    // refused deletions.
    for (const std::string id : {"a/b", "..", ".", "", "../p1"}) {
        SCOPED_TRACE(id);
        EXPECT_THROW(workspace.storeFor(id), StoreError);
        EXPECT_THROW(workspace.deleteWorkspace(id), StoreError);
    }
    EXPECT_TRUE(std::filesystem::exists(store.root()));
    EXPECT_TRUE(isValidEntryName("versions/abc.webp"));
}

TEST_F(ProjectStoreTest, WorkspacesAreTheFoldersOfProjects) {
    EXPECT_TRUE(Workspace(folder.path() / "nowhere").listWorkspaces().empty());
    workspace.storeFor("b-empty");
    // A plain file beside the project folders is no project, while b-empty counts although nothing
    // was written in it: storeFor alone creates the folder.
    std::ofstream(workspace.projectsFolder() / "stray-file") << "x";
    EXPECT_EQ(workspace.listWorkspaces(), (std::vector<std::string>{"b-empty", "p1"}));

    store.write("assets/a.png", {1});
    workspace.deleteWorkspace("p1");
    workspace.deleteWorkspace("p1");  // a second time is no failure
    EXPECT_EQ(workspace.listWorkspaces(), std::vector<std::string>{"b-empty"});
}

TEST_F(ProjectStoreTest, AppendAddsInOrderAndCreatesFolders) {
    store.append("logs/history.ndjson", toBytes("a\n"));
    store.append("logs/history.ndjson", toBytes("b\n"));
    EXPECT_EQ(asText(*store.read("logs/history.ndjson")), "a\nb\n");
    store.remove("logs/history.ndjson");
    EXPECT_FALSE(store.read("logs/history.ndjson"));
}

}  // namespace
}  // namespace murafel

namespace murafel {
namespace {

TEST_F(ProjectStoreTest, ListAllDescendsWhereListDoesNot) {
    ProjectStore store = workspace.storeFor("p1");
    store.write("assets/a.png", {1});
    store.write("assets/sub/b.png", {2});
    store.write("versions/v.webp", {3});
    EXPECT_EQ(store.list("assets/"), std::vector<std::string>{"assets/a.png"});
    EXPECT_EQ(store.listAll("assets/"),
              (std::vector<std::string>{"assets/a.png", "assets/sub/b.png"}));
    EXPECT_EQ(store.listAll("").size(), 3u);
}

TEST_F(ProjectStoreTest, ReplaceWithSwapsTheWholeStoreOrNothing) {
    ProjectStore store = workspace.storeFor("p1");
    store.write("document.json", toBytes("viejo"));
    store.write("assets/solo-en-la-copia", {7});
    // The callback writes into a separate fresh store, and its exception passes through to the
    // caller. The new document was already written there when it throws, so finding "viejo"
    // afterwards shows that nothing is swapped in before the callback returns.
    EXPECT_THROW(store.replaceWith([](ProjectStore& fresh) {
        fresh.write("document.json", toBytes("nuevo"));
        throw StoreError("sin espacio");
    }),
                 StoreError);
    EXPECT_EQ(store.read("document.json"), toBytes("viejo"));
    EXPECT_EQ(workspace.listWorkspaces(), std::vector<std::string>{"p1"})
        << "no half-made store is listed";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(workspace.projectsFolder()),
                            std::filesystem::directory_iterator{}),
              1)
        << "and none is left behind";

    store.replaceWith([](ProjectStore& fresh) { fresh.write("document.json", toBytes("nuevo")); });
    EXPECT_EQ(store.read("document.json"), toBytes("nuevo"));
    // The callback did not write this asset, yet it is there after the swap: it was carried over
    // from the old store.
    EXPECT_EQ(store.read("assets/solo-en-la-copia"), Bytes{7})
        << "images only the old store had stay";

    // storeFor made the folder of p2, so a failed first fill has to take it away again.
    ProjectStore brandNew = workspace.storeFor("p2");
    EXPECT_THROW(brandNew.replaceWith([](ProjectStore&) { throw StoreError("roto"); }), StoreError);
    EXPECT_FALSE(std::filesystem::exists(brandNew.root())) << "no empty project folder remains";
}

TEST_F(ProjectStoreTest, ADamagedCopyIsMovedAsideUnderANameOfItsOwn) {
    ProjectStore store = workspace.storeFor("p1");
    store.write("document.json", toBytes("{roto"));
    const Time when = parseIsoTime("2026-12-16T17:05:03.123Z").value();
    const auto first = workspace.setAside("p1", when);
    // The first setAside moved p1 away, so its store is opened anew to create the folder again.
    // The same instant is used twice to force a name clash, which the second call settles with the
    // suffix -2; colons in the time become dashes.
    workspace.storeFor("p1").write("document.json", toBytes("{otra vez"));
    const auto second = workspace.setAside("p1", when);
    EXPECT_EQ(first, workspace.damagedFolder() / "p1-2026-12-16T17-05-03.123Z");
    EXPECT_EQ(second, workspace.damagedFolder() / "p1-2026-12-16T17-05-03.123Z-2");
    EXPECT_EQ(ProjectStore(first).read("document.json"), toBytes("{roto"));
    EXPECT_TRUE(workspace.listWorkspaces().empty());
}

}  // namespace
}  // namespace murafel
