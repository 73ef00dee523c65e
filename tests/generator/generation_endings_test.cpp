// How a run ends early: stops at every point where one takes effect, and the failures. After
// each, neither an output file nor a backfile is left.

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "base/ids.h"
#include "base/text_codec.h"
#include "generator/generated_source.h"
#include "generator/generation_run.h"
#include "generator/run_fixture.h"
#include "platform/system.h"

namespace dumfr::testing {
namespace {

// Here a backfile is used through its descriptor alone and bears no name while it is used.
// Windows deletes it as it is closed and leaves it its name until then: the one in use at most.
#if defined(_WIN32)
constexpr size_t kNamesWhileUsed = 1;
#else
constexpr size_t kNamesWhileUsed = 0;
#endif

// Drives whole runs to an early or awkward end and checks what stays behind. A test fills the list
// with AddFile or AddRow, arms the scripted shell with a click or an onPoll hook, calls Generate
// and then reads shell, list and folders. Polls serve as the clock: data lines of 256 source bytes
// are polled one by one unless a poll interval is set, so a poll number picks an exact stop point.
// Rounds in a loop share one fixture; they replace the shell before arming it and drop their rows
// at the end. German texts are compared as CP1252 bytes.
std::string Cp(const std::string& utf8) {
    return *Utf8ToCp1252(utf8);
}

// Compressible bytes that give a packed stream of several data lines.
std::string Compressible(size_t size) {
    std::string s(size, '\0');
    uint32_t x = 7;
    for (size_t i = 0; i < size; ++i) {
        // The unsigned product wraps modulo 2^32, so the text is the same on every platform. Bits
        // 16 and 17 choose among four letters: the first x is 3429651764, shifted it is 52332, and
        // 52332 % 4 = 0 gives 'a'. Four letters carry two bits per byte, so packing gains much
        // without shrinking the text to a line or two.
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>('a' + (x >> 16) % 4);
    }
    return s;
}

// One stop point. In each case below the two poll numbers are equal: the run notices the click at
// the very poll that delivers it and takes no further one.
struct StopCase {
    const char* name;
    bool includeBinary;
    bool compress;
    bool extractAll, deleteAll, dialog;
    int stopAtPoll;     // the poll whose event is a click on ButtonStart
    int expectedPolls;  // polls taken until the run noticed the stop
};

class StopTest : public RunFixture, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, EndsAsStoppedAndLeavesNothing) {
    const StopCase& c = GetParam();
    if (c.includeBinary) {
        SetIncludeBinary();
    }
    SetOptions(c.extractAll, c.deleteAll, c.dialog, c.compress);
    AddFile("erste.txt", Compressible(40000));
    AddFile("zweite.txt", std::string(3000, 'z'));
    bool backfileSeen = false;
    shell.onPoll = [&](int) {
        backfileSeen = backfileSeen || !OpenBackfiles().empty();
        EXPECT_LE(ScratchFolder().size(), kNamesWhileUsed)
            << "a backfile bears a name while it is used";
    };
    shell.ClickAtPoll(c.stopAtPoll, ButtonStart);
    EXPECT_FALSE(Generate());
    ExpectCleanEnding();
    EXPECT_TRUE(list.StopRequested);
    EXPECT_EQ(shell.polls, c.expectedPolls);
    EXPECT_TRUE(shell.messages.empty());
    if (c.compress && c.stopAtPoll > 10) {
        EXPECT_TRUE(backfileSeen);  // the stop came while a backfile was in use
    }
}

// Packing "erste.txt" reports progress a few hundred times; its packed stream takes some
// dozens of lines. The numbers of polls below follow from the file sizes.
INSTANTIATE_TEST_SUITE_P(
    Points, StopTest,
    ::testing::Values(StopCase{"FirstDataLine", false, false, false, false, false, 1, 1},
                      StopCase{"LaterDataLine", false, false, false, false, false, 50, 50},
                      StopCase{"SecondFile", false, false, true, true, true, 158, 158},
                      StopCase{"WhilePacking", false, true, false, false, false, 1, 1},
                      StopCase{"ExtractAllLine", true, false, true, true, true, 1, 1},
                      StopCase{"DeleteAllEntry", true, false, true, true, true, 3, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A file written to while its data lines are made would be carried as a mix of two files that
// never existed: the run fails, naming it, and leaves the earlier output.
TEST_F(RunFixture, AFileThatChangesWhileItIsWrittenOutFailsTheRun) {
    SetOptions(false, false, false, false);
    const std::string path = AddFile("wechselt.bin", std::string(40000, 'a'));
    bool changed = false;
    shell.onPoll = [&](int poll) {
        if (poll == 3 && !changed) {
            // Later than the file system's clock step, and of the same size.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            std::ofstream(FsPath(path), std::ios::binary | std::ios::in) << "changed";
            changed = true;
        }
    };
    EXPECT_FALSE(Generate());
    EXPECT_TRUE(changed);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text, "Konnte die Quelldatei nicht lesen!");
    ExpectCleanEnding();
}

TEST_F(RunFixture, StopWhileWritingAPackedStreamRemovesTheBackfile) {
    SetOptions(false, false, false, true);
    AddFile("erste.txt", Compressible(40000));
    std::string backfile;
#if !defined(_WIN32)
    mode_t mode = 0;
#endif
    shell.onPoll = [&](int poll) {
        // The backfile is used through its descriptor alone (on Windows it goes as it is
        // closed): a kill leaves nothing behind.
        EXPECT_LE(ScratchFolder().size(), kNamesWhileUsed);
        const auto open = OpenBackfiles();
        if (!open.empty() && backfile.empty()) {
            backfile = open[0].name;
#if !defined(_WIN32)
            EXPECT_FALSE(open[0].named);
            struct stat st {};
            ::stat(open[0].fdPath.c_str(), &st);
            mode = st.st_mode & 0777;
#endif
            shell.ClickAtPoll(poll + 2, ButtonStart);
        }
    };
    EXPECT_FALSE(Generate());
    ExpectCleanEnding();
    ASSERT_FALSE(backfile.empty());
    // A random number, then the file name; readable by the user alone (on Windows through
    // the rights of the scratch folder, as it has no file modes).
    EXPECT_TRUE(backfile.ends_with("erste.txt"));
    const std::string number = backfile.substr(0, backfile.size() - 9);
    EXPECT_FALSE(number.empty());
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_LE(std::stoll(number), 9999999);
#if !defined(_WIN32)
    EXPECT_EQ(mode, 0600u);
#endif
}

// The click on ButtonCheck stops the list check, and the run that called the check has to end as
// well, at the first place where it looks for a stop. In the unpacked case the 12 polls are the
// lines of the 3000 bytes in a.txt, and the last one is the single line of b.txt.
TEST_F(RunFixture, StopDuringTheListCheckCarriesOverToTheFirstStopPoint) {
    struct Case {
        const char* name;
        bool includeBinary;
        bool compress;
        const char* lastStatus;
        int polls;  // the check's one poll, then those of the packer and the data lines
    };
    // Unpacked, and in mode IncludeBinary, the whole output is written (the polls before the
    // data lines take no stop) before the look after the last block deletes it; packed, the
    // run stops after the first packing. Extract_All is never begun.
    const Case cases[] = {
        {"unpacked", false, false, "100.0 % >2/2<   Schreibe Source 'b.txt'", 1 + 12 + 1},
        {"packed", false, true, "50.0 % >1/2<   Schreibe Source 'a.txt'", 1 + 1},
        {"IncludeBinary", true, false, "100.0 % >2/2<   Schreibe Source 'b.txt'", 1},
    };
    for (const Case& c : cases) {
        // Set in both directions, since the fixture lives through all rounds and would otherwise
        // keep the mode of the round before.
        controls.menuChecks[MenuInsertDataSection] = !c.includeBinary;
        SetOptions(true, false, false, c.compress);
        list.ListChecked = false;
        AddFile("a.txt", std::string(3000, 'a'));
        AddFile("b.txt", "b");
        // A fresh shell starts with no polls and no texts. The click must be armed after this
        // assignment, which would wipe it out.
        shell = RecordingShell();
        shell.ClickAtPoll(1, ButtonCheck);
        EXPECT_FALSE(Generate()) << c.name;
        ExpectCleanEnding();
        // The stopped check still counts as done.
        EXPECT_TRUE(list.ListChecked) << c.name;
        EXPECT_EQ(shell.statusTexts.back(), c.lastStatus) << c.name;
        EXPECT_EQ(shell.polls, c.polls) << c.name;
        ClearEntriesForNextRound();
    }
}

// The first run is stopped at the second of its three data lines, when a.txt is already begun. If
// its labels stayed in the working lists, the second run would call Extract_a_txt twice; the two
// searches prove one call, directly followed by the return.
TEST_F(RunFixture, ANewRunStartsWithEmptyWorkingLists) {
    SetOptions(true, false, false, false);
    AddFile("a.txt", std::string(600, 'a'));
    shell.ClickAtPoll(2, ButtonStart);
    EXPECT_FALSE(Generate("stopped.pb"));
    ASSERT_TRUE(Generate("ok.pb"));
    const std::string out = Output("ok.pb");
    EXPECT_NE(out.find("  Extract_a_txt(Zielpfad.s, 0)\r\n  Procedurereturn 1"), std::string::npos);
    EXPECT_EQ(out.find("  Extract_a_txt(Zielpfad.s, 0)\r\n  Extract_a_txt"), std::string::npos);
}

// --- failures ---

TEST_F(RunFixture, OutputThatCannotBeCreated) {
    AddFile("a", "a");
    // The folder doesn't exist, so creating the file fails. The entry function is called directly
    // here because the test picks the whole output path itself.
    shell.AnswerSave(outputs + "/missing/out.pb");
    EXPECT_FALSE(GenerateDataSectionSource(list, shell, controls, gen));
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Fehler: Konnte die Zieldatei nicht erstellen!"}));
    ExpectCleanEnding();
}

TEST_F(RunFixture, SourceThatCannotBeOpened) {
    for (bool includeBinary : {false, true}) {
        if (includeBinary) {
            SetIncludeBinary();
        }
        AddFile("a", "a");
        AddRow(sources + "/gone", 10);
        AddRow(sources, 10);  // a folder
        shell = RecordingShell();
        EXPECT_FALSE(Generate());
        EXPECT_EQ(MessageTexts(),
                  (std::vector<std::string>{Cp("Fehler: Konnte die Quelldatei nicht öffnen!")}));
        ExpectCleanEnding();
        ClearEntriesForNextRound();
    }
}

TEST_F(RunFixture, FolderRowCannotBeOpenedEither) {
    AddRow(sources, 10);
    EXPECT_FALSE(Generate());
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{Cp("Fehler: Konnte die Quelldatei nicht öffnen!")}));
    ExpectCleanEnding();
}

std::string Noise(size_t size) {
    std::string noise(size, '\0');
    uint32_t x = 1;
    for (auto& ch : noise) {
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods, which a packer could use. The first x is 1015568748, and shifted by 24 it gives
        // 60, the character '<'.
        x = x * 1664525u + 1013904223u;
        ch = static_cast<char>(x >> 24);
    }
    return noise;
}

TEST_F(RunFixture, SourceThatChangesWhileItsLinesAreWritten) {
    struct Change {
        const char* name;
        bool compress;  // with incompressible contents: stored as the file itself after packing
        bool truncate;
        std::string bytes;
    };
    const Change changes[] = {{"shrinks", false, true, std::string(100, 's')},
                              {"grows", false, false, std::string(5000, 'g')},
                              {"grows after packing", true, false, std::string(1, 'x')}};
    for (const Change& c : changes) {
        SetOptions(false, false, false, c.compress);
        const std::string path = AddFile("a", Noise(3000));
        shell = RecordingShell();
        bool changed = false;
        shell.onPoll = [&](int) {
            if (!changed && shell.statusTexts.back().find("Schreibe") != std::string::npos) {
                std::ofstream(FsPath(path),
                              std::ios::binary | (c.truncate ? std::ios::trunc : std::ios::app))
                    << c.bytes;
                changed = true;
            }
        };
        EXPECT_FALSE(Generate()) << c.name;
        EXPECT_TRUE(changed) << c.name;
        EXPECT_EQ(MessageTexts(),
                  (std::vector<std::string>{"Fehler: Konnte die Quelldatei nicht lesen!"}))
            << c.name;
        ExpectCleanEnding();
        ClearEntriesForNextRound();
    }
}

TEST_F(RunFixture, FileOfTwoGibibytesIsRefusedByName) {
    // 2^31 is 2147483648, one more than a signed 32-bit length can hold. The 1 is widened before
    // the shift because the result doesn't fit an int. A sparse file has this size without filling
    // the disk.
    const std::string path = tmp.SparseFile("sources/riesig.bin", int64_t{1} << 31);
    AddRow(path, -1);
    EXPECT_FALSE(Generate());
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].title, "Fehler");
    EXPECT_NE(shell.messages[0].text.find("'riesig.bin'"), std::string::npos);
    ExpectCleanEnding();
}

