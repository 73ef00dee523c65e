// The update check's decisions and texts, over a scripted download.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "fakes/fake_shell.h"
#include "support/update_check.h"

namespace dumfr {
namespace {

TEST(UpdateCheck, VersionsCompareByteWise) {
    struct Case {
        const char* line;
        bool newer;
    };
    // The reference version is 1.21, compared character by character rather than as numbers.
    // "1.100" is older because '1' sorts below '2' at the third character, while "10" is newer
    // because '0' sorts above '.'. A longer line with the same start also wins, even by one
    // trailing space, and an HTML page counts as newer because '<' sorts above '1'. "\xE9" must
    // compare as an unsigned byte; as a negative char it would sort below '1'.
    const Case cases[] = {
        {"1.21", false},     {"1.2", false},
        {"1.21a", true},     {"1.21 ", true},
        {"1.3", true},       {"2.0", true},
        {"10", true},        {"1.100", false},
        {"", false},         {"<!DOCTYPE html>", true},
        {"Version 2", true}, {"\xE9", true},
        {"1.20", false},     {"1.22", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsNewerVersion(c.line), c.newer) << '"' << c.line << '"';
    }
}

TEST(UpdateCheck, OnlyTheFirstLineCounts) {
    using namespace std::string_literals;
    EXPECT_EQ(FirstVersionLine("1.3\r\nrest"), "1.3");
    EXPECT_EQ(FirstVersionLine("1.3\nrest"), "1.3");
    EXPECT_EQ(FirstVersionLine("1.3\rrest"), "1.3");
    EXPECT_EQ(FirstVersionLine("1.3"), "1.3");
    // The s suffix keeps the bytes after the embedded NUL; a plain literal would end there and the
    // case would prove nothing.
    EXPECT_EQ(FirstVersionLine("1.3\0xyz"s), "1.3");
    EXPECT_EQ(FirstVersionLine(" 1.3 \n"), " 1.3 ") << "nothing is trimmed";
    EXPECT_EQ(FirstVersionLine(""), "");
}

TEST(UpdateCheck, HostNameOfAnAddress) {
    EXPECT_EQ(HostName("https://datenumformer.example/"), "datenumformer.example");
    EXPECT_EQ(HostName("http://user@host.example:8080/a/b?c"), "host.example");
    // The brackets stay in the result, and the colons inside them must not be taken for the start
    // of a port.
    EXPECT_EQ(HostName("https://[::1]:443/x"), "[::1]");
    EXPECT_EQ(HostName("host.example/path"), "host.example");
}

// Writes a scripted body to the local path, or fails.
class ScriptedDownload : public Download {
  public:
    bool ok = true;
    std::string body;
    std::string url;
    bool Fetch(const std::string& address, const std::string& localPath) override {
        url = address;
        if (!ok) {
            return false;
        }
        // The temporary stream is closed at the end of this statement, so the body is on disk
        // before the caller learns of success.
        std::ofstream(localPath, std::ios::binary) << body;
        return true;
    }
};

class UpdateFlow : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test name in the path keeps the tests of this fixture out of each other's folders.
        // The folder has to exist before a download runs, since opening an ofstream does not
        // create directories.
        folder_ =
            std::filesystem::temp_directory_path() /
            ("dumfr_update_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        // Filled by position: the download address, the local copy, then the home page opened on a
        // yes.
        source_ = {"https://datenumformer.example/Update/Datenumformer.txt",
                   (folder_ / "UpdateDUMFR.txt").string(), "https://datenumformer.example/"};
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
    UpdateSource source_;
    ScriptedDownload download_;
    testing::FakeShell shell_;
};

TEST_F(UpdateFlow, NewerVersionIsOfferedAndYesOpensTheHomePage) {
    // Only "1.3" may reach the result and the message; the changelog line must not.
    download_.body = "1.3\r\nChangelog\r\n";
    shell_.AnswerYesNo(true);
    EXPECT_EQ(CheckForUpdate(download_, shell_, source_), "1.3");
    EXPECT_EQ(download_.url, source_.url);
    ASSERT_EQ(shell_.messages.size(), 1u);
    EXPECT_EQ(shell_.messages[0].title, "Update");
    EXPECT_TRUE(shell_.messages[0].yesNo);
    // The text is compared byte for byte, including the \n\r order and the single byte \xFC for
    // the umlaut. That escape ends before the 'g' because 'g' is not a hex digit.
    EXPECT_EQ(shell_.messages[0].text,
              "Eine neue Version ist verf\xFCgbar!\n\r\n\rAktuelle Version: 1.21\n\r"
              "Neue Version: 1.3\n\r\n\rWollen Sie auf die Homepage? (datenumformer.example)");
    ASSERT_EQ(shell_.opened.size(), 1u);
    EXPECT_EQ(shell_.opened[0], "https://datenumformer.example/");
    EXPECT_FALSE(std::filesystem::exists(source_.localCopy));
}

TEST_F(UpdateFlow, NoAnswerLeavesTheBrowserClosed) {
    download_.body = "2.0";
    shell_.AnswerYesNo(false);
    EXPECT_EQ(CheckForUpdate(download_, shell_, source_), "2.0");
    EXPECT_TRUE(shell_.opened.empty());
}

TEST_F(UpdateFlow, SameOrOlderVersionOrEmptyFileIsNoUpdate) {
    // One equal version, one that sorts lower after the cut at \r, and an empty file, which counts
    // as no update rather than as unreadable.
    for (const char* body : {"1.21\n", "1.100\r", ""}) {
        // The shell is shared by all rounds, so old messages would break the count of one below.
        shell_.messages.clear();
        download_.body = body;
        EXPECT_EQ(CheckForUpdate(download_, shell_, source_), "");
        ASSERT_EQ(shell_.messages.size(), 1u);
        EXPECT_FALSE(shell_.messages[0].yesNo);
        EXPECT_EQ(shell_.messages[0].title, "Update");
        EXPECT_EQ(shell_.messages[0].text,
                  "Keine Updates verf\xFCgbar!\n\r\n\rAktuelle Version: 1.21");
        EXPECT_FALSE(std::filesystem::exists(source_.localCopy));
    }
}

TEST_F(UpdateFlow, FailedDownloadAndUnreadableCopyAreReported) {
    download_.ok = false;
    // The empty result is the same as for no update; only the message tells the cases apart.
    EXPECT_EQ(CheckForUpdate(download_, shell_, source_), "");
    ASSERT_EQ(shell_.messages.size(), 1u);
    EXPECT_EQ(shell_.messages[0].text, "Konnte die Updateinformationen nicht herunterladen!");

    // A download that claims success but left nothing readable.
    class NothingDownload : public Download {
        // The override is private but still callable through a Download reference. Since the
        // failed download above wrote nothing either, no local copy exists to be read.
        bool Fetch(const std::string&, const std::string&) override { return true; }
    } nothing;
    shell_.messages.clear();
    EXPECT_EQ(CheckForUpdate(nothing, shell_, source_), "");
    ASSERT_EQ(shell_.messages.size(), 1u);
    EXPECT_EQ(shell_.messages[0].text, "Konnte die Updateinformationen nicht lesen!");
}

}  // namespace
}  // namespace dumfr
