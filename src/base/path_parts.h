#pragma once

#include <string>
#include <string_view>

namespace dumfr {

// Both separators are accepted, so lists written on Windows split the same way.

// Everything after the last '\' or '/'; the whole text when there is none.
std::string_view FilePart(std::string_view path);

// Everything up to and including the last '\' or '/'; empty when there is none.
std::string_view FolderPart(std::string_view path);

// The text after the last '.' when that '.' comes after the last separator, else empty.
std::string_view ExtensionPart(std::string_view path);

// The separator this platform joins folder and name with.
inline constexpr char kNativeSeparator = '/';

}  // namespace dumfr
