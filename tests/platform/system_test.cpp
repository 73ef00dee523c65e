/*
 * Runs the system layer against real files: how paths are spelled, what a status tells, and how
 * files are read, made, listed and replaced. Tests that touch the disk work in a TempFolder of
 * their own and check the outcome through the standard library or through a second call of the
 * layer. Where the systems differ, the expectation branches on kBackslashSeparates, so one body
 * states the rule for both. An error code is read with LastError() straight after the call that
 * failed, because a later call may set it anew; a PendingFile keeps its own in error().
 */
#include "platform/system.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filelist/temp_folder.h"

namespace dumfr::sys {
namespace {

namespace fs = std::filesystem;
using dumfr::testing::FsPath;
using dumfr::testing::TempFolder;

// Binary mode keeps CR LF and 0x1A as they are on Windows too. A file that cannot be opened gives
// an empty string, so a test that cares whether the file exists has to ask that separately.
std::string Contents(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "/" in a test's own names, the system's separator in what it expects.
std::string Native(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = kSeparator;
    return path;
}

// Each row holds the answer for both systems, but a run checks only the column of the system it
// was built for. "C:x" and "\x" count as relative on Windows because they still depend on the
// current folder of the drive or on the current drive.
TEST(Names, AbsolutePathsAreTheSystemsOwn) {
    struct Case {
        const char* path;
        bool posix;
        bool windows;
    };
    const Case cases[] = {
        {"/usr/lib", true, false},          {"relative/x", false, false},   {"", false, false},
        {"C:\\Users\\x", false, true},      {"c:/x", false, true},          {"C:x", false, false},
        {"\\\\server\\share", false, true}, {"//server/share", true, true}, {"\\x", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAbsolute(c.path), kBackslashSeparates ? c.windows : c.posix) << c.path;
}

// In "a/b\c" the slash is at index 1 and the backslash at index 3. Where the backslash is an
// ordinary character of a name, the answer has to stay 1. A name without a separator gives npos,
// not 0, which would mean a leading separator.
TEST(Names, LastSeparatorFollowsTheSystem) {
    EXPECT_EQ(LastSeparator("a/b\\c"), kBackslashSeparates ? 3u : 1u);
    EXPECT_EQ(LastSeparator("name"), std::string::npos);
}

// ".." stays in the result because taking it out by text alone can name another file: if "a" is a
// symbolic link, "a/.." is the parent of the link's target, not the folder that holds "a".
TEST(Names, AbsolutePathDropsDotsAndEmptyPartsAndKeepsDotDot) {
    const std::string here = WorkingFolder();
    // The expectations below are built on this value; were it empty, they would start at the root.
    ASSERT_FALSE(here.empty());
    EXPECT_EQ(AbsolutePath("a/./b//c/"), here + kSeparator + Native("a/b/c"));
    EXPECT_EQ(AbsolutePath("a/../b"), here + kSeparator + Native("a/../b"));
    EXPECT_EQ(AbsolutePath("."), here);
    if constexpr (kBackslashSeparates) {
        EXPECT_EQ(AbsolutePath("C:/x/./y"), "C:\\x\\y");
        // The two leading backslashes of a share must survive, although the rule for empty parts
        // would take one of them away.
        EXPECT_EQ(AbsolutePath("\\\\server\\share\\.\\x"), "\\\\server\\share\\x");
    } else {
        EXPECT_EQ(AbsolutePath("/x/./y//"), "/x/y");
        // The root is the one path that keeps its last separator; without it nothing would be
        // left.
        EXPECT_EQ(AbsolutePath("/"), "/");
        // A backslash is part of a name here.
        EXPECT_EQ(AbsolutePath("/x\\y"), "/x\\y");
    }
}

// The rule is tested on every system, not just on Windows, since the function answers about the
// name alone. The accepted names are near misses: COM0 and LPT10 lie outside the digits 1 to 9,
// and "nul_" and "CONSOLE" merely start like a device. An empty answer means the name is fine.
TEST(Names, NamesWindowsCannotHoldAreToldWhy) {
    for (const char* fine :
         {"a.txt", "Ärger.bin", "icon.txt", "COM0", "LPT10", "nul_", ".hidden", "x y", "CONSOLE"}) {
        EXPECT_EQ(WhyNotAWindowsName(fine), "") << fine;
    }
    // Each reason is matched as a part of the answer, so the wording around it may change. Devices
    // are recognized in either case and by what stands before the first dot: "con.txt.x" is still
    // CON. Spaces before that dot don't count either, so "NUL .txt" is NUL.
    const std::pair<const char*, const char*> bad[] = {
        {"a:b", "character ':'"},
        {"a*b", "character '*'"},
        {"a?b", "character '?'"},
        {"a\"b", "character '\"'"},
        {"a<b", "character '<'"},
        {"a>b", "character '>'"},
        {"a|b", "character '|'"},
        {"a\\b", "character '\\'"},
        {"a/b", "character '/'"},
        {"a\tb", "control character"},
        {"a\x7F", "control character"},
        {"CON", "device (CON)"},
        {"con.txt", "device (CON)"},
        {"Nul", "device (NUL)"},
        {"aux.tar.gz", "device (AUX)"},
        {"con.txt.x", "device (CON)"},
        {"PRN", "device (PRN)"},
        {"com1", "device (COM1)"},
        {"LPT9.log", "device (LPT9)"},
        {"NUL .txt", "device (NUL)"},
        {"name.", "ends in a dot"},
        {"name ", "ends in a dot or a space"},
        {"", "empty"},
    };
    for (const auto& [name, why] : bad) {
        EXPECT_NE(WhyNotAWindowsName(name).find(why), std::string::npos)
            << name << ": " << WhyNotAWindowsName(name);
    }
}

// An identity must be the same however the file was reached, by another spelling or by an open
// handle, and must differ between two files that exist at the same time. Code that asks "is this
// the same file?" depends on both halves.
TEST(Status, KindsSizesAndIdentities) {
    TempFolder tmp;
    const std::string file = tmp.File("f.bin", std::string(1000, 'x'));
    const std::string other = tmp.File("g.bin", "y");
    Status st;
    ASSERT_TRUE(PathStatus(file, st));
    EXPECT_EQ(st.kind, Kind::kFile);
    EXPECT_EQ(st.size, 1000u);
    // The time counts nanoseconds since 1970, so the bound is 10^18. A value in seconds, about 1.7
    // * 10^9 today, or in milliseconds would fall far below it and fail.
    EXPECT_GT(st.modified, int64_t{1'000'000'000} * 1'000'000'000);  // after 2001

    // Another spelling of the same file is the same file; another file is not.
    Status again;
    ASSERT_TRUE(PathStatus(tmp / "./f.bin", again));
    EXPECT_EQ(again.id, st.id);
    Status g;
    ASSERT_TRUE(PathStatus(other, g));
    EXPECT_NE(g.id, st.id);

    const FileHandle open = OpenForReading(file);
    ASSERT_NE(open, kNoFile);
    Status byHandle;
    // Status by handle and status by path have to agree, or a file already open could not be
    // recognized under its name.
    ASSERT_TRUE(HandleStatus(open, byHandle));
    EXPECT_EQ(byHandle.id, st.id);
    EXPECT_EQ(byHandle.size, 1000u);
    EXPECT_TRUE(Close(open));

    ASSERT_TRUE(PathStatus(tmp.path(), st));
    EXPECT_EQ(st.kind, Kind::kFolder);

    EXPECT_FALSE(PathStatus(tmp / "missing", st));
    EXPECT_EQ(LastError(), ENOENT);
    EXPECT_FALSE(PathStatus(tmp / "missing/below", st));
    // With the parent missing, either code is accepted: the system may complain about the absent
    // entry or about a part of the path that is no folder.
    EXPECT_TRUE(LastError() == ENOENT || LastError() == ENOTDIR) << LastError();
    EXPECT_EQ(OpenForReading(tmp / "missing"), kNoFile);
    EXPECT_EQ(LastError(), ENOENT);
}

TEST(Files, ReadAndRewindGiveEveryByteAsItIs) {
    TempFolder tmp;
    // Bytes a text mode would change or end at: CR LF, Ctrl-Z, NUL.
    const std::string bytes = std::string(
                                  "a\r\nb\x1A"
                                  "c\0d\n",
                                  9) +
                              std::string(70000, '\x1A');
    const std::string path = tmp.File("bin", bytes);
    const FileHandle file = OpenForReading(path);
    ASSERT_NE(file, kNoFile);
    // The second round reads through the same handle, which shows that Rewind really goes back to
    // the first byte.
    for (int round = 0; round < 2; ++round) {
        // Ten spare bytes do two things: surplus bytes would show up in the comparison, and the
        // last Read still asks for more than zero bytes, so its 0 means the end of the file and
        // not an empty request.
        std::string got(bytes.size() + 10, '\0');
        size_t at = 0;
        // Read may return less than was asked for, so the loop adds up the pieces. Zero or a
        // negative result ends it; after an early failure the text is too short and the comparison
        // fails.
        for (int64_t n; (n = Read(file, got.data() + at, got.size() - at)) > 0;)
            at += static_cast<size_t>(n);
        got.resize(at);
        EXPECT_EQ(got, bytes);
        ASSERT_TRUE(Rewind(file));
    }
    Close(file);
}

// Creation must fail when the name is taken, and must fail without emptying the file that has it.
// That is why the contents are compared again after the second CreateNewFile.
TEST(Files, NewFilesAreNeverOldOnes) {
    TempFolder tmp;
    const std::string path = tmp / "new.txt";
    const FileHandle file = CreateNewFile(path);
    ASSERT_NE(file, kNoFile);
    // The lone line feed must arrive as one byte; a text mode on Windows would write CR LF and
    // make the file four bytes long.
    ASSERT_TRUE(WriteAll(file, "a\nb", 3));
    ASSERT_TRUE(Close(file));
    EXPECT_EQ(Contents(path), "a\nb");
    EXPECT_EQ(CreateNewFile(path), kNoFile);
    EXPECT_EQ(LastError(), EEXIST);
    EXPECT_EQ(Contents(path), "a\nb");
    EXPECT_TRUE(Remove(path));
    EXPECT_FALSE(fs::exists(FsPath(path)));
    EXPECT_FALSE(Remove(path));
    EXPECT_EQ(LastError(), ENOENT);
}

// A folder that is already there counts as success, so callers need not look first. A regular file
// is a failure both as the last part of the path and as a part in the middle.
TEST(Files, MakeFoldersMakesEveryMissingLevel) {
    TempFolder tmp;
    EXPECT_TRUE(MakeFolders(tmp / "a/b/c"));
    EXPECT_TRUE(fs::is_directory(FsPath(tmp / "a/b/c")));
    EXPECT_TRUE(MakeFolders(tmp / "a/b/c"));
    EXPECT_TRUE(MakeFolders(tmp.path()));
    tmp.File("file", "x");
    EXPECT_FALSE(MakeFolders(tmp / "file"));
    EXPECT_FALSE(MakeFolders(tmp / "file/below"));
}

TEST(Folders, AreListedInNameOrderWithTheirIdentity) {
    TempFolder tmp;
    // Made in an order that neither name order nor a hash would give.
    for (const char* name : {"m", "B", "\xC3\xA4rger", "a", "Z", "b.txt", "a.txt", "_", "0"})
        tmp.File(name, "x");
    tmp.Folder("sub");
    std::vector<std::string> names;
    FileId id;
    ASSERT_EQ(ListFolder(tmp.path(), names, &id), Listing::kWhole);
    // The order is that of the bytes, the same under any locale: digits, upper case, "_", lower
    // case, and last the names that start with a UTF-8 lead byte such as 0xC3. "a" comes before
    // "a.txt" because a prefix sorts first.
    EXPECT_EQ(names, (std::vector<std::string>{"0", "B", "Z", "_", "a", "a.txt", "b.txt", "m",
                                               "sub", "\xC3\xA4rger"}));
    Status st;
    ASSERT_TRUE(PathStatus(tmp.path(), st));
    EXPECT_EQ(id, st.id);

    // The vector still holds the ten names from above; that it ends up empty shows that ListFolder
    // replaces its contents instead of adding to them.
    ASSERT_EQ(ListFolder(tmp / "sub", names), Listing::kWhole);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(ListFolder(tmp / "missing", names), Listing::kNotOpened);
    EXPECT_EQ(LastError(), ENOENT);
    // "a" is a regular file, so it cannot be opened as a folder and is told apart from an empty
    // folder.
    EXPECT_EQ(ListFolder(tmp / "a", names), Listing::kNotOpened);
}

// The listing must give back exactly the bytes that were used to create the file, so no code page
// may come between. The literal is split after \x9C because the "b" that follows is a hex digit.
TEST(Names, UmlautsReachTheFileSystemAsThemselves) {
    TempFolder tmp;
    const std::string name =
        "\xC3\x9C"
        "ber \xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F \xE2\x82\xAC.txt";
    const FileHandle file = CreateNewFile(tmp / name);
    ASSERT_NE(file, kNoFile);
    ASSERT_TRUE(WriteAll(file, "x", 1));
    ASSERT_TRUE(Close(file));
    std::vector<std::string> names;
    ASSERT_EQ(ListFolder(tmp.path(), names), Listing::kWhole);
    EXPECT_EQ(names, std::vector<std::string>{name});
    // The standard library, told the name as UTF-8, finds the same file.
    EXPECT_TRUE(fs::exists(FsPath(tmp / name)));
}

TEST(Scratch, AScratchFileGoesWhenClosedAndNeverTakesAnOldName) {
    const std::string folder = ScratchFolder();
    ASSERT_FALSE(folder.empty());
    // The folder ends in a separator, so a file name can be appended to it directly.
    EXPECT_TRUE(IsSeparator(folder.back()));
    TempFolder tmp;
    const std::string path = tmp / "scratch.bin";
    const FileHandle file = CreateScratchFile(path);
    ASSERT_NE(file, kNoFile);
    ASSERT_TRUE(WriteAll(file, "packed", 6));
    ASSERT_TRUE(Rewind(file));
    // Six bytes without a terminating NUL, hence the length given to std::string below.
    char back[6];
    EXPECT_EQ(Read(file, back, 6), 6);
    EXPECT_EQ(std::string(back, 6), "packed");
    ASSERT_TRUE(Close(file));
    // Only the state after Close is checked; nothing is said here about whether the name can be
    // seen while the file is open.
    EXPECT_FALSE(fs::exists(FsPath(path)));

    tmp.File("taken.bin", "old");
    EXPECT_EQ(CreateScratchFile(tmp / "taken.bin"), kNoFile);
    EXPECT_EQ(LastError(), EEXIST);
    EXPECT_EQ(Contents(tmp / "taken.bin"), "old");
}

// The steps are Create, WriteAll to handle(), Complete and Commit. Writing and completing go on
// beside the target, and only Commit changes what a reader of the target sees, so an interrupted
// run leaves the old file whole.
TEST(Replacement, TheTargetIsTheOldFileUntilCommitAndTheNewOneAfter) {
    TempFolder tmp;
    const std::string target = tmp.File("out.pb", "old");
    {
        PendingFile file;
        ASSERT_TRUE(file.Create(target));
        ASSERT_TRUE(WriteAll(file.handle(), "new\r\n\x1A", 6));
        EXPECT_EQ(Contents(target), "old");
        ASSERT_TRUE(file.Complete());
        EXPECT_EQ(Contents(target), "old");
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(Contents(target), "new\r\n\x1A");
    {
        // Dropped before it was put in place: the old file stays, nothing else is left.
        PendingFile file;
        ASSERT_TRUE(file.Create(target));
        ASSERT_TRUE(WriteAll(file.handle(), "lost", 4));
        ASSERT_TRUE(file.Complete());
    }
    EXPECT_EQ(Contents(target), "new\r\n\x1A");
    std::vector<std::string> names;
    // A listing of the folder would show a temporary file left behind by the committed or by the
    // dropped replacement.
    ListFolder(tmp.path(), names);
    EXPECT_EQ(names, std::vector<std::string>{"out.pb"});

    // A new target appears only when committed.
    PendingFile fresh;
    ASSERT_TRUE(fresh.Create(tmp / "fresh.pb"));
    ASSERT_TRUE(WriteAll(fresh.handle(), "x", 1));
    EXPECT_FALSE(fs::exists(FsPath(tmp / "fresh.pb")));
    // Commit is called without Complete this time: completing is a step a caller may take earlier,
    // not one it must take.
    ASSERT_TRUE(fresh.Commit());
    EXPECT_EQ(Contents(tmp / "fresh.pb"), "x");
}

// The longest name a folder takes still gets its replacement: the pending file's own name is
// short whatever the target's.
TEST(Replacement, ATargetOfTheLongestNameIsReplaced) {
    TempFolder tmp;
    // 250 letters and ".txt" make 254 bytes, one below the 255 that common file systems allow. A
    // temporary name made by adding even two characters to the target's would no longer fit.
    const std::string target = tmp.File(std::string(250, 'n') + ".txt", "old");
    PendingFile file;
    ASSERT_TRUE(file.Create(target)) << ErrorText(file.error());
    ASSERT_TRUE(WriteAll(file.handle(), "new", 3));
    ASSERT_TRUE(file.Commit()) << ErrorText(file.error());
    EXPECT_EQ(Contents(target), "new");
    const std::string name = TemporaryName(tmp.path());
    EXPECT_TRUE(name.starts_with(tmp.path() + kSeparator + ".dumfr-")) << name;
    // One separator and 21 characters follow the folder: the 7 of ".dumfr-" and 14 more.
    EXPECT_EQ(name.size(), tmp.path().size() + 1 + 21);
    // Two calls differ, so two replacements under way in one folder do not get in each other's
    // way.
    EXPECT_NE(TemporaryName(tmp.path()), name);
}

// The replaced file keeps its rights, as an editor keeps them.
TEST(Replacement, TheReplacedFileKeepsItsModeAndOwner) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: file modes and owners";
#else
    TempFolder tmp;
    // The modes are 0600, 0755 and 0620. The group's write bit in the last one would be cleared at
    // creation under the common umask 022, so passing the mode to the creating call alone is not
    // enough to keep it.
    for (const fs::perms mode :
         {fs::perms::owner_read | fs::perms::owner_write,
          fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
              fs::perms::others_read | fs::perms::others_exec,
          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write}) {
        const std::string target = tmp.File("kept", "old");
        fs::permissions(FsPath(target), mode);
        // The super-user can give the file away first; its owner must then stay too.
        const bool root = ::geteuid() == 0;
        // Only the super-user may give a file to another owner, so the owner is checked just for
        // such runs; in others the mode alone is.
        if (root) {
            ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
        }
        PendingFile file;
        ASSERT_TRUE(file.Create(target)) << ErrorText(file.error());
        ASSERT_TRUE(WriteAll(file.handle(), "new", 3));
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(Contents(target), "new");
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // The mask removes the file type from st_mode and leaves the permission bits together with
        // set-user-ID, set-group-ID and sticky.
        EXPECT_EQ(st.st_mode & 07777, static_cast<unsigned>(mode)) << std::oct << st.st_mode;
        if (root) {
            EXPECT_EQ(st.st_uid, 65534u);
            EXPECT_EQ(st.st_gid, 65534u);
        }
        // The next round needs a file made anew, not one that still has this round's owner and
        // mode.
        fs::remove(FsPath(target));
    }
#endif
}

// Both targets are refused by Create already, before a caller has written anything. The same
// object is used for the second attempt, so a failed Create leaves it usable and error() tells the
// latest failure.
TEST(Replacement, AFolderOrAMissingFolderIsNoTarget) {
    TempFolder tmp;
    tmp.Folder("dir");
    PendingFile file;
    EXPECT_FALSE(file.Create(tmp / "dir"));
    EXPECT_EQ(file.error(), EISDIR);
    EXPECT_FALSE(file.Create(tmp / "missing/out.pb"));
    EXPECT_EQ(file.error(), ENOENT);
}

// On Windows "NUL" and "con.pb" would reach a device, a final dot or space would be dropped, and
// "a:b" would name a stream of the file "a". The data would land somewhere other than under the
// name asked for, so Create has to refuse.
TEST(Replacement, NamesWindowsCannotHoldAreRefusedThere) {
    TempFolder tmp;
    for (const char* name : {"NUL", "con.pb", "out.", "out ", "a:b"}) {
        PendingFile file;
        const bool made = file.Create(tmp / name);
        if constexpr (kBackslashSeparates) {
            EXPECT_FALSE(made) << name;
            EXPECT_EQ(file.error(), kNameWindowsCannotHold) << name;
        } else {
            // Ordinary names here.
            EXPECT_TRUE(made) << name;
            EXPECT_TRUE(file.Commit()) << name;
        }
    }
    // This code is the layer's own, so ErrorText must have a text for it on every system, also
    // where Create never gives it.
    EXPECT_NE(ErrorText(kNameWindowsCannotHold).find("Windows cannot hold that name"),
              std::string::npos);
}

// Names in a folder held open are looked up and replaced in that folder, whatever becomes of
// its name meanwhile: here it may be moved, and the file still goes where the folder went; on
// Windows it can't be moved at all while it is held.
TEST(Folder, ReplacesInTheFolderOpenedWhateverBecomesOfItsName) {
    TempFolder tmp;
    tmp.File("out/old.txt", "old");
    Folder folder;
    ASSERT_TRUE(folder.Open(tmp / "out"));
    Status st;
    ASSERT_TRUE(folder.LinkStatus("old.txt", st));
    EXPECT_EQ(st.kind, Kind::kFile);
    EXPECT_FALSE(folder.LinkStatus("missing", st));
    EXPECT_EQ(LastError(), ENOENT);
    const FileHandle old = folder.OpenForReading("old.txt");
    ASSERT_NE(old, kNoFile);
    // Closed before the rename, so that on Windows the folder held open is what stands in the way,
    // not a file open inside it.
    Close(old);

    std::error_code moved;
    // The form with an error_code is used because failure is the expected outcome on Windows and
    // must not throw.
    fs::rename(FsPath(tmp / "out"), FsPath(tmp / "moved"), moved);
    if constexpr (kBackslashSeparates) {
        EXPECT_TRUE(moved) << "the held folder was moved";
    } else {
        ASSERT_FALSE(moved) << moved.message();
        tmp.Folder("out");  // another folder under the old name
    }
    // The name under which the opened folder can be found from here on.
    const std::string held = kBackslashSeparates ? "out" : "moved";
    PendingFile file;
    ASSERT_TRUE(file.CreateIn(folder, "old.txt")) << ErrorText(file.error());
    ASSERT_TRUE(WriteAll(file.handle(), "new", 3));
    ASSERT_TRUE(file.Commit()) << ErrorText(file.error());
    EXPECT_EQ(Contents(tmp / (held + "/old.txt")), "new");
    std::vector<std::string> names;
    ListFolder(tmp / held, names);
    EXPECT_EQ(names, std::vector<std::string>{"old.txt"});
    if constexpr (!kBackslashSeparates) {
        // The folder now called "out" is a decoy: had CreateIn or Commit gone by the remembered
        // path, the new file would be in it.
        ListFolder(tmp / "out", names);
        EXPECT_TRUE(names.empty());
    }

    Folder notAFolder;
    EXPECT_FALSE(notAFolder.Open(tmp / (held + "/old.txt")));
    EXPECT_FALSE(notAFolder.Open(tmp / "missing"));
}

TEST(Machine, HasMemoryAndCores) {
    // 64 << 20 is 67,108,864 bytes. The bound also catches a wrong unit: 16 GiB told in KiB would
    // be 16,777,216 and fail.
    EXPECT_GT(PhysicalMemory(), uint64_t{64} << 20);
    EXPECT_GE(UsableCores(), 1);
}

}  // namespace
}  // namespace dumfr::sys