TEST_F(RunFixture, OutputThatIsOneOfTheSourcesIsRefused) {
    // The name must end in ".pb". With another ending the run would append ".pb" to the chosen
    // name and the output would no longer be the source itself.
    const std::string path = AddFile("code.pb", "Procedure Mine()\r\nEndProcedure\r\n");
    shell.AnswerSave(path);
    EXPECT_FALSE(GenerateDataSectionSource(list, shell, controls, gen));
    // Creating the output would have emptied the source before it was read, so unchanged bytes
    // show that the refusal comes first.
    EXPECT_EQ(ReadFileBytes(path), "Procedure Mine()\r\nEndProcedure\r\n");
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].title, "Fehler");
}

TEST_F(RunFixture, BackfileThatCannotBeCreatedStillGivesThePackedStream) {
    // A missing backfile is told but doesn't end the run: Generate succeeds, and the block is
    // still marked as packed and decodes to the source.
    gen.scratchFolder = tmp.path() + "/no/such/folder/";
    SetOptions(false, false, false, true);
    const std::string content = Compressible(20000);
    AddFile("a.txt", content);
    ASSERT_TRUE(Generate());
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Error: Das Backfile konnte nicht angelegt werden!"}));
    const auto blocks = ParseBlocks(Output());
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].flag, 1);
    EXPECT_EQ(DecodeBlock(blocks[0]), std::vector<uint8_t>(content.begin(), content.end()));
}

