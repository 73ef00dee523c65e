/*
 * Checks saving, loading and splitting of list files, mostly by scripting a FakeShell in place of
 * the dialogs. A test queues the chosen path with AnswerSave or AnswerOpen before it calls
 * SaveList or LoadList, because the call takes its answer from that queue. Afterwards it compares
 * what the shell recorded (requests, messages, status texts, polls) with the rows in FileListState
 * or the bytes on disk. Files are real and live in the fixture's TempFolder. Work that could
 * block, or that needs a process-wide limit, goes through InChild, which hands back nothing but an
 * exit status.
 */
#include "filelist/list_file.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <functional>
#include <random>

#include "base/file_system.h"
#include "base/run_report.h"
#include "fakes/fake_controls.h"
#include "fakes/fake_shell.h"
#include "filelist/entries.h"
#include "temp_folder.h"

namespace dumfr {
namespace {

using testing::FakeShell;
using testing::TempFolder;
using Status = FakeShell::Status;

// A failed read is recorded as a failure but does not stop the test, so the caller's comparison
// still runs on whatever `bytes` holds.
std::string Read(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
    return bytes;
}

#if !defined(_WIN32)
// Runs `body` in a child that must give 0 within a few seconds; a hang fails the test.
void InChild(const std::function<int()>& body) {
    // The child works on a copy of the process: limits and signal settings made in `body` do not
    // reach the parent, and neither do GoogleTest failures. That is why `body` must return its
    // verdict as a number.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Leaving through _exit skips destructors and exit handlers. Otherwise the child could run on
    // into the remaining tests, or its copy of the fixture could delete the folder the parent
    // still uses.
    if (child == 0) {
        ::alarm(20);
        ::_exit(body());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child stopped by the alarm ends by SIGALRM and fails here. The exit status below has a
    // meaning only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

std::vector<std::string> Paths(const FileListState& s) {
    std::vector<std::string> paths;
    for (int i = 0; i < EntryCount(s); ++i)
        paths.push_back(EntryPath(s, i));
    return paths;
}

TEST(ListFile, ExtensionRule) {
    struct Case {
        const char* chosen;
        const char* written;
    };
    // Only a final ".lst" in lower case counts as present, so "x.LST" gets a second ending. A dot
    // in a folder name does not count either: "/a.lst/name" becomes "/a.lst/name.lst".
    const Case cases[] = {
        {"/d/Meine Liste", "/d/Meine Liste.lst"},
        {"/d/x.lst", "/d/x.lst"},
        {"/d/x.LST", "/d/x.LST.lst"},
        {"/d/x.txt", "/d/x.txt.lst"},
        {"/a.lst/name", "/a.lst/name.lst"},
        {"C:\\a.b\\c", "C:\\a.b\\c.lst"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListFileName(c.chosen), c.written);
}

TEST(ListFile, EveryLineEndReadsTheSame) {
    // The spaces around /b/y belong to the name and must survive splitting. \xFC is a single byte,
    // not UTF-8.
    const std::vector<std::string> rows = {"/a/x", " /b/y ", "/c/M\xFCller"};
    using namespace std::string_literals;
    // The case with zero bytes needs the s suffix: converted from a plain literal, the string
    // would end at the first \0 and hold just "/a/x".
    const std::string cases[] = {
        "/a/x\r\n /b/y \r\n/c/M\xFCller\r\n", "/a/x\n /b/y \n/c/M\xFCller\n",
        "/a/x\r /b/y \r/c/M\xFCller\r",
        "/a/x\n\n\r\n /b/y \r\r/c/M\xFCller",  // blank lines, no final line end
        "/a/x\0 /b/y \0\0/c/M\xFCller"s,      "\r\n/a/x\r\n /b/y \n\r/c/M\xFCller\n\n",
    };
    for (const std::string& bytes : cases)
        EXPECT_EQ(SplitListLines(bytes), rows);
    EXPECT_TRUE(SplitListLines("").empty());
    EXPECT_TRUE(SplitListLines("\r\n\r\n\0"s).empty());
}

// GoogleTest builds a new fixture for each test, so rows, queued answers and records never carry
// over from one test to the next.
class ListFileTest : public ::testing::Test {
  protected:
    TempFolder tmp;
    FileListState state;
    FakeShell shell;
};

TEST_F(ListFileTest, SaveWritesOneLinePerRow) {
    state.ListSaveFolder = tmp.path() + "/";
    AppendEntry(state, tmp / "a.txt", 1);
    AppendEntry(state, "C:\\b\\M\xFCller.txt", 2);
    // A row with size -1 is saved like the others; the file holds paths only.
    AppendEntry(state, "/missing", -1);
    state.ListChecked = true;
    shell.AnswerSave(tmp / "Meine Liste");
    SaveList(state, shell);
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].kind, "save");
    EXPECT_EQ(shell.requests[0].title, "Liste speichern unter...");
    EXPECT_EQ(shell.requests[0].startPath, tmp.path() + "/");
    EXPECT_EQ(shell.requests[0].pattern, "*.lst");
    EXPECT_EQ(Read(tmp / "Meine Liste.lst"),
              (tmp / "a.txt") + "\r\nC:\\b\\M\xFCller.txt\r\n/missing\r\n");
    // The busy text comes first and the normal status line last, so a finished save does not leave
    // its own text standing.
    EXPECT_EQ(shell.shown,
              (std::vector<Status>{{"Liste speichern...", 100}, {StatusLine(state), 0}}));
    EXPECT_EQ(EntryCount(state), 3);
    EXPECT_TRUE(state.ListChecked);
}

TEST_F(ListFileTest, SaveRefusesAnEmptyListAndIgnoresCancel) {
    // The empty list is refused before the dialog opens, hence one message and no request.
    SaveList(state, shell);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].title, "Info");
    EXPECT_EQ(shell.messages[0].text, "Keine Eintr\xE4ge in der Liste!");
    EXPECT_TRUE(shell.requests.empty());

