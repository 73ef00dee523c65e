// Packs input of up to 64 KiB at a level taken from the first byte and decodes the result with
// the checked decoder: what comes back must be the input. Many executions a second; the
// comparison with the plain chain walk on large inputs is fuzz_finder_identity's.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "pack_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<FuzzPacking> p = PackFuzzInput(data, size);
    if (p) {
        CheckPackedStream(p->input, std::move(p->packed), p->n);
    }
    return 0;
}
