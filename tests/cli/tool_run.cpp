/*
 * Starts an executable as a child process, waits until it ends and hands back its exit status with
 * everything it wrote. RunTool has one body for Windows and one for POSIX, and both follow the
 * same path: tie the three standard streams to files, start the child, call whileRunning, wait,
 * read the captured files and delete them. Files are used instead of pipes, so a child that writes
 * much never blocks on a reader that is still waiting for it. The capture files have fixed names,
 * so two runs at the same time need different folders.
 */
#include "cli/tool_run.h"

#if defined(_WIN32)
#include <windows.h>

#include <filesystem>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <fstream>
#include <iterator>

namespace dumfr::testing {
namespace {

#if defined(_WIN32)

// The first call only measures and the second fills. The length is passed explicitly, so n counts
// no terminator. An empty text returns early because the conversion fails on a length of 0.
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// One argument as the C runtime's command-line parser (and CommandLineToArgvW) reads it back:
// in double quotes, with the backslashes before a quote and before the closing quote doubled.
std::wstring Quoted(const std::wstring& arg) {
    // An empty argument needs its quotes, or it would vanish from the command line. Without blanks
    // or quotes backslashes stand for themselves, and nothing has to be doubled.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n + 1, the last of them escaping the quote: a\"b
        // turns into a\\\"b. Before any other character they stay as many as they were.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(2 * backslashes, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

// The TRUE in the attributes lets the child inherit the handle, without which it could not use it
// as a standard stream. A failure comes back as INVALID_HANDLE_VALUE, which the caller tests.
HANDLE Inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return ::CreateFileW(path.c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string ReadAll(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#else

// A file that can't be opened reads as an empty string. That is the case for standard output when
// run.output sent it elsewhere.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#endif

}  // namespace

#if defined(_WIN32)

ToolResult RunTool(const ToolRun& run) {
    ToolResult r;
    // The run is refused with the status still at -1, so a test can't mistake a run without limits
    // for a limited one.
    if (run.fileSizeLimit > 0 || run.addressSpaceLimit > 0) {
        r.err = "Windows has no limits of a process\n";
        return r;
    }
    // A path without a drive ("/x/dumfr.exe", as a build may name it) is on the drive of the
    // test's working folder, not on that of the run's folder.
    std::wstring exe(MAX_PATH, L'\0');
    const std::wstring given = Wide(run.exe);
    DWORD n =
        ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(exe.size()), exe.data(), nullptr);
    // When the buffer is too small the call returns the size it needs with the terminator,
    // otherwise the length without it. That is why n can reach the size only in the first case,
    // and why the last resize gives the exact path.
    if (n >= exe.size()) {
        exe.resize(n);
        n = ::GetFullPathNameW(given.c_str(), n, exe.data(), nullptr);
    }
    exe.resize(n);
    // The program's own name is taken as it stands up to the closing quote.
    std::wstring commandLine = L"\"" + exe + L"\"";
    for (const std::string& a : run.args) {
        commandLine += L" " + Quoted(Wide(a));
    }

    const std::wstring folder = Wide(run.folder);
    const std::wstring outPath = folder + L"\\.stdout";
    const std::wstring errPath = folder + L"\\.stderr";
    const HANDLE in =
        Inheritable(run.input.empty() ? L"NUL" : Wide(run.input), GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = Inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = Inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION child{};
    const bool started = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE &&
                         err != INVALID_HANDLE_VALUE &&
                         ::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                          0, nullptr, folder.c_str(), &startup, &child);
    // Read before the handles are closed, since a later call may replace the error.
    const DWORD error = ::GetLastError();
    for (const HANDLE h : {in, out, err}) {
        if (h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h);
        }
    }
    if (!started) {
        r.status = 127;
        r.err = "cannot start " + run.exe + ": error " + std::to_string(error) + "\n";
        ::DeleteFileW(outPath.c_str());
        ::DeleteFileW(errPath.c_str());
        return r;
    }
    ::CloseHandle(child.hThread);
    // The two minutes begin only after this call has returned. On POSIX the alarm is set in the
    // child and runs during the call too.
    if (run.whileRunning) {
        run.whileRunning(child.hProcess);
    }
    // A run that hangs is ended instead of holding the suite.
    if (::WaitForSingleObject(child.hProcess, 120000) != WAIT_OBJECT_0) {
        ::TerminateProcess(child.hProcess, 128 + 14);
        ::WaitForSingleObject(child.hProcess, INFINITE);
    }
    DWORD status = 0;
    ::GetExitCodeProcess(child.hProcess, &status);
    ::CloseHandle(child.hProcess);
    r.status = static_cast<int>(status);
    r.out = ReadAll(outPath);
    r.err = ReadAll(errPath);
    ::DeleteFileW(outPath.c_str());
    ::DeleteFileW(errPath.c_str());
    return r;
}

#else

ToolResult RunTool(const ToolRun& run) {
    const std::string outPath = run.folder + "/.stdout";
    const std::string errPath = run.folder + "/.stderr";
    // The copy owns the characters argv points to. The pointers are taken after the insert, which
    // may move the strings, and the list ends with the null pointer execv needs.
    std::vector<std::string> args = run.args;
    args.insert(args.begin(), run.exe);
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // The streams are opened before the chdir, so a relative path counts from the folder of
        // the test. run.output is opened without O_CREAT and has to exist already.
        const int out = run.output.empty()
                            ? ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                            : ::open(run.output.c_str(), O_WRONLY);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        const int in = ::open(run.input.empty() ? "/dev/null" : run.input.c_str(), O_RDONLY);
        ::dup2(in, 0);
        // Relative names on the command line are read from the folder.
        if (::chdir(run.folder.c_str()) != 0) {
            ::_exit(126);
        }
        if (run.fileSizeLimit > 0) {
            // SIGXFSZ stays as a shell leaves it: the tool itself must keep it from ending it.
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
    if (run.whileRunning) {
        run.whileRunning(child);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ToolResult r;
    // A signal is reported the way a shell does it, so the alarm gives 128 + 14 = 142.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadAll(outPath);
    r.err = ReadAll(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return r;
}

#endif

}  // namespace dumfr::testing
