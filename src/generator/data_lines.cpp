#include "generator/data_lines.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

namespace dumfr {
namespace {

// Pulls bytes from the source in large reads while the lines take 256 at a time.
class ChunkReader {
  public:
    // The chunk is left unfilled: zeroing it would cost a small file more than its lines.
    explicit ChunkReader(ByteSource& source) : source_(source), chunk_(new uint8_t[kChunkSize]) {}

    // Fills `dest` with exactly `size` bytes; false when the source fails or ends first.
    bool Take(uint8_t* dest, size_t size) {
        while (size > 0) {
            if (begin_ == end_ && !Refill()) {
                return false;
            }
            const size_t n = std::min(size, end_ - begin_);
            std::memcpy(dest, chunk_.get() + begin_, n);
            begin_ += n;
            dest += n;
            size -= n;
        }
        return true;
    }

    // True when the source has nothing beyond what was taken.
    bool AtEnd() { return begin_ == end_ && !Refill(); }

  private:
    static constexpr size_t kChunkSize = 64 * 1024;

    bool Refill() {
        const int64_t n = source_.Read(chunk_.get(), kChunkSize);
        if (n <= 0) {
            return false;
        }
        begin_ = 0;
        end_ = static_cast<size_t>(n);
        return true;
    }

    ByteSource& source_;
    std::unique_ptr<uint8_t[]> chunk_;
    size_t begin_ = 0;
    size_t end_ = 0;
};

// "  Data.l " plus 64 values of at most 11 characters with ", " between them, and CR LF.
constexpr size_t kLineRoom = 9 + 64 * 13 + 2;

// Puts the line of the `take` bytes at `bytes` (the rest of the 256 zero) into `line`, with its
// CR LF; gives the end.
char* FormatLine(const uint8_t* bytes, uint32_t take, char* line) {
    // Values that hold stream bytes, and never fewer than two.
    const uint32_t values = std::max<uint32_t>((take + 3) / 4, 2);
    char* p = line;
    std::memcpy(p, "  Data.l ", 9);
    p += 9;
    for (uint32_t v = 0; v < values; ++v) {
        if (v > 0) {
            *p++ = ',';
            *p++ = ' ';
        }
        const uint32_t u = static_cast<uint32_t>(bytes[4 * v]) |
                           static_cast<uint32_t>(bytes[4 * v + 1]) << 8 |
                           static_cast<uint32_t>(bytes[4 * v + 2]) << 16 |
                           static_cast<uint32_t>(bytes[4 * v + 3]) << 24;
        p = std::to_chars(p, line + kLineRoom, static_cast<int32_t>(u)).ptr;
    }
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

}  // namespace

size_t DataLinesTextBound(uint32_t length) {
    return size_t{DataLineCount(length)} * kLineRoom;
}

void FormatDataLines(const uint8_t* data, uint32_t length, DataLinesText& lines) {
    lines.text.resize(DataLinesTextBound(length));
    lines.ends.clear();
    lines.ends.reserve(DataLineCount(length));
    char* const begin = lines.text.data();
    char* p = begin;
    uint8_t bytes[kBytesPerDataLine];
    uint32_t position = 0;
    do {
        const uint32_t take = std::min<uint32_t>(length - position, kBytesPerDataLine);
        std::memcpy(bytes, data + position, take);
        std::memset(bytes + take, 0, sizeof(bytes) - take);
        p = FormatLine(bytes, take, p);
        lines.ends.push_back(static_cast<uint32_t>(p - begin));
        position += take;
    } while (position < length);
    lines.text.resize(static_cast<size_t>(p - begin));
}

DataLinesResult WriteDataLinesText(OutputWriter& out, const DataLinesText& lines, uint32_t length,
                                   const std::function<bool(uint32_t position)>& beforeLine) {
    uint32_t start = 0;
    uint32_t position = 0;
    for (const uint32_t end : lines.ends) {
        if (beforeLine && !beforeLine(position)) {
            return DataLinesResult::kStopped;
        }
        out.Bytes(lines.text.data() + start, end - start);
        start = end;
        position += std::min<uint32_t>(length - position, kBytesPerDataLine);
    }
    return DataLinesResult::kDone;
}

DataLinesResult WriteDataLines(OutputWriter& out, ByteSource& source, uint32_t length,
                               const std::function<bool(uint32_t position)>& beforeLine) {
    ChunkReader reader(source);
    char line[kLineRoom];
    uint8_t bytes[kBytesPerDataLine];
    uint32_t position = 0;
    do {
        if (beforeLine && !beforeLine(position)) {
            return DataLinesResult::kStopped;
        }
        const uint32_t take = std::min<uint32_t>(length - position, kBytesPerDataLine);
        if (!reader.Take(bytes, take)) {
            return DataLinesResult::kReadFailed;
        }
        std::memset(bytes + take, 0, sizeof(bytes) - take);
        out.Bytes(line, static_cast<size_t>(FormatLine(bytes, take, line) - line));
        position += take;
    } while (position < length);
    if (!reader.AtEnd()) {
        return DataLinesResult::kReadFailed;
    }
    return DataLinesResult::kDone;
}

}  // namespace dumfr
