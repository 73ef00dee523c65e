#include "filelist/adding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "base/ids.h"
#include "fakes/fake_controls.h"
#include "fakes/fake_shell.h"
#include "filelist/entries.h"
#include "temp_folder.h"

namespace dumfr {
namespace {

using testing::FakeControls;
using testing::FakeShell;
using testing::TempFolder;

std::vector<std::string> Paths(const FileListState& s) {
    std::vector<std::string> paths;
    for (int i = 0; i < EntryCount(s); ++i)
        paths.push_back(EntryPath(s, i));
    return paths;
}

std::multiset<std::string> PathSet(const FileListState& s) {
    auto p = Paths(s);
    return {p.begin(), p.end()};
}

const std::string kJapanese = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";  // テスト

class AddingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        a = tmp.File("a.txt", "aaa");
        empty = tmp.File("empty.txt", "");
        b = tmp.File("sub/b.txt", "bbbbb");
        c = tmp.File("sub/deeper/c.txt", "c");
        tmp.File("sub/deeper/empty2.txt", "");
    }
    TempFolder tmp;
    FileListState state;
    FakeShell shell;
    FakeControls controls;
    std::string a, empty, b, c;
};

TEST_F(AddingTest, AddFilesTakesFilesLargerThanZero) {
    state.ListChecked = true;
    state.LastPath = "/start/here";
    shell.AnswerOpen({a, empty, tmp / "missing", b, "", c});
    AddFiles(state, shell);
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].title, "Datei hinzuf\xFCgen");
    EXPECT_EQ(shell.requests[0].startPath, "/start/here");
    EXPECT_EQ(shell.requests[0].pattern, "*.*");
    EXPECT_TRUE(shell.requests[0].multiple);
    EXPECT_EQ(Paths(state), (std::vector<std::string>{a, b}));  // stops at the empty name
    EXPECT_EQ(shell.shown, (std::vector<FakeShell::Status>{{StatusLine(state), 0}}));
    EXPECT_FALSE(state.ListChecked);
    EXPECT_EQ(state.LastPath, b);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(shell.polls, 0);
}

TEST_F(AddingTest, CancelledAddFilesStillRefreshesAndClearsTheCheck) {
    state.ListChecked = true;
    state.LastPath = "/kept";
    AddFiles(state, shell);
    EXPECT_EQ(EntryCount(state), 0);
    EXPECT_EQ(shell.shown.size(), 1u);
    EXPECT_FALSE(state.ListChecked);
    EXPECT_EQ(state.LastPath, "/kept");
}

TEST_F(AddingTest, AddFolderScansWithOrWithoutSubfolders) {
    for (bool subfolders : {false, true}) {
        FileListState s;
        FakeShell sh;
        controls.SetChecked(CheckSubfolders, subfolders);
        s.ListChecked = true;
        sh.AnswerFolder(tmp.path());
        ASSERT_TRUE(AddFolder(s, sh, controls));
        ASSERT_EQ(sh.requests.size(), 1u);
        EXPECT_EQ(sh.requests[0].title, "Pfad");
        EXPECT_EQ(sh.requests[0].startPath, "");
        const std::multiset<std::string> expected =
            subfolders ? std::multiset<std::string>{a, b, c} : std::multiset<std::string>{a};
        EXPECT_EQ(PathSet(s), expected);
        EXPECT_EQ(sh.shown, (std::vector<FakeShell::Status>{{"Durchsuche Ordner...", 100},
                                                            {StatusLine(s), 0}}));
        EXPECT_TRUE(s.ListChecked);               // scans leave the flag alone
        EXPECT_EQ(sh.polls, subfolders ? 3 : 1);  // one event per folder entered
    }
}

// The rows a depth-first walk gives when it takes each folder's entries in the order the file
// system lists them.
void WalkDepthFirst(const std::filesystem::path& folder, std::vector<std::string>& out) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_directory())
            WalkDepthFirst(entry.path(), out);
        else if (entry.file_size() > 0)
            out.push_back(entry.path().string());
    }
}

TEST_F(AddingTest, ScanIsDepthFirstInListingOrderAndRepeats) {
    for (const char* f : {"t1", "t2", "sub/f1", "sub/f2", "sub/deeper/g1", "other/h1", "z/y/x/w"})
        tmp.File(f, "data");
    std::vector<std::string> once;
    WalkDepthFirst(tmp.path(), once);
    controls.SetChecked(CheckSubfolders, true);
    for (int scan = 0; scan < 2; ++scan) {
        shell.AnswerFolder(tmp.path());
        ASSERT_TRUE(AddFolder(state, shell, controls));
    }
    // The same folder twice gives its files twice; nothing tests for duplicates while adding.
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(Paths(state), twice);
}

TEST_F(AddingTest, TrailingSeparatorIsRemovedOnce) {
    SkippedNames skipped;
    ASSERT_TRUE(ScanFolder(state, shell, controls, tmp.path() + "/", skipped));
    EXPECT_EQ(Paths(state), (std::vector<std::string>{a}));
    EXPECT_EQ(state.rows.CellText(0, ColumnFolder), tmp.path() + "/");
}