    AppendEntry(state, "/a", 1);
    // A bare separator counts as a cancel, just like an empty answer.
    for (const char* cancel : {"", "/", "\\"}) {
        shell.AnswerSave(cancel);
        SaveList(state, shell);
    }
    EXPECT_TRUE(shell.shown.empty());
    // Still the one message from the empty list: the three cancels add none.
    EXPECT_EQ(shell.messages.size(), 1u);
}

// A list that can't be saved is never reported as saved: the status line keeps its text and a
// message tells it.
TEST_F(ListFileTest, SaveThatCannotCreateTheFileSaysSo) {
    AppendEntry(state, "/a", 1);
    const std::string file = tmp.File("file", "x");
    // Two ways to fail: the parent folder does not exist, or the parent is a regular file.
    for (const std::string& chosen : {tmp / "no/such/folder/x.lst", file + "/below.lst"}) {
        SCOPED_TRACE(chosen);
        FakeShell sh;
        sh.AnswerSave(chosen);
        SaveList(state, sh);
        ASSERT_EQ(sh.messages.size(), 1u);
        EXPECT_EQ(sh.messages[0].title, "Fehler");
        EXPECT_EQ(sh.messages[0].text, "Die Liste konnte nicht gespeichert werden!");
        EXPECT_TRUE(sh.shown.empty());
    }
}

// What goes wrong reaches a report as values, which the command line words in English; the
// window's shell then sees no message box.
TEST_F(ListFileTest, FailuresReachAReportAsValues) {
    struct Recorder : RunReport {
        std::vector<Report> told;
        void Tell(const Report& report) override { told.push_back(report); }
        void FileStep(const FileProgress&) override {}
        void CheckStep(const CheckProgress&) override {}
        void Finished(const RunSummary&) override {}
    };
    Recorder report;
    SaveList(state, shell, report);
    AppendEntry(state, "/a", 1);
    const std::string file = tmp.File("file", "x");
    shell.AnswerSave(file + "/below");
    SaveList(state, shell, report);
    const std::string huge = tmp.SparseFile("huge.bin", int64_t{1} << 31);
    const std::string list = tmp.File("big.lst", huge + "\r\n");
    shell.AnswerOpen({list});
    LoadList(state, shell, report);
    // One report per call, in call order. The second path shows that the ending was added before
    // the save was tried.
    EXPECT_EQ(report.told, (std::vector<Report>{{Outcome::kListEmpty, ""},
                                                {Outcome::kListNotSaved, file + "/below.lst"},
                                                {Outcome::kNamesLeftOut, "", {{}, {huge}}}}));
    EXPECT_TRUE(shell.messages.empty());
}

// Saving over a list that fails half-way (here at a file-size limit) keeps the old list whole.
TEST_F(ListFileTest, FailedSaveKeepsTheOldList) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: a file-size limit (rlimit) in a child process";
#else
    const std::string old_list = tmp.File("old.lst", "/old/one\r\n/old/two\r\n");
    // The new list comes to 7890 bytes (10 lines of 38, 90 of 39 and 100 of 40), far over the
    // limit of 1000 set below.
    for (int i = 0; i < 200; ++i)
        AppendEntry(state, "/a/rather/long/path/to/file/number/" + std::to_string(i), 1);
    InChild([&] {
        // By default SIGXFSZ kills the process. Ignored, it lets the write fail with an ordinary
        // error that SaveList can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        FakeShell sh;
        sh.AnswerSave(old_list);
        SaveList(state, sh);
        return sh.messages.size() == 1 && sh.messages[0].title == "Fehler" ? 0 : 1;
    });
    EXPECT_EQ(Read(old_list), "/old/one\r\n/old/two\r\n");
    // Two lines of 8 characters plus CR LF: 2 * 10 = 20 bytes.
    EXPECT_EQ(PathSize(tmp / "old.lst"), 20);
#endif
}

