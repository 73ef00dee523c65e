// The generator end to end on a few files with fuzzed names, contents and options, stopped at
// a fuzzed poll. A completed source has CR LF line ends only and one block per row that reads
// back to the file's bytes (or names the file); a stopped or failed run leaves no output, or the
// output of an earlier run exactly as it was; no run leaves a backfile.
#include <dirent.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/file_system.h"
#include "base/ids.h"
#include "fakes/fake_controls.h"
#include "fakes/fake_shell.h"
#include "filelist/entries.h"
#include "filelist/file_list_state.h"
#include "generator/generated_source.h"
#include "generator/generation_run.h"
#include "generator/generator_state.h"
#include "generator/label.h"

namespace {

using dumfr::testing::FakeControls;
using dumfr::testing::FakeShell;

// Names come in the order readdir gives them, which is not sorted, so callers may compare the
// result only with an empty list or a list of one name. A folder that cannot be opened also gives
// an empty list.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

// Removes plain files only: unlink does not take away a subfolder, and its result is not looked
// at.
void Empty(const std::string& folder) {
    for (const std::string& name : Entries(folder)) {
        ::unlink((folder + "/" + name).c_str());
    }
}

// Siblings under one root, kept apart so that what a run leaves in each can be judged on its own.
// The exit handler gets the root back by cutting the last part off `sources`, so all three must
// stay directly below it.
struct Folders {
    std::string sources;
    std::string outputs;
    std::string scratch;
};

// The folders are made on the first call and kept for the life of the process; later inputs only
// empty them.
const Folders& Sandbox() {
    static const Folders folders = [] {
        // /dev/shm is held in memory, which suits the many small files written for each input;
        // /tmp is the fallback.
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string root = std::string(base) + "/dumfr_fuzz_generate_XXXXXX";
        // mkdtemp writes the chosen name over the X's in `root`, so the paths built below already
        // hold the real folder.
        if (::mkdtemp(root.data()) == nullptr) {
            __builtin_trap();
        }
        Folders f{root + "/sources", root + "/outputs", root + "/scratch"};
        for (const std::string* folder : {&f.sources, &f.outputs, &f.scratch}) {
            if (::mkdir(folder->c_str(), 0700) != 0) {
                __builtin_trap();
            }
        }
        return f;
    }();
    // The fuzzer ends through exit(), so the folders go with it.
    static const bool removedAtExit = [] {
        // Registered after `folders` is constructed, so at exit it runs before that object is
        // destroyed and can still read the paths.
        std::atexit([] {
            for (const std::string* folder :
                 {&folders.sources, &folders.outputs, &folders.scratch}) {
                Empty(*folder);
                ::rmdir(folder->c_str());
            }
            // The root can go only once its three subfolders are gone. Cutting at the last slash
            // turns "/tmp/dumfr_fuzz_generate_ab12cd/sources" into
            // "/tmp/dumfr_fuzz_generate_ab12cd".
            const std::string& sources = folders.sources;
            ::rmdir(sources.substr(0, sources.rfind('/')).c_str());
        });
        return true;
    }();
    (void)removedAtExit;
    return folders;
}

// No value means the file could not be read, an empty string that it is empty. Compared with a
// string, a missing value is unequal, so an unreadable file fails the checks below.
std::optional<std::string> Read(const std::string& nativePath) {
    std::string bytes;
    if (!dumfr::ReadWholeFile(nativePath, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

// The trap ends the process, which the fuzzer records as a crash with its input; unlike assert, it
// also works in builds with NDEBUG.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_generate: %s\n", what);
        __builtin_trap();
    }
}

// Searched with the library's find, which runs without coverage hooks: the sources are long.
bool OnlyCrLfLineEnds(const std::string& text) {
    // The length test comes first because `size() - 2` would wrap around on a shorter text. An
    // empty text fails too.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) {
        return false;
    }
    // Each CR needs an LF after it, and the second loop wants a CR before each LF. "a\r\r\n" fails
    // here at its first CR, though its end looks right.
    for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) {
        if (at + 1 == text.size() || text[at + 1] != '\n') {
            return false;
        }
    }
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        if (at == 0 || text[at - 1] != '\r') {
            return false;
        }
    }
    return true;
}

// Stand-ins for the dialog templates: the run copies them as they are.
constexpr char kDialog39[] = ";dialog 3.9x\r\nProcedure Open_Window_DUMFR_Entpacken()\r\n";
constexpr char kDialog400[] = ";dialog 4.00\r\nProcedure Open_Window_DUMFR_Entpacken()\r\n";

