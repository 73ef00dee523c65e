// What tests of packing ahead watch from outside: which files were read to their close, which
// names were made in a folder, and how many threads the process has.
#pragma once

#if defined(_WIN32)
#include <windows.h>
// After windows.h, on which it builds.
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "filelist/temp_folder.h"
#include "platform/system.h"

namespace dumfr::testing {

#if defined(_WIN32)

// Windows tells nobody that a file was closed, so this program's own calls are watched instead:
// the entries of CreateFileW and CloseHandle in its import table are led through the functions
// below, which note every handle opened for reading on a watched file and count its close. The
// platform layer opens and closes every file through them, on any thread; reads by other
// processes are not seen, and the tests make none.
namespace file_reads {

class Watcher {
  public:
    virtual void ClosedAfterReading(const std::string& path) = 0;

  protected:
    ~Watcher() = default;
};

// What the watched calls share. A slim lock and a condition variable of the system's own,
// which neither open nor close a handle, so the watched calls can take them.
struct Shared {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE closed = CONDITION_VARIABLE_INIT;
    // Watched files by identity, with the watcher and the path it watches them under.
    std::multimap<sys::FileId, std::pair<Watcher*, std::string>> watched;
    // Handles open for reading on watched files.
    std::multimap<HANDLE, std::pair<Watcher*, std::string>> open;
    // The watchers not yet gone, and how many they are: with none, the calls go straight on.
    std::set<Watcher*> live;
    std::atomic<size_t> watchers{0};
    bool installed = false;
    bool failed = false;
};

inline Shared& TheShared() {
    static Shared shared;
    return shared;
}

using CreateFileWCall = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                        HANDLE);
using CloseHandleCall = BOOL(WINAPI*)(HANDLE);
inline CreateFileWCall g_createFileW = nullptr;
inline CloseHandleCall g_closeHandle = nullptr;

inline HANDLE WINAPI WatchedCreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                        LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                        DWORD flags, HANDLE model) {
    const HANDLE file = g_createFileW(name, access, share, security, disposition, flags, model);
    constexpr DWORD kReads = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;
    constexpr DWORD kWrites = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
    Shared& shared = TheShared();
    if (file == INVALID_HANDLE_VALUE || (access & kReads) == 0 || (access & kWrites) != 0 ||
        shared.watchers.load() == 0) {
        return file;
    }
    const DWORD error = ::GetLastError();
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(file, &info)) {
        const sys::FileId id{info.dwVolumeSerialNumber,
                             (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
        ::AcquireSRWLockExclusive(&shared.lock);
        const auto [first, end] = shared.watched.equal_range(id);
        for (auto it = first; it != end; ++it) {
            shared.open.emplace(file, it->second);
        }
        ::ReleaseSRWLockExclusive(&shared.lock);
    }
    ::SetLastError(error);
    return file;
}

inline BOOL WINAPI WatchedCloseHandle(HANDLE handle) {
    Shared& shared = TheShared();
    if (shared.watchers.load() == 0) {
        return g_closeHandle(handle);
    }
    std::vector<std::pair<Watcher*, std::string>> closing;
    ::AcquireSRWLockExclusive(&shared.lock);
    const auto [first, end] = shared.open.equal_range(handle);
    for (auto it = first; it != end; ++it) {
        closing.push_back(std::move(it->second));
    }
    shared.open.erase(first, end);
    ::ReleaseSRWLockExclusive(&shared.lock);
    const BOOL closed = g_closeHandle(handle);
    const DWORD error = ::GetLastError();
    if (!closing.empty()) {
        ::AcquireSRWLockExclusive(&shared.lock);
        for (auto& [watcher, path] : closing) {
            if (shared.live.count(watcher) > 0) {
                watcher->ClosedAfterReading(path);
            }
        }
        ::ReleaseSRWLockExclusive(&shared.lock);
        ::WakeAllConditionVariable(&shared.closed);
    }
    ::SetLastError(error);
    return closed;
}

// Leads this program's calls of `function` of kernel32.dll to `replacement`; gives the function
// called before, or nullptr when the program does not import it.
inline void* ReplaceImport(const char* function, void* replacement) {
    auto* base = reinterpret_cast<uint8_t*>(::GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* module =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         module->Name != 0; ++module) {
        if (::lstrcmpiA(reinterpret_cast<const char*>(base + module->Name), "kernel32.dll") != 0 ||
            module->OriginalFirstThunk == 0) {
            continue;
        }
        const auto* names =
            reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) {
                continue;
            }
            DWORD was = 0;
            if (!::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                                  &was)) {
                return nullptr;
            }
            void* const before = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
            return before;
        }
    }
    return nullptr;
}