// Disk full: the child runs with a file-size limit below the output's size.
TEST_F(RunFixture, OutputThatCannotBeWrittenIsDeleted) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: a child process with a file-size limit";
#else
    for (rlim_t limit : {rlim_t{600}, rlim_t{5000}, rlim_t{70000}}) {
        SetOptions(true, true, true, true);
        AddFile("a.txt", Compressible(3000));
        AddFile("b.txt", Noise(60000));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit r{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &r);
            const bool ok = Generate();
            // Under the smallest limit the backfile can't be written either, which is told too.
            const auto texts = MessageTexts();
            const bool told =
                !texts.empty() && texts.back() == "Fehler: Konnte die Zieldatei nicht schreiben!";
            const bool idle = shell.shown.back() == FakeShell::Status{"Ready", 0} &&
                              controls.ButtonText(ButtonStart) == kCaptionStart;
            if (ok || !told || !idle) {
                for (const auto& m : MessageTexts()) {
                    std::fprintf(stderr, "message: %s\n", m.c_str());
                }
                std::fprintf(stderr, "result %d, status %s\n", ok, shell.shown.back().text.c_str());
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "limit " << limit;
        EXPECT_TRUE(OutputFolder().empty()) << "limit " << limit;
        EXPECT_TRUE(ScratchFolder().empty()) << "limit " << limit;
        ClearEntriesForNextRound();
    }
#endif
}

}  // namespace
}  // namespace dumfr::testing

