#pragma once

#include "base/ports.h"
#include "filelist/file_list_state.h"

namespace dumfr {

// Removes rows whose file is missing (each reported in a "Fehler" message), then every row
// whose "Datei" text repeats an earlier row's. ButtonCheck reads "Abbrechen" while it runs and
// a click on it stops the check (StopRequested stays true). A completed check sets ListChecked.
void CheckList(FileListState& state, Shell& shell, Controls& controls);

}  // namespace dumfr
