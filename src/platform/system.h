#pragma once

// The one place that speaks to the operating system. Everything above it is portable: names
// are UTF-8 here on every system (the Windows side turns them into UTF-16 for the "W" calls),
// files are always binary, and failures are told as errno values (the Windows side maps its
// own error codes onto them), so that messages read the same on both systems.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dumfr::sys {

// ---- Names ---------------------------------------------------------------------------------

#if defined(_WIN32)
// Windows separates folders with both '\' and '/', and joins them with '\'.
inline constexpr char kSeparator = '\\';
inline constexpr bool kBackslashSeparates = true;
#else
// Here only '/' separates folders: a backslash is an ordinary character of a name.
inline constexpr char kSeparator = '/';
inline constexpr bool kBackslashSeparates = false;
#endif

inline constexpr bool IsSeparator(char c) {
    return c == '/' || (kBackslashSeparates && c == '\\');
}

// Where the last separator of `path` stands, or npos.
size_t LastSeparator(std::string_view path);

// Whether `path` names the same place from any working folder: "/x" here; "C:\x", "C:/x",
// "\\server\share\x" and "\\?\..." on Windows.
bool IsAbsolute(std::string_view path);

// The working folder, without a trailing separator (but for a root); empty when unknown.
std::string WorkingFolder();

// `path` made absolute against the working folder; "." and empty parts dropped, ".." kept.
std::string AbsolutePath(const std::string& path);

// Why Windows could not hold `name` as the name of one file in a folder: a character it
// forbids (\ / : * ? " < > | or a control character), a device name (CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9, with any extension) or a trailing dot or space. Empty when it can.
// The same answer on every system, since the files may be written out on Windows later.
std::string WhyNotAWindowsName(std::string_view name);

// ---- Errors --------------------------------------------------------------------------------

// The errno value of the last failure of a call here, on this thread.
int LastError();
// A failure of our own beside the errno values: a file to be made under a name that Windows
// cannot hold (see WhyNotAWindowsName), which it would make under another name or not at all.
inline constexpr int kNameWindowsCannotHold = 0x10001;
// The system's words for an errno value.
std::string ErrorText(int error);

// ---- Status of a file ----------------------------------------------------------------------

enum class Kind : uint8_t {
    kNone,  // nothing of that name
    kFile,  // a regular file
    kFolder,
    kLink,   // only from LinkStatus: a symbolic link or another reparse point
    kOther,  // a pipe, a device or a socket
};

// What makes a file the same file under any of its names: device and inode here, the volume
// serial number and the file index on Windows. All zero when it can't be had (a file that
// another program holds without sharing, on Windows).
struct FileId {
    uint64_t volume = 0;
    uint64_t file = 0;
    friend auto operator<=>(const FileId&, const FileId&) = default;
};

struct Status {
    Kind kind = Kind::kNone;
    uint64_t size = 0;
    int64_t modified = 0;  // nanoseconds since 1970
    int64_t changed = 0;   // the status change here; the last change of any kind on Windows
    FileId id;
};

// False, with LastError set, when the path can't be looked up (ENOENT: nothing of that
// name). Links are followed.
bool PathStatus(const std::string& path, Status& status);
// The same without following a link in the last part of the path.
bool LinkStatus(const std::string& path, Status& status);

// ---- Open files ----------------------------------------------------------------------------

// A descriptor here, a HANDLE on Windows; never negative while open.
using FileHandle = intptr_t;
inline constexpr FileHandle kNoFile = -1;

// Opens for reading without blocking: a pipe with no writer or a device answers at once
// instead of hanging. kNoFile with LastError set when it cannot be opened. A folder can be
// opened too, so that its status tells what it is.
FileHandle OpenForReading(const std::string& path);
bool HandleStatus(FileHandle file, Status& status);
// Up to `size` bytes from the current position: 0 at the end, -1 on a failure.
int64_t Read(FileHandle file, void* buffer, size_t size);
// Every byte or false; a write of nothing counts as a full disk.
bool WriteAll(FileHandle file, const void* data, size_t size);
bool Rewind(FileHandle file);
// False when closing tells of a failure (a write that could not be finished).
bool Close(FileHandle file);

// A new file of that name for writing, never an existing one (EEXIST) nor through a link.
FileHandle CreateNewFile(const std::string& path);
// Removes a file's name; false with LastError set when it can't.
bool Remove(const std::string& path);
// Makes a folder and the folders above it that are missing; true when it stands afterwards.
bool MakeFolders(const std::string& path);

// The names in a folder, without "." and "..", sorted bytewise so that a folder is read in
// the same order on every system. `id` (when given) is the folder's identity.
enum class Listing {
    kWhole,
    kNotOpened,  // nothing listed; LastError tells why
    kPart,       // reading failed after the names listed; LastError tells why
};
Listing ListFolder(const std::string& path, std::vector<std::string>& names, FileId* id = nullptr);

