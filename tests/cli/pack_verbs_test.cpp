// The dumfr executable run as a user would: pack, unpack, help and version.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "packer/packer.h"

namespace dumfr::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

class Folder {
  public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "dumfr-cli-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path_)) {
            std::string n = e.path().filename().string();
            if (n[0] != '.') {
                names.push_back(n);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    fs::path path_;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ReadBytes(const std::string& path) {
    std::string s = ReadText(path);
    return Bytes(s.begin(), s.end());
}

void WriteBytes(const std::string& path, const Bytes& data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

Result RunDumfr(const Folder& folder, std::vector<std::string> args) {
    std::string outPath = folder / ".stdout";
    std::string errPath = folder / ".stderr";
    args.insert(args.begin(), DUMFR_EXE);
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadText(outPath);
    r.err = ReadText(errPath);
    return r;
}

Bytes SampleText(size_t n) {
    const std::string words = "the packed stream carries the file inside the source ";
    Bytes out;
    for (size_t i = 0; out.size() < n; ++i) {
        out.push_back(uint8_t(words[(i * 7 + i / 13) % words.size()]));
    }
    return out;
}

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
    std::vector<std::string> args;  // "@" stands for the test folder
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
    auto before = folder.Names();

    std::vector<std::string> args;
    for (const std::string& a : c.args) {
        args.push_back(a[0] == '@' ? folder / a.substr(1) : a);
    }
    Result r = RunDumfr(folder, args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(folder.Names(), before) << "a file was written or left behind";
    EXPECT_EQ(ReadText(folder / "old.out"), "keep");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerbFailures,
    ::testing::Values(
        FailureCase{
            "DataThatDoesNotPay", {"pack", "@noise.bin", "@out"}, 1, "does not get smaller"},
        FailureCase{"ExistingOutputKept", {"pack", "@noise.bin", "@old.out"}, 1, "nothing written"},
        FailureCase{"EmptyInput", {"pack", "@empty", "@out"}, 1, "is empty"},
        FailureCase{"MissingInput", {"pack", "@gone.txt", "@out"}, 1, "cannot read"},
        FailureCase{
            "OutputFolderMissing", {"pack", "@text.txt", "@no/such/out"}, 1, "cannot write"},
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

}  // namespace
}  // namespace dumfr::test
