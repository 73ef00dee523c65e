#include "support/help_worker.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "base/file_system.h"
#include "support/documents.h"

extern char** environ;

namespace dumfr {
namespace {

std::string HelpPagePath(const std::string& program_directory) {
    std::string path = program_directory;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path + kHelpPageName;
}

}  // namespace

bool DesktopDocumentOpener::Open(const std::string& native_path) {
    char program[] = "xdg-open";
    std::string argument = native_path;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    // xdg-open hands the document on and ends; reaping it keeps no zombie behind.
    std::thread([child] {
        int status = 0;
        ::waitpid(child, &status, 0);
    }).detach();
    return true;
}

void ShowHelp(DocumentOpener& opener, const std::string& program_directory,
              std::chrono::milliseconds wait) {
    ExtractDocument(Document::kHelpPage, program_directory);
    const std::string path = HelpPagePath(program_directory);
    opener.Open(path);
    std::this_thread::sleep_for(wait);
    if (NativePathSize(path) >= 0) {
        ::unlink(path.c_str());
    }
}

void StartHelpWorker(std::shared_ptr<DocumentOpener> opener, std::string program_directory,
                     std::chrono::milliseconds wait) {
    std::thread([opener = std::move(opener), dir = std::move(program_directory), wait] {
        ShowHelp(*opener, dir, wait);
    }).detach();
}

void RemoveHelpPage(const std::string& program_directory) {
    const std::string path = HelpPagePath(program_directory);
    if (NativePathSize(path) >= 0) {
        ::unlink(path.c_str());
    }
}

}  // namespace dumfr
