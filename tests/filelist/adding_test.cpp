/*
 * Checks how files and folders become rows of the list, using real files in a temporary folder and
 * fakes for the window and its controls. A test queues the answers and events of the fake shell,
 * calls AddFiles, AddFolder, AddPath, AddDroppedPaths or ScanFolder, and then compares the rows
 * with what the shell recorded. A scan takes one event for each folder it enters, so an event set
 * for poll n arrives at a known place in the tree. Answers must be queued before the call that
 * uses them. Cases that need fewer rights or tighter limits run in a forked child, because the
 * test process itself could not get back what it gave up.
 */
#include "filelist/adding.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "base/ids.h"
#include "deep_tree.h"
#include "fakes/fake_controls.h"
#include "fakes/fake_shell.h"
#include "filelist/entries.h"
#include "platform/system.h"
#include "temp_folder.h"

namespace dumfr {
namespace {

using testing::FakeControls;
using testing::FakeShell;
using testing::FsPath;
using testing::MakeFolderChain;
using testing::NativeName;
using testing::RemoveTree;
using testing::TempFolder;

// The separator the scan joins folder and name with.
const std::string kSep(1, sys::kSeparator);

// Gives the paths in row order, for tests where the order counts.
std::vector<std::string> Paths(const FileListState& s) {
    std::vector<std::string> paths;
    for (int i = 0; i < EntryCount(s); ++i)
        paths.push_back(EntryPath(s, i));
    return paths;
}

// Forgets the order but keeps repeats, so a file that was added twice still makes a comparison
// fail. A plain set would hide it.
std::multiset<std::string> PathSet(const FileListState& s) {
    auto p = Paths(s);
    return {p.begin(), p.end()};
}

const std::string kJapanese = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";  // テスト

// Every test starts from the same small tree: three folders (the top, sub and sub/deeper) with one
// file that has contents in each, and two empty files. A full scan therefore gives three rows and
// takes three events. Tests that add files of their own have to count these in.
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
    // The answer mixes what is taken with what is passed over: `empty` has no bytes and "missing"
    // does not exist, and both are dropped without a message. The empty string ends the list, so c
    // is not added although it is a good file.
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
    // The last file that became a row is remembered, not the last one in the answer.
    EXPECT_EQ(state.LastPath, b);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(shell.polls, 0);
}

TEST_F(AddingTest, CancelledAddFilesStillRefreshesAndClearsTheCheck) {
    state.ListChecked = true;
    state.LastPath = "/kept";
    // No answer was queued, which the fake treats as a cancelled requester.
    AddFiles(state, shell);
    EXPECT_EQ(EntryCount(state), 0);
    EXPECT_EQ(shell.shown.size(), 1u);
    EXPECT_FALSE(state.ListChecked);
    EXPECT_EQ(state.LastPath, "/kept");
}

TEST_F(AddingTest, AddFolderScansWithOrWithoutSubfolders) {
    // State and shell are new in each round, so the counts of requests, events and status lines
    // start at zero. The controls are shared, and the tick is therefore set each time.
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
        // The bar stands at 100 while the scan runs, and the refresh afterwards puts it back to 0.
        EXPECT_EQ(sh.shown, (std::vector<FakeShell::Status>{{"Durchsuche Ordner...", 100},
                                                            {StatusLine(s), 0}}));
        EXPECT_TRUE(s.ListChecked);               // scans leave the flag alone
        EXPECT_EQ(sh.polls, subfolders ? 3 : 1);  // one event per folder entered
    }
}

