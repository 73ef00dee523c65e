/*
 * Converts paths between Windows-1252 and UTF-8, looks up sizes and identities, reads files into
 * memory and writes new files through a 4096 byte buffer. ReadWholeFile and ReadInPieces open
 * through one helper that turns away folders, pipes and devices, while ReadToEnd takes a handle
 * the caller opened and leaves it open. An OutputFile goes through Create or CreateIn, then Write,
 * then Close, which runs Complete first if that has not been done and then commits. Its first
 * failure sticks until the next Create or CreateIn, so a caller may write without checking and
 * rely on the result of Close.
 */
#include "base/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "base/text_codec.h"

namespace dumfr {

std::string ToNativePath(std::string_view corePath) {
    return Cp1252ToUtf8(corePath);
}

std::optional<std::string> ToCorePath(std::string_view nativePath) {
    return Utf8ToCp1252(nativePath);
}

int64_t NativePathSize(const std::string& nativePath) {
    std::string path = nativePath;
    // Only a separator: on this system a trailing backslash may be part of the name.
    if (path.size() > 1 && sys::IsSeparator(path.back()))
        path.pop_back();
    // A lone separator was kept above, so "/" is still looked up as a folder, while "/tmp/" has
    // become "/tmp". An empty path is answered here without asking the system.
    if (path.empty())
        return kPathNothing;
    sys::Status status;
    if (!sys::PathStatus(path, status))
        return kPathNothing;
    if (status.kind == sys::Kind::kFolder)
        return kPathFolder;
    return static_cast<int64_t>(status.size);
}

bool SameFile(const std::string& nativeA, const std::string& nativeB) {
    sys::Status a;
    sys::Status b;
    // A default FileId counts as no identity: two files that both carry it are not taken for the
    // same one.
    return sys::PathStatus(nativeA, a) && sys::PathStatus(nativeB, b) && a.id == b.id &&
           a.id != sys::FileId{};
}

int64_t PathSize(std::string_view corePath) {
    return NativePathSize(ToNativePath(corePath));
}

namespace {

// Opens a regular file for reading; on failure `file` stays closed and the result tells why.
ReadResult OpenRegularFile(const std::string& path, sys::FileHandle& file, uint64_t& size) {
    file = sys::OpenForReading(path);
    if (file == sys::kNoFile)
        return {ReadFailure::kCannotOpen, sys::LastError()};
    // The error is an argument, so LastError is read before Close runs and could change it. The
    // caller's handle is reset as well, so that it can't be closed a second time.
    const auto fail = [&file](ReadFailure failure, int error) {
        sys::Close(file);
        file = sys::kNoFile;
        return ReadResult{failure, error};
    };
    // The status comes from the open handle, not from the path, so the file that is checked is the
    // one that will be read, even if the name is given to another file meanwhile.
    sys::Status status;
    if (!sys::HandleStatus(file, status))
        return fail(ReadFailure::kReadError, sys::LastError());
    if (status.kind == sys::Kind::kFolder)
        return fail(ReadFailure::kFolder, 0);
    if (status.kind != sys::Kind::kFile)
        return fail(ReadFailure::kNotRegular, 0);
    size = status.size;
    return {};
}

template <typename Bytes>
ReadResult ReadInto(const std::string& path, Bytes& bytes) {
    bytes.clear();
    sys::FileHandle file = sys::kNoFile;
    uint64_t size = 0;
    if (const ReadResult opened = OpenRegularFile(path, file, size); !opened)
        return opened;
    const auto fail = [file](ReadFailure failure, int error) {
        sys::Close(file);
        return ReadResult{failure, error};
    };
    try {
        // The 64 bit size is compared before the cast to size_t, which could cut it short where
        // size_t has 32 bits.
        if (size > bytes.max_size())
            return fail(ReadFailure::kOutOfMemory, 0);
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return fail(ReadFailure::kOutOfMemory, 0);
    } catch (const std::length_error&) {
        return fail(ReadFailure::kOutOfMemory, 0);
    }
    // The size taken now is what is read: a file that grows meanwhile is not followed.
    size_t got = 0;
    // One read may bring fewer bytes than asked for, so the loop goes on behind those it has. With
    // a size of 10 and reads of 6 and 4 it ends at 10; if the file has shrunk to 6, the second
    // read gives 0 and the resize below cuts the buffer to 6.
    while (got < bytes.size()) {
        const int64_t n =
            sys::Read(file, reinterpret_cast<char*>(bytes.data()) + got, bytes.size() - got);
        if (n < 0)
            return fail(ReadFailure::kReadError, sys::LastError());
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    sys::Close(file);
    return {};
}

}  // namespace

ReadResult ReadWholeFile(const std::string& nativePath, std::string& bytes) {
    return ReadInto(nativePath, bytes);
}

ReadResult ReadWholeFile(const std::string& nativePath, std::vector<uint8_t>& bytes) {
    return ReadInto(nativePath, bytes);
}

ReadResult ReadInPieces(const std::string& nativePath, size_t pieceSize,
                        const std::function<void(std::string_view piece)>& take) {
    sys::FileHandle file = sys::kNoFile;
    uint64_t size = 0;
    if (const ReadResult opened = OpenRegularFile(nativePath, file, size); !opened)
        return opened;
    std::unique_ptr<char[]> piece(new (std::nothrow) char[pieceSize]);
    // The nothrow new answers with null instead of an exception, so the file can be closed here
    // before the failure is returned.
    if (!piece) {
        sys::Close(file);
        return {ReadFailure::kOutOfMemory, 0};
    }
    for (;;) {
        const int64_t n = sys::Read(file, piece.get(), pieceSize);
        if (n < 0) {
            // Taken before Close, which may set an error of its own.
            const int error = sys::LastError();
            sys::Close(file);
            return {ReadFailure::kReadError, error};
        }
        if (n == 0)
            break;
        take(std::string_view(piece.get(), static_cast<size_t>(n)));
    }
    sys::Close(file);
    return {};
}

ReadResult ReadToEnd(sys::FileHandle file, std::vector<uint8_t>& bytes, uint64_t most) {
    bytes.clear();
    constexpr size_t kPiece = size_t(1) << 20;
    try {
        while (bytes.size() <= most) {
            const size_t have = bytes.size();
            // Asks for one byte beyond `most` at the utmost. With most = 10 the first read wants
            // 11 bytes; if all 11 come, the size exceeds `most` and the loop ends with the extra
            // byte as the sign of too much input.
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, most + 1 - have));
            bytes.resize(have + want);
            const int64_t n = sys::Read(file, bytes.data() + have, want);
            if (n < 0) {
                const int error = sys::LastError();
                bytes.clear();
                return {ReadFailure::kReadError, error};
            }
            // The buffer was grown by `want` before the read; it is cut back to what arrived, also
            // at the end of the input, where n is 0.
            bytes.resize(have + static_cast<size_t>(n));
            if (n == 0)
                break;
        }
    } catch (const std::bad_alloc&) {
        bytes.clear();
        // clear alone keeps the capacity, so the vector is also asked to give back what it had
        // gathered when memory ran out.
        bytes.shrink_to_fit();
        return {ReadFailure::kOutOfMemory, 0};
    } catch (const std::length_error&) {
        bytes.clear();
        bytes.shrink_to_fit();
        return {ReadFailure::kOutOfMemory, 0};
    }
    return {};
}

