// Writes a few real generated sources, in both modes and dialects, packed and not, as the
// seed corpus of the reader's fuzz target. Usage: reader_seeds FOLDER
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_system.h"
#include "base/ids.h"
#include "fakes/fake_controls.h"
#include "fakes/fake_shell.h"
#include "filelist/entries.h"
#include "filelist/file_list_state.h"
#include "generator/generation_run.h"
#include "generator/generator_state.h"
#include "support/documents.h"

namespace {

using dumfr::testing::FakeControls;
using dumfr::testing::FakeShell;

// The rows in main fill these fields by position, so swapping two bool fields would still compile
// and change what the seeds mean: {"packed_39_level1.pb", false, true, true, 1, false} is a
// compressed data section in dialect 39 at level 1, without procedures.
struct Seed {
    const char* name;
    bool includeBinary;
    bool dialect39;
    bool compress;
    int level;
    // One flag for three check boxes: WriteSeeds sets extract-all, delete-all and dialog from it
    // together.
    bool procedures;
};

// Small inputs, so that every source stays below the fuzz target's input size.
std::vector<std::pair<std::string, std::string>> Inputs() {
    std::string text;
    // The size is tested before each line is added, so the text ends on a whole line just past the
    // limit: 17 lines make 347 bytes, and three such rounds plus eight lines give 1201.
    for (int i = 0; text.size() < 1200; ++i) {
        text += "Zeile " + std::to_string(i % 17) + " des Textes\r\n";
    }
    std::string noise(200, '\0');
    uint32_t x = 7;
    for (char& c : noise) {
        // The unsigned product wraps modulo 2^32, and with a fixed start the bytes are the same in
        // every run. The top byte is taken because the low bits of such a generator repeat after
        // short periods.
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    // The second name is split into two literals because the "e" after \x9F is a hex digit and
    // would otherwise be read as part of the escape.
    return {{"hello.txt", "hello hello hello hello!"},
            {"Gr\xC3\xB6\xC3\x9F"
             "e;1 (a).dat",
             text},
            {"noise.bin", noise},
            {"empty", ""},
            {"zeros", std::string(3000, '\0')}};
}

// Writes the inputs into `inputs` and a source of them for each seed into `folder`.
template <size_t N>
bool WriteSeeds(const std::string& folder, const std::string& inputs,
                const std::vector<std::pair<std::string, std::string>>& files,
                const Seed (&seeds)[N], const dumfr::DialogTemplates& templates) {
    std::error_code error;
    // The error is not looked at here: without the folder, the first write below fails and ends
    // the function.
    std::filesystem::create_directories(inputs, error);
    // One list serves all seeds of a call, so their sources differ only by the settings made in
    // the loop.
    dumfr::FileListState list;
    for (const auto& [name, bytes] : files) {
        const std::string path = inputs + "/" + name;
        if (!dumfr::WriteFileAtomically(path, bytes)) {
            std::fprintf(stderr, "reader_seeds: cannot write %s\n", path.c_str());
            return false;
        }
        dumfr::AppendEntry(list, *dumfr::ToCorePath(path), static_cast<int32_t>(bytes.size()));
    }
    list.ListChecked = true;

    for (const Seed& seed : seeds) {
        // Shell, controls and generator state are made anew for each seed, so no answer or check
        // mark carries over from the one before.
        FakeShell shell;
        FakeControls controls;
        // Each pair of menu marks is set to opposite values, which leaves exactly one insert mode
        // and one dialect chosen.
        controls.menuChecks[dumfr::MenuInsertDataSection] = !seed.includeBinary;
        controls.menuChecks[dumfr::MenuInsertIncludeBinary] = seed.includeBinary;
        controls.menuChecks[dumfr::MenuDialect39] = seed.dialect39;
        controls.menuChecks[dumfr::MenuDialect400] = !seed.dialect39;
        controls.checks[dumfr::CheckCompress] = seed.compress;
        controls.checks[dumfr::CheckExtractAll] = seed.procedures;
        controls.checks[dumfr::CheckDeleteAll] = seed.procedures;
        controls.checks[dumfr::CheckDialog] = seed.procedures;
        controls.packLevel = seed.level;
        dumfr::GeneratorState gen(1234u);
        if (templates.pb39) {
            gen.dialog39 = templates.pb39->bytes();
        }
        if (templates.pb400) {
            gen.dialog400 = templates.pb400->bytes();
        }
        const std::string out = folder + "/" + seed.name;
        // The generator calls take no target path, so the answer to the save question has to be in
        // place before they run.
        shell.AnswerSave(out);
        const bool done = seed.includeBinary
                              ? dumfr::GenerateIncludeBinarySource(list, shell, controls, gen)
                              : dumfr::GenerateDataSectionSource(list, shell, controls, gen);
        if (!done) {
            std::fprintf(stderr, "reader_seeds: %s was not written\n", out.c_str());
            return false;
        }
    }
    return true;
}

// A text of 300 000 bytes and 100 000 bytes of noise.
std::vector<std::pair<std::string, std::string>> LargeInputs() {
    std::string text;
    // The numbering starts again after 997 lines, or 30797 bytes, so the text repeats itself at
    // that distance nearly ten times.
    for (int i = 0; text.size() < 300000; ++i) {
        text += "Zeile " + std::to_string(i % 997) + " eines langen Textes\r\n";
    }
    std::string noise(100000, '\0');
    uint32_t x = 11;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return {{"lang.txt", text}, {"rauschen.bin", noise}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: reader_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // Beside the corpus, not inside it: the fuzzer reads its corpus folders recursively.
    const std::string inputs = folder + ".inputs";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::filesystem::create_directories(inputs, error);
    const dumfr::DialogTemplates templates = dumfr::PrepareDialogTemplates();
    const Seed seeds[] = {
        {"packed_400.pb", false, false, true, 10, true},
        {"packed_39_level1.pb", false, true, true, 1, false},
        {"stored_39.pb", false, true, false, 10, true},
        {"stored_400.pb", false, false, false, 10, false},
        {"includebinary_400.pb", true, false, false, 10, true},
    };
    // Sources of a megabyte and more too, which only long inputs reach.
    const Seed large[] = {
        {"large_packed_400.pb", false, false, true, 10, true},
        {"large_stored_39.pb", false, true, false, 10, false},
    };
    // The large run starts only if the small one succeeded; its inputs get a subfolder, while both
    // runs write their sources into the same corpus folder, so the seed names must differ.
    if (!WriteSeeds(folder, inputs, Inputs(), seeds, templates) ||
        !WriteSeeds(folder, inputs + "/large", LargeInputs(), large, templates)) {
        return 1;
    }
    return 0;
}
