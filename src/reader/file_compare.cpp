#include "reader/file_compare.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/number_text.h"
#include "platform/system.h"

namespace dumfr {
namespace {

class Descriptor {
  public:
    explicit Descriptor(sys::FileHandle fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ != sys::kNoFile) {
            sys::Close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    sys::FileHandle get() const { return fd_; }

  private:
    sys::FileHandle fd_;
};

FileComparison Result(FileMatch match, std::string detail) {
    return FileComparison{match, std::move(detail)};
}

// Opens the regular file at the path; a failure becomes `problem`.
sys::FileHandle OpenRegular(const std::string& nativePath, sys::Status& st,
                            FileComparison& problem) {
    if (!sys::PathStatus(nativePath, st)) {
        const int error = sys::LastError();
        problem = error == ENOENT || error == ENOTDIR
                      ? Result(FileMatch::kMissing, "there is no such file")
                      : Result(FileMatch::kUnreadable, sys::ErrorText(error));
        return sys::kNoFile;
    }
    if (st.kind == sys::Kind::kFolder) {
        problem = Result(FileMatch::kMissing, "it is a folder, not a file");
        return sys::kNoFile;
    }
    if (st.kind != sys::Kind::kFile) {
        problem = Result(FileMatch::kUnreadable, "it is not a regular file");
        return sys::kNoFile;
    }
    // Non-blocking, so that a name that became a pipe meanwhile cannot hang the reading.
    const sys::FileHandle fd = sys::OpenForReading(nativePath);
    if (fd == sys::kNoFile) {
        problem = Result(FileMatch::kUnreadable, sys::ErrorText(sys::LastError()));
    }
    return fd;
}

// Reads the file through; `piece` gets every piece and its offset and returns false to stop.
template <typename Piece>
FileComparison ReadThrough(sys::FileHandle fd, uint64_t expected, Piece piece) {
    uint8_t buffer[65536];
    uint64_t at = 0;
    for (;;) {
        const int64_t n = sys::Read(fd, buffer, sizeof buffer);
        if (n < 0) {
            return Result(FileMatch::kUnreadable, sys::ErrorText(sys::LastError()));
        }
        if (n == 0) {
            break;
        }
        const auto got = static_cast<size_t>(n);
        if (got > expected - at) {
            return Result(FileMatch::kDiffers, "the file grew while it was read");
        }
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
    sys::Status st;
    FileComparison problem;
    Descriptor fd(OpenRegular(nativePath, st, problem));
    if (fd.get() == sys::kNoFile) {
        return problem;
    }
    return CompareWithOpenFile(fd.get(), bytes);
}

FileComparison CompareWithOpenFile(sys::FileHandle fd, std::span<const uint8_t> bytes) {
    sys::Status st;
    if (!sys::HandleStatus(fd, st)) {
        return Result(FileMatch::kUnreadable, sys::ErrorText(sys::LastError()));
    }
    if (st.kind != sys::Kind::kFile) {
        return Result(FileMatch::kUnreadable, "it is not a regular file");
    }
    if (st.size != bytes.size()) {
        return Result(FileMatch::kDiffers, SizeDifference(static_cast<int64_t>(st.size),
                                                          static_cast<int64_t>(bytes.size())));
    }
    return ReadThrough(
        fd, bytes.size(),
        [&](const uint8_t* piece, size_t size, uint64_t at) -> std::optional<FileComparison> {
            const auto mismatch = std::mismatch(piece, piece + size, bytes.begin() + at);
            if (mismatch.first == piece + size) {
                return std::nullopt;
            }
            const auto offset =
                static_cast<int64_t>(at) + static_cast<int64_t>(mismatch.first - piece);
            return Result(FileMatch::kDiffers, "the first difference is at byte " + Str(offset));
        });
}

FileComparison CompareFileLength(const std::string& nativePath, int64_t length) {
    sys::Status st;
    FileComparison problem;
    Descriptor fd(OpenRegular(nativePath, st, problem));
    if (fd.get() == sys::kNoFile) {
        return problem;
    }
    if (static_cast<int64_t>(st.size) != length) {
        return Result(FileMatch::kDiffers, SizeDifference(static_cast<int64_t>(st.size), length));
    }
    return ReadThrough(fd.get(), static_cast<uint64_t>(length),
                       [](const uint8_t*, size_t, uint64_t) -> std::optional<FileComparison> {
                           return std::nullopt;
                       });
}

}  // namespace dumfr