// ---- Scratch files -------------------------------------------------------------------------

// The user's temporary folder with a trailing separator: TMPDIR or /tmp here, GetTempPath on
// Windows (where the root of drive C: is not writable for normal users).
std::string ScratchFolder();

// A new file of exactly that name, readable by the user alone, that disappears when it is
// closed (or when the process ends). An existing name is never followed or replaced: the
// call fails with EEXIST.
FileHandle CreateScratchFile(const std::string& path);

// ---- A folder held open ---------------------------------------------------------------------

// A folder opened once, in which names are looked up, read and replaced: the folder stays the
// one opened even when its name is moved or replaced by a link meanwhile (here every look-up is
// relative to the open folder; on Windows the folder can't be moved while it is held), and no
// name in it is followed as a link.
class Folder {
  public:
    Folder() = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    // False with LastError set when `path` is no folder, or is a link (ELOOP).
    bool Open(const std::string& path);
    const std::string& path() const { return path_; }
    FileHandle handle() const { return handle_; }

    // The status of `name` in the folder, a link as a link (kLink). False with LastError set
    // when it can't be had (ENOENT: nothing of that name).
    bool LinkStatus(const std::string& name, Status& status) const;
    // Opens `name` in the folder for reading without following a link (ELOOP) and without
    // blocking.
    FileHandle OpenForReading(const std::string& name) const;

  private:
    FileHandle handle_ = kNoFile;
    std::string path_;
};

// ---- Replacing a file whole ----------------------------------------------------------------

// A new file written beside its target that takes the target's place whole or not at all.
// Until Commit succeeds the target stays exactly as it was; Discard or the destructor leave
// nothing behind, and neither does a killed process (but for the moment of the final rename on
// Windows). Here a symbolic link as target is followed: the file it leads to is replaced and
// the link stays. A device or a pipe can't be replaced and is written in place.
class PendingFile {
  public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() { Discard(); }

    // False with error() set when no file can be made for the target (no such folder, no
    // room, no right, a read-only target, or the target is a folder).
    bool Create(const std::string& target);
    // The same for `name` in an open folder: the new file is made there and put in place
    // there, and whatever then stands under `name`, a link too, is replaced itself. The folder
    // must stay open until Commit.
    bool CreateIn(const Folder& folder, const std::string& name);
    FileHandle handle() const { return file_; }
    bool in_place() const { return inPlace_; }
    int error() const { return error_; }

    // Every byte written so far is handed to the file; the disk may start on them.
    void Written(uint64_t total);
    // Puts every byte on the disk and closes the file, still under a name of its own.
    bool Complete();
    // Puts the completed file in place of the target.
    bool Commit();
    void Discard();

  private:
    bool Fail(int error);
    // Fails with `error` and drops whatever was made; always false.
    bool Abandon(int error);
    // Forgets the file once its handles are closed and its name removed.
    void Forget();
    // Makes the new file for `name` in `folder`, which it then owns (here).
    bool CreateInFolder(FileHandle folder, const std::string& name);

    FileHandle file_ = kNoFile;
    FileHandle folder_ = kNoFile;  // here: the target's folder, which names are relative to
    bool inPlace_ = false;
    bool unnamed_ = false;  // goes unless committed: unnamed here, marked for deletion on Windows
    bool completed_ = false;
    int error_ = 0;
    uint64_t writtenBack_ = 0;
    std::string target_;    // links followed
    std::string tempPath_;  // its own name while it has one
};

// The name of a pending file in `folder` (with its separator): short whatever the target's
// name, so that a target of the longest name a folder takes still gets one, and of a shape
// no file of the user's has: ".dumfr-" and ten random letters and digits, then ".tmp".
std::string TemporaryName(const std::string& folder);

// ---- The machine ---------------------------------------------------------------------------

// Bytes of memory the machine has; 0 when unknown.
uint64_t PhysicalMemory();
// The cores this process may run on.
int UsableCores();
// A name for the calling thread, shown by the system's process viewers.
void NameThisThread(const char* name);

// ---- The console ---------------------------------------------------------------------------

// Calls `handler` (which must only set a flag) on Ctrl-C or a request to end, instead of
// ending the process; a file-size limit then fails a write instead of ending it either.
void CatchInterrupts(void (*handler)());
// Standard input and output as open files, for reading and writing data through them; they
// are never closed.
FileHandle StandardInput();
FileHandle StandardOutput();
// Whether standard error is a terminal.
bool ErrorIsTerminal();
// Makes the console show UTF-8 and gives the command line as UTF-8 (on Windows from its
// UTF-16 form, whatever the code page). A file-size limit then fails a write (EFBIG) instead
// of ending the process.
std::vector<std::string> PrepareConsole(int argc, char** argv);

}  // namespace dumfr::sys
