#include "generator/backfile.h"

#include <cerrno>
#include <optional>
#include <random>
#include <utility>

#include "base/number_text.h"

namespace dumfr {

std::string SystemScratchFolder() {
    return sys::ScratchFolder();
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
        const sys::FileHandle fd = sys::CreateScratchFile(path);
        if (fd != sys::kNoFile) {
            fd_ = fd;
            path_ = path;
            return true;
        }
        if (sys::LastError() != EEXIST) {
            return false;
        }
    }
    return false;
}

bool Backfile::Fill(const uint8_t* data, size_t size) {
    return sys::WriteAll(fd_, data, size);
}

sys::FileHandle Backfile::Release() {
    const sys::FileHandle fd = fd_;
    fd_ = sys::kNoFile;
    path_.clear();
    return fd;
}

void Backfile::Adopt(sys::FileHandle fd, std::string path) {
    Remove();
    fd_ = fd;
    path_ = std::move(path);
}

void Backfile::Remove() {
    if (fd_ != sys::kNoFile) {
        sys::Close(fd_);
        fd_ = sys::kNoFile;
        path_.clear();
    }
}

}  // namespace dumfr
