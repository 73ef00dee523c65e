#pragma once

#include <string>
#include <string_view>

#include "platform/system.h"

namespace dumfr {

// The separators are the system's: on Windows both '\' and '/' separate folders; elsewhere
// only '/' does, and a backslash is an ordinary character of a name, so a file called `x\y.txt`
// keeps its whole name.

// Everything after the last separator; the whole text when there is none.
std::string_view FilePart(std::string_view path);

// Everything up to and including the last separator; empty when there is none.
std::string_view FolderPart(std::string_view path);

// The text after the last '.' when that '.' comes after the last separator, else empty.
std::string_view ExtensionPart(std::string_view path);

// `name` inside `folder`: joined with the system's separator unless `folder` ends in one;
// `name` alone when `folder` is empty.
std::string JoinPath(std::string_view folder, std::string_view name);

// The separator this platform joins folder and name with.
inline constexpr char kNativeSeparator = sys::kSeparator;

}  // namespace dumfr
