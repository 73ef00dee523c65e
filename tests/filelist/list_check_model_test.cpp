// The check against a plain step-by-step model of it: the quadratic duplicate search, one
// removal at a time, every status, message, poll and caption in order, on random lists with
// missing files, folders, repeated names and a stop click at a random poll.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/ids.h"
#include "base/number_text.h"
#include "fakes/fake_controls.h"
#include "fakes/fake_shell.h"
#include "filelist/entries.h"
#include "filelist/list_check.h"
#include "temp_folder.h"

namespace dumfr {
namespace {

using testing::FakeControls;
using testing::FakeShell;
using testing::TempFolder;
using Status = FakeShell::Status;

// One expected row. `exists` is false for a folder too, and `number` is kept apart from the index
// because the two differ between a removal and the next renumbering.
struct ModelRow {
    std::string path;
    std::string name;
    int32_t size;
    bool exists;
    int number;
};

// Holds the expected list together with a log of everything the check should show, so that one
// call of Check() fills all that the test compares afterwards.
struct Model {
    std::vector<ModelRow> rows;
    float total = 0;
    bool stop = false;
    bool checked = false;
    int polls = 0;
    // 0 means no click: `polls` is raised before the comparison, so it is at least 1 there and
    // never matches.
    int stopPoll = 0;
    std::vector<Status> shown;
    std::vector<std::string> messages;
    std::vector<std::string> captions;

    void Show(const std::string& text, int progress) { shown.push_back({text, progress}); }
    // A divisor of 0 comes from a list of one row and counts as 100 %. The text keeps one decimal
    // while the number is rounded with halves to even: row 1 of 9 gives 1/8, shown as "12.5 %"
    // with 12.
    void ShowPercent(const std::string& text, int i, int d) {
        const float p = d == 0 ? 100.0f : static_cast<float>(static_cast<double>(i) / d * 100.0);
        Show(text + StrF(p, 1) + " %", static_cast<int>(std::nearbyint(p)));
    }
    bool PollClick() { return ++polls == stopPoll; }
    // The size must be read before the row is erased. The subtraction runs in double and is
    // narrowed to float after each row, as the test compares the total for exact equality.
    void Remove(size_t i) {
        total = static_cast<float>(static_cast<double>(total) - rows[i].size / 1000.0);
        rows.erase(rows.begin() + static_cast<long>(i));
    }
    std::string StatusLine() const {
        return "Ready - Dateien: " + Str(static_cast<int64_t>(rows.size())) +
               "  Gesamtgr\xF6\xDF"
               "e: " +
               StrF(total, 3) + " kB";
    }

