#include "generator/output_writer.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <string>

#include "filelist/temp_folder.h"
#include "generator/generated_source.h"

namespace dumfr {
namespace {

using testing::TempFolder;

TEST(OutputWriter, WritesLinesTextAndBytesInOrder) {
    TempFolder tmp;
    OutputWriter out;
    ASSERT_TRUE(out.Create(tmp / "out"));
    out.Line("a");
    out.Line("");
    out.Text("b");
    out.Quote();
    const char zero[] = {'x', '\0', 'y'};
    // The length is passed because the zero byte in the middle would end a C string.
    out.Bytes(zero, 3);
    // More than the buffer holds, in one piece and in pieces.
    const std::string big(3 * OutputWriter::kBufferSize + 17, 'z');
    out.Text(big);
    for (int i = 0; i < 5000; ++i) {
        out.Text("k");
    }
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(testing::ReadFileBytes(tmp / "out"),
              "a\r\n\r\nb\"" + std::string(zero, 3) + big + std::string(5000, 'k'));
}

TEST(OutputWriter, ReplacesAnExistingFile) {
    TempFolder tmp;
    // The old content is far longer than the new five bytes, so any remainder of it would show.
    const std::string path = tmp.File("out", std::string(10000, 'o'));
    OutputWriter out;
    ASSERT_TRUE(out.Create(path));
    out.Line("new");
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(testing::ReadFileBytes(path), "new\r\n");
}

TEST(OutputWriter, ReportsAFullDevice) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: /dev/full";
#else
    if (::access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    OutputWriter out;
    ASSERT_TRUE(out.Create("/dev/full"));
    out.Text(std::string(OutputWriter::kBufferSize * 2, 'x'));
    EXPECT_TRUE(out.failed());
    EXPECT_FALSE(out.Close());
#endif
}

TEST(OutputWriter, PushShowsAFullDeviceBeforeTheBufferIsFull) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: /dev/full";
#else
    if (::access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    OutputWriter out;
    ASSERT_TRUE(out.Create("/dev/full"));
    // More than the file itself keeps back.
    out.Line(std::string(OutputFile::kBufferSize, 'w'));
    EXPECT_FALSE(out.failed());
    out.Push();
    EXPECT_TRUE(out.failed());
    EXPECT_FALSE(out.Close());
#endif
}

TEST(OutputWriter, ReportsAFileSizeLimitInTheLastFlush) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: a child process with a file-size limit";
#else
    TempFolder tmp;
    const std::string path = tmp / "limited";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        OutputWriter out;
        if (!out.Create(path)) {
            ::_exit(3);
        }
        out.Text(std::string(1500, 'x'));  // stays in the buffer until Close
        const bool before = out.failed();
        const bool closed = out.Close();
        ::_exit(!before && !closed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST(OutputWriter, CannotCreateInAMissingFolder) {
    TempFolder tmp;
    OutputWriter out;
    EXPECT_FALSE(out.Create(tmp / "missing/out.pb"));
    // Writing after a failed Create must be harmless and leave the failure standing.
    out.Line("x");
    EXPECT_TRUE(out.failed());
    EXPECT_FALSE(out.Close());
}

}  // namespace
}  // namespace dumfr
