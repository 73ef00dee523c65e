/*
 * Reads a source through the reader's per-block callback and collects each block with its decoded
 * bytes or its problem.
 */
#include "reader/read_back.h"

#include "reader/stored_data.h"

namespace dumfr::testing {

ReadBack ReadBackSource(std::string_view text) {
    ReadBack back;
    back.summary = ReadSource(text, [&](const SourceBlock& b, std::span<const uint8_t> stored) {
        ReadBlock r;
        r.block = b;
        // A block the reader already found faulty is not decoded, so its bytes stay empty.
        if (b.problem) {
            r.damage = DescribeProblem(b);
        } else if (b.kind != BlockKind::kIncludeBinary) {
            DecodedBlock decoded = DecodeStoredData(b, stored);
            if (decoded.problem) {
                r.damage = "block " + std::to_string(b.number) + ": " + *decoded.problem;
            }
            // Also runs after a decoding problem, keeping whatever the decoder returned.
            r.bytes.assign(decoded.bytes.begin(), decoded.bytes.end());
        }
        back.blocks.push_back(std::move(r));
    });
    return back;
}

}  // namespace dumfr::testing