// A folder's entries are taken in the bytewise order of their names, not in the order the file
// system lists them, so that the same folder gives the same rows on every system.
TEST_F(AddingTest, ScanIsDepthFirstInNameOrderAndRepeats) {
#if defined(_WIN32)
    // Windows holds names that differ only in case as one name.
    const char* const upper = "Y";
    const char* const upperFolder = "sub/Deep/e";
#else
    const char* const upper = "Z";
    const char* const upperFolder = "sub/Deeper/e";
#endif
    // The files are created in an order that differs from the expected one, so a scan that kept
    // the order of creation would be noticed.
    for (const char* f : {"t1", "t2", "sub/f1", "sub/f2", "sub/deeper/g1", "other/h1", "z/y/x/w",
                          upper, upperFolder})
        tmp.File(f, "data");
    // Capitals come before small letters in bytewise order, so "Z" stands before "a.txt" and
    // "Deeper" before "b.txt". Folders are sorted in among the files and walked where their name
    // falls: "other/h1" comes before everything in "sub". The empty files of the fixture are
    // missing.
    const std::vector<std::string> once = {tmp / upper,
                                           tmp / "a.txt",
                                           tmp / "other/h1",
                                           tmp / upperFolder,
                                           tmp / "sub/b.txt",
                                           tmp / "sub/deeper/c.txt",
                                           tmp / "sub/deeper/g1",
                                           tmp / "sub/f1",
                                           tmp / "sub/f2",
                                           tmp / "t1",
                                           tmp / "t2",
                                           tmp / "z/y/x/w"};
    controls.SetChecked(CheckSubfolders, true);
    // Two scans into the same state: the second has to append its rows and leave those of the
    // first in place.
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
    // The folder cell ends in one separator. If the one given with the path were kept, the scan
    // would join its own to it and every path would hold two in a row.
    EXPECT_EQ(state.rows.CellText(0, ColumnFolder), tmp.path() + kSep);
}

TEST_F(AddingTest, CancelledFolderRequesterChangesNothing) {
    // A cancelled requester still returns true. False is kept for a close request, which ends the
    // program.
    ASSERT_TRUE(AddFolder(state, shell, controls));
    EXPECT_TRUE(shell.shown.empty());
    EXPECT_EQ(EntryCount(state), 0);
}

TEST_F(AddingTest, AddFolderButtonCutsTheScanShort) {
    controls.SetChecked(CheckSubfolders, true);
    // The first event belongs to the top folder, before its entries are read. The click unticks
    // CheckSubfolders and the scan goes on with that: the files of the top folder are still taken,
    // but sub is not entered.
    shell.ClickAtPoll(1, ButtonAddFolder);
    shell.AnswerFolder(tmp.path());
    ASSERT_TRUE(AddFolder(state, shell, controls));
    EXPECT_FALSE(controls.IsChecked(CheckSubfolders));
    EXPECT_EQ(Paths(state), (std::vector<std::string>{a}));
}

TEST_F(AddingTest, CloseRequestDuringAScanEndsTheProgram) {
    controls.SetChecked(CheckSubfolders, true);
    // The second event comes on entering sub, when the top folder's own file is already a row. The
    // scan gives up there, and false travels up through AddFolder.
    shell.CloseAtPoll(2);
    shell.AnswerFolder(tmp.path());
    EXPECT_FALSE(AddFolder(state, shell, controls));
    EXPECT_EQ(shell.endProgramCalls, 1);
    EXPECT_EQ(shell.polls, 2);          // nothing is scanned after the close
    // The one status is "Durchsuche Ordner..." from before the scan.
    EXPECT_EQ(shell.shown.size(), 1u);  // no status refresh
}

TEST_F(AddingTest, OtherEventsDuringAScanAreDropped) {
    controls.SetChecked(CheckSubfolders, true);
    // One foreign event for each of the three folders. Even MenuExit is thrown away during a scan,
    // so only a close request or the button for adding a folder has an effect.
    shell.EventAtPoll(1, Event{EventKind::Menu, MenuExit});
    shell.ClickAtPoll(2, ButtonCheck);
    shell.EventAtPoll(3, Event{EventKind::Drop, -1});
    SkippedNames skipped;
    ASSERT_TRUE(ScanFolder(state, shell, controls, tmp.path(), skipped));
    EXPECT_EQ(PathSet(state), (std::multiset<std::string>{a, b, c}));
    EXPECT_EQ(shell.endProgramCalls, 0);
}

