#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/system.h"

namespace dumfr::sys {

namespace {

int Fd(FileHandle file) {
    return static_cast<int>(file);
}

Kind KindOf(mode_t mode) {
    if (S_ISREG(mode))
        return Kind::kFile;
    if (S_ISDIR(mode))
        return Kind::kFolder;
    if (S_ISLNK(mode))
        return Kind::kLink;
    return Kind::kOther;
}

void Fill(const struct stat& st, Status& status) {
    status.kind = KindOf(st.st_mode);
    status.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    status.modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    status.changed = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    status.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool StatusBy(int (*look)(const char*, struct stat*), const std::string& path, Status& status) {
    status = {};
    struct stat st;
    if (look(path.c_str(), &st) != 0)
        return false;
    Fill(st, status);
    return true;
}

}  // namespace

std::string WorkingFolder() {
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(std::strlen(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE || buffer.size() > (size_t{1} << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

bool PathStatus(const std::string& path, Status& status) {
    return StatusBy(::stat, path, status);
}

bool LinkStatus(const std::string& path, Status& status) {
    return StatusBy(::lstat, path, status);
}

FileHandle OpenForReading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    return fd < 0 ? kNoFile : fd;
}

bool HandleStatus(FileHandle file, Status& status) {
    status = {};
    struct stat st;
    if (::fstat(Fd(file), &st) != 0)
        return false;
    Fill(st, status);
    return true;
}

int64_t Read(FileHandle file, void* buffer, size_t size) {
    for (;;) {
        const ssize_t n = ::read(Fd(file), buffer, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

bool WriteAll(FileHandle file, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(Fd(file), p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool Rewind(FileHandle file) {
    return ::lseek(Fd(file), 0, SEEK_SET) == 0;
}

bool Close(FileHandle file) {
    return ::close(Fd(file)) == 0;
}

FileHandle CreateNewFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return fd < 0 ? kNoFile : fd;
}

bool Remove(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool MakeFolders(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    const size_t slash = path.find_last_not_of('/') == std::string::npos
                             ? std::string::npos
                             : path.rfind('/', path.find_last_not_of('/'));
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash)))
        return false;
    if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return true;
        errno = ENOTDIR;
    }
    return false;
}

Listing ListFolder(const std::string& path, std::vector<std::string>& names, FileId* id) {
    names.clear();
    DIR* dir = ::opendir(path.empty() ? "/" : path.c_str());
    if (dir == nullptr)
        return Listing::kNotOpened;
    if (id != nullptr) {
        struct stat st;
        if (::fstat(::dirfd(dir), &st) != 0) {
            const int error = errno;
            ::closedir(dir);
            errno = error;
            return Listing::kNotOpened;
        }
        *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    errno = error;
    return error == 0 ? Listing::kWhole : Listing::kPart;
}

std::string ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

FileHandle CreateScratchFile(const std::string& path) {
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return kNoFile;
    // Used only through its descriptor from now on, so not even a killed process leaves it.
    if (::unlink(path.c_str()) != 0) {
        // A name that can't be taken away again would outlive the run.
        const int error = errno;
        ::close(fd);
        errno = error;
        return kNoFile;
    }
    return fd;
}

// ---- Replacing a file whole ----------------------------------------------------------------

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

// Links an unnamed file under a hidden name in the open folder `dir`; the name, or empty.
std::string NameUnnamed(int fd, int dir, int& error) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = TemporaryName("");
        int linked = ::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT)  // no /proc: needs the right to link by descriptor
            linked = ::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH);
        if (linked == 0)
            return name;
        if (errno != EEXIST) {
            error = errno;
            return {};
        }
    }
    error = EEXIST;
    return {};
}

}  // namespace

namespace {

// The replaced file's rights stay with the new one, as an editor keeps them: its mode, and for
// the super-user, who may give files away, its owner and group.
bool KeepRights(int fd, const struct stat& replaced) {
    if (::geteuid() == 0 && ::fchown(fd, replaced.st_uid, replaced.st_gid) != 0)
        return false;
    return ::fchmod(fd, replaced.st_mode & 07777) == 0;
}

}  // namespace

bool PendingFile::Create(const std::string& target) {
    Discard();
    error_ = 0;
    target_ = FollowLinks(target);
    struct stat st;
    if (::stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            return Abandon(EISDIR);
        // Not blocking, so a pipe without a reader fails at once instead of hanging.
        const int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return Abandon(errno);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        file_ = fd;
        inPlace_ = true;
        return true;
    }
#if defined(O_PATH)
    constexpr int kFolderOnly = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    constexpr int kFolderOnly = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    const int dir = ::open(FolderOf(target_).c_str(), kFolderOnly);
    if (dir < 0)
        return Abandon(errno);
    return CreateInFolder(dir, NameOf(target_));
}

bool PendingFile::CreateIn(const Folder& folder, const std::string& name) {
    Discard();
    error_ = 0;
    const int dir = ::fcntl(Fd(folder.handle()), F_DUPFD_CLOEXEC, 0);
    if (dir < 0)
        return Abandon(errno);
    return CreateInFolder(dir, name);
}

bool PendingFile::CreateInFolder(FileHandle folder, const std::string& name) {
    const int dir = Fd(folder);
    folder_ = folder;
    target_ = name;
    struct stat st;
    const bool exists = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return Abandon(S_ISDIR(st.st_mode) ? EISDIR : EEXIST);
    // A file its owner made read-only is not replaced behind their back.
    if (exists && ::faccessat(dir, name.c_str(), W_OK, AT_EACCESS) != 0)
        return Abandon(errno);
    // An unnamed file leaves nothing behind when the process is killed before it is done; the
    // kernel applies the umask to its mode as for any new file.
    int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        file_ = fd;
        unnamed_ = true;
    } else {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return Abandon(errno);
        // A file system without unnamed files: a hidden name of our own in the folder.
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            tempPath_ = TemporaryName("");
            fd = ::openat(dir, tempPath_.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) {
                tempPath_.clear();
                return Abandon(errno);
            }
        }
        if (fd < 0) {
            tempPath_.clear();
            return Abandon(EEXIST);
        }
        file_ = fd;
    }
    if (exists && !KeepRights(fd, st))
        return Abandon(errno);
    return true;
}

