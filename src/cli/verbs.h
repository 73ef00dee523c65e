// The verbs of the dumfr tool. Each takes its own arguments with argv[0] being the verb, and
// gives the exit status: 0 done, 1 failed (message on stderr, no output written), 2 usage.
#pragma once

namespace dumfr {

int PackMain(int argc, char** argv);
int UnpackMain(int argc, char** argv);

}  // namespace dumfr
