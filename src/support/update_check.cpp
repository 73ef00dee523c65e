/*
 * Runs one update check from download to answer. CheckForUpdate fetches the version file to a
 * local copy, reads and deletes it, compares its first line with the program's own version and
 * shows the outcome. The other functions only cut, compare or build text. A failed download or
 * read ends the check with a message and an empty result.
 */
#include "support/update_check.h"

#include "base/file_system.h"
#include "base/ports.h"

namespace dumfr {

std::string FirstVersionLine(std::string_view bytes) {
    // The explicit length 3 keeps the NUL in the set. Without a line end the whole text is taken.
    const size_t end = bytes.find_first_of(std::string_view("\r\n\0", 3));
    return std::string(bytes.substr(0, end));
}

// "1.22" beats "1.21" at the fourth byte, while an equal or empty line is not newer.
bool IsNewerVersion(std::string_view line, std::string_view own) {
    const size_t common = std::min(line.size(), own.size());
    for (size_t i = 0; i < common; ++i) {
        const auto a = static_cast<unsigned char>(line[i]);
        const auto b = static_cast<unsigned char>(own[i]);
        if (a != b) {
            return a > b;
        }
    }
    return line.size() > own.size();
}

std::string HostName(std::string_view url) {
    const size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    // The path is cut off before the search for "@", so an "@" in the path cannot be taken for the
    // end of a user name.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos) {
        rest = rest.substr(at + 1);
    }
    // A bracketed IPv6 address holds colons itself, so it is cut after the "]": "[::1]:80" gives
    // "[::1]".
    if (!rest.empty() && rest.front() == '[') {
        return std::string(rest.substr(0, rest.find(']') + 1));
    }
    return std::string(rest.substr(0, rest.find(':')));
}

std::string UpdateOfferText(std::string_view newVersion, std::string_view homepage) {
    std::string text =
        "Eine neue Version ist verf\xFC"
        "gbar!\n\r\n\r";
    text += "Aktuelle Version: ";
    text += kOwnVersion;
    text += "\n\r";
    text += "Neue Version: ";
    text += newVersion;
    text += "\n\r\n\r";
    text += "Wollen Sie auf die Homepage? (";
    text += HostName(homepage);
    text += ")";
    return text;
}

std::string NoUpdateText() {
    return "Keine Updates verf\xFC"
           "gbar!\n\r\n\rAktuelle Version: " +
           std::string(kOwnVersion);
}

std::string CheckForUpdate(Download& download, Shell& shell, const UpdateSource& source) {
    const std::string title(kUpdateTitle);
    if (!download.Fetch(source.url, source.localCopy)) {
        shell.MessageOk(title, std::string(kDownloadFailedText));
        return {};
    }
    std::string bytes;
    if (!ReadWholeFile(source.localCopy, bytes)) {
        shell.MessageOk(title, std::string(kReadFailedText));
        return {};
    }
    sys::Remove(source.localCopy);

    const std::string line = FirstVersionLine(bytes);
    if (IsNewerVersion(line)) {
        if (shell.MessageYesNo(title, UpdateOfferText(line, source.homepage))) {
            shell.OpenWithDefaultProgram(source.homepage);
        }
        // Returned whether the user chose Yes or No.
        return line;
    }
    shell.MessageOk(title, NoUpdateText());
    return {};
}

}  // namespace dumfr
