#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ports.h"
#include "base/run_report.h"
#include "filelist/file_list_state.h"

namespace dumfr {

// Names an adding operation could not take, a name Windows-1252 cannot hold or a file of 2 GiB
// or more, are reported in one outcome at the end of the operation (the window's "Info"
// message). A folder scan also notes what it could not read; the window keeps silent about
// that, a build script must hear of it. Every name here is a native path, as the file system
// has it.
struct SkippedNames : LeftOutNames {
    // Folders that could not be opened or read to their end, and entries whose kind or size
    // could not be queried (vanished entries and broken links are not counted).
    std::vector<std::string> unreadable;
    // The "Info" message with the names as the file system has them; empty when Empty().
    std::vector<MessagePiece> MessagePieces() const;
    // The same in Windows-1252, '?' for what it cannot hold.
    std::string MessageText() const;
    // The outcome kNamesLeftOut, unless nothing was left out.
    void ReportIfAny(RunReport& report) const;
};

// Files of this size or more do not fit a row's signed 32-bit size.
inline constexpr int64_t kRowSizeLimit = int64_t{1} << 31;

// File requester "Datei hinzufügen" with multiple selection; files larger than 0 bytes become
// rows. Then RefreshStatusLine, LastPath, ListChecked := false (also when cancelled).
void AddFiles(FileListState& state, Shell& shell, RunReport& report);
void AddFiles(FileListState& state, Shell& shell);

// Folder requester "Pfad", then "Durchsuche Ordner..." and ScanFolder, RefreshStatusLine.
// Returns false when the scan ended the program (close request).
bool AddFolder(FileListState& state, Shell& shell, Controls& controls, RunReport& report);
bool AddFolder(FileListState& state, Shell& shell, Controls& controls);

// Depth-first walk of the folder (core path); files larger than 0 bytes become rows. Takes one
// event per folder entered: a click on ButtonAddFolder unticks CheckSubfolders, a close request
// ends the program (EndProgramNow) and the scan returns false. Each folder is entered at most
// once per scan, so symbolic-link loops end. A folder's entries are read and the folder closed
// before anything in it is entered, so the depth of a tree is not bounded by the number of
// files a process may hold open. What could not be read goes to `skipped.unreadable`.
bool ScanFolder(FileListState& state, Shell& shell, Controls& controls, const std::string& folder,
                SkippedNames& skipped);

// A dropped or given path (core text): a folder is scanned, a file (also of 0 bytes) becomes a
// row, anything else is split at its drive colons. Returns false when a scan ended the program.
bool AddPath(FileListState& state, Shell& shell, Controls& controls, const std::string& text,
             SkippedNames& skipped);
bool AddPath(FileListState& state, Shell& shell, Controls& controls, const std::string& text,
             RunReport& report);
bool AddPath(FileListState& state, Shell& shell, Controls& controls, const std::string& text);

// The single paths of a text that names nothing, split at its colons: several drive paths
// written one after another, each later one read on the drive of the first (for example
// "C:\a\x.txtC:\a\y.txt" gives "C:\a\x.txt" and "C:\a\y.txt"). A text with one colon or
// none gives nothing. Every piece is shorter than the text, so splitting the pieces again ends.
std::vector<std::string> SplitJoinedPaths(const std::string& text);

// A drop of native paths: AddPath once per path, names without a Windows-1252 form skipped,
// one report of what was left out at the end. Returns false when a scan ended the program.
bool AddDroppedPaths(FileListState& state, Shell& shell, Controls& controls,
                     const std::vector<std::string>& nativePaths, RunReport& report);
bool AddDroppedPaths(FileListState& state, Shell& shell, Controls& controls,
                     const std::vector<std::string>& nativePaths);

}  // namespace dumfr
