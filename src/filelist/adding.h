#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ports.h"
#include "filelist/file_list_state.h"

namespace dumfr {

// Names an adding operation could not take: a name Windows-1252 cannot hold, or a file of
// 2 GiB or more. They are named in one "Info" message at the end of the operation.
struct SkippedNames {
    std::vector<std::string> unrepresentable;  // for display, Windows-1252 with '?'
    std::vector<std::string> tooLarge;
    bool Empty() const { return unrepresentable.empty() && tooLarge.empty(); }
    // The text of the "Info" message; empty when nothing was skipped.
    std::string MessageText() const;
    void ShowIfAny(Shell& shell) const;
};

// Files of this size or more do not fit a row's signed 32-bit size.
inline constexpr int64_t kRowSizeLimit = int64_t{1} << 31;

// File requester "Datei hinzufügen" with multiple selection; files larger than 0 bytes become
// rows. Then RefreshStatusLine, LastPath, ListChecked := false (also when cancelled).
void AddFiles(FileListState& state, Shell& shell);

// Folder requester "Pfad", then "Durchsuche Ordner..." and ScanFolder, RefreshStatusLine.
// Returns false when the scan ended the program (close request).
bool AddFolder(FileListState& state, Shell& shell, Controls& controls);

// Depth-first walk of the folder (core path); files larger than 0 bytes become rows. Takes one
// event per folder entered: a click on ButtonAddFolder unticks CheckSubfolders, a close request
// ends the program (EndProgramNow) and the scan returns false. Each folder is entered at most
// once per scan, so symbolic-link loops end.
bool ScanFolder(FileListState& state, Shell& shell, Controls& controls, const std::string& folder,
                SkippedNames& skipped);

// A dropped or given path (core text): a folder is scanned, a file (also of 0 bytes) becomes a
// row, anything else is split at its drive colons. Returns false when a scan ended the program.
bool AddPath(FileListState& state, Shell& shell, Controls& controls, const std::string& text,
             SkippedNames& skipped);
bool AddPath(FileListState& state, Shell& shell, Controls& controls, const std::string& text);

// A drop of native paths: AddPath once per path, names without a Windows-1252 form skipped,
// one "Info" message at the end. Returns false when a scan ended the program.
bool AddDroppedPaths(FileListState& state, Shell& shell, Controls& controls,
                     const std::vector<std::string>& nativePaths);

}  // namespace dumfr
