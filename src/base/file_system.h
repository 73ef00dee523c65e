#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace dumfr {

// Core paths are Windows-1252 text, the way the list holds them; the file system takes UTF-8.
std::string ToNativePath(std::string_view corePath);
// Empty when the file system name has no Windows-1252 form (or is not valid UTF-8).
std::optional<std::string> ToCorePath(std::string_view nativePath);

inline constexpr int64_t kPathNothing = -1;
inline constexpr int64_t kPathFolder = -2;

// Size of a path: bytes for a file, kPathFolder (-2) for a folder, kPathNothing (-1) when the
// path names nothing. One trailing separator is ignored. Symbolic links are followed.
int64_t PathSize(std::string_view corePath);
int64_t NativePathSize(const std::string& nativePath);

// Whether both names stand for one existing file (its identity, so any spelling, any link).
bool SameFile(const std::string& nativeA, const std::string& nativeB);

// The low 32 bits of a size as the signed value a list row stores.
inline int32_t RowSize(int64_t size) {
    return static_cast<int32_t>(static_cast<uint32_t>(size));
}

// Opens a file for reading without blocking: a pipe with no writer or a device answers at once
// instead of hanging. sys::kNoFile with errno set when it cannot be opened.
inline sys::FileHandle OpenForReading(const std::string& nativePath) {
    return sys::OpenForReading(nativePath);
}

enum class ReadFailure {
    kNone,
    kCannotOpen,   // `error` tells why
    kFolder,       // the name is a folder
    kNotRegular,   // a pipe, a device or a socket: such inputs need not end
    kOutOfMemory,  // the file is larger than the memory that can be had
    kReadError,    // `error` tells why
};

struct ReadResult {
    ReadFailure failure = ReadFailure::kNone;
    int error = 0;  // errno of kCannotOpen and kReadError
    explicit operator bool() const { return failure == ReadFailure::kNone; }
};

// Reads a whole regular file with one read of the size it has. `bytes` is replaced.
ReadResult ReadWholeFile(const std::string& nativePath, std::string& bytes);
ReadResult ReadWholeFile(const std::string& nativePath, std::vector<uint8_t>& bytes);
// Reads a regular file from its start to its end in pieces of at most `pieceSize` bytes, each
// handed to `take` (the view lives during the call), so that memory stays at one piece. The
// same checks and failures as ReadWholeFile; a file that grows meanwhile is read to its new end.
ReadResult ReadInPieces(const std::string& nativePath, size_t pieceSize,
                        const std::function<void(std::string_view piece)>& take);
// Reads an open file or pipe (standard input) to its end, but no more than `most` bytes and
// one: more than `most` leaves most + 1 bytes, so the caller can tell the input is too large.
ReadResult ReadToEnd(sys::FileHandle file, std::vector<uint8_t>& bytes, uint64_t most);
// A failed read told in English for the command line, naming the file.
std::string DescribeReadFailure(const std::string& nativePath, const ReadResult& result);

// A file written in pieces that replaces its target whole or not at all. Create makes a new,
// unnamed file in the target's folder; the writes fill it through a buffer; Close flushes,
// syncs and renames it over the target (Complete does all but the rename ahead of it). Until Close
// succeeds the target stays exactly as it was, and a failure, a Discard or the destructor leaves
// nothing else behind. Every failure is remembered, so Close tells whether the target now holds
// every byte written.
//
// A symbolic link as target is followed: the file it leads to is replaced and the link stays.
// A device or a pipe (for instance /dev/null) can't be replaced and is written in place.
class OutputFile {
  public:
    static constexpr size_t kBufferSize = 4096;

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // False when no file can be made for the target (no such folder, no room, no right, or
    // the target is a folder).
    bool Create(const std::string& nativePath);
    // The same for `name` in an open folder (see sys::PendingFile::CreateIn).
    bool CreateIn(const sys::Folder& folder, const std::string& name);
    void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
    void Write(const void* data, size_t size);

    bool failed() const { return failed_; }
    bool is_open() const { return open_; }
    // A device or a pipe, which gets every write at once and can't have it taken back.
    bool in_place() const { return file_.in_place(); }
    // errno of the first failure, 0 if none.
    int error() const { return error_; }

    // Puts every byte written on the disk without replacing the target yet, so that several
    // files can all be made ready before the first of them is put in place. After a true, Close
    // is left with nothing but the rename; nothing more can be written. A failure is remembered
    // like any other, and the target stays as it was.
    bool Complete();
    // Completes the file if that has not been done and puts it in place of the target. True
    // only when every byte is in the target.
    bool Close();
    // Drops what was written; the target stays as it was.
    void Discard();

  private:
    void Flush();
    void WriteAll(const char* data, size_t size);
    void Fail(int error);
    void Reset();

    sys::PendingFile file_;
    bool open_ = false;
    bool completed_ = false;  // synced and closed; only the rename is left
    bool failed_ = false;
    int error_ = 0;
    size_t used_ = 0;
    uint64_t written_ = 0;  // bytes handed to the file
    char buffer_[kBufferSize];
};

// The whole of `bytes` as the new content of the file, replacing it whole or not at all.
bool WriteFileAtomically(const std::string& nativePath, std::string_view bytes,
                         int* error = nullptr);

}  // namespace dumfr