void CheckSource(const std::string& source, const dumfr::FileListState& list, bool includeBinary) {
    Check(OnlyCrLfLineEnds(source), "a line does not end in CR LF");
    // The parser reports through GoogleTest; any report is a fault.
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        const auto blocks = dumfr::testing::ParseBlocks(source);
        Check(blocks.size() == static_cast<size_t>(dumfr::EntryCount(list)),
              "not one block per row");
        // Labels that repeat get numbers, as the run gives them.
        std::unordered_set<std::string> labels;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const std::string path = dumfr::EntryPath(list, static_cast<int>(i));
            Check(blocks[i].label == dumfr::UniqueLabel(dumfr::MakeLabel(path), labels),
                  "wrong label");
            if (includeBinary) {
                Check(blocks[i].includePath == path, "IncludeBinary names another file");
                continue;
            }
            const auto bytes = dumfr::testing::DecodeBlock(blocks[i]);
            Check(Read(dumfr::ToNativePath(path)) == std::string(bytes.begin(), bytes.end()),
                  "a block does not read back to its file");
        }
    }
    for (int i = 0; i < failures.size(); ++i) {
        std::fprintf(stderr, "%s\n", failures.GetTestPartResult(i).message());
    }
    Check(failures.size() == 0, "the parser found a fault");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const Folders& box = Sandbox();
    Empty(box.sources);
    Empty(box.outputs);
    Empty(box.scratch);

    FakeShell shell;
    FakeControls controls;
    controls.checks[dumfr::CheckExtractAll] = in.ConsumeBool();
    controls.checks[dumfr::CheckDeleteAll] = in.ConsumeBool();
    controls.checks[dumfr::CheckDialog] = in.ConsumeBool();
    controls.checks[dumfr::CheckCompress] = in.ConsumeBool();
    const int dialect =
        in.ConsumeIntegralInRange<int>(0, 2);  // 2: neither mark, as after a bad file
    controls.menuChecks[dumfr::MenuDialect39] = dialect == 0;
    controls.menuChecks[dumfr::MenuDialect400] = dialect == 1;
    const bool includeBinary = in.ConsumeBool();
    controls.menuChecks[dumfr::MenuInsertDataSection] = !includeBinary;
    controls.menuChecks[dumfr::MenuInsertIncludeBinary] = includeBinary;
    controls.packLevel = in.ConsumeIntegralInRange<int>(1, 10);
    const int stopAt = in.ConsumeIntegralInRange<int>(0, 400);
    if (stopAt > 0) {
        shell.ClickAtPoll(stopAt, dumfr::ButtonStart);
    }
    const bool outputFolderMissing = in.ConsumeIntegralInRange<int>(0, 15) == 0;
    // The output of an earlier run under the same name, which only a completed run replaces.
    const bool earlierOutput = in.ConsumeBool();
    dumfr::FileListState list;
    list.ListChecked = in.ConsumeBool();
    dumfr::GeneratorState gen(in.ConsumeIntegral<uint32_t>());
    gen.scratchFolder = box.scratch + "/";
    gen.dialog39 = kDialog39;
    gen.dialog400 = kDialog400;

    const int files = in.ConsumeIntegralInRange<int>(1, 4);
    // Most random names hold a character Windows forbids, which ends the run at once; most
    // runs take names Windows can hold, so that the writing is reached.
    const bool windowsNames = in.ConsumeIntegralInRange<int>(0, 3) != 0;
    for (int i = 0; i < files; ++i) {
        // A Windows-1252 name; '/' and the zero byte cannot stand in a file name.
        std::string name = in.ConsumeRandomLengthString(40);
        for (char& c : name) {
            const bool forbidden =
                std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos ||
                static_cast<unsigned char>(c) < 0x20;
            if (c == '/' || c == '\0' || (windowsNames && forbidden)) {
                c = '_';
            }
        }
        if (windowsNames && !name.empty() && (name.back() == '.' || name.back() == ' ')) {
            name.back() = '_';
        }
        if (name.empty() || name == "." || name == "..") {
            name = "f" + std::to_string(i);
        }
        const std::string content = in.ConsumeRandomLengthString(3000);
        const std::string path = box.sources + "/" + name;
        Check(dumfr::WriteFileAtomically(dumfr::ToNativePath(path), content),
              "cannot write a source");
        dumfr::AppendEntry(list, path, static_cast<int32_t>(content.size()));
    }

    const std::string target = box.outputs + "/out.pb";
    const std::string earlier = "; an earlier source\r\n";
    if (earlierOutput) {
        Check(dumfr::WriteFileAtomically(target, earlier), "cannot write the earlier output");
    }
    shell.AnswerSave(box.outputs + (outputFolderMissing ? "/missing/out" : "/out"));
    const bool complete = includeBinary
                              ? dumfr::GenerateIncludeBinarySource(list, shell, controls, gen)
                              : dumfr::GenerateDataSectionSource(list, shell, controls, gen);

    Check(Entries(box.scratch).empty(), "a backfile was left behind");
    Check(gen.sourcePaths.empty() && gen.procedureLabels.empty(), "working lists kept");
    Check(controls.ButtonText(dumfr::ButtonStart) == dumfr::kCaptionStart, "caption not back");
    const std::vector<std::string> outputs = Entries(box.outputs);
    if (!complete) {
        if (earlierOutput) {
            Check(outputs == std::vector<std::string>{"out.pb"} && Read(target) == earlier,
                  "an ended run changed the earlier output");
        } else {
            Check(outputs.empty(), "an ended run left an output");
        }
        return 0;
    }
    Check(outputs == std::vector<std::string>{"out.pb"}, "not exactly the output");
    const std::optional<std::string> source = Read(target);
    Check(source.has_value(), "cannot read the output");
    CheckSource(*source, list, includeBinary);
    return 0;
}
