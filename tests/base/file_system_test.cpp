#include "base/file_system.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "filelist/temp_folder.h"

namespace dumfr {
namespace {

namespace fs = std::filesystem;
using testing::FsPath;
using testing::NativeName;
using testing::TempFolder;

std::string Read(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FsPath(folder))) {
        names.push_back(NativeName(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

#if !defined(_WIN32)
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Runs `body` in a child that must end with status 0 within `seconds`; a hang fails the test
// instead of holding the whole suite.
void InChild(const std::function<int()>& body, unsigned seconds = 20) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(seconds);
        ::_exit(body());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

TEST(FileSystem, PathSize) {
    TempFolder tmp;
    const std::string dir = tmp.path();
    const std::string file = dir + "/f\xFC.bin";  // Windows-1252 name
    ASSERT_TRUE(WriteFileAtomically(ToNativePath(file), "12345"));
    EXPECT_TRUE(fs::exists(FsPath(dir + "/f\xC3\xBC.bin")));  // stored as UTF-8
    EXPECT_EQ(PathSize(file), 5);
    EXPECT_EQ(PathSize(dir), kPathFolder);
    EXPECT_EQ(PathSize(dir + "/"), kPathFolder);
    EXPECT_EQ(PathSize(dir + "/missing"), kPathNothing);
    EXPECT_EQ(PathSize(""), kPathNothing);
    EXPECT_EQ(PathSize("/"), kPathFolder);
    ASSERT_TRUE(WriteFileAtomically(dir + "/empty", ""));
    EXPECT_EQ(PathSize(dir + "/empty"), 0);
#if defined(_WIN32)
    // Both separators, also as the one trailing separator.
    EXPECT_EQ(PathSize(dir + "\\f\xFC.bin"), 5);
    EXPECT_EQ(PathSize(dir + "\\"), kPathFolder);
    EXPECT_EQ(PathSize(dir + "\\empty\\"), 0);
    EXPECT_EQ(PathSize(dir + "\\missing\\"), kPathNothing);
#endif
}

TEST(FileSystem, ABackslashIsPartOfTheName) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: a backslash separates folders on Windows";
#else
    TempFolder tmp;
    const std::string dir = tmp.path();
    ASSERT_TRUE(WriteFileAtomically(dir + "/trail\\", "123"));
    ASSERT_TRUE(WriteFileAtomically(dir + "/plain", "1"));
    fs::create_directory(dir + "/folder\\");
    EXPECT_EQ(PathSize(dir + "/trail\\"), 3);
    EXPECT_EQ(PathSize(dir + "/trail"), kPathNothing);
    EXPECT_EQ(PathSize(dir + "/plain\\"), kPathNothing);
    EXPECT_EQ(PathSize(dir + "/folder\\"), kPathFolder);
    EXPECT_EQ(PathSize(dir + "/folder\\/"), kPathFolder);
    EXPECT_EQ(PathSize(dir + "/folder"), kPathNothing);
#endif
}

TEST(FileSystem, RowSizeKeepsTheLow32BitsSigned) {
    EXPECT_EQ(RowSize(5), 5);
    EXPECT_EQ(RowSize(-1), -1);
    EXPECT_EQ(RowSize(-2), -2);
    EXPECT_EQ(RowSize(int64_t{1} << 31), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(RowSize((int64_t{1} << 32) + 7), 7);
}

TEST(WholeFile, RoundTripReplacesTheOldContent) {
    TempFolder tmp;
    std::string bytes;
    for (int i = 0; i < 200000; ++i) {
        bytes += static_cast<char>(i * 7);
    }
    const std::string file = tmp / "data";
    ASSERT_TRUE(WriteFileAtomically(file, bytes));
    std::string read;
    ASSERT_TRUE(ReadWholeFile(file, read));
    EXPECT_EQ(read, bytes);
    ASSERT_TRUE(WriteFileAtomically(file, "short"));
    std::vector<uint8_t> data;
    ASSERT_TRUE(ReadWholeFile(file, data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "short");
    EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"data"});
}

// Inputs that are no file, or that would never end, are refused at once and say why.
TEST(WholeFile, RefusesWhatIsNotARegularFile) {
    TempFolder tmp;
#if !defined(_WIN32)
    ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
#endif
    struct Case {
        std::string path;
        ReadFailure failure;
        const char* words;  // part of the description
    };
    const std::vector<Case> cases = {
        {tmp / "missing", ReadFailure::kCannotOpen, "cannot read"},
        {tmp.path(), ReadFailure::kFolder, "is a folder, not a file"},
#if defined(_WIN32)
        {"NUL", ReadFailure::kNotRegular, "is not a regular file"},
#else
        {tmp / "pipe", ReadFailure::kNotRegular, "is not a regular file"},
        {"/dev/zero", ReadFailure::kNotRegular, "is not a regular file"},
#endif
    };
    for (const Case& c : cases) {
        const auto refused = [&] {
            std::string bytes = "old";
            const ReadResult result = ReadWholeFile(c.path, bytes);
            const bool described =
                DescribeReadFailure(c.path, result).find(c.words) != std::string::npos;
            return result.failure == c.failure && bytes.empty() && described;
        };
#if defined(_WIN32)
        // No FIFOs here; the device answers at once.
        EXPECT_TRUE(refused()) << c.path;
#else
        InChild([&] { return refused() ? 0 : 1; });
#endif
    }
}

// A file larger than the memory that can be had is a failure to tell, not an abort.
TEST(WholeFile, FileLargerThanMemoryIsRefused) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: a memory limit (rlimit) in a child process";
#else
    TempFolder tmp;
    const std::string huge = tmp.SparseFile("huge", int64_t{1} << 40);
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer ends the process on a failed allocation";
#endif
    InChild([&] {
        rlimit limit{rlim_t{512} << 20, rlim_t{512} << 20};
        ::setrlimit(RLIMIT_AS, &limit);
        std::string bytes;
        return ReadWholeFile(huge, bytes).failure == ReadFailure::kOutOfMemory ? 0 : 1;
    });
#endif
}

class OutputFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        target = tmp.File("target", "the old content\r\n");
#if !defined(_WIN32)
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
#endif
    }
    // The target as before, and nothing else in its folder.
    void ExpectUntouched() {
        EXPECT_EQ(Read(target), "the old content\r\n");
#if !defined(_WIN32)
        EXPECT_EQ(ModeOf(target), 0640u);
#endif
        EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"target"});
    }
    TempFolder tmp;
    std::string target;
};