std::string DescribeReadFailure(const std::string& path, const ReadResult& result) {
    switch (result.failure) {
        case ReadFailure::kNone:
            break;
        case ReadFailure::kCannotOpen:
        case ReadFailure::kReadError:
            return "cannot read " + path + ": " + sys::ErrorText(result.error);
        case ReadFailure::kFolder:
            return path + " is a folder, not a file";
        case ReadFailure::kNotRegular:
            return path + " is not a regular file (a pipe or a device); only files are read";
        case ReadFailure::kOutOfMemory:
            return "not enough memory to read " + path;
    }
    return {};
}

OutputFile::~OutputFile() {
    Discard();
}

// Leaves failed_ and error_ alone: error() must still tell the cause after Close or a failed
// Create has come through here.
void OutputFile::Reset() {
    file_.Discard();
    open_ = false;
    completed_ = false;
    used_ = 0;
    written_ = 0;
}

void OutputFile::Fail(int error) {
    // Later errors are often consequences of the first, so the first one is kept.
    if (!failed_) {
        failed_ = true;
        error_ = error;
    }
}

bool OutputFile::Create(const std::string& nativePath) {
    Discard();
    failed_ = false;
    error_ = 0;
    if (!file_.Create(nativePath)) {
        // The error is fetched from file_ before Reset discards that file.
        Fail(file_.error());
        Reset();
        return false;
    }
    open_ = true;
    return true;
}

