/*
 * Reads a generated PureBasic source back so that tests can compare it with the files it was made
 * from. ParseBlocks cuts the text into lines and walks them once, filling one ParsedBlock after
 * another from the lines it recognises; DecodeBlock then turns such a block back into file bytes.
 * Malformed data lines and damaged streams are reported through EXPECT macros, so both belong
 * inside a running test. The remaining functions read files and folders through the sys layer.
 */
#include "generator/generated_source.h"

#include <gtest/gtest.h>

#include <charconv>

#include "packer/packer.h"
#include "platform/system.h"

namespace dumfr::testing {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Searches for the prefix anywhere in the line. std::from_chars skips no blanks, so the prefix
// must end right before the digits; with no digits there value stays -1, the same result as for a
// missing prefix.
int64_t NumberAfter(std::string_view line, std::string_view prefix) {
    const size_t at = line.find(prefix);
    if (at == std::string_view::npos) {
        return -1;
    }
    int64_t value = -1;
    const char* begin = line.data() + at + prefix.size();
    std::from_chars(begin, line.data() + line.size(), value);
    return value;
}

}  // namespace

std::vector<std::string> SplitCrLf(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            // Text that ends in CR LF gives an empty last line, and empty text gives one empty
            // line.
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 2;
    }
}

std::vector<ParsedBlock> ParseBlocks(std::string_view source) {
    std::vector<ParsedBlock> blocks;
    const std::vector<std::string> lines = SplitCrLf(source);
    ParsedBlock* block = nullptr;
    bool inData = false;
    std::string ende;
    for (const std::string& line : lines) {
        // A file block's head; Extract_All has no Modus.l, and a file may be called "All".
        if (StartsWith(line, "Procedure Extract_") &&
            line.find("(Zielpfad.s, Modus.l)") != std::string::npos) {
            blocks.emplace_back();
            // Fetched anew after each emplace_back, as growth of the vector moves the blocks.
            block = &blocks.back();
            const size_t open = line.find("(Zielpfad.s, Modus.l)");
            block->label = line.substr(18, open - 18);
        }
        if (block == nullptr) {
            continue;
        }
        // block stays set until the next head, so the last block also collects the lines of
        // whatever follows it.
        block->lines.push_back(line);
        if (StartsWith(line, "  Restore start")) {
            block->blockId = NumberAfter(line, "start");
            ende = "  Ende" + std::to_string(block->blockId) + ":";
        } else if (block->length < 0 && StartsWith(line, "  Data.l ") &&
                   line.find(";Originall") != std::string::npos) {
            // The text searched for stops before the umlaut, which the output holds in CP1252 and
            // not in UTF-8.
            block->length = NumberAfter(line, "  Data.l ");
        } else if (StartsWith(line, "  Data.b ")) {
            block->flag = static_cast<int>(NumberAfter(line, "  Data.b "));
        } else if (StartsWith(line, "  File" + std::to_string(block->blockId) + ":")) {
            block->packSize = NumberAfter(line, "PackSize: ");
            inData = true;
        } else if (line == ende) {
            inData = false;
        } else if (inData && StartsWith(line, "   IncludeBinary \"")) {
            // The text up to and including the opening quote is 18 characters long; the 19th one
            // taken off is the closing quote.
            block->includePath = line.substr(18, line.size() - 19);
        } else if (inData) {
            EXPECT_TRUE(StartsWith(line, "  Data.l ")) << line;
            std::string_view rest = std::string_view(line).substr(9);
            int values = 0;
            for (;;) {
                int32_t v = 0;
                auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
                EXPECT_EQ(ec, std::errc()) << line;
                // Unsigned, so that a negative value is shifted as its bit pattern. The low byte
                // comes first: 1145258561 is 0x44434241 and gives the bytes of "ABCD".
                const uint32_t u = static_cast<uint32_t>(v);
                for (int b = 0; b < 4; ++b) {
                    block->data.push_back(static_cast<uint8_t>(u >> (8 * b)));
                }
                ++values;
                rest = rest.substr(static_cast<size_t>(ptr - rest.data()));
                if (rest.empty()) {
                    break;
                }
                EXPECT_TRUE(StartsWith(rest, ", ")) << line;
                rest = rest.substr(2);
            }
            block->valuesPerLine.push_back(values);
        }
    }
    return blocks;
}

std::vector<uint8_t> DecodeBlock(const ParsedBlock& block) {
    // Each value holds four bytes, so 5 stored bytes come back as 8 in data. A size still at -1
    // turns into a huge size_t and leads to the empty result below.
    const size_t stored = static_cast<size_t>(block.flag == 1 ? block.packSize : block.length);
    EXPECT_GE(block.data.size(), stored);
    if (block.data.size() < stored) {
        return {};
    }
    // Past the stream only zero bytes fill the last values.
    for (size_t i = stored; i < block.data.size(); ++i) {
        EXPECT_EQ(block.data[i], 0) << "byte " << i << " of block " << block.label;
    }
    if (block.flag != 1) {
        return std::vector<uint8_t>(block.data.begin(), block.data.begin() + stored);
    }
    std::vector<uint8_t> out(static_cast<size_t>(block.length));
    const uint32_t n = UnpackBufferChecked(block.data.data(), stored, out.data(), out.size());
    EXPECT_EQ(n, static_cast<uint32_t>(block.length)) << "block " << block.label;
    return out;
}

std::string ReadFileBytes(const std::string& nativePath) {
    std::string bytes;
    const sys::FileHandle file = sys::OpenForReading(nativePath);
    if (file == sys::kNoFile) {
        return bytes;
    }
    char buffer[1 << 16];
    // A negative count ends the loop just as the end of the file does, and the bytes read so far
    // are returned.
    for (int64_t n; (n = sys::Read(file, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<size_t>(n));
    }
    sys::Close(file);
    return bytes;
}

std::vector<std::string> FolderEntries(const std::string& nativePath) {
    std::vector<std::string> names;
    sys::ListFolder(nativePath, names);
    return names;
}

}  // namespace dumfr::testing
