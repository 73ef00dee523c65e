#include "base/path_parts.h"

namespace dumfr {
namespace {

size_t LastSeparator(std::string_view path) {
    return sys::LastSeparator(path);
}

}  // namespace

std::string_view FilePart(std::string_view path) {
    size_t s = LastSeparator(path);
    return s == std::string_view::npos ? path : path.substr(s + 1);
}

std::string_view FolderPart(std::string_view path) {
    size_t s = LastSeparator(path);
    return s == std::string_view::npos ? std::string_view() : path.substr(0, s + 1);
}

std::string_view ExtensionPart(std::string_view path) {
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    size_t s = LastSeparator(path);
    // A dot in a folder name starts no extension: in "a.b/c" the dot is at 1 and the separator at
    // 3, so the result is empty.
    if (s != std::string_view::npos && dot < s)
        return {};
    return path.substr(dot + 1);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && !sys::IsSeparator(path.back()))
        path += kNativeSeparator;
    path += name;
    return path;
}

}  // namespace dumfr
