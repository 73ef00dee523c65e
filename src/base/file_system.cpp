#include "base/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

std::optional<std::string> ReadWholeFile(std::string_view corePath) {
    return ReadWholeNativeFile(ToNativePath(corePath));
}

bool WriteWholeFile(std::string_view corePath, std::string_view bytes) {
    return WriteWholeNativeFile(ToNativePath(corePath), bytes);
}

std::optional<std::string> ReadWholeNativeFile(const std::string& path) {
    // Non-blocking, so a pipe or device under the name cannot hang the program; only
    // regular files are read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    if (st.st_size > 0)
        bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

bool WriteWholeNativeFile(const std::string& nativePath, std::string_view bytes) {
    OutputFile file;
    if (!file.Create(nativePath))
        return false;
    file.Write(bytes);
    return file.Close();
}

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

constexpr size_t kOutputBufferSize = 1 << 16;

}  // namespace

OutputFile::~OutputFile() {
    Close();
}

bool OutputFile::Create(const std::string& nativePath) {
    Close();
    fd_ = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ok_ = fd_ >= 0;
    return ok_;
}

void OutputFile::Write(std::string_view bytes) {
    if (fd_ < 0)
        return;
    buffer_.append(bytes);
    if (buffer_.size() >= kOutputBufferSize)
        Flush();
}

void OutputFile::Flush() {
    if (fd_ >= 0 && ok_ && !WriteAll(fd_, buffer_))
        ok_ = false;
    buffer_.clear();
}

bool OutputFile::Close() {
    if (fd_ < 0)
        return false;
    Flush();
    if (::close(fd_) != 0)
        ok_ = false;
    fd_ = -1;
    return ok_;
}

}  // namespace dumfr
