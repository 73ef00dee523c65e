#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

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

    int fd() const { return fd_; }
    int32_t length() const { return length_; }
    // What the file was when it was opened: the same fstat that gave its length.
    const struct stat& status() const { return status_; }

    // Reads exactly length() bytes from the start into `buffer`; false when the file now
    // holds fewer or more.
    bool ReadWhole(uint8_t* buffer);
    bool Rewind();
    void Close();

  private:
    int fd_ = -1;
    int32_t length_ = 0;
    struct stat status_ {};
};

// True when `fd` holds no byte beyond its read position. A file that grew after its size was
// taken is not the file that was measured.
bool NothingMoreToRead(int fd);

}  // namespace dumfr
