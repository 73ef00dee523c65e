#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace dumfr {

// Opens a document with the program the desktop associates with its type, without waiting.
// Called from the help worker's thread, so an implementation must not touch the window; it
// tells the user itself when no program could open the document.
class DocumentOpener {
  public:
    virtual ~DocumentOpener() = default;
    virtual void Open(const std::string& nativePath) = 0;
};

inline constexpr char kHelpPageName[] = "Datenumformer.html";
inline constexpr std::chrono::milliseconds kHelpPageLifetime{10000};

// What the user reads when the desktop has no program for the help page (Windows-1252).
inline constexpr char kHelpNotOpenedTitle[] = "Fehler";
inline constexpr char kHelpNotOpenedText[] =
    "Konnte die Hilfe nicht \xF6"
    "ffnen: F\xFC"
    "r HTML-Seiten ist kein Programm eingerichtet!";

// Writes the help page into the program folder (native, with or without trailing separator)
// unless it is there already, opens it, waits, and deletes it again.
void ShowHelp(DocumentOpener& opener, const std::string& programDirectory,
              std::chrono::milliseconds wait = kHelpPageLifetime);

// ShowHelp on a detached worker thread; returns at once.
void StartHelpWorker(std::shared_ptr<DocumentOpener> opener, std::string programDirectory,
                     std::chrono::milliseconds wait = kHelpPageLifetime);

// Deletes the help page from the program folder if it is there (at the program's end, which
// does not wait for a sleeping worker).
void RemoveHelpPage(const std::string& programDirectory);

}  // namespace dumfr