TEST_F(ListFileTest, LoadAppendsRowsWithTheirSizesNow) {
    const std::string a = tmp.File("a.txt", "aaaa");
    const std::string u = tmp.File("M\xC3\xBCller.txt", "uu");  // stored under its UTF-8 name
    const std::string folder = tmp.Folder("folder");
    // The list mixes a blank line, LF, CR and CR LF and has no final line end, yet it names four
    // paths.
    const std::string list = tmp.File(
        "l.lst", a + "\n\n" + tmp.path() + "/M\xFCller.txt\r" + folder + "\r\n" + tmp / "gone");
    AppendEntry(state, "/already/there", 1000);
    state.ListChecked = true;
    state.LastPath = "/last";
    shell.AnswerOpen({list});
    LoadList(state, shell);
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].title, "Liste laden...");
    EXPECT_EQ(shell.requests[0].startPath, "");
    EXPECT_EQ(shell.requests[0].pattern, "FileList (*.lst)|*.lst");
    EXPECT_FALSE(shell.requests[0].multiple);
    EXPECT_EQ(Paths(state),
              (std::vector<std::string>{"/already/there", a, tmp.path() + "/M\xFCller.txt", folder,
                                        tmp / "gone"}));
    EXPECT_EQ(EntrySize(state, 1), 4);
    // The row spells the name with the byte \xFC while the file on disk has \xC3\xBC; the size 2
    // proves that the name was converted for the lookup.
    EXPECT_EQ(EntrySize(state, 2), 2);
    // A folder is marked by size -2 and a missing path by -1, as the next row shows.
    EXPECT_EQ(EntrySize(state, 3), -2);
    EXPECT_EQ(state.rows.CellText(4, ColumnSize), "-1 Byte");
    // Sizes count as thousandths, the negative marks included: 1000, 4, 2, -2 and -1 give 1.003.
    EXPECT_FLOAT_EQ(state.TotalKB, 1.0f + 0.004f + 0.002f - 0.002f - 0.001f);
    EXPECT_TRUE(state.ListChecked);
    EXPECT_EQ(state.LastPath, "/last");
    EXPECT_EQ(shell.polls, 4);  // one event per line read
    EXPECT_EQ(shell.shown, (std::vector<Status>{{"Liste laden...", 100}, {StatusLine(state), 0}}));
    (void)u;
}

