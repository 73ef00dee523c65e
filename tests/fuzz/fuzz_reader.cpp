// The source reader on arbitrary text and on mutations of real generated sources (the seed
// corpus): it must never crash, hang or touch memory outside its buffers, and what it reports
// must hold together.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "reader/source_reader.h"
#include "reader/stored_data.h"
#include "reader/target_name.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// What a block read tells, to compare two readings of one text.
std::string Fingerprint(const dumfr::SourceBlock& b, std::span<const uint8_t> stored) {
    std::string f = std::to_string(b.number) + "|" + std::to_string(b.line) + "|" + b.label + "|" +
                    b.fileName + "|" + std::to_string(static_cast<int>(b.kind)) + "|" +
                    std::to_string(b.length) + "|" + std::to_string(b.stored) + "|" +
                    b.includePath + "|" + dumfr::DescribeProblem(b) + "|";
    f.append(stored.begin(), stored.end());
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exactly sized copy, so that the sanitizer sees any read beyond the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    int number = 0;
    std::vector<std::string> whole;
    const dumfr::SourceSummary summary = dumfr::ReadSource(
        text, [&](const dumfr::SourceBlock& block, std::span<const uint8_t> stored) {
            whole.push_back(Fingerprint(block, stored));
            Require(block.number == ++number);
            Require(block.line >= 1);
            if (block.problem) {
                Require(stored.empty());
                Require(!dumfr::DescribeProblem(block).empty());
                return;
            }
            (void)dumfr::UnsafeNameReason(block.fileName);
            Require(block.length >= 0);
            if (block.kind == dumfr::BlockKind::kIncludeBinary) {
                Require(stored.empty());
                return;
            }
            Require(block.stored >= 0 && stored.size() == static_cast<size_t>(block.stored));
            const dumfr::DecodedBlock decoded = dumfr::DecodeStoredData(block, stored);
            // A sound plain block is its stored bytes; a packed one gives its length or a
            // problem.
            Require(block.kind == dumfr::BlockKind::kPacked || !decoded.problem);
            Require(decoded.problem || decoded.bytes.size() == static_cast<size_t>(block.length));
        });
    Require(summary.blocks == number);

    // Read again in pieces cut where the text's own bytes say: the same blocks must come.
    std::vector<std::string> pieces;
    dumfr::SourceReader reader([&](const dumfr::SourceBlock& b, std::span<const uint8_t> stored) {
        pieces.push_back(Fingerprint(b, stored));
    });
    for (size_t at = 0, i = 0; at < size; ++i) {
        const size_t n = std::min<size_t>(size - at, 1 + data[i % size] % 61);
        reader.Feed(std::string_view(text).substr(at, n));
        at += n;
    }
    const dumfr::SourceSummary inPieces = reader.End();
    Require(inPieces.blocks == summary.blocks && inPieces.banner == summary.banner);
    Require(pieces == whole);
    return 0;
}
