#include "base/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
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
    // Only a slash: a trailing backslash is part of the name.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty())
        return kPathNothing;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return kPathNothing;
    if (S_ISDIR(st.st_mode))
        return kPathFolder;
    return static_cast<int64_t>(st.st_size);
}

int64_t PathSize(std::string_view corePath) {
    return NativePathSize(ToNativePath(corePath));
}

int OpenForReading(const std::string& nativePath) {
    return ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

namespace {

template <typename Bytes>
ReadResult ReadInto(const std::string& path, Bytes& bytes) {
    bytes.clear();
    const int fd = OpenForReading(path);
    if (fd < 0)
        return {ReadFailure::kCannotOpen, errno};
    const auto fail = [fd](ReadFailure failure, int error) {
        ::close(fd);
        return ReadResult{failure, error};
    };
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return fail(ReadFailure::kReadError, errno);
    if (S_ISDIR(st.st_mode))
        return fail(ReadFailure::kFolder, 0);
    if (!S_ISREG(st.st_mode))
        return fail(ReadFailure::kNotRegular, 0);
    const auto size = static_cast<uint64_t>(st.st_size);
    try {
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
    while (got < bytes.size()) {
        const ssize_t n =
            ::read(fd, reinterpret_cast<char*>(bytes.data()) + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(ReadFailure::kReadError, errno);
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    ::close(fd);
    return {};
}

}  // namespace

ReadResult ReadWholeFile(const std::string& nativePath, std::string& bytes) {
    return ReadInto(nativePath, bytes);
}

ReadResult ReadWholeFile(const std::string& nativePath, std::vector<uint8_t>& bytes) {
    return ReadInto(nativePath, bytes);
}

std::string DescribeReadFailure(const std::string& path, const ReadResult& result) {
    switch (result.failure) {
        case ReadFailure::kNone:
            break;
        case ReadFailure::kCannotOpen:
        case ReadFailure::kReadError:
            return "cannot read " + path + ": " + std::strerror(result.error);
        case ReadFailure::kFolder:
            return path + " is a folder, not a file";
        case ReadFailure::kNotRegular:
            return path + " is not a regular file (a pipe or a device); only files are read";
        case ReadFailure::kOutOfMemory:
            return "not enough memory to read " + path;
    }
    return {};
}

namespace {

constexpr int kMaxLinkHops = 40;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a name stands for once symbolic links in its last part are followed, so that the
// file a link leads to is replaced and the link stays. A loop of links ends at the last name
// reached; replacing it then fails like any other name that can't be written.
std::string FollowLinks(std::string path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<size_t>(n) >= to.size())
            return path;
        to.resize(static_cast<size_t>(n));
        if (to[0] != '/') {
            const size_t slash = path.rfind('/');
            if (slash != std::string::npos)
                to = path.substr(0, slash + 1) + to;
        }
        path = to;
    }
    return path;
}

// The process's umask without changing it, which another thread could otherwise see.
mode_t CurrentUmask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                found = true;
                break;
            }
        }
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

std::string RandomSuffix() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device entropy;
    std::string suffix(8, 'x');
    for (char& c : suffix)
        c = kChars[entropy() % (sizeof kChars - 1)];
    return suffix;
}

}  // namespace

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Reset() {
    fd_ = -1;
    completed_ = false;
    inPlace_ = false;
    unnamed_ = false;
    target_.clear();
    tempPath_.clear();
    used_ = 0;
    written_ = 0;
    writtenBack_ = 0;
}

void OutputFile::Fail(int error) {
    if (!failed_) {
        failed_ = true;
        error_ = error;
    }
}

