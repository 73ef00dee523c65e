// The source reader on arbitrary text and on mutations of real generated sources (the seed
// corpus): it must never crash, hang or touch memory outside its buffers, and what it reports
// must hold together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "reader/source_reader.h"
#include "reader/stored_data.h"
#include "reader/target_name.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exactly sized copy, so that the sanitizer sees any read beyond the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    int number = 0;
    const dumfr::SourceSummary summary = dumfr::ReadSource(
        text, [&](const dumfr::SourceBlock& block, std::span<const uint8_t> stored) {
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
    return 0;
}