TEST_F(OutputFileTest, TheTargetChangesOnlyWhenCloseSucceeds) {
    const std::string big(3 * OutputFile::kBufferSize + 17, 'z');
    OutputFile out;
    ASSERT_TRUE(out.Create(target));
    out.Write("a\r\n");
    out.Write(big);
    for (int i = 0; i < 5000; ++i) {
        out.Write("k", 1);
    }
#if defined(_WIN32)
    // Written, but not yet in place. Windows has no unnamed files: the new one waits under a
    // hidden name beside the target.
    EXPECT_EQ(Read(target), "the old content\r\n");
    const std::vector<std::string> names = Names(tmp.path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[0].starts_with(".dumfr-")) << names[0];
    EXPECT_EQ(names[1], "target");
#else
    // Written, but not yet in place, and under no name of its own.
    ExpectUntouched();
#endif
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(Read(target), "a\r\n" + big + std::string(5000, 'k'));
    EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"target"});
}

// Completed files change nothing until each is closed, so several can be made ready before the
// first is put in place; one that is dropped after all leaves its target as it was.
TEST_F(OutputFileTest, CompletedFilesWaitForTheirClose) {
    const std::string other = tmp.File("other", "other old\r\n");
    OutputFile first;
    OutputFile second;
    ASSERT_TRUE(first.Create(other));
    ASSERT_TRUE(second.Create(target));
    first.Write(std::string(3 * OutputFile::kBufferSize + 5, 'o'));
    second.Write("new\r\n");
    ASSERT_TRUE(first.Complete());
    ASSERT_TRUE(second.Complete());
    EXPECT_TRUE(second.Complete()) << "a second Complete changes nothing";
    second.Write("late");
    EXPECT_TRUE(second.failed()) << "nothing can be written after Complete";
    EXPECT_EQ(Read(other), "other old\r\n");
    EXPECT_EQ(Read(target), "the old content\r\n");

    EXPECT_TRUE(first.Close());
    EXPECT_EQ(Read(other), std::string(3 * OutputFile::kBufferSize + 5, 'o'));
    EXPECT_FALSE(second.Close());
    std::error_code ignored;
    fs::remove(FsPath(other), ignored);
    ExpectUntouched();

    OutputFile dropped;
    ASSERT_TRUE(dropped.Create(target));
    dropped.Write("dropped");
    ASSERT_TRUE(dropped.Complete());
    dropped.Discard();
    ExpectUntouched();
    {
        OutputFile destroyed;
        ASSERT_TRUE(destroyed.Create(target));
        destroyed.Write("destroyed");
        ASSERT_TRUE(destroyed.Complete());
    }
    ExpectUntouched();
}

