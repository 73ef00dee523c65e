// Changes people make to a generated source by hand, and damage, for tests of the reader.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace dumfr::testing {

// A generated source cut into its file blocks (each from its Procedure line to the empty line
// after EndProcedure) and what stands before and after them. Lines keep their line ends.
struct SourceParts {
    std::string head;
    std::vector<std::string> blocks;
    std::string tail;
    std::string Join() const;
};
SourceParts SplitBlocks(std::string_view source);

// CR LF line ends become LF.
std::string ToLf(std::string_view source);

// Blank lines and comment lines put between lines, comments after statements, indentation
// of every line changed; what the reader must take as the same source.
std::string AddHandEdits(std::string_view source, std::mt19937& random);

// Lines (without their line ends) and back, keeping CR LF or LF as the source has it.
std::vector<std::string> Lines(std::string_view source);
std::string Unlines(const std::vector<std::string>& lines, bool crlf);

// The 1-based number of the first line at or after `from_line` that starts (after blanks)
// with `prefix`; 0 when none does.
int64_t FindLine(const std::vector<std::string>& lines, std::string_view prefix,
                 int64_t from_line = 1);

}  // namespace dumfr::testing
