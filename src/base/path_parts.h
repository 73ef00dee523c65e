#pragma once

#include <string>
#include <string_view>

namespace dumfr {

// Only '/' separates folders: on this system a backslash is an ordinary character of a name,
// so a file called `x\y.txt` keeps its whole name.

// Everything after the last '/'; the whole text when there is none.
std::string_view FilePart(std::string_view path);

// Everything up to and including the last '/'; empty when there is none.
std::string_view FolderPart(std::string_view path);

// The text after the last '.' when that '.' comes after the last separator, else empty.
std::string_view ExtensionPart(std::string_view path);

// The separator this platform joins folder and name with.
inline constexpr char kNativeSeparator = '/';

}  // namespace dumfr
