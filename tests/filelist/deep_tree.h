#pragma once

#if defined(_WIN32)
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/system.h"
#include "temp_folder.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#endif

#include <string>

namespace dumfr::testing {

#if defined(_WIN32)
// A chain of folders below `root`, each named by `name` and holding a file "f" of one byte,
// joined with the system's separator. Windows has no calls relative to an open folder, so the
// chain ends early where the system refuses a path that long. Returns the full path of the
// deepest folder made.
inline std::string MakeFolderChain(const std::string& root, const std::string& name, int levels) {
    std::string path = root;
    for (int i = 0; i < levels; ++i) {
        const std::string next = path + '\\' + name;
        std::error_code ec;
        std::filesystem::create_directory(FsPath(next), ec);
        if (ec)
            break;
        path = next;
        std::ofstream(FsPath(path + "\\f"), std::ios::binary) << 'x';
    }
    return path;
}

// Removes a folder with everything in it, however deep. Listed through the system layer:
// std::filesystem's walk of a folder fails beyond MAX_PATH here.
inline void RemoveTree(const std::string& path) {
    std::vector<std::string> names;
    sys::ListFolder(path, names);
    for (const std::string& name : names) {
        const std::string inner = path + '\\' + name;
        sys::Status status;
        if (sys::LinkStatus(inner, status) && status.kind == sys::Kind::kFolder)
            RemoveTree(inner);
        else
            sys::Remove(inner);
    }
    std::error_code ec;
    std::filesystem::remove(FsPath(path), ec);
}
#else

// A chain of folders below `root`, each named by `name` and holding a file "f" of one byte,
// built relative to open folders so that it may reach deeper than the longest path the system
// accepts. Returns the full path of the deepest folder (which may be too long to open).
inline std::string MakeFolderChain(const std::string& root, const std::string& name, int levels) {
    std::string path = root;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        ::mkdirat(fd, name.c_str(), 0755);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        path += "/" + name;
        if (fd >= 0) {
            const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (file >= 0) {
                (void)!::write(file, "x", 1);
                ::close(file);
            }
        }
    }
    if (fd >= 0)
        ::close(fd);
    return path;
}

// Removes everything below the open folder `fd` (and closes it), at any depth.
inline void RemoveBelow(int fd) {
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const int sub =
            ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
            RemoveBelow(sub);
            ::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

// Removes a folder with everything in it, however deep.
inline void RemoveTree(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        RemoveBelow(fd);
    ::rmdir(path.c_str());
}

#endif

}  // namespace dumfr::testing