Folder::~Folder() {
    if (handle_ != kNoFile)
        ::close(Fd(handle_));
}

bool Folder::Open(const std::string& path) {
    if (handle_ != kNoFile)
        ::close(Fd(handle_));
    handle_ = kNoFile;
    const int fd =
        ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A link to a folder is no folder to write into.
        if (errno == ENOTDIR) {
            struct stat st;
            if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                errno = ELOOP;
        }
        return false;
    }
    handle_ = fd;
    path_ = path;
    return true;
}

bool Folder::LinkStatus(const std::string& name, Status& status) const {
    status = {};
    struct stat st;
    if (::fstatat(Fd(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    Fill(st, status);
    return true;
}

FileHandle Folder::OpenForReading(const std::string& name) const {
    const int fd = ::openat(Fd(handle_), name.c_str(),
                            O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    return fd < 0 ? kNoFile : fd;
}

void PendingFile::Written(uint64_t total) {
#if defined(__linux__)
    // A few megabytes at a time: the disk works while the rest is made, instead of all of it
    // waiting for the sync. Failures show at the sync.
    constexpr uint64_t kWritebackStep = uint64_t{4} << 20;
    if (!inPlace_ && file_ != kNoFile && total - writtenBack_ >= kWritebackStep) {
        ::sync_file_range(Fd(file_), static_cast<off_t>(writtenBack_),
                          static_cast<off_t>(total - writtenBack_), SYNC_FILE_RANGE_WRITE);
        writtenBack_ = total;
    }
#else
    (void)total;
#endif
}

bool PendingFile::Complete() {
    if (completed_)
        return error_ == 0;
    if (file_ == kNoFile)
        return Fail(EBADF);
    if (!inPlace_ && ::fsync(Fd(file_)) != 0)
        Fail(errno);
    if (error_ == 0 && unnamed_) {
        int error = 0;
        tempPath_ = NameUnnamed(Fd(file_), Fd(folder_), error);
        if (tempPath_.empty())
            Fail(error);
    }
    if (::close(Fd(file_)) != 0)
        Fail(errno);
    file_ = kNoFile;
    completed_ = true;
    if (error_ != 0 && !tempPath_.empty()) {
        ::unlinkat(Fd(folder_), tempPath_.c_str(), 0);
        tempPath_.clear();
    }
    return error_ == 0;
}

bool PendingFile::Commit() {
    if (!Complete())
        return false;
    if (inPlace_)
        return true;
    // Whatever stands under the name now, a link too, is replaced itself.
    if (::renameat(Fd(folder_), tempPath_.c_str(), Fd(folder_), target_.c_str()) != 0)
        return Fail(errno);
    tempPath_.clear();
    // The new name itself reaches the disk with the folder.
    const int sync = ::openat(Fd(folder_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sync >= 0) {
        ::fsync(sync);
        ::close(sync);
    }
    ::close(Fd(folder_));
    folder_ = kNoFile;
    return true;
}

void PendingFile::Discard() {
    if (file_ != kNoFile)
        ::close(Fd(file_));
    if (!tempPath_.empty())
        ::unlinkat(Fd(folder_), tempPath_.c_str(), 0);
    if (folder_ != kNoFile)
        ::close(Fd(folder_));
    Forget();
}

// ---- The machine ---------------------------------------------------------------------------

uint64_t PhysicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0)
        return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
}

int UsableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

void NameThisThread(const char* name) {
#if defined(__linux__)
    ::pthread_setname_np(::pthread_self(), name);
#else
    (void)name;
#endif
}

// ---- The console ---------------------------------------------------------------------------

namespace {

void (*g_onInterrupt)() = nullptr;

void OnSignal(int) {
    if (g_onInterrupt != nullptr)
        g_onInterrupt();
}

}  // namespace

void CatchInterrupts(void (*handler)()) {
    g_onInterrupt = handler;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);
}

FileHandle StandardInput() {
    return STDIN_FILENO;
}

FileHandle StandardOutput() {
    return STDOUT_FILENO;
}

bool ErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

std::vector<std::string> PrepareConsole(int argc, char** argv) {
    std::signal(SIGXFSZ, SIG_IGN);
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace dumfr::sys
