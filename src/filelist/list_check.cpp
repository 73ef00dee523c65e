#include "filelist/list_check.h"

#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/file_system.h"
#include "base/german_report.h"
#include "base/ids.h"
#include "filelist/entries.h"

namespace dumfr {
namespace {

// i / d * 100 in double, rounded once to single precision. A one-row list has nothing to divide
// by and shows 100.
float Percent(int i, int d) {
    if (d <= 0)
        return 100.0f;
    return static_cast<float>(static_cast<double>(i) / static_cast<double>(d) * 100.0);
}

class Check {
  public:
    Check(FileListState& state, Shell& shell, Controls& controls, RunReport& report)
        : state_(state), shell_(shell), controls_(controls), report_(report) {}

    void Run() {
        state_.StopRequested = false;
        if (EntryCount(state_) == 0)
            return;
        controls_.SetButtonText(ButtonCheck, kCaptionCancelCheck);
        PassBegins(CheckPhase::kMissingFiles);

        RemoveMissing();
        if (!state_.StopRequested)
            FindDuplicates();
        if (!state_.StopRequested)
            RemoveDuplicates();

        duplicates_.clear();
        if (state_.StopRequested) {
            shell_.ShowStatus("Ready", 0);
            controls_.SetButtonText(ButtonCheck, kCaptionCheck);
            return;
        }
        controls_.SetButtonText(ButtonCheck, kCaptionCheck);
        RefreshStatusLine(state_, shell_);
        state_.ListChecked = true;
    }

  private:
    void PassBegins(CheckPhase phase) { report_.CheckStep({phase, true, 0.0f}); }
    void Step(CheckPhase phase, float percent) { report_.CheckStep({phase, false, percent}); }

    void WatchForStop() {
        if (shell_.TakeEvent().IsGadget(ButtonCheck))
            state_.StopRequested = true;
    }

    void RemoveMissing() {
        int n = EntryCount(state_);
        int i = 0;
        while (i < n) {
            const std::string path = EntryPath(state_, i);
            Step(CheckPhase::kMissingFiles, Percent(i, n - 1));
            if (PathSize(path) >= 0) {
                ++i;
                continue;
            }
            report_.Tell({Outcome::kMissingFileRemoved, path});
            RemoveEntry(state_, i);
            n = EntryCount(state_);
            for (int row = 0; row < n; ++row) {
                state_.rows.RenumberRow(row);
                WatchForStop();
            }
            if (state_.StopRequested)
                return;
        }
    }

    // Of all rows sharing a "Datei" text (byte-exact), the first stays; every later one is
    // recorded once, in ascending order.
    void FindDuplicates() {
        PassBegins(CheckPhase::kFindingRepeats);
        const int n = EntryCount(state_);
        // The rows do not change during the search, so views into their paths stay valid.
        std::unordered_set<std::string_view> seen;
        seen.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            Step(CheckPhase::kFindingRepeats, Percent(i, n - 1));
            const FileEntry& row = state_.rows.Row(i);
            std::string_view name = std::string_view(row.path).substr(row.nameOffset);
            if (!seen.insert(name).second) {
                duplicates_.push_back(i);
                report_.Tell({Outcome::kRepeatedNameLeftOut, row.path});
            }
            WatchForStop();
            if (state_.StopRequested)
                return;
        }
    }

    // Highest row first, so lower recorded positions stay valid. The rows leave the list in one
    // pass at the end, which keeps the removal linear; TotalKB loses their sizes one by one, in
    // that order, as each is counted.
    void RemoveDuplicates() {
        PassBegins(CheckPhase::kRemovingRepeats);
        const int m = static_cast<int>(duplicates_.size());
        int removed = 0;
        for (int k = 1; k <= m; ++k) {
            const int index = duplicates_[static_cast<size_t>(m - k)];
            Step(CheckPhase::kRemovingRepeats, Percent(k, m));
            const double kb = static_cast<double>(EntrySize(state_, index)) / 1000.0;
            state_.TotalKB = static_cast<float>(static_cast<double>(state_.TotalKB) - kb);
            ++removed;
            WatchForStop();
            if (state_.StopRequested)
                break;
        }
        std::vector<int> gone(duplicates_.end() - removed, duplicates_.end());
        state_.rows.RemoveRows(gone);
        if (state_.StopRequested) {
            // The numbers would otherwise show the gaps of the removed rows.
            RenumberEntries(state_);
            return;
        }
        const int n = EntryCount(state_);
        for (int row = 0; row < n; ++row) {
            state_.rows.RenumberRow(row);
            shell_.TakeEvent();
        }
    }

    FileListState& state_;
    Shell& shell_;
    Controls& controls_;
    RunReport& report_;
    std::vector<int> duplicates_;
};

}  // namespace

void CheckList(FileListState& state, Shell& shell, Controls& controls, RunReport& report) {
    Check(state, shell, controls, report).Run();
}

void CheckList(FileListState& state, Shell& shell, Controls& controls) {
    GermanReport report(shell);
    CheckList(state, shell, controls, report);
}

}  // namespace dumfr