namespace dumfr::testing {
namespace {

TEST_F(RunFixture, NamesThatWouldBreakAStringLiteralAreRefused) {
    struct Case {
        const char* name;
        bool includeBinary;
        const char* relative;
        bool refused;
    };
    const Case cases[] = {
        {"quote in the name", false, "a\"b.txt", true},
        {"line feed in the name", false, "a\nb.txt", true},
        {"quote in a folder, DataSection", false, "q\"d/c.txt", false},
        {"quote in a folder, IncludeBinary", true, "q\"d/c.txt", true},
        {"tab in a folder, IncludeBinary", true, "t\td/c.txt", true},
    };
    for (const Case& c : cases) {
        controls.menuChecks[MenuInsertDataSection] = !c.includeBinary;
        AddFile("ok.txt", "fine");
#if defined(_WIN32)
        // Windows holds no such name, but a row may still bring one: it is refused before any
        // file is opened. One that is not refused would have to be read, so it can't be here.
        if (!c.refused) {
            ClearEntriesForNextRound();
            continue;
        }
        AddRow(sources + "/" + c.relative, 1);
#else
        AddFile(c.relative, "x");
#endif
        shell = RecordingShell();
        EXPECT_EQ(Generate(), !c.refused) << c.name;
        if (c.refused) {
            ASSERT_EQ(shell.messages.size(), 1u) << c.name;
            EXPECT_EQ(shell.messages[0].title, "Fehler");
            EXPECT_TRUE(shell.messages[0].text.starts_with("Der Name '")) << c.name;
            ExpectCleanEnding();
        } else {
            EXPECT_TRUE(shell.messages.empty()) << c.name;
            sys::Remove(outputs + "/out.pb");
        }
        ClearEntriesForNextRound();
    }
}

}  // namespace
}  // namespace dumfr::testing

