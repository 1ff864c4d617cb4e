// Replacing a file with content written piece by piece: the old file stays whole until commit,
// and an abandoned or failed write leaves no temporary file behind.

#include "storage/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace murafel {
namespace {

namespace fs = std::filesystem;

class FileReplacerTest : public testing::Test {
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
