// Installing an update beside the running copy: the new version in a folder of its own, the
// `current` link switched in one step, and nothing changed when the package is bad.

#include "shell/update_install.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "storage/zip.h"
#include "temp_folder.h"
#include "update_fixtures.h"

namespace murafel {
namespace {

namespace fs = std::filesystem;

using testing::TarEntry;

// Installs packages built in memory, as tar or ZIP, into a temporary installation and checks what
// is on disk afterwards. Each version has its own folder under versions, and the `current` symlink
// names the one in use. The fixture starts with 0.1.3 in place; an install then either puts the
// new version beside it and moves `current`, or throws UpdateError and leaves `current` where it
// was. Tests that install more than once build on the state left by the install before.
Bytes tarOf(const std::vector<TarEntry>& entries) { return testing::tarOf(entries); }

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class UpdateInstall : public ::testing::Test {
  protected:
    testing::TempFolder folder;
    Installation installation{folder.path() / "murafel", "0.1.3"};

    void SetUp() override {
        const fs::path running = installation.root / "versions" / "0.1.3" / "bin";
        fs::create_directories(running);
        // The content stands in for a program: reading "antigua" or "nueva" later tells which copy
        // a path leads to.
        std::ofstream(running / "murafel") << "antigua";
        // The target is relative, so it is resolved from the folder that holds the link, not from
        // the working directory.
        fs::create_directory_symlink(fs::path("versions") / "0.1.3", installation.root / "current");
    }
};

TEST_F(UpdateInstall, UnpacksBesideTheRunningCopyAndSwitchesCurrent) {
    // In tar, type '5' is a directory and '0' a regular file. The font has no directory entries
    // before it, so its parent folders must be made on the way, and its leading "./" must not
    // matter.
    const Bytes tar = tarOf({{"bin/", "", '5', 0755},
                             {"bin/murafel", "nueva", '0', 0755},
                             {"./share/murafel/assets/fonts/Inter.ttf", "letra"}});
    installPackage(installation, "0.1.4", tar);
    EXPECT_EQ(slurp(currentProgram(installation)), "nueva");
    // read_symlink returns the target as stored, so this also requires the new link to stay
    // relative.
    EXPECT_EQ(fs::read_symlink(installation.root / "current"), fs::path("versions") / "0.1.4");
    EXPECT_EQ(slurp(installation.root / "versions" / "0.1.3" / "bin" / "murafel"), "antigua")
        << "the running copy keeps working until it restarts";
    EXPECT_NE(fs::status(currentProgram(installation)).permissions() & fs::perms::owner_exec,
              fs::perms::none);
    EXPECT_EQ(slurp(installation.root / "current" / "share" / "murafel" / "assets" / "fonts" /
                    "Inter.ttf"),
              "letra");

    // Our own ZIP works the same way; programs are what lives in bin/.
    Bytes zipText[2] = {toBytes("más nueva"), toBytes("x")};
    // The program is the deflated entry, so reading it back below also proves the decompression.
    const Bytes zip = zip::write({{"bin/murafel", zipText[0], zip::Method::Deflate},
                                  {"share/nota.txt", zipText[1], zip::Method::Stored}},
                                 Time{});
    installPackage(installation, "0.1.5", zip);
    EXPECT_EQ(slurp(currentProgram(installation)), "más nueva");
    EXPECT_NE(fs::status(currentProgram(installation)).permissions() & fs::perms::owner_exec,
              fs::perms::none);
}

TEST_F(UpdateInstall, ABadPackageChangesNothing) {
    // `message` is a fragment to look for in the exception's text. In tar, type '2' is a symbolic
    // link and '3' a character device. In the rows with a bad name or type a good bin/murafel
    // comes first, so the refusal must hold even after an acceptable entry.
    const struct {
        const char* name;
        Bytes package;
        const char* message;
    } cases[] = {
        {"a name that leaves the folder", tarOf({{"bin/murafel", "x"}, {"../../fuera", "x"}}),
         "nombre no válido"},
        {"an absolute name", tarOf({{"bin/murafel", "x"}, {"/etc/passwd", "x"}}),
         "nombre no válido"},
        {"a link", tarOf({{"bin/murafel", "x"}, {"lib/enlace", "", '2'}}), "no es un archivo"},
        {"a device", tarOf({{"bin/murafel", "x"}, {"dev/zero", "", '3'}}), "no es un archivo"},
        {"no program", tarOf({{"share/nota.txt", "x"}}), "no contiene el programa"},
        {"cut short",
         [] {
             // A tar header takes 512 bytes, so cutting at 1500 leaves 988 of the 4000 bytes the
             // header announces.
             Bytes t = tarOf({{"bin/murafel", std::string(4000, 'x')}});
             t.resize(1500);
             return t;
         }(),
         "incompleto"},
        {"a damaged ZIP", toBytes("PK no es un zip"), "dañado"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            installPackage(installation, "0.1.4", c.package);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << "installed";
        } catch (const UpdateError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // All cases share one installation, so each must leave it as it found it for the next one
        // to mean anything.
        EXPECT_EQ(fs::read_symlink(installation.root / "current"), fs::path("versions") / "0.1.3");
        EXPECT_FALSE(fs::exists(installation.root / "versions" / "0.1.4"));
        EXPECT_FALSE(fs::exists(folder.path() / "etc"));
        // directory_iterator skips only "." and "..", so a leftover folder whose name starts with
        // a dot is counted too. The single entry expected is 0.1.3.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e :
             fs::directory_iterator(installation.root / "versions"))
            ++entries;
        EXPECT_EQ(entries, 1u) << "no half-made folder is left";
    }
    // The version becomes the name of a folder under versions, so one containing "../" is refused
    // although the package itself is good.
    EXPECT_THROW(installPackage(installation, "../0.1.4", tarOf({{"bin/murafel", "x"}})),
                 UpdateError);
}

// Python's tarfile and GNU tar write long names in headers of their own (PAX 'x' and 'g', GNU
// 'L'): those are read, not refused as "something that is not a file".
TEST_F(UpdateInstall, ReadsThePaxAndGnuHeadersOfCommonTarTools) {
    // This name has 145 characters, more than the 100 bytes a tar header has for it, which is why
    // it needs a header of its own.
    const std::string longName = "share/murafel/" + std::string(120, 'n') + "/fuente.ttf";
    // A PAX record is "length key=value\n", and the length counts its own digits. For
    // path=bin/murafel the part after the number has 18 characters; the loop starts at 19, where 2
    // + 18 does not match, and stops at 20, giving "20 path=bin/murafel\n".
    const auto pax = [](const std::string& key, const std::string& value) {
        std::string record = " " + key + "=" + value + "\n";
        std::size_t length = record.size() + 1;
        while (std::to_string(length).size() + record.size() != length) ++length;
        return std::to_string(length) + record;
    };
    // An 'x' or 'L' header describes the entry after it, while 'g' applies to the whole archive.
    // The program is stored as bin/murafe, so it is found only if the path record is applied, and
    // that record comes second, after mtime. The 'L' content is the full name with a closing null;
    // the entry after it holds just the first 100 characters.
    const Bytes tar = tarOf(
        {{"pax_global_header", pax("comment", "hecho a mano"), 'g'},
         {"./PaxHeaders/murafel", pax("mtime", "1700000000.5") + pax("path", "bin/murafel"), 'x'},
         {"bin/murafe", "nueva", '0', 0755},
         {"././@LongLink", longName + std::string(1, '\0'), 'L'},
         {longName.substr(0, 100), "letra"}});
    installPackage(installation, "0.1.4", tar);
    EXPECT_EQ(slurp(currentProgram(installation)), "nueva");
    EXPECT_EQ(slurp(installation.root / "current" / longName), "letra");

    // The first record claims 99 bytes but has 20. Each is followed by a good bin/murafel, and
    // 0.1.5 is newer than the installed 0.1.4, so the header is the only reason to refuse.
    const struct {
        const char* name;
        Bytes package;
    } damaged[] = {
        {"a PAX record whose length lies",
         tarOf({{"p", "99 path=bin/murafel\n", 'x'}, {"bin/murafel", "x"}})},
        {"a PAX record without a length",
         tarOf({{"p", "path=bin/murafel\n", 'x'}, {"bin/murafel", "x"}})},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        EXPECT_THROW(installPackage(installation, "0.1.5", d.package), UpdateError);
        EXPECT_EQ(fs::read_symlink(installation.root / "current"), fs::path("versions") / "0.1.4");
    }
}

TEST_F(UpdateInstall, AZipOfMoreFilesThanAnApplicationHoldsIsRefused) {
    // One program and 20000 other files of one byte each: the total size is tiny, so it is the
    // number of entries that gets the package refused.
    std::vector<Bytes> contents(20001, toBytes("x"));
    std::vector<zip::WriteEntry> entries;
    entries.push_back({"bin/murafel", contents[0], zip::Method::Stored});
    for (std::size_t i = 1; i < contents.size(); ++i)
        entries.push_back({"share/f" + std::to_string(i), contents[i], zip::Method::Stored});
    try {
        installPackage(installation, "0.1.4", zip::write(entries, Time{}));
        ADD_FAILURE() << "installed";
    } catch (const UpdateError& e) {
        EXPECT_STREQ(e.what(), "El paquete de la actualización es demasiado grande");
    }
    EXPECT_FALSE(fs::exists(installation.root / "versions" / "0.1.4"));
}

// 0.1.5 installed and waiting for a restart under a running 0.1.3: an offer of 0.1.4 must not
// switch `current` back.
TEST_F(UpdateInstall, AnOlderVersionNeverRollsBackOneAlreadyInstalled) {
    installPackage(installation, "0.1.5", tarOf({{"bin/murafel", "0.1.5", '0', 0755}}));
    ASSERT_EQ(installedVersion(installation), "0.1.5");
    try {
        // 0.1.4 is newer than the 0.1.3 the fixture names as running, so the refusal depends on
        // comparing with the version `current` points to.
        installPackage(installation, "0.1.4", tarOf({{"bin/murafel", "0.1.4", '0', 0755}}));
        ADD_FAILURE() << "installed";
    } catch (const UpdateError& e) {
        EXPECT_STREQ(e.what(),
                     "Ya está instalada la versión 0.1.5, más reciente que 0.1.4; se usará al "
                     "reiniciar Murafel");
    }
    EXPECT_EQ(fs::read_symlink(installation.root / "current"), fs::path("versions") / "0.1.5");
    EXPECT_EQ(slurp(currentProgram(installation)), "0.1.5");
    EXPECT_FALSE(fs::exists(installation.root / "versions" / "0.1.4"));
    // A newer one still goes ahead.
    installPackage(installation, "0.1.6", tarOf({{"bin/murafel", "0.1.6", '0', 0755}}));
    EXPECT_EQ(installedVersion(installation), "0.1.6");
}

TEST_F(UpdateInstall, WhatAnInstallCutShortLeftIsClearedOnceItIsOld) {
    const fs::path versions = installation.root / "versions";
    const fs::path oldStaging = versions / ".0.1.2.nuevo-456";
    const fs::path youngStaging =
        versions / ".0.1.4.nuevo-123";  // perhaps another install, running
    const fs::path oldLink = installation.root / "current.nuevo-789";
    fs::create_directories(oldStaging / "bin");
    std::ofstream(oldStaging / "bin" / "murafel") << std::string(1000, 'x');
    fs::create_directories(youngStaging);
    fs::create_directory_symlink(fs::path("versions") / "0.1.2", oldLink);
    // utimensat takes the access time first and the modification time second; both are set 7200
    // seconds back.
    const timespec twoHoursAgo[2] = {{std::time(nullptr) - 7200, 0},
                                     {std::time(nullptr) - 7200, 0}};
    // Done after the folder has been filled, because creating bin inside it renews its
    // modification time.
    ASSERT_EQ(::utimensat(AT_FDCWD, oldStaging.c_str(), twoHoursAgo, 0), 0);
    // AT_SYMLINK_NOFOLLOW dates the link itself. Its target, versions/0.1.2, does not exist, so
    // following it would fail.
    ASSERT_EQ(::utimensat(AT_FDCWD, oldLink.c_str(), twoHoursAgo, AT_SYMLINK_NOFOLLOW), 0);

    installPackage(installation, "0.1.4", tarOf({{"bin/murafel", "nueva"}}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(oldStaging)));
    // symlink_status looks at the link itself. A plain exists(oldLink) would follow it to the
    // missing target and return false even if the link were still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(oldLink)));
    EXPECT_TRUE(fs::exists(youngStaging));
    EXPECT_EQ(slurp(currentProgram(installation)), "nueva");
}

TEST_F(UpdateInstall, FindsOnlySelfUpdatingInstallations) {
    // The expected root is made canonical because the root found has its symlinks resolved, and
    // the temporary folder may itself be reached through one.
    EXPECT_EQ(findInstallation(currentProgram(installation))->root,
              fs::canonical(installation.root));
    // Only a path is passed in, so the version has to be worked out from where the program lies.
    EXPECT_EQ(findInstallation(currentProgram(installation))->version, "0.1.3");
    EXPECT_FALSE(findInstallation("/usr/bin/env")) << "a copy the system installed";
    EXPECT_FALSE(findInstallation(folder.path() / "no-existe"));
}

TEST(UpdateVersions, OnlyNewerWholeNumberVersionsAreNewer) {
    const struct {
        const char* candidate;
        const char* running;
        bool newer;
    } cases[] = {
        {"0.1.4", "0.1.3", true},        {"0.1.10", "0.1.9", true}, {"1.0", "0.9.9", true},
        {"0.1.3.1", "0.1.3", true},      {"0.1.3", "0.1.3", false}, {"0.1.2", "0.1.3", false},
        {"0.1.4-beta", "0.1.3", false},  {"", "0.1.3", false},      {"0..4", "0.1.3", false},
        {"99999999999", "0.1.3", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNewerVersion(c.candidate, c.running), c.newer) << c.candidate;
}

}  // namespace
}  // namespace murafel