// Leads the calls through the functions above from the first watch on, for good.
inline bool Install() {
    Shared& shared = TheShared();
    if (!shared.installed && !shared.failed) {
        g_createFileW = reinterpret_cast<CreateFileWCall>(
            ReplaceImport("CreateFileW", reinterpret_cast<void*>(&WatchedCreateFileW)));
        g_closeHandle = reinterpret_cast<CloseHandleCall>(
            ReplaceImport("CloseHandle", reinterpret_cast<void*>(&WatchedCloseHandle)));
        shared.installed = g_createFileW != nullptr && g_closeHandle != nullptr;
        shared.failed = !shared.installed;
    }
    return shared.installed;
}

}  // namespace file_reads

// Tells which of the watched files some reader in this process has closed after opening them
// for reading.
class FileReads : private file_reads::Watcher {
  public:
    FileReads() = default;
    ~FileReads() {
        file_reads::Shared& shared = file_reads::TheShared();
        ::AcquireSRWLockExclusive(&shared.lock);
        shared.live.erase(this);
        shared.watchers = shared.live.size();
        for (auto it = shared.watched.begin(); it != shared.watched.end();) {
            it = it->second.first == this ? shared.watched.erase(it) : std::next(it);
        }
        for (auto it = shared.open.begin(); it != shared.open.end();) {
            it = it->second.first == this ? shared.open.erase(it) : std::next(it);
        }
        ::ReleaseSRWLockExclusive(&shared.lock);
    }
    FileReads(const FileReads&) = delete;
    FileReads& operator=(const FileReads&) = delete;

    bool Watch(const std::string& path) {
        sys::Status status;
        if (!file_reads::Install() || !sys::PathStatus(path, status) ||
            status.id == sys::FileId{}) {
            return false;
        }
        file_reads::Shared& shared = file_reads::TheShared();
        ::AcquireSRWLockExclusive(&shared.lock);
        shared.live.insert(this);
        shared.watchers = shared.live.size();
        shared.watched.emplace(status.id, std::pair<Watcher*, std::string>(this, path));
        ::ReleaseSRWLockExclusive(&shared.lock);
        return true;
    }

    // Every watched file closed after reading so far.
    std::set<std::string> Closed() {
        file_reads::Shared& shared = file_reads::TheShared();
        std::set<std::string> names;
        ::AcquireSRWLockExclusive(&shared.lock);
        for (const auto& [path, count] : closed_) {
            names.insert(path);
        }
        ::ReleaseSRWLockExclusive(&shared.lock);
        return names;
    }

    // How often `path` was closed after reading so far.
    int Count(const std::string& path) {
        file_reads::Shared& shared = file_reads::TheShared();
        ::AcquireSRWLockExclusive(&shared.lock);
        const int count = CountLocked(path);
        ::ReleaseSRWLockExclusive(&shared.lock);
        return count;
    }

