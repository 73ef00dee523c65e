/*
 * Creates a folder with a unique name for one test and deletes it with everything inside when the
 * object goes. The methods that create entries take paths relative to that folder, make the parent
 * folders as needed and return the full path.
 */
#include "temp_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace dumfr::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    // mkdtemp replaces the six X in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "dumfr_test_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The calls below report through `ec`, since an exception must not leave a destructor.
    std::error_code ec;
    // Folders a test made unreadable must be opened again before they can be removed.
    for (auto it = fs::recursive_directory_iterator(
             path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            // Done before the iterator moves on and tries to enter the folder. Links are left out
            // because the change would reach their target.
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::remove_all(path_, ec);
}

std::string TempFolder::File(const std::string& relative, const std::string& bytes) {
    const fs::path p = fs::path(path_) / relative;
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the bytes are in the file on
    // return.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

std::string TempFolder::SparseFile(const std::string& relative, int64_t size) {
    const std::string p = File(relative, "");
    int fd = ::open(p.c_str(), O_WRONLY);
    // Raises the length without writing data, so even 2 GB take up hardly any space where the file
    // system supports holes.
    if (fd < 0 || ::ftruncate(fd, size) != 0)
        throw std::runtime_error("ftruncate failed");
    ::close(fd);
    return p;
}

std::string TempFolder::Folder(const std::string& relative) {
    const fs::path p = fs::path(path_) / relative;
    fs::create_directories(p);
    return p.string();
}

}  // namespace dumfr::testing
