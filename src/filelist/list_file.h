#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/ports.h"
#include "base/run_report.h"
#include "filelist/file_list_state.h"

namespace dumfr {

// The name SaveList writes to: ".lst" appended unless the extension is exactly "lst".
std::string ListFileName(std::string_view chosen);
// The lines of a list file: lines end at CR, LF, CR LF, a zero byte or the end; empty lines
// are skipped; nothing else is changed.
std::vector<std::string> SplitListLines(std::string_view bytes);

// Writes the full path of every row, CR LF after each, to a file chosen in a save requester.
// Without a report, the window's German messages show what went wrong.
void SaveList(FileListState& state, Shell& shell, RunReport& report);
void SaveList(FileListState& state, Shell& shell);
// Appends the paths of a chosen list file as rows, with their sizes queried now.
void LoadList(FileListState& state, Shell& shell, RunReport& report);
void LoadList(FileListState& state, Shell& shell);

}  // namespace dumfr
