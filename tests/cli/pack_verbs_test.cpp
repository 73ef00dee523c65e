// The dumfr executable run as a user would: pack, unpack, help and version.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tool_run.h"
#include "filelist/temp_folder.h"
#include "packer/packer.h"

namespace dumfr::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using Result = dumfr::testing::ToolResult;
using dumfr::testing::FsPath;
using dumfr::testing::NativeName;

// A device that reads as endless zeros.
#if defined(_WIN32)
constexpr const char* kDevice = "NUL";
#else
constexpr const char* kDevice = "/dev/zero";
#endif

class Folder {
  public:
    std::string path() const { return tmp_.path(); }
    std::string operator/(const std::string& name) const { return tmp_ / name; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(FsPath(tmp_.path()))) {
            std::string n = NativeName(e.path().filename());
            if (n[0] != '.') {
                names.push_back(n);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    dumfr::testing::TempFolder tmp_;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ReadBytes(const std::string& path) {
    std::string s = ReadText(path);
    return Bytes(s.begin(), s.end());
}

void WriteBytes(const std::string& path, const Bytes& data) {
    std::ofstream(FsPath(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

enum class Limit { kFileSize, kAddressSpace };

// `limit` > 0 runs dumfr under that limit of the given kind (RLIMIT_FSIZE, RLIMIT_AS).
Result RunDumfr(const Folder& folder, std::vector<std::string> args,
                Limit limitKind = Limit::kFileSize, uint64_t limit = 0,
                const char* exe = DUMFR_EXE) {
    dumfr::testing::ToolRun run;
    run.exe = exe;
    run.folder = folder.path();
    run.args = std::move(args);
    (limitKind == Limit::kAddressSpace ? run.addressSpaceLimit : run.fileSizeLimit) = limit;
    return dumfr::testing::RunTool(run);
}

// Repeatable text that packs well. The index moves 7 places per byte and one more after every 13
// bytes; words has 53 characters, so the output repeats only every 13 * 53 = 689 bytes instead of
// every 53.
Bytes SampleText(size_t n) {
    const std::string words = "the packed stream carries the file inside the source ";
    Bytes out;
    for (size_t i = 0; out.size() < n; ++i) {
        out.push_back(uint8_t(words[(i * 7 + i / 13) % words.size()]));
    }
    return out;
}

// From the second case on both output files already exist, so the loop also shows that a
// successful run replaces them. In the last case two levels are given and the later one counts: 2,
// which is packer level 1.
TEST(PackVerbs, PackAndUnpackRoundTripAtSeveralLevels) {
    Folder folder;
    Bytes data = SampleText(50000);
    WriteBytes(folder / "in.txt", data);
    // The window's Stufe N packs as the packer's level N - 1; no level packs as Stufe 10.
    const struct {
        std::vector<std::string> level;
        int packerLevel;
    } cases[] = {
        {{}, 9},           {{"--level", "1"}, 0}, {{"--level=5"}, 4},
        {{"-l", "10"}, 9}, {{"-l7"}, 6},          {{"--level", "3", "-l", "2"}, 1},
    };
    for (const auto& [level, packerLevel] : cases) {
        std::vector<std::string> args = {"pack"};
        args.insert(args.end(), level.begin(), level.end());
        args.insert(args.end(), {folder / "in.txt", folder / "in.jc"});
        Result packed = RunDumfr(folder, args);
        ASSERT_EQ(packed.status, 0) << packed.err;
        EXPECT_EQ(packed.err, "");
        Bytes stream = ReadBytes(folder / "in.jc");
        // PackBound gives the size of the buffer, PackBuffer returns the length it used, and
        // resize cuts the rest off. Without the cut the comparison would include unused bytes.
        Bytes expected(PackBound(uint32_t(data.size())));
        expected.resize(PackBuffer(data.data(), expected.data(), uint32_t(data.size()), packerLevel,
                                   expected.size()));
        EXPECT_EQ(stream, expected);

        Result unpacked = RunDumfr(folder, {"unpack", folder / "in.jc", folder / "out.txt"});
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
        EXPECT_EQ(ReadBytes(folder / "out.txt"), data);
    }
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.jc", "in.txt", "out.txt"}));
}

// The stream reaches the file in pieces while it is packed: one far longer than a piece, with
// stretches of noise that become raw blocks in between, is still the packer's stream.
TEST(PackVerbs, ALongStreamIsThePackersStream) {
    Folder folder;
    Bytes data;
    uint32_t state = 7;
    for (int stretch = 0; stretch < 12; ++stretch) {
        Bytes text = SampleText(30000 + 1000 * size_t(stretch));
        data.insert(data.end(), text.begin(), text.end());
        for (int i = 0; i < 8000; ++i) {
            state = state * 1664525u + 1013904223u;
            data.push_back(uint8_t(state >> 24));
        }
    }
    WriteBytes(folder / "in.bin", data);
    Result packed = RunDumfr(folder, {"pack", folder / "in.bin", folder / "in.jc"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    Bytes expected(PackBound(uint32_t(data.size())));
    expected.resize(
        PackBuffer(data.data(), expected.data(), uint32_t(data.size()), 9, expected.size()));
    ASSERT_GT(expected.size(), kPackSinkBuffer);
    EXPECT_EQ(ReadBytes(folder / "in.jc"), expected);
}

// The bytes are written out here and not taken from PackBuffer, so this test also notices a change
// of format that the tool and the library make together. One byte grows to 14 and the status is
// still 0, so this input isn't refused for not getting smaller.
TEST(PackVerbs, OneByteGivesTheFourteenByteStream) {
    Folder folder;
    WriteBytes(folder / "a", Bytes{0x41});
    Result r = RunDumfr(folder, {"pack", folder / "a", folder / "a.jc"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(folder / "a.jc"),
              (Bytes{0x4A, 0x43, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x40, 0xD0, 0x20}));
}

struct FailureCase {
    const char* name;
    // "@" stands for the test folder, "DEVICE" for a device that reads as endless zeros.
    std::vector<std::string> args;
    int status;
    const char* message;  // part of stderr
};

// Test names carry the case; print only that.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class VerbFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(VerbFailures, ExitWithAMessageAndWriteNothing) {
    const FailureCase& c = GetParam();
#if defined(_WIN32)
    if (std::find(c.args.begin(), c.args.end(), "@pipe") != c.args.end()) {
        GTEST_SKIP() << "POSIX only: named pipes in a folder";
    }
#endif
    Folder folder;
    Bytes noise(3000);
    uint32_t state = 99;
    for (uint8_t& b : noise) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    WriteBytes(folder / "noise.bin", noise);
    WriteBytes(folder / "empty", {});
    WriteBytes(folder / "text.txt", SampleText(4000));
    Bytes stream(PackBound(4000));
    Bytes text = SampleText(4000);
    stream.resize(PackBuffer(text.data(), stream.data(), 4000, 9, stream.size()));
    WriteBytes(folder / "good.jc", stream);
    Bytes damaged = stream;
    damaged[damaged.size() / 2] ^= 0x10;
    WriteBytes(folder / "damaged.jc", damaged);
    WriteBytes(folder / "short.jc", Bytes(stream.begin(), stream.end() - 4));
    WriteBytes(folder / "old.out", {'k', 'e', 'e', 'p'});
    // Larger than a stream can carry, and sparse: reading it would take 4 GiB of memory.
    WriteBytes(folder / "huge.bin", {'x'});
    std::filesystem::resize_file(FsPath(folder / "huge.bin"), (uint64_t{4} << 30) + 1);
#if !defined(_WIN32)
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
#endif
    auto before = folder.Names();

    std::vector<std::string> args;
    for (const std::string& a : c.args) {
        args.push_back(a == "DEVICE" ? kDevice : a[0] == '@' ? folder / a.substr(1) : a);
    }
    Result r = RunDumfr(folder, args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(folder.Names(), before) << "a file was written or left behind";
    EXPECT_EQ(ReadText(folder / "old.out"), "keep");
    EXPECT_EQ(ReadBytes(folder / "text.txt"), text);
    EXPECT_EQ(ReadBytes(folder / "good.jc"), stream);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerbFailures,
    ::testing::Values(
        FailureCase{
            "DataThatDoesNotPay", {"pack", "@noise.bin", "@out"}, 1, "does not get smaller"},
        FailureCase{"ExistingOutputKept", {"pack", "@noise.bin", "@old.out"}, 1, "nothing written"},
        FailureCase{"EmptyInput", {"pack", "@empty", "@out"}, 1, "is empty"},
        // Told before a byte of it is read.
        FailureCase{"InputTooLarge", {"pack", "@huge.bin", "@out"}, 1, "too large to pack"},
        FailureCase{"OutputIsTheInput", {"pack", "@text.txt", "@text.txt"}, 1, "is the input"},
        FailureCase{"OutputIsTheInputByAnotherName",
                    {"pack", "@text.txt", "@./text.txt"},
                    1,
                    "is the input"},
        FailureCase{
            "StreamUnpackedOntoItself", {"unpack", "@good.jc", "@good.jc"}, 1, "is the input"},
        FailureCase{"MissingInput", {"pack", "@gone.txt", "@out"}, 1, "cannot read"},
        FailureCase{"FolderInput", {"pack", "@", "@out"}, 1, "is a folder, not a file"},
        FailureCase{"PipeInput", {"pack", "@pipe", "@out"}, 1, "is not a regular file"},
        FailureCase{"DeviceInput", {"pack", "DEVICE", "@out"}, 1, "is not a regular file"},
        FailureCase{"PipeStream", {"unpack", "@pipe", "@old.out"}, 1, "is not a regular file"},
        FailureCase{"DeviceStream", {"unpack", "DEVICE", "@out"}, 1, "is not a regular file"},
        FailureCase{"OutputIsAFolder", {"pack", "@text.txt", "@"}, 1, "cannot write"},
        FailureCase{
            "OutputFolderMissing", {"pack", "@text.txt", "@no/such/out"}, 1, "cannot write"},
        // An output that can't be made is told before the packing, even of data that would
        // not have paid.
        FailureCase{"OutputFolderMissingForNoise",
                    {"pack", "@noise.bin", "@no/such/out"},
                    1,
                    "cannot write"},
        FailureCase{"DamagedStream", {"unpack", "@damaged.jc", "@old.out"}, 1, "is damaged"},
        FailureCase{"TruncatedStream", {"unpack", "@short.jc", "@out"}, 1, "is damaged"},
        FailureCase{"NotAStream", {"unpack", "@text.txt", "@out"}, 1, "not a packed stream"},
        FailureCase{
            "LevelAboveTen", {"pack", "--level", "11", "@text.txt", "@out"}, 2, "from 1 to 10"},
        FailureCase{"LevelZero", {"pack", "-l", "0", "@text.txt", "@out"}, 2, "from 1 to 10"},
        FailureCase{
            "LevelNotANumber", {"pack", "--level=x", "@text.txt", "@out"}, 2, "from 1 to 10"},
        FailureCase{
            "LevelWithoutValue", {"pack", "@text.txt", "@out", "--level"}, 2, "needs a value"},
        FailureCase{"MissingOutput", {"pack", "@text.txt"}, 2, "input and an output"},
        FailureCase{"UnknownOption", {"unpack", "-x", "@good.jc", "@out"}, 2, "unknown option"},
        FailureCase{"UnknownVerb", {"squeeze", "@text.txt"}, 2, "unknown verb"},
        FailureCase{"NoVerb", {}, 2, "usage: dumfr"}),
    [](const auto& info) { return std::string(info.param.name); });

// An output that can't be written whole (here at a file-size limit) leaves the old file.
TEST(PackVerbs, AFailedWriteKeepsTheOldOutput) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: a file-size limit of a process";
#else
    Folder folder;
    WriteBytes(folder / "text.txt", SampleText(400000));
    WriteBytes(folder / "old.out", {'k', 'e', 'e', 'p'});
    Result packed = RunDumfr(folder, {"pack", folder / "text.txt", folder / "text.jc"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    for (const char* verb : {"pack", "unpack"}) {
        const std::string in = folder / (verb == std::string("pack") ? "text.txt" : "text.jc");
        Result r = RunDumfr(folder, {verb, in, folder / "old.out"}, Limit::kFileSize, 100);
        EXPECT_EQ(r.status, 1) << verb << ": " << r.err;
        EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
        EXPECT_EQ(ReadText(folder / "old.out"), "keep") << verb;
    }
    // The limit holds for the message too: with room for it, it names the limit.
    Result r = RunDumfr(folder, {"unpack", folder / "text.jc", folder / "old.out"},
                        Limit::kFileSize, 4000);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("(file-size limit)"), std::string::npos) << r.err;
    EXPECT_EQ(ReadText(folder / "old.out"), "keep");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"old.out", "text.jc", "text.txt"}));
#endif
}

// Running out of memory ends in a message and status 1, not in an abort: an input larger
// than the memory left, and one that fits while its packed copy does not. Only an output that
// is written in place (a device) needs that copy: a file gets the stream as it grows, so the
// same input packs into a file under the same limit.
TEST(PackVerbs, OutOfMemoryEndsWithAMessage) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: an address-space limit of a process";
#else
    Folder folder;
    for (const auto& [name, size] :
         {std::pair<const char*, uint64_t>{"huge.bin", uint64_t{3} << 30},
          std::pair<const char*, uint64_t>{"big.bin", uint64_t{600} << 20}}) {
        { std::ofstream(folder / name, std::ios::binary).put('x'); }
        std::filesystem::resize_file(folder / name, size);
    }
    const struct {
        const char* in;
        std::string out;
        int status;
    } cases[] = {
        {"huge.bin", folder / "out", 1},
        {"big.bin", "/dev/null", 1},
        {"big.bin", folder / "out", 0},
    };
    for (const auto& c : cases) {
        Result r = RunDumfr(folder, {"pack", folder / c.in, c.out}, Limit::kAddressSpace,
                            uint64_t{1} << 30, DUMFR_UNSANITIZED_EXE);
        EXPECT_EQ(r.status, c.status) << c.in << " into " << c.out << ": " << r.err;
        if (c.status != 0) {
            EXPECT_NE(r.err.find("not enough memory"), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"big.bin", "huge.bin", "out"}));
    const Bytes stream = ReadBytes(folder / "out");
    EXPECT_EQ(PackedUnpackedSize(stream.data(), stream.size()), uint32_t{600} << 20);
#endif
}

// The version line is compared whole, so a new version number has to be entered here too. Of the
// help texts only a few words are checked.
TEST(ToolInfo, HelpAndVersion) {
    Folder folder;
    Result version = RunDumfr(folder, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "dumfr 1.21\n");
    Result help = RunDumfr(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* verb : {"pack", "unpack"}) {
        EXPECT_NE(help.out.find(verb), std::string::npos) << verb;
    }
    Result packHelp = RunDumfr(folder, {"pack", "--help"});
    EXPECT_EQ(packHelp.status, 0);
    EXPECT_NE(packHelp.out.find("--level N"), std::string::npos);
}

// --- the help texts and the manual page agree ---

using Names = std::set<std::string>;

// The options named in one text: "-l", "--level" (a word that starts with one or two dashes and
// a letter, after a blank or a comma or at the start).
Names OptionsIn(const std::string& text) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold. Dashes count as part of a word, so a long name with dashes inside stays in one piece.
    const auto isWordChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
    };
    Names names;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '-' || (i > 0 && text[i - 1] != ' ' && text[i - 1] != ',')) {
            continue;
        }
        // Points at the first character after one or two dashes. In "-l, --level N" the dash at 0
        // gives letter 1 and the name "-l"; the dash at 4 gives letter 6, the word ends at 11, and
        // the name is "--level".
        const size_t letter = i + (i + 1 < text.size() && text[i + 1] == '-' ? 2 : 1);
        // Leaves out lone dashes and negative numbers such as "-3".
        if (letter >= text.size() || std::isalpha(static_cast<unsigned char>(text[letter])) == 0) {
            continue;
        }
        size_t end = letter;
        while (end < text.size() && isWordChar(text[end])) {
            ++end;
        }
        names.insert(text.substr(i, end - i));
        // The loop's own step then skips the character at end. Nothing is lost, because that
        // character is no word character and so can't be a dash.
        i = end;
    }
    return names;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text
// isn't replaced again. The searched text must not be empty, or the loop would never end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// A blank line comes back as an empty string, which HelpOptions takes as the end of a section. A
// line break at the very end adds no extra line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The option column of "Options:" in a verb's --help.
Names HelpOptions(const std::string& help) {
    Names names;
    bool inOptions = false;
    for (const std::string& line : Lines(help)) {
        if (line == "Options:") {
            inOptions = true;
        } else if (line.empty()) {
            inOptions = false;
        } else if (inOptions) {
            // Two blanks in a row after the indent end the option column, so options mentioned in
            // a description aren't collected. In "  -o, --output OUT  where to write" start is 2
            // and gap is 18. Without such a gap the whole line is searched.
            const size_t start = line.find_first_not_of(' ');
            const size_t gap = line.find("  ", start);
            const Names column = OptionsIn(line.substr(0, gap));
            names.insert(column.begin(), column.end());
        }
    }
    return names;
}

// A section of the manual page as plain text lines: from ".SH NAME" or ".SS NAME" to the next
// heading, with roff's "\-" and font changes undone.
std::vector<std::string> ManSection(const std::string& page, const std::string& heading) {
    std::vector<std::string> section;
    bool inside = false;
    // Each line is a copy, because the roff codes are edited out of it. "\fB\-\-level\fR \fIN\fR"
    // becomes "--level N". This happens before the heading test, so headings are compared as plain
    // text too.
    for (std::string line : Lines(page)) {
        for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP"}) {
            ReplaceAll(line, font, "");
        }
        ReplaceAll(line, "\\-", "-");
        if (line.rfind(".SH ", 0) == 0 || line.rfind(".SS ", 0) == 0) {
            // The first four characters are the macro and its blank. Any other heading ends the
            // section, so the text under a ".SS" never counts as part of the ".SH" around it.
            inside = line.substr(4) == heading;
            continue;
        }
        if (inside) {
            section.push_back(line);
        }
    }
    return section;
}

// The options of the tags (".TP" lines) of a section of the manual page.
Names ManOptions(const std::vector<std::string>& section) {
    Names names;
    // Stops one line early because the tag is the line after ".TP"; a ".TP" at the very end has
    // none.
    for (size_t i = 0; i + 1 < section.size(); ++i) {
        if (section[i] == ".TP") {
            // Drop the macro name: ".BI" is no option.
            const std::string tag = section[i + 1].substr(section[i + 1].find(' ') + 1);
            // From ".B -h, --help" the part after the first blank is left, "-h, --help". If the
            // line has no blank, npos + 1 wraps to 0 and the whole line is kept.
            const Names found = OptionsIn(" " + tag);
            names.insert(found.begin(), found.end());
        }
    }
    return names;
}

TEST(ToolInfo, EveryVerbsHelpAgreesWithTheManualPage) {
    Folder folder;
    const std::string page = ReadText(DUMFR_MAN_PAGE);
    ASSERT_FALSE(page.empty()) << DUMFR_MAN_PAGE;

    // The verbs the tool names are the commands of the page.
    const Result help = RunDumfr(folder, {"--help"});
    std::vector<std::string> verbs;
    // "  pack       pack a file into a packed stream"
    for (const std::string& line : Lines(help.out)) {
        const size_t end = line.find(' ', 2);
        if (line.rfind("  ", 0) == 0 && line.size() > 2 && std::islower(line[2]) != 0 &&
            end != std::string::npos) {
            verbs.push_back(line.substr(2, end - 2));
        }
    }
    ASSERT_GE(verbs.size(), 3u) << help.out;
    std::vector<std::string> commands;
    for (const std::string& line : Lines(page)) {
        if (line.rfind(".SS ", 0) == 0) {
            commands.push_back(line.substr(4));
        }
    }
    EXPECT_EQ(Names(commands.begin(), commands.end()), Names(verbs.begin(), verbs.end()));

    const Names common = ManOptions(ManSection(page, "OPTIONS FOR EVERY VERB"));
    EXPECT_EQ(common, (Names{"-h", "--help", "-q", "--quiet", "-V", "--version"}));
    // A verb may tell what its own -q leaves out; the common options are not counted twice.
    const auto withoutCommon = [&common](Names names) {
        for (const std::string& name : common) {
            names.erase(name);
        }
        return names;
    };
    for (const std::string& verb : verbs) {
        SCOPED_TRACE(verb);
        const Result verbHelp = RunDumfr(folder, {verb, "--help"});
        ASSERT_EQ(verbHelp.status, 0);
        Names options = HelpOptions(verbHelp.out);
        for (const std::string& name : common) {
            EXPECT_EQ(options.count(name), 1u) << name << "\n" << verbHelp.out;
        }
        EXPECT_EQ(withoutCommon(ManOptions(ManSection(page, verb))), withoutCommon(options))
            << verbHelp.out;
        EXPECT_NE(verbHelp.out.find("Exit status: 0 done, 1 failed (nothing written), 2 usage "
                                    "error, 130 interrupted."),
                  std::string::npos);
    }

    // The exit statuses are the same four.
    std::vector<std::string> statuses;
    const std::vector<std::string> exit = ManSection(page, "EXIT STATUS");
    for (size_t i = 0; i + 1 < exit.size(); ++i) {
        if (exit[i] == ".TP") {
            statuses.push_back(exit[i + 1]);
        }
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{".B 0", ".B 1", ".B 2", ".B 130"}));
    EXPECT_NE(help.out.find("Exit status: 0 done, 1 failed, 2 usage error, 130 interrupted."),
              std::string::npos)
        << help.out;
}

