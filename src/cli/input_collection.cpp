#include "cli/input_collection.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "base/file_system.h"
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
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(native, error);
    if (error) {
        return native;
    }
    // "." and empty parts go; ".." stays, since it means the parent of what a link leads to.
    std::filesystem::path clean;
    for (const std::filesystem::path& part : path) {
        if (part != "." && !part.empty()) {
            clean /= part;
        }
    }
    return clean.string();
}

// The folder and, when subfolders are scanned, every folder below it that the scan enters:
// each once, so links that lead back up end the walk.
void WatchFolderTree(const std::string& native, bool subfolders,
                     std::set<std::pair<dev_t, ino_t>>& entered,
                     std::vector<std::string>& watched) {
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        !entered.insert({st.st_dev, st.st_ino}).second) {
        return;
    }
    watched.push_back(native);
    if (!subfolders) {
        return;
    }
    DIR* dir = ::opendir(native.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> children;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            children.push_back(native + "/" + name);
        }
    }
    ::closedir(dir);
    for (const std::string& child : children) {
        WatchFolderTree(child, subfolders, entered, watched);
    }
}

}  // namespace

CollectedInputs CollectInputs(const GenerateOptions& o, FileListState& list, Shell& shell,
                              Controls& controls, RunReport& report) {
    CollectedInputs c;
    std::set<std::pair<dev_t, ino_t>> entered;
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
