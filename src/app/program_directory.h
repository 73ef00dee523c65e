#pragma once
// Where the program keeps its help page and the update check's local copy.

#include <string>

namespace dumfr {

// The folder of the executable, with a trailing separator. When the user cannot write there
// (an installed program), a private per-user folder takes its place: the help page and the
// local copy of the version file must be writable, or neither would ever work.
std::string ProgramDirectory();

// Where the save-list requester starts: the folder of the executable when the user can write
// there, else the user's home folder (a private cache folder is no place to look for lists).
std::string ListSaveStartFolder();

// The same choice for a given executable folder (native, with or without trailing separator).
std::string WritableProgramDirectory(const std::string& executableFolder);

}  // namespace dumfr
