#pragma once
// Where the program keeps its help page and the update check's local copy.

#include <string>

namespace dumfr {

// The folder of the executable, with a trailing separator. When the user cannot write there
// (an installed program), a private per-user folder takes its place: the help page and the
// local copy of the version file must be writable, or neither would ever work.
std::string ProgramDirectory();

// The same choice for a given executable folder (native, with or without trailing separator).
std::string WritableProgramDirectory(const std::string& executableFolder);

}  // namespace dumfr
