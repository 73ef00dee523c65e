#include "generator/source_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "filelist/temp_folder.h"

namespace dumfr {
namespace {

using testing::FsPath;
using testing::TempFolder;

// Rewrites the file in place after the file system's clock has moved on.
void Rewrite(const std::string& path, const std::string& bytes) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::ofstream(FsPath(path), std::ios::binary | std::ios::in) << bytes;
}

// A file that changed since it was opened is read again and taken as it is now; one that now
// has another size is not the file whose length was told.
TEST(SourceFile, AChangedFileIsReadAgainOnceAndAResizedOneIsRefused) {
    TempFolder tmp;
    const std::string path = tmp.File("f.bin", "first content");
    SourceFile file;
    ASSERT_EQ(file.Open(path), SourceFile::OpenResult::kOpen);
    const int64_t opened = file.status().modified;
    EXPECT_TRUE(file.Unchanged());

    Rewrite(path, "other content");
    EXPECT_FALSE(file.Unchanged());
    std::vector<uint8_t> bytes(static_cast<size_t>(file.length()));
    ASSERT_TRUE(file.ReadWhole(bytes.data()));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "other content");
    EXPECT_NE(file.status().modified, opened);
    EXPECT_TRUE(file.Unchanged());

    Rewrite(path, "other content and more");
    EXPECT_FALSE(file.ReadWhole(bytes.data()));
}

}  // namespace
}  // namespace dumfr
