#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dumfr::testing {

// A file block read back from a generated source, so tests can check what the PureBasic
// program will find in it.
struct ParsedBlock {
    std::string label;          // after "Procedure Extract_"
    int64_t blockId = -1;       // from "Restore start<id>"
    int64_t length = -1;        // the length line
    int flag = -1;              // 0 plain, 1 packed
    int64_t packSize = -1;      // from the "PackSize:" comment of a packed block
    std::string includePath;    // IncludeBinary blocks
    std::vector<uint8_t> data;  // the bytes of every Data.l value between File and Ende
    std::vector<int> valuesPerLine;
    std::vector<std::string> lines;  // the whole block, without line ends
};

// Splits at CR LF; a lone LF or CR is kept inside its line so that tests notice it.
std::vector<std::string> SplitCrLf(std::string_view text);

// Every file block of a generated source, in order.
std::vector<ParsedBlock> ParseBlocks(std::string_view source);

// The bytes a block carries: its data lines cut to the stored length, unpacked when packed
// (with the checked decoder). Fails the current test when the stream is damaged.
std::vector<uint8_t> DecodeBlock(const ParsedBlock& block);

// The whole of a file; empty when it can't be read.
std::string ReadFileBytes(const std::string& nativePath);
// The names in a folder in name order, without "." and "..".
std::vector<std::string> FolderEntries(const std::string& nativePath);

}  // namespace dumfr::testing