TEST_F(AddingTest, SymlinkLoopEndsAndEachFileComesOnce) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: symbolic links";
#else
    // Both links lead back to the top folder, one by a relative target and one by an absolute
    // path. A scan that followed them without remembering where it had been would go round in
    // circles.
    ASSERT_EQ(::symlink("..", (tmp / "sub/loop").c_str()), 0);
    ASSERT_EQ(::symlink(tmp.path().c_str(), (tmp / "sub/deeper/top").c_str()), 0);
    ASSERT_EQ(::symlink("missing-target", (tmp / "dangling").c_str()), 0);
    controls.SetChecked(CheckSubfolders, true);
    SkippedNames skipped;
    ASSERT_TRUE(ScanFolder(state, shell, controls, tmp.path(), skipped));
    // The number of rows shows that nothing came twice, and the names below show that nothing was
    // lost. Names are compared instead of paths, so the test does not depend on the route by which
    // a file was reached.
    EXPECT_EQ(PathSet(state).size(), 3u);
    std::set<std::string> names;
    for (int i = 0; i < EntryCount(state); ++i)
        names.insert(EntryFileName(state, i));
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.txt", "c.txt"}));
#endif
}

TEST_F(AddingTest, UnreadableOrVanishingFoldersContributeNothing) {
#if !defined(_WIN32)
    // Windows has no folder modes that keep its owner from listing it.
    tmp.File("locked/secret.txt", "s");
    ASSERT_EQ(::chmod((tmp / "locked").c_str(), 0), 0);
#endif
    tmp.File("gone/x.txt", "x");
    controls.SetChecked(CheckSubfolders, true);
    // Whatever folder the scan enters second, the folder "gone" disappears before it is read.
    shell.onPoll = [&](int poll) {
        // The top folder has been listed by the second event, so the scan already knows "gone" and
        // still tries to enter it. The folder has to disappear between being listed and being read
        // for this case to arise.
        if (poll == 2)
            std::filesystem::remove_all(tmp / "gone");
    };
    SkippedNames skipped;
    ASSERT_TRUE(ScanFolder(state, shell, controls, tmp.path(), skipped));
    const auto paths = PathSet(state);
    // The files beside the lost folders must still be there: one folder that fails must not end
    // the scan for the others.
    EXPECT_EQ(paths.count(a), 1u);
    EXPECT_EQ(paths.count(b), 1u);
    EXPECT_EQ(paths.count(c), 1u);
#if !defined(_WIN32)
    // As the super-user the test can't expect the locked file to be missing, so the check is left
    // out.
    if (::geteuid() != 0) {  // the super-user reads every folder
        EXPECT_EQ(paths.count(tmp / "locked/secret.txt"), 0u);
    }
#endif
    for (const std::string& p : paths)
        EXPECT_EQ(p.find(kSep + "gone" + kSep), std::string::npos) << p;
    // A folder that vanished is not one that could not be read.
    for (const std::string& u : skipped.unreadable)
        EXPECT_EQ(u.find(kSep + "gone"), std::string::npos) << u;
}