namespace dumfr::testing {
namespace {

// The generated program writes each file into its target folder on Windows: a name no file
// there can have is refused before anything is written, in both modes.
TEST_F(RunFixture, NamesWindowsCannotHoldAreRefused) {
    struct Case {
        const char* relative;
        bool includeBinary;
        bool refused;
    };
    const Case cases[] = {
        {"a:b.txt", false, true},
        {"CON.txt", false, true},
        {"com7", true, true},
        {"trail.", false, true},
        {"star*.bin", true, true},
        {"nul .log", false, true},
        {"NUL-not.txt", false, false},
        {"dir.x/fine.txt", false, false},
#if !defined(_WIN32)
        // A backslash is part of a name here, and would lead out of the folder there.
        {"..\\..\\Windows\\evil.exe", false, true},
#endif
    };
    for (const Case& c : cases) {
        controls.menuChecks[MenuInsertDataSection] = !c.includeBinary;
        AddFile("ok.txt", "fine");
#if defined(_WIN32)
        // Windows holds no such name, but a row may still bring one: it is refused before any
        // file is opened.
        if (c.refused)
            AddRow(sources + "/" + c.relative, 1);
        else
            AddFile(c.relative, "x");
#else
        AddFile(c.relative, "x");
#endif
        shell = RecordingShell();
        EXPECT_EQ(Generate(), !c.refused) << c.relative;
        if (c.refused) {
            ASSERT_EQ(shell.messages.size(), 1u) << c.relative;
            EXPECT_EQ(shell.messages[0].title, "Fehler");
            EXPECT_NE(shell.messages[0].text.find("' kann unter Windows nicht als Datei angelegt"),
                      std::string::npos)
                << shell.messages[0].text;
            ExpectCleanEnding();
        } else {
            EXPECT_TRUE(shell.messages.empty()) << c.relative;
            sys::Remove(outputs + "/out.pb");
        }
        ClearEntriesForNextRound();
    }
}

// Two runs start from the same generator state, the second with the backfile's name already taken.
// The block id of b.txt is drawn after that name: if passing over it took a further draw, this id
// would shift and the outputs would differ.
TEST_F(RunFixture, TakenBackfileNameIsPassedOverWithoutChangingTheOutput) {
    SetOptions(false, false, false, true);
    AddFile("a.txt", Compressible(5000));
    AddFile("b.txt", "the block id of this one comes after the backfile's number");
    const GeneratorState before = gen;
    ASSERT_TRUE(Generate("free.pb"));

    // The same draws again: the block id, then the backfile's number, which is now taken.
    gen = before;
    // A copy of the generator foretells the name without disturbing the run. The draws must follow
    // the run's order and limits, so the block id is drawn first and thrown away.
    RandomGenerator draws = before.random;
    draws.Next(2147483647u);
    const std::string taken = scratch + "/" + std::to_string(draws.Next(9999999)) + "a.txt";
    // File takes a path relative to the temporary folder, so the scratch folder and the slash
    // after it are cut off.
    tmp.File("scratch/" + taken.substr(scratch.size() + 1), "someone else's");
    ASSERT_TRUE(Generate("crowded.pb"));
    EXPECT_EQ(Output("free.pb"), Output("crowded.pb"));
    EXPECT_EQ(ReadFileBytes(taken), "someone else's");
    EXPECT_EQ(ScratchFolder().size(), 1u);
    EXPECT_EQ(ParseBlocks(Output("crowded.pb")).size(), 2u);
}

}  // namespace
}  // namespace dumfr::testing

