// The options of `dumfr generate`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "generator/dialect.h"

namespace dumfr {

struct GenerateOptions {
    std::string output;
    std::string depfile;  // empty for none
    bool includeBinary = false;
    bool dialect39 = false;
    TargetSystem target = TargetSystem::kWindows;
    bool pack = true;
    bool packGiven = false;  // --pack was on the command line
    int level = kLevelDefault;
    bool extractAll = true;
    bool deleteAll = false;
    bool dialog = true;
    bool subfolders = false;
    bool skipMissing = false;
    bool quiet = false;
    std::optional<uint32_t> seed;
    // Threads that pack the files ahead; nothing: one per core.
    std::optional<int> jobs;
    // Inputs in the order given: {is list file, native path}.
    std::vector<std::pair<bool, std::string>> inputs;
};

// The most packing threads -j takes.
constexpr int kJobsMax = 1024;

extern const OptionTable kGenerateCommand;

// Reads the options; gives an exit status when the command ends here (help, usage error).
std::optional<int> ParseGenerateOptions(int argc, char** argv, GenerateOptions& options);

}  // namespace dumfr
