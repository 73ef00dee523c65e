#include "generator/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "base/file_system.h"

namespace dumfr {

SourceFile::~SourceFile() {
    Close();
}

SourceFile::OpenResult SourceFile::Open(const std::string& nativePath) {
    Close();
    // Without blocking: a pipe with no writer would otherwise hold the run until a signal.
    fd_ = OpenForReading(nativePath);
    if (fd_ < 0) {
        return OpenResult::kCannotOpen;
    }
    if (::fstat(fd_, &status_) != 0 || !S_ISREG(status_.st_mode)) {
        Close();
        return OpenResult::kCannotOpen;
    }
    if (status_.st_size > std::numeric_limits<int32_t>::max()) {
        Close();
        return OpenResult::kTooLarge;
    }
    length_ = static_cast<int32_t>(status_.st_size);
    return OpenResult::kOpen;
}

bool SourceFile::ReadWhole(uint8_t* buffer) {
    if (!Rewind()) {
        return false;
    }
    size_t got = 0;
    const size_t want = static_cast<size_t>(length_);
    while (got < want) {
        const ssize_t n = ::read(fd_, buffer + got, want - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    // A file that grew since its size was taken is not the file the length line names.
    return NothingMoreToRead(fd_);
}

bool NothingMoreToRead(int fd) {
    char extra;
    ssize_t n;
    do {
        n = ::read(fd, &extra, 1);
    } while (n < 0 && errno == EINTR);
    return n == 0;
}

bool SourceFile::Rewind() {
    return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0;
}

void SourceFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace dumfr