namespace dumfr::testing {
namespace {

// A window may space out the polls of the data lines; the first line of every file and every
// line of Extract_All and Delete_All are still polled, so a click is never left for later.
TEST_F(RunFixture, SpacedOutLinePollsStillCatchAStop) {
    struct Case {
        const char* name;
        int clickAt;
        int polls;
    };
    // Each file has four lines, but within the hour just the first is polled: one poll for a.txt,
    // one for b.txt, two for the calls in Extract_All, and the fifth for the first entry of
    // Delete_All.
    const Case cases[] = {{"first line of the first file", 1, 1},
                          {"first line of the second file", 2, 2},
                          {"Extract_All", 3, 3},
                          {"Delete_All", 5, 5}};
    for (const Case& c : cases) {
        gen.pollInterval = std::chrono::hours(1);
        SetOptions(true, true, false, false);
        AddFile("a.txt", std::string(1000, 'a'));
        AddFile("b.txt", std::string(1000, 'b'));
        shell = RecordingShell();
        shell.ClickAtPoll(c.clickAt, ButtonStart);
        EXPECT_FALSE(Generate()) << c.name;
        EXPECT_EQ(shell.polls, c.polls) << c.name;
        ExpectCleanEnding();
        ClearEntriesForNextRound();
    }
}

}  // namespace
}  // namespace dumfr::testing

namespace dumfr::testing {
namespace {

TEST_F(RunFixture, EachBackfileIsGoneBeforeTheNextFile) {
    SetOptions(false, false, false, true);
    AddFile("erste.txt", Compressible(20000));
    AddFile("zweite.txt", Compressible(20000));
    std::vector<std::vector<std::string>> seen;
    shell.onPoll = [&](int) {
        EXPECT_LE(ScratchFolder().size(), kNamesWhileUsed)
            << "a backfile bears a name while it is used";
        std::vector<std::string> names;
        for (const OpenBackfile& open : OpenBackfiles()) {
            names.push_back(open.name);
        }
        seen.push_back(names);
    };
    ASSERT_TRUE(Generate());
    bool first = false;
    bool second = false;
    for (const auto& names : seen) {
        ASSERT_LE(names.size(), 1u);
        if (names.empty()) {
            continue;
        }
        if (names[0].ends_with("erste.txt")) {
            EXPECT_FALSE(second) << "the first file's backfile outlived it";
            first = true;
        } else {
            EXPECT_TRUE(names[0].ends_with("zweite.txt")) << names[0];
            second = true;
        }
    }
    EXPECT_TRUE(first && second);
    EXPECT_TRUE(ScratchFolder().empty());
    EXPECT_TRUE(OpenBackfiles().empty());
}

}  // namespace
}  // namespace dumfr::testing
