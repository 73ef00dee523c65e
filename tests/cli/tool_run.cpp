/*
 * Runs an executable as a child process and returns its exit status with everything it wrote to
 * stdout and stderr. The argument list is built before the fork; the child then redirects its
 * streams, changes folder, sets its limits and executes the program. Meanwhile the parent makes
 * the optional callback, waits, and only then reads and deletes the two capture files.
 */
#include "cli/tool_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

namespace dumfr::testing {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ToolResult RunTool(const ToolRun& run) {
    const std::string outPath = run.folder + "/.stdout";
    const std::string errPath = run.folder + "/.stderr";
    std::vector<std::string> args = run.args;
    args.insert(args.begin(), run.exe);
    std::vector<char*> argv;
    // argv points into the strings of `args`, so `args` must not change from here on.
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // Opened before chdir, so a relative folder means the same path here as in the parent's
        // ReadAll.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        // Relative names on the command line are read from the folder.
        if (::chdir(run.folder.c_str()) != 0) {
            ::_exit(126);
        }
        // An ignored signal stays ignored across execv, so this reaches the tool itself.
        if (run.fileSizeLimit > 0) {
            // A write past the limit fails instead of ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit r{run.fileSizeLimit, run.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &r);
        }
        if (run.addressSpaceLimit > 0) {
            const rlimit r{run.addressSpaceLimit, run.addressSpaceLimit};
            ::setrlimit(RLIMIT_AS, &r);
        }
        // A run that hangs ends by SIGALRM instead of holding the suite.
        ::alarm(120);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Called before waitpid, so the pid still belongs to this child even if it has already ended.
    if (run.whileRunning) {
        run.whileRunning(child);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ToolResult r;
    // A run ended by SIGALRM gives 128 + 14 = 142.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadAll(outPath);
    r.err = ReadAll(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return r;
}

}  // namespace dumfr::testing
