/*
 * Reads bytes from a descriptor or from memory; both ways may give fewer than asked for and return
 * 0 at the end.
 */
#include "generator/byte_source.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dumfr {

ssize_t FileByteSource::Read(void* buffer, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        // A signal that interrupts the call is no read failure, so it is repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n;
    }
}

ssize_t MemoryByteSource::Read(void* buffer, size_t size) {
    const size_t n = size < left_ ? size : left_;
    if (n == 0) {
        return 0;
    }
    std::memcpy(buffer, data_, n);
    data_ += n;
    left_ -= n;
    return static_cast<ssize_t>(n);
}

}  // namespace dumfr
