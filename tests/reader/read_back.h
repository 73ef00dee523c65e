// A source read back whole, for tests: every block with the file it carries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/source_reader.h"

namespace dumfr::testing {

struct ReadBlock {
    SourceBlock block;
    std::string bytes;                  // the decoded file (DataSection blocks)
    std::optional<std::string> damage;  // DescribeProblem, or the decoder's problem
};

struct ReadBack {
    SourceSummary summary;
    std::vector<ReadBlock> blocks;
};

ReadBack ReadBackSource(std::string_view text);

}  // namespace dumfr::testing
