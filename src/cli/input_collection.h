// The inputs of `dumfr generate` as rows of a file list, in the order given.
#pragma once

#include <string>
#include <vector>

#include "base/ports.h"
#include "base/run_report.h"
#include "cli/generate_options.h"
#include "filelist/file_list_state.h"

namespace dumfr {

struct CollectedInputs {
    std::vector<std::string> missing;  // for the error: "'name'" or "'name' is a folder, ..."
    int problems = 0;                  // names that could not be taken, each told on stderr
    // What a folder scan could not read (native paths): the run fails unless --skip-missing.
    std::vector<std::string> unreadable;
    bool interrupted = false;
    // What else the source depends on: the list files and the folders scanned (with their
    // subfolders when those are scanned too), as full native paths. A file added to one of
    // those folders changes its time.
    std::vector<std::string> watched;
};

// Files become rows, folders are scanned as the window scans them, list files add their lines.
// A missing name stays a row, so the list check treats it as the window would.
// Names that can't be taken are reported as they would be in the window, each counted.
CollectedInputs CollectInputs(const GenerateOptions& options, FileListState& list, Shell& shell,
                              Controls& controls, RunReport& report);

}  // namespace dumfr
