// The dependency file of `dumfr generate`: how names are quoted, and real Make and Ninja runs
// that rebuild the source exactly when one of its inputs changes.
#include "cli/depfile.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "filelist/temp_folder.h"
#include "generator/generated_source.h"

namespace dumfr::testing {
namespace {

TEST(Depfile, NamesAreQuotedAsMakeAndNinjaReadThem) {
    const struct {
        std::string name;
        std::optional<std::string> quoted;
    } cases[] = {
        {"/src/plain.txt", "/src/plain.txt"},
        {"/src/a b.txt", "/src/a\\ b.txt"},
        {"/src/two  blanks", "/src/two\\ \\ blanks"},
        {"/src/h#x", "/src/h\\#x"},
        {"/src/d$y", "/src/d$$y"},
        {"/src/c:d", "/src/c\\:d"},
        {"/src/back\\slash", "/src/back\\slash"},
        {"/src/q\\ r", "/src/q\\\\\\ r"},  // the backslash before a blank goes doubled
        {"/src/%*?[x]'\"&!~", "/src/%*?[x]'\"&!~"},
        {"/src/file (1).txt", "/src/file\\ (1).txt"},
        {"/src/\xC3\xBC"
         "ber",
         "/src/\xC3\xBC"
         "ber"},
        {"out.pb", "out.pb"},
        // Make or Ninja would read these as something else, whatever the quoting.
        {"/src/semi;colon", std::nullopt},
        {"/src/eq=x", std::nullopt},
        {"/src/a|b", std::nullopt},
        {"/src/tab\tx", std::nullopt},
        {"/src/line\nbreak", std::nullopt},
        {"/src/cr\rx", std::nullopt},
        {"/src/ends\\", std::nullopt},
        {"/src/x\\#y", std::nullopt},
        {"/src/x\\:y", std::nullopt},
        {"~/home.txt", std::nullopt},
        {"/src/lib(member)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeQuoted(c.name), c.quoted) << c.name;
    }
}

TEST(Depfile, OneRuleAndAnEmptyRuleForEachInput) {
    EXPECT_EQ(DependencyRules("out.pb", {"/a b", "/c", "/a b"}),
              "out.pb: \\\n  /a\\ b \\\n  /c\n\n/a\\ b:\n\n/c:\n");
    EXPECT_EQ(DependencyRules("out.pb", {}), "out.pb:\n");
    std::string bad;
    EXPECT_EQ(DependencyRules("out.pb", {"/ok", "/x;y", "/z=1"}, &bad), std::nullopt);
    EXPECT_EQ(bad, "/x;y");
    EXPECT_EQ(DependencyRules("o=1.pb", {"/ok"}, &bad), std::nullopt);
    EXPECT_EQ(bad, "o=1.pb");
}

// --- real builds ---

bool HaveTool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct BuildTool {
    const char* name;
    const char* buildFile;
    const char* text;  // DUMFR stands for the tool's quoted path
    const char* command;
};

const BuildTool kTools[] = {
    {"make", "Makefile",
     "out.pb:\n"
     "\tDUMFR generate -q --seed 1 --depfile out.pb.d -o out.pb in && echo run >> runs.log\n"
     "-include out.pb.d\n",
     "make -s"},
    {"ninja", "build.ninja",
     "rule gen\n"
     "  command = DUMFR generate -q --seed 1 --depfile out.pb.d -o out.pb in && echo run >> "
     "runs.log\n"
     "  depfile = out.pb.d\n"
     "  deps = gcc\n"
     "build out.pb: gen\n",
     "ninja"},
};

class DepfileBuild : public ::testing::TestWithParam<BuildTool> {
  protected:
    // Runs the build; gives the number of times the source has been generated so far.
    int Build() {
        const std::string command =
            "cd '" + tmp.path() + "' && " + GetParam().command + " > build.log 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << ReadFileBytes(tmp / "build.log");
        const std::string log = ReadFileBytes(tmp / "runs.log");
        return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
    }

    // Timestamps of some file systems are coarse: the touch must come out later.
    static void Touch(const std::string& path) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
#if defined(_WIN32)
        std::error_code error;
        std::filesystem::last_write_time(FsPath(path),
                                         std::filesystem::file_time_type::clock::now(), error);
        ASSERT_FALSE(error) << path << ": " << error.message();
#else
        // The time the system stamps writes with: a finer clock may run ahead of it.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0) << path;
#endif
    }

    TempFolder tmp;
};

TEST_P(DepfileBuild, RebuildsExactlyWhenAnInputChanges) {
    const BuildTool& tool = GetParam();
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: the builds run " << tool.name << " from a POSIX shell";
#endif
    if (!HaveTool(tool.name)) {
        GTEST_SKIP() << tool.name << " is not installed";
    }
    std::string text = tool.text;
    text.replace(text.find("DUMFR"), 5, std::string("'") + DUMFR_EXE + "'");
    tmp.File(tool.buildFile, text);
    // (A colon, which Make needs escaped too, is no name of a file the source may carry.)
    const std::vector<std::string> names = {"plain.txt", "a b.txt", "h#x.txt", "d$y.txt",
                                            "file (1).txt"};
    for (const std::string& name : names) {
        tmp.File("in/" + name, "content of " + name);
    }

    EXPECT_EQ(Build(), 1);
    EXPECT_EQ(ParseBlocks(ReadFileBytes(tmp / "out.pb")).size(), names.size());
    EXPECT_EQ(Build(), 1) << "nothing changed";

    int runs = 1;
    for (const std::string& name : names) {
        Touch(tmp / ("in/" + name));
        EXPECT_EQ(Build(), ++runs) << name << " changed";
        EXPECT_EQ(Build(), runs) << "nothing changed after " << name;
    }

    // A file added to a folder that was scanned is carried after the rebuild.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tmp.File("in/new.txt", "new");
    EXPECT_EQ(Build(), ++runs);
    EXPECT_EQ(ParseBlocks(ReadFileBytes(tmp / "out.pb")).size(), names.size() + 1);

    // A deleted input does not stop the build; the source is made without it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::remove(FsPath(tmp / "in/a b.txt")));
    EXPECT_EQ(Build(), ++runs);
    EXPECT_EQ(ParseBlocks(ReadFileBytes(tmp / "out.pb")).size(), names.size());
    EXPECT_EQ(Build(), runs);
}

INSTANTIATE_TEST_SUITE_P(Tools, DepfileBuild, ::testing::ValuesIn(kTools),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dumfr::testing
