#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace dumfr {

// Opens a document with the program the desktop associates with its type, without waiting.
// Called from the help worker's thread, so an implementation must not touch the window.
class DocumentOpener {
  public:
    virtual ~DocumentOpener() = default;
    virtual bool Open(const std::string& native_path) = 0;
};

// Starts "xdg-open PATH" as a child process (no shell is involved, so the path is never
// interpreted) and does not wait for the program it opens.
class DesktopDocumentOpener final : public DocumentOpener {
  public:
    bool Open(const std::string& native_path) override;
};

inline constexpr char kHelpPageName[] = "Datenumformer.html";
inline constexpr std::chrono::milliseconds kHelpPageLifetime{10000};

// Writes the help page into the program folder (native, with or without trailing separator)
// unless it is there already, opens it, waits, and deletes it again.
void ShowHelp(DocumentOpener& opener, const std::string& program_directory,
              std::chrono::milliseconds wait = kHelpPageLifetime);

// ShowHelp on a detached worker thread; returns at once.
void StartHelpWorker(std::shared_ptr<DocumentOpener> opener, std::string program_directory,
                     std::chrono::milliseconds wait = kHelpPageLifetime);

// Deletes the help page from the program folder if it is there (at the program's end, which
// does not wait for a sleeping worker).
void RemoveHelpPage(const std::string& program_directory);

}  // namespace dumfr
