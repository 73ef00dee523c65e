// The option parser shared by every verb, driven directly.
#include "cli/options.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

namespace dumfr::test {
namespace {

const OptionTable kTable{"try",
                         "IN...",
                         "Tries things.\n",
                         {
                             {"output", 'o', "OUT", "where to write"},
                             {"quiet", 'q', "", "say nothing"},
                             {"verbose", 'v', "", "say more"},
                             {"list", 0, "FILE", "read names from FILE"},
                             kLevelOption,
                         }};

// An empty status means the words were accepted and the verb may go on; a value is the exit status
// to end with, kExitOk after help and kExitUsage after an error.
struct Parse {
    std::optional<int> status;
    ParsedArgs args;
    std::string out;
    std::string err;
};

// A file of its own that is removed when it is closed.
FILE* ScratchStream() {
#if defined(_WIN32)
    // std::tmpfile makes its files in the root of the drive under names that another process
    // may take at the same moment; GetTempFileName makes a file under a name no one else has.
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (::GetTempPathW(MAX_PATH + 1, folder) == 0 ||
        ::GetTempFileNameW(folder, L"dmf", 0, name) == 0) {
        return nullptr;
    }
    return ::_wfopen(name, L"w+bD");
#else
    return std::tmpfile();
#endif
}

// Reads what a call printed on one of the standard streams.
class Capture {
  public:
    explicit Capture(FILE* stream) : stream_(stream), fd_(::fileno(stream)) {
        std::fflush(stream_);
        file_ = ScratchStream();
        saved_ = ::dup(fd_);
        ::dup2(::fileno(file_), fd_);
    }
    std::string Take() {
        std::fflush(stream_);
        ::dup2(saved_, fd_);
        ::close(saved_);
        std::string text;
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;) {
            text.push_back(static_cast<char>(c));
        }
        std::fclose(file_);
        return text;
    }

  private:
    FILE* stream_;
    int fd_;
    int saved_ = -1;
    FILE* file_ = nullptr;
};

Parse ParseWords(std::vector<std::string> words) {
    words.insert(words.begin(), "try");
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    Parse p;
    Capture out(stdout);
    Capture err(stderr);
    p.status = ParseCommandLine(kTable, static_cast<int>(argv.size()), argv.data(), p.args);
    p.err = err.Take();
    p.out = out.Take();
    return p;
}

using Items = std::vector<std::pair<std::string, std::string>>;

Items ItemsOf(const ParsedArgs& args) {
    Items items;
    for (const ParsedArgs::Item& item : args.items) {
        items.emplace_back(item.name, item.value);
    }
    return items;
}

struct GoodCase {
    std::vector<std::string> words;
    Items items;  // {"", operand} for operands
};

// The rows also fix how words are split. In "-qox.pb" q takes no value, so o follows and takes the
// rest, "x.pb". An option with a value takes the next word even if it starts with a dash, as
// "--list -q" shows. A lone "-" is an operand, and "--" is dropped and turns all later words into
// operands.
TEST(OptionParser, AcceptsEveryFormInTheOrderGiven) {
    const std::vector<GoodCase> cases = {
        {{}, {}},
        {{"a", "b"}, {{"", "a"}, {"", "b"}}},
        {{"--output", "x.pb", "a"}, {{"output", "x.pb"}, {"", "a"}}},
        {{"--output=x.pb", "a"}, {{"output", "x.pb"}, {"", "a"}}},
        {{"--output="}, {{"output", ""}}},
        {{"--output=a=b"}, {{"output", "a=b"}}},
        {{"-o", "x.pb"}, {{"output", "x.pb"}}},
        {{"-ox.pb"}, {{"output", "x.pb"}}},
        {{"a", "-q", "b"}, {{"", "a"}, {"quiet", ""}, {"", "b"}}},
        {{"-qv"}, {{"quiet", ""}, {"verbose", ""}}},
        {{"-qox.pb"}, {{"quiet", ""}, {"output", "x.pb"}}},
        {{"-qo", "x.pb"}, {{"quiet", ""}, {"output", "x.pb"}}},
        {{"--list", "-q"}, {{"list", "-q"}}},
        {{"-l", "3", "--level=4", "--level", "5"},
         {{"level", "3"}, {"level", "4"}, {"level", "5"}}},
        {{"-", "--", "-q", "--output"}, {{"", "-"}, {"", "-q"}, {"", "--output"}}},
    };
    for (const GoodCase& c : cases) {
        const Parse p = ParseWords(c.words);
        EXPECT_FALSE(p.status.has_value()) << ::testing::PrintToString(c.words) << p.err;
        EXPECT_EQ(ItemsOf(p.args), c.items) << ::testing::PrintToString(c.words);
        EXPECT_EQ(p.err, "");
        EXPECT_EQ(p.out, "");
    }
}

struct BadCase {
    std::vector<std::string> words;
    std::string message;
};

TEST(OptionParser, UsageErrorsNameTheProblemAndGiveTwo) {
    const std::vector<BadCase> cases = {
        {{"--frobnicate"}, "dumfr try: error: unknown option --frobnicate\n"},
        {{"--frob=1"}, "dumfr try: error: unknown option --frob\n"},
        {{"-x"}, "dumfr try: error: unknown option -x\n"},
        {{"-qx"}, "dumfr try: error: unknown option -x\n"},
        {{"--quiet=yes"}, "dumfr try: error: --quiet takes no value\n"},
        {{"a", "--output"}, "dumfr try: error: --output needs a value (OUT)\n"},
        {{"-o"}, "dumfr try: error: -o needs a value (OUT)\n"},
        // A slip or the start of one name is answered with the name meant.
        {{"--out", "x"}, "dumfr try: error: unknown option --out; did you mean --output?\n"},
        {{"--levle=3"}, "dumfr try: error: unknown option --levle; did you mean --level?\n"},
        {{"--verbos"}, "dumfr try: error: unknown option --verbos; did you mean --verbose?\n"},
        {{"--versoin"}, "dumfr try: error: unknown option --versoin; did you mean --version?\n"},
        {{"--hlp"}, "dumfr try: error: unknown option --hlp; did you mean --help?\n"},
        {{"--l"}, "dumfr try: error: unknown option --l\n"},
    };
    for (const BadCase& c : cases) {
        const Parse p = ParseWords(c.words);
        EXPECT_EQ(p.status, std::optional<int>(kExitUsage)) << c.message;
        EXPECT_EQ(p.err, c.message +
                             "usage: dumfr try [options] IN...\n"
                             "\"dumfr try --help\" tells more.\n");
        EXPECT_EQ(p.out, "");
    }
}

TEST(OptionParser, HelpWinsOverOtherOptionsAndOperandsAndListsEveryOption) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"--help"}, {"-h"}, {"a", "-qh"}, {"-o", "x", "--help", "b"}}) {
        const Parse p = ParseWords(words);
        EXPECT_EQ(p.status, std::optional<int>(kExitOk));
        EXPECT_EQ(p.out, HelpText(kTable));
        EXPECT_EQ(p.err, "");
    }
    const std::string help = HelpText(kTable);
    EXPECT_EQ(help.rfind("usage: dumfr try [options] IN...\n\nTries things.\n\nOptions:\n", 0), 0u)
        << help;
    for (const char* line :
         {"\n  -o, --output OUT  where to write\n", "\n  -q, --quiet       say nothing\n",
          "\n      --list FILE   read names from FILE\n",
          "\n  -l, --level N     pack level 1 to 10",
          "\n  -h, --help        show this text and exit\n",
          "\n  -V, --version     show the version and exit\n",
          "\nExit status: 0 done, 1 failed (nothing written), 2 usage error, "
          "130 interrupted.\n"}) {
        EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
    }
}

