// Packs input of up to 64 KiB at a level taken from the first byte and decodes the result with
// the checked decoder: what comes back must be the input. Many executions a second; the
// comparison with the plain chain walk on large inputs is fuzz_finder_identity's.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "packer/packer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    int level = int(data[0] % 11) - 1;  // -1 .. 9
    std::vector<uint8_t> input(data + 1, data + size);
    if (input.empty()) {
        return 0;
    }
    std::vector<uint8_t> packed(dumfr::PackBound(uint32_t(input.size())));
    uint32_t n = dumfr::PackBuffer(input.data(), packed.data(), uint32_t(input.size()), level,
                                   packed.size());
    if (n == 0) {
        return 0;
    }
    if (n > packed.size() || (n - 10) % 4 != 0) {
        __builtin_trap();
    }
    packed.resize(n);
    std::vector<uint8_t> output(input.size());
    if (dumfr::UnpackBufferChecked(packed.data(), packed.size(), output.data(), output.size()) !=
            input.size() ||
        output != input) {
        __builtin_trap();
    }
    return 0;
}