TEST_F(AddingTest, UnwritableNamesAndHugeFilesAreSkippedAndNamed) {
    tmp.File(kJapanese + ".txt", "j");
    // This folder can't be written as a path in Windows-1252, so nothing below it can be either.
    // The folder itself is named in the message.
    tmp.File("sub/" + kJapanese + "/inner.txt", "i");
#if !defined(_WIN32)
    // Windows names are UTF-16: every one of them has a UTF-8 form.
    tmp.File("latin1-\xFC.txt", "l");  // not UTF-8 at all
#endif
    tmp.File("M\xC3\xBCller.txt", "m");  // fits Windows-1252
    // 2^31 bytes is the smallest size that is refused, and one byte less is the largest that is
    // taken. The files are sparse, so they need hardly any space on the disk.
    tmp.SparseFile("huge.bin", int64_t{1} << 31);
    tmp.SparseFile("almost.bin", (int64_t{1} << 31) - 1);
    controls.SetChecked(CheckSubfolders, true);
    shell.AnswerFolder(tmp.path());
    ASSERT_TRUE(AddFolder(state, shell, controls));

    const auto paths = PathSet(state);
    // The row holds the name in Windows-1252, where ü is the single byte FC, although the file was
    // created with a UTF-8 name.
    EXPECT_EQ(paths.count(tmp.path() + kSep + "M\xFCller.txt"), 1u);
    EXPECT_EQ(paths.count(tmp / "almost.bin"), 1u);
    EXPECT_EQ(paths.size(), 5u);  // a, b, c, Müller, almost
    ASSERT_EQ(shell.messages.size(), 1u);
    const auto& m = shell.messages[0];
    EXPECT_EQ(m.title, "Info");
    EXPECT_NE(m.text.find(tmp / "???.txt"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find(tmp / "sub/???"), std::string::npos) << m.text;
#if !defined(_WIN32)
    EXPECT_NE(m.text.find(tmp.path() + "/latin1-?.txt"), std::string::npos) << m.text;
#endif
    EXPECT_NE(m.text.find(tmp / "huge.bin"), std::string::npos) << m.text;
    EXPECT_EQ(m.text.find("almost"), std::string::npos);
    // The message comes after the status line is refreshed.
    EXPECT_EQ(shell.shown.back().text, StatusLine(state));
}

TEST_F(AddingTest, SkippedNamesMessageStaysShort) {
    SkippedNames skipped;
    // Of the 25 names those from 0 to 19 are shown, and the other 5 are only counted.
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
    // The refused names stand before and after the good one, which shows that a refusal does not
    // end the list as an empty string does. Both kinds share one message.
    shell.AnswerOpen({j, a, huge});
    AddFiles(state, shell);
    EXPECT_EQ(Paths(state), (std::vector<std::string>{a}));
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_NE(shell.messages[0].text.find(tmp / "???"), std::string::npos);
    EXPECT_NE(shell.messages[0].text.find(huge), std::string::npos);
}

TEST_F(AddingTest, AddPathOfAFileOrAFolder) {
    // The flag is set again before each part, because a single file clears it and a folder leaves
    // it alone. LastPath follows the same rule: a file changes it, a folder does not.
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

    // A path that does not exist is no failure: the result is true and no row is added.
    ASSERT_TRUE(AddPath(state, shell, controls, tmp / "missing"));
    EXPECT_EQ(EntryCount(state), 2);
}

// Paths joined without separator are split at their drive colons; each later path is read on
// the drive of the first.
TEST_F(AddingTest, AddPathSplitsJoinedDrivePaths) {
#if defined(_WIN32)
    // Paths of the temporary folder's drive; the last one names another drive.
    ASSERT_EQ(tmp.path()[1], ':');
    const std::string x = tmp.File("x.txt", "xx");
    const std::string y = tmp.File("y.txt", "");
    // The text joins x, a file that does not exist, and y with "Q" in place of its drive letter.
    // The third part can be found only if it is read on the drive of the first.
    ASSERT_TRUE(AddPath(state, shell, controls, x + (tmp / "gone.txt") + "Q" + y.substr(1)));
    EXPECT_EQ(Paths(state), (std::vector<std::string>{x, y}));
    EXPECT_EQ(shell.shown.size(), 2u);  // refreshed after each file
    // Texts that would split into themselves again end ("C:" is a folder here).
    for (const char* text : {"::", ":::", "a::b:", "\\\\server\\share:x:"}) {
        EXPECT_TRUE(AddPath(state, shell, controls, text)) << text;
    }
    EXPECT_EQ(EntryCount(state), 2);
#else
    // Names with a colon and backslashes stand in for drive paths here.
    const std::string old = std::filesystem::current_path();
    // "C:\a\x.txt" is a relative name on this system, so it is looked up in the current folder.
    // That has to be the temporary one during the calls and is set back at the end.
    std::filesystem::current_path(tmp.path());
    tmp.File("C:\\a\\x.txt", "xx");
    tmp.File("C:\\a\\y.txt", "");
    // Each new part begins one character before a colon, at its drive letter. The middle part
    // names no file and is passed over, which leaves two rows.
    ASSERT_TRUE(AddPath(state, shell, controls, "C:\\a\\x.txtC:\\a\\gone.txtC:\\a\\y.txt"));
    EXPECT_EQ(Paths(state), (std::vector<std::string>{"C:\\a\\x.txt", "C:\\a\\y.txt"}));
    EXPECT_EQ(shell.shown.size(), 2u);  // refreshed after each file
    // Texts that would split into themselves again end.
    for (const char* text : {"::", ":::", "C:", "a::b:", "\\\\server\\share:x:"}) {
        EXPECT_TRUE(AddPath(state, shell, controls, text)) << text;
    }
    EXPECT_EQ(EntryCount(state), 2);
    std::filesystem::current_path(old);
#endif
}

TEST_F(AddingTest, DroppedPathsAreAddedOneByOne) {
    const std::string j = tmp.File(kJapanese + ".txt", "j");
    // One drop with each kind of path: a good file, a name that can't be written, a path that is
    // gone, a folder and an empty file. The skipped name does not stop the others and is told
    // once, after the whole batch.
    ASSERT_TRUE(
        AddDroppedPaths(state, shell, controls, {a, j, tmp / "vanished", tmp / "sub", empty}));
    EXPECT_EQ(Paths(state), (std::vector<std::string>{a, b, empty}));
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].title, "Info");
    EXPECT_NE(shell.messages[0].text.find(tmp / "???.txt"), std::string::npos);
    // One refresh each for a, for the folder and for the empty file. The two paths that gave no
    // row gave no refresh either.
    EXPECT_EQ(shell.shown.size(), 3u);
}