    void Check() {
        // The literal is split after \xFC because a hex escape takes in every hex digit that
        // follows, and `f` and `e` are hex digits.
        const std::string check =
            "Pr\xFC"
            "fe Liste --> ";
        // Cleared before the return for an empty list, so a stop left from an earlier run goes
        // away even then.
        stop = false;
        int n = static_cast<int>(rows.size());
        if (n == 0)
            return;
        captions.push_back("Abbrechen");
        Show(check + "0 %", 0);
        // `i` moves on only past an existing row. After a removal the next row has slipped to
        // index `i` and must be looked at there, with the percentage taken from the new, smaller
        // `n`.
        for (int i = 0; i < n;) {
            ShowPercent(check, i, n - 1);
            if (rows[static_cast<size_t>(i)].exists) {
                ++i;
                continue;
            }
            messages.push_back("Die Datei '" + rows[static_cast<size_t>(i)].path +
                               "' existiert nicht!");
            Remove(static_cast<size_t>(i));
            n = static_cast<int>(rows.size());
            // A click is only noted here and the loop goes on to the last row, so the numbers are
            // complete when the check stops. If the removed row was the last one left, there is no
            // poll at all.
            for (int r = 0; r < n; ++r) {
                rows[static_cast<size_t>(r)].number = r + 1;
                if (PollClick())
                    stop = true;
            }
            if (stop)
                break;
        }
        std::vector<int> recorded;
        // `n` can be 0 here when every row was missing. The remaining phases then show their "0 %"
        // and do nothing else, and the empty list still counts as checked.
        if (!stop) {
            Show(check + "0 %", 0);
            for (int i = 0; i < n; ++i) {
                ShowPercent("Suche doppelte Dateien --> ", i, n - 1);
                // The inner break records a row once however many earlier rows share its name: a,
                // a, a gives 1 and 2. The indexes in `recorded` therefore rise without repeats,
                // which the removal relies on.
                for (int j = 0; j < i; ++j) {
                    if (rows[static_cast<size_t>(j)].name == rows[static_cast<size_t>(i)].name) {
                        recorded.push_back(i);
                        break;
                    }
                }
                // Polled after the row was compared, so a click at the last row still stops the
                // check before a duplicate is removed.
                if (PollClick()) {
                    stop = true;
                    break;
                }
            }
        }
        if (!stop) {
            Show(check + "0 %", 0);
            const int m = static_cast<int>(recorded.size());
            // Goes from the highest recorded index down, so the lower ones stay valid. With 1 and
            // 3 recorded, row 3 goes first and row 1 has not moved.
            for (int k = 1; k <= m; ++k) {
                ShowPercent("Entferne doppelte Dateien --> ", k, m);
                Remove(static_cast<size_t>(recorded[static_cast<size_t>(m - k)]));
                if (PollClick()) {
                    stop = true;
                    break;
                }
            }
            if (!stop) {
                for (size_t r = 0; r < rows.size(); ++r) {
                    rows[r].number = static_cast<int>(r + 1);
                    // Counted without looking for the click: at this point it is too late to stop
                    // the check, but the number of polls must still agree with the shell's.
                    ++polls;
                }
            }
        }
        if (stop) {
            // The numbers follow the rows also after a stop during the removal.
            for (size_t r = 0; r < rows.size(); ++r)
                rows[r].number = static_cast<int>(r + 1);
            Show("Ready", 0);
            captions.push_back(
                "Pr\xFC"
                "fen");
            return;
        }
        captions.push_back(
            "Pr\xFC"
            "fen");
        Show(StatusLine(), 0);
        checked = true;
    }
};

TEST(CheckModel, RandomListsBehaveLikeTheStepByStepCheck) {
    // A fixed seed gives the same 300 lists on each run, so a failing round number can be run
    // again.
    std::mt19937 random(11);
    int stopped = 0;
    int completed = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        TempFolder tmp;
        FileListState state;
        FakeShell shell;
        FakeControls controls;
        Model model;
        const int rows = static_cast<int>(random() % 9);
        for (int r = 0; r < rows; ++r) {
            // With only four names, a list of five or more rows is sure to repeat one. The folder
            // `f<r>` keeps the paths themselves distinct.
            const std::string name = std::string(1, static_cast<char>('a' + random() % 4));
            const std::string relative = "f" + std::to_string(r) + "/" + name;
            // Ranges from -2 to 2997 and has nothing to do with the single byte on disk, so a
            // check that measured the files again would be noticed.
            const int32_t size = static_cast<int32_t>(random() % 3000) - 2;
            std::string path = tmp / relative;
            bool exists = true;
            switch (random() % 5) {
                case 0:
                    exists = false;  // missing
                    break;
                case 1:
                    path = tmp.Folder(relative);  // a folder
                    exists = false;
                    break;
                default:
                    tmp.File(relative, "x");
            }
            AppendEntry(state, path, size);
            model.total = static_cast<float>(static_cast<double>(model.total) + size / 1000.0);
            model.rows.push_back({path, name, size, exists, r + 1});
        }
        // About a third of the rounds have no click. A click at 1 to 30 may also lie beyond the
        // last poll, and then the check completes.
        model.stopPoll = random() % 3 == 0 ? 0 : static_cast<int>(random() % 30) + 1;
        if (model.stopPoll > 0)
            shell.ClickAtPoll(model.stopPoll, ButtonCheck);

        CheckList(state, shell, controls);
        model.Check();
        stopped += model.stop ? 1 : 0;
        completed += model.checked ? 1 : 0;

        EXPECT_EQ(shell.shown, model.shown);
        ASSERT_EQ(shell.messages.size(), model.messages.size());
        for (size_t i = 0; i < model.messages.size(); ++i) {
            EXPECT_EQ(shell.messages[i].title, "Fehler");
            EXPECT_EQ(shell.messages[i].text, model.messages[i]);
        }
        std::vector<std::string> captions;
        for (const auto& [gadget, text] : controls.captionLog) {
            EXPECT_EQ(gadget, ButtonCheck);
            captions.push_back(text);
        }
        EXPECT_EQ(captions, model.captions);
        EXPECT_EQ(state.StopRequested, model.stop);
        EXPECT_EQ(state.ListChecked, model.checked);
        // Exact comparison of floats: it holds only if both sides round after the same steps in
        // the same order.
        EXPECT_EQ(state.TotalKB, model.total);
        EXPECT_EQ(shell.polls, model.polls);
        ASSERT_EQ(EntryCount(state), static_cast<int>(model.rows.size()));
        for (int i = 0; i < EntryCount(state); ++i) {
            const ModelRow& row = model.rows[static_cast<size_t>(i)];
            EXPECT_EQ(EntryPath(state, i), row.path);
            EXPECT_EQ(EntrySize(state, i), row.size);
            EXPECT_EQ(state.rows.CellText(i, ColumnNumber), Str(row.number));
        }
    }
    // Both endings come up often enough to count.
    EXPECT_GT(stopped, 30);
    // Guards the test itself: were nearly all rounds to end the same way, the comparisons above
    // would say little about the other ending.
    EXPECT_GT(completed, 30);
}

}  // namespace
}  // namespace dumfr