    // Waits up to `timeout` for `path` to have been closed after reading `times` times.
    bool WaitFor(const std::string& path, std::chrono::milliseconds timeout, int times = 1) {
        file_reads::Shared& shared = file_reads::TheShared();
        const auto end = std::chrono::steady_clock::now() + timeout;
        ::AcquireSRWLockExclusive(&shared.lock);
        bool reached = CountLocked(path) >= times;
        while (!reached) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            ::SleepConditionVariableSRW(&shared.closed, &shared.lock,
                                        static_cast<DWORD>(left.count()), 0);
            reached = CountLocked(path) >= times;
        }
        ::ReleaseSRWLockExclusive(&shared.lock);
        return reached;
    }

    // Forgets what was seen.
    void Reset() {
        file_reads::Shared& shared = file_reads::TheShared();
        ::AcquireSRWLockExclusive(&shared.lock);
        closed_.clear();
        ::ReleaseSRWLockExclusive(&shared.lock);
    }

  private:
    // Called with the shared lock held.
    void ClosedAfterReading(const std::string& path) override { ++closed_[path]; }
    int CountLocked(const std::string& path) const {
        const auto it = closed_.find(path);
        return it == closed_.end() ? 0 : it->second;
    }

    std::map<std::string, int> closed_;
};

// The names made in a folder, from the watch's start on, however soon they went again.
class FolderCreations {
  public:
    explicit FolderCreations(const std::string& folder)
        : folder_(folder),
          dir_(::CreateFileW(FsPath(folder).c_str(), FILE_LIST_DIRECTORY,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                             nullptr)),
          event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          buffer_(16384) {
        watching_ = dir_ != INVALID_HANDLE_VALUE && event_ != nullptr && Ask();
    }
    ~FolderCreations() {
        if (asked_) {
            ::CancelIoEx(dir_, &overlapped_);
            DWORD size = 0;
            ::GetOverlappedResult(dir_, &overlapped_, &size, TRUE);
        }
        if (dir_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(dir_);
        }
        if (event_ != nullptr) {
            ::CloseHandle(event_);
        }
    }
    FolderCreations(const FolderCreations&) = delete;
    FolderCreations& operator=(const FolderCreations&) = delete;

    bool watching() const { return watching_; }

    // Every name made so far, as often as it was made.
    std::multiset<std::string> Names() {
        if (!watching_) {
            return names_;
        }
        // The system may tell of a name some time after it was made. A name made now comes
        // after every earlier one: once it is told, so are they.
        const std::string mark =
            "~mark" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++marks_);
        const HANDLE file = ::CreateFileW(
            FsPath(folder_ + "\\" + mark).c_str(), GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE) << "a mark in " << folder_;
        bool marked = file == INVALID_HANDLE_VALUE;
        if (!marked) {
            ::CloseHandle(file);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (asked_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            const DWORD wait = marked ? 0 : static_cast<DWORD>(std::max<int64_t>(left.count(), 0));
            if (::WaitForSingleObject(event_, wait) != WAIT_OBJECT_0) {
                break;
            }
            DWORD size = 0;
            asked_ = false;
            if (!::GetOverlappedResult(dir_, &overlapped_, &size, FALSE)) {
                ADD_FAILURE() << "the names made in " << folder_ << " can't be had";
                break;
            }
            if (size == 0) {
                ADD_FAILURE() << "more names were made in " << folder_ << " than could be told";
            }
            for (size_t at = 0; size > 0;) {
                const auto* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(
                    reinterpret_cast<const char*>(buffer_.data()) + at);
                if (change->Action == FILE_ACTION_ADDED) {
                    const std::string name = NativeName(std::filesystem::path(
                        std::wstring(change->FileName, change->FileNameLength / sizeof(wchar_t))));
                    if (name == mark) {
                        marked = true;
                    } else {
                        names_.insert(name);
                    }
                }
                if (change->NextEntryOffset == 0) {
                    break;
                }
                at += change->NextEntryOffset;
            }
            if (!Ask()) {
                break;
            }
        }
        EXPECT_TRUE(marked) << "the names made in " << folder_ << " were not all told";
        return names_;
    }

  private:
    bool Ask() {
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = event_;
        ::ResetEvent(event_);
        asked_ = ::ReadDirectoryChangesW(
                     dir_, buffer_.data(), static_cast<DWORD>(buffer_.size() * sizeof(DWORD)),
                     FALSE, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &overlapped_, nullptr) != 0;
        return asked_;
    }

