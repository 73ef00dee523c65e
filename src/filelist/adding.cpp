#include "filelist/adding.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "base/file_system.h"
#include "base/ids.h"
#include "base/number_text.h"
#include "base/path_parts.h"
#include "base/text_codec.h"
#include "filelist/entries.h"

namespace dumfr {
namespace {

// A message box with thousands of names helps nobody; the rest is counted.
constexpr size_t kNamesShown = 20;

void AppendNames(std::string& text, const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size() && i < kNamesShown; ++i)
        text += "\n" + names[i];
    if (names.size() > kNamesShown) {
        text += "\n... und " + Str(static_cast<int64_t>(names.size() - kNamesShown)) + " weitere";
    }
}

// Whether an existing file can become a row; notes the name when it cannot.
bool TakeFile(const std::optional<std::string>& corePath, const std::string& displayPath,
              int64_t size, SkippedNames& skipped) {
    if (!corePath) {
        skipped.unrepresentable.push_back(displayPath);
        return false;
    }
    if (size >= kRowSizeLimit) {
        skipped.tooLarge.push_back(displayPath);
        return false;
    }
    return true;
}

using FolderId = std::pair<dev_t, ino_t>;

struct Scan {
    FileListState& state;
    Shell& shell;
    Controls& controls;
    SkippedNames& skipped;
    std::set<FolderId> entered;
};

// False when a close request ended the program.
bool ScanLevel(Scan& scan, std::string folder) {
    Event e = scan.shell.TakeEvent();
    if (e.IsGadget(ButtonAddFolder))
        scan.controls.SetChecked(CheckSubfolders, false);
    if (e.kind == EventKind::Close) {
        scan.shell.EndProgramNow();
        return false;
    }
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();

    const std::string nativeFolder = ToNativePath(folder);
    const std::string openName = nativeFolder.empty() ? std::string("/") : nativeFolder;
    DIR* dir = ::opendir(openName.c_str());
    if (dir == nullptr)
        return true;
    struct stat st;
    // A folder reached twice (through a symbolic link) is read once, so loops end.
    if (::fstat(::dirfd(dir), &st) != 0 || !scan.entered.insert({st.st_dev, st.st_ino}).second) {
        ::closedir(dir);
        return true;
    }

    bool alive = true;
    while (alive) {
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr)
            break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string nativePath = nativeFolder + kNativeSeparator + name;
        if (::stat(nativePath.c_str(), &st) != 0)
            continue;  // vanished or a broken link
        const std::optional<std::string> coreName = ToCorePath(name);
        const std::string corePath = folder + kNativeSeparator + (coreName ? *coreName : "");
        if (S_ISDIR(st.st_mode)) {
            if (!scan.controls.IsChecked(CheckSubfolders))
                continue;
            if (!coreName) {
                scan.skipped.unrepresentable.push_back(folder + kNativeSeparator +
                                                       Utf8ToCp1252ForDisplay(name));
                continue;
            }
            alive = ScanLevel(scan, corePath);
            continue;
        }
        const int64_t size = static_cast<int64_t>(st.st_size);
        if (size <= 0)
            continue;
        std::optional<std::string> path;
        if (coreName)
            path = corePath;
        if (TakeFile(path, folder + kNativeSeparator + Utf8ToCp1252ForDisplay(name), size,
                     scan.skipped)) {
            AppendEntry(scan.state, corePath, RowSize(size));
        }
    }
    ::closedir(dir);
    return alive;
}

}  // namespace

std::string SkippedNames::MessageText() const {
    if (Empty())
        return std::string();
    std::string text = "Nicht alle Dateien wurden hinzugef\xFCgt.";
    if (!unrepresentable.empty()) {
        text += "\n\nDiese Namen lassen sich nicht in Windows-1252 schreiben:";
        AppendNames(text, unrepresentable);
    }
    if (!tooLarge.empty()) {
        text +=
            "\n\nDiese Dateien sind 2 GB oder gr\xF6\xDF"
            "er:";
        AppendNames(text, tooLarge);
    }
    return text;
}

void SkippedNames::ShowIfAny(Shell& shell) const {
    if (!Empty())
        shell.MessageOk("Info", MessageText());
}

