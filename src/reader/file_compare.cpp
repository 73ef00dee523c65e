/*
 * Checks a file on disk against bytes in memory, or against a length alone, and reports the
 * outcome as a FileComparison with a readable detail. Both entry points open the path through
 * OpenRegular, compare the size stat gave, and only then read the content through ReadThrough. The
 * size check settles most mismatches without reading; the reading then holds the file to that same
 * size, so a change in length meanwhile is reported as a difference.
 */
#include "reader/file_compare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/number_text.h"

namespace dumfr {
namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        // A failed open leaves -1 here, which must not reach close.
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // Two copies would close the same descriptor number twice, the second time perhaps one reused
    // by another open.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

FileComparison Result(FileMatch match, std::string detail) {
    return FileComparison{match, std::move(detail)};
}

// Opens the regular file at the path; a failure becomes `problem`.
int OpenRegular(const std::string& nativePath, struct stat& st, FileComparison& problem) {
    if (::stat(nativePath.c_str(), &st) != 0) {
        // ENOTDIR means that a parent in the path is not a folder, so the file counts as missing,
        // not unreadable.
        problem = errno == ENOENT || errno == ENOTDIR
                      ? Result(FileMatch::kMissing, "there is no such file")
                      : Result(FileMatch::kUnreadable, std::strerror(errno));
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        problem = Result(FileMatch::kMissing, "it is a folder, not a file");
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = Result(FileMatch::kUnreadable, "it is not a regular file");
        return -1;
    }
    // Non-blocking, so that a name that became a pipe meanwhile cannot hang the reading.
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        problem = Result(FileMatch::kUnreadable, std::strerror(errno));
    }
    // On success `problem` is untouched; callers may read it only when the result is negative.
    return fd;
}

// Reads the file through; `piece` gets every piece and its offset and returns false to stop.
template <typename Piece>
FileComparison ReadThrough(int fd, uint64_t expected, Piece piece) {
    uint8_t buffer[65536];
    uint64_t at = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal came before any data was read; the position is unchanged, so the read is
        // repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Result(FileMatch::kUnreadable, std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        const auto got = static_cast<size_t>(n);
        // `at` never exceeds `expected`, so the subtraction cannot wrap. With 10 expected and 8
        // read, a piece of 3 is refused before the callback could index past its data.
        if (got > expected - at) {
            return Result(FileMatch::kDiffers, "the file grew while it was read");
        }
        // An empty optional continues the reading; a filled one ends it and becomes the result.
        if (auto differs = piece(buffer, got, at)) {
            return *differs;
        }
        at += got;
    }
    if (at != expected) {
        return Result(FileMatch::kDiffers, "the file shrank while it was read");
    }
    return Result(FileMatch::kSame, "");
}

std::string SizeDifference(int64_t file, int64_t source) {
    return "the file has " + Str(file) + " bytes, the source names " + Str(source);
}

}  // namespace

FileComparison CompareWithFile(const std::string& nativePath, std::span<const uint8_t> bytes) {
    struct stat st {};
    FileComparison problem;
    Descriptor fd(OpenRegular(nativePath, st, problem));
    if (fd.get() < 0) {
        return problem;
    }
    if (static_cast<uint64_t>(st.st_size) != bytes.size()) {
        return Result(FileMatch::kDiffers,
                      SizeDifference(st.st_size, static_cast<int64_t>(bytes.size())));
    }
    return ReadThrough(
        fd.get(), bytes.size(),
        [&](const uint8_t* piece, size_t size, uint64_t at) -> std::optional<FileComparison> {
            // ReadThrough has already bounded `at + size` by the span's size, so this range stays
            // inside `bytes`.
            const auto mismatch = std::mismatch(piece, piece + size, bytes.begin() + at);
            if (mismatch.first == piece + size) {
                return std::nullopt;
            }
            // The offset is zero-based within the file: index 4 of a piece starting at 65536 gives
            // 65540.
            const auto offset =
                static_cast<int64_t>(at) + static_cast<int64_t>(mismatch.first - piece);
            return Result(FileMatch::kDiffers, "the first difference is at byte " + Str(offset));
        });
}

FileComparison CompareFileLength(const std::string& nativePath, int64_t length) {
    struct stat st {};
    FileComparison problem;
    Descriptor fd(OpenRegular(nativePath, st, problem));
    if (fd.get() < 0) {
        return problem;
    }
    // A negative length ends here, since a regular file's size is not negative, so the unsigned
    // cast below is sound.
    if (st.st_size != length) {
        return Result(FileMatch::kDiffers, SizeDifference(st.st_size, length));
    }
    // The content is read but not compared: kSame here means that the whole file could be read and
    // has this length.
    return ReadThrough(fd.get(), static_cast<uint64_t>(length),
                       [](const uint8_t*, size_t, uint64_t) -> std::optional<FileComparison> {
                           return std::nullopt;
                       });
}

}  // namespace dumfr
