// Writing a result file so that a failure never leaves a partial or damaged file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dumfr {

// Reads the whole file; false with `error` set when it cannot.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& error);

// Writes data to a temporary file beside path and renames it over path once it is complete.
// On failure the temporary file is removed and path is left as it was.
bool WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                         std::string& error);

}  // namespace dumfr
