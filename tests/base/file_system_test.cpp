#include "base/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace dumfr {
namespace {

class FileSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "dumfr_fs_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(FileSystemTest, PathSize) {
    const std::string file = dir_ + "/f\xFC.bin";  // Windows-1252 name
    ASSERT_TRUE(WriteWholeFile(file, "12345"));
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/f\xC3\xBC.bin"));  // stored as UTF-8
    EXPECT_EQ(PathSize(file), 5);
    EXPECT_EQ(PathSize(dir_), kPathFolder);
    EXPECT_EQ(PathSize(dir_ + "/"), kPathFolder);
    EXPECT_EQ(PathSize(dir_ + "/missing"), kPathNothing);
    EXPECT_EQ(PathSize(""), kPathNothing);
    EXPECT_EQ(PathSize("/"), kPathFolder);
    ASSERT_TRUE(WriteWholeFile(dir_ + "/empty", ""));
    EXPECT_EQ(PathSize(dir_ + "/empty"), 0);
}

TEST_F(FileSystemTest, RowSizeKeepsTheLow32BitsSigned) {
    EXPECT_EQ(RowSize(5), 5);
    EXPECT_EQ(RowSize(-1), -1);
    EXPECT_EQ(RowSize(-2), -2);
    EXPECT_EQ(RowSize(int64_t{1} << 31), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(RowSize((int64_t{1} << 32) + 7), 7);
}

TEST_F(FileSystemTest, WholeFileRoundTrip) {
    std::string bytes;
    for (int i = 0; i < 200000; ++i)
        bytes += static_cast<char>(i * 7);
    const std::string file = dir_ + "/data";
    ASSERT_TRUE(WriteWholeFile(file, bytes));
    EXPECT_EQ(ReadWholeFile(file), bytes);
    ASSERT_TRUE(WriteWholeFile(file, "short"));  // emptied first
    EXPECT_EQ(ReadWholeFile(file), "short");
    EXPECT_FALSE(ReadWholeFile(dir_ + "/missing").has_value());
    EXPECT_FALSE(ReadWholeFile(dir_).has_value());
    ASSERT_EQ(::mkfifo((dir_ + "/pipe").c_str(), 0600), 0);
    EXPECT_FALSE(ReadWholeFile(dir_ + "/pipe").has_value());  // returns at once
    EXPECT_FALSE(ReadWholeFile("/dev/zero").has_value());
    EXPECT_FALSE(WriteWholeFile(dir_ + "/no/such/folder/x", "x"));
}

TEST_F(FileSystemTest, OutputFileReportsAFullDisk) {
    OutputFile out;
    ASSERT_TRUE(out.Create("/dev/full"));
    out.Write(std::string(100000, 'x'));
    EXPECT_FALSE(out.Close());
}

TEST(PathConversion, CorePathsRoundTrip) {
    EXPECT_EQ(ToNativePath("/tmp/M\xFCller"), "/tmp/M\xC3\xBCller");
    EXPECT_EQ(ToCorePath("/tmp/M\xC3\xBCller"), "/tmp/M\xFCller");
    EXPECT_FALSE(ToCorePath("/tmp/\xE6\x97\xA5").has_value());
}

}  // namespace
}  // namespace dumfr
