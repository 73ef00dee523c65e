// The parts of the system layer that are the same on every system: the rules of names, the
// words for failures.
#include <array>
#include <cctype>
#include <cstring>
#include <random>

#include "platform/system.h"

namespace dumfr::sys {

size_t LastSeparator(std::string_view path) {
    if constexpr (kBackslashSeparates)
        return path.find_last_of("\\/");
    return path.rfind('/');
}

bool IsAbsolute(std::string_view path) {
    if constexpr (!kBackslashSeparates)
        return !path.empty() && path[0] == '/';
    // "\\server\share" and "\\?\C:\..."; a lone "\x" hangs on the working folder's drive.
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]))
        return true;
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
           path[1] == ':' && IsSeparator(path[2]);
}

namespace {

// `path` with the working folder before it unless it is absolute.
std::string Anchored(const std::string& path) {
    if (IsAbsolute(path))
        return path;
    const std::string here = WorkingFolder();
    if (here.empty())
        return {};
    // On Windows "\x" is the root of the working folder's drive.
    if (kBackslashSeparates && !path.empty() && IsSeparator(path[0]) && here.size() >= 2 &&
        here[1] == ':')
        return here.substr(0, 2) + path;
    std::string whole = here;
    if (!IsSeparator(whole.back()))
        whole += kSeparator;
    return whole + path;
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
    const std::string whole = Anchored(path);
    if (whole.empty())
        return path;
    // "." and empty parts go; ".." stays, since it means the parent of what a link leads to.
    // A leading pair of separators (a network share) is kept as it is.
    std::string out;
    size_t i = 0;
    if (kBackslashSeparates && whole.size() >= 2 && IsSeparator(whole[0]) &&
        IsSeparator(whole[1])) {
        out = whole.substr(0, 2);
        i = 2;
    } else if (!whole.empty() && IsSeparator(whole[0])) {
        out += kSeparator;
        i = 1;
    }
    const size_t rootEnd = out.size();
    while (i <= whole.size()) {
        size_t end = i;
        while (end < whole.size() && !IsSeparator(whole[end]))
            ++end;
        const std::string_view part(whole.data() + i, end - i);
        if (!part.empty() && part != ".") {
            if (out.size() > rootEnd && !IsSeparator(out.back()))
                out += kSeparator;
            out += part;
        }
        i = end + 1;
    }
    return out;
}

std::string WhyNotAWindowsName(std::string_view name) {
    if (name.empty())
        return "the name is empty";
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return "it holds a control character";
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            return std::string("it holds the character '") + c + "'";
    }
    if (name.back() == '.' || name.back() == ' ')
        return "it ends in a dot or a space";
    // A device name stays a device with any extension: "NUL.txt" is NUL.
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
    for (const std::string_view device : kDevices)
        if (stem == device)
            return "it is the name of a device (" + stem + ")";
    if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
        stem[3] >= '1' && stem[3] <= '9')
        return "it is the name of a device (" + stem + ")";
    return {};
}

int LastError() {
    return errno;
}

std::string ErrorText(int error) {
    if (error == kNameWindowsCannotHold)
        return "Windows cannot hold that name (a device name such as NUL or COM1, one of the "
               "characters \\ / : * ? \" < > |, or a dot or a space at its end)";
    if (error == EFBIG)
        return "the file is larger than this process may write (file-size limit)";
    return std::strerror(error);
}

bool PendingFile::Fail(int error) {
    if (error_ == 0)
        error_ = error;
    return false;
}

void PendingFile::Forget() {
    file_ = kNoFile;
    folder_ = kNoFile;
    inPlace_ = false;
    unnamed_ = false;
    completed_ = false;
    writtenBack_ = 0;
    target_.clear();
    tempPath_.clear();
}

bool PendingFile::Abandon(int error) {
    Fail(error);
    Discard();
    return false;
}

std::string TemporaryName(const std::string& folder) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device entropy;
    std::string name = folder;
    if (!name.empty() && !IsSeparator(name.back()))
        name += kSeparator;
    name += ".dumfr-";
    for (int i = 0; i < 10; ++i)
        name += kChars[entropy() % (sizeof kChars - 1)];
    return name + ".tmp";
}

}  // namespace dumfr::sys
