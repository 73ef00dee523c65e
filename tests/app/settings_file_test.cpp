/*
 * Checks how settings become the text of the settings file and come back, first purely in memory,
 * then on disk. The in-memory tests pin the exact bytes written, a round trip of unusual values
 * and a table of reading rules, each row compared with the defaults plus its own changes. The disk
 * tests share a fixture that gives each one a fresh folder and a file path in it. They save, load
 * again and also look at the folder itself, since a failed save must leave the old file and
 * nothing beside it.
 */
#include "app/settings_file.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <iterator>

#include <filesystem>
#include <fstream>
#include <random>

namespace dumfr {
namespace {

namespace fs = std::filesystem;

// Names are UTF-8 in the program; std::filesystem takes a narrow string in the system's code
// page on Windows.
fs::path FsPath(const std::string& name) {
    // Going through u8string makes the path take the bytes as UTF-8 on every system.
    return fs::path(std::u8string(name.begin(), name.end()));
}

// The umlaut is the single byte FC, so this expects Windows-1252 and not UTF-8. The escape ends at
// the g, which is no hex digit; a letter from a to f there would be drawn into it.
const std::string kDefaultFile =
    "; Datenumformer v1.2\r\n"
    "; \r\n"
    "; Einstellungen:\r\n"
    "; \r\n"
    "[Window]\r\n"
    "WindowX = 100\r\n"
    "WindowY = 100\r\n"
    "[Einstellungen]\r\n"
    "CheckBox 1 = 1\r\n"
    "CheckBox 2 = 0\r\n"
    "CheckBox 3 = 1\r\n"
    "CheckBox 4 = 0\r\n"
    "CheckBox 5 = 1\r\n"
    "[PB-Version]\r\n"
    "Version 3.9x = 0\r\n"
    "Version 4.00 = 1\r\n"
    "[Dateien einf\xFCgen]\r\n"
    "Datasection = 1\r\n"
    "IncludeFile = 0\r\n"
    "[Packrate]\r\n"
    "Packrate = 10\r\n";

TEST(SettingsFile, DefaultsWriteTheTwentyOneLines) {
    EXPECT_EQ(FormatSettings({}), kDefaultFile);
}

// Every field set here differs from its default, so a key lost in writing or reading shows up as a
// difference. The numbers include both ends of the 32-bit range.
TEST(SettingsFile, RoundTrip) {
    Settings s;
    s.WindowX = -32000;
    s.WindowY = 2147483647;
    s.ExtractAll = 0;
    s.DeleteAll = 1;
    s.ExtractDialog = 0;
    s.Subfolders = 1;
    s.Compress = 0;
    s.Dialect39 = 1;
    s.Dialect400 = 0;
    s.InsertDataSection = 0;
    s.InsertIncludeBinary = 1;
    // The lowest int is written as a subtraction because 2147483648 alone does not fit an int.
    s.PackLevel = -2147483647 - 1;
    EXPECT_EQ(ParseSettings(FormatSettings(s)), s);
}

// Each case changes the defaults as its file says.
struct ReadCase {
    const char* name;
    std::string file;
    Settings expected;
};

// Takes a plain function pointer, so the lambdas in the table must not capture anything.
Settings With(void (*change)(Settings&)) {
    Settings s;
    change(s);
    return s;
}

TEST(SettingsFile, ReadingRules) {
    // The fixed seed yields the same garbage in each run, so a failure can be repeated.
    std::mt19937 random(1);
    std::string garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>(random());
    // A key that is not found keeps its default, but one that is found without a number reads as
    // 0: "Packrate=" gives 0, not 10. Only the first group of a name counts, so WindowX in a
    // second [Window] stays at 100. Bytes count as Windows-1252 unless the file starts with the
    // UTF-8 mark.
    const ReadCase cases[] = {
        {"empty", "", Settings{}},
        {"binary garbage", garbage, Settings{}},
        {"lower-case group, LF only", "[window]\nwindowx=7\n",
         With([](Settings& s) { s.WindowX = 7; })},
        {"spaces inside the brackets", "[ Window ]\r\nWindowX = 7\r\n", Settings{}},
        {"text after the bracket, blanks before keys",
         "  [Packrate] trailing\r\n\t Packrate \t=\t 3 \r\n",
         With([](Settings& s) { s.PackLevel = 3; })},
        {"no spaces around =", "[Packrate]\r\nPackrate=7\r\n",
         With([](Settings& s) { s.PackLevel = 7; })},
        {"nothing after =", "[Packrate]\r\nPackrate=\r\n",
         With([](Settings& s) { s.PackLevel = 0; })},
        {"line without =", "[Packrate]\r\nPackrate\r\n",
         With([](Settings& s) { s.PackLevel = 0; })},
        {"signs and junk",
         "[Window]\r\nWindowX = +7\r\nWindowY =   -3\r\n[Einstellungen]\r\nCheckBox 1 = 7abc\r\n"
         "CheckBox 3 = abc\r\nCheckBox 5 = 9999999999\r\n",
         With([](Settings& s) {
             s.WindowX = 7, s.WindowY = -3, s.ExtractAll = 7, s.ExtractDialog = 0;
             // 9999999999 keeps its low 32 bits: less 2 * 4294967296 that is 1410065407.
             s.Compress = 1410065407;
         })},
        {"first of a repeated key", "[Window]\r\nWindowX = 1\r\nwindowx = 2\r\n",
         With([](Settings& s) { s.WindowX = 1; })},
        {"first of a repeated group", "[Window]\r\nWindowY = 5\r\n[Window]\r\nWindowX = 1\r\n",
         With([](Settings& s) { s.WindowY = 5; })},
        {"key before the first group", "WindowX = 1\r\n[Window]\r\nWindowY = 2\r\n",
         With([](Settings& s) { s.WindowY = 2; })},
        {"keys stop at the next group", "[Window]\r\n[Other]\r\nWindowX = 1\r\n", Settings{}},
        {"comments are passed over", "[Window]\r\n; WindowX = 1\r\n  ;x\r\nWindowX = 2\r\n",
         With([](Settings& s) { s.WindowX = 2; })},
        {"both dialects", "[PB-Version]\r\nVersion 3.9x = 1\r\nVersion 4.00 = 1\r\n",
         With([](Settings& s) { s.Dialect39 = 1, s.Dialect400 = 1; })},
        {"UTF-8 with byte-order mark",
         "\xEF\xBB\xBF[Dateien einf\xC3\xBCgen]\r\nDatasection = 0\r\nIncludeFile = 1\r\n",
         With([](Settings& s) { s.InsertDataSection = 0, s.InsertIncludeBinary = 1; })},
        {"UTF-8 without the mark", "[Dateien einf\xC3\xBCgen]\r\nDatasection = 0\r\n", Settings{}},
        {"Windows-1252 name", "[Dateien einf\xFCgen]\r\nDatasection = 0\r\n",
         With([](Settings& s) { s.InsertDataSection = 0; })},
        {"only A to Z fold: capital ASCII letters", "[DATEIEN EINF\xFCGEN]\r\nDATASECTION = 0\r\n",
         With([](Settings& s) { s.InsertDataSection = 0; })},
        {"only A to Z fold: capital umlaut", "[Dateien einf\xDCgen]\r\nDatasection = 0\r\n",
         Settings{}},
        {"only the mark", "\xEF\xBB\xBF", Settings{}},
        {"mark of two bytes", "\xEF\xBB", Settings{}},
        {"group name to the line end", "[Window\r\nWindowX = 4\r\n",
         With([](Settings& s) { s.WindowX = 4; })},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(ParseSettings(c.file), c.expected) << c.name;
}

// The key sought stands behind some 227,000 unknown lines of the same group, so reading must
// neither stop early nor slow down badly with the length.
TEST(SettingsFile, HugeFileReads) {
    std::string file = "[Window]\r\n";
    while (file.size() < 10'000'000)
        file += "Unknown key = some value that nobody reads\r\n";
    file += "WindowX = 42\r\n";
    EXPECT_EQ(ParseSettings(file).WindowX, 42);
}

class SettingsFileOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device entropy;
        for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
            const fs::path dir = fs::temp_directory_path() /
                                 ("dumfr_settings_" + std::to_string(entropy() % 100000000));
            // Returns false when the folder already exists, so a folder of another run is never
            // shared; the loop then draws a new number.
            if (fs::create_directory(dir)) {
                const std::u8string name = dir.u8string();
                dir_.assign(name.begin(), name.end());
            }
        }
        // Without a folder, file_ would point into the root directory; a fatal failure here keeps
        // the test body from running.
        ASSERT_FALSE(dir_.empty());
        file_ = dir_ + "/" + kSettingsFileName;
    }
    void TearDown() override { fs::remove_all(FsPath(dir_)); }
    std::string dir_;
    std::string file_;
};

