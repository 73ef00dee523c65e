#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/system.h"

namespace dumfr {

// Where the bytes of a stored stream come from: a file or a block of memory.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes into `buffer`; 0 at the end, -1 on a read error.
    virtual int64_t Read(void* buffer, size_t size) = 0;
};

// Reads an open file from its current position; does not own it.
class FileByteSource final : public ByteSource {
  public:
    explicit FileByteSource(sys::FileHandle fd) : fd_(fd) {}
    int64_t Read(void* buffer, size_t size) override;

  private:
    sys::FileHandle fd_;
};

class MemoryByteSource final : public ByteSource {
  public:
    MemoryByteSource(const uint8_t* data, size_t size) : data_(data), left_(size) {}
    int64_t Read(void* buffer, size_t size) override;

  private:
    const uint8_t* data_;
    size_t left_;
};

}  // namespace dumfr
