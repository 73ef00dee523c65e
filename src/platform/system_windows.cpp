// Windows: every name goes to the "W" calls as UTF-16, every file is opened through the
// file API (so nothing is ever read in text mode), and errors become errno values.
// windows.h comes first: the other system headers build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/system.h"

namespace dumfr::sys {

namespace {

std::wstring Wide(const std::string& text) {
    if (text.empty())
        return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const wchar_t* text, size_t size) {
    if (size == 0)
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0,
                                        nullptr, nullptr);
    std::string narrow(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), narrow.data(), n, nullptr,
                          nullptr);
    return narrow;
}

std::string Narrow(const std::wstring& text) {
    return Narrow(text.data(), text.size());
}

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_NO_MORE_FILES:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
        case ERROR_PRIVILEGE_NOT_HELD:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_CANT_RESOLVE_FILENAME:
            return ELOOP;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_FILE_TOO_LARGE:
            return EFBIG;
        default:
            return EIO;
    }
}

// Takes the system's last error as errno; always false, for `return Failed();`.
bool Failed() {
    errno = ErrnoOf(::GetLastError());
    return false;
}

HANDLE Handle(FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

FileHandle FromHandle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int64_t Nanoseconds(const LARGE_INTEGER& time) {
    // 100 ns steps since 1601.
    constexpr int64_t kFrom1601To1970 = 116444736000000000;
    return (time.QuadPart - kFrom1601To1970) * 100;
}

int64_t Nanoseconds(const FILETIME& time) {
    LARGE_INTEGER t;
    t.LowPart = time.dwLowDateTime;
    t.HighPart = static_cast<LONG>(time.dwHighDateTime);
    return Nanoseconds(t);
}

Kind KindOf(DWORD attributes, bool asLink) {
    if (asLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return Kind::kLink;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::kFolder : Kind::kFile;
}

// Kind, size and times from what both of Windows' status queries tell.
void Fill(DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& lastWrite, bool asLink,
          Status& status) {
    status.kind = KindOf(attributes, asLink);
    if (status.kind == Kind::kFile)
        status.size = (uint64_t{sizeHigh} << 32) | sizeLow;
    status.modified = Nanoseconds(lastWrite);
    status.changed = status.modified;
}

bool StatusOfHandle(HANDLE handle, Status& status, bool asLink) {
    status = {};
    const DWORD type = ::GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR)
            return Failed();
        status.kind = Kind::kOther;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info))
        return Failed();
    Fill(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime, asLink,
         status);
    FILE_BASIC_INFO basic;
    if (::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        status.changed = Nanoseconds(basic.ChangeTime);
    status.id = {info.dwVolumeSerialNumber,
                 (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    return true;
}

bool StatusOfName(const std::string& path, Status& status, bool asLink) {
    status = {};
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;  // folders open too
    if (asLink)
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    const HANDLE handle = ::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                        nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A file another program holds without sharing still has its size and times; only
        // its identity is not to be had.
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (::GetLastError() != ERROR_SHARING_VIOLATION ||
            !::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data))
            return Failed();
        Fill(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime,
             asLink, status);
        return true;
    }
    const bool done = StatusOfHandle(handle, status, asLink);
    const int error = errno;
    ::CloseHandle(handle);
    errno = error;
    return done;
}

}  // namespace

std::string WorkingFolder() {
    const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
    if (n == 0)
        return {};
    std::wstring folder(n, L'\0');
    const DWORD got = ::GetCurrentDirectoryW(n, folder.data());
    if (got == 0 || got >= n)
        return {};
    folder.resize(got);
    return Narrow(folder);
}

bool PathStatus(const std::string& path, Status& status) {
    return StatusOfName(path, status, false);
}

bool LinkStatus(const std::string& path, Status& status) {
    return StatusOfName(path, status, true);
}

FileHandle OpenForReading(const std::string& path) {
    const HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        Failed();
    return FromHandle(handle);
}