// Every way a write can end early leaves the old file exactly as it was.
TEST_F(OutputFileTest, FailuresAndStopsKeepTheOldFile) {
    struct Case {
        const char* name;
        std::function<void(OutputFile&)> end;
    };
    const std::vector<Case> cases = {
        {"Discard", [](OutputFile& out) { out.Discard(); }},
        {"DestroyedUnclosed", [](OutputFile&) {}},
        {"WriteAfterAFailure",
         [](OutputFile& out) {
             out.Discard();
             out.Write("more");
             EXPECT_TRUE(out.failed());
             EXPECT_FALSE(out.Close());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            OutputFile out;
            ASSERT_TRUE(out.Create(target));
            out.Write(std::string(20000, 'n'));
            c.end(out);
        }
        ExpectUntouched();
    }
}

TEST_F(OutputFileTest, AFileSizeLimitKeepsTheOldFile) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: a file-size limit (rlimit) in a child process";
#else
    for (const bool completeFirst : {false, true}) {
        SCOPED_TRACE(completeFirst ? "Complete, then Close" : "Close");
        InChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{1000, 1000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            OutputFile out;
            if (!out.Create(target)) {
                return 3;
            }
            out.Write(std::string(1500, 'x'));  // stays in the buffer until Complete or Close
            const bool before = out.failed();
            const bool completed = completeFirst && out.Complete();
            const bool closed = out.Close();
            return !before && !completed && !closed && out.error() == EFBIG ? 0 : 1;
        });
        ExpectUntouched();
    }
#endif
}

TEST_F(OutputFileTest, TargetsThatCannotBeMadeAreRefused) {
    for (const std::string& path : {tmp / "no/such/folder/x", tmp / "target/below", tmp.path()}) {
        SCOPED_TRACE(path);
        OutputFile out;
        EXPECT_FALSE(out.Create(path));
        out.Write("x");
        EXPECT_TRUE(out.failed());
        EXPECT_FALSE(out.Close());
    }
    ExpectUntouched();
}

// A device can't be replaced; it is written in place and its failures are told.
TEST_F(OutputFileTest, DevicesAreWrittenInPlace) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: /dev/full and /dev/null; Windows refuses device names as targets";
#else
    if (::access("/dev/full", W_OK) != 0 || ::access("/dev/null", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full or /dev/null";
    }
    OutputFile full;
    ASSERT_TRUE(full.Create("/dev/full"));
    full.Write(std::string(OutputFile::kBufferSize * 2, 'x'));
    EXPECT_TRUE(full.failed());
    EXPECT_FALSE(full.Close());
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    OutputFile null;
    ASSERT_TRUE(null.Create("/dev/null"));
    null.Write("gone");
    EXPECT_TRUE(null.Close());
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
#endif
}

TEST_F(OutputFileTest, APipeWithoutAReaderFailsAtOnce) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: FIFOs";
#else
    ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
    InChild([&] {
        OutputFile out;
        return out.Create(tmp / "pipe") ? 1 : 0;
    });
#endif
}

// A new file gets 0666 without the umask, also when it replaces a file of another mode.
// A new file gets the mode the umask leaves; a replaced one keeps the mode it had.
TEST_F(OutputFileTest, ANewFileFollowsTheUmaskAndAReplacedOneKeepsItsMode) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: file modes";
#else
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}, mode_t{027}}) {
        SCOPED_TRACE(mask);
        const mode_t old = ::umask(mask);
        const bool made = WriteFileAtomically(tmp / "new", "n");
        const bool replaced = WriteFileAtomically(target, "r");
        ::umask(old);
        ASSERT_TRUE(made && replaced);
        EXPECT_EQ(ModeOf(tmp / "new"), 0666 & ~mask);
        EXPECT_EQ(ModeOf(target), 0640u);
        fs::remove(FsPath(tmp / "new"));
    }
