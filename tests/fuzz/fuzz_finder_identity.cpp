// Packs input of up to a few hundred kilobytes at a level taken from the first byte: the plain
// chain walk must give the very same stream, and the checked decoder must give back the
// input. Slow on large inputs; fuzz_pack_roundtrip runs many small ones fast.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "pack_check.h"
#include "packer/packer.h"
#include "reference_finder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<FuzzPacking> p = PackFuzzInput(data, size);
    if (!p) {
        return 0;
    }
    const std::vector<uint8_t>& input = p->input;
    const std::vector<uint8_t>& packed = p->packed;
    const uint32_t n = p->n;
    const int level = p->level;
    std::vector<uint8_t> reference(packed.size());
    uint32_t r = dumfr::PackWindowReference(input.data(), uint32_t(input.size()), reference.data(),
                                            reference.size(), dumfr::PackLevelWindow(level),
                                            dumfr::HeapAllocate(), dumfr::HeapRelease(), {}, false);
    if (r != n || std::memcmp(reference.data(), packed.data(), n) != 0) {
        __builtin_trap();
    }
    CheckPackedStream(input, std::move(p->packed), n);
    return 0;
}