bool HandleStatus(FileHandle file, Status& status) {
    return StatusOfHandle(Handle(file), status, false);
}

int64_t Read(FileHandle file, void* buffer, size_t size) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size, DWORD{1} << 30));
    DWORD got = 0;
    if (!::ReadFile(Handle(file), buffer, want, &got, nullptr)) {
        const DWORD error = ::GetLastError();
        // The writer of a pipe went away, or a folder was read: the end.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
            return 0;
        errno = ErrnoOf(error);
        return -1;
    }
    return got;
}

bool WriteAll(FileHandle file, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size, DWORD{1} << 30));
        DWORD put = 0;
        if (!::WriteFile(Handle(file), p, want, &put, nullptr))
            return Failed();
        if (put == 0) {
            errno = ENOSPC;
            return false;
        }
        p += put;
        size -= put;
    }
    return true;
}

bool Rewind(FileHandle file) {
    LARGE_INTEGER zero{};
    return ::SetFilePointerEx(Handle(file), zero, nullptr, FILE_BEGIN) != 0 || Failed();
}

bool Close(FileHandle file) {
    return ::CloseHandle(Handle(file)) != 0 || Failed();
}

FileHandle CreateNewFile(const std::string& path) {
    const HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        Failed();
    return FromHandle(handle);
}

bool Remove(const std::string& path) {
    return ::DeleteFileW(Wide(path).c_str()) != 0 || Failed();
}

bool MakeFolders(const std::string& path) {
    Status status;
    if (PathStatus(path, status)) {
        if (status.kind == Kind::kFolder)
            return true;
        errno = ENOTDIR;
        return false;
    }
    size_t end = path.size();
    while (end > 0 && IsSeparator(path[end - 1]))
        --end;
    const size_t slash = LastSeparator(std::string_view(path).substr(0, end));
    // Up to a drive ("C:") or a share, which are never made.
    if (slash != std::string::npos && slash > 0 && path[slash - 1] != ':' &&
        !MakeFolders(path.substr(0, slash)))
        return false;
    if (::CreateDirectoryW(Wide(path).c_str(), nullptr) ||
        ::GetLastError() == ERROR_ALREADY_EXISTS) {
        if (PathStatus(path, status) && status.kind == Kind::kFolder)
            return true;
        errno = ENOTDIR;
        return false;
    }
    return Failed();
}

Listing ListFolder(const std::string& path, std::vector<std::string>& names, FileId* id) {
    names.clear();
    Status status;
    if (!PathStatus(path, status))
        return Listing::kNotOpened;
    if (status.kind != Kind::kFolder) {
        errno = ENOTDIR;
        return Listing::kNotOpened;
    }
    if (id != nullptr)
        *id = status.id;
    std::string pattern = path;
    if (pattern.empty() || !IsSeparator(pattern.back()))
        pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileExW(Wide(pattern).c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        // A drive's root may hold nothing at all, not even "." and "..".
        if (::GetLastError() == ERROR_FILE_NOT_FOUND)
            return Listing::kWhole;
        Failed();
        return Listing::kNotOpened;
    }
    int error = 0;
    for (;;) {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(Narrow(name));
        if (!::FindNextFileW(find, &entry)) {
            if (::GetLastError() != ERROR_NO_MORE_FILES)
                error = ErrnoOf(::GetLastError());
            break;
        }
    }
    ::FindClose(find);
    std::sort(names.begin(), names.end());
    errno = error;
    return error == 0 ? Listing::kWhole : Listing::kPart;
}

std::string ScratchFolder() {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
    std::string folder = n > 0 && n <= MAX_PATH + 1 ? Narrow(buffer, n) : std::string(".\\");
    if (!IsSeparator(folder.back()))
        folder += '\\';
    return folder;
}

FileHandle CreateScratchFile(const std::string& path) {
    // Never an existing name; gone when the last handle is closed, even if the process dies.
    const HANDLE handle =
        ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        Failed();
    return FromHandle(handle);
}

