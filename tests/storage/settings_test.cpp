/*
 * Covers three small stores kept as JSON files: general settings, the flag saying that the
 * first-run notes were seen, and the links from projects to Drive files. SettingsFile reads its
 * file on first use, answers from memory afterwards and writes when a key is changed, so the tests
 * look at the disk directly or open a second object to see what was saved. Missing, damaged and
 * unreadable files are told apart by state, yet all three read as empty.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "storage/settings_file.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "model/error.h"
#include "storage/drive_links.h"
#include "storage/project_store.h"
#include "temp_folder.h"

namespace murafel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void writeText(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Sorted, because a directory iterator gives entries in no particular order.
std::vector<std::string> fileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SettingsFileTest : public ::testing::Test {
  protected:
    TempFolder folder;
    fs::path file() const { return folder.path() / "ajustes.json"; }
};

TEST_F(SettingsFileTest, MissingFileReadsEmptyAndIsCreatedOnFirstChange) {
    SettingsFile settings(folder.path(), "ajustes.json");
    EXPECT_EQ(settings.state(), SettingsFileState::Missing);
    EXPECT_FALSE(settings.get("a"));
    EXPECT_TRUE(settings.keys().empty());
    EXPECT_FALSE(settings.remove("a"));
    EXPECT_FALSE(fs::exists(file())) << "removing nothing writes nothing";

    settings.set("a", 1);
    EXPECT_EQ(readText(file()), "{\n  \"a\": 1\n}");
}

TEST_F(SettingsFileTest, KeysKeepTheirOrderAndChangesSurviveARestart) {
    {
        SettingsFile settings(folder.path(), "ajustes.json");
        settings.set("zeta", "z");
        settings.set("alfa", Json::array({1, 2}));
        settings.set("medio", true);
        settings.set("zeta", "otra");  // an existing key keeps its place
        EXPECT_TRUE(settings.remove("medio"));
    }
    SettingsFile again(folder.path(), "ajustes.json");
    EXPECT_EQ(again.state(), SettingsFileState::Loaded);
    EXPECT_EQ(again.keys(), (std::vector<std::string>{"zeta", "alfa"}));
    EXPECT_EQ(again.get("zeta"), Json("otra"));
    EXPECT_EQ(again.get("alfa"), Json::array({1, 2}));
}

TEST_F(SettingsFileTest, IsReadOnceOnFirstUse) {
    SettingsFile settings(folder.path(), "ajustes.json");
    // Written after the object was made and still seen, so the constructor does not read. The
    // second write below is not seen, because the first get already loaded the file.
    writeText(file(), R"({"a": 1})");
    EXPECT_EQ(settings.get("a"), Json(1));
    writeText(file(), R"({"a": 2})");
    EXPECT_EQ(settings.get("a"), Json(1));
}

TEST_F(SettingsFileTest, DamagedFileReadsEmptyAndIsKeptAsideWhenReplaced) {
    // Broken JSON and valid JSON that is no object count alike as damaged. The last text holds a
    // zero byte, so its length of 4 is given; without it the string would end after two bytes.
    const std::vector<std::string> damaged{
        "", "{", "{\"a\": 1,}", "[1, 2]", "\"texto\"", "null", "42", std::string("\xff\xfe\0{", 4)};
    for (const auto& content : damaged) {
        SCOPED_TRACE(::testing::PrintToString(content));
        // Drops the copy from the round before, so the final comparison can only meet this round's
        // content.
        fs::remove(folder.path() / "ajustes.json.damaged");
        writeText(file(), content);
        SettingsFile settings(folder.path(), "ajustes.json");
        EXPECT_EQ(settings.state(), SettingsFileState::Damaged);
        EXPECT_TRUE(settings.keys().empty());
        EXPECT_FALSE(settings.get("a"));

        settings.set("b", 2);
        EXPECT_EQ(SettingsFile(folder.path(), "ajustes.json").get("b"), Json(2));
        EXPECT_EQ(readText(folder.path() / "ajustes.json.damaged"), content);
    }
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadReadsEmpty) {
    fs::create_directories(file() / "inside");  // reading a folder fails even for root
    SettingsFile settings(folder.path(), "ajustes.json");
    // A path that exists but cannot be read is Unreadable, neither Missing nor Damaged.
    EXPECT_EQ(settings.state(), SettingsFileState::Unreadable);
    EXPECT_TRUE(settings.keys().empty());
}

#ifndef _WIN32
// Limits the size of files this process may write, so that a write fails midway even for root.
class FileSizeLimit {
  public:
    // Crossing the limit raises SIGXFSZ, whose default action ends the process; with the signal
    // ignored, the write fails with EFBIG instead. Only the soft limit is lowered, so the
    // destructor can raise it back without privileges. The old limit and handler are kept to be
    // restored there.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first, so the old signal handling is not in force while the small limit
    // still is.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit old_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(SettingsFileTest, AFailedSaveLeavesTheOldFileWholeAndNoTemporaryFile) {
    SettingsFile settings(folder.path(), "ajustes.json");
    settings.set("a", 1);
    const std::string before = readText(file());
    {
        // The file so far has 12 bytes and fits in 64; the 10000 letters do not. The scope lifts
        // the limit again before the later save.
        FileSizeLimit limit(64);
        EXPECT_THROW(settings.set("grande", std::string(10000, 'x')), StoreError);
    }
    EXPECT_EQ(readText(file()), before);
    EXPECT_EQ(fileNames(folder.path()), std::vector<std::string>{"ajustes.json"});

    // The change was kept in memory and the next save writes it.
    EXPECT_EQ(settings.get("grande"), Json(std::string(10000, 'x')));
    settings.save();
    EXPECT_EQ(SettingsFile(folder.path(), "ajustes.json").get("grande"),
              Json(std::string(10000, 'x')));
}
#endif

TEST_F(SettingsFileTest, SavingIntoAFolderThatCannotExistFails) {
    // A plain file where the folder should be: the folder cannot be created, so the state is
    // Unreadable instead of Missing and the first change throws.
    writeText(folder.path() / "no-carpeta", "");
    SettingsFile settings(folder.path() / "no-carpeta", "ajustes.json");
    EXPECT_EQ(settings.state(), SettingsFileState::Unreadable);
    EXPECT_THROW(settings.set("a", 1), StoreError);
}

// ---- first-run notes flag ----

TEST(FirstRunNotesTest, SeenOnlyWhenStoredTrueOrWhenTheFileCannotBeRead) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: no file
        bool seen;
    };
    // Only the JSON value true counts, not the text "true" and not 1. A missing file means not
    // seen, but a damaged one means seen.
    const std::vector<Case> cases{
        {"no file", std::nullopt, false},
        {"true", R"({"recorridoVisto": true})", true},
        {"false", R"({"recorridoVisto": false})", false},
        {"text true", R"({"recorridoVisto": "true"})", false},
        {"one", R"({"recorridoVisto": 1})", false},
        {"other keys", R"({"otra": true})", false},
        {"damaged", R"({"recorridoVisto": tr)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so no file carries over.
        TempFolder folder;
        if (c.content) writeText(folder.path() / "ajustes.json", *c.content);
        EXPECT_EQ(firstRunNotesSeen(folder.path()), c.seen);
    }
}

TEST(FirstRunNotesTest, MarkingStoresTrueKeepsOtherSettingsAndNeverThrows) {
    TempFolder folder;
    writeText(folder.path() / "ajustes.json", R"({"otra": "x", "recorridoVisto": false})");
    markFirstRunNotesSeen(folder.path());
    EXPECT_TRUE(firstRunNotesSeen(folder.path()));
    EXPECT_EQ(SettingsFile(folder.path(), "ajustes.json").get("otra"), Json("x"));

    writeText(folder.path() / "archivo", "");
    // Saving a setting under a plain file throws StoreError, as tested above; here that must not
    // reach the caller.
    EXPECT_NO_THROW(markFirstRunNotesSeen(folder.path() / "archivo"));
}

// ---- Drive links ----

class DriveLinkStoreTest : public ::testing::Test {
  protected:
    TempFolder folder;
    fs::path file() const { return folder.path() / "drive.json"; }
};

TEST_F(DriveLinkStoreTest, RemembersAndRecallsLinksAcrossRestarts) {
    {
        DriveLinkStore links(folder.path());
        links.remember("p1", "f1", "r1");
        links.remember("p2", "f2", std::nullopt);
        links.remember("p1", "f1", "r2");
    }
    DriveLinkStore links(folder.path());
    EXPECT_EQ(links.recall("p1"), (DriveLink{"f1", "r2"}));
    EXPECT_EQ(links.recall("p2"), (DriveLink{"f2", std::nullopt}));
    EXPECT_FALSE(links.recall("p3"));
    // A link is stored under "project:" followed by the project id, and a missing revision is
    // written as null instead of being left out.
    EXPECT_EQ(SettingsFile(folder.path(), "drive.json").get("project:p2"),
              Json::parse(R"({"fileId": "f2", "headRevisionId": null})"));
}

TEST_F(DriveLinkStoreTest, AllListsOnlyWellFormedProjectLinks) {
    writeText(file(), R"({
        "folderId": "carpeta",
        "project:a": {"fileId": "fa", "headRevisionId": "ra"},
        "project:b": {"fileId": "", "headRevisionId": null},
        "project:c": {"fileId": 7},
        "project:d": "fd",
        "project:e": {"fileId": "fe", "headRevisionId": 3},
        "proyecto:f": {"fileId": "ff"},
        "project:": {"fileId": "fsin"}
    })");
    DriveLinkStore links(folder.path());
    // A link needs a non-empty text as fileId: b, c and d fail that. A revision that is absent or
    // no text merely becomes none, which keeps e. The key proyecto:f has the wrong prefix, and
    // "project:" alone gives the empty id.
    const std::map<std::string, DriveLink> expected{
        {"a", {"fa", "ra"}}, {"e", {"fe", std::nullopt}}, {"", {"fsin", std::nullopt}}};
    EXPECT_EQ(links.all(), expected);
    EXPECT_FALSE(links.recall("c"));
    EXPECT_FALSE(links.recall("d"));
}

TEST_F(DriveLinkStoreTest, ForgetFileDropsEveryLinkToThatFileOnly) {
    DriveLinkStore links(folder.path());
    links.setFolderId("carpeta");
    links.remember("p1", "f1", "r");
    links.remember("p2", "f1", std::nullopt);  // a copy made on another device
    links.remember("p3", "f3", std::nullopt);
    // Looks links up by file, not by project, so both p1 and p2 go; the folder id and p3 stay.
    links.forgetFile("f1");
    EXPECT_EQ(SettingsFile(folder.path(), "drive.json").keys(),
              (std::vector<std::string>{"folderId", "project:p3"}));

    // Nothing to forget: the file is not written again.
    fs::remove(file());
    links.forgetFile("f9");
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(DriveLinkStoreTest, FolderIdIsSetReadAndCleared) {
    DriveLinkStore links(folder.path());
    EXPECT_FALSE(links.folderId());
    links.setFolderId("carpeta");
    links.remember("p1", "f1", std::nullopt);
    EXPECT_EQ(DriveLinkStore(folder.path()).folderId(), "carpeta");
    links.clearFolderId();
    DriveLinkStore again(folder.path());
    EXPECT_FALSE(again.folderId());
    EXPECT_TRUE(again.recall("p1")) << "signing out keeps the project links";

    // Replaces the whole file; a folder id that is no text reads as none. A new object is opened
    // for this, since one that had already read the file would answer from memory.
    writeText(file(), R"({"folderId": 12})");
    EXPECT_FALSE(DriveLinkStore(folder.path()).folderId());
}

}  // namespace
}  // namespace murafel
