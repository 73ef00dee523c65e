#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "filelist/temp_folder.h"
#include "generator/generated_source.h"

namespace dumfr::testing {
namespace {

struct Result {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Runs a dumfr verb with the arguments; `file_size_limit` > 0 runs it under that RLIMIT_FSIZE.
// `while_running` is called with the child's pid until it ends.
Result RunVerb(const TempFolder& tmp, const std::string& verb, std::vector<std::string> args,
               rlim_t file_size_limit = 0,
               const std::function<void(pid_t)>& while_running = nullptr) {
    const std::string out_path = tmp / ".stdout";
    const std::string err_path = tmp / ".stderr";
    args.insert(args.begin(), {DUMFR_EXE, verb});
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        // Relative names on the command line are read from the temporary folder.
        if (::chdir(tmp.path().c_str()) != 0) {
            ::_exit(126);
        }
        if (file_size_limit > 0) {
            rlimit r{file_size_limit, file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &r);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (while_running) {
        while_running(child);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadFileBytes(out_path);
    r.err = ReadFileBytes(err_path);
    ::unlink(out_path.c_str());
    ::unlink(err_path.c_str());
    return r;
}

Result RunDumfr(const TempFolder& tmp, std::vector<std::string> args, rlim_t file_size_limit = 0,
                const std::function<void(pid_t)>& while_running = nullptr) {
    return RunVerb(tmp, "generate", std::move(args), file_size_limit, while_running);
}

std::string Bytes(size_t size, uint32_t seed) {
    std::string s(size, '\0');
    for (auto& c : s) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>('a' + (seed >> 16) % 5);
    }
    return s;
}

TEST(GenerateVerb, WritesASourceThatCarriesTheInputs) {
    TempFolder tmp;
    const std::string a = tmp.File("in/a.txt", Bytes(5000, 1));
    tmp.File("in/folder/b.bin", Bytes(300, 2));
    tmp.File("in/folder/deeper/c.bin", Bytes(70, 3));
    for (bool pack : {true, false}) {
        const Result r = RunDumfr(tmp, {"-o", tmp / "out", pack ? "--pack" : "--no-pack",
                                        "--subfolders", a, tmp / "in/folder"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        EXPECT_NE(r.out.find("wrote " + tmp / "out.pb" + ": 3 files, 5.370 kB"), std::string::npos)
            << r.out;
        const auto blocks = ParseBlocks(ReadFileBytes(tmp / "out.pb"));
        ASSERT_EQ(blocks.size(), 3u);
        std::vector<std::string> got;
        for (const auto& b : blocks) {
            const auto bytes = DecodeBlock(b);
            got.emplace_back(bytes.begin(), bytes.end());
            EXPECT_EQ(b.flag, pack ? 1 : 0);
        }
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = {Bytes(5000, 1), Bytes(300, 2), Bytes(70, 3)};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

TEST(GenerateVerb, SeedGivesTheSameBytesTwice) {
    TempFolder tmp;
    const std::string a = tmp.File("a.txt", Bytes(2000, 4));
    const std::string b = tmp.File("b.txt", Bytes(20, 5));
    for (const char* out : {"one.pb", "two.pb"}) {
        const Result r = RunDumfr(tmp, {"--seed", "4711", "-q", "-o", tmp / out, a, b});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_EQ(ReadFileBytes(tmp / "one.pb"), ReadFileBytes(tmp / "two.pb"));
    const Result r = RunDumfr(tmp, {"--seed", "4712", "-q", "-o", tmp / "three.pb", a, b});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFileBytes(tmp / "one.pb"), ReadFileBytes(tmp / "three.pb"));
}

TEST(GenerateVerb, OptionsChooseModeDialectAndProcedures) {
    TempFolder tmp;
    const std::string a = tmp.File("a.txt", "abc");
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {{"--mode", "includebinary", "--dialect", "3.9x"},
         {"   IncludeBinary \"" + a + "\"", "FileExists(Zielpfad.s+\"a.txt\") = 1",
          "Procedure Extract_All", "Open_Window_DUMFR_Entpacken()", "EventGadgetID()"},
         {"Delete_All", "UnpackMemory"}},
        {{"--no-dialog", "--no-extract-all", "--delete-all"},
         {"Procedure Delete_All", "FileSize(Zielpfad.s+\"a.txt\") >= 0"},
         {"Extract_All", "Open_Window"}},
        {{"--dialog", "--no-extract-all"}, {"Procedure Extract_All", "EventGadget() "}, {}},
        {{"--no-pack", "--level", "3"}, {"  Data.b 0   ;Datei ist unkomprimiert"}, {"Packrate"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-q", "-o", tmp / "out.pb", a});
        const Result r = RunDumfr(tmp, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string out = ReadFileBytes(tmp / "out.pb");
        for (const auto& p : c.present) {
            EXPECT_NE(out.find(p), std::string::npos) << c.options[0] << ": " << p;
        }
        for (const auto& p : c.absent) {
            EXPECT_EQ(out.find(p), std::string::npos) << c.options[0] << ": " << p;
        }
    }
}

// Every form of the level option means the same Stufe, and a Stufe packs in a source exactly
// as `dumfr pack` packs it.
TEST(GenerateVerb, LevelMeansTheSameStufeAsInPack) {
    TempFolder tmp;
    const std::string a = tmp.File("a.txt", Bytes(20000, 9));
    for (const std::string stufe : {"1", "4", "10"}) {
        const Result packed = RunVerb(tmp, "pack", {"-l", stufe, a, tmp / "a.jc"});
        ASSERT_EQ(packed.status, 0) << packed.err;
        const std::string stream = ReadFileBytes(tmp / "a.jc");
        for (const std::vector<std::string>& level : {std::vector<std::string>{"--level", stufe},
                                                      {"--level=" + stufe},
                                                      {"-l", stufe},
                                                      {"-ql" + stufe}}) {
            std::vector<std::string> args = level;
            args.insert(args.end(), {"-q", "--seed=1", "--output=" + tmp / "out.pb", a});
            const Result r = RunDumfr(tmp, args);
            ASSERT_EQ(r.status, 0) << r.err;
            const auto blocks = ParseBlocks(ReadFileBytes(tmp / "out.pb"));
            ASSERT_EQ(blocks.size(), 1u);
            ASSERT_EQ(blocks[0].packSize, static_cast<int64_t>(stream.size())) << level[0];
            EXPECT_EQ(
                std::string(blocks[0].data.begin(), blocks[0].data.begin() + blocks[0].packSize),
                stream)
                << level[0];
        }
    }
}

TEST(GenerateVerb, RelativeInputsAreNamedByTheirFullPaths) {
    TempFolder tmp;
    tmp.File("in/a.txt", "aaa");
    tmp.File("in/sub/b.txt", "bb");
    const Result r =
        RunDumfr(tmp, {"--mode", "includebinary", "-q", "-o", "out.pb", "./in/./a.txt", "in/sub/"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto blocks = ParseBlocks(ReadFileBytes(tmp / "out.pb"));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].includePath, tmp / "in/a.txt");
    EXPECT_EQ(blocks[1].includePath, tmp / "in/sub/b.txt");
}

TEST(GenerateVerb, ReadsListFiles) {
    TempFolder tmp;
    const std::string a = tmp.File("a.txt", "aaa");
    const std::string b = tmp.File("b.txt", "bb");
    const std::string list = tmp.File("files.lst", a + "\r\n" + b + "\r\n");
    const Result r = RunDumfr(tmp, {"-o", tmp / "out.pb", "--list", list});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ParseBlocks(ReadFileBytes(tmp / "out.pb")).size(), 2u);
}

TEST(GenerateVerb, MissingInputsFailUnlessSkipped) {
    TempFolder tmp;
    const std::string a = tmp.File("a.txt", "aaa");
    tmp.Folder("folder");
    const std::string list =
        tmp.File("files.lst", tmp / "gone.lst.txt" + "\r\n" + tmp / "folder" + "\r\n");
    Result r = RunDumfr(tmp, {"-o", tmp / "out.pb", a, tmp / "gone.txt", "--list", list});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing input '" + tmp / "gone.txt" + "'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("missing input '" + tmp / "gone.lst.txt" + "'"), std::string::npos);
    EXPECT_NE(r.err.find("missing input '" + tmp / "folder" + "' is a folder, not a file"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(Exists(tmp / "out.pb"));

    r = RunDumfr(tmp, {"--skip-missing", "-o", tmp / "out.pb", a, tmp / "gone.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: skipping missing input"), std::string::npos) << r.err;
    EXPECT_EQ(ParseBlocks(ReadFileBytes(tmp / "out.pb")).size(), 1u);
}

TEST(GenerateVerb, RepeatedFileNamesAreLeftOutWithAWarning) {
    TempFolder tmp;
    const std::string a = tmp.File("x/a.txt", "1");
    const std::string b = tmp.File("y/a.txt", "2");
    const Result r = RunDumfr(tmp, {"-o", tmp / "out.pb", a, b});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("'" + b + "' repeats the file name"), std::string::npos) << r.err;
    EXPECT_EQ(ParseBlocks(ReadFileBytes(tmp / "out.pb")).size(), 1u);
}

TEST(GenerateVerb, UsageErrors) {
    TempFolder tmp;
    const std::string a = tmp.File("a.txt", "a");
    const std::vector<std::vector<std::string>> cases = {
        {a},
        {"-o", tmp / "o.pb"},
        {"-o", tmp / "o.pb", "--level", "11", a},
        {"-o", tmp / "o.pb", "--level", "x", a},
        {"-o", tmp / "o.pb", "--mode", "zip", a},
        {"-o", tmp / "o.pb", "--dialect", "5", a},
        {"-o", tmp / "o.pb", "--seed", "-1", a},
        {"-o", tmp / "o.pb", "--frobnicate", a},
        {"-o", tmp / "o.pb", "--depfile=", a},
        {"-o", tmp / "o.pb", a, "--depfile"},
    };
    for (const auto& args : cases) {
        const Result r = RunDumfr(tmp, args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_NE(r.err.find("usage: dumfr generate"), std::string::npos);
    }
    EXPECT_FALSE(Exists(tmp / "o.pb"));
    const Result help = RunDumfr(tmp, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--seed N"), std::string::npos);
}

TEST(GenerateVerb, FailuresLeaveNoOutput) {
    TempFolder tmp;
    const std::string a = tmp.File("a.txt", Bytes(200000, 6));
    Result r = RunDumfr(tmp, {"-o", tmp / "missing/out.pb", a});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: cannot create the output file"), std::string::npos) << r.err;

    r = RunDumfr(tmp, {"-o", tmp / "out.pb", "--no-pack", a}, 100000);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: cannot write the output file"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(tmp / "out.pb"));

    const std::string code = tmp.File("code.pb", "Procedure Mine()\r\nEndProcedure\r\n");
    r = RunDumfr(tmp, {"-o", code, a, code});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is one of the inputs"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(code), "Procedure Mine()\r\nEndProcedure\r\n");
}

// What the run reports reaches the terminal in English, with the name it concerns.
TEST(GenerateVerb, ReportsAreToldInEnglish) {
    TempFolder tmp;
    tmp.Folder("empty");
    const std::string quoted = tmp.File("a\"b.txt", "q");
    const std::string plain = tmp.File("plain.txt", "p");
    const struct {
        std::vector<std::string> inputs;
        int status;
        std::string message;
    } cases[] = {
        {{tmp / "empty"}, 1, "dumfr generate: error: no input files\n"},
        {{quoted},
         1,
         "dumfr generate: error: the name '" + quoted +
             "' holds a double quote or a control character, which the source can't carry\n"},
        {{plain, tmp.File("x/plain.txt", "p")},
         0,
         "dumfr generate: warning: '" + tmp / "x/plain.txt" +
             "' repeats the file name of an earlier input and is left out\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-q", "-o", tmp / "out.pb"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        const Result r = RunDumfr(tmp, args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(Exists(tmp / "out.pb"), c.status == 0);
        ::unlink((tmp / "out.pb").c_str());
    }
}

TEST(GenerateVerb, DepfileIsWrittenOnlyWithACompleteSource) {
    TempFolder tmp;
    const std::string a = tmp.File("a.txt", "aaa");
    const std::string list = tmp.File("files.lst", a + "\r\n");
    Result r =
        RunDumfr(tmp, {"-q", "--depfile=" + tmp / "out.d", "-o", "out", "--list", "files.lst"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(tmp / "out.d"),
              "out.pb: \\\n  " + a + " \\\n  " + list + "\n\n" + a + ":\n\n" + list + ":\n");

    // A name Make can't read back is refused before anything is written.
    const std::string odd = tmp.File("x;y.txt", "x");
    r = RunDumfr(tmp, {"-q", "--depfile", tmp / "odd.d", "-o", tmp / "odd.pb", a, odd});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dumfr generate: error: the name '" + odd +
                         "' cannot be written into a dependency file (Make can't read it back)\n");
    EXPECT_FALSE(Exists(tmp / "odd.pb"));
    EXPECT_FALSE(Exists(tmp / "odd.d"));

    // A depfile that can't be written takes the source with it: a build would not redo it.
    r = RunDumfr(tmp, {"-q", "--depfile", tmp / "no/such/out.d", "-o", tmp / "gone.pb", a});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write " + tmp / "no/such/out.d"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(tmp / "gone.pb"));

    // A failed run leaves the depfile of the last good one alone.
    r = RunDumfr(tmp, {"-q", "--depfile", tmp / "out.d", "-o", "out", tmp / "missing.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFileBytes(tmp / "out.d").rfind("out.pb: ", 0), 0u);
}

TEST(GenerateVerb, InterruptStopsTheRunAndRemovesTheOutput) {
    TempFolder tmp;
    const std::string big = tmp.SparseFile("big.bin", int64_t{256} << 20);
    const std::string out = tmp / "out.pb";
    const Result r = RunDumfr(tmp, {"-o", out, "--no-pack", big}, 0, [&](pid_t child) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Exists(out) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(child, SIGINT);
    });
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(out));
}

}  // namespace
}  // namespace dumfr::testing