// Every verb takes -V and --version; help goes first, as it does over everything else.
TEST(OptionParser, VersionIsAnOptionOfEveryVerb) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-V"}, {"a", "--version"}, {"-qV", "b"}}) {
        const Parse p = ParseWords(words);
        EXPECT_EQ(p.status, std::optional<int>(kExitOk));
        EXPECT_EQ(p.out, VersionLine());
        EXPECT_EQ(p.err, "");
    }
    EXPECT_EQ(VersionLine().rfind("dumfr ", 0), 0u);
    EXPECT_EQ(ParseWords({"-V", "-h"}).out, HelpText(kTable));
}

TEST(OptionParser, ParsedArgsAnswerTheLastValueAndTheOperands) {
    const Parse p = ParseWords({"a", "-o", "1", "b", "--output=2", "-q"});
    EXPECT_TRUE(p.args.Has("quiet"));
    EXPECT_FALSE(p.args.Has("verbose"));
    EXPECT_EQ(p.args.Last("output"), std::optional<std::string>("2"));
    EXPECT_EQ(p.args.Last("list"), std::nullopt);
    EXPECT_EQ(p.args.Operands(), (std::vector<std::string>{"a", "b"}));
}

TEST(OptionParser, LevelTakesTheWindowsScale) {
    const struct {
        std::vector<std::string> words;
        std::optional<int> level;
    } cases[] = {
        {{}, 10},           {{"-l", "1"}, 1},   {{"--level=10"}, 10},
        {{"-l7"}, 7},       {{"-l", "0"}, {}},  {{"--level=11"}, {}},
        {{"-l", "x"}, {}},  {{"--level="}, {}}, {{"-l", "-3"}, {}},
        {{"-l", "+3"}, {}}, {{"-l", " 3"}, {}}, {{"-l", "99999999999999999999999"}, {}},
    };
    for (const auto& c : cases) {
        const Parse p = ParseWords(c.words);
        ASSERT_FALSE(p.status.has_value()) << p.err;
        Capture err(stderr);
        const std::optional<int> level = LevelOption(kTable, p.args);
        const std::string message = err.Take();
        EXPECT_EQ(level, c.level) << ::testing::PrintToString(c.words);
        EXPECT_EQ(message.find("from 1 to 10") != std::string::npos, !c.level.has_value())
            << message;
    }
}

TEST(OptionParser, NumbersAreWholeAndInRange) {
    // Starting at -1 shows that the 0 checked below was really stored.
    long long n = -1;
    EXPECT_TRUE(ParseNumber("0", 0, 5, n));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(ParseNumber("4294967295", 0, 4294967295LL, n));
    EXPECT_EQ(n, 4294967295LL);
    for (const char* bad : {"", "6", "-1", "1.0", "1e3", "0x1", "4294967296", "12a"}) {
        // Only "4294967296" starts with a 4, so it is tried one above the limit 4294967295; the
        // others are tried against 0 to 5. "1.0" and "1e3" start with a number in range and must
        // still fail for what follows it.
        EXPECT_FALSE(ParseNumber(bad, 0, bad[0] == '4' ? 4294967295LL : 5, n)) << bad;
    }
}

}  // namespace
}  // namespace dumfr::test