// A shell that also keeps the pieces of every message that names files.
class NamingShell : public FakeShell {
  public:
    // The base class is called as well, so `messages` still receives the flat text, and a test can
    // compare both forms of the same message.
    void MessageOkNaming(const std::string& title,
                         const std::vector<MessagePiece>& pieces) override {
        namingPieces.push_back(pieces);
        FakeShell::MessageOkNaming(title, pieces);
    }
    std::vector<std::vector<MessagePiece>> namingPieces;
};

// Picks out the file names; the pieces without the native mark are wording.
std::vector<std::string> NativeNames(const std::vector<MessagePiece>& pieces) {
    std::vector<std::string> names;
    for (const MessagePiece& p : pieces) {
        if (p.native)
            names.push_back(p.text);
    }
    return names;
}

TEST_F(AddingTest, InfoNamesTheFilesAsTheSystemHasThem) {
    // One character of four UTF-8 bytes, which is two units in a Windows name. It must still show
    // as one '?' in the flat text.
    const std::string emoji = "emoji\xF0\x9F\x98\x80.bin";
    const std::string j = tmp.File(kJapanese + ".txt", "j");
    const std::string e = tmp.File(emoji, "e");
    // This name fits Windows-1252 and is left out for its size alone. Its native piece stays
    // UTF-8, while the flat text has the single byte DF.
    const std::string huge = tmp.SparseFile("gro\xC3\x9F.bin", int64_t{1} << 31);
    NamingShell naming;
    ASSERT_TRUE(AddDroppedPaths(state, naming, controls, {j, a, e, huge}));
    EXPECT_EQ(Paths(state), (std::vector<std::string>{a}));
    ASSERT_EQ(naming.namingPieces.size(), 1u);
    // Names that can't be written come before files that are too large, each group in the order of
    // the drop. The file that was taken does not appear.
    EXPECT_EQ(NativeNames(naming.namingPieces[0]), (std::vector<std::string>{j, e, huge}));
    // The Windows-1252 text stays as it was: what it cannot hold shows as '?'.
    ASSERT_EQ(naming.messages.size(), 1u);
    EXPECT_EQ(naming.messages[0].title, "Info");
    EXPECT_EQ(naming.messages[0].text,
              "Nicht alle Dateien wurden hinzugef\xFCgt.\n\n"
              "Diese Namen lassen sich nicht in Windows-1252 schreiben:\n" +
                  (tmp / "???.txt") + "\n" + (tmp / "emoji?.bin") +
                  "\n\n"
                  "Diese Dateien sind 2 GB oder gr\xF6\xDF"
                  "er:\n" +
                  tmp.path() + kSep + "gro\xDF.bin");

    // A scan names the file and the folder it met by their native paths too.
    const std::string inner = tmp.File(kJapanese + "/inner.txt", "i");
    // A second shell, so that its record holds the message of the scan only. The row left from the
    // drop does no harm, since the rows are not compared again.
    NamingShell scanning;
    controls.SetChecked(CheckSubfolders, true);
    scanning.AnswerFolder(tmp.path());
    ASSERT_TRUE(AddFolder(state, scanning, controls));
    ASSERT_EQ(scanning.namingPieces.size(), 1u);
    const auto names = NativeNames(scanning.namingPieces[0]);
    const std::multiset<std::string> got(names.begin(), names.end());
    // The folder is named in place of the file inside it, because the scan does not enter a folder
    // whose path it can't write.
    EXPECT_EQ(got, (std::multiset<std::string>{j, e, tmp / kJapanese, huge}));
}

