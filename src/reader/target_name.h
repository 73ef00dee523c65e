// Whether a file name read from a source may be written inside a chosen folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dumfr {

// Why `name` (Windows-1252, as the source holds it) must not be used as a file name inside a
// folder: it is empty, "." or "..", holds a "/" or "\" or a control character, or starts with
// a drive ("C:"). Nothing when it names a file right inside the folder.
std::optional<std::string> UnsafeNameReason(std::string_view name);

}  // namespace dumfr
