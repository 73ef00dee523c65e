#include "filelist/adding.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "base/file_system.h"
#include "base/german_report.h"
#include "base/ids.h"
#include "base/number_text.h"
#include "base/path_parts.h"
#include "base/text_codec.h"
#include "filelist/entries.h"

namespace dumfr {
namespace {

// Whether an existing file can become a row; notes its native name when it cannot.
bool TakeFile(const std::optional<std::string>& corePath, const std::string& nativePath,
              int64_t size, SkippedNames& skipped) {
    // Tested before the size, so a file that fails both tests is noted once.
    if (!corePath) {
        skipped.unrepresentable.push_back(nativePath);
        return false;
    }
    // The largest size that passes is 2147483647, the top of a signed 32-bit row size.
    if (size >= kRowSizeLimit) {
        skipped.tooLarge.push_back(nativePath);
        return false;
    }
    // Callers dereference the core path and narrow the size on the strength of this result.
    return true;
}

using FolderId = sys::FileId;

// One folder of the walk: its entries as listed, and how far the walk has come in them.
struct Level {
    std::string folder;        // core path, no trailing separator
    std::string nativeFolder;  // the same, native
    std::vector<std::string> names;
    size_t next = 0;
};

// The references belong to the caller; entered and levels last for one scan, so a later scan reads
// the same folders afresh.
struct Scan {
    FileListState& state;
    Shell& shell;
    Controls& controls;
    SkippedNames& skipped;
    std::set<FolderId> entered;
    std::vector<Level> levels;
};

// An entry that is gone, or a link that leads nowhere, is simply not there.
bool IsAbsent(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

// Takes the folder's event, then reads all its entry names and closes it again. False when a
// close request ended the program.
bool Enter(Scan& scan, std::string folder) {
    Event e = scan.shell.TakeEvent();
    if (e.IsGadget(ButtonAddFolder))
        scan.controls.SetChecked(CheckSubfolders, false);
    if (e.kind == EventKind::Close) {
        scan.shell.EndProgramNow();
        return false;
    }
    if (!folder.empty() && sys::IsSeparator(folder.back()))
        folder.pop_back();

    Level level;
    level.nativeFolder = ToNativePath(folder);
    level.folder = std::move(folder);
    std::string openName = level.nativeFolder.empty() ? std::string("/") : level.nativeFolder;
    // "C:" alone would be the working folder on drive C:, not its root.
    if (sys::kBackslashSeparates && openName.size() == 2 && openName[1] == ':')
        openName += kNativeSeparator;
    sys::FileId id;
    const sys::Listing listing = sys::ListFolder(openName, level.names, &id);
    if (listing == sys::Listing::kNotOpened) {
        // A folder that vanished since it was listed is as absent as a vanished file.
        if (!IsAbsent(sys::LastError()))
            scan.skipped.unreadable.push_back(openName);
        return true;
    }
    // What was listed before a failure is still walked.
    if (listing == sys::Listing::kPart)
        scan.skipped.unreadable.push_back(openName);
    // A folder reached twice (through a symbolic link) is read once, so loops end.
    if (!scan.entered.insert(id).second)
        return true;
    scan.levels.push_back(std::move(level));
    return true;
}

// The walk keeps its own stack of levels, so that no tree is too deep for the call stack.
bool Walk(Scan& scan, const std::string& folder) {
    if (!Enter(scan, folder))
        return false;
    while (!scan.levels.empty()) {
        Level& level = scan.levels.back();
        if (level.next == level.names.size()) {
            scan.levels.pop_back();
            continue;
        }
        const std::string& name = level.names[level.next++];
        const std::string nativePath = level.nativeFolder + kNativeSeparator + name;
        sys::Status st;
        if (!sys::PathStatus(nativePath, st)) {
            if (!IsAbsent(sys::LastError()))
                scan.skipped.unreadable.push_back(nativePath);
            continue;
        }
        const std::optional<std::string> coreName = ToCorePath(name);
        if (st.kind == sys::Kind::kFolder) {
            if (!scan.controls.IsChecked(CheckSubfolders))
                continue;
            if (!coreName) {
                scan.skipped.unrepresentable.push_back(nativePath);
                continue;
            }
            // Entering pushes a level: `level` is not used after this.
            if (!Enter(scan, level.folder + kNativeSeparator + *coreName))
                return false;
            continue;
        }
        const int64_t size = static_cast<int64_t>(st.size);
        if (size <= 0)
            continue;
        std::optional<std::string> path;
        if (coreName)
            path = level.folder + kNativeSeparator + *coreName;
        if (TakeFile(path, nativePath, size, scan.skipped))
            AppendEntry(scan.state, *path, RowSize(size));
    }
    return true;
}

}  // namespace

std::vector<MessagePiece> SkippedNames::MessagePieces() const {
    return GermanMessageFor({Outcome::kNamesLeftOut, {}, *this}).pieces;
}

std::string SkippedNames::MessageText() const {
    return MessagePiecesText(MessagePieces());
}

void SkippedNames::ReportIfAny(RunReport& report) const {
    if (!Empty())
        report.Tell({Outcome::kNamesLeftOut, {}, *this});
}

void AddFiles(FileListState& state, Shell& shell, RunReport& report) {
    const std::vector<std::string> names =
        shell.OpenFilesRequester("Datei hinzuf\xFCgen", ToNativePath(state.LastPath), "*.*", true);
    SkippedNames skipped;
    std::optional<std::string> lastName;
    for (const std::string& native : names) {
        // An empty name ends the list, even if more names follow.
        if (native.empty())
            break;
        std::optional<std::string> core = ToCorePath(native);
        // Noted before the size tests: a file that is empty or too large still sets where the next
        // requester opens.
        if (core)
            lastName = core;
        const int64_t size = NativePathSize(native);
        if (size <= 0)
            continue;
        if (TakeFile(core, native, size, skipped)) {
            AppendEntry(state, *core, RowSize(size));
        }
    }
    RefreshStatusLine(state, shell);
    // The next requester opens where this one left off.
    if (lastName)
        state.LastPath = *lastName;
    state.ListChecked = false;
    skipped.ReportIfAny(report);
}

bool AddFolder(FileListState& state, Shell& shell, Controls& controls, RunReport& report) {
    const std::string native = shell.FolderRequester("Pfad", "");
    // No folder was chosen; the program goes on, hence true.
    if (native.empty())
        return true;
    SkippedNames skipped;
    std::optional<std::string> folder = ToCorePath(native);
    if (!folder) {
        skipped.unrepresentable.push_back(native);
        skipped.ReportIfAny(report);
        return true;
    }
    shell.ShowStatus("Durchsuche Ordner...", 100);
    if (!ScanFolder(state, shell, controls, *folder, skipped))
        return false;
    RefreshStatusLine(state, shell);
    skipped.ReportIfAny(report);
    return true;
}

bool ScanFolder(FileListState& state, Shell& shell, Controls& controls, const std::string& folder,
                SkippedNames& skipped) {
    Scan scan{state, shell, controls, skipped, {}, {}};
    return Walk(scan, folder);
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
    // Zero passes here, unlike in a scan: a file named outright becomes a row even when empty.
    if (size >= 0) {
        if (TakeFile(text, ToNativePath(text), size, skipped)) {
            AppendEntry(state, text, RowSize(size));
            RefreshStatusLine(state, shell);
            state.LastPath = text;
            state.ListChecked = false;
        }
        // A file that was too large also ends here, noted but not split.
        return true;
    }
    // Each piece is judged afresh and may be a folder, a file or text to split again. Text with
    // fewer than two colons gives no pieces, so it is dropped without a note.
    for (const std::string& piece : SplitJoinedPaths(text)) {
        if (!AddPath(state, shell, controls, piece, skipped))
            return false;
    }
    return true;
}

// For "C:\a\x.txtC:\a\y.txt" the fields are "C", "\a\x.txtC" and "\a\y.txt". The first is skipped
// because the prefix "C:" stands for it, the second loses its last letter and the third is kept
// whole.
std::vector<std::string> SplitJoinedPaths(const std::string& text) {
    std::vector<std::string> pieces;
    const auto colons = std::count(text.begin(), text.end(), ':');
    if (colons <= 1)
        return pieces;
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
        // The last character of every field but the final one is the drive letter of the next
        // path. An empty field has none to drop, and popping would eat the prefix's colon: "C::x"
        // gives "C:" and "C:x".
        if (k + 1 < fields.size() && !fields[k].empty())
            piece.pop_back();
        // A piece as long as the whole text would split the same way again without end.
        if (piece.size() < text.size())
            pieces.push_back(std::move(piece));
    }
    return pieces;
}

bool AddPath(FileListState& state, Shell& shell, Controls& controls, const std::string& text,
             RunReport& report) {
    SkippedNames skipped;
    bool alive = AddPath(state, shell, controls, text, skipped);
    if (alive)
        skipped.ReportIfAny(report);
    return alive;
}

bool AddDroppedPaths(FileListState& state, Shell& shell, Controls& controls,
                     const std::vector<std::string>& nativePaths, RunReport& report) {
    SkippedNames skipped;
    for (const std::string& native : nativePaths) {
        std::optional<std::string> core = ToCorePath(native);
        if (!core) {
            // Without a core form the path can't go to AddPath, so the file system is asked by the
            // native name, and only something that exists counts as left out.
            if (NativePathSize(native) != kPathNothing) {
                skipped.unrepresentable.push_back(native);
            }
            continue;
        }
        // All paths share one SkippedNames, so a drop of many gives a single report.
        if (!AddPath(state, shell, controls, *core, skipped))
            return false;
    }
    skipped.ReportIfAny(report);
    return true;
}

// Without a report, the window's German message shows what was left out.
void AddFiles(FileListState& state, Shell& shell) {
    GermanReport report(shell);
    AddFiles(state, shell, report);
}

bool AddFolder(FileListState& state, Shell& shell, Controls& controls) {
    GermanReport report(shell);
    return AddFolder(state, shell, controls, report);
}

bool AddPath(FileListState& state, Shell& shell, Controls& controls, const std::string& text) {
    GermanReport report(shell);
    return AddPath(state, shell, controls, text, report);
}

bool AddDroppedPaths(FileListState& state, Shell& shell, Controls& controls,
                     const std::vector<std::string>& nativePaths) {
    GermanReport report(shell);
    return AddDroppedPaths(state, shell, controls, nativePaths, report);
}

}  // namespace dumfr