TEST_F(AddingTest, CancelledFolderRequesterChangesNothing) {
    ASSERT_TRUE(AddFolder(state, shell, controls));
    EXPECT_TRUE(shell.shown.empty());
    EXPECT_EQ(EntryCount(state), 0);
}

TEST_F(AddingTest, AddFolderButtonCutsTheScanShort) {
    controls.SetChecked(CheckSubfolders, true);
    shell.ClickAtPoll(1, ButtonAddFolder);
    shell.AnswerFolder(tmp.path());
    ASSERT_TRUE(AddFolder(state, shell, controls));
    EXPECT_FALSE(controls.IsChecked(CheckSubfolders));
    EXPECT_EQ(Paths(state), (std::vector<std::string>{a}));
}

TEST_F(AddingTest, CloseRequestDuringAScanEndsTheProgram) {
    controls.SetChecked(CheckSubfolders, true);
    shell.CloseAtPoll(2);
    shell.AnswerFolder(tmp.path());
    EXPECT_FALSE(AddFolder(state, shell, controls));
    EXPECT_EQ(shell.endProgramCalls, 1);
    EXPECT_EQ(shell.polls, 2);          // nothing is scanned after the close
    EXPECT_EQ(shell.shown.size(), 1u);  // no status refresh
}

TEST_F(AddingTest, OtherEventsDuringAScanAreDropped) {
    controls.SetChecked(CheckSubfolders, true);
    shell.EventAtPoll(1, Event{EventKind::Menu, MenuExit});
    shell.ClickAtPoll(2, ButtonCheck);
    shell.EventAtPoll(3, Event{EventKind::Drop, -1});
    SkippedNames skipped;
    ASSERT_TRUE(ScanFolder(state, shell, controls, tmp.path(), skipped));
    EXPECT_EQ(PathSet(state), (std::multiset<std::string>{a, b, c}));
    EXPECT_EQ(shell.endProgramCalls, 0);
}

TEST_F(AddingTest, SymlinkLoopEndsAndEachFileComesOnce) {
    ASSERT_EQ(::symlink("..", (tmp / "sub/loop").c_str()), 0);
    ASSERT_EQ(::symlink(tmp.path().c_str(), (tmp / "sub/deeper/top").c_str()), 0);
    ASSERT_EQ(::symlink("missing-target", (tmp / "dangling").c_str()), 0);
    controls.SetChecked(CheckSubfolders, true);
    SkippedNames skipped;
    ASSERT_TRUE(ScanFolder(state, shell, controls, tmp.path(), skipped));
    EXPECT_EQ(PathSet(state).size(), 3u);
    std::set<std::string> names;
    for (int i = 0; i < EntryCount(state); ++i)
        names.insert(EntryFileName(state, i));
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.txt", "c.txt"}));
}

TEST_F(AddingTest, UnreadableOrVanishingFoldersContributeNothing) {
    tmp.File("locked/secret.txt", "s");
    ASSERT_EQ(::chmod((tmp / "locked").c_str(), 0), 0);
    tmp.File("gone/x.txt", "x");
    controls.SetChecked(CheckSubfolders, true);
    // Whatever folder the scan enters second, the folder "gone" disappears before it is read.
    shell.onPoll = [&](int poll) {
        if (poll == 2)
            std::filesystem::remove_all(tmp / "gone");
    };
    SkippedNames skipped;
    ASSERT_TRUE(ScanFolder(state, shell, controls, tmp.path(), skipped));
    const auto paths = PathSet(state);
    EXPECT_EQ(paths.count(a), 1u);
    EXPECT_EQ(paths.count(b), 1u);
    EXPECT_EQ(paths.count(c), 1u);
    if (::geteuid() != 0) {  // the super-user reads every folder
        EXPECT_EQ(paths.count(tmp / "locked/secret.txt"), 0u);
    }
    for (const std::string& p : paths)
        EXPECT_EQ(p.find("/gone/"), std::string::npos) << p;
}

