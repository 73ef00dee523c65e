// Comparing the bytes a block carries with a file on disk.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/system.h"

namespace dumfr {

enum class FileMatch { kSame, kDiffers, kMissing, kUnreadable };

struct FileComparison {
    FileMatch match = FileMatch::kMissing;
    std::string detail;  // how it differs or why it can't be read; empty when the same
};

// Compares `bytes` with the regular file at the native path, reading it piece by piece.
FileComparison CompareWithFile(const std::string& nativePath, std::span<const uint8_t> bytes);

// The same for a file opened already; it is not closed.
FileComparison CompareWithOpenFile(sys::FileHandle file, std::span<const uint8_t> bytes);

// Reads the regular file at the native path through and compares its length with `length`.
FileComparison CompareFileLength(const std::string& nativePath, int64_t length);

}  // namespace dumfr
