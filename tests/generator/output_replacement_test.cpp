// A run replaces its output whole or not at all: whatever ends a run early, an output of an
// earlier run under the same name stays byte for byte, and nothing else is left beside it.

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "base/ids.h"
#include "generator/generated_source.h"
#include "generator/generation_run.h"
#include "generator/run_fixture.h"

namespace dumfr::testing {
namespace {

enum class Ending {
    kStopAtADataLine,
    kStopInExtractAll,
    kMissingSource,
    kFileSizeLimit,
    kOutOfMemory
};

struct EndingCase {
    const char* name;
    Ending ending;
};

class KeepsThePreviousOutput : public RunFixture, public ::testing::WithParamInterface<EndingCase> {
  protected:
    // Runs the failing generation here, or in a child under a file-size limit; false when the
    // run did not end as a failure with the window back in its idle state.
    bool FailingRun(Ending ending) {
        if (ending != Ending::kFileSizeLimit) {
            return !Generate() && shell.shown.back() == FakeShell::Status{"Ready", 0} &&
                   controls.ButtonText(ButtonStart) == kCaptionStart;
        }
#if defined(_WIN32)
        return false;  // no file-size limits: the test skips this ending
#else
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            // Far below the size of the new output.
            const rlim_t limit = 3000;
            rlimit r{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &r);
            const bool ok = Generate();
            const auto texts = MessageTexts();
            ::_exit(!ok && !texts.empty() &&
                            texts.back() == "Fehler: Konnte die Zieldatei nicht schreiben!"
                        ? 0
                        : 1);
        }
        int status = 0;
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
#endif
    }
};

TEST_P(KeepsThePreviousOutput, AfterAFailedRun) {
    const EndingCase& c = GetParam();
#if defined(_WIN32)
    if (c.ending == Ending::kFileSizeLimit) {
        GTEST_SKIP() << "POSIX only: a child process with a file-size limit";
    }
#endif
    SetOptions(true, true, true, false);
    AddFile("klein.txt", "a small file");
    ASSERT_TRUE(Generate());
    const std::string good = Output();

    shell = RecordingShell();
    AddFile("gross.bin", std::string(200000, 'g'));
    switch (c.ending) {
        case Ending::kStopAtADataLine:
            shell.ClickAtPoll(3, ButtonStart);
            break;
        case Ending::kStopInExtractAll:
            SetIncludeBinary();
            shell.ClickAtPoll(1, ButtonStart);
            break;
        case Ending::kMissingSource:
            AddRow(sources + "/gone.txt", 10);
            break;
        case Ending::kFileSizeLimit:
            break;
        case Ending::kOutOfMemory:
            // Memory runs out while the lines of the large file are written.
            shell.onPoll = [](int poll) {
                if (poll == 3) {
                    throw std::bad_alloc();
                }
            };
            break;
    }
    EXPECT_TRUE(FailingRun(c.ending));
    if (c.ending == Ending::kOutOfMemory) {
        EXPECT_EQ(MessageTexts(),
                  (std::vector<std::string>{"Fehler: Nicht genug Arbeitsspeicher!"}));
    }
    EXPECT_EQ(Output(), good);
    EXPECT_EQ(OutputFolder(), std::vector<std::string>{"out.pb"});
    EXPECT_TRUE(ScratchFolder().empty());
}

INSTANTIATE_TEST_SUITE_P(Endings, KeepsThePreviousOutput,
                         ::testing::Values(EndingCase{"StopAtADataLine", Ending::kStopAtADataLine},
                                           EndingCase{"StopInExtractAll",
                                                      Ending::kStopInExtractAll},
                                           EndingCase{"MissingSource", Ending::kMissingSource},
                                           EndingCase{"FileSizeLimit", Ending::kFileSizeLimit},
                                           EndingCase{"OutOfMemory", Ending::kOutOfMemory}),
                         [](const auto& info) { return std::string(info.param.name); });

// An output chosen through a symbolic link replaces the file the link leads to.
TEST_F(RunFixture, OutputThroughALinkReplacesTheLinkedFile) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: symbolic links need privileges on Windows";
#else
    AddFile("a.txt", "through the link");
    tmp.File("outputs/real.pb", "old");
    std::filesystem::create_symlink("real.pb", outputs + "/link.pb");
    ASSERT_TRUE(Generate("link.pb"));
    EXPECT_TRUE(std::filesystem::is_symlink(outputs + "/link.pb"));
    const auto blocks = ParseBlocks(Output("real.pb"));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(DecodeBlock(blocks[0]),
              (std::vector<uint8_t>{'t', 'h', 'r', 'o', 'u', 'g', 'h', ' ', 't', 'h', 'e', ' ', 'l',
                                    'i', 'n', 'k'}));
    EXPECT_EQ(OutputFolder(), (std::vector<std::string>{"link.pb", "real.pb"}));
#endif
}

}  // namespace
}  // namespace dumfr::testing
