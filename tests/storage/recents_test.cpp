/*
 * Checks the list of recently opened projects in three layers: entries to and from JSON, pure
 * functions that take a list and return the changed one, and the list kept on disk in
 * recents.json. Times are given as seconds after one fixed instant, so a larger number is a newer
 * entry. The tests of the stored list open another RecentList on the same folder to see what was
 * really saved. Broken input is expected to cost the broken item, or the whole list, but not to
 * throw.
 */
#include "storage/recents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "storage/settings_file.h"
#include "temp_folder.h"

namespace murafel {

// Lets a failed comparison print the entry as JSON. It stands outside the unnamed namespace
// because GoogleTest finds it by argument-dependent lookup, which searches the namespace of
// RecentEntry but not an unnamed one inside it.
inline void PrintTo(const RecentEntry& e, std::ostream* os) { *os << dumpCompact(toJson(e)); }

namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// 2024-05-01T10:00:00.000Z plus `seconds`.
Time at(long long seconds) {
    using namespace std::chrono;
    return sys_days{year{2024} / 5 / 1} + hours{10} + std::chrono::seconds{seconds};
}

// The name is made from the id and the location defaults to the workspace, so two calls with the
// same arguments compare equal.
RecentEntry entry(std::string id, long long seconds,
                  RecentLocation location = RecentInWorkspace{}) {
    return RecentEntry{id, "Proyecto " + id, at(seconds), std::move(location)};
}

std::vector<std::string> ids(const std::vector<RecentEntry>& list) {
    std::vector<std::string> result;
    for (const auto& e : list) result.push_back(e.projectId);
    return result;
}

void writeText(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

TEST(RecentLocationTest, IsDerivedFromTheStorageLocation) {
    EXPECT_EQ(recentLocationOf(UnsavedLocation{}), RecentLocation(RecentInWorkspace{}));
    EXPECT_EQ(recentLocationOf(LocalLocation{"/a/b.murafel"}),
              RecentLocation(RecentInFile{"/a/b.murafel"}));
    // Only the file id is kept; the revision and the time of the Drive location are dropped.
    EXPECT_EQ(recentLocationOf(DriveLocation{"f1", "r1", at(0)}),
              RecentLocation(RecentInDrive{"f1"}));
}

TEST(RecentEntryTest, StoredFormRoundTrips) {
    const std::vector<RecentEntry> entries{entry("a", 0),
                                           entry("b", 1, RecentInFile{"/x/y.murafel"}),
                                           entry("c", 2, RecentInDrive{"f"})};
    EXPECT_EQ(dumpCompact(toJson(entries[1])),
              R"({"projectId":"b","name":"Proyecto b","openedAt":"2024-05-01T10:00:01.000Z",)"
              R"("location":{"kind":"local","path":"/x/y.murafel"}})");
    for (const auto& e : entries) EXPECT_EQ(recentEntryFromJson(toJson(e)), e);
}

TEST(RecentEntryTest, MakeNamesUntitledProjects) {
    EXPECT_EQ(makeRecentEntry("p", std::nullopt, UnsavedLocation{}, at(0)).name, "Sin título");
    EXPECT_EQ(makeRecentEntry("p", "", UnsavedLocation{}, at(0)).name, "Sin título");
    const auto named = makeRecentEntry("p", "Disco", LocalLocation{"/d.murafel"}, at(5));
    EXPECT_EQ(named, (RecentEntry{"p", "Disco", at(5), RecentInFile{"/d.murafel"}}));
}

TEST(RecentsFromJsonTest, AnythingButAListIsEmpty) {
    for (const char* text : {"null", "{}", "\"projects\"", "3", "true"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(recentsFromJson(Json::parse(text)).empty());
    }
}

TEST(RecentsFromJsonTest, DropsMalformedItemsAndKeepsTheRest) {
    // Pairs a label for the failure trace with the text of an item that has one thing wrong. An
    // unsaved project is recorded as being in the workspace, so "unsaved" is no known kind here.
    const std::vector<std::pair<const char*, const char*>> bad{
        {"not an object", R"("p")"},
        {"no projectId",
         R"({"name":"n","openedAt":"2024-05-01T10:00:00.000Z","location":{"kind":"workspace"}})"},
        {"numeric projectId",
         R"({"projectId":1,"name":"n","openedAt":"2024-05-01T10:00:00.000Z","location":{"kind":"workspace"}})"},
        {"null name",
         R"({"projectId":"x","name":null,"openedAt":"2024-05-01T10:00:00.000Z","location":{"kind":"workspace"}})"},
        {"openedAt not a time",
         R"({"projectId":"x","name":"n","openedAt":"ayer","location":{"kind":"workspace"}})"},
        {"openedAt a number",
         R"({"projectId":"x","name":"n","openedAt":1714557600000,"location":{"kind":"workspace"}})"},
        {"no location", R"({"projectId":"x","name":"n","openedAt":"2024-05-01T10:00:00.000Z"})"},
        {"unknown kind",
         R"({"projectId":"x","name":"n","openedAt":"2024-05-01T10:00:00.000Z","location":{"kind":"unsaved"}})"},
        {"local without path",
         R"({"projectId":"x","name":"n","openedAt":"2024-05-01T10:00:00.000Z","location":{"kind":"local"}})"},
        {"drive with numeric fileId",
         R"({"projectId":"x","name":"n","openedAt":"2024-05-01T10:00:00.000Z","location":{"kind":"drive","fileId":5}})"},
        {"location a string",
         R"({"projectId":"x","name":"n","openedAt":"2024-05-01T10:00:00.000Z","location":"workspace"})"},
    };
    const Json good = toJson(entry("ok", 0));
    for (const auto& [what, text] : bad) {
        SCOPED_TRACE(what);
        // The bad item comes first, so a reader that gave up at the first failure would lose the
        // good one as well.
        const Json list = Json::array({Json::parse(text), good});
        EXPECT_EQ(ids(recentsFromJson(list)), std::vector<std::string>{"ok"});
    }
}

TEST(RecentsFromJsonTest, SortsNewestFirstKeepingStoredOrderOnTiesAndCutsAt200) {
    Json list = Json::array({toJson(entry("old", 0)), toJson(entry("tie1", 5)),
                             toJson(entry("new", 9)), toJson(entry("tie2", 5))});
    // Same instant written with an offset.
    Json offset = toJson(entry("tie3", 0));
    // Noon and five seconds at +02:00 is 10:00:05 UTC, the instant of tie1 and tie2. Compared as
    // text it would sort above "new"; compared as time it ties and, being stored last, comes third
    // among the three.
    offset["openedAt"] = "2024-05-01T12:00:05+02:00";
    list.push_back(offset);
    EXPECT_EQ(ids(recentsFromJson(list)),
              (std::vector<std::string>{"new", "tie1", "tie2", "tie3", "old"}));

    Json many = Json::array();
    // Stored oldest first. Sorting has to come before the cut at 200: that keeps p249 down to p50,
    // whereas cutting first would keep p199 down to p0.
    for (int i = 0; i < 250; ++i) many.push_back(toJson(entry("p" + std::to_string(i), i)));
    const auto read = recentsFromJson(many);
    ASSERT_EQ(read.size(), 200u);
    EXPECT_EQ(read.front().projectId, "p249");
    EXPECT_EQ(read.back().projectId, "p50");
}

TEST(RecentListOpsTest, RememberPutsAtTheHeadWithoutDuplicatesAndKeeps24) {
    std::vector<RecentEntry> list;
    // Each call puts its entry at the head, so after 24 rounds p23 leads and p0 is last, exactly
    // at the limit.
    for (int i = 0; i < 24; ++i) list = withRemembered(list, entry("p" + std::to_string(i), i));
    ASSERT_EQ(list.size(), 24u);
    EXPECT_EQ(list.back().projectId, "p0");

    list = withRemembered(list, entry("p24", 100));
    ASSERT_EQ(list.size(), 24u);
    EXPECT_EQ(list.front().projectId, "p24");
    EXPECT_EQ(list.back().projectId, "p1") << "the oldest is dropped";

    // p10 is already in the list: its old entry goes and the new one, with its new time and
    // location, takes the head, so the size stays at 24 and p1 is not pushed out.
    list = withRemembered(list, entry("p10", 200, RecentInFile{"/nuevo.murafel"}));
    ASSERT_EQ(list.size(), 24u);
    EXPECT_EQ(list.front(), entry("p10", 200, RecentInFile{"/nuevo.murafel"}));
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](auto& e) { return e.projectId == "p10"; }),
              1);
    EXPECT_EQ(list.back().projectId, "p1") << "moving an entry drops nothing";

