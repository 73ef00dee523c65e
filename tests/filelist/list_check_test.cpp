#include "filelist/list_check.h"

#include <gtest/gtest.h>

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
using Status = FakeShell::Status;

const std::string kCheck =
    "Pr\xFC"
    "fe Liste --> ";
const std::string kSearch = "Suche doppelte Dateien --> ";
const std::string kRemove = "Entferne doppelte Dateien --> ";

// Gives each test an empty list and fresh fakes. The helpers add rows without running the check,
// so a test can mix them freely before it calls CheckList.
class CheckTest : public ::testing::Test {
  protected:
    // Adds a row for an existing file of the given size under the given relative name.
    std::string Existing(const std::string& relative, int size = 1) {
        // The file really has `size` bytes, so the row agrees with the disk.
        std::string p = tmp.File(relative, std::string(static_cast<size_t>(size), 'x'));
        AppendEntry(state, p, size);
        return p;
    }
    std::string Missing(const std::string& relative) {
        // Only the path is made up and nothing is created. The size of 7 still counts in the total
        // until the row is removed.
        std::string p = tmp / relative;
        AppendEntry(state, p, 7);
        return p;
    }
    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        for (int i = 0; i < EntryCount(state); ++i)
            paths.push_back(EntryPath(state, i));
        return paths;
    }
    // Reads the text of the number column instead of deriving it from the index, so a number left
    // over from before a removal shows up.
    std::vector<std::string> Numbers() const {
        std::vector<std::string> n;
        for (int i = 0; i < EntryCount(state); ++i)
            n.push_back(state.rows.CellText(i, ColumnNumber));
        return n;
    }
    TempFolder tmp;
    FileListState state;
    FakeShell shell;
    FakeControls controls;
};

TEST_F(CheckTest, EmptyListReturnsAtOnce) {
    // Set beforehand to show that the flag is cleared even when there is nothing to check.
    state.StopRequested = true;
    CheckList(state, shell, controls);
    EXPECT_FALSE(state.StopRequested);
    EXPECT_TRUE(shell.shown.empty());
    EXPECT_TRUE(controls.captionLog.empty());
    EXPECT_FALSE(state.ListChecked);
}

TEST_F(CheckTest, CompletedCheckShowsEveryPercentage) {
    for (const char* name : {"a", "b", "c", "d"})
        Existing(name);
    CheckList(state, shell, controls);
    // Four rows divide by 3, so row 1 gives 33.3 and row 2 gives 66.7, rounded to 67. Each phase
    // opens with a "0 %" without decimals; the third one belongs to the removal, which has nothing
    // to do here.
    const std::vector<Status> expected = {
        {kCheck + "0 %", 0},        {kCheck + "0.0 %", 0},     {kCheck + "33.3 %", 33},
        {kCheck + "66.7 %", 67},    {kCheck + "100.0 %", 100}, {kCheck + "0 %", 0},
        {kSearch + "0.0 %", 0},     {kSearch + "33.3 %", 33},  {kSearch + "66.7 %", 67},
        {kSearch + "100.0 %", 100}, {kCheck + "0 %", 0},       {StatusLine(state), 0},
    };
    EXPECT_EQ(shell.shown, expected);
    EXPECT_TRUE(state.ListChecked);
    EXPECT_EQ(controls.captionLog,
              (std::vector<std::pair<int, std::string>>{{ButtonCheck, "Abbrechen"},
                                                        {ButtonCheck,
                                                         "Pr\xFC"
                                                         "fen"}}));
}

TEST_F(CheckTest, ProgressRoundsHalvesToEven) {
    // Nine rows divide by 8, which makes steps of exactly 12.5. The halves then go to the even
    // neighbour: 12.5 to 12, 37.5 to 38, 62.5 to 62 and 87.5 to 88.
    for (int i = 0; i < 9; ++i)
        Existing("f" + std::to_string(i));
    CheckList(state, shell, controls);
    // Entry 0 is the opening "0 %", so entries 1 to 9 are the nine rows of the first phase.
    std::vector<Status> phase1(shell.shown.begin() + 1, shell.shown.begin() + 10);
    const std::vector<Status> expected = {
        {kCheck + "0.0 %", 0},   {kCheck + "12.5 %", 12}, {kCheck + "25.0 %", 25},
        {kCheck + "37.5 %", 38}, {kCheck + "50.0 %", 50}, {kCheck + "62.5 %", 62},
        {kCheck + "75.0 %", 75}, {kCheck + "87.5 %", 88}, {kCheck + "100.0 %", 100},
    };
    EXPECT_EQ(phase1, expected);
}

