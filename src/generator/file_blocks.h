#pragma once

#include <functional>

#include "generator/run_context.h"

namespace dumfr {

// The block of the current file in mode DataSection: the procedure, then the file's bytes (or
// its packed stream) as data lines. Adds to TotalBytes and PackedBytes and writes the row's
// "Verhältnis" text. `showFile` makes the file the current one for the ports and the run's
// state; the block calls it first, once it has set going what need not wait for that.
PieceResult WriteDataSectionBlock(RunContext& run, const std::function<void()>& showFile);

// The block of the current file in mode IncludeBinary: the procedure and one IncludeBinary
// line naming the file. Reads nothing of the file but its size; polls no events.
PieceResult WriteIncludeBinaryBlock(RunContext& run);

}  // namespace dumfr
