#pragma once
// Asks the program's web server whether a newer version exists.

#include <string>
#include <string_view>

namespace dumfr {

class Shell;

// Fetches one web address into a local file, synchronously.
class Download {
  public:
    virtual ~Download() = default;
    // True when the whole file arrived and was written to localPath.
    virtual bool Fetch(const std::string& url, const std::string& localPath) = 0;
};

// The program's own version as the server's version file spells it.
inline constexpr std::string_view kOwnVersion = "1.21";

// The first line of a version file: up to the first CR, LF or NUL byte, untrimmed.
std::string FirstVersionLine(std::string_view bytes);

// Byte-wise comparison of unsigned values; on a common prefix the longer text wins.
bool IsNewerVersion(std::string_view line, std::string_view own = kOwnVersion);

// The host part of a web address ("https://a.b:8080/x" gives "a.b").
std::string HostName(std::string_view url);

// Texts shown by the check (Windows-1252; "\n\r" pairs as the program always wrote them).
std::string UpdateOfferText(std::string_view newVersion, std::string_view homepage);
std::string NoUpdateText();
inline constexpr std::string_view kUpdateTitle = "Update";
inline constexpr std::string_view kDownloadFailedText =
    "Konnte die Updateinformationen nicht herunterladen!";
inline constexpr std::string_view kReadFailedText = "Konnte die Updateinformationen nicht lesen!";

struct UpdateSource {
    std::string url;        // address of the version file
    std::string localCopy;  // where the download is written, deleted after reading
    std::string homepage;   // offered when a newer version exists
};

// Downloads, compares, tells the user and opens the home page on Yes.
// Gives the newer version's line, or an empty text.
std::string CheckForUpdate(Download& download, Shell& shell, const UpdateSource& source);

}  // namespace dumfr