void AddFiles(FileListState& state, Shell& shell) {
    const std::vector<std::string> names =
        shell.OpenFilesRequester("Datei hinzuf\xFCgen", ToNativePath(state.LastPath), "*.*", true);
    SkippedNames skipped;
    std::optional<std::string> lastName;
    for (const std::string& native : names) {
        if (native.empty())
            break;
        std::optional<std::string> core = ToCorePath(native);
        if (core)
            lastName = core;
        const int64_t size = NativePathSize(native);
        if (size <= 0)
            continue;
        if (TakeFile(core, Utf8ToCp1252ForDisplay(native), size, skipped)) {
            AppendEntry(state, *core, RowSize(size));
        }
    }
    RefreshStatusLine(state, shell);
    // The next requester opens where this one left off.
    if (lastName)
        state.LastPath = *lastName;
    state.ListChecked = false;
    skipped.ShowIfAny(shell);
}

bool AddFolder(FileListState& state, Shell& shell, Controls& controls) {
    const std::string native = shell.FolderRequester("Pfad", "");
    if (native.empty())
        return true;
    SkippedNames skipped;
    std::optional<std::string> folder = ToCorePath(native);
    if (!folder) {
        skipped.unrepresentable.push_back(Utf8ToCp1252ForDisplay(native));
        skipped.ShowIfAny(shell);
        return true;
    }
    shell.ShowStatus("Durchsuche Ordner...", 100);
    if (!ScanFolder(state, shell, controls, *folder, skipped))
        return false;
    RefreshStatusLine(state, shell);
    skipped.ShowIfAny(shell);
    return true;
}

bool ScanFolder(FileListState& state, Shell& shell, Controls& controls, const std::string& folder,
                SkippedNames& skipped) {
    Scan scan{state, shell, controls, skipped, {}};
    return ScanLevel(scan, folder);
}

bool AddPath(FileListState& state, Shell& shell, Controls& controls, const std::string& text,
             SkippedNames& skipped) {
    const int64_t size = PathSize(text);
    if (size == kPathFolder) {
        if (!ScanFolder(state, shell, controls, text, skipped))
            return false;
        RefreshStatusLine(state, shell);
        return true;
    }
    if (size >= 0) {
        if (TakeFile(text, text, size, skipped)) {
            AppendEntry(state, text, RowSize(size));
            RefreshStatusLine(state, shell);
            state.LastPath = text;
            state.ListChecked = false;
        }
        return true;
    }
    // Several paths written one after another: split at the drive colons, each later path
    // read on the drive of the first.
    const auto colons = std::count(text.begin(), text.end(), ':');
    if (colons <= 1)
        return true;
    const std::string prefix = text.substr(0, 2);
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t colon = text.find(':', start);
        fields.push_back(text.substr(start, colon == std::string::npos ? colon : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    for (size_t k = 1; k < fields.size(); ++k) {
        std::string piece = prefix + fields[k];
        if (k + 1 < fields.size() && !fields[k].empty())
            piece.pop_back();
        // A piece as long as the whole text would split the same way again without end.
        if (piece.size() >= text.size())
            continue;
        if (!AddPath(state, shell, controls, piece, skipped))
            return false;
    }
    return true;
}

bool AddPath(FileListState& state, Shell& shell, Controls& controls, const std::string& text) {
    SkippedNames skipped;
    bool alive = AddPath(state, shell, controls, text, skipped);
    if (alive)
        skipped.ShowIfAny(shell);
    return alive;
}

bool AddDroppedPaths(FileListState& state, Shell& shell, Controls& controls,
                     const std::vector<std::string>& nativePaths) {
    SkippedNames skipped;
    for (const std::string& native : nativePaths) {
        std::optional<std::string> core = ToCorePath(native);
        if (!core) {
            if (NativePathSize(native) != kPathNothing) {
                skipped.unrepresentable.push_back(Utf8ToCp1252ForDisplay(native));
            }
            continue;
        }
        if (!AddPath(state, shell, controls, *core, skipped))
            return false;
    }
    skipped.ShowIfAny(shell);
    return true;
}

}  // namespace dumfr
