#pragma once

namespace dumfr {

// `dumfr generate`: the generation run of the window, without a window. argv[0] is the verb
// itself. Exit status 0 only when the output file is complete; 1 on a failure or a missing
// input, 2 on a usage error, 130 when interrupted.
int GenerateMain(int argc, char** argv);

}  // namespace dumfr