TEST_F(AddingTest, UnwritableNamesAndHugeFilesAreSkippedAndNamed) {
    tmp.File(kJapanese + ".txt", "j");
    tmp.File("sub/" + kJapanese + "/inner.txt", "i");
    tmp.File("latin1-\xFC.txt", "l");    // not UTF-8 at all
    tmp.File("M\xC3\xBCller.txt", "m");  // fits Windows-1252
    tmp.SparseFile("huge.bin", int64_t{1} << 31);
    tmp.SparseFile("almost.bin", (int64_t{1} << 31) - 1);
    controls.SetChecked(CheckSubfolders, true);
    shell.AnswerFolder(tmp.path());
    ASSERT_TRUE(AddFolder(state, shell, controls));

    const auto paths = PathSet(state);
    EXPECT_EQ(paths.count(tmp.path() + "/M\xFCller.txt"), 1u);
    EXPECT_EQ(paths.count(tmp.path() + "/almost.bin"), 1u);
    EXPECT_EQ(paths.size(), 5u);  // a, b, c, Müller, almost
    ASSERT_EQ(shell.messages.size(), 1u);
    const auto& m = shell.messages[0];
    EXPECT_EQ(m.title, "Info");
    EXPECT_NE(m.text.find(tmp.path() + "/???.txt"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find(tmp.path() + "/sub/???"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find(tmp.path() + "/latin1-?.txt"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find(tmp.path() + "/huge.bin"), std::string::npos) << m.text;
    EXPECT_EQ(m.text.find("almost"), std::string::npos);
    // The message comes after the status line is refreshed.
    EXPECT_EQ(shell.shown.back().text, StatusLine(state));
}

TEST_F(AddingTest, SkippedNamesMessageStaysShort) {
    SkippedNames skipped;
    for (int i = 0; i < 25; ++i)
        skipped.tooLarge.push_back("/big" + std::to_string(i));
    const std::string text = skipped.MessageText();
    EXPECT_NE(text.find("/big19"), std::string::npos);
    EXPECT_EQ(text.find("/big20"), std::string::npos);
    EXPECT_NE(text.find("und 5 weitere"), std::string::npos);
}

TEST_F(AddingTest, AddFilesSkipsUnwritableNamesAndHugeFiles) {
    const std::string j = tmp.File(kJapanese, "j");
    const std::string huge = tmp.SparseFile("huge.bin", (int64_t{1} << 32) + 5);  // would read as 5
    shell.AnswerOpen({j, a, huge});
    AddFiles(state, shell);
    EXPECT_EQ(Paths(state), (std::vector<std::string>{a}));
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_NE(shell.messages[0].text.find(tmp.path() + "/???"), std::string::npos);
    EXPECT_NE(shell.messages[0].text.find(huge), std::string::npos);
}

TEST_F(AddingTest, AddPathOfAFileOrAFolder) {
    state.ListChecked = true;
    ASSERT_TRUE(AddPath(state, shell, controls, empty));  // empty files are taken here
    EXPECT_EQ(state.rows.CellText(0, ColumnSize), "0 Byte");
    EXPECT_EQ(state.LastPath, empty);
    EXPECT_FALSE(state.ListChecked);
    EXPECT_EQ(shell.shown.size(), 1u);

    state.ListChecked = true;
    ASSERT_TRUE(AddPath(state, shell, controls, tmp / "sub"));  // unticked: sub/deeper not read
    EXPECT_EQ(Paths(state), (std::vector<std::string>{empty, b}));
    EXPECT_TRUE(state.ListChecked);
    EXPECT_EQ(state.LastPath, empty);
    EXPECT_EQ(shell.shown.size(), 2u);  // no "Durchsuche Ordner..."
    EXPECT_EQ(shell.shown.back().text, StatusLine(state));

    ASSERT_TRUE(AddPath(state, shell, controls, tmp / "missing"));
    EXPECT_EQ(EntryCount(state), 2);
}

// Paths joined without separator are split at their drive colons; each later path is read on
// the drive of the first. Names with a colon and backslashes stand in for drive paths here.
TEST_F(AddingTest, AddPathSplitsJoinedDrivePaths) {
    const std::string old = std::filesystem::current_path();
    std::filesystem::current_path(tmp.path());
    tmp.File("C:\\a\\x.txt", "xx");
    tmp.File("C:\\a\\y.txt", "");
    ASSERT_TRUE(AddPath(state, shell, controls, "C:\\a\\x.txtC:\\a\\gone.txtC:\\a\\y.txt"));
    EXPECT_EQ(Paths(state), (std::vector<std::string>{"C:\\a\\x.txt", "C:\\a\\y.txt"}));
    EXPECT_EQ(shell.shown.size(), 2u);  // refreshed after each file
    // Texts that would split into themselves again end.
    for (const char* text : {"::", ":::", "C:", "a::b:", "\\\\server\\share:x:"}) {
        EXPECT_TRUE(AddPath(state, shell, controls, text)) << text;
    }
    EXPECT_EQ(EntryCount(state), 2);
    std::filesystem::current_path(old);
}

TEST_F(AddingTest, DroppedPathsAreAddedOneByOne) {
    const std::string j = tmp.File(kJapanese + ".txt", "j");
    ASSERT_TRUE(
        AddDroppedPaths(state, shell, controls, {a, j, tmp / "vanished", tmp / "sub", empty}));
    EXPECT_EQ(Paths(state), (std::vector<std::string>{a, b, empty}));
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].title, "Info");
    EXPECT_NE(shell.messages[0].text.find(tmp.path() + "/???.txt"), std::string::npos);
    EXPECT_EQ(shell.shown.size(), 3u);
}

}  // namespace
}  // namespace dumfr