TEST_F(CheckTest, PercentagesFollowTheRowsLeftAfterARemoval) {
    Missing("x/m");
    Existing("x/a");
    Existing("x/b");
    Existing("y/a");
    CheckList(state, shell, controls);
    // The missing row is shown as 0 of 3. Its successor takes index 0 and is shown as 0 of 2,
    // hence the repeated "0.0 %". Later y/a repeats the name of x/a and is the only removal, 1 of
    // 1.
    const std::vector<Status> expected = {
        {kCheck + "0 %", 0},        {kCheck + "0.0 %", 0},     // four rows; the first is missing
        {kCheck + "0.0 %", 0},      {kCheck + "50.0 %", 50},   // three rows left
        {kCheck + "100.0 %", 100},  {kCheck + "0 %", 0},       //
        {kSearch + "0.0 %", 0},     {kSearch + "50.0 %", 50},  //
        {kSearch + "100.0 %", 100}, {kCheck + "0 %", 0},       //
        {kRemove + "100.0 %", 100}, {StatusLine(state), 0},
    };
    EXPECT_EQ(shell.shown, expected);
    EXPECT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(EntryCount(state), 2);
}

TEST_F(CheckTest, OneRowShowsAHundredPercent) {
    Existing("only");
    CheckList(state, shell, controls);
    // The divisor, rows minus one, is 0 here and must give 100 instead of a division by zero.
    // Entries 0 and 2 are the opening "0 %" of the two phases.
    EXPECT_EQ(shell.shown[1], (Status{kCheck + "100.0 %", 100}));
    EXPECT_EQ(shell.shown[3], (Status{kSearch + "100.0 %", 100}));
    EXPECT_TRUE(state.ListChecked);
}

TEST_F(CheckTest, MissingFilesAndFoldersAreReportedAndRemoved) {
    const std::string a = Existing("a.txt");
    // Two missing rows in succession: an index that moved on after the first removal would pass
    // over the second.
    const std::string m1 = Missing("m1.txt");
    const std::string m2 = Missing("m2.txt");
    const std::string folder = tmp.Folder("folder");
    AppendEntry(state, folder, -2);
    const std::string b = Existing("b.txt");
    CheckList(state, shell, controls);
    EXPECT_EQ(Paths(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"1", "2"}));
    ASSERT_EQ(shell.messages.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(shell.messages[i].title, "Fehler");
    EXPECT_EQ(shell.messages[0].text, "Die Datei '" + m1 + "' existiert nicht!");
    EXPECT_EQ(shell.messages[1].text, "Die Datei '" + m2 + "' existiert nicht!");
    EXPECT_EQ(shell.messages[2].text, "Die Datei '" + folder + "' existiert nicht!");
    // The rows start with 1 + 7 + 7 - 2 + 1 = 14 bytes. Taking off 7, 7 and -2 leaves the 2 bytes
    // of the two real files, so removing the folder raises the total.
    EXPECT_FLOAT_EQ(state.TotalKB, 0.002f);
    EXPECT_TRUE(state.ListChecked);
}

TEST_F(CheckTest, DuplicateNamesLeaveTheFirst) {
    struct Case {
        std::vector<std::string> files;
        std::vector<int> kept;
    };
    const Case cases[] = {
        {{"a/readme.txt", "b/readme.txt", "a/x.txt"}, {0, 2}},
        {{"a/s.txt", "b/s.txt", "c/s.txt"}, {0}},
        {{"a/Readme.txt", "b/readme.txt"}, {0, 1}},
        {{"a/1", "b/2", "c/1", "d/2", "e/1", "f/3"}, {0, 1, 5}},
#if defined(_WIN32)
        // A backslash separates folders here: the second file is named y.txt too.
        {{"a/y.txt", "b\\x\\y.txt", "c\\d/e"}, {0, 2}},
#else
        // A backslash is part of a name: these are four different names, none missing.
        {{"a/x\\y.txt", "b/y.txt", "c/trail\\", "d/trail"}, {0, 1, 2, 3}},
        {{"a/trail\\", "b/trail\\", "c\\d/e"}, {0, 2}},
#endif
    };
    for (const Case& c : cases) {
        FileListState s;
        FakeShell sh;
        TempFolder t;
        std::vector<std::string> paths;
        for (size_t i = 0; i < c.files.size(); ++i) {
            paths.push_back(t.File(c.files[i], std::string(i + 1, 'x')));
            AppendEntry(s, paths.back(), static_cast<int32_t>(i + 1));
        }
        CheckList(s, sh, controls);
        std::vector<std::string> kept;
        float total = 0;
        for (int k : c.kept) {
            kept.push_back(paths[static_cast<size_t>(k)]);
            total += static_cast<float>(k + 1) / 1000.0f;
        }
        ASSERT_EQ(EntryCount(s), static_cast<int>(kept.size()));
        for (int i = 0; i < EntryCount(s); ++i) {
            EXPECT_EQ(EntryPath(s, i), kept[static_cast<size_t>(i)]);
            EXPECT_EQ(s.rows.CellText(i, ColumnNumber), std::to_string(i + 1));
        }
        EXPECT_NEAR(s.TotalKB, total, 1e-6);
        EXPECT_TRUE(s.ListChecked);
        EXPECT_TRUE(sh.messages.empty());
    }
}

