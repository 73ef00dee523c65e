#include "filelist/entries.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/ids.h"
#include "fakes/fake_controls.h"
#include "fakes/fake_shell.h"

namespace dumfr {
namespace {

using testing::FakeControls;
using testing::FakeShell;

std::vector<std::string> Row(const FileListState& s, int i) {
    std::vector<std::string> cells;
    for (int c = 0; c < kFileListColumnCount; ++c)
        cells.push_back(s.rows.CellText(i, c));
    return cells;
}

std::vector<std::string> Numbers(const FileListState& s) {
    std::vector<std::string> numbers;
    for (int i = 0; i < EntryCount(s); ++i)
        numbers.push_back(s.rows.CellText(i, ColumnNumber));
    return numbers;
}

const std::string kSize =
    "Gr\xF6\xDF"
    "e";
const std::string kTotal =
    "Gesamtgr\xF6\xDF"
    "e";

TEST(Entries, AppendFillsTheFiveCells) {
    FileListState s;
    AppendEntry(s, "/home/u/bild.png", 1234);
    AppendEntry(s, "C:\\a\\x.txt", -1);
    AppendEntry(s, "name", 0);
    EXPECT_EQ(Row(s, 0), (std::vector<std::string>{"1", "bild.png", "/home/u/", "1234 Byte", ""}));
#if defined(_WIN32)
    // A backslash separates the folder as '/' does.
    EXPECT_EQ(Row(s, 1), (std::vector<std::string>{"2", "x.txt", "C:\\a\\", "-1 Byte", ""}));
#else
    // A backslash is part of a name; only '/' separates the folder.
    EXPECT_EQ(Row(s, 1), (std::vector<std::string>{"2", "C:\\a\\x.txt", "", "-1 Byte", ""}));
#endif
    EXPECT_EQ(Row(s, 2), (std::vector<std::string>{"3", "name", "", "0 Byte", ""}));
    AppendEntry(s, "/d/x\\y.txt", 5);
#if defined(_WIN32)
    EXPECT_EQ(Row(s, 3), (std::vector<std::string>{"4", "y.txt", "/d/x\\", "5 Byte", ""}));
#else
    EXPECT_EQ(Row(s, 3), (std::vector<std::string>{"4", "x\\y.txt", "/d/", "5 Byte", ""}));
#endif
    EXPECT_EQ(EntryPath(s, 1), "C:\\a\\x.txt");
    EXPECT_EQ(EntryFileName(s, 0), "bild.png");
    EXPECT_EQ(EntrySize(s, 1), -1);
    EXPECT_FALSE(s.ListChecked);
    EXPECT_EQ(s.LastPath, "");
    EXPECT_EQ(std::string(FileListHeader(ColumnSize)), kSize);
}

TEST(Entries, StatusLine) {
    struct Case {
        std::vector<int32_t> sizes;
        const char* total;
    };
    const Case cases[] = {
        {{}, "0.000"},  {{1500, 20}, "1.520"}, {{1024}, "1.024"},
        {{1}, "0.001"}, {{-1}, "-0.001"},      {{2000000000, 2000000000}, "4000000.000"},
    };
    for (const Case& c : cases) {
        FileListState s;
        for (int32_t size : c.sizes)
            AppendEntry(s, "/x/f", size);
        EXPECT_EQ(StatusLine(s), "Ready - Dateien: " + std::to_string(c.sizes.size()) + "  " +
                                     kTotal + ": " + c.total + " kB");
    }
}

TEST(Entries, TotalIsKeptIncrementallyInSinglePrecision) {
    FileListState s;
    AppendEntry(s, "/a", 1);
    AppendEntry(s, "/b", 1);
    const float expected = static_cast<float>(static_cast<double>(0.001f) + 0.001);
    EXPECT_EQ(s.TotalKB, expected);
    RemoveEntry(s, 0);
    RemoveEntry(s, 0);
    // Rounding leaves a tiny remainder; nothing recomputes it from the rows.
    EXPECT_GT(s.TotalKB, 0.0f);
    EXPECT_EQ(StatusLine(s), "Ready - Dateien: 0  " + kTotal + ": 0.000 kB");
}

TEST(Entries, RemoveAndRenumber) {
    FileListState s;
    AppendEntry(s, "/a/1", 1000);
    AppendEntry(s, "/a/2", 2000);
    AppendEntry(s, "/a/3", 3000);
    RemoveEntry(s, 1);
    EXPECT_EQ(Numbers(s), (std::vector<std::string>{"1", "3"}));  // no renumbering yet
    EXPECT_FLOAT_EQ(s.TotalKB, 4.0f);
    RenumberEntries(s);
    EXPECT_EQ(Numbers(s), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(EntryPath(s, 1), "/a/3");
    AppendEntry(s, "/a/4", 0);
    EXPECT_EQ(Numbers(s), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(Entries, RemoveSelectedEntry) {
    struct Case {
        std::vector<int32_t> sizes;
        std::vector<int> selections;  // one RemoveSelectedEntry per selection
        int rowsLeft;
        bool totalIsZero;
    };
    const Case cases[] = {
        {{1000, 2000}, {-1}, 2, false},  // nothing selected: nothing removed
        {{1, 11}, {0, 0}, 0, true},      // ends below 0 by rounding: clamped
        {{1, 1}, {0, 0}, 0, false},      // ends slightly above 0: stays
        {{-1}, {-1}, 1, true},           // a negative total is clamped even when nothing goes
        {{5000}, {3}, 1, false},         // a selection beyond the rows removes nothing
    };
    for (const Case& c : cases) {
        FileListState s;
        FakeShell shell;
        FakeControls controls;
        for (int32_t size : c.sizes)
            AppendEntry(s, "/d/f", size);
        for (int selected : c.selections) {
            controls.selectedRow = selected;
            RemoveSelectedEntry(s, shell, controls);
        }
        EXPECT_EQ(EntryCount(s), c.rowsLeft);
        EXPECT_EQ(s.TotalKB == 0.0f, c.totalIsZero) << s.TotalKB;
        EXPECT_GE(s.TotalKB, 0.0f);
        ASSERT_EQ(shell.shown.size(), c.selections.size());
        EXPECT_EQ(shell.shown.back(), (FakeShell::Status{StatusLine(s), 0}));
    }
}

TEST(Entries, RemoveSelectedRenumbers) {
    FileListState s;
    FakeShell shell;
    FakeControls controls;
    for (const char* p : {"/a", "/b", "/c"})
        AppendEntry(s, p, 10);
    controls.selectedRow = 1;
    RemoveSelectedEntry(s, shell, controls);
    EXPECT_EQ(Numbers(s), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(EntryPath(s, 1), "/c");
}

TEST(Entries, ClearEntries) {
    FileListState s;
    FakeShell shell;
    AppendEntry(s, "/a", -1);
    s.ListChecked = true;
    ClearEntries(s, shell);
    EXPECT_EQ(EntryCount(s), 0);
    EXPECT_FALSE(s.ListChecked);
    EXPECT_EQ(s.TotalKB, 0.0f);
    EXPECT_EQ(shell.shown.back(),
              (FakeShell::Status{"Ready - Dateien: 0  " + kTotal + ": 0.000 kB", 0}));
}

// The view follows the rows only through these notifications.
class RecordingObserver : public FileListObserver {
  public:
    explicit RecordingObserver(const FileList& rows) : rows_(rows) {}
    void BeforeRowsInserted(int first, int last) override {
        Log("insert " + std::to_string(first) + "-" + std::to_string(last));
        EXPECT_EQ(rows_.Count(), first);
    }
    void AfterRowsInserted() override { Log("inserted"); }
    void BeforeRowsRemoved(int first, int last) override {
        Log("remove " + std::to_string(first) + "-" + std::to_string(last));
    }
    void AfterRowsRemoved() override { Log("removed"); }
    void BeforeReset() override { Log("reset"); }
    void AfterReset() override { Log("was reset"); }
    void CellsChanged(int r0, int r1, int c0, int c1) override {
        Log("cells " + std::to_string(r0) + "-" + std::to_string(r1) + " " + std::to_string(c0) +
            "-" + std::to_string(c1));
    }
    void Log(const std::string& s) { log.push_back(s); }
    std::vector<std::string> log;

  private:
    const FileList& rows_;
};

TEST(Entries, ObserverSeesEveryChange) {
    FileListState s;
    FakeShell shell;
    RecordingObserver observer(s.rows);
    s.rows.SetObserver(&observer);
    AppendEntry(s, "/a", 1);
    AppendEntry(s, "/b", 1);
    RemoveEntry(s, 0);
    RenumberEntries(s);
    s.rows.SetRatio(0, "40.00%");
    ClearEntries(s, shell);
    EXPECT_EQ(observer.log,
              (std::vector<std::string>{"insert 0-0", "inserted", "insert 1-1", "inserted",
                                        "remove 0-0", "removed", "cells 0-0 0-0", "cells 0-0 4-4",
                                        "reset", "was reset"}));
}

}  // namespace
}  // namespace dumfr
