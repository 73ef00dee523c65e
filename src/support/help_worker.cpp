/*
 * Shows the help page from a temporary file: it is extracted, opened, left in place for the wait
 * and then deleted. The worker thread and the cleanup at exit may both try to delete it, so each
 * looks for the file first.
 */
#include "support/help_worker.h"

#include <thread>

#include "base/file_system.h"
#include "support/documents.h"

namespace dumfr {
namespace {

// Must give the path ExtractDocument writes to, so kHelpPageName has to equal the name in the
// document table.
std::string HelpPagePath(const std::string& programDirectory) {
    std::string path = programDirectory;
    if (path.empty() || !sys::IsSeparator(path.back())) {
        path += sys::kSeparator;
    }
    return path + kHelpPageName;
}

}  // namespace

void ShowHelp(DocumentOpener& opener, const std::string& programDirectory,
              std::chrono::milliseconds wait) {
    ExtractDocument(Document::kHelpPage, programDirectory);
    const std::string path = HelpPagePath(programDirectory);
    opener.Open(path);
    std::this_thread::sleep_for(wait);
    if (NativePathSize(path) >= 0) {
        sys::Remove(path);
    }
}

void StartHelpWorker(std::shared_ptr<DocumentOpener> opener, std::string programDirectory,
                     std::chrono::milliseconds wait) {
    // The thread owns the opener and the folder text, since it outlives this call.
    std::thread([opener = std::move(opener), dir = std::move(programDirectory), wait] {
        ShowHelp(*opener, dir, wait);
    }).detach();
}

void RemoveHelpPage(const std::string& programDirectory) {
    const std::string path = HelpPagePath(programDirectory);
    if (NativePathSize(path) >= 0) {
        sys::Remove(path);
    }
}

}  // namespace dumfr
