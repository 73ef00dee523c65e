/*
 * Gathers output in a buffer and hands it to a file descriptor in large pieces. Text and Line go
 * through Bytes, which passes full buffers to WriteAll. A failed write sets failed_, and later
 * bytes are dropped until Create clears it. Close must come last: it writes the remaining tail and
 * reports whether every step succeeded.
 */
#include "generator/output_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dumfr {

OutputWriter::~OutputWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool OutputWriter::Create(const std::string& native_path) {
    if (fd_ >= 0) {
        Close();
    }
    failed_ = false;
    used_ = 0;
    fd_ = ::open(native_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0;
}

void OutputWriter::WriteAll(const char* data, size_t size) {
    while (size > 0 && !failed_) {
        const ssize_t n = ::write(fd_, data, size);
        // A signal that interrupts the call before any byte is written means a retry, not a
        // failure.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            failed_ = true;
            return;
        }
        // write may take only part of the data; the loop continues with the rest.
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void OutputWriter::Flush() {
    if (used_ > 0) {
        WriteAll(buffer_, used_);
        used_ = 0;
    }
}

void OutputWriter::Bytes(const void* data, size_t size) {
    if (fd_ < 0 || failed_) {
        failed_ = true;
        return;
    }
    const char* p = static_cast<const char*>(data);
    if (used_ + size <= kBufferSize) {
        std::memcpy(buffer_ + used_, p, size);
        used_ += size;
        return;
    }
    // With 100 bytes of room and kBufferSize + 150 to write, 100 fill the buffer, kBufferSize go
    // directly and 50 stay buffered.
    const size_t room = kBufferSize - used_;
    std::memcpy(buffer_ + used_, p, room);
    used_ = kBufferSize;
    p += room;
    size -= room;
    Flush();
    // Whole buffers go straight to the file; only the tail is kept back.
    const size_t direct = size - size % kBufferSize;
    WriteAll(p, direct);
    std::memcpy(buffer_, p + direct, size - direct);
    used_ = size - direct;
}

void OutputWriter::Text(std::string_view text) {
    Bytes(text.data(), text.size());
}

void OutputWriter::Line(std::string_view text) {
    Bytes(text.data(), text.size());
    Bytes("\r\n", 2);
}

bool OutputWriter::Close() {
    if (fd_ < 0) {
        return false;
    }
    if (!failed_) {
        Flush();
    }
    // Some file systems report a delayed write error only here, so the result counts.
    if (::close(fd_) != 0) {
        failed_ = true;
    }
    fd_ = -1;
    used_ = 0;
    return !failed_;
}

}  // namespace dumfr
