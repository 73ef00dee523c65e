#include "cli/input_collection.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <utility>

#include "base/file_system.h"
#include "base/path_parts.h"
#include "filelist/adding.h"
#include "filelist/entries.h"
#include "filelist/list_file.h"

namespace dumfr {
namespace {

// The names are native paths, printed as they are.
void ReportSkipped(const SkippedNames& skipped, CollectedInputs& c, RunReport& report) {
    c.problems += static_cast<int>(skipped.unrepresentable.size() + skipped.tooLarge.size());
    skipped.ReportIfAny(report);
    c.unreadable.insert(c.unreadable.end(), skipped.unreadable.begin(), skipped.unreadable.end());
}

void LeaveOut(LeftOutNames names, CollectedInputs& c, RunReport& report) {
    ++c.problems;
    report.Tell({Outcome::kNamesLeftOut, {}, std::move(names)});
}

void AddInputFile(FileListState& list, const std::string& core, int64_t size, CollectedInputs& c,
                  RunReport& report) {
    if (size > INT32_MAX) {
        LeaveOut({{}, {ToNativePath(core)}}, c, report);
        return;
    }
    AppendEntry(list, core, RowSize(size));
}

// Rows hold full paths, as the window's requesters and drops give them: an IncludeBinary line
// then names the file wherever the generated source is compiled from.
std::string AbsolutePath(const std::string& native) {
    return sys::AbsolutePath(native);
}

// The folder and, when subfolders are scanned, every folder below it that the scan enters:
// each once, so links that lead back up end the walk.
void WatchFolderTree(const std::string& native, bool subfolders, std::set<sys::FileId>& entered,
                     std::vector<std::string>& watched) {
    sys::Status st;
    if (!sys::PathStatus(native, st) || st.kind != sys::Kind::kFolder ||
        !entered.insert(st.id).second) {
        return;
    }
    watched.push_back(native);
    if (!subfolders) {
        return;
    }
    std::vector<std::string> names;
    if (sys::ListFolder(native, names) == sys::Listing::kNotOpened) {
        return;
    }
    for (const std::string& name : names) {
        WatchFolderTree(JoinPath(native, name), subfolders, entered, watched);
    }
}

}  // namespace

CollectedInputs CollectInputs(const GenerateOptions& o, FileListState& list, Shell& shell,
                              Controls& controls, RunReport& report) {
    CollectedInputs c;
    std::set<sys::FileId> entered;
    for (const auto& [isList, native] : o.inputs) {
        if (isList) {
            c.watched.push_back(AbsolutePath(native));
            // Only a regular file is read: a pipe or a device under the name may never end.
            std::string bytes;
            if (const ReadResult read = ReadWholeFile(native, bytes); !read) {
                std::fprintf(stderr, "dumfr generate: error: cannot read the list file: %s\n",
                             DescribeReadFailure("'" + native + "'", read).c_str());
                ++c.problems;
                continue;
            }
            for (const std::string& line : SplitListLines(bytes)) {
                AddInputFile(list, line, PathSize(line), c, report);
            }
            continue;
        }
        std::optional<std::string> core = ToCorePath(AbsolutePath(native));
        if (!core) {
            core = ToCorePath(native);
        }
        if (!core) {
            LeaveOut({{native}, {}}, c, report);
            continue;
        }
        const int64_t size = PathSize(*core);
        if (size == kPathFolder) {
            SkippedNames skipped;
            if (!ScanFolder(list, shell, controls, *core, skipped)) {
                c.interrupted = true;
                return c;
            }
            ReportSkipped(skipped, c, report);
            WatchFolderTree(ToNativePath(*core), o.subfolders, entered, c.watched);
        } else {
            AddInputFile(list, *core, size, c, report);
        }
    }
    for (int i = 0; i < EntryCount(list); ++i) {
        const int64_t size = PathSize(EntryPath(list, i));
        if (size < 0) {
            // A list file may name a folder; the list check drops it like a missing file.
            std::string name = "'";
            name.append(ToNativePath(EntryPath(list, i))).push_back('\'');
            c.missing.push_back(size == kPathFolder ? name + " is a folder, not a file" : name);
        }
    }
    return c;
}

}  // namespace dumfr
