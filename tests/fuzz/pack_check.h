// What both packer fuzz targets check of a stream PackBuffer gave for `input`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "packer/packer.h"

// A fuzz input packed: the level comes from its first byte, the rest is the data.
struct FuzzPacking {
    int level = 0;  // -1 .. 9
    std::vector<uint8_t> input;
    std::vector<uint8_t> packed;  // PackBound of the input, the first `n` bytes the stream
    uint32_t n = 0;
};

inline std::optional<FuzzPacking> PackFuzzInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return std::nullopt;
    }
    FuzzPacking p;
    p.level = int(data[0] % 11) - 1;
    p.input.assign(data + 1, data + size);
    p.packed.resize(dumfr::PackBound(uint32_t(p.input.size())));
    p.n = dumfr::PackBuffer(p.input.data(), p.packed.data(), uint32_t(p.input.size()), p.level,
                            p.packed.size());
    return p;
}

// A stream of `n` bytes (0: the data does not pay) has the length of a header and whole
// words, and the checked decoder gives back the input.
inline void CheckPackedStream(const std::vector<uint8_t>& input, std::vector<uint8_t> packed,
                              uint32_t n) {
    if (n == 0) {
        return;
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
}
