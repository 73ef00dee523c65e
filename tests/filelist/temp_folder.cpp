/*
 * Gives each TempFolder object its own randomly named folder, fills it on request and deletes it
 * in the destructor. Names stay UTF-8 strings outside and become std::filesystem paths inside,
 * through FsPath and NativeName. File, SparseFile and Folder all resolve their argument with
 * operator/.
 */
#include "temp_folder.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace dumfr::testing {

namespace fs = std::filesystem;

fs::path FsPath(const std::string& native) {
    return fs::path(std::u8string(native.begin(), native.end()));
}

std::string NativeName(const fs::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

TempFolder::TempFolder() {
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The modulus leaves out the closing zero of the array, so only its 36 visible characters
        // are drawn.
        static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string name = "dumfr_test_";
        for (int i = 0; i < 8; ++i)
            name += kChars[entropy() % (sizeof kChars - 1)];
        const fs::path p = fs::temp_directory_path() / name;
        std::error_code ec;
        // True only if this call made the folder; a name already taken leads to another attempt.
        if (fs::create_directory(p, ec)) {
            fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
            path_ = NativeName(p);
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder() {
    // Error codes replace exceptions here, because one leaving a destructor would end the program.
    std::error_code ec;
    const fs::path root = FsPath(path_);
    // Folders a test made unreadable must be opened again before they can be removed.
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Links are passed over, since permissions follows them and could change a folder outside.
        // The rights must be added before the increment, which is when the iterator enters the
        // folder.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(root, ec);
}

std::string TempFolder::operator/(const std::string& relative) const {
    return NativeName((FsPath(path_) / FsPath(relative)).make_preferred());
}

std::string TempFolder::File(const std::string& relative, const std::string& bytes) {
    const fs::path p = FsPath(*this / relative);
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return NativeName(p);
}

std::string TempFolder::SparseFile(const std::string& relative, int64_t size) {
    const std::string p = File(relative, "");
    std::error_code ec;
    fs::resize_file(FsPath(p), static_cast<uintmax_t>(size), ec);
    if (ec)
        throw std::runtime_error("cannot make a sparse file: " + ec.message());
    return p;
}

std::string TempFolder::Folder(const std::string& relative) {
    const fs::path p = FsPath(*this / relative);
    fs::create_directories(p);
    return NativeName(p);
}

}  // namespace dumfr::testing