TEST_F(AddingTest, BackslashesArePartOfNames) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: a backslash separates folders on Windows";
#else
    // If a backslash were taken as a separator, this file and the plain "y.txt" would both get
    // "y.txt" as their name and could not be told apart.
    const std::string xy = tmp.File("x\\y.txt", "xy");
    const std::string y = tmp.File("y.txt", "y");
    const std::string trail = tmp.File("trail\\", "t");
    const std::string in = tmp.File("dir\\/in.txt", "in");
    controls.SetChecked(CheckSubfolders, true);
    SkippedNames skipped;
    ASSERT_TRUE(ScanFolder(state, shell, controls, tmp.path(), skipped));
    std::map<std::string, std::string> cells;  // path -> "Pfad" | "Datei"
    for (int i = 0; i < EntryCount(state); ++i) {
        // Both cells are joined with a bar, which stands in none of these names, so one comparison
        // shows where the path was split.
        cells[EntryPath(state, i)] =
            state.rows.CellText(i, ColumnFolder) + "|" + state.rows.CellText(i, ColumnFile);
    }
    EXPECT_EQ(cells[xy], tmp.path() + "/|x\\y.txt");
    EXPECT_EQ(cells[y], tmp.path() + "/|y.txt");
    EXPECT_EQ(cells[trail], tmp.path() + "/|trail\\");
    EXPECT_EQ(cells[in], tmp.path() + "/dir\\/|in.txt");
    EXPECT_TRUE(skipped.unreadable.empty());

    // Dropped one by one: a file whose name ends in a backslash, and such a folder.
    FileListState dropped;
    // A dropped path must keep its last backslash, because it belongs to the name. With it
    // removed, neither the file nor the folder would be found.
    ASSERT_TRUE(AddPath(dropped, shell, controls, trail));
    ASSERT_TRUE(AddPath(dropped, shell, controls, tmp / "dir\\"));
    EXPECT_EQ(Paths(dropped), (std::vector<std::string>{trail, in}));
#endif
}

// The rows of a depth-first walk that takes one event per folder entered and stops entering
// subfolders from the event `untickAt` on, as a click on ButtonAddFolder does.
void ReferenceWalk(const std::filesystem::path& folder, int untickAt, int& polls, bool& subfolders,
                   std::vector<std::string>& out) {
    // Counting starts at 1, so an `untickAt` of 0 never matches and the walk is complete. Both
    // variables are references shared by all levels: a tick lost deep in the tree stays lost when
    // the walk returns to the folders above.
    if (++polls == untickAt)
        subfolders = false;
    // The directory iterator promises no order, so the entries are collected first and then sorted
    // by the bytes of their names.
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) {
        return NativeName(x.filename()) < NativeName(y.filename());
    });
    for (const auto& entry : entries) {
        if (std::filesystem::is_directory(entry)) {
            // Asked anew for each subfolder, so a change made in one folder already counts for its
            // next neighbour. Files are still taken after that.
            if (subfolders)
                ReferenceWalk(entry, untickAt, polls, subfolders, out);
        } else if (std::filesystem::file_size(entry) > 0) {
            out.push_back(NativeName(entry));
        }
    }
}

