#pragma once

#include <cstdint>
#include <functional>

#include "generator/byte_source.h"
#include "generator/output_writer.h"

namespace dumfr {

// A data line carries at most 64 values of 4 bytes each.
inline constexpr uint32_t kBytesPerDataLine = 256;

enum class DataLinesResult {
    kDone,
    kStopped,     // `beforeLine` asked to stop; the line it was asked for is not written
    kReadFailed,  // the source failed, ended early or held more than `length` bytes
};

// Writes a stream of `length` bytes as "  Data.l" lines: signed little-endian 32-bit values,
// 64 to a line, the last value filled with zero bytes, at least two values a line (a line
// holding one value gets a 0 after it), and the single line "  Data.l 0, 0" for an empty
// stream. `beforeLine` gets the number of bytes consumed so far before every line and
// returns false to stop.
DataLinesResult WriteDataLines(OutputWriter& out, ByteSource& source, uint32_t length,
                               const std::function<bool(uint32_t position)>& beforeLine);

// The number of data lines a stream of `length` bytes takes.
inline uint32_t DataLineCount(uint32_t length) {
    return length == 0 ? 1 : (length + kBytesPerDataLine - 1) / kBytesPerDataLine;
}

}  // namespace dumfr
