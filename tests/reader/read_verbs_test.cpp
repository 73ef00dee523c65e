// `dumfr list`, `dumfr verify` and `dumfr extract` end to end: the real executable on sources
// that `dumfr generate` wrote into temporary folders.

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/tool_run.h"
#include "filelist/temp_folder.h"
#include "generator/generated_source.h"
#include "platform/system.h"
#include "reader/source_edits.h"
#include "stream_builder.h"

namespace dumfr::testing {
namespace {

using Result = ToolResult;

// Runs `dumfr VERB ARGS...` in the temporary folder.
Result RunDumfr(const TempFolder& tmp, const std::string& verb, std::vector<std::string> args) {
    // The tool runs with the temporary folder as its working folder, so relative arguments such as
    // "src.pb" and "out" mean places inside it.
    ToolRun run;
    run.exe = DUMFR_EXE;
    run.folder = tmp.path();
    run.args = std::move(args);
    run.args.insert(run.args.begin(), verb);
    return RunTool(run);
}

// Looks at the entry itself without following a link, so a link to nowhere counts as existing too.
// The error_code keeps a missing path from throwing.
bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(FsPath(path), error));
}

// A failed ASSERT leaves only this helper; the test that called it goes on and is marked as
// failed.
void Remove(const std::string& path) {
    ASSERT_TRUE(std::filesystem::remove(FsPath(path))) << path;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A relative name as the tool joins it: with the system's separator.
std::string Native(std::string name) {
    std::replace(name.begin(), name.end(), '/', sys::kSeparator);
    return name;
}

// Three inputs in tmp/in and a source of them in tmp/src.pb.
class ReadVerbs : public ::testing::Test {
  protected:
    // The options of the test come first and the common ones after them. Output and input are
    // given as absolute paths, which is why IncludeBinary blocks name absolute paths. An ASSERT
    // that fails in here returns to the test without stopping it.
    void Generate(std::vector<std::string> options = {}) {
        // The seeds give the same bytes on each run. Between them the names cover umlauts, a
        // space, parentheses and no extension, and the last file is a single byte that is not
        // valid UTF-8.
        files = {{"a.txt", SeededLetters(5000, 1)},
                 {"Gr\xC3\xB6\xC3\x9F"
                  "e (1).bin",
                  SeededLetters(300, 2)},
                 {"c", std::string(1, '\xFF')}};
        for (const auto& [name, bytes] : files) {
            tmp.File("in/" + name, bytes);
        }
        options.insert(options.end(), {"-q", "--seed", "7", "-o", tmp / "src.pb", tmp / "in"});
        const Result r = RunDumfr(tmp, "generate", options);
        ASSERT_EQ(r.status, 0) << r.err;
        // The folder scan's order is the file system's; the blocks follow it.
        const auto blocks = ParseBlocks(ReadFileBytes(tmp / "src.pb"));
        ASSERT_EQ(blocks.size(), files.size());
    }

    // Checks that the expected files are there with the right bytes; further files in the folder
    // go unnoticed, so tests that forbid them list the folder themselves.
    void ExpectExtracted(const std::string& folder) {
        for (const auto& [name, bytes] : files) {
            EXPECT_EQ(ReadFileBytes(folder + sys::kSeparator + name), bytes) << name;
        }
    }

    std::string Source() const { return ReadFileBytes(tmp / "src.pb"); }
    void WriteSource(const std::string& text) { tmp.File("src.pb", text); }

    TempFolder tmp;
    std::vector<std::pair<std::string, std::string>> files;
};

TEST_F(ReadVerbs, GiveBackWhatGenerateWroteInEveryMode) {
    // The modes cover packed and stored data, both dialects and the options that leave generated
    // parts out. Reading must not depend on any of these choices.
    const std::vector<std::vector<std::string>> modes = {
        {"--pack", "--dialect", "4.00"},
        {"--no-pack", "--dialect", "3.9x", "--delete-all"},
        {"--pack", "--level", "1", "--no-dialog", "--no-extract-all"}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode[0] + " " + mode[1]);
        Generate(mode);
        Result r = RunDumfr(tmp, "list", {"src.pb"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Has(r.out, "#  procedure")) << r.out;
        // The dot of "a.txt" turns into an underscore in the procedure's name, the form the later
        // tests search for.
        EXPECT_TRUE(Has(r.out, "Extract_a_txt")) << r.out;
        EXPECT_TRUE(Has(r.out,
                        "Gr\xC3\xB6\xC3\x9F"
                        "e (1).bin"))
            << r.out;
        EXPECT_TRUE(Has(r.out, mode[0] == "--pack" ? "packed " : "stored")) << r.out;

        r = RunDumfr(tmp, "list", {"src.pb", "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.front(), '[');
        EXPECT_TRUE(Has(r.out,
                        "\"file\": \"Gr\xC3\xB6\xC3\x9F"
                        "e (1).bin\""))
            << r.out;
        EXPECT_TRUE(Has(r.out, "\"length\": 5000")) << r.out;

        r = RunDumfr(tmp, "verify", {"src.pb", "--against", "in"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(Has(r.err, "3 blocks: 3 ok, 0 differs, 0 missing, 0 damaged")) << r.err;

        // The first two options make the folder's name, such as "out--pack--dialect". They differ
        // in all three modes, so each extraction starts in a folder of its own and "3 written"
        // holds.
        const std::string out = tmp / ("out" + mode[0] + mode[1]);
        r = RunDumfr(tmp, "extract", {"src.pb", out});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(Has(r.err, "3 blocks: 3 written, 0 replaced, 0 unchanged, 0 kept")) << r.err;
        ExpectExtracted(out);
        // A second run finds the same files there and changes nothing.
        r = RunDumfr(tmp, "extract", {"src.pb", out});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(Has(r.err, "3 unchanged")) << r.out;
    }
}

TEST_F(ReadVerbs, HandEditedSourceWithLfReadsTheSame) {
    Generate();
    // A fixed seed makes the same edits on every run, so a failure can be repeated.
    std::mt19937 random(5);
    WriteSource(AddHandEdits(ToLf(Source()), random));
    const Result r = RunDumfr(tmp, "extract", {"src.pb", "out"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ExpectExtracted(tmp / "out");
}

TEST_F(ReadVerbs, ExtractKeepsAFileThatExistsUnlessForced) {
    Generate();
    tmp.File("out/a.txt", "mine");
    Result r = RunDumfr(tmp, "extract", {"src.pb", "out"});
    // One file kept back is enough for status 1, but it does not stop the others: "c" is written
    // all the same.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, "(Extract_a_txt, a.txt): kept: " + Native("out/a.txt") +
                               " exists and differs (--force replaces it)"))
        << r.out;
    EXPECT_EQ(ReadFileBytes(tmp / "out/a.txt"), "mine");
    EXPECT_EQ(ReadFileBytes(tmp / "out/c"), "\xFF");

    r = RunDumfr(tmp, "extract", {"--force", "src.pb", "out"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "(Extract_a_txt, a.txt): replaced: " + Native("out/a.txt"))) << r.out;
    ExpectExtracted(tmp / "out");
}

// --force allows replacing a regular file with other contents and nothing beyond that. Writing
// through the link would change a file outside the folder, and a folder in the place of a file may
// hold anything.
TEST_F(ReadVerbs, ExtractReplacesNoLinkOrFolderEvenWhenForced) {
    Generate();
    tmp.File("elsewhere/target", "keep me");
    // A folder under the name that block "c" would write to.
    tmp.Folder("out/c");
#if !defined(_WIN32)
    // Symbolic links need privileges on Windows.
    ASSERT_EQ(::symlink((tmp / "elsewhere/target").c_str(), (tmp / "out/a.txt").c_str()), 0);
#endif
    const Result r = RunDumfr(tmp, "extract", {"src.pb", "out", "--force"});
    EXPECT_EQ(r.status, 1);
#if !defined(_WIN32)
    EXPECT_TRUE(Has(r.out, "refused: out/a.txt exists and is not a regular file")) << r.out;
#endif
    EXPECT_TRUE(Has(r.out, "refused: " + Native("out/c") + " exists and is not a regular file"))
        << r.out;
    // The link's target still has its bytes, so the link was not followed.
    EXPECT_EQ(ReadFileBytes(tmp / "elsewhere/target"), "keep me");
}

TEST_F(ReadVerbs, VerifyTellsDiffersAndMissing) {
    Generate();
    // One character at offset 17 is exchanged and the length stays 5000, so only comparing the
    // bytes can find it. The report counts from 0.
    tmp.File("in/a.txt", SeededLetters(5000, 1).replace(17, 1, "#"));
    Remove(tmp / "in/c");
    Result r = RunDumfr(tmp, "verify", {"src.pb", "--against", "in"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, "(Extract_a_txt, a.txt): differs: " + Native("in/a.txt") +
                               ": the first difference is at byte 17"))
        << r.out;
    EXPECT_TRUE(
        Has(r.out, "(Extract_c, c): missing: " + Native("in/c") + ": there is no such file"))
        << r.out;
    EXPECT_TRUE(Has(r.err, "3 blocks: 1 ok, 1 differs, 1 missing, 0 damaged")) << r.err;
    // Without the folder only the source itself is checked.
    r = RunDumfr(tmp, "verify", {"src.pb"});
    // The source itself is undamaged, so without --against the changed and the removed input do
    // not matter.
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(ReadVerbs, ADamagedBlockFailsAloneAndTheOthersAreStillExtracted) {
    Generate({"--no-pack"});
    std::string source = Source();
    // The search starts at the block's procedure name to reach the flag of a.txt and not that of
    // another block. The new text has the same 10 characters, so nothing else moves.
    const size_t at = source.find("  Data.b 0", source.find("Extract_a_txt"));
    ASSERT_NE(at, std::string::npos);
    source.replace(at, 10, "  Data.b 1");
    WriteSource(source);
    Result r = RunDumfr(tmp, "verify", {"src.pb"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out,
                    "(Extract_a_txt, a.txt): damaged: the packed flag is set, but the data "
                    "is no packed stream"))
        << r.out;
    EXPECT_TRUE(Has(r.err, "3 blocks: 2 ok, 0 differs, 0 missing, 1 damaged")) << r.err;
    r = RunDumfr(tmp, "list", {"src.pb"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, "damaged: the packed flag is set")) << r.out;
    r = RunDumfr(tmp, "extract", {"src.pb", "out"});
    EXPECT_EQ(r.status, 1);
    // The damaged block must leave nothing behind, not even a partial file.
    EXPECT_FALSE(Exists(tmp / "out/a.txt"));
    EXPECT_EQ(ReadFileBytes(tmp / "out/c"), "\xFF");
}

// Names that would leave the folder, put into every place a block names its file.
class HostileName : public ReadVerbs, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostileName, IsRefusedAndNothingIsWritten) {
    Generate({"--no-pack"});
    std::string source = Source();
    // The quotes belong to the pattern, so only the name "c" as a whole is replaced.
    const std::string from = "Zielpfad.s+\"c\"";
    const std::string to = std::string("Zielpfad.s+\"") + GetParam() + "\"";
    for (size_t at = source.find(from); at != std::string::npos; at = source.find(from, at)) {
        source.replace(at, from.size(), to);
        at += to.size();
    }
    WriteSource(source);
    // Two levels above the target keep even "../../evil" inside the temporary folder, where the
    // checks below can see it: from deep/er/out it would land at deep/evil.
    tmp.Folder("deep/er");
    const Result r = RunDumfr(tmp, "extract", {tmp / "src.pb", "deep/er/out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, "(Extract_c, " + std::string(GetParam()) + "): refused: the file name"))
        << r.out;
    EXPECT_TRUE(Has(r.err, "3 blocks: 2 written")) << r.err;
    for (const char* place : {"deep/er/evil", "deep/evil", "evil", "deep/er/out/sub/evil"}) {
        EXPECT_FALSE(Exists(tmp / place)) << place;
    }
    const std::vector<std::string> written = FolderEntries(tmp / "deep/er/out");
    // Exactly the two other files are there, so the refused one was not written under some altered
    // name either.
    EXPECT_EQ(written.size(), 2u);
    // verify refuses the source as well, though it would write nothing.
    EXPECT_EQ(RunDumfr(tmp, "verify", {"src.pb"}).status, 1);
}

// Test names tell the hostile name in words.
std::string HostileNameWords(const ::testing::TestParamInfo<const char*>& info) {
    // The words are matched to the values by position, so a name added below needs its word at the
    // same place here. Test names may hold only letters, digits and underscores, which rules out
    // using the values themselves.
    static const char* const kWords[] = {
        "UpOne", "UpTwo", "IntoASubfolder",     "Absolute",     "DotDot",
        "Dot",   "Empty", "UpOneWithBackslash", "DriveRelative"};
    return kWords[info.index];
}

INSTANTIATE_TEST_SUITE_P(Names, HostileName,
                         ::testing::Values("../evil", "../../evil", "sub/evil", "/tmp/evil", "..",
                                           ".", "", "..\\evil", "C:evil"),
                         HostileNameWords);

TEST_F(ReadVerbs, IncludeBinaryBlocksAreCheckedButNotExtracted) {
    Generate({"--mode", "includebinary"});
    Result r = RunDumfr(tmp, "list", {"src.pb"});
    EXPECT_EQ(r.status, 0);
    // The operator / binds more tightly than +, so the closing quote is passed to tmp as the end
    // of the name. The result is IncludeBinary, a quote, the full path and a quote.
    EXPECT_TRUE(Has(r.out, "IncludeBinary \"" + tmp / "in/a.txt\"")) << r.out;
    r = RunDumfr(tmp, "verify", {"src.pb"});
    EXPECT_EQ(r.status, 0) << r.out;
    r = RunDumfr(tmp, "extract", {"src.pb", "out"});
    // Blocks that hold no data are reported but are no failure, so the status stays 0.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(
        r.out, "(Extract_a_txt, a.txt): not extractable: IncludeBinary \"" + tmp / "in/a.txt\""))
        << r.out;
    EXPECT_TRUE(FolderEntries(tmp / "out").empty());

    // "longer now" has 10 bytes where the source names 1, so the length alone shows the
    // difference. No --against is needed, because the block gives the file's full path.
    tmp.File("in/c", "longer now");
    Remove(tmp / "in/a.txt");
    r = RunDumfr(tmp, "verify", {"src.pb"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(
        Has(r.out, "(Extract_a_txt, a.txt): missing: " + tmp / "in/a.txt: there is no such file"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "(Extract_c, c): differs: " +
                               tmp / "in/c: the file has 10 bytes, the source names 1"))
        << r.out;
}

TEST_F(ReadVerbs, JsonEscapesWindowsPathsAndTellsDamage) {
    Generate({"--mode", "includebinary"});
    std::string source = Source();
    const std::string from = "IncludeBinary \"" + tmp / "in/a.txt\"";
    const size_t at = source.find(from);
    ASSERT_NE(at, std::string::npos);
    // The source gets single backslashes: C:\Daten\a.txt. JSON has to double them, which takes
    // four in the literal checked below.
    source.replace(at, from.size(), "IncludeBinary \"C:\\Daten\\a.txt\"");
    const size_t flag = source.find("  Data.b 0", source.find("Extract_c"));
    source.replace(flag, 10, "  Data.b 7");
    WriteSource(source);
    const Result r = RunDumfr(tmp, "list", {"--json", "src.pb"});
    EXPECT_EQ(r.status, 1);
    // The brace right after the path shows that this block has no damage entry; the status 1 comes
    // from the flag of the other block. That message holds quotes, which have to be escaped inside
    // the JSON string.
    EXPECT_TRUE(Has(r.out, "\"kind\": \"IncludeBinary\", \"path\": \"C:\\\\Daten\\\\a.txt\"}"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "the packed flag must be 0 or 1, not \\\"7\\\"\"}")) << r.out;
}

TEST_F(ReadVerbs, ASourceOfAnEmptiedListHasNoBlocksAndIsFine) {
    tmp.File("in/.keep", "");
    const Result generated =
        RunDumfr(tmp, "generate", {"-q", "--skip-missing", "-o", "src.pb", "in/gone"});
    ASSERT_EQ(generated.status, 0) << generated.err;
    Result r = RunDumfr(tmp, "list", {"src.pb"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "#  procedure  file  length  stored  kind\n");
    r = RunDumfr(tmp, "verify", {"src.pb"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "dumfr verify: 0 blocks: 0 ok, 0 differs, 0 missing, 0 damaged\n");
    // Nothing to extract makes no folder.
    r = RunDumfr(tmp, "extract", {"src.pb", "out/below"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Not even the parent "out" was made, so folders are created only once there is something to
    // write.
    EXPECT_FALSE(Exists(tmp / "out"));
}

// Control characters from a source reach the terminal escaped: a crafted name can neither
// retitle the terminal nor overwrite a line. extract refuses such names, C1 controls too.
TEST_F(ReadVerbs, ControlCharactersOfASourceAreShownEscaped) {
    Generate({"--no-pack"});
    std::string source = Source();
    // Holds ESC, BEL and CR from the ASCII controls and the byte 0x81, a C1 control.
    const std::string crafted = "a\x1B]0;x\x07\r\x81.txt";
    for (size_t at = source.find("\"a.txt\""); at != std::string::npos;
         at = source.find("\"a.txt\"", at + crafted.size())) {
        // Only the five characters between the quotes are exchanged. The search goes on behind the
        // new name.
        source.replace(at + 1, 5, crafted);
    }
    WriteSource(source);
    for (const char* verb : {"list", "verify", "extract"}) {
        std::vector<std::string> args = {"src.pb"};
        // One side is made a std::string because comparing two char pointers would compare
        // addresses.
        if (verb == std::string("extract")) {
            args.push_back("out");
        }
        const Result r = RunDumfr(tmp, verb, args);
        // The line feed is left out of the set, since the tool's own lines end with it.
        EXPECT_EQ(r.out.find_first_of("\x1B\x07\r"), std::string::npos) << verb;
        EXPECT_EQ(r.out.find("\xC2\x81"), std::string::npos) << verb;
        EXPECT_TRUE(Has(r.out, "a\\x1B]0;x\\x07\\x0D\\u0081.txt")) << verb << ": " << r.out;
    }
    const Result r = RunDumfr(tmp, "extract", {"src.pb", "out"});
    EXPECT_TRUE(Has(r.out, "refused: the file name holds a control character")) << r.out;

    // A C1 control alone is refused too.
    std::string c1 = Source();
    for (size_t at = c1.find("a\x1B]0;x\x07\r"); at != std::string::npos;
         at = c1.find("a\x1B]0;x\x07\r", at)) {
        // Takes away the seven bytes after "a", from ESC to CR, and leaves "a", 0x81 and ".txt".
        c1.erase(at + 1, 7);
    }
    WriteSource(c1);
    const Result c1Run = RunDumfr(tmp, "extract", {"src.pb", "out2"});
    EXPECT_TRUE(Has(c1Run.out,
                    "(Extract_a_txt, a\\u0081.txt): refused: the file name holds a "
                    "control character"))
        << c1Run.out;
}

// A racer that swaps the file being compared for a link the moment it is opened sends no byte
// outside the folder: every look-up, comparison and replacement happens in the folder opened
// at the start, and a link found there is replaced itself, never followed.
TEST_F(ReadVerbs, ExtractCannotBeRacedOutOfItsFolder) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: the racer watches the folder with inotify and plants links";
#else
    // 4 MiB, so that reading the file through takes long enough for the rename to fall into it.
    const std::string big(4 << 20, 'b');
    tmp.File("in/big.bin", big);
    Result r = RunDumfr(tmp, "generate", {"-q", "--no-pack", "-o", "src.pb", "in"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string secret = tmp.File("secret/authorized_keys", "ssh-ed25519 mine\n");
    // Timing differs from run to run, so the race is tried three times.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // It differs in its last byte only, so that comparing it reads it all: time for the
        // racer. --force then replaces it.
        tmp.File("out/big.bin", std::string(big.size() - 1, 'b') + "x");
        // The link is made beforehand, so the racer needs a single rename, which puts it in the
        // place of the file in one step.
        ASSERT_EQ(::symlink(secret.c_str(), (tmp / "planted").c_str()), 0);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // The watch is set after the test has written the file and before the tool starts, so the
        // test's own opening of it is not what wakes the racer.
        ASSERT_GE(::inotify_add_watch(watch, (tmp / "out").c_str(), IN_OPEN), 0);
        std::atomic<bool> swapped{false};
        std::thread racer([&] {
            pollfd p{watch, POLLIN, 0};
            // The limit of 20 seconds lets the thread end, and the join below return, even if the
            // tool opens nothing.
            if (::poll(&p, 1, 20000) == 1) {
                // The tool has opened the file to compare it: the name becomes a link.
                swapped = ::rename((tmp / "planted").c_str(), (tmp / "out/big.bin").c_str()) == 0;
            }
        });
        r = RunDumfr(tmp, "extract", {"--force", "src.pb", "out"});
        // The racer must be done before its descriptor is closed and its result is read.
        racer.join();
        ::close(watch);
        // Without a swap the round would pass without having tested anything.
        EXPECT_TRUE(swapped);
        // Compared as a whole: a replaced file would be megabytes long.
        EXPECT_TRUE(ReadFileBytes(secret) == "ssh-ed25519 mine\n")
            << "the file outside the folder was replaced\n"
            << r.out;
        // Extraction has changed the folder, so the next round builds it again. The link is still
        // there only if the swap did not happen; removing a missing file is no error.
        std::filesystem::remove_all(FsPath(tmp / "out"));
        std::filesystem::remove(FsPath(tmp / "planted"));
    }
#endif
}

// A block whose file would be the source itself is refused, even with --force.
TEST_F(ReadVerbs, ExtractNeverWritesOverTheSourceItReads) {
    tmp.File("in/a.txt", "a file");
    // Extracted into the folder of the source, the block for this input would have the source
    // itself as its target.
    tmp.File("in/src.pb", "not a source");
    Result r = RunDumfr(tmp, "generate", {"-q", "-o", "src.pb", "in"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string source = Source();
    r = RunDumfr(tmp, "extract", {"--force", "src.pb", "."});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "(Extract_src_pb, src.pb): refused: ")) << r.out;
    EXPECT_TRUE(Has(r.out, "src.pb is the source being read")) << r.out;
    // The source is unchanged, while the other block is still written beside it.
    EXPECT_EQ(Source(), source);
    EXPECT_EQ(ReadFileBytes(tmp / "a.txt"), "a file");
}

// A block as the generator lays it out, with its stored bytes as Data.l lines of 64 values;
// `completing` adds the line "Data.l 0" that completes a stream's last line.
[[maybe_unused]] std::string HandBlock(const std::string& label, const std::string& name,
                                       uint32_t length, bool packed, std::vector<uint8_t> stored,
                                       bool completing) {
    std::string b = "Procedure Extract_" + label + "(Zielpfad.s, Modus.l)\r\n" +
                    "  Restore start1\r\n  Read OriginalLength.l\r\n" +
                    "  If CreateFile(0, Zielpfad.s+\"" + name + "\")\r\n  EndIf\r\n" +
                    "  DataSection\r\n  Start1:\r\n  Data.l " + std::to_string(length) +
                    "\r\n  Data.b " + (packed ? "1" : "0") + "\r\n  File1:\r\n";
    // Rounds up to whole groups of four and fills with zeros: 5 bytes become (5 + 3) / 4 * 4 = 8.
    // The length line still says 5, so a reader can tell the filling from the data.
    stored.resize((stored.size() + 3) / 4 * 4, 0);
    for (size_t at = 0; at < stored.size(); at += 4) {
        // The first byte is the lowest: "hell" is 0x6C6C6568 and is written as 1819043176. Values
        // from 2^31 up come out negative, as a Data.l value is signed; four bytes 0xFF give -1.
        const uint32_t v = uint32_t(stored[at]) | uint32_t(stored[at + 1]) << 8 |
                           uint32_t(stored[at + 2]) << 16 | uint32_t(stored[at + 3]) << 24;
        // 256 bytes are the 64 values of a line: a line starts at offsets divisible by 256 and
        // ends after the value at offset 252 of it or after the last value.
        b += (at % 256 == 0 ? "  Data.l " : ", ") + std::to_string(static_cast<int32_t>(v));
        if (at % 256 == 252 || at + 4 == stored.size()) {
            b += "\r\n";
        }
    }
    if (completing) {
        b += "  Data.l 0\r\n";
    }
    return b + "  Ende1:\r\n  EndDataSection\r\nEndProcedure\r\n\r\n";
}

// `list` holds a block at a time, never the source, and tells a packed block's stored size
// without memory for what the stream unpacks to: under a limit of 256 MB of address space, a
// source of 400 MB (a hole of zero bytes between its blocks) and a stream that unpacks to 1 GB
// are listed as without the limit.
TEST(ReadVerbsMemory, ListNeedsMemoryForABlockNotForTheSourceOrWhatItUnpacksTo) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: an address-space limit of a process";
#else
    // One literal byte and then copies of it: a small stream that claims to unpack to a very large
    // file.
    test::StreamBuilder tokens;
    tokens.Width8().Literal8(0);
    const uint32_t copies = 16384;
    for (uint32_t i = 0; i < copies; ++i) {
        tokens.Repeat(65535);
    }
    // 1 + 16384 * 65535 = 1,073,725,441 bytes, close to 1 GiB, and still below 2^31, so the length
    // line stays positive.
    const uint32_t claim = 1 + copies * 65535;
    const std::vector<uint8_t> stream = tokens.End().Finish(claim, 0);
    TempFolder tmp;
    const std::string path =
        tmp.File("src.pb", "; Diese Datei wurde mit Datenumformer\r\n" +
                               HandBlock("big", "big.bin", claim, true, stream, true) + "; ");
    // Growing the file fills it with zero bytes, which on most file systems take no disk space.
    // They follow the "; " written last, so they belong to a comment line, which the line break at
    // the start of the tail ends.
    std::filesystem::resize_file(FsPath(path),
                                 std::filesystem::file_size(FsPath(path)) + (uintmax_t{400} << 20));
    {
        // The braces around the stream close it, and so write it out, before the tool reads the
        // file.
        std::ofstream tail(FsPath(path), std::ios::binary | std::ios::app);
        tail << "\r\n"
             << HandBlock("hello", "hello.txt", 5, false, {'h', 'e', 'l', 'l', 'o'}, false);
    }
    ToolRun run;
    // A build with the address sanitizer reserves far more address space than the limit allows and
    // could not even start.
    run.exe = DUMFR_UNSANITIZED_EXE;
    run.folder = tmp.path();
    run.args = {"list", "src.pb"};
    // 256 MiB is less than the source's 400 MiB of zeros and less than the claimed size, so
    // holding or mapping either as a whole would fail.
    run.addressSpaceLimit = uint64_t{256} << 20;
    const Result r = RunTool(run);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        // Cutting at white space gives the columns, since no name in this source holds a space.
        rows.emplace_back(std::istream_iterator<std::string>(words),
                          std::istream_iterator<std::string>());
    }
    ASSERT_EQ(rows.size(), 3u) << r.out;
    // The stored size is that of the stream itself, without the zeros that fill its last group and
    // without the completing value.
    EXPECT_EQ(rows[1],
              (std::vector<std::string>{"1", "Extract_big", "big.bin", std::to_string(claim),
                                        std::to_string(stream.size()), "packed", "0.01%"}));
    // Eight bytes stand in the data lines, but five are told, because stored data ends at the
    // block's length. A stored block has no percentage.
    EXPECT_EQ(rows[2],
              (std::vector<std::string>{"2", "Extract_hello", "hello.txt", "5", "5", "stored"}));
#endif
}

TEST(ReadVerbsUsage, RefusesWrongCommandLinesAndSourcesThatAreNone) {
    TempFolder tmp;
    // The length is given because the text starts with a NUL byte.
    tmp.File("noise.pb", std::string("\x00\x01Procedure Extract_x(\n\xFF\r\r\n", 20));
    struct Case {
        const char* verb;
        std::vector<std::string> args;
        int status;
        const char* err;
    };
    // Status 2 means the command line was wrong; status 1 means it was understood but the source
    // could not be used. The messages are matched in part, so text after them may vary.
    const Case cases[] = {
        {"list", {}, 2, "dumfr list: error: needs one source file"},
        {"list", {"a.pb", "b.pb"}, 2, "dumfr list: error: needs one source file"},
        {"list", {"--yaml", "a.pb"}, 2, "dumfr list: error: unknown option --yaml"},
        {"verify",
         {"a.pb", "--against"},
         2,
         "dumfr verify: error: --against needs a value (FOLDER)"},
        {"extract", {"a.pb"}, 2, "dumfr extract: error: needs a source file and a folder"},
        {"extract",
         {"a.pb", "out", "--overwrite"},
         2,
         "dumfr extract: error: unknown option --overwrite"},
        {"list", {"missing.pb"}, 1, "dumfr list: error: cannot read missing.pb: No such file"},
        {"verify", {"."}, 1, "dumfr verify: error: cannot read .: it is a folder"},
        {"list", {"noise.pb"}, 1, "dumfr list: error: noise.pb holds no file block"},
        {"extract", {"noise.pb", "out"}, 1, "dumfr extract: error: noise.pb holds no file block"},
    };
    for (const Case& c : cases) {
        const Result r = RunDumfr(tmp, c.verb, c.args);
        EXPECT_EQ(r.status, c.status) << c.verb << " " << r.err;
        EXPECT_TRUE(Has(r.err, c.err)) << c.verb << ": " << r.err;
    }
    // Help asked for is a result and not an error: it goes to standard output with status 0, and
    // no source is needed.
    for (const char* verb : {"list", "verify", "extract"}) {
        const Result r = RunDumfr(tmp, verb, {"--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(Has(r.out, std::string("usage: dumfr ") + verb)) << r.out;
    }
}

}  // namespace
}  // namespace dumfr::testing