// "-" is standard input and output, as in gzip and xxd: a pack and an unpack through them
// give the data back, and /dev/stdout is written through the open stream.
TEST(PackVerbs, DashIsStandardInputAndOutput) {
    Folder folder;
    const Bytes data = SampleText(20000);
    WriteBytes(folder / "in.txt", data);
    const auto run = [&](std::vector<std::string> args, const std::string& input) {
        dumfr::testing::ToolRun r;
        r.exe = DUMFR_EXE;
        r.folder = folder.path();
        r.args = std::move(args);
        r.input = input;
        return dumfr::testing::RunTool(r);
    };
    const Result packed = run({"pack", "-", "-"}, folder / "in.txt");
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    const Bytes stream(packed.out.begin(), packed.out.end());
    EXPECT_EQ(PackedUnpackedSize(stream.data(), stream.size()), data.size());
    WriteBytes(folder / "in.jc", stream);
    const Result unpacked = run({"unpack", "-", "-"}, folder / "in.jc");
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(Bytes(unpacked.out.begin(), unpacked.out.end()), data);
    // A file named as the output gets the same stream, from standard input too.
    const Result toFile = run({"pack", "-", folder / "out.jc"}, folder / "in.txt");
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(ReadBytes(folder / "out.jc"), stream);
#if !defined(_WIN32)
    const Result devStdout = run({"unpack", folder / "in.jc", "/dev/stdout"}, "");
    ASSERT_EQ(devStdout.status, 0) << devStdout.err;
    EXPECT_EQ(Bytes(devStdout.out.begin(), devStdout.out.end()), data);
#endif
    // Failures name standard input and leave standard output empty.
    Bytes noise(1000);
    uint32_t seed = 1;
    for (uint8_t& b : noise) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 23);
    }
    WriteBytes(folder / "tiny", noise);
    const Result tiny = run({"pack", "-", "-"}, folder / "tiny");
    EXPECT_EQ(tiny.status, 1);
    EXPECT_EQ(tiny.out, "");
    EXPECT_EQ(tiny.err,
              "dumfr pack: error: standard input does not get smaller when packed; nothing "
              "written\n");
    const Result notAStream = run({"unpack", "-", "-"}, folder / "in.txt");
    EXPECT_EQ(notAStream.status, 1);
    EXPECT_EQ(notAStream.out, "");
    EXPECT_EQ(notAStream.err.rfind("dumfr unpack: error: standard input is not a packed stream", 0),
              0u)
        << notAStream.err;
}

