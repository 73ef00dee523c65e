#pragma once

#include <cstdint>
#include <string>

#include "base/ports.h"
#include "filelist/file_list_state.h"
#include "generator/dialect.h"
#include "generator/generator_state.h"
#include "generator/output_writer.h"

namespace dumfr {

// What the pieces of one run share: the ports, the output and the values of the file that is
// being handled.
struct RunContext {
    RunContext(FileListState& l, Shell& s, Controls& c, GeneratorState& g, OutputWriter& o,
               Dialect d)
        : list(l), shell(s), controls(c), gen(g), out(o), dialect(d) {}

    FileListState& list;
    Shell& shell;
    Controls& controls;
    GeneratorState& gen;
    OutputWriter& out;
    Dialect dialect;

    // The current file.
    int row = 0;
    int FileNumber = 0;
    int FileCount = 0;
    float FilePercent = 0.0f;
    std::string FileCounter;
    std::string FileName;
    std::string label;
    int32_t BlockId = 0;
};

// How a piece of the run ended. A failure has shown its message already.
enum class PieceResult { kDone, kStopped, kFailed };

// The status text of the current file; `action` is "<   Packe Datei '" or
// "<   Schreibe Source '".
std::string FileStatusText(const RunContext& run, const char* action);

inline constexpr char kActionPack[] = "<   Packe Datei '";
inline constexpr char kActionWrite[] = "<   Schreibe Source '";

// Failure messages of a run (title "Fehler").
inline constexpr char kTitleError[] = "Fehler";
inline constexpr char kCannotCreateOutput[] = "Konnte die Zieldatei nicht erstellen!";
inline constexpr char kCannotWriteOutput[] = "Konnte die Zieldatei nicht schreiben!";
inline constexpr char kCannotOpenSource[] =
    "Konnte die Quelldatei nicht \xF6"
    "ffnen!";
inline constexpr char kCannotReadSource[] = "Konnte die Quelldatei nicht lesen!";

}  // namespace dumfr

namespace dumfr {

// The message for a source file whose length a signed 32-bit value can't carry.
std::string TooLargeText(const std::string& file_name);

}  // namespace dumfr
