// The command line's English words for what the list check and a generation run report.
#pragma once

#include <string>

#include "base/run_report.h"

namespace dumfr {

// "error: ..." for a failure, "warning: ..." for a notice; names are shown in UTF-8. Left-out
// names give one "error: ..." line for each name.
std::string EnglishMessage(const Report& report);

// "wrote OUT: 2 files, 1.520 kB, packed 0.600 kB, saved 0.920 kB, ratio 39.47%"; the pack
// figures only for a DataSection source whose files were to be packed.
std::string EnglishSummary(const RunSummary& summary, const std::string& output, bool packed);

// The progress bar of a file step: "[#######.......] 25%  1/4 packing name".
std::string EnglishProgressBar(const FileProgress& step, int progress);

}  // namespace dumfr
