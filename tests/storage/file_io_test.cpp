// The file layer on the real file system: appends that fail part-way leave nothing behind,
// replaced files keep their permissions, and devices are written, never replaced.

#include "storage/file_io.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "temp_folder.h"

namespace murafel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

#ifndef _WIN32

TEST(FileIo, AnAppendThatFailsPartWayTakesBackWhatItWrote) {
    TempFolder folder;
    const fs::path log = folder.path() / "history.ndjson";
    systemFiles().append(log, toBytes("primera\n"));
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto handler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = 20;  // room for part of the second line only
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
        systemFiles().append(log, toBytes("una segunda línea bastante más larga\n"));
        ADD_FAILURE() << "the append went through";
    } catch (const FileIoError& e) {
        EXPECT_EQ(e.code, EFBIG);
        EXPECT_FALSE(e.torn);
        EXPECT_STREQ(e.what(), "el archivo es demasiado grande");
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, handler);
    EXPECT_EQ(readWholeFile(log), toBytes("primera\n"));
    EXPECT_FALSE(systemFiles().append(log, toBytes("tercera\n"))) << "it existed already";
    EXPECT_EQ(readWholeFile(log), toBytes("primera\ntercera\n"));
}

TEST(FileIo, AReplacedFileKeepsItsPermissions) {
    TempFolder folder;
    for (const mode_t mode : {0600, 0640, 0664}) {
        SCOPED_TRACE(mode);
        const fs::path path = folder.path() / "Disco.murafel";
        replaceFile(path, fs::path(path.string() + ".tmp"), toBytes("viejo"));
        chmod(path.c_str(), mode);
        replaceFile(path, fs::path(path.string() + ".tmp"), toBytes("nuevo"));
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(readWholeFile(path), toBytes("nuevo"));
    }
}

TEST(FileIo, DevicesAreWrittenNeverReplaced) {
    replaceFile("/dev/null", "/dev/null.tmp", toBytes("nada"));
    try {
        replaceFile("/dev/full", "/dev/full.tmp", toBytes("nada"));
        ADD_FAILURE() << "a full device took the bytes";
    } catch (const FileIoError& e) {
        EXPECT_STREQ(e.what(), "no queda espacio en el disco");
    }
    struct stat st {};
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is still a device";
    EXPECT_FALSE(fs::exists("/dev/full.tmp"));
}

TEST(FileIo, WritesPiecesInOrderHoweverTheyAreCut) {
    // Small pieces wait and go out with the next large one in one call: headers before data,
    // more pieces than one call takes, empty ones, and pieces at the edges of what waits.
    TempFolder folder;
    const std::vector<std::vector<std::size_t>> cuts{
        {},
        {0},
        std::vector<std::size_t>(300, 3),
        {30, 200000, 46, 0, 65536, 65535, 1, 70000, 12},
        {65535, 2, 65534, 65536, 7},
    };
    for (bool synced : {false, true}) {
        for (const auto& sizes : cuts) {
            SCOPED_TRACE(::testing::PrintToString(sizes));
            Bytes expected;
            std::uint8_t next = 0;
            std::vector<Bytes> pieces;
            for (std::size_t size : sizes) {
                Bytes piece(size);
                for (auto& b : piece) b = next++ * 7 + 1;
                expected.insert(expected.end(), piece.begin(), piece.end());
                pieces.push_back(std::move(piece));
            }
            const fs::path path = folder.path() / "piezas.bin";
            const ByteProducer produce = [&](const ByteSink& sink) {
                for (const auto& piece : pieces) sink(piece);
            };
            if (synced)
                systemFiles().writeSyncedFrom(path, produce);
            else
                systemFiles().writeFrom(path, produce);
            EXPECT_EQ(readWholeFile(path), expected);
        }
    }
}

TEST(FileIo, ReadsFilesWhoseSizeIsNotWhatTheySay) {
    // The system's own files say they are empty and hold text all the same.
    const auto status = readWholeFile("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(asText(*status).find("Name:"), std::string_view::npos);
}

TEST(FileIo, ReadsSayWhyTheyFailed) {
    TempFolder folder;
    EXPECT_FALSE(readWholeFile(folder.path() / "no-existe"));
    try {
        readWholeFile(folder.path());
        ADD_FAILURE() << "a folder read as a file";
    } catch (const FileIoError& e) {
        EXPECT_STREQ(e.what(), "es una carpeta");
    }
}

#endif

// Replacing a file with content written piece by piece: the old file stays whole until commit,
// and an abandoned or failed write leaves no temporary file behind.
class FileReplacerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("murafel-file-io-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = dir_ / "export.gif";
        temp_ = dir_ / "export.gif.tmp";
        replaceFile(path_, temp_, Bytes{'o', 'l', 'd'});
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_, path_, temp_;
};

TEST_F(FileReplacerTest, PiecesReplaceTheFileOnlyOnCommit) {
    FileReplacer file(path_, temp_);
    file.write(Bytes{'n', 'e'});
    file.write(Bytes{});
    file.write(Bytes{'w'});
    EXPECT_EQ(readWholeFile(path_), (Bytes{'o', 'l', 'd'})) << "untouched while writing";
    EXPECT_EQ(file.written(), 3u);
    file.commit();
    EXPECT_EQ(readWholeFile(path_), (Bytes{'n', 'e', 'w'}));
    EXPECT_FALSE(fs::exists(temp_));
}

TEST_F(FileReplacerTest, AnAbandonedWriteLeavesTheOldFileAndNoTemporary) {
    {
        FileReplacer file(path_, temp_);
        file.write(Bytes(1000, 7));
    }
    EXPECT_EQ(readWholeFile(path_), (Bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(fs::exists(temp_));
}

TEST_F(FileReplacerTest, FailuresSayWhichStep) {
    // A folder where the temporary file should go cannot be opened for writing.
    EXPECT_THROW(FileReplacer(dir_ / "a" / "b.gif", dir_ / "missing" / "b.gif.tmp"), FileIoError);
    // A folder in the way of the rename: the write worked, the replacement did not.
    fs::create_directories(dir_ / "taken" / "inside");
    FileReplacer file(dir_ / "taken", temp_);
    file.write(Bytes{1});
    try {
        file.commit();
        FAIL() << "renaming over a folder that is not empty works";
    } catch (const FileIoError& e) {
        EXPECT_EQ(e.step, FileIoError::Step::Replace);
    }
    EXPECT_FALSE(fs::exists(temp_));
}

}  // namespace
}  // namespace murafel
