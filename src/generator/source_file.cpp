#include "generator/source_file.h"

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
    if (fd_ == sys::kNoFile) {
        return OpenResult::kCannotOpen;
    }
    if (!sys::HandleStatus(fd_, status_) || status_.kind != sys::Kind::kFile) {
        Close();
        return OpenResult::kCannotOpen;
    }
    if (status_.size > uint64_t{std::numeric_limits<int32_t>::max()}) {
        Close();
        return OpenResult::kTooLarge;
    }
    length_ = static_cast<int32_t>(status_.size);
    return OpenResult::kOpen;
}

namespace {

bool SameStamp(const sys::Status& a, const sys::Status& b) {
    return a.size == b.size && a.modified == b.modified && a.changed == b.changed && a.id == b.id;
}

}  // namespace

bool SourceFile::Unchanged() const {
    sys::Status now;
    return fd_ != sys::kNoFile && sys::HandleStatus(fd_, now) && SameStamp(now, status_);
}

bool SourceFile::ReadWhole(uint8_t* buffer) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!ReadOnce(buffer)) {
            return false;
        }
        sys::Status now;
        if (!sys::HandleStatus(fd_, now)) {
            return false;
        }
        if (SameStamp(now, status_)) {
            return true;
        }
        // The length is told already: a file of another size is not this block's file.
        if (now.size != status_.size) {
            return false;
        }
        status_ = now;
    }
    return false;
}

bool SourceFile::ReadOnce(uint8_t* buffer) {
    if (!Rewind()) {
        return false;
    }
    size_t got = 0;
    const size_t want = static_cast<size_t>(length_);
    while (got < want) {
        const int64_t n = sys::Read(fd_, buffer + got, want - got);
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    // A file that grew since its size was taken is not the file the length line names.
    return NothingMoreToRead(fd_);
}

bool NothingMoreToRead(sys::FileHandle fd) {
    char extra;
    return sys::Read(fd, &extra, 1) == 0;
}

bool SourceFile::Rewind() {
    return fd_ != sys::kNoFile && sys::Rewind(fd_);
}

void SourceFile::Close() {
    if (fd_ != sys::kNoFile) {
        sys::Close(fd_);
        fd_ = sys::kNoFile;
    }
}

}  // namespace dumfr
