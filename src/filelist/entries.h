#pragma once

#include <cstdint>
#include <string>

#include "base/ports.h"
#include "filelist/file_list_state.h"

namespace dumfr {

// Adds size / 1000 to TotalKB and appends one row. Changes neither ListChecked nor LastPath and
// does not refresh the status line.
void AppendEntry(FileListState& state, const std::string& path, int32_t size);
int EntryCount(const FileListState& state);
// "Pfad" text followed by "Datei" text.
std::string EntryPath(const FileListState& state, int index);
std::string EntryFileName(const FileListState& state, int index);
int32_t EntrySize(const FileListState& state, int index);
// Takes EntrySize / 1000 off TotalKB and removes the row; does not renumber.
void RemoveEntry(FileListState& state, int index);
// Removes the rows at the `ascending` indices in one pass, with the same total as removing them
// one by one from the first; the rows left are numbered anew.
void RemoveEntries(FileListState& state, const std::vector<int>& ascending);
void RenumberEntries(FileListState& state);
// The selected row (if any) goes, the rows are renumbered, a total of 0 or less becomes 0,
// the status line is refreshed.
void RemoveSelectedEntry(FileListState& state, Shell& shell, const Controls& controls);
// All rows go; ListChecked and TotalKB become 0; the status line is refreshed.
void ClearEntries(FileListState& state, Shell& shell);

// "Ready - Dateien: N  Gesamtgröße: T kB"
std::string StatusLine(const FileListState& state);
// ShowStatus with StatusLine and progress 0.
void RefreshStatusLine(const FileListState& state, Shell& shell);

}  // namespace dumfr
