#include "generator/byte_source.h"

#include <cstring>

namespace dumfr {

int64_t FileByteSource::Read(void* buffer, size_t size) {
    return sys::Read(fd_, buffer, size);
}

int64_t MemoryByteSource::Read(void* buffer, size_t size) {
    const size_t n = size < left_ ? size : left_;
    if (n == 0) {
        return 0;
    }
    std::memcpy(buffer, data_, n);
    data_ += n;
    left_ -= n;
    return static_cast<int64_t>(n);
}

}  // namespace dumfr
