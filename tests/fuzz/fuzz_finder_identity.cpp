// Packs input of up to a few hundred kilobytes at a level taken from the first byte: the plain
// chain walk must give the very same stream, and the checked decoder must give back the
// input. Slow on large inputs; fuzz_pack_roundtrip runs many small ones fast.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "packer/packer.h"
#include "reference_finder.h"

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
    std::vector<uint8_t> reference(packed.size());
    uint32_t r = dumfr::PackWindowReference(input.data(), uint32_t(input.size()), reference.data(),
                                            reference.size(), dumfr::PackLevelWindow(level),
                                            dumfr::HeapAllocate(), dumfr::HeapRelease(), {}, false);
    if (r != n || std::memcmp(reference.data(), packed.data(), n) != 0) {
        __builtin_trap();
    }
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
