#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "base/ports.h"
#include "base/run_report.h"
#include "filelist/file_list_state.h"
#include "generator/dialect.h"
#include "generator/generator_state.h"
#include "generator/output_writer.h"

namespace dumfr {

class PackAhead;
class SourceFile;

// What the pieces of one run share: the ports, the output and the values of the file that is
// being handled.
struct RunContext {
    RunContext(FileListState& l, Shell& s, Controls& c, RunReport& r, GeneratorState& g,
               OutputWriter& o, Dialect d)
        : list(l), shell(s), controls(c), report(r), gen(g), out(o), dialect(d) {}

    FileListState& list;
    Shell& shell;
    Controls& controls;
    RunReport& report;
    GeneratorState& gen;
    OutputWriter& out;
    Dialect dialect;
    // Packs the files after the current one; none when the run packs each in its turn.
    PackAhead* packAhead = nullptr;
    // The block ids of the run's earlier blocks.
    const std::unordered_set<int32_t>* usedIds = nullptr;

    // The current file.
    int row = 0;
    int fileNumber = 0;
    int fileCount = 0;
    float filePercent = 0.0f;
    std::string fileName;
    std::string label;
    int32_t blockId = 0;
};

// How a piece of the run ended. A failure has been reported already.
enum class PieceResult { kDone, kStopped, kFailed };

// Reports the current file's step (packing or writing its data lines).
void ReportFileStep(const RunContext& run, FilePhase phase);

// Reports a failure about the current file (or the output); gives kFailed.
PieceResult FailWith(RunContext& run, Outcome outcome);

// Opens the current source file into `source`; when it can't, reports why and gives false.
bool OpenCurrentSource(RunContext& run, SourceFile& source);

}  // namespace dumfr