TEST_F(SettingsFileOnDisk, SaveAndLoad) {
    EXPECT_EQ(LoadSettings(file_), Settings{});  // missing file
    Settings s;
    s.PackLevel = 3;
    s.WindowX = -5;
    {
        // The temporary stream closes at the end of this statement, before the save replaces the
        // file. The 5000 bytes make the old file longer than the new one, so a tail left behind
        // would be noticed.
        std::ofstream(FsPath(file_), std::ios::binary) << "[Foreign]\r\nkey = 1\r\n"
                                                       << std::string(5000, 'x');
    }
    ASSERT_TRUE(SaveSettings(s, file_));
    // Binary mode keeps the CR LF pairs as they are on Windows, where text mode would turn them
    // into LF.
    std::ifstream in(FsPath(file_), std::ios::binary);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, FormatSettings(s));  // foreign content gone, file cut after the last line
    EXPECT_EQ(LoadSettings(file_), s);
}

TEST_F(SettingsFileOnDisk, FailedSaveLeavesTheOldFile) {
    EXPECT_FALSE(SaveSettings(Settings{}, dir_ + "/missing/folder/x.ini"));
    EXPECT_FALSE(SaveSettings(Settings{}, dir_));  // a folder cannot be written
    EXPECT_EQ(LoadSettings(dir_), Settings{});
}