    std::string folder_;
    HANDLE dir_;
    HANDLE event_;
    std::vector<DWORD> buffer_;  // aligned as the system's records must be
    OVERLAPPED overlapped_{};
    bool asked_ = false;
    bool watching_ = false;
    int marks_ = 0;
    std::multiset<std::string> names_;
};

// The number of this process's threads that pack ahead (they carry the name "dumfr pack").
inline int PackThreadCount() {
    // Windows 10 1607 and later only, like the naming: looked up, not linked.
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    static const auto get = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (get == nullptr || snapshot == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "the threads' names can't be had";
        if (snapshot != INVALID_HANDLE_VALUE) {
            ::CloseHandle(snapshot);
        }
        return -1;
    }
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != ::GetCurrentProcessId()) {
            continue;
        }
        const HANDLE thread =
            ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        if (thread == nullptr) {
            continue;
        }
        PWSTR name = nullptr;
        if (SUCCEEDED(get(thread, &name)) && name != nullptr) {
            count += std::wcscmp(name, L"dumfr pack") == 0;
            ::LocalFree(name);
        }
        ::CloseHandle(thread);
    }
    ::CloseHandle(snapshot);
    return count;
}

#else

// Tells which of the watched files some reader has closed after opening them for reading.
class FileReads {
  public:
    FileReads() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~FileReads() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileReads(const FileReads&) = delete;
    FileReads& operator=(const FileReads&) = delete;

    bool Watch(const std::string& path) {
        const int wd = ::inotify_add_watch(fd_, path.c_str(), IN_CLOSE_NOWRITE);
        if (wd < 0) {
            return false;
        }
        paths_[wd] = path;
        return true;
    }

    // Every watched file closed after reading so far.
    std::set<std::string> Closed() {
        Drain(0);
        std::set<std::string> names;
        for (const auto& [path, count] : closed_) {
            names.insert(path);
        }
        return names;
    }

    // How often `path` was closed after reading so far.
    int Count(const std::string& path) {
        Drain(0);
        const auto it = closed_.find(path);
        return it == closed_.end() ? 0 : it->second;
    }

    // Waits up to `timeout` for `path` to have been closed after reading `times` times.
    bool WaitFor(const std::string& path, std::chrono::milliseconds timeout, int times = 1) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (Count(path) < times) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            Drain(static_cast<int>(left.count()));
        }
        return true;
    }

    // Forgets what was seen.
    void Reset() {
        Drain(0);
        closed_.clear();
    }

  private:
    void Drain(int timeoutMs) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) {
            return;
        }
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof(buffer));
            if (n <= 0) {
                return;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (auto it = paths_.find(event->wd); it != paths_.end()) {
                    ++closed_[it->second];
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int fd_;
    std::map<int, std::string> paths_;
    std::map<std::string, int> closed_;
};

// The names made in a folder, from the watch's start on, however soon they went again.
class FolderCreations {
  public:
    explicit FolderCreations(const std::string& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE) >= 0;
    }
    ~FolderCreations() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FolderCreations(const FolderCreations&) = delete;
    FolderCreations& operator=(const FolderCreations&) = delete;

    bool watching() const { return watching_; }

    // Every name made so far, as often as it was made.
    std::multiset<std::string> Names() {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof(buffer));
            if (n <= 0) {
                return names_;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) {
                    names_.insert(event->name);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

  private:
    int fd_;
    bool watching_ = false;
    std::multiset<std::string> names_;
};

// The number of this process's threads that pack ahead (they carry the name "dumfr pack").
inline int PackThreadCount() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.') {
                continue;
            }
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            count += name == "dumfr pack";
        }
        ::closedir(dir);
    }
    return count;
}

#endif

// The same once it has become `expected`, or after `patience`. A thread that was joined may
// stay listed for a moment while the system takes it away, and a new one names itself first.
inline int PackThreadsOnceThere(
    int expected, std::chrono::milliseconds patience = std::chrono::milliseconds(500)) {
    const auto end = std::chrono::steady_clock::now() + patience;
    int count = PackThreadCount();
    while (count != expected && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = PackThreadCount();
    }
    return count;
}

}  // namespace dumfr::testing
