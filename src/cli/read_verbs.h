#pragma once

namespace dumfr {

// The verbs that read a generated source back. argv[0] is the verb itself. Exit status 0
// only when every block is ok; 1 when the source can't be read, holds no file block or a block
// is not ok; 2 on a usage error.
int ListMain(int argc, char** argv);
int VerifyMain(int argc, char** argv);
int ExtractMain(int argc, char** argv);

}  // namespace dumfr
