#pragma once

#include "generator/run_context.h"

namespace dumfr {

// The pieces after the last file block. The two procedures poll for a stop after every call
// line / entry and, on a stop, still write their closing lines.
void WriteExtractAll(RunContext& run);
void WriteDeleteAll(RunContext& run);
// An empty line, the dialect's dialog template as bytes, an empty line. Without a dialect or
// without a template made ready, only the two empty lines.
void WriteDialog(RunContext& run);

}  // namespace dumfr
