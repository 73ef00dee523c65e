#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/tool_run.h"
#include "filelist/deep_tree.h"
#include "filelist/temp_folder.h"
#include "generator/generated_source.h"

namespace dumfr::testing {
namespace {

using Result = ToolResult;

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(FsPath(path), error);
}

void Remove(const std::string& path) {
    std::error_code error;
    std::filesystem::remove(FsPath(path), error);
}

// A device, which reads as nothing or as endless zeros.
#if defined(_WIN32)
const std::string kNullDevice = "NUL";
const std::string kZeroDevice = "NUL";
#else
const std::string kNullDevice = "/dev/null";
const std::string kZeroDevice = "/dev/zero";
#endif

// Runs a dumfr verb with the arguments; `file_size_limit` > 0 runs it under that RLIMIT_FSIZE.
// `while_running` is called with the child until it ends.
Result RunVerb(const TempFolder& tmp, const std::string& verb, std::vector<std::string> args,
               uint64_t file_size_limit = 0,
               const std::function<void(ChildProcess)>& while_running = nullptr,
               uint64_t address_space_limit = 0, const char* exe = DUMFR_EXE) {
    ToolRun run;
    run.exe = exe;
    run.folder = tmp.path();
    run.args = std::move(args);
    run.args.insert(run.args.begin(), verb);
    run.fileSizeLimit = file_size_limit;
    run.addressSpaceLimit = address_space_limit;
    run.whileRunning = while_running;
    return RunTool(run);
}

Result RunDumfr(const TempFolder& tmp, std::vector<std::string> args, uint64_t file_size_limit = 0,
                const std::function<void(ChildProcess)>& while_running = nullptr,
                uint64_t address_space_limit = 0, const char* exe = DUMFR_EXE) {
    return RunVerb(tmp, "generate", std::move(args), file_size_limit, while_running,
                   address_space_limit, exe);
}

std::vector<std::string> SortedEntries(const std::string& folder) {
    std::vector<std::string> names = FolderEntries(folder);
    std::sort(names.begin(), names.end());
    return names;
}

#if defined(_WIN32)
// True when the run's new output stands in `folder` under a name of its own: a name that
// starts with a dot, other than those of the test's output captures.
bool WritesInto(ChildProcess, const std::string& folder) {
    for (const std::string& name : FolderEntries(folder)) {
        if (name.starts_with(".") && !name.starts_with(".std")) {
            return true;
        }
    }
    return false;
}
#else
// True when the process holds a file open under `folder` other than the test's own output
// captures: its new output, which has no name yet.
bool WritesInto(pid_t pid, const std::string& folder) {
    std::error_code error;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code ignored;
        const std::string to = std::filesystem::read_symlink(fd.path(), ignored).string();
        if (to.starts_with(folder + "/") && !to.starts_with(folder + "/.std")) {
            return true;
        }
    }
    return false;
}

// Waits until the child writes its output, then sends it the signal.
std::function<void(pid_t)> SignalWhileWriting(const TempFolder& tmp, int signal) {
    return [&tmp, signal](pid_t child) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!WritesInto(child, tmp.path()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(child, signal);
    };
}
#endif