    // A list read from disk may hold the same project twice; remembering leaves one.
    const auto merged =
        withRemembered({entry("a", 2), entry("b", 1), entry("a", 0)}, entry("a", 3));
    EXPECT_EQ(ids(merged), (std::vector<std::string>{"a", "b"}));
}

TEST(RecentListOpsTest, ForgetAndDriveFileGoneTouchOnlyTheirEntries) {
    // Project a appears twice, and c has the file path "f1", the same text as the Drive file id of
    // the first a, to catch a match on the text alone.
    const std::vector<RecentEntry> list{entry("a", 3, RecentInDrive{"f1"}),
                                        entry("b", 2, RecentInDrive{"f2"}),
                                        entry("c", 1, RecentInFile{"f1"}), entry("a", 0)};
    EXPECT_EQ(ids(withoutProject(list, "a")), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(withoutProject(list, "z"), list);

    // The entry is not removed; its location falls back to the workspace. Entry c keeps its "f1"
    // because that is a path, not a Drive id.
    const auto gone = withDriveFileGone(list, "f1");
    EXPECT_EQ(gone, (std::vector<RecentEntry>{entry("a", 3), entry("b", 2, RecentInDrive{"f2"}),
                                              entry("c", 1, RecentInFile{"f1"}), entry("a", 0)}));
}

class RecentListTest : public ::testing::Test {
  protected:
    TempFolder folder;
    fs::path file() const { return folder.path() / "recents.json"; }
};

TEST_F(RecentListTest, ChangesAreSavedAndReadBackByTheNextRun) {
    {
        // The inner scope ends this object before the next one reads, so the list checked below
        // can come from the file alone.
        RecentList recents(folder.path());
        EXPECT_TRUE(recents.load().empty());
        recents.remember("a", "Uno", UnsavedLocation{}, at(0));
        recents.remember("b", std::nullopt, LocalLocation{"/d/b.murafel"}, at(1));
        const auto list =
            recents.remember("c", "Tres", DriveLocation{"fc", std::nullopt, at(0)}, at(2));
        EXPECT_EQ(ids(list), (std::vector<std::string>{"c", "b", "a"}));
    }
    RecentList recents(folder.path());
    EXPECT_EQ(recents.load(),
              (std::vector<RecentEntry>{{"c", "Tres", at(2), RecentInDrive{"fc"}},
                                        {"b", "Sin título", at(1), RecentInFile{"/d/b.murafel"}},
                                        {"a", "Uno", at(0), RecentInWorkspace{}}}));

    EXPECT_EQ(ids(recents.forget("b")), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(recents.driveFileGone("fc").front().location, RecentLocation(RecentInWorkspace{}));
    // Another object sees both changes without any explicit save: forget and driveFileGone write
    // the file themselves.
    EXPECT_EQ(RecentList(folder.path()).load(),
              (std::vector<RecentEntry>{{"c", "Tres", at(2), RecentInWorkspace{}},
                                        {"a", "Uno", at(0), RecentInWorkspace{}}}));
}

TEST_F(RecentListTest, RemembersAnOpenProject) {
    Project project = newProject({.name = "Disco"});
    project.storage = LocalLocation{"/d/disco.murafel"};
    // This overload takes the id, title and storage location from the project. The test did not
    // choose the id, so the expectation reads it from the project too.
    const auto list = RecentList(folder.path()).remember(project, at(7));
    EXPECT_EQ(
        list,
        (std::vector<RecentEntry>{{project.id, "Disco", at(7), RecentInFile{"/d/disco.murafel"}}}));
}

TEST_F(RecentListTest, AnItemWithABadTimeIsDroppedAndTheRestKept) {
    writeText(file(), R"({"projects": [
        {"projectId": "a", "name": "A", "openedAt": "2024-05-01T10:00:00.000Z", "location": {"kind": "workspace"}},
        {"projectId": "b", "name": "B", "openedAt": "no es una fecha", "location": {"kind": "workspace"}},
        {"projectId": "c", "name": "C", "openedAt": "2024-05-02T10:00:00.000Z", "location": {"kind": "local", "path": "/c.murafel"}}
    ], "otra": 1})");
    RecentList recents(folder.path());
    EXPECT_EQ(ids(recents.load()), (std::vector<std::string>{"c", "a"}));

    // Saving writes the clean list and keeps the file's other keys.
    recents.remember("d", "D", UnsavedLocation{}, at(90000));
    EXPECT_EQ(ids(RecentList(folder.path()).load()), (std::vector<std::string>{"d", "c", "a"}));
    EXPECT_EQ(SettingsFile(folder.path(), "recents.json").get("otra"), Json(1));
}

TEST_F(RecentListTest, ADamagedFileIsAnEmptyListThatCanBeWrittenAgain) {
    // Cut-off JSON, a list of the wrong type, a top level that is no object, and an empty file.
    // Each round overwrites the file left by the one before, and the final check must find a
    // alone.
    for (const char* content : {"{\"projects\": [", "{\"projects\": {}}", "[]", ""}) {
        SCOPED_TRACE(content);
        writeText(file(), content);
        RecentList recents(folder.path());
        EXPECT_TRUE(recents.load().empty());
        recents.remember("a", "A", UnsavedLocation{}, at(0));
        EXPECT_EQ(ids(RecentList(folder.path()).load()), std::vector<std::string>{"a"});
    }
}

}  // namespace
}  // namespace murafel