// What users of gzip and zstd expect of every verb: -V, --version, -h, -q; an unknown option
// answered in the one message form, with the nearest name when there is one; help in 80
// columns.
TEST(ToolInfo, EveryVerbFollowsTheSameConventions) {
    Folder folder;
    const struct {
        const char* verb;
        const char* slip;     // an unknown option
        const char* nearest;  // what it suggests; empty for nothing
    } verbs[] = {
        {"pack", "--levle", "--level"},
        {"unpack", "--quite", "--quiet"},
        {"generate", "--no-dialgo", "--no-dialog"},
        {"list", "--jsno", "--json"},
        {"verify", "--agianst", "--against"},
        {"extract", "--forse", "--force"},
    };
    for (const auto& v : verbs) {
        SCOPED_TRACE(v.verb);
        for (const char* version : {"-V", "--version"}) {
            const Result r = RunDumfr(folder, {v.verb, version});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, "dumfr 1.21\n");
        }
        const Result help = RunDumfr(folder, {v.verb, "-h"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(std::string("usage: dumfr ") + v.verb, 0), 0u) << help.out;
        for (const std::string& line : Lines(help.out)) {
            EXPECT_LE(line.size(), 80u) << line;
        }
        // -q is known everywhere: what is missing then is an operand.
        const Result quiet = RunDumfr(folder, {v.verb, "-q"});
        EXPECT_EQ(quiet.status, 2);
        EXPECT_EQ(quiet.err.find("unknown option"), std::string::npos) << quiet.err;
        EXPECT_EQ(quiet.err.rfind(std::string("dumfr ") + v.verb + ": error: ", 0), 0u)
            << quiet.err;
        const Result slip = RunDumfr(folder, {v.verb, v.slip, "x"});
        EXPECT_EQ(slip.status, 2);
        EXPECT_EQ(slip.err.rfind(std::string("dumfr ") + v.verb + ": error: unknown option " +
                                     v.slip + "; did you mean " + v.nearest + "?\n",
                                 0),
                  0u)
            << slip.err;
    }
    const Result verb = RunDumfr(folder, {"extrcat"});
    EXPECT_EQ(verb.status, 2);
    EXPECT_EQ(
        verb.err.rfind("dumfr: error: unknown verb \"extrcat\"; did you mean \"extract\"?", 0), 0u)
        << verb.err;
    EXPECT_EQ(RunDumfr(folder, {"-V"}).out, "dumfr 1.21\n");
#if !defined(_WIN32)
    // Data that cannot reach standard output fail the run.
    WriteBytes(folder / "in.txt", SampleText(5000));
    ASSERT_EQ(
        RunDumfr(folder, {"generate", "-q", "-o", folder / "src.pb", folder / "in.txt"}).status, 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"pack", folder / "in.txt", "-"}, {"list", folder / "src.pb"}}) {
        dumfr::testing::ToolRun full;
        full.exe = DUMFR_EXE;
        full.folder = folder.path();
        full.args = args;
        full.output = "/dev/full";
        const Result r = dumfr::testing::RunTool(full);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find("cannot write to standard output: No space left on device"),
                  std::string::npos)
            << r.err;
    }
#endif
    // A failure of pack and unpack has the same form, with the system's reason.
    const Result missing = RunDumfr(folder, {"unpack", folder / "gone", folder / "out"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind("dumfr unpack: error: cannot read ", 0), 0u) << missing.err;
    EXPECT_NE(missing.err.find(": No such file or directory"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace dumfr::test