TEST(GenerateVerb, WritesASourceThatCarriesTheInputs) {
    TempFolder tmp;
    const std::string a = tmp.File("in/a.txt", SeededLetters(5000, 1));
    tmp.File("in/folder/b.bin", SeededLetters(300, 2));
    tmp.File("in/folder/deeper/c.bin", SeededLetters(70, 3));
    for (bool pack : {true, false}) {
        const Result r = RunDumfr(tmp, {"-o", tmp / "out", pack ? "--pack" : "--no-pack",
                                        "--subfolders", a, tmp / "in/folder"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Standard output carries data only; the summary goes to standard error, with pack
        // figures only when the files were packed.
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(r.err.rfind("dumfr generate: wrote " + tmp / "out.pb" + ": 3 files, 5.370 kB", 0),
                  0u)
            << r.err;
        EXPECT_EQ(r.err.find("packed") != std::string::npos, pack) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        const auto blocks = ParseBlocks(ReadFileBytes(tmp / "out.pb"));
        ASSERT_EQ(blocks.size(), 3u);
        std::vector<std::string> got;
        for (const auto& b : blocks) {
            const auto bytes = DecodeBlock(b);
            got.emplace_back(bytes.begin(), bytes.end());
            EXPECT_EQ(b.flag, pack ? 1 : 0);
        }
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = {SeededLetters(5000, 1), SeededLetters(300, 2),
                                         SeededLetters(70, 3)};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

// "-o -" writes the source to standard output once it is complete: the same bytes as a file
// gets, and nothing at all from a run that fails.
// --for sets the separator with which the generated procedures join the target folder and a
// name; only for Windows are the names refused that Windows cannot hold. --for windows is the
// default, byte for byte.
TEST(GenerateVerb, ForTellsTheSystemTheProgramRunsOn) {
#if defined(_WIN32)
    GTEST_SKIP() << "the names only Windows refuses cannot be made there";
#else
    TempFolder tmp;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"con.txt", SeededLetters(700, 1)},
        {"notes.", SeededLetters(90, 2)},
        {"what?.txt", SeededLetters(3000, 3)}, {"fine.txt", SeededLetters(40, 5)}};
    std::vector<std::string> inputs;
    for (const auto& [name, bytes] : files) {
        inputs.push_back(tmp.File("in/" + name, bytes));
    }
    const auto generate = [&](std::vector<std::string> options, const std::string& out) {
        options.insert(options.end(), {"-q", "--seed", "9", "--delete-all", "-o", tmp / out});
        options.insert(options.end(), inputs.begin(), inputs.end());
        return RunDumfr(tmp, options);
    };
    for (const char* system : {"linux", "macos"}) {
        SCOPED_TRACE(system);
        const Result r = generate({"--for", system}, "unix.pb");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string source = ReadFileBytes(tmp / "unix.pb");
        // Every procedure (four files, Extract_All, Delete_All) ends the folder with "/".
        size_t heads = 0;
        for (size_t at = 0;
             (at = source.find("If Right(Zielpfad.s, 1) <> \"/\"", at)) != std::string::npos;
             ++at) {
            ++heads;
        }
        EXPECT_EQ(heads, 6u);
        EXPECT_EQ(source.find("<> \"\\\""), std::string::npos);
        // Read back, the blocks give the files under their names.
        const Result extracted = RunVerb(tmp, "extract", {tmp / "unix.pb", tmp / system});
        ASSERT_EQ(extracted.status, 0) << extracted.out << extracted.err;
        for (const auto& [name, bytes] : files) {
            EXPECT_EQ(ReadFileBytes(tmp / (std::string(system) + "/" + name)), bytes) << name;
        }
    }
    const Result windows = generate({"--for", "windows", "--skip-missing"}, "w.pb");
    EXPECT_EQ(windows.status, 0);
    EXPECT_NE(windows.err.find("'" + tmp / "in/con.txt" + "' is left out"), std::string::npos)
        << windows.err;
    const Result refused = generate({}, "default.pb");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot be made on Windows"), std::string::npos) << refused.err;
    // With names Windows can hold, --for windows and no option give the same bytes.
    inputs = {tmp.File("ok/a.txt", SeededLetters(500, 4))};
    ASSERT_EQ(generate({"--for", "windows"}, "one.pb").status, 0);
    ASSERT_EQ(generate({}, "two.pb").status, 0);
    EXPECT_EQ(ReadFileBytes(tmp / "one.pb"), ReadFileBytes(tmp / "two.pb"));
    EXPECT_NE(ReadFileBytes(tmp / "one.pb").find("If Right(Zielpfad.s, 1) <> \"\\\""),
              std::string::npos);
    EXPECT_EQ(generate({"--for", "amiga"}, "x.pb").status, 2);
#endif
}

TEST(GenerateVerb, DashAsOutputIsStandardOutput) {
    TempFolder tmp;
    const std::string a = tmp.File("in/a.txt", SeededLetters(3000, 1));
    const Result piped = RunDumfr(tmp, {"--seed", "5", "-o", "-", a});
    ASSERT_EQ(piped.status, 0) << piped.err;
    const Result file = RunDumfr(tmp, {"--seed", "5", "-q", "-o", tmp / "f.pb", a});
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(piped.out, ReadFileBytes(tmp / "f.pb"));
    EXPECT_EQ(ParseBlocks(piped.out).size(), 1u);
    EXPECT_EQ(piped.err.rfind("dumfr generate: wrote standard output: 1 file, 3.000 kB", 0), 0u)
        << piped.err;
    EXPECT_EQ(FolderEntries(tmp.path()), (std::vector<std::string>{"f.pb", "in"}));

    const Result failed = RunDumfr(tmp, {"-o", "-", tmp / "gone"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    const Result depfile = RunDumfr(tmp, {"-o", "-", "--depfile", tmp / "d", a});
    EXPECT_EQ(depfile.status, 2);
    EXPECT_EQ(depfile.err.rfind("dumfr generate: error: --depfile needs -o FILE", 0), 0u)
        << depfile.err;
    // Packing does not apply to IncludeBinary lines: asked for, it is answered with a warning.
    const Result include =
        RunDumfr(tmp, {"-q", "--mode", "includebinary", "--pack", "-o", tmp / "ib", a});
    EXPECT_EQ(include.status, 0) << include.err;
    EXPECT_EQ(include.err,
              "dumfr generate: warning: --pack does not apply to --mode includebinary; the files "
              "are not packed\n");
}

TEST(GenerateVerb, SeedGivesTheSameBytesTwice) {
    TempFolder tmp;
    const std::string a = tmp.File("a.txt", SeededLetters(2000, 4));
    const std::string b = tmp.File("b.txt", SeededLetters(20, 5));
    for (const char* out : {"one.pb", "two.pb"}) {
        const Result r = RunDumfr(tmp, {"--seed", "4711", "-q", "-o", tmp / out, a, b});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_EQ(ReadFileBytes(tmp / "one.pb"), ReadFileBytes(tmp / "two.pb"));
    // Another seed must change the bytes; otherwise the equality above would also hold for a tool
    // that ignores its seed.
    const Result r = RunDumfr(tmp, {"--seed", "4712", "-q", "-o", tmp / "three.pb", a, b});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFileBytes(tmp / "one.pb"), ReadFileBytes(tmp / "three.pb"));
}

TEST(GenerateVerb, AnyNumberOfJobsGivesTheSameBytes) {
    TempFolder tmp;
    std::vector<std::string> inputs;
    // The sizes rise from 1000 to 34000 bytes, so with several jobs the files can be finished in
    // another order than they were given. The source must not show that.
    for (uint32_t i = 0; i < 12; ++i) {
        inputs.push_back(
            tmp.File("in/f" + std::to_string(i), SeededLetters(1000 + 3000 * i, 10 + i)));
    }
    inputs.push_back(tmp.File("in/empty", ""));
    // These are three spellings of the option, and an empty list that leaves the number of jobs to
    // the tool.
    const std::vector<std::vector<std::string>> jobs = {{"-j", "1"}, {"-j3"}, {"--jobs=8"}, {}};
    std::vector<std::string> outputs;
    for (const auto& j : jobs) {
        std::vector<std::string> args = {"--seed", "99", "-q", "-o", tmp / "out.pb"};
        args.insert(args.end(), j.begin(), j.end());
        args.insert(args.end(), inputs.begin(), inputs.end());
        const Result r = RunDumfr(tmp, args);
        ASSERT_EQ(r.status, 0) << r.err;
        outputs.push_back(ReadFileBytes(tmp / "out.pb"));
    }
    // Equal outputs alone would prove little if all lacked the same file, so the first is checked
    // for all 13 blocks, the empty file's included.
    ASSERT_EQ(ParseBlocks(outputs[0]).size(), inputs.size());
    for (size_t i = 1; i < outputs.size(); ++i) {
        EXPECT_EQ(outputs[i], outputs[0]) << i;
    }
}

TEST(GenerateVerb, OptionsChooseModeDialectAndProcedures) {
    TempFolder tmp;
    const std::string a = tmp.File("a.txt", "abc");
    struct Case {
        // The first option names the row in failure messages, so a row needs at least one.
        std::vector<std::string> options;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // The dialect shows in the generated calls: 3.9x tests a file with FileExists(...) = 1 and
    // asks EventGadgetID(), while the rows without it expect FileSize(...) >= 0 and EventGadget().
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
    const std::string a = tmp.File("a.txt", SeededLetters(20000, 9));
    for (const std::string stufe : {"1", "4", "10"}) {
        const Result packed = RunVerb(tmp, "pack", {"-l", stufe, a, tmp / "a.jc"});
        ASSERT_EQ(packed.status, 0) << packed.err;
        const std::string stream = ReadFileBytes(tmp / "a.jc");
        // In the last form the short options are joined: "-ql10" is -q followed by -l with the
        // value 10. The -q added below then comes a second time, which must do no harm.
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
            // The size is settled first because the next check cuts that many bytes from the front
            // of the block's data. Anything behind them is not part of the packed stream.
            ASSERT_EQ(blocks[0].packSize, static_cast<int64_t>(stream.size())) << level[0];
            EXPECT_EQ(
                std::string(blocks[0].data.begin(), blocks[0].data.begin() + blocks[0].packSize),
                stream)
                << level[0];
        }
    }
}

// The child runs in the test's folder, so relative names start there. "./in/./a.txt" must lose its
// dot parts and "in/sub/" must not leave a doubled slash, since the source may be compiled from
// another folder.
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
    // The lines end in CR LF. A CR left on a path would name a file that does not exist, and the
    // run would fail.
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

    // Many missing rows among the files: each is told once, in the order of the rows, and the
    // source is the one of the files alone.
    const std::string b = tmp.File("b.txt", "bbb");
    std::string rows;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string gone = tmp / ("gone" + std::to_string(i) + ".txt");
        rows += gone + "\r\n" + (i == 1000 ? a + "\r\n" : "") + (i == 2000 ? b + "\r\n" : "");
        expected += "dumfr generate: warning: skipping missing input '" + gone + "'\n";
    }
    tmp.File("many.lst", rows);
    r = RunDumfr(tmp, {"-q", "--seed", "3", "--skip-missing", "-o", tmp / "many.pb", "--list",
                       tmp / "many.lst"});
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 500);
    EXPECT_EQ(r.err, expected);
    ASSERT_EQ(RunDumfr(tmp, {"-q", "--seed", "3", "-o", tmp / "two.pb", a, b}).status, 0);
    EXPECT_EQ(ReadFileBytes(tmp / "many.pb"), ReadFileBytes(tmp / "two.pb"));
}

// The generated code places a file by its name alone, as in Zielpfad.s+"a.txt", so two inputs
// called a.txt would be unpacked to one place. The first one given is kept, and the run still
// counts as a success.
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
    // The first two rows lack an output and an input; the others give a bad value, an unknown
    // option or no value. "--depfile" stands last in its row because a following argument would be
    // taken as its value.
    const std::vector<std::vector<std::string>> cases = {
        {a},
        {"-o", tmp / "o.pb"},
        {"-o", tmp / "o.pb", "--level", "11", a},
        {"-o", tmp / "o.pb", "--level", "x", a},
        {"-o", tmp / "o.pb", "--mode", "zip", a},
        {"-o", tmp / "o.pb", "--dialect", "5", a},
        {"-o", tmp / "o.pb", "--seed", "-1", a},
        {"-o", tmp / "o.pb", "--jobs", "0", a},
        {"-o", tmp / "o.pb", "-j", "many", a},
        {"-o", tmp / "o.pb", "--jobs=1025", a},
        {"-o", tmp / "o.pb", "--frobnicate", a},
        {"-o", tmp / "o.pb", "--depfile=", a},
        {"-o", tmp / "o.pb", a, "--depfile"},
    };
    for (const auto& args : cases) {
        const Result r = RunDumfr(tmp, args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_NE(r.err.find("usage: dumfr generate"), std::string::npos);
    }
    // One check after the loop is enough: the rows that name an output all use o.pb, and not one
    // of them may have created it.
    EXPECT_FALSE(Exists(tmp / "o.pb"));
    // Help that was asked for is a success and goes to standard output, whereas the usage text
    // after a mistake goes to the error stream.
    const Result help = RunDumfr(tmp, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--seed N"), std::string::npos);
}

TEST(GenerateVerb, FailuresLeaveNoOutput) {
    TempFolder tmp;
    const std::string a = tmp.File("a.txt", SeededLetters(200000, 6));
    Result r = RunDumfr(tmp, {"-o", tmp / "missing/out.pb", a});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: cannot create the output file"), std::string::npos) << r.err;

#if !defined(_WIN32)
    // Windows has no file-size limit of a process.
    r = RunDumfr(tmp, {"-o", tmp / "out.pb", "--no-pack", a}, 100000);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: cannot write the output file"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(tmp / "out.pb"));
#endif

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
#if !defined(_WIN32)
    // Windows holds no file whose name has a double quote.
    const std::string quoted = tmp.File("a\"b.txt", "q");
#endif
    const std::string plain = tmp.File("plain.txt", "p");
    const struct {
        std::vector<std::string> inputs;
        int status;
        std::string message;
    } cases[] = {
        {{tmp / "empty"}, 1, "dumfr generate: error: no input files\n"},
#if !defined(_WIN32)
        {{quoted},
         1,
         "dumfr generate: error: the name '" + quoted +
             "' holds a double quote or a control character, which the source can't carry\n"},
#endif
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
        Remove(tmp / "out.pb");
    }
}

// A full name as a rule of a dependency file spells it: a colon (after a drive letter on
// Windows) behind a backslash.
std::string InRule(std::string name) {
    for (size_t at = name.find(':'); at != std::string::npos; at = name.find(':', at + 2)) {
        name.insert(at, "\\");
    }
    return name;
}

// A file the generated program could not make on Windows fails the run, or with
// --skip-missing is left out with a warning.
TEST(GenerateVerb, NamesWindowsCannotHoldFailOrAreLeftOut) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: Windows holds no such names";
#else
    TempFolder tmp;
    tmp.File("in/a.txt", "aaa");
    const std::string bad = tmp.File("in/b:c.txt", "bbb");
    Result r = RunDumfr(tmp, {"-q", "-o", tmp / "out.pb", tmp / "in"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the file name of '" + bad + "' cannot be made on Windows"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(Exists(tmp / "out.pb"));

    r = RunDumfr(tmp, {"-q", "--skip-missing", "-o", tmp / "out.pb", tmp / "in"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "dumfr generate: warning: '" + bad +
                         "' is left out: Windows cannot make a file of that name (it holds the "
                         "character ':')\n");
    const std::string source = ReadFileBytes(tmp / "out.pb");
    EXPECT_NE(source.find("Extract_a_txt"), std::string::npos);
    EXPECT_EQ(source.find("b:c.txt"), std::string::npos);
#endif
}

TEST(GenerateVerb, DepfileIsWrittenOnlyWithACompleteSource) {
    TempFolder tmp;
    const std::string a = tmp.File("a.txt", "aaa");
    const std::string list = tmp.File("files.lst", a + "\r\n");
    Result r =
        RunDumfr(tmp, {"-q", "--depfile=" + tmp / "out.d", "-o", "out", "--list", "files.lst"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(tmp / "out.d"), "out.pb: \\\n  " + InRule(a) + " \\\n  " +
                                                InRule(list) + "\n\n" + InRule(a) + ":\n\n" +
                                                InRule(list) + ":\n");

    // A name Make can't read back is refused before anything is written.
    const std::string odd = tmp.File("x;y.txt", "x");
    r = RunDumfr(tmp, {"-q", "--depfile", tmp / "odd.d", "-o", tmp / "odd.pb", a, odd});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dumfr generate: error: the name '" + odd +
                         "' cannot be written into a dependency file (Make can't read it back)\n");
    EXPECT_FALSE(Exists(tmp / "odd.pb"));
    EXPECT_FALSE(Exists(tmp / "odd.d"));

    // The dependency file can be neither an input nor the source: both would be lost.
    for (const std::vector<std::string>& clash :
         {std::vector<std::string>{"--depfile", a, "-o", tmp / "clash.pb", a},
          std::vector<std::string>{"--depfile", list, "-o", tmp / "clash.pb", "--list", list},
          std::vector<std::string>{"--depfile", tmp / "clash.pb", "-o", tmp / "clash.pb", a},
          std::vector<std::string>{"--depfile", tmp / "clash.pb", "-o", tmp / "clash", a}}) {
        r = RunDumfr(tmp, clash);
        EXPECT_EQ(r.status, 1) << clash[1];
        EXPECT_NE(r.err.find("dumfr generate: error: the dependency file " + clash[1] + " is "),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(Exists(tmp / "clash.pb"));
    }
    EXPECT_EQ(ReadFileBytes(a), "aaa");
    EXPECT_EQ(ReadFileBytes(list), a + "\r\n");

    // A source whose depfile can't be written is not put in place: a build would not redo it.
    r = RunDumfr(tmp, {"-q", "--depfile", tmp / "no/such/out.d", "-o", tmp / "gone.pb", a});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write " + tmp / "no/such/out.d"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(tmp / "gone.pb"));

    // A failed run leaves the depfile of the last good one alone.
    r = RunDumfr(tmp, {"-q", "--depfile", tmp / "out.d", "-o", "out", tmp / "missing.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFileBytes(tmp / "out.d").rfind("out.pb: ", 0), 0u);
}

// A dependency file that can't be written fails the run before the source is put in place:
// the source of an earlier run (perhaps another build's) and its rules stay as they were, and
// nothing else is left in the folders.
TEST(GenerateVerb, AFailedDepfileLeavesTheEarlierSourceAsItWas) {
    TempFolder tmp;
    const std::string a = tmp.File("in/a.txt", "aaa");
    const std::string b = tmp.File("in/b.txt", "bbb");
    const std::string out = tmp / "out/src.pb";
    const std::string deps = tmp / "out/src.pb.d";
    tmp.Folder("out/locked");
    ASSERT_EQ(RunDumfr(tmp, {"-q", "--depfile", deps, "-o", out, a}).status, 0);
    const std::string source = ReadFileBytes(out);
    const std::string rules = ReadFileBytes(deps);
#if defined(_WIN32)
    // Windows has no mode that keeps a folder from being written into.
    const bool lockedWrites = true;
#else
    ASSERT_EQ(::chmod((tmp / "out/locked").c_str(), 0555), 0);
    const bool lockedWrites = ::access((tmp / "out/locked").c_str(), W_OK) == 0;
#endif

    const struct {
        const char* what;
        std::string depfile;
    } cases[] = {
        {"below a file", tmp / "in/a.txt/src.pb.d"},
        {"a folder", tmp / "out/locked"},
        {"in a folder that can't be written", tmp / "out/locked/src.pb.d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.depfile.starts_with(tmp / "out/locked/") && lockedWrites) {
            continue;  // the superuser writes into any folder
        }
        for (const char* mode : {"--pack", "--mode=includebinary"}) {
            const Result r = RunDumfr(tmp, {"-q", mode, "--depfile", c.depfile, "-o", out, a, b});
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("dumfr generate: error: cannot write " + c.depfile + ": "),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("an earlier source of that name stays as it was"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(ReadFileBytes(out), source);
            EXPECT_EQ(ReadFileBytes(deps), rules);
            EXPECT_EQ(SortedEntries(tmp / "out"),
                      (std::vector<std::string>{"locked", "src.pb", "src.pb.d"}));
            EXPECT_TRUE(SortedEntries(tmp / "out/locked").empty());
        }
    }
#if !defined(_WIN32)
    ::chmod((tmp / "out/locked").c_str(), 0755);
#endif

    // With a dependency file that can be written, both are replaced.
    ASSERT_EQ(RunDumfr(tmp, {"-q", "--depfile", deps, "-o", out, a, b}).status, 0);
    EXPECT_NE(ReadFileBytes(out), source);
    EXPECT_NE(ReadFileBytes(deps).find(InRule(b)), std::string::npos);
}

TEST(GenerateVerb, InterruptStopsTheRunAndRemovesTheOutput) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: signals (Ctrl-C reaches a whole console on Windows)";
#else
    TempFolder tmp;
    const std::string big = tmp.SparseFile("big.bin", int64_t{256} << 20);
    const std::string out = tmp / "out.pb";
    const Result r =
        RunDumfr(tmp, {"-o", out, "--no-pack", big}, 0, SignalWhileWriting(tmp, SIGINT));
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(out));
#endif
}

TEST(GenerateVerb, FoldersThatCannotBeReadAreNamed) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: folders beyond the longest path, made relative to open ones";
#else
    TempFolder tmp;
    const std::string a = tmp.File("in/a.txt", "aaa");
    // Beyond the longest path the system accepts no folder can be read.
    const std::string deepest = MakeFolderChain(tmp.Folder("in/deep"), std::string(250, 'n'), 17);
    const std::string out = tmp / "out.pb";

    Result r = RunDumfr(tmp, {"--subfolders", "-o", out, tmp / "in"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: cannot read '" + deepest + "'\n"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(out));

    r = RunDumfr(tmp, {"--subfolders", "--skip-missing", "-q", "-o", out, tmp / "in"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: cannot read '" + deepest + "'"), std::string::npos) << r.err;
    // a.txt and one of the files "f" (the others repeat its name).
    EXPECT_EQ(ParseBlocks(ReadFileBytes(out)).size(), 2u);

    // Without --subfolders the deep folders are never met.
    r = RunDumfr(tmp, {"-q", "-o", tmp / "top.pb", tmp / "in"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;

    const Result help = RunDumfr(tmp, {"--help"});
    EXPECT_NE(help.out.find("unreadable folders"), std::string::npos) << help.out;
    RemoveTree(tmp / "in/deep");
#endif
}

// A failing run never touches the output of an earlier run under the same name.
TEST(GenerateVerb, AFailedRunKeepsTheEarlierOutput) {
    TempFolder tmp;
    const std::string x = tmp.File("x.txt", SeededLetters(3000, 7));
    const std::string big = tmp.SparseFile("big.bin", int64_t{256} << 20);
#if !defined(_WIN32)
    ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
#endif
    const std::string good = tmp / "good.pb";
    ASSERT_EQ(RunDumfr(tmp, {"-q", "-o", good, x}).status, 0);
    const std::string before = ReadFileBytes(good);
    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        uint64_t fileSizeLimit;
        int signal;  // sent while the output is written
        int status;
        const char* message;
    };
    // Windows has no named pipes in a folder, no file-size limit and no signals.
    const Case cases[] = {
#if defined(_WIN32)
        // There the device's name is refused before it is opened.
        {"a device as input", {x, kNullDevice}, 0, 0, 1, "it is the name of a device (NUL)"},
#else
        {"a device as input", {x, kNullDevice}, 0, 0, 1, "is not a regular file"},
#endif
#if !defined(_WIN32)
        {"a pipe as input", {x, tmp / "pipe"}, 0, 0, 1, "is not a regular file"},
#endif
        {"a missing input read late", {x, tmp / "gone"}, 0, 0, 1, "missing input"},
#if !defined(_WIN32)
        {"a file-size limit", {x}, 1000, 0, 1, "(file-size limit); an earlier file"},
        {"an interrupt", {"--no-pack", big}, 0, SIGINT, 130, "interrupted"},
        {"a terminate", {"--no-pack", big}, 0, SIGTERM, 130, "interrupted"},
#endif
    };
#if defined(_WIN32)
    const std::vector<std::string> entries = {"big.bin", "good.pb", "x.txt"};
#else
    const std::vector<std::string> entries = {"big.bin", "good.pb", "pipe", "x.txt"};
#endif
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-o", good};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
#if defined(_WIN32)
        const Result r = RunDumfr(tmp, args);
#else
        const Result r = RunDumfr(tmp, args, c.fileSizeLimit,
                                  c.signal != 0 ? SignalWhileWriting(tmp, c.signal) : nullptr);
#endif
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(ReadFileBytes(good), before) << c.name;
        EXPECT_EQ(SortedEntries(tmp.path()), entries) << c.name;
    }
}

// Killed at any moment, a run leaves the output either as it was or complete.
TEST(GenerateVerb, AKillAtAnyMomentLeavesTheOldOrTheNewOutput) {
    TempFolder tmp;
    const std::string in = tmp.File("in.bin", SeededLetters(400000, 8));
    const std::string out = tmp / "out.pb";
    ASSERT_EQ(RunDumfr(tmp, {"-q", "--seed", "1", "-o", tmp / "complete.pb", in}).status, 0);
    const std::string complete = ReadFileBytes(tmp / "complete.pb");
    Remove(tmp / "complete.pb");
    tmp.File("out.pb", "the old output");
    std::mt19937 random(99);
    int complete_seen = 0;
    // A run takes some tenths of a second; the kills fall before, into and after it.
    for (int round = 0; round < 20; ++round) {
        const int delay = std::uniform_int_distribution<int>(0, 150)(random);
        const Result r =
            RunDumfr(tmp, {"-q", "--seed", "1", "-o", out, in}, 0, [&](ChildProcess child) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
#if defined(_WIN32)
                ::TerminateProcess(child, 128 + 9);
#else
                ::kill(child, SIGKILL);
#endif
            });
        const std::string now = ReadFileBytes(out);
        if (now == complete) {
            ++complete_seen;
            tmp.File("out.pb", "the old output");
        } else {
            EXPECT_EQ(now, "the old output") << "round " << round << ", status " << r.status;
        }
        // Only a kill between the new file's naming (on Windows: its being kept) and its
        // rename leaves it, complete.
        for (const std::string& name : FolderEntries(tmp.path())) {
            if (name != "in.bin" && name != "out.pb") {
                EXPECT_TRUE(name.starts_with(".dumfr-")) << name;
                EXPECT_EQ(ReadFileBytes(tmp / name), complete) << name;
                Remove(tmp / name);
            }
        }
    }
    RecordProperty("complete", complete_seen);
}

// Two runs on one output at once leave one complete output: the one that finished last. The
// second, short run starts while the first, long one is writing.
TEST(GenerateVerb, TwoRunsAtOnceLeaveOneCompleteOutput) {
    TempFolder tmp;
    TempFolder inputs;
    const std::string long_input = inputs.File("long.bin", SeededLetters(3000000, 9));
    const std::string short_input = inputs.File("short.bin", SeededLetters(1000, 10));
    const std::string out = tmp / "out.pb";
    const std::vector<std::string> long_run = {"-q", "--no-pack", "--seed",  "1",
                                               "-o", out,         long_input};
    const std::vector<std::string> short_run = {"-q", "--no-pack", "--seed",   "2",
                                                "-o", out,         short_input};
    std::string want[2];
    ASSERT_EQ(RunDumfr(tmp, long_run).status, 0);
    want[0] = ReadFileBytes(out);
    ASSERT_EQ(RunDumfr(tmp, short_run).status, 0);
    want[1] = ReadFileBytes(out);
    Remove(out);
    for (int round = 0; round < 3; ++round) {
        Result second;
        const Result first = RunDumfr(tmp, long_run, 0, [&](ChildProcess child) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!WritesInto(child, tmp.path()) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            TempFolder other;
            second = RunDumfr(other, short_run);
        });
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(second.status, 0) << second.err;
        const std::string now = ReadFileBytes(out);
        EXPECT_TRUE(now == want[0] || now == want[1])
            << "round " << round << ": a mixed output of " << now.size() << " bytes";
        EXPECT_EQ(SortedEntries(tmp.path()), std::vector<std::string>{"out.pb"});
        Remove(out);
    }
}

// Pipes and devices are refused at once with a message instead of hanging or reading forever.
TEST(GenerateVerb, PipesAndDevicesAsListFilesAreRefused) {
    TempFolder tmp;
#if defined(_WIN32)
    // Windows has no named pipes in a folder.
    const std::vector<std::string> lists = {kZeroDevice};
#else
    ASSERT_EQ(::mkfifo((tmp / "pipe.lst").c_str(), 0600), 0);
    const std::vector<std::string> lists = {tmp / "pipe.lst", kZeroDevice};
#endif
    for (const std::string& list : lists) {
        const Result r = RunDumfr(tmp, {"-o", tmp / "out.pb", "--list", list});
        EXPECT_EQ(r.status, 1) << list << ": " << r.err;
        EXPECT_NE(r.err.find("is not a regular file"), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(tmp / "out.pb"));
    }
}

// A list file larger than the memory left ends the run with a message, not with an abort.
TEST(GenerateVerb, AListFileLargerThanMemoryEndsWithAMessage) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: an address-space limit of a process";
#else
    TempFolder tmp;
    const std::string huge = tmp.SparseFile("huge.lst", int64_t{3} << 30);
    const Result r = RunDumfr(tmp, {"-o", tmp / "out.pb", "--list", huge}, 0, nullptr,
                              uint64_t{1} << 30, DUMFR_UNSANITIZED_EXE);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("not enough memory"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(tmp / "out.pb"));
#endif
}

// The backfile of a packed file bears no name while it is used, so nothing stays in the
// scratch folder during the run, and nothing is left after a kill.
TEST(GenerateVerb, TheScratchFolderStaysEmpty) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: a scratch file without a name (Windows names it until closed)";
#else
    TempFolder tmp;
    TempFolder scratch;
    const std::string inputs[2] = {tmp.File("in0.txt", SeededLetters(4000000, 20)),
                                   tmp.File("in1.txt", SeededLetters(4000000, 21))};
    const char* old = std::getenv("TMPDIR");
    const std::string kept = old != nullptr ? old : "";
    ::setenv("TMPDIR", scratch.path().c_str(), 1);
    int looks = 0;
    for (const int signal : {0, SIGKILL}) {
        const auto watch = [&](pid_t child) {
            // A backfile bears its name only for the instant between its creation and the
            // unlink right after; a name still there 20 ms after it was first seen stays
            // while the file is used.
            std::map<std::string, std::chrono::steady_clock::time_point> first_seen;
            for (int look = 0;; ++look) {
                siginfo_t info{};
                if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) !=
                        0 ||
                    info.si_pid != 0) {
                    return;
                }
                const auto now = std::chrono::steady_clock::now();
                for (const std::string& name : FolderEntries(scratch.path())) {
                    const auto [at, added] = first_seen.emplace(name, now);
                    EXPECT_LT(now - at->second, std::chrono::milliseconds(20)) << name;
                }
                ++looks;
                if (signal != 0 && look == 300) {
                    ::kill(child, signal);
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        };
        const Result r = RunDumfr(
            tmp, {"-q", "--level", "1", "-o", tmp / "out.pb", inputs[0], inputs[1]}, 0, watch);
        EXPECT_EQ(r.status, signal == 0 ? 0 : 128 + signal) << r.err;
        EXPECT_TRUE(FolderEntries(scratch.path()).empty());
    }
    if (old != nullptr) {
        ::setenv("TMPDIR", kept.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_GT(looks, 300);
#endif
}

}  // namespace
}  // namespace dumfr::testing