// ---- Replacing a file whole ----------------------------------------------------------------

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = LastSeparator(path);
    if (slash == std::string::npos)
        return ".";
    if (slash == 0 || (slash == 2 && path[1] == ':'))
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool PendingFile::Create(const std::string& target) {
    Discard();
    error_ = 0;
    target_ = target;
    // Windows would drop a trailing dot, or write to a device instead of a file.
    if (!WhyNotAWindowsName(NameOf(target_)).empty())
        return Abandon(kNameWindowsCannotHold);
    const std::wstring wideTarget = Wide(target_);
    const HANDLE existing =
        ::CreateFileW(wideTarget.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (existing != INVALID_HANDLE_VALUE) {
        Status status;
        const bool known = StatusOfHandle(existing, status, false);
        BY_HANDLE_FILE_INFORMATION info{};
        const bool readOnly = known && status.kind == Kind::kFile &&
                              ::GetFileInformationByHandle(existing, &info) &&
                              (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        ::CloseHandle(existing);
        if (!known)
            return Abandon(errno);
        if (status.kind == Kind::kFolder)
            return Abandon(EISDIR);
        // A file its owner made read-only is not replaced behind their back.
        if (readOnly)
            return Abandon(EACCES);
        if (status.kind == Kind::kOther) {
            // A device such as NUL or a pipe: written where it is.
            const HANDLE device = ::CreateFileW(wideTarget.c_str(), GENERIC_WRITE, kShareAll,
                                                nullptr, OPEN_EXISTING, 0, nullptr);
            if (device == INVALID_HANDLE_VALUE) {
                Failed();
                return Abandon(errno);
            }
            file_ = FromHandle(device);
            inPlace_ = true;
            return true;
        }
    } else {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)
            return Abandon(ErrnoOf(error));
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = TemporaryName(FolderOf(target_));
        const HANDLE handle = ::CreateFileW(Wide(name).c_str(), GENERIC_WRITE | DELETE,
                                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file_ = FromHandle(handle);
            tempPath_ = name;
            // Marked for deletion until it is put in place: the system removes it when the
            // handle goes, so not even a killed process leaves a half-written file behind.
            FILE_DISPOSITION_INFO disposition{TRUE};
            unnamed_ = ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                                    sizeof disposition) != 0;
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return Abandon(ErrnoOf(error));
    }
    return Abandon(EEXIST);
}

bool PendingFile::CreateIn(const Folder& folder, const std::string& name) {
    // The folder can't be moved while it is held; whatever stands under the name at the end,
    // a link too, is replaced itself by the move.
    Status status;
    const std::string target = folder.path() + "\\" + name;
    if (LinkStatus(target, status) && status.kind == Kind::kLink) {
        Discard();
        error_ = EEXIST;
        return false;
    }
    return Create(target);
}

Folder::~Folder() {
    if (handle_ != kNoFile)
        ::CloseHandle(Handle(handle_));
}

bool Folder::Open(const std::string& path) {
    if (handle_ != kNoFile)
        ::CloseHandle(Handle(handle_));
    handle_ = kNoFile;
    // Without FILE_SHARE_DELETE nobody can move or remove the folder while it is held.
    const HANDLE handle =
        ::CreateFileW(Wide(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Failed();
    Status status;
    if (!StatusOfHandle(handle, status, true) || status.kind != Kind::kFolder) {
        errno = status.kind == Kind::kLink ? ELOOP : ENOTDIR;
        ::CloseHandle(handle);
        return false;
    }
    handle_ = FromHandle(handle);
    path_ = path;
    while (path_.size() > 1 && IsSeparator(path_.back()) && path_[path_.size() - 2] != ':')
        path_.pop_back();
    return true;
}

bool Folder::LinkStatus(const std::string& name, Status& status) const {
    return sys::LinkStatus(path_ + "\\" + name, status);
}

FileHandle Folder::OpenForReading(const std::string& name) const {
    const HANDLE handle =
        ::CreateFileW(Wide(path_ + "\\" + name).c_str(), GENERIC_READ, kShareAll, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Failed();
        return kNoFile;
    }
    Status status;
    if (!StatusOfHandle(handle, status, true) || status.kind == Kind::kLink) {
        ::CloseHandle(handle);
        errno = ELOOP;
        return kNoFile;
    }
    return FromHandle(handle);
}

void PendingFile::Written(uint64_t) {}

bool PendingFile::Complete() {
    if (completed_)
        return error_ == 0;
    if (file_ == kNoFile)
        return Fail(EBADF);
    // The handle stays open until Commit: closing it now would delete the file.
    if (!inPlace_ && !::FlushFileBuffers(Handle(file_))) {
        Failed();
        Fail(errno);
    }
    completed_ = true;
    if (error_ != 0)
        Discard();
    return error_ == 0;
}

bool PendingFile::Commit() {
    if (!Complete())
        return false;
    if (unnamed_) {
        // Kept from now on. A process killed before the move below leaves this complete
        // copy under its hidden name; that is the only moment it can.
        FILE_DISPOSITION_INFO disposition{FALSE};
        if (!::SetFileInformationByHandle(Handle(file_), FileDispositionInfo, &disposition,
                                          sizeof disposition)) {
            Failed();
            Fail(errno);
            Discard();
            return false;
        }
        unnamed_ = false;
    }
    const bool closed = ::CloseHandle(Handle(file_)) != 0 || Failed();
    file_ = kNoFile;
    if (!closed) {
        Fail(errno);
        Discard();
        return false;
    }
    if (!inPlace_) {
        // The old file stays whole until the new one has taken its name.
        if (!::MoveFileExW(Wide(tempPath_).c_str(), Wide(target_).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            Failed();
            Fail(errno);
            Discard();
            return false;
        }
        tempPath_.clear();
    }
    return true;
}

void PendingFile::Discard() {
    if (file_ != kNoFile)
        ::CloseHandle(Handle(file_));
    // A file marked for deletion is gone with its handle.
    if (!tempPath_.empty() && !unnamed_)
        ::DeleteFileW(Wide(tempPath_).c_str());
    Forget();
}

// ---- The machine ---------------------------------------------------------------------------

uint64_t PhysicalMemory() {
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    return ::GlobalMemoryStatusEx(&memory) ? memory.ullTotalPhys : 0;
}

int UsableCores() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return __builtin_popcountll(static_cast<unsigned long long>(process));
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

void NameThisThread(const char* name) {
    // Windows 10 1607 and later only: looked up, not linked.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set != nullptr)
        set(::GetCurrentThread(), Wide(name).c_str());
}

// ---- The console ---------------------------------------------------------------------------

namespace {

void (*g_onInterrupt)() = nullptr;

BOOL WINAPI OnControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            if (g_onInterrupt != nullptr)
                g_onInterrupt();
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void CatchInterrupts(void (*handler)()) {
    g_onInterrupt = handler;
    ::SetConsoleCtrlHandler(OnControl, TRUE);
}

FileHandle StandardInput() {
    return reinterpret_cast<FileHandle>(::GetStdHandle(STD_INPUT_HANDLE));
}

FileHandle StandardOutput() {
    return reinterpret_cast<FileHandle>(::GetStdHandle(STD_OUTPUT_HANDLE));
}

bool ErrorIsTerminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::vector<std::string> PrepareConsole(int argc, char** argv) {
    // Output is the same bytes as on other systems: no "\r" before every "\n".
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    ::SetConsoleOutputCP(CP_UTF8);
    // The progress bar redraws its line with terminal sequences.
    DWORD mode = 0;
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (::GetConsoleMode(err, &mode))
        ::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr || count != argc) {
        if (wide != nullptr)
            ::LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i)
        args.push_back(Narrow(wide[i], std::wcslen(wide[i])));
    ::LocalFree(wide);
    return args;
}

}  // namespace dumfr::sys
