#pragma once

#include "base/ports.h"
#include "base/run_report.h"
#include "filelist/file_list_state.h"

namespace dumfr {

// Removes rows whose file is missing (each reported), then every row whose "Datei" text repeats
// an earlier row's (each reported when it is found). ButtonCheck reads "Abbrechen" while it runs
// and a click on it stops the check (StopRequested stays true). A completed check sets
// ListChecked. Without a report, the window's German messages and status texts show it.
void CheckList(FileListState& state, Shell& shell, Controls& controls, RunReport& report);
void CheckList(FileListState& state, Shell& shell, Controls& controls);

}  // namespace dumfr