bool OutputFile::Create(const std::string& nativePath) {
    Discard();
    failed_ = false;
    error_ = 0;
    target_ = FollowLinks(nativePath);
    struct stat st;
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    // A file its owner made read-only is not replaced behind their back.
    if (exists && S_ISREG(st.st_mode) && ::access(target_.c_str(), W_OK) != 0) {
        Fail(errno);
        Reset();
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            Fail(EISDIR);
            Reset();
            return false;
        }
        // Not blocking, so a pipe without a reader fails at once instead of hanging.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) {
            Fail(errno);
            Reset();
            return false;
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        inPlace_ = true;
        return true;
    }
    const std::string folder = FolderOf(target_);
    // An unnamed file leaves nothing behind when the process is killed before it is done; the
    // kernel applies the umask to its mode as for any new file.
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        unnamed_ = true;
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        Fail(errno);
        Reset();
        return false;
    }
    // A file system without unnamed files: a hidden name of our own beside the target.
    tempPath_ = folder + "/." + NameOf(target_) + ".XXXXXX";
    fd_ = ::mkostemp(tempPath_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        Fail(errno);
        Reset();
        return false;
    }
    // mkstemp makes the file private; it gets the mode any new file gets.
    if (::fchmod(fd_, 0666 & ~CurrentUmask()) != 0) {
        Fail(errno);
        Discard();
        return false;
    }
    return true;
}

void OutputFile::WriteAll(const char* data, size_t size) {
    while (size > 0 && !failed_) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Fail(n < 0 ? errno : ENOSPC);
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
        written_ += static_cast<uint64_t>(n);
    }
    StartWriteback();
}

void OutputFile::StartWriteback() {
#if defined(__linux__)
    // A few megabytes at a time: the disk works while the rest is made, instead of all of it
    // waiting for the sync. Failures show at the sync.
    constexpr uint64_t kWritebackStep = uint64_t{4} << 20;
    if (!inPlace_ && !failed_ && written_ - writtenBack_ >= kWritebackStep) {
        ::sync_file_range(fd_, static_cast<off_t>(writtenBack_),
                          static_cast<off_t>(written_ - writtenBack_), SYNC_FILE_RANGE_WRITE);
        writtenBack_ = written_;
    }
#endif
}

void OutputFile::Flush() {
    if (used_ > 0) {
        WriteAll(buffer_, used_);
        used_ = 0;
    }
}

void OutputFile::Write(const void* data, size_t size) {
    if (fd_ < 0 || failed_) {
        Fail(fd_ < 0 ? EBADF : error_);
        return;
    }
    const char* p = static_cast<const char*>(data);
    if (used_ + size <= kBufferSize) {
        std::memcpy(buffer_ + used_, p, size);
        used_ += size;
        return;
    }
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

bool OutputFile::NameTheNewFile() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    const std::string base = FolderOf(target_) + "/." + NameOf(target_) + ".";
    for (int attempt = 0; attempt < 16 && tempPath_.empty(); ++attempt) {
        const std::string name = base + RandomSuffix();
        int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT)  // no /proc: needs the right to link by descriptor
            linked = ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        if (linked == 0) {
            tempPath_ = name;
        } else if (errno != EEXIST) {
            Fail(errno);
            return false;
        }
    }
    if (tempPath_.empty()) {
        Fail(EEXIST);
        return false;
    }
    return true;
}

bool OutputFile::Complete() {
    if (completed_)
        return !failed_;
    if (fd_ < 0) {
        Fail(EBADF);
        return false;
    }
    Flush();
    if (!failed_ && !inPlace_ && ::fsync(fd_) != 0)
        Fail(errno);
    if (!failed_ && unnamed_)
        NameTheNewFile();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        Fail(errno);
    completed_ = true;
    if (failed_ && !tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    return !failed_;
}

bool OutputFile::Close() {
    if (fd_ < 0 && !completed_) {
        Reset();
        return false;
    }
    bool committed = Complete();
    if (committed && !inPlace_) {
        if (::rename(tempPath_.c_str(), target_.c_str()) == 0) {
            tempPath_.clear();
            // The new name itself reaches the disk with the folder.
            const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        } else {
            Fail(errno);
            committed = false;
        }
    }
    // A file completed before a later failure still has its hidden name.
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    Reset();
    return committed;
}

void OutputFile::Discard() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    Reset();
}

bool WriteFileAtomically(const std::string& nativePath, std::string_view bytes, int* error) {
    OutputFile file;
    if (file.Create(nativePath)) {
        file.Write(bytes);
        if (file.Close())
            return true;
    }
    if (error != nullptr)
        *error = file.error();
    return false;
}

}  // namespace dumfr