TEST_F(ListFileTest, SaveThenLoadTwiceGivesEveryPathTwice) {
    const std::vector<std::string> paths = {tmp.File("x/1", "1"), tmp.File("y/1", "22"),
                                            tmp / "none"};
    for (const std::string& p : paths)
        AppendEntry(state, p, RowSize(PathSize(p)));
    shell.AnswerSave(tmp / "round.lst");
    SaveList(state, shell);
    FileListState loaded;
    // Each LoadList uses up one answer, so two loads need two.
    shell.AnswerOpen({tmp / "round.lst"});
    shell.AnswerOpen({tmp / "round.lst"});
    LoadList(loaded, shell);
    LoadList(loaded, shell);
    std::vector<std::string> twice = paths;
    twice.insert(twice.end(), paths.begin(), paths.end());
    EXPECT_EQ(Paths(loaded), twice);
    // Row 4 is the second copy of y/1: three rows from the first load, then index 1 of the second.
    EXPECT_EQ(EntrySize(loaded, 4), 2);
}

TEST_F(ListFileTest, BadListFilesLoadWhatTheyCan) {
    // The fixed seed gives the same garbage on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string garbage;
    for (int i = 0; i < 100000; ++i)
        garbage += static_cast<char>(random());
    const std::string longLine(100000, 'L');
    struct Case {
        std::string bytes;
        int rows;
    };
    // The expected count for the garbage comes from SplitListLines itself, so that case checks
    // that each line becomes a row, not how lines are split.
    const Case cases[] = {
        {"", 0},
        {"\r\n\n\r", 0},
        {longLine, 1},
        {longLine + "\r\n" + longLine, 2},
        {garbage, static_cast<int>(SplitListLines(garbage).size())},
    };
    for (const Case& c : cases) {
        FileListState s;
        FakeShell sh;
        sh.AnswerOpen({tmp.File("bad.lst", c.bytes)});
        LoadList(s, sh);
        EXPECT_EQ(EntryCount(s), c.rows);
        // Even a list without rows ends with the status line, unlike a file that cannot be read,
        // which shows nothing.
        EXPECT_EQ(sh.shown.back(), (Status{StatusLine(s), 0}));
    }
}

TEST_F(ListFileTest, LoadIgnoresCancelAndUnreadableFiles) {
    for (const char* cancel : {"", "/", "\\"}) {
        shell.AnswerOpen({cancel});
        LoadList(state, shell);
    }
    LoadList(state, shell);  // no answer at all
    shell.AnswerOpen({tmp / "missing.lst"});
    LoadList(state, shell);
    shell.AnswerOpen({tmp.path()});
    LoadList(state, shell);
    EXPECT_TRUE(shell.shown.empty());
    EXPECT_EQ(EntryCount(state), 0);
}

// A pipe is not waited on and a device is not read without end: both are passed over at once.
TEST_F(ListFileTest, LoadPassesOverPipesAndDevices) {
    // Gives a bool instead of asserting, since in a child only the exit status counts.
    const auto passedOver = [](const std::string& chosen) {
        FileListState s;
        FakeShell sh;
        sh.AnswerOpen({chosen});
        LoadList(s, sh);
        return EntryCount(s) == 0 && sh.shown.empty();
    };
#if defined(_WIN32)
    // No FIFOs here; the device answers at once.
    EXPECT_TRUE(passedOver("NUL"));
#else
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here.
    ASSERT_EQ(::mkfifo((tmp / "pipe.lst").c_str(), 0600), 0);
    for (const std::string& chosen : {tmp / "pipe.lst", std::string("/dev/zero")}) {
        SCOPED_TRACE(chosen);
        InChild([&] { return passedOver(chosen) ? 0 : 1; });
    }
#endif
}

TEST_F(ListFileTest, LoadSkipsFilesOfTwoGigabytes) {
    // 2^31 bytes is 2147483648, one more than an int32_t can hold.
    const std::string huge = tmp.SparseFile("huge.bin", int64_t{1} << 31);
    const std::string small = tmp.File("small", "s");
    shell.AnswerOpen({tmp.File("l.lst", huge + "\r\n" + small + "\r\n")});
    LoadList(state, shell);
    // The small file stands after the huge one, so this also shows that loading goes on past a
    // skipped name.
    EXPECT_EQ(Paths(state), (std::vector<std::string>{small}));
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].title, "Info");
    EXPECT_NE(shell.messages[0].text.find(huge), std::string::npos);
}

}  // namespace
}  // namespace dumfr
