#pragma once

#include <cstdint>
#include <string>

#include "platform/system.h"

namespace dumfr {

// A source file opened for one block; closed when it goes out of scope.
class SourceFile {
  public:
    enum class OpenResult { kOpen, kCannotOpen, kTooLarge };

    SourceFile() = default;
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Opens a regular file for reading; folders, devices and pipes count as not openable
    // (at once, without waiting for a pipe's writer), and files of 2 GiB or more, which a
    // signed 32-bit length can't carry, as too large.
    OpenResult Open(const std::string& nativePath);

    sys::FileHandle fd() const { return fd_; }
    int32_t length() const { return length_; }
    // What the file was when it was opened: the same look that gave its length.
    const sys::Status& status() const { return status_; }

    // Reads exactly length() bytes from the start into `buffer`; false when the file now
    // holds fewer or more. A file that changed while it was read (its size, times or identity
    // are not what they were) is read once more, and status() is then what was read; false
    // when it changes again, or to another size.
    bool ReadWhole(uint8_t* buffer);
    // Whether the open file is still as status() tells: nothing has changed it since.
    bool Unchanged() const;
    bool Rewind();
    void Close();

  private:
    bool ReadOnce(uint8_t* buffer);

    sys::FileHandle fd_ = sys::kNoFile;
    int32_t length_ = 0;
    sys::Status status_;
};

// True when `fd` holds no byte beyond its read position. A file that grew after its size was
// taken is not the file that was measured.
bool NothingMoreToRead(sys::FileHandle fd);

}  // namespace dumfr