TEST_F(AddingTest, ScanOfAMixedTreeKeepsItsOrder) {
    // Files and folders side by side on every level, so that a walk which took a folder's
    // files before its subfolders (or the other way round) would give another order.
    for (const char* top : {"m1", "m2", "m3"}) {
        for (const char* mid : {"n1", "n2"}) {
            for (const char* leaf : {"a", "b", "c"})
                tmp.File(std::string(top) + "/" + mid + "/" + leaf, "data");
            tmp.File(std::string(top) + "/" + mid + ".txt", "file");
            tmp.File(std::string(top) + "/" + mid + "-empty", "");
        }
        tmp.File(std::string(top) + ".txt", "x");
    }
    // The tree has 12 folders: the top, three with two subfolders each, and two from the fixture.
    // With 5 the order is top, m1, m1/n1, m1/n2, m2, so the files of m2 are taken but its
    // subfolders are not. With 9 the tick goes on entering m3/n1, after which m3/n2 and sub are
    // left out.
    for (int untickAt : {0, 2, 5, 9}) {
        std::vector<std::string> expected;
        int polls = 0;
        bool subfolders = true;
        ReferenceWalk(FsPath(tmp.path()), untickAt, polls, subfolders, expected);
        FileListState s;
        FakeShell sh;
        // The last round may have left the box unticked, and the controls outlive the loop.
        controls.SetChecked(CheckSubfolders, true);
        if (untickAt > 0)
            sh.ClickAtPoll(untickAt, ButtonAddFolder);
        SkippedNames skipped;
        ASSERT_TRUE(ScanFolder(s, sh, controls, tmp.path(), skipped));
        EXPECT_EQ(Paths(s), expected) << "unticked at event " << untickAt;
        // Equal counts show that both walks entered the same number of folders, even where a
        // folder gave no row.
        EXPECT_EQ(sh.polls, polls) << "unticked at event " << untickAt;
    }
}

#if !defined(_WIN32)
// Runs `body` in a child process and gives its exit status. As the super-user the child gives
// up its rights first, so that folder permissions bite.
int InChild(const std::function<bool()>& body, const std::function<void()>& limits = {}) {
    // Output still waiting in a buffer would be copied by the fork and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // The groups go first and the user last, since a process that is no longer the super-user
        // may not change its groups. A status of 3 tells that the rights could not be given up,
        // apart from 1 for a body that failed.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(3);
        }
        // Limits are set after the rights are gone and hold for the child alone. The child ends by
        // _exit, which runs no destructors, so the temporary folder is left to the parent.
        if (limits)
            limits();
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reports a difference from the child, where no assertion reaches the test.
bool Same(const std::multiset<std::string>& got, const std::multiset<std::string>& want,
          const char* what) {
    if (got == want)
        return true;
    // Written to stderr because _exit does not flush the buffers of stdio, and text held back in
    // one would be lost.
    std::fprintf(stderr, "%s differ; got:\n", what);
    for (const std::string& g : got)
        std::fprintf(stderr, "  %s\n", g.c_str());
    std::fprintf(stderr, "wanted:\n");
    for (const std::string& w : want)
        std::fprintf(stderr, "  %s\n", w.c_str());
    return false;
}
#endif

TEST_F(AddingTest, TreesDeeperThanTheOpenFileLimitAreReadWhole) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: a limit on open files (rlimit) in a child process";
#else
    const std::string chain = MakeFolderChain(tmp.path(), "d", 48);
    std::multiset<std::string> want{a, b, c};
    std::string folder = tmp.path();
    // Each of the 48 levels holds a file "f", so 48 rows are wanted besides the three of the
    // fixture.
    for (int i = 0; i < 48; ++i) {
        folder += "/d";
        want.insert(folder + "/f");
    }
    // Makes sure that the paths put together here are those of the chain that was really built.
    ASSERT_EQ(folder, chain);
    // The child may run as another user, who has to be able to enter the temporary folder.
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    const int status = InChild(
        [&] {
            controls.SetChecked(CheckSubfolders, true);
            SkippedNames skipped;
            if (!ScanFolder(state, shell, controls, tmp.path(), skipped))
                return false;
            // Both lists are compared: a folder that could not be opened for want of descriptors
            // would be missing from the rows and might turn up as unreadable. A scan that kept
            // every level open would need 48 descriptors where 12 are allowed.
            return Same(PathSet(state), want, "rows") &&
                   Same({skipped.unreadable.begin(), skipped.unreadable.end()}, {}, "unreadable");
        },
        [] {
            // Far fewer descriptors than the tree has levels.
            rlimit r{12, 12};
            ::setrlimit(RLIMIT_NOFILE, &r);
        });
    EXPECT_EQ(status, 0);
