#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "generator/dialect.h"
#include "generator/random_generator.h"
#include "generator/turn_draws.h"

namespace dumfr {

// One packing thread per core this process may use.
int DefaultPackWorkers();

// The procedure label for a file whose plain label is `label`, unique in the run: PureBasic
// compares names without regard to case, so a label that repeats an earlier one so compared
// gets "_2", "_3", ... `used` holds the earlier labels in that form and gets this one.
std::string UniqueLabel(const std::string& label, std::unordered_set<std::string>& used);

// The generator's program-wide values and the working state of the run in progress. The
// program owns one for its whole life; tests make a fresh one each.
struct GeneratorState {
    GeneratorState() : random(TickCountSeed()) {}
    explicit GeneratorState(uint32_t seed) : random(seed) {}

    RandomGenerator random;
    // Dialect of the last run that had one; used when neither menu mark is set.
    Dialect lastDialect = Dialect::kNone;
    // Native folder for the backfile, with a trailing separator. Empty: the system's
    // temporary folder.
    std::string scratchFolder;
    // The dialog templates as made ready at start-up; absent when that failed.
    std::optional<std::string_view> dialog39;
    std::optional<std::string_view> dialog400;
    // Least time between two event polls while data lines are written; zero polls before every
    // line. A window whose event poll is costly sets a few milliseconds. The first line of every
    // file and the lines of Extract_All and Delete_All are polled regardless.
    std::chrono::steady_clock::duration pollInterval{};
    // Called once the new output is complete on the disk, just before it replaces the old one,
    // for files that must be in place first (a dependency file). False ends the run as a failure
    // it has told of itself; the old output then stays as it was.
    std::function<bool()> beforeReplacingOutput;
    // Threads that pack the files after the current one in mode DataSection; 1 packs every
    // file on the calling thread in its turn. The output is the same with any number.
    int packWorkers = 1;
    // The system the generated program runs on; it sets the separator of the generated paths,
    // and only for Windows are names Windows cannot hold refused.
    TargetSystem target = TargetSystem::kWindows;

    // --- the run in progress; empty whenever no run is active ---
    std::string outputPath;  // native
    std::vector<std::string> sourcePaths;
    std::vector<std::string> procedureLabels;
    // Wider than the stored 32-bit lengths so that the totals of a long list stay right.
    int64_t totalBytes = 0;
    int64_t packedBytes = 0;
    float packRatio = 0.0f;
    int32_t currentPackSize = 0;
    // The source file being handled (Windows-1252), so a front end can name it in a message.
    std::string currentSource;
    std::chrono::steady_clock::time_point lastPoll{};
};

}  // namespace dumfr