TEST_F(CheckTest, RemovalShowsItsOwnPercentages) {
    // Four files with the same name leave three to remove. The removal counts from 1, so it starts
    // at 33.3 % and not at 0.
    for (const char* f : {"a/d", "b/d", "c/d", "e/d"})
        Existing(f);
    CheckList(state, shell, controls);
    std::vector<Status> removal;
    for (const Status& st : shell.shown) {
        // Finding the text at position 0 means that it starts with the prefix.
        if (st.text.rfind(kRemove, 0) == 0)
            removal.push_back(st);
    }
    EXPECT_EQ(removal,
              (std::vector<Status>{
                  {kRemove + "33.3 %", 33}, {kRemove + "66.7 %", 67}, {kRemove + "100.0 %", 100}}));
    EXPECT_EQ(EntryCount(state), 1);
}

TEST_F(CheckTest, StopInEachPhase) {
    struct Case {
        const char* name;
        int stopPoll;
        int rowsLeft;
        size_t messages;
    };
    // Each case shows what a stop leaves behind. At poll 2 the second missing row has not been
    // reached, so three rows and one message remain. At poll 7 the duplicate has been found but
    // not removed. At poll 8 it is already gone, yet the list does not count as checked.
    const Case cases[] = {
        // Rows x/a, missing, y/a, missing2: polls 1-3 renumber after the first removal, 4-5
        // after the second, 6-7 search for duplicates, 8 removes y/a, 9-... renumber.
        {"during renumbering after a removal", 2, 3, 1},
        {"during the duplicate search", 7, 2, 2},
        {"during the removal of duplicates", 8, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileListState s;
        FakeShell sh;
        FakeControls ctl;
        TempFolder t;
        AppendEntry(s, t.File("x/a", "1"), 1);
        AppendEntry(s, t / "missing", 1);
        AppendEntry(s, t.File("y/a", "1"), 1);
        AppendEntry(s, t / "missing2", 1);
        sh.ClickAtPoll(c.stopPoll, ButtonCheck);
        CheckList(s, sh, ctl);
        EXPECT_TRUE(s.StopRequested);
        EXPECT_FALSE(s.ListChecked);
        EXPECT_EQ(EntryCount(s), c.rowsLeft);
        EXPECT_EQ(sh.messages.size(), c.messages);
        EXPECT_EQ(sh.shown.back(), (Status{"Ready", 0}));
        EXPECT_EQ(ctl.ButtonText(ButtonCheck),
                  "Pr\xFC"
                  "fen");
        // A stop may come in the middle of the work, but the rows must be numbered without gaps
        // afterwards.
        for (int i = 0; i < EntryCount(s); ++i) {
            EXPECT_EQ(s.rows.CellText(i, ColumnNumber), std::to_string(i + 1));
        }
    }
}

TEST_F(CheckTest, OnlyAClickOnTheCheckButtonStops) {
    Existing("a/n");
    Existing("b/n");
    // A click that ShowStatus takes is lost; other events are dropped.
    shell.QueueEvent(Event{EventKind::Gadget, ButtonCheck});
    // Nothing is missing, so polls 1 and 2 fall into the duplicate search and poll 3 follows the
    // removal of b/n; a stop at any of them would leave the list unchecked.
    shell.EventAtPoll(1, Event{EventKind::Close, -1});
    shell.EventAtPoll(2, Event{EventKind::Gadget, ButtonStart});
    // Carries the id of the check button but comes from a menu, so the kind of the event must be
    // compared as well as the id.
    shell.EventAtPoll(3, Event{EventKind::Menu, ButtonCheck});
    CheckList(state, shell, controls);
    EXPECT_FALSE(state.StopRequested);
    EXPECT_TRUE(state.ListChecked);
    EXPECT_EQ(shell.droppedByShowStatus, 1);
    EXPECT_EQ(shell.endProgramCalls, 0);
    EXPECT_EQ(EntryCount(state), 1);
}

}  // namespace
}  // namespace dumfr