bool OutputFile::CreateIn(const sys::Folder& folder, const std::string& name) {
    Discard();
    failed_ = false;
    error_ = 0;
    if (!file_.CreateIn(folder, name)) {
        Fail(file_.error());
        Reset();
        return false;
    }
    open_ = true;
    return true;
}

void OutputFile::WriteAll(const char* data, size_t size) {
    // After a failure nothing more reaches the file, so no later piece can follow a gap.
    if (size == 0 || failed_)
        return;
    if (!sys::WriteAll(file_.handle(), data, size)) {
        Fail(sys::LastError());
        return;
    }
    written_ += size;
    file_.Written(written_);
}

void OutputFile::Flush() {
    if (used_ > 0) {
        WriteAll(buffer_, used_);
        // The buffer counts as empty even when the write failed; the failure is held in failed_.
        used_ = 0;
    }
}

void OutputFile::Write(const void* data, size_t size) {
    if (!open_ || completed_ || failed_) {
        // After an earlier failure this call changes nothing, since Fail keeps the first error;
        // EBADF is recorded for a write before Create or after Complete.
        Fail(!open_ || completed_ ? EBADF : error_);
        return;
    }
    const char* p = static_cast<const char*>(data);
    if (used_ + size <= kBufferSize) {
        std::memcpy(buffer_ + used_, p, size);
        used_ += size;
        return;
    }
    // Tops up the buffer first so that the bytes keep their order. With 4000 bytes held and 10000
    // coming, 96 fill it and 4096 are flushed; of the 9904 left, 8192 go straight to the file and
    // 1712 stay in the buffer.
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

bool OutputFile::Complete() {
    if (completed_)
        return !failed_;
    if (!open_) {
        Fail(EBADF);
        return false;
    }
    Flush();
    if (failed_) {
        file_.Discard();
    } else if (!file_.Complete()) {
        Fail(file_.error());
    }
    // Set after a failure too, so a second call returns the same answer without touching the file
    // again.
    completed_ = true;
    return !failed_;
}

bool OutputFile::Close() {
    if (!open_) {
        Reset();
        return false;
    }
    bool committed = Complete();
    if (committed && !file_.Commit()) {
        Fail(file_.error());
        committed = false;
    }
    // Runs whether or not the commit worked, so the object is ready for another Create.
    Reset();
    return committed;
}

void OutputFile::Discard() {
    Reset();
}

bool WriteFileAtomically(const std::string& nativePath, std::string_view bytes, int* error) {
    OutputFile file;
    if (file.Create(nativePath)) {
        file.Write(bytes);
        if (file.Close())
            return true;
    }
    // file.error() still holds the cause here, whether Create or Close failed. On success *error
    // is not written.
    if (error != nullptr)
        *error = file.error();
    return false;
}

}  // namespace dumfr