// A save that fails part-way (here at a file-size limit) keeps the old file whole, so the next
// start does not fall back to the defaults.
TEST_F(SettingsFileOnDisk, SaveThatFailsPartWayKeepsTheOldFile) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: a file-size limit (rlimit) in a child process";
#else
    Settings old;
    old.PackLevel = 3;
    ASSERT_TRUE(SaveSettings(old, file_));
    // The size limit is set in a child because it holds for a whole process and would hit the
    // tests that follow.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process; ignored, it lets the write fail with an error
        // that the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The default text passes 100 bytes within its eighth line, so the write breaks off in the
        // middle. The child leaves through _exit, which skips the exit handlers copied from the
        // parent, and status 0 means that the save reported its failure.
        rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(SaveSettings(Settings{}, file_) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save was reported as done";
    EXPECT_EQ(LoadSettings(file_), old);
    EXPECT_EQ(std::filesystem::file_size(file_), FormatSettings(old).size());
    // One entry means that no half-written temporary file stayed beside the old one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                            std::filesystem::directory_iterator()),
              1);
#endif
}

// A settings file kept elsewhere behind a link is saved where the link leads; the link stays.
TEST_F(SettingsFileOnDisk, SaveThroughALinkKeepsTheLink) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: symbolic links";
#else
    const std::string real = dir_ + "/kept.ini";
    // The target is relative to the link's own folder and does not exist yet, so the save has to
    // create it there.
    std::filesystem::create_symlink("kept.ini", file_);
    Settings s;
    s.Compress = 0;
    ASSERT_TRUE(SaveSettings(s, file_));
    EXPECT_TRUE(std::filesystem::is_symlink(file_));
    EXPECT_EQ(LoadSettings(real), s);
#endif
}

TEST_F(SettingsFileOnDisk, BareNameMeansTheWorkingDirectory) {
    const auto old = fs::current_path();
    fs::current_path(FsPath(dir_));
    Settings s;
    s.Subfolders = 1;
    // Not an ASSERT, because leaving early would skip the way back to the old working directory,
    // which the whole process shares.
    EXPECT_TRUE(SaveSettings(s));
    EXPECT_EQ(LoadSettings(), s);
    fs::current_path(old);
    EXPECT_TRUE(fs::exists(FsPath(file_)));
}

}  // namespace
}  // namespace dumfr
