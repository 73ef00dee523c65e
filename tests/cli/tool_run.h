#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/types.h>
#endif

namespace dumfr::testing {

#if defined(_WIN32)
// The child's process HANDLE.
using ChildProcess = void*;
#else
using ChildProcess = pid_t;
#endif

struct ToolResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// One run of an executable in a folder of its own.
struct ToolRun {
    std::string exe;
    // The working folder; stdout and stderr are caught in ".stdout" and ".stderr" in it.
    std::string folder;
    std::vector<std::string> args;  // after the executable's name
    std::string input;              // a file to read standard input from; the null device if empty
    std::string output;             // POSIX only: a file standard output goes to instead of `out`
    // Windows has no limits of a process: there both must stay 0.
    uint64_t fileSizeLimit = 0;      // RLIMIT_FSIZE when > 0; SIGXFSZ is left as it is
    uint64_t addressSpaceLimit = 0;  // RLIMIT_AS when > 0
    // Called with the child while it runs; the run ends when the call returns.
    std::function<void(ChildProcess)> whileRunning;
};

// Runs the executable with stdin from `run.input` or /dev/null (NUL on Windows), in
// `run.folder`, and waits for it. A run that hangs is ended after two minutes: by SIGALRM here, on
// Windows by TerminateProcess with the same status, 128 + 14.
ToolResult RunTool(const ToolRun& run);

// Input file contents made from a seed: letters a to e, so they pack well.
inline std::string SeededLetters(size_t size, uint32_t seed) {
    std::string s(size, '\0');
    for (auto& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>('a' + (seed >> 16) % 5);
    }
    return s;
}

}  // namespace dumfr::testing
