#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// The data lines of a stream held in memory, made ahead of their turn: the text that
// WriteDataLines writes for it, CR LF after every line, and where each line ends in it.
struct DataLinesText {
    std::string text;
    std::vector<uint32_t> ends;
};

// Makes the data lines of the `length` bytes at `data`; throws std::bad_alloc.
void FormatDataLines(const uint8_t* data, uint32_t length, DataLinesText& lines);

// The bytes FormatDataLines takes for a stream of `length` bytes, at most.
size_t DataLinesTextBound(uint32_t length);

// Writes lines made by FormatDataLines for a stream of `length` bytes, asking `beforeLine`
// before every line as WriteDataLines does; gives kDone or kStopped.
DataLinesResult WriteDataLinesText(OutputWriter& out, const DataLinesText& lines, uint32_t length,
                                   const std::function<bool(uint32_t position)>& beforeLine);

// The number of data lines a stream of `length` bytes takes.
inline uint32_t DataLineCount(uint32_t length) {
    return length == 0 ? 1 : (length + kBytesPerDataLine - 1) / kBytesPerDataLine;
}

}  // namespace dumfr