#endif
}

TEST(ScanFailures, WhatCannotBeReadIsNamedAndTheRestIsTaken) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: folder modes, symbolic links and a path longer than PATH_MAX";
#else
    // Names long enough that a few levels make a path longer than the system accepts.
    const std::string n(250, 'n');
    // Each level adds 251 bytes. On Linux, where a path may have 4096, sixteen levels take 4016
    // and leave room for the temporary folder's own path, while seventeen take 4267 and are too
    // many.
    std::string tooLong = "deep";
    std::vector<std::string> reachable;
    for (int i = 0; i < 17; ++i) {
        tooLong += "/" + n;
        // The files of the first sixteen levels must still become rows; only the seventeenth
        // folder is out of reach.
        if (i < 16)
            reachable.push_back(tooLong + "/f");
    }
    // A way to spoil the tree and what the scan should make of it. `prepare` runs in the parent
    // with its full rights, before the child starts.
    struct Case {
        const char* what;
        std::function<void(TempFolder&)> prepare;
        std::vector<std::string> unreadable;  // below the temporary folder
        std::vector<std::string> extraRows;   // rows besides "top.txt" and "sub/inner.txt"
    };
    const Case cases[] = {
        {"a folder that may not be listed",
         [](TempFolder& t) {
             t.File("locked/secret.txt", "s");
             ::chmod((t / "locked").c_str(), 0);
         },
         {"locked"},
         {}},
        {"a folder whose entries may not be queried",
         [](TempFolder& t) {
             // Mode 0444 lets the names be listed but nothing below the folder be queried. The
             // entry is therefore reported, and not the folder as in the case before.
             t.File("blind/x.txt", "x");
             ::chmod((t / "blind").c_str(), 0444);
         },
         {"blind/x.txt"},
         {}},
        {"a folder deeper than the longest path",
         [&](TempFolder& t) { MakeFolderChain(t.Folder("deep"), n, 17); },
         {tooLong},
         reachable},
        {"a broken link and a link loop are simply absent",
         [](TempFolder& t) {
             // Neither link leads to a file. They count as absent, so both lists stay as they
             // would be without them.
             ASSERT_EQ(::symlink("nowhere", (t / "broken").c_str()), 0);
             ASSERT_EQ(::symlink("self", (t / "self").c_str()), 0);
         },
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that what one case spoils can't show up in the next.
        TempFolder t;
        ASSERT_EQ(::chmod(t.path().c_str(), 0755), 0);
        std::multiset<std::string> rows{t.File("top.txt", "1"), t.File("sub/inner.txt", "2")};
        c.prepare(t);
        for (const std::string& r : c.extraRows)
            rows.insert(t / r);
        std::multiset<std::string> unreadable;
        for (const std::string& u : c.unreadable)
            unreadable.insert(t / u);
        // The scan fills the child's copy of the memory, which the parent never sees. The
        // comparison has to happen in there, and only the exit status comes back. skipped.Empty()
        // must hold even where `unreadable` has entries, since it speaks for what the window
        // tells.
        const int status = InChild([&] {
            FileListState state;
            FakeShell shell;
            FakeControls controls;
            controls.SetChecked(CheckSubfolders, true);
            SkippedNames skipped;
            if (!ScanFolder(state, shell, controls, t.path(), skipped))
                return false;
            // The window says nothing about unreadable folders.
            return Same(PathSet(state), rows, "rows") &&
                   Same({skipped.unreadable.begin(), skipped.unreadable.end()}, unreadable,
                        "unreadable") &&
                   skipped.Empty() && shell.messages.empty();
        });
        EXPECT_EQ(status, 0);
        // Called for every case although only one builds "deep". That chain holds a path longer
        // than the system accepts, so it is taken away here before the temporary folder itself
        // goes.
        RemoveTree(t / "deep");
    }
#endif
}

}  // namespace
}  // namespace dumfr