#endif
}

// A file made read-only (a mode without write here, the read-only attribute on Windows) is
// refused as a target and stays as it was.
TEST_F(OutputFileTest, AReadOnlyTargetIsKept) {
#if !defined(_WIN32)
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the super-user writes every file";
    }
#endif
    const fs::perms write =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(FsPath(target), write, fs::perm_options::remove);
    OutputFile out;
    EXPECT_FALSE(out.Create(target));
    EXPECT_EQ(out.error(), EACCES);
    int error = 0;
    EXPECT_FALSE(WriteFileAtomically(target, "new", &error));
    EXPECT_EQ(error, EACCES);
    fs::permissions(FsPath(target), fs::perms::owner_write, fs::perm_options::add);
#if !defined(_WIN32)
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
#endif
    ExpectUntouched();
}

// Through a symbolic link the file it leads to is replaced, and the link stays a link.
TEST_F(OutputFileTest, ALinkIsFollowedToItsFile) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: symbolic links";
#else
    tmp.Folder("real");
    const std::string file = tmp.File("real/file", "old");
    fs::create_symlink("real/file", tmp / "relative");
    fs::create_symlink(tmp / "relative", tmp / "chain");
    fs::create_symlink("real/new", tmp / "dangling");
    ASSERT_TRUE(WriteFileAtomically(tmp / "chain", "through two links"));
    EXPECT_TRUE(fs::is_symlink(tmp / "chain"));
    EXPECT_TRUE(fs::is_symlink(tmp / "relative"));
    EXPECT_EQ(Read(file), "through two links");
    ASSERT_TRUE(WriteFileAtomically(tmp / "dangling", "made where the link leads"));
    EXPECT_TRUE(fs::is_symlink(tmp / "dangling"));
    EXPECT_EQ(Read(tmp / "real/new"), "made where the link leads");
    EXPECT_EQ(Names(tmp / "real"), (std::vector<std::string>{"file", "new"}));
#endif
}

// Killed at any moment, a writer leaves the target either as it was or complete, and no
// temporary file.
TEST_F(OutputFileTest, AKillAtAnyMomentLeavesTheOldOrTheNewFile) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: fork and SIGKILL";
#else
    const std::string fresh(3 << 20, 'f');
    std::mt19937 random(1234);
    int old_seen = 0;
    int new_seen = 0;
    for (int round = 0; round < 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                OutputFile out;
                if (!out.Create(target)) {
                    ::_exit(1);
                }
                for (size_t at = 0; at < fresh.size(); at += 1000) {
                    out.Write(fresh.data() + at, std::min<size_t>(1000, fresh.size() - at));
                }
                out.Close();
                // Back to the old content, so the next kill may meet either.
                WriteFileAtomically(target, "the old content\r\n");
            }
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 40000)(random));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string now = Read(target);
        if (now == fresh) {
            ++new_seen;
        } else {
            EXPECT_EQ(now, "the old content\r\n") << "round " << round;
            ++old_seen;
        }
        // The new file gets its name just before it is renamed over the target; a kill
        // between the two leaves it complete under a hidden name beside the target. That file
        // may be the fresh one or the old content written back.
        for (const std::string& name : Names(tmp.path())) {
            if (name != "target") {
                EXPECT_TRUE(name.starts_with(".dumfr-")) << name;
                const std::string left = Read(tmp / name);
                EXPECT_TRUE(left == fresh || left == "the old content\r\n")
                    << name << " holds " << left.size() << " bytes";
                fs::remove(tmp / name);
            }
        }
    }
    EXPECT_GT(old_seen + new_seen, 0);
#endif
}

TEST(PathConversion, CorePathsRoundTrip) {
    EXPECT_EQ(ToNativePath("/tmp/M\xFCller"), "/tmp/M\xC3\xBCller");
    EXPECT_EQ(ToCorePath("/tmp/M\xC3\xBCller"), "/tmp/M\xFCller");
    EXPECT_FALSE(ToCorePath("/tmp/\xE6\x97\xA5").has_value());
}

}  // namespace
}  // namespace dumfr
