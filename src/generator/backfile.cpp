#include "generator/backfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <random>
#include <utility>

#include "base/number_text.h"

namespace dumfr {

std::string SystemScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

Backfile::~Backfile() {
    Remove();
}

bool Backfile::Create(const std::string& scratchFolder, const std::string& fileName,
                      RandomGenerator& random) {
    return Create(scratchFolder, fileName, DrawBackfileNumber(random));
}

bool Backfile::Create(const std::string& scratchFolder, const std::string& fileName,
                      uint32_t first) {
    Remove();
    const std::string folder = scratchFolder.empty() ? SystemScratchFolder() : scratchFolder;
    // The first number comes from the program's generator. A taken name is passed over with
    // numbers from elsewhere, so that the block ids of a seeded run stay the same however
    // crowded the folder is; the few tries bound the work when the folder is unusable.
    // Made only when a name is taken: setting it up costs more than the rest of a small file.
    std::optional<std::random_device> entropy;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const uint32_t number =
            attempt == 0 ? first : (entropy ? *entropy : entropy.emplace())() % 10000000;
        const std::string path = folder + Str(number) + fileName;
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            if (::unlink(path.c_str()) != 0) {
                // A name that can't be taken away again would outlive the run.
                ::close(fd);
                return false;
            }
            fd_ = fd;
            path_ = path;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool Backfile::Fill(const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int Backfile::Release() {
    const int fd = fd_;
    fd_ = -1;
    path_.clear();
    return fd;
}

void Backfile::Adopt(int fd, std::string path) {
    Remove();
    fd_ = fd;
    path_ = std::move(path);
}

void Backfile::Remove() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        path_.clear();
    }
}

}  // namespace dumfr
